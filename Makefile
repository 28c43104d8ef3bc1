# Wraps CMake. `make demo` and `make test` first install what a fresh Debian
# machine lacks (as root, with apt-get), then build.
#
# `make bench` runs the benchmarks (bench/): the router against its floors,
# the archivers against Debian's, the router's memory against its budget.
#
# `make test` runs the test suite twice: as built, and built with
# AddressSanitizer and UndefinedBehaviorSanitizer in $(ASAN_BUILD) (`make
# check-sanitize` alone). `make fuzz` builds the fuzz targets in
# $(FUZZ_BUILD) and runs each for FUZZ_SECONDS (fuzz/README.md).

BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
DEB_PACKAGES = cmake g++ make libgtest-dev zlib1g-dev zip unzip arc nomarch man-db groff-base dosbox
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
# Only the fuzz targets need these: clang and its libFuzzer runtime.
FUZZ_PACKAGES = clang libclang-rt-14-dev

# Only the benchmarks need these: gnuplot draws the router's plot, valgrind
# and heaptrack measure its memory.
BENCH_PACKAGES = gnuplot-nox valgrind heaptrack

.PHONY: all deps build test check-sanitize fuzz demo clean install bench

all: build

deps:
	@missing=""; \
	for p in $(DEB_PACKAGES); do \
	  dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  if [ "$$(id -u)" = 0 ]; then \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	  else \
	    echo "Run as root, or install these packages:$$missing" >&2; exit 1; \
	  fi; \
	fi

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	$(MAKE) check-sanitize

check-sanitize: deps
	cmake -S . -B $(ASAN_BUILD) -DSANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	sh tests/check_sanitize.sh $(ASAN_BUILD) $(JOBS)

fuzz:
	$(MAKE) deps DEB_PACKAGES="$(FUZZ_PACKAGES)"
	cmake -C fuzz/config.cmake -S . -B $(FUZZ_BUILD)
	cmake --build $(FUZZ_BUILD) --target fuzzers -j $(JOBS)
	FUZZ_SECONDS=$(FUZZ_SECONDS) sh fuzz/run.sh $(FUZZ_BUILD)

bench: build
	$(MAKE) deps DEB_PACKAGES="$(BENCH_PACKAGES)"
	$(BUILD)/bin/route_bench --png $(BUILD)/route.png
	$(BUILD)/bin/archivers_bench
	$(BUILD)/bin/memory_bench

demo: build
	sh demo/run.sh $(BUILD)

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
