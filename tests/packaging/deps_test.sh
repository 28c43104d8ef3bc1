#!/bin/sh
# deps_test.sh SOURCE: the Makefile's deps step and bootstrap.sh, with
# stand-ins for dpkg-query, id, apt-get and make on PATH. A package counts as
# installed only with dpkg status "ii" (one removed but not purged, "rc", is
# missing); as a user other than root the step prints the exact line to run
# as root, one that sudo can go in front of, and stops without running
# apt-get; as root it runs apt-get with --no-install-recommends on the
# missing packages only; with nothing missing it does nothing. bootstrap.sh
# does the same for make and the packages of its step when make is missing,
# then hands over to make.
set -u
. "$(dirname "$0")/lib.sh"
source=$1

make_scratch
fake=$scratch/fake
mkdir "$fake"
# dpkg-query -W -f=... NAME: the status of the stand-in packages.
cat >"$fake/dpkg-query" <<'FAKE'
#!/bin/sh
for last; do :; done
case $last in
  have-ii) printf 'ii ' ;;
  have-rc) printf 'rc ' ;;
  have-iu) printf 'iU ' ;;
  *) echo "dpkg-query: no packages found matching $last" >&2; exit 1 ;;
esac
FAKE
printf '#!/bin/sh\necho "${FAKE_UID:-1000}"\n' >"$fake/id"
printf '#!/bin/sh\necho "apt-get $*" >>"%s/apt.log"\n' "$scratch" >"$fake/apt-get"
chmod +x "$fake"/*

# run_deps UID PACKAGE...: the deps step as that user; sets status, out, err.
run_deps() {
  uid=$1
  shift
  rm -f "$scratch/apt.log"
  FAKE_UID=$uid PATH="$fake:$PATH" make --no-print-directory -C "$source" deps PACKAGES="$*" \
    >"$scratch/out" 2>"$scratch/err"
  status=$?
}

run_deps 1000 have-ii have-rc have-iu none
check "as a user, missing packages stop the step (status $status)" test "$status" -ne 0
check "as a user, the exact apt-get line is printed: $(cat "$scratch/err")" \
  grep -qxF "  sh -c 'apt-get update && apt-get install -y --no-install-recommends have-rc have-iu none'" \
  "$scratch/err"
check "as a user, apt-get is not run" test ! -e "$scratch/apt.log"

run_deps 0 have-ii have-rc none
check "as root, the step ends with status 0 (got $status; $(cat "$scratch/err"))" test "$status" -eq 0
check "as root, apt-get installs only the missing packages, without recommends: $(cat "$scratch/apt.log" 2>/dev/null)" \
  grep -qxF 'apt-get install -y -qq --no-install-recommends have-rc none' "$scratch/apt.log"

run_deps 1000 have-ii
check "with nothing missing the step ends with status 0 (got $status)" test "$status" -eq 0
check "with nothing missing nothing is printed or installed" \
  test ! -s "$scratch/out" -a ! -s "$scratch/err" -a ! -e "$scratch/apt.log"

# bootstrap.sh STEP on a machine without make: a copy of the source whose
# package lists name stand-in packages, and a PATH with the stand-ins and
# the few programs the script itself uses, but no make.
tree=$scratch/tree
mkdir -p "$tree/packaging" "$scratch/nomake"
cp "$source/bootstrap.sh" "$tree/"
cp "$source/packaging/deps.sh" "$tree/packaging/"
cat >"$tree/Makefile" <<'LISTS'
BUILD_PACKAGES = make have-ii
REFERENCE_PACKAGES = none-ref have-rc
TEST_PACKAGES = none-test $(REFERENCE_PACKAGES)
PACKAGES_build = $(BUILD_PACKAGES)
PACKAGES_test = $(BUILD_PACKAGES) $(TEST_PACKAGES)
PACKAGES_fuzz = $(BUILD_PACKAGES) libclang-rt-$$(clang -dumpversion)-dev
LISTS
for tool in sh sed cat dirname printf tr; do ln -s "$(command -v "$tool")" "$scratch/nomake/$tool"; done
cp "$fake"/* "$scratch/nomake/"
# The stand-in make: once "installed", it notes how it was called.
printf '#!/bin/sh\necho "make $*" >>"%s/make.log"\n' "$scratch" >"$scratch/make-standin"
chmod +x "$scratch/make-standin"

# run_bootstrap UID ARGUMENT...: sets status, err.
run_bootstrap() {
  uid=$1
  shift
  rm -f "$scratch/apt.log" "$scratch/make.log" "$scratch/nomake/make"
  FAKE_UID=$uid PATH="$scratch/nomake" /bin/sh "$tree/bootstrap.sh" "$@" >"$scratch/out" 2>"$scratch/err"
  status=$?
}

run_bootstrap 1000 test JOBS=2
check "bootstrap.sh as a user without make stops (status $status)" test "$status" -eq 1
check "bootstrap.sh as a user prints one line with make and the step's lists: $(cat "$scratch/err")" \
  grep -qxF "  sh -c 'apt-get update && apt-get install -y --no-install-recommends make none-test none-ref have-rc'" \
  "$scratch/err"
check "bootstrap.sh as a user runs neither apt-get nor make" test ! -e "$scratch/apt.log" -a ! -e "$scratch/make.log"

# As root the stand-in apt-get "installs" make, as the real one would.
printf '#!/bin/sh\necho "apt-get $*" >>"%s/apt.log"\ncase "$*" in *install*make*) /bin/cp "%s/make-standin" "%s/nomake/make" ;; esac\n' \
  "$scratch" "$scratch" "$scratch" >"$scratch/nomake/apt-get"
run_bootstrap 0 test JOBS=2
check "bootstrap.sh as root ends with make's status 0 (got $status; $(cat "$scratch/err"))" test "$status" -eq 0
check "bootstrap.sh as root installs make and the step's packages: $(cat "$scratch/apt.log" 2>/dev/null)" \
  grep -qxF 'apt-get install -y -qq --no-install-recommends make none-test none-ref have-rc' "$scratch/apt.log"
check "bootstrap.sh then runs make with its arguments: $(cat "$scratch/make.log" 2>/dev/null)" \
  grep -qxF 'make test JOBS=2' "$scratch/make.log"

# A list entry that only make can work out is left to make.
run_bootstrap 1000 fuzz
check "bootstrap.sh leaves make's own expansions to make: $(cat "$scratch/err")" \
  grep -qxF "  sh -c 'apt-get update && apt-get install -y --no-install-recommends make'" "$scratch/err"

run_bootstrap 0 nosuch
check "bootstrap.sh refuses a step it has no list for (status $status)" test "$status" -eq 2
check "bootstrap.sh names the steps it knows: $(cat "$scratch/err")" grep -q 'one of: build test fuzz' "$scratch/err"

# The outside programs that the tests start come with the test step's
# packages (a fresh machine has none of them).
test_packages=$(cd "$source" && sed -n 's/^PACKAGES_test = //p' Makefile)
expanded=$(FAKE_UID=1000 PATH="$fake:$PATH" sh -c "cd '$source' && sh -x bootstrap.sh test 2>&1 >/dev/null" |
  sed -n 's/^+ sh packaging\/deps.sh //p' | head -n 1)
for package in libgtest-dev python3 dosbox man-db groff-base zip unzip arc nomarch p7zip-full unar; do
  case " $expanded " in
    *" $package "*) ;;
    *) fail "the test step does not install $package (it installs: $expanded; $test_packages)" ;;
  esac
done

finish
