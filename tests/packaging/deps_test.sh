#!/bin/sh
# deps_test.sh SOURCE: the Makefile's deps step, with stand-ins for dpkg-query,
# id and apt-get on PATH. A package counts as installed only with dpkg status
# "ii" (one removed but not purged, "rc", is missing); as a user other than
# root the step prints the exact apt-get line and stops without running
# apt-get; as root it runs apt-get with --no-install-recommends on the
# missing packages only; with nothing missing it does nothing.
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
  grep -qxF '  apt-get update && apt-get install -y --no-install-recommends have-rc have-iu none' \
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

finish
