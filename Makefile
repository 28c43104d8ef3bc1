# Wraps CMake. Each step first installs the Debian packages it needs and a
# fresh machine lacks (as root, with apt-get; as another user it prints the
# apt-get line to run and stops), then builds. On a machine without make,
# `sh bootstrap.sh STEP` installs make and the step's packages, then runs
# `make STEP`. Each purpose has a build folder of its own, so that switching
# between the steps recompiles nothing:
#
#   make / make build   the programs, in $(BUILD)         PACKAGES_build
#   make demo           the build, then a sample machine routed, installed, updated
#   make test           the test suite, in $(TEST_BUILD) and under
#                       AddressSanitizer and UndefinedBehaviorSanitizer in
#                       $(ASAN_BUILD) (`make check-sanitize` alone); with
#                       CI=true also the power cuts, POWER_CUTS of them
#                       per file system
#                                                         PACKAGES_test
#   make bench          the benchmarks (bench/), in $(BENCH_BUILD)
#                                                         PACKAGES_bench
#   make fuzz           the fuzz targets in $(FUZZ_BUILD), each run for
#                       FUZZ_SECONDS (fuzz/README.md)     PACKAGES_fuzz
#   make deb            the Debian package, in $(DEB_BUILD), checked by lintian
#                                                         PACKAGES_deb
#   make install / uninstall   into / out of $(PREFIX), from $(BUILD)
#
# With CI=true (as .ci/run sets it) every compiler warning is an error.

BUILD ?= build
TEST_BUILD ?= build-test
BENCH_BUILD ?= build-bench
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
#   to build the programs (nasm assembles BAGHAUL.COM, the DOS side of the
#   bridge into DOSBox):
BUILD_PACKAGES = cmake g++ make zlib1g-dev libbz2-dev liblzma-dev nasm
#   the reference archivers that the tests and the benchmarks compare ours with:
REFERENCE_PACKAGES = zip unzip arc nomarch p7zip-full unar
#   to build and run the tests (GoogleTest, man and groff for the manual-page
#   checks, DOSBox whose shell the DOS naming tests compare ours with, Python's
#   zipfile as one more ZIP writer, the reference archivers, and the XFS and
#   ext4 images and their loop mounts that the power-cut tests cut):
TEST_PACKAGES = libgtest-dev man-db groff-base dosbox python3 xfsprogs e2fsprogs mount $(REFERENCE_PACKAGES)
#   to run the benchmarks (gnuplot draws the router's plot, valgrind and
#   heaptrack measure its memory, xfsprogs makes the XFS image the flushes
#   are timed on, and the reference archivers; flush_bench counts a run's
#   flushes with strace where it is installed):
BENCH_PACKAGES = gnuplot-nox valgrind heaptrack xfsprogs $(REFERENCE_PACKAGES)
#   to build the Debian package and check it (dpkg-shlibdeps finds its
#   dependencies; lintian checks it, and systemd-analyze its units where
#   systemd is installed):
DEB_PACKAGES = dpkg-dev file lintian
#   to build the fuzz targets: clang, then the libFuzzer runtime of the
#   version of clang that came with it (FUZZ_RUNTIME, found once clang is in).
FUZZ_PACKAGES = clang
FUZZ_RUNTIME = libclang-rt-$$(clang -dumpversion | cut -d. -f1)-dev

# What each step installs (bootstrap.sh reads these lines too: keep each on
# one line, naming packages and lists only).
PACKAGES_build = $(BUILD_PACKAGES)
PACKAGES_demo = $(BUILD_PACKAGES)
PACKAGES_install = $(BUILD_PACKAGES)
PACKAGES_test = $(BUILD_PACKAGES) $(TEST_PACKAGES)
PACKAGES_check-sanitize = $(BUILD_PACKAGES) $(TEST_PACKAGES)
PACKAGES_bench = $(BUILD_PACKAGES) $(BENCH_PACKAGES)
PACKAGES_deb = $(BUILD_PACKAGES) $(DEB_PACKAGES)
PACKAGES_fuzz = $(BUILD_PACKAGES) $(FUZZ_PACKAGES)

CMAKE_CONFIGURE = cmake -S . -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWERROR=$(WERROR)

.PHONY: all deps build test check-sanitize fuzz demo clean install uninstall bench deb

all: build

# `make deps PACKAGES="..."`: the packages of the list that are not
# installed, installed (packaging/deps.sh).
PACKAGES ?= $(BUILD_PACKAGES)
deps:
	@sh packaging/deps.sh $(PACKAGES)

build:
	@$(MAKE) --no-print-directory deps PACKAGES="$(PACKAGES_build)"
	$(CMAKE_CONFIGURE) -B $(BUILD) -DBUILD_TESTING=OFF -DBAGHAUL_BENCH=OFF
	cmake --build $(BUILD) -j $(JOBS)

test:
	@$(MAKE) --no-print-directory deps PACKAGES="$(PACKAGES_test)"
	$(CMAKE_CONFIGURE) -B $(TEST_BUILD) -DBUILD_TESTING=ON
	cmake --build $(TEST_BUILD) -j $(JOBS)
	cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS)
	$(if $(filter true,$(CI)),cd $(TEST_BUILD) && POWER_CUTS=$(POWER_CUTS) ctest --output-on-failure -L power_cut)
	@$(MAKE) --no-print-directory check-sanitize

# The sanitizer build holds the programs and their tests, not the benchmarks.
check-sanitize:
	@$(MAKE) --no-print-directory deps PACKAGES="$(PACKAGES_check-sanitize)"
	$(CMAKE_CONFIGURE) -B $(ASAN_BUILD) -DSANITIZE=ON -DBUILD_TESTING=ON -DBAGHAUL_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	sh tests/check_sanitize.sh $(ASAN_BUILD) $(JOBS)

fuzz:
	@$(MAKE) --no-print-directory deps PACKAGES="$(PACKAGES_fuzz)"
	@$(MAKE) --no-print-directory deps PACKAGES="$(FUZZ_RUNTIME)"
	cmake -C fuzz/config.cmake -S . -B $(FUZZ_BUILD) -DWERROR=$(WERROR)
	cmake --build $(FUZZ_BUILD) --target fuzzers -j $(JOBS)
	FUZZ_SECONDS=$(FUZZ_SECONDS) sh fuzz/run.sh $(FUZZ_BUILD)

bench:
	@$(MAKE) --no-print-directory deps PACKAGES="$(PACKAGES_bench)"
	$(CMAKE_CONFIGURE) -B $(BENCH_BUILD) -DBUILD_TESTING=OFF -DBAGHAUL_BENCH=ON
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	$(BENCH_BUILD)/bin/route_bench --png $(BENCH_BUILD)/route.png
	$(BENCH_BUILD)/bin/archivers_bench
	$(BENCH_BUILD)/bin/archivers_bench 21 --dir $${TMPDIR:-/tmp}
	$(BENCH_BUILD)/bin/archiver_work_bench
	$(BENCH_BUILD)/bin/memory_bench
	$(BENCH_BUILD)/bin/bridge_bench
	$(BENCH_BUILD)/bin/flush_bench --dir $${TMPDIR:-/tmp}

demo: build
	cmake --build $(BUILD) --target demo_samples -j $(JOBS)
	sh demo/run.sh $(BUILD)

# The package links the programs dynamically, as Debian wants, in a build
# folder of its own, with all of Debian's hardening flags.
deb: export DEB_BUILD_MAINT_OPTIONS = hardening=+all
deb:
	@$(MAKE) --no-print-directory deps PACKAGES="$(PACKAGES_deb)"
	$(CMAKE_CONFIGURE) -B $(DEB_BUILD) -DBUILD_TESTING=OFF -DBAGHAUL_BENCH=OFF \
	  -DBAGHAUL_STATIC=OFF -DCMAKE_INSTALL_PREFIX=/usr \
	  -DCMAKE_CXX_FLAGS="$$(dpkg-buildflags --get CPPFLAGS) $$(dpkg-buildflags --get CXXFLAGS)" \
	  -DCMAKE_C_FLAGS="$$(dpkg-buildflags --get CPPFLAGS) $$(dpkg-buildflags --get CFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS)"
	cmake --build $(DEB_BUILD) -j $(JOBS)
	cd $(DEB_BUILD) && cpack
	sh packaging/installed_size.sh $(DEB_BUILD)/baghaul_*.deb
	lintian --fail-on error $(DEB_BUILD)/baghaul_*.deb
	sh packaging/verify_units.sh $(DEB_BUILD)/baghaul_*.deb
	@ls $(DEB_BUILD)/baghaul_*.deb

# The programs are installed stripped.
install: build
	cmake --install $(BUILD) --prefix $(PREFIX) --strip

# Removes what the last `make install` from $(BUILD) put in place, and the
# folders it made.
uninstall:
	@if [ -f $(BUILD)/install_manifest.txt ]; then \
	  cmake -P cmake/uninstall.cmake $(BUILD)/install_manifest.txt; \
	else \
	  echo "Nothing to uninstall: no make install was run from $(BUILD) since the last uninstall."; \
	fi

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(BENCH_BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(DEB_BUILD)
