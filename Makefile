# Wraps CMake. Each step first installs the Debian packages it needs and a
# fresh machine lacks (as root, with apt-get; as another user it prints the
# apt-get line to run and stops), then builds.
#
#   make / make build   the programs, in $(BUILD)         needs BUILD_PACKAGES
#   make demo           the build, then a sample machine routed, installed, updated
#   make test           the test suite, as built in $(BUILD) and under
#                       AddressSanitizer and UndefinedBehaviorSanitizer in
#                       $(ASAN_BUILD) (`make check-sanitize` alone); with
#                       CI=true also the power cuts, POWER_CUTS of them
#                       per file system
#                                                         adds TEST_PACKAGES
#   make bench          the benchmarks (bench/)            adds BENCH_PACKAGES
#   make fuzz           the fuzz targets in $(FUZZ_BUILD), each run for
#                       FUZZ_SECONDS (fuzz/README.md)     FUZZ_PACKAGES instead
#   make deb            the Debian package, in $(DEB_BUILD), checked by lintian
#                                                         adds DEB_PACKAGES
#   make install / uninstall   into / out of $(PREFIX)
#
# With CI=true (as .ci/run sets it) every compiler warning is an error.

BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
DEB_BUILD ?= build-deb
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
FUZZ_SECONDS ?= 60
POWER_CUTS ?= 100
WERROR ?= $(if $(filter true,$(CI)),ON,OFF)

# The Debian packages, one list per purpose. A step installs only the lists
# it needs; add a package to the list of the step that needs it.
#   to build the programs:
BUILD_PACKAGES = cmake g++ make zlib1g-dev libbz2-dev liblzma-dev
#   the reference archivers that the tests and the benchmarks compare ours with:
REFERENCE_PACKAGES = zip unzip arc nomarch p7zip-full unar
#   to build and run the tests (GoogleTest, man and groff for the manual-page
#   checks, DOSBox whose shell the DOS naming tests compare ours with, the
#   reference archivers, and the XFS and ext4 images and their loop mounts
#   that the power-cut tests cut):
TEST_PACKAGES = libgtest-dev man-db groff-base dosbox xfsprogs e2fsprogs mount $(REFERENCE_PACKAGES)
#   to run the benchmarks (gnuplot draws the router's plot, valgrind and
#   heaptrack measure its memory, strace counts the flushes of a run, xfsprogs
#   makes the XFS image they are timed on, and the reference archivers):
BENCH_PACKAGES = gnuplot-nox valgrind heaptrack strace xfsprogs $(REFERENCE_PACKAGES)
#   to build the Debian package and check it (dpkg-shlibdeps finds its
#   dependencies):
DEB_PACKAGES = dpkg-dev file lintian
#   to build the fuzz targets: clang, then the libFuzzer runtime of the
#   version of clang that came with it (FUZZ_RUNTIME, found once clang is in).
FUZZ_PACKAGES = clang
FUZZ_RUNTIME = libclang-rt-$$(clang -dumpversion | cut -d. -f1)-dev

CMAKE_CONFIGURE = cmake -S . -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWERROR=$(WERROR)

.PHONY: all deps build test check-sanitize fuzz demo clean install uninstall bench deb

all: build

# `make deps PACKAGES="..."`: the packages of the list that are not
# installed (dpkg status "ii": a package removed but not purged counts as
# missing), installed without the packages they only recommend.
PACKAGES ?= $(BUILD_PACKAGES)
deps:
	@missing=""; \
	for p in $(PACKAGES); do \
	  case "$$(dpkg-query -W -f='$${db:Status-Abbrev}' "$$p" 2>/dev/null)" in \
	    ii*) ;; \
	    *) missing="$$missing $$p" ;; \
	  esac; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing:$$missing"; \
	    apt-get update -qq && \
	    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $$missing; \
	  else \
	    echo "These packages are missing. Run, as root:" >&2; \
	    echo "  apt-get update && apt-get install -y --no-install-recommends$$missing" >&2; \
	    exit 1; \
	  fi; \
	fi

build:
	@$(MAKE) --no-print-directory deps PACKAGES="$(BUILD_PACKAGES)"
	$(CMAKE_CONFIGURE) -B $(BUILD) -DBUILD_TESTING=OFF
	cmake --build $(BUILD) -j $(JOBS)

test:
	@$(MAKE) --no-print-directory deps PACKAGES="$(BUILD_PACKAGES) $(TEST_PACKAGES)"
	$(CMAKE_CONFIGURE) -B $(BUILD) -DBUILD_TESTING=ON
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	$(if $(filter true,$(CI)),cd $(BUILD) && POWER_CUTS=$(POWER_CUTS) ctest --output-on-failure -L power_cut)
	@$(MAKE) --no-print-directory check-sanitize

# The sanitizer build holds the programs and their tests, not the benchmarks.
check-sanitize:
	@$(MAKE) --no-print-directory deps PACKAGES="$(BUILD_PACKAGES) $(TEST_PACKAGES)"
	$(CMAKE_CONFIGURE) -B $(ASAN_BUILD) -DSANITIZE=ON -DBUILD_TESTING=ON -DBAGHAUL_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	sh tests/check_sanitize.sh $(ASAN_BUILD) $(JOBS)

fuzz:
	@$(MAKE) --no-print-directory deps PACKAGES="$(BUILD_PACKAGES) $(FUZZ_PACKAGES)"
	@$(MAKE) --no-print-directory deps PACKAGES="$(FUZZ_RUNTIME)"
	cmake -C fuzz/config.cmake -S . -B $(FUZZ_BUILD) -DWERROR=$(WERROR)
	cmake --build $(FUZZ_BUILD) --target fuzzers -j $(JOBS)
	FUZZ_SECONDS=$(FUZZ_SECONDS) sh fuzz/run.sh $(FUZZ_BUILD)

bench: build
	@$(MAKE) --no-print-directory deps PACKAGES="$(BENCH_PACKAGES)"
	$(BUILD)/bin/route_bench --png $(BUILD)/route.png
	$(BUILD)/bin/archivers_bench
	$(BUILD)/bin/archivers_bench 21 --dir $${TMPDIR:-/tmp}
	$(BUILD)/bin/archiver_work_bench
	$(BUILD)/bin/memory_bench
	$(BUILD)/bin/flush_bench --dir $${TMPDIR:-/tmp}

demo: build
	cmake --build $(BUILD) --target demo_samples -j $(JOBS)
	sh demo/run.sh $(BUILD)

# The package links the programs dynamically, as Debian wants, in a build
# folder of its own, with all of Debian's hardening flags.
deb: export DEB_BUILD_MAINT_OPTIONS = hardening=+all
deb:
	@$(MAKE) --no-print-directory deps PACKAGES="$(BUILD_PACKAGES) $(DEB_PACKAGES)"
	$(CMAKE_CONFIGURE) -B $(DEB_BUILD) -DBUILD_TESTING=OFF -DBAGHAUL_BENCH=OFF \
	  -DBAGHAUL_STATIC=OFF -DCMAKE_INSTALL_PREFIX=/usr \
	  -DCMAKE_CXX_FLAGS="$$(dpkg-buildflags --get CPPFLAGS) $$(dpkg-buildflags --get CXXFLAGS)" \
	  -DCMAKE_C_FLAGS="$$(dpkg-buildflags --get CPPFLAGS) $$(dpkg-buildflags --get CFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS)"
	cmake --build $(DEB_BUILD) -j $(JOBS)
	cd $(DEB_BUILD) && cpack
	lintian --fail-on error $(DEB_BUILD)/baghaul_*.deb
	@ls $(DEB_BUILD)/baghaul_*.deb

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# Removes what the last `make install` from $(BUILD) put in place.
uninstall:
	cmake --build $(BUILD) --target uninstall

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(DEB_BUILD)
