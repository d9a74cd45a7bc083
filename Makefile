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

.PHONY: deps configure configure-sanitize build run test test-sanitize test-tsan bench fuzz clean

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

# The AddressSanitizer and UndefinedBehaviorSanitizer build: one clang build with windows for the
# tests of the layers below the windows and for the fuzz targets, so that what both need is compiled
# once. Every library is instrumented for the fuzzer's coverage too, which the tests ignore.
SANITIZE_BUILD = build-asan
configure-sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTAVREL_FUZZ=ON -DTAVREL_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=Debug $(CMAKE_ARGS)

# The tests of the layers below the windows (all but those labelled "gui"), built with the sanitizers;
# the window tests are not built, and their programs are left out of the run.
test-sanitize: configure-sanitize
	cmake --build $(SANITIZE_BUILD) -j $(JOBS) --target sanitizer_tests
	LSAN_OPTIONS=suppressions=$(CURDIR)/tools/lsan.supp tools/with-display.sh ctest --test-dir $(SANITIZE_BUILD) --output-on-failure --timeout $(TEST_TIMEOUT) -j $(JOBS) -LE gui -E "_NOT_BUILT$$"

# The tests labelled "threads", built with ThreadSanitizer.
test-tsan: deps
	cmake -S . -B build-tsan -G Ninja -DTAVREL_GUI=OFF -DTAVREL_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=Debug -DTAVREL_SANITIZE=thread
	cmake --build build-tsan -j $(JOBS) --target thread_tests
	TSAN_OPTIONS="suppressions=$(CURDIR)/tools/tsan.supp" ctest --test-dir build-tsan --output-on-failure --timeout $(TEST_TIMEOUT) -j $(JOBS) -L threads

bench: build
	@for b in $(BUILD)/bin/*_bench; do [ -x "$$b" ] && tools/with-display.sh "$$b"; done; true

# The libFuzzer targets, built in the sanitizer build, each run for FUZZ_SECONDS.
fuzz: configure-sanitize
	cmake --build $(SANITIZE_BUILD) -j $(JOBS) --target fuzz_targets
	tools/with-display.sh tools/run-fuzz.sh $(SANITIZE_BUILD) $(FUZZ_SECONDS)

clean:
	rm -rf build build-asan build-tsan build-fuzz
