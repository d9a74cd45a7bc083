# make run   installs what is missing, builds the program and what it needs beside it, and opens the demo on
#            simulated boards (zpTR_REALM=test: the test realm)
# make build installs what is missing and builds everything: the program, its tests and benchmarks
# make test  installs what is missing, builds everything, and runs every test (windows under Xvfb without a display)
JOBS ?= $(shell nproc)
BUILD ?= build
CMAKE_ARGS ?=
FUZZ_SECONDS ?= 60
# A test that hangs fails after this many seconds instead of holding the run (tests may set less).
TEST_TIMEOUT ?= 600

.PHONY: deps configure build run test test-sanitize test-tsan bench fuzz clean

deps:
	@tools/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_ARGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: configure
	cmake --build $(BUILD) -j $(JOBS) --target tavrel_run
	tools/run.sh $(BUILD) $(ARGS)

test: build
	tools/with-display.sh ctest --test-dir $(BUILD) --output-on-failure --timeout $(TEST_TIMEOUT) -j $(JOBS)

# The layers below the windows, built with AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize: deps
	LSAN_OPTIONS=suppressions=$(CURDIR)/tools/lsan.supp $(MAKE) test BUILD=build-asan CMAKE_ARGS="-DTAVREL_GUI=OFF -DTAVREL_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=Debug -DTAVREL_SANITIZE=address,undefined"

# The tests labelled "threads", built with ThreadSanitizer.
test-tsan: deps
	cmake -S . -B build-tsan -G Ninja -DTAVREL_GUI=OFF -DTAVREL_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=Debug -DTAVREL_SANITIZE=thread
	cmake --build build-tsan -j $(JOBS) --target thread_tests
	TSAN_OPTIONS="suppressions=$(CURDIR)/tools/tsan.supp" ctest --test-dir build-tsan --output-on-failure --timeout $(TEST_TIMEOUT) -j $(JOBS) -L threads

bench: build
	@for b in $(BUILD)/bin/*_bench; do [ -x "$$b" ] && tools/with-display.sh "$$b"; done; true

# The libFuzzer targets, built with clang, each run for FUZZ_SECONDS.
fuzz: deps
	cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTAVREL_FUZZ=ON -DTAVREL_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=Debug
	cmake --build build-fuzz -j $(JOBS) --target fuzz_targets
	tools/with-display.sh tools/run-fuzz.sh build-fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build build-asan build-tsan build-fuzz
