# make run   - install what is missing, build the program, its bundle and the sample data
#              (no tests, no benchmarks), run Orvanta on build/run-home: in a desktop
#              window when there is a display ($DISPLAY or $WAYLAND_DISPLAY), otherwise
#              headless until launched, writing build/run-home/orvanta.png
# make test  - the same set-up, then every test (AddressSanitizer + UBSan build); when one
#              fails, its failed cases are repeated at the end (scripts/failed-cases)
# make install - build the optimised program and install it, its bundle and its desktop
#              entry (the "quenmap:" link handler) into PREFIX (default /usr/local)
# make bench - build and run the benchmarks (optimised build), with the references some of
#              them run beside them (scripts/setup bench installs those)
# make snapshots - run the tests and keep every compared picture in build/snapshots
# make format - lay out every C++ file of the project as .clang-format says
# make fuzz  - build the libFuzzer targets with clang and run each for FUZZ_SECONDS
# make tsan  - build the threaded suites (map view, user database, datasets, search, and the
#              shell's tests, which launch the real delegate) with ThreadSanitizer in
#              build/tsan and run every case of them

NPROC      := $(shell nproc)
# Many tests wait on other processes (the launched program, a loopback server, Xvfb), so
# twice as many entries as cores keep the cores busy; no more than one an available
# gigabyte, since a sanitised GL test can hold most of one.
MEM_GB     := $(shell awk '/^MemAvailable:/ {print int($$2 / 1048576)}' /proc/meminfo)
TEST_JOBS  := $(shell n=$$(( $(NPROC) * 2 )); m=$(MEM_GB); [ -n "$$m" ] && [ $$m -lt $$n ] && n=$$m; [ $$n -lt $(NPROC) ] && n=$(NPROC); echo $$n)
TEST_DIR   := build/test
RELEASE_DIR := build/release
TSAN_DIR   := build/tsan
TSAN_TESTS := mapview_tests app_udb_tests app_datasets_tests app_search_tests app_search_nearby_tests app_shell_tests
RUN_HOME   := build/run-home
PREFIX     ?= /usr/local
FUZZ_SECONDS ?= 60

# ccache hits across clones in other folders (CI builds a fresh clone each time).
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

.PHONY: all setup test run install bench snapshots format fuzz tsan configure-test configure-release configure-tsan clean

all: run

setup:
	@scripts/setup

# The benchmarks are not tests: `make bench` builds and runs them optimised, so the
# sanitised test build leaves them out.
configure-test: setup
	@cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANTA_SANITIZE=ON -DORVANTA_BUILD_BENCH=OFF >/dev/null

configure-tsan: setup
	@cmake -S . -B $(TSAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVANTA_TSAN=ON -DORVANTA_BUILD_BENCH=OFF >/dev/null

configure-release: setup
	@cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null

test: configure-test
	cmake --build $(TEST_DIR)
	ctest --test-dir $(TEST_DIR) -j $(TEST_JOBS) --output-on-failure || \
	  { scripts/failed-cases $(TEST_DIR)/Testing/Temporary/LastTest.log; exit 1; }

snapshots: configure-test
	cmake --build $(TEST_DIR)
	ORVANTA_SNAPSHOTS=$(CURDIR)/build/snapshots ctest --test-dir $(TEST_DIR) -j $(TEST_JOBS) --output-on-failure || \
	  { scripts/failed-cases $(TEST_DIR)/Testing/Temporary/LastTest.log; exit 1; }

# Only what the program needs (the program, its bundle, the sample data); `make test`
# builds the rest.
run: configure-release
	cmake --build $(RELEASE_DIR) --target run_parts
	@mkdir -p $(RUN_HOME)
	$(RELEASE_DIR)/bin/orvanta $(if $(DISPLAY)$(WAYLAND_DISPLAY),--window) --screen 800x600@2 --home $(RUN_HOME) --resources $(RELEASE_DIR)/resources

# Only what the install rules copy is built; DESTDIR stages the files for a package.
install: configure-release
	cmake --build $(RELEASE_DIR) --target install_parts
	DESTDIR="$(DESTDIR)" cmake --install $(RELEASE_DIR) --prefix "$(PREFIX)"

bench: configure-release
	@scripts/setup bench
	cmake --build $(RELEASE_DIR) --target run_benchmarks

format: setup
	git ls-files -z '*.cpp' '*.cc' '*.h' '*.hpp' | xargs -0 -r clang-format -i

# Not part of `make test`: a ThreadSanitizer build of every library is a second full build.
tsan: configure-tsan
	cmake --build $(TSAN_DIR) --target $(TSAN_TESTS)
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/tests/tsan.supp" ctest --test-dir $(TSAN_DIR) -j $(NPROC) --output-on-failure \
	  -R '^($(subst $(eval) ,|,$(TSAN_TESTS)))'

# Not part of `make test` or CI: clang and its fuzzer runtime are installed only here.
fuzz:
	@scripts/setup fuzz
	scripts/fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build
