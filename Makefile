# make run   installs what is missing, builds the program and what it needs beside it, and opens the demo on
#            simulated boards (zpTR_REALM=test: the test realm)
# make build installs what is missing and builds everything: the program, its tests and benchmarks
# make test  installs what is missing, builds everything, and runs every test (windows under Xvfb without a display)
# make package builds the Debian package of the program into the build folder (tavrel_*.deb)
JOBS ?= $(shell nproc)
BUILD ?= build
CMAKE_ARGS ?=
FUZZ_SECONDS ?= 60
# A test that hangs fails after this many seconds instead of holding the run (tests may set less).
TEST_TIMEOUT ?= 600

.PHONY: deps configure configured configure-sanitize configured-sanitize build run test test-sanitize test-tsan \
        bench fuzz package clean

deps:
	@tools/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_ARGS)

# A build folder is configured once, or again when CMAKE_ARGS are given: after that the build tool
# runs CMake by itself whenever a CMake file has changed.
configured: deps
	@if [ -n "$(strip $(CMAKE_ARGS))" ] || [ ! -f $(BUILD)/build.ninja ]; then \
	  echo cmake -S . -B $(BUILD) -G Ninja $(CMAKE_ARGS); cmake -S . -B $(BUILD) -G Ninja $(CMAKE_ARGS); fi

build: configured
	cmake --build $(BUILD) -j $(JOBS)

run: configured
	cmake --build $(BUILD) -j $(JOBS) --target tavrel_run
	tools/run.sh $(BUILD) $(ARGS)

# The package holds what `cmake --install` lays out under /usr; only that is built for it.
package: configured
	cmake --build $(BUILD) -j $(JOBS) --target tavrel_install_files
	cd $(BUILD) && cpack -G DEB

# Most of the suite's time is window tests waiting for the X server and the toolkit's timers (a
# window mapped, a tooltip's delay, a modal loop's turn), not running: twice as many tests run at once
# as there are cores. Every test waits for what it needs rather than for a time, so the busier
# machine makes them slower, not failing.
TEST_JOBS ?= $(shell echo $$(( 2 * $(JOBS) )))

test: build
	tools/with-display.sh ctest --test-dir $(BUILD) --output-on-failure --timeout $(TEST_TIMEOUT) -j $(TEST_JOBS)

# The AddressSanitizer and UndefinedBehaviorSanitizer build: one clang build with windows for the
# tests of the layers below the windows and for the fuzz targets, so that what both need is compiled
# once. Every library is instrumented for the fuzzer's coverage too, which the tests ignore.
SANITIZE_BUILD = build-asan
CONFIGURE_SANITIZE = cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTAVREL_FUZZ=ON -DTAVREL_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=Debug $(CMAKE_ARGS)
configure-sanitize: deps
	$(CONFIGURE_SANITIZE)

configured-sanitize: deps
	@if [ -n "$(strip $(CMAKE_ARGS))" ] || [ ! -f $(SANITIZE_BUILD)/build.ninja ]; then \
	  echo '$(CONFIGURE_SANITIZE)'; $(CONFIGURE_SANITIZE); fi

# The tests of the layers below the windows (all but those labelled "gui"), built with the sanitizers;
# the window tests are not built, and their programs are left out of the run.
test-sanitize: configured-sanitize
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
fuzz: configured-sanitize
	cmake --build $(SANITIZE_BUILD) -j $(JOBS) --target fuzz_targets
	tools/with-display.sh tools/run-fuzz.sh $(SANITIZE_BUILD) $(FUZZ_SECONDS)

clean:
	rm -rf build build-asan build-tsan build-fuzz
