#!/bin/sh
# fresh_root_check.sh [SOURCE]: the README's two opening lines (the demo and
# the tests), run on a fresh minimal Debian as a new user would run them
# there. Needs root, debootstrap and the network to Debian's mirror; not part
# of `make test`, which needs neither. It takes a while (the whole test suite
# runs twice):
#
#   sh packaging/fresh_root_check.sh              # JOBS=4 by default
#
# Makes a root with `debootstrap --variant=minbase` of this machine's Debian
# release and adds git to it, clones SOURCE (this clone by default, as
# committed) into two copies of that root, and runs the two lines there:
#   as root: each line does all the set-up itself and passes;
#   as a user "sysop": each line fails with the one line to run as root,
#     which is then run as root, after which the same line passes.
# For each it prints the packages installed, the MiB they take and the time
# it took. The roots are removed at the end, whatever happened. Status 0
# when every check passed, 1 when one failed, 2 when it could not start.
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
source=${1:-$here}
jobs=${JOBS:-4}

if [ "$(id -u)" != 0 ]; then
  echo "fresh_root_check.sh: run it as root (debootstrap and chroot need it)" >&2
  exit 2
fi
if ! command -v debootstrap >/dev/null 2>&1; then
  echo "fresh_root_check.sh: debootstrap is not installed; as root: apt-get install debootstrap" >&2
  exit 2
fi
branch=$(git -C "$source" rev-parse --abbrev-ref HEAD) || exit 2
suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")

# The README's two opening lines: the first two of its first block, without
# their comments.
readme_line() {
  awk -v n="$1" '/^```/ { if (open) exit; open = 1; next } open && ++i == n { print; exit }' \
    "$source/README.md" | sed 's/ *#.*//'
}
demo_line=$(readme_line 1)
test_line=$(readme_line 2)
case "$demo_line $test_line" in
  *demo*test*) ;;
  *) echo "fresh_root_check.sh: the README does not open with the demo and test lines" >&2; exit 2 ;;
esac

work=$(mktemp -d "${TMPDIR:-/var/tmp}/baghaul-fresh.XXXXXX") || exit 2
failures=0
fail() { echo "FAIL: $1" >&2; failures=$((failures + 1)); }

# Everything mounted in the roots, undone before the roots are removed; a
# root that still has a mount in it is left rather than removed through it.
mounts=""
mount_in() {  # mount_in ROOT: /proc and a /dev/shm of its own
  mount -t proc proc "$1/proc" && mounts="$1/proc $mounts"
  mount -t tmpfs shm "$1/dev/shm" && mounts="$1/dev/shm $mounts"
}
jobs_running=""
cleanup() {
  [ -n "$jobs_running" ] && kill $jobs_running 2>/dev/null && wait
  for m in $mounts; do umount "$m" || umount -l "$m"; done
  if grep -q " $work" /proc/mounts; then
    echo "fresh_root_check.sh: something is still mounted under $work; left there" >&2
  else
    rm -rf --one-file-system "$work"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

seconds() { date +%s; }
minutes() { awk -v s="$1" 'BEGIN { printf "%.1f", s / 60 }'; }
packages_of() { chroot "$1" dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' | awk '$1 == "ii" { print $2 }' | sort; }
mib_of() { du -sm --one-file-system "$1" | cut -f1; }

echo "Making a minimal Debian $suite root with git (debootstrap --variant=minbase)..."
base=$work/base
start=$(seconds)
debootstrap --variant=minbase "$suite" "$base" http://deb.debian.org/debian >"$work/debootstrap.log" 2>&1 ||
  { echo "debootstrap failed:" >&2; tail -n 20 "$work/debootstrap.log" >&2; exit 2; }
cp /etc/resolv.conf "$base/etc/resolv.conf"
chroot "$base" /bin/sh -c 'apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends git ca-certificates' \
  >"$work/git.log" 2>&1 || { echo "could not add git:" >&2; tail -n 20 "$work/git.log" >&2; exit 2; }
chroot "$base" useradd -m sysop
echo "  $(packages_of "$base" | wc -l) packages, $(mib_of "$base") MiB, $(minutes $(($(seconds) - start))) min"

# report ROOT WHAT START BEFORE: the packages that came since the list
# BEFORE, the MiB they take once installed, and the minutes since START.
report() {
  packages_of "$1" >"$work/after"
  added=$(comm -13 "$4" "$work/after")
  mib=$(for p in $added; do chroot "$1" dpkg-query -W -f='${Installed-Size}\n' "$p"; done |
    awk '{ k += $1 } END { printf "%.0f", k / 1024 }')
  echo "$2: $(echo "$added" | grep -c .) packages, $mib MiB, $(minutes $(($(seconds) - $3))) min"
  [ -n "$added" ] && echo "$added" | tr '\n' ' ' | fold -s -w 76 | sed 's/^/    /' && echo
  cp "$work/after" "$4"
}

# in ROOT USER LOG LINE: LINE in the clone, as USER; its status.
in_root() {
  if [ "$2" = root ]; then
    chroot "$1" /bin/sh -c "cd /root/baghaul && JOBS=$jobs $4" >"$3" 2>&1
  else
    chroot "$1" su "$2" -s /bin/sh -c "cd ~/baghaul && JOBS=$jobs $4" >"$3" 2>&1
  fi
}

# prepare NAME HOME: a copy of the bare root with the clone in HOME.
prepare() {
  r=$work/$1
  cp -a "$base" "$r" && mount_in "$r" || exit 2
  git clone -q --branch "$branch" "$source" "$r$2/baghaul" || exit 2
  chroot "$r" chown -R "$(basename "$2")" "$2/baghaul"
  packages_of "$r" >"$r.pk"
}

# As root: each line alone, from the bare root.
as_root() {
  r=$work/as-root
  for what in demo test; do
    eval line=\$${what}_line
    start=$(seconds)
    in_root "$r" root "$work/root-$what.log" "$line" ||
      { fail "as root, \`$line\` failed: $(tail -n 15 "$work/root-$what.log")"; continue; }
    report "$r" "as root, $what ($line)" "$start" "$r.pk" >>"$work/report"
  done
}

# As sysop: each line prints what to run as root; run, then the line passes.
as_user() {
  r=$work/as-user
  for what in demo test; do
    eval line=\$${what}_line
    start=$(seconds)
    if in_root "$r" sysop "$work/user-$what.log" "$line"; then
      fail "as a user, \`$line\` passed on a root without its packages"
      continue
    fi
    printed=$(sed -n '/^Run this as root/{n;s/^  //p;}' "$work/user-$what.log")
    [ -n "$printed" ] || { fail "as a user, \`$line\` printed no line to run: $(tail -n 15 "$work/user-$what.log")"; continue; }
    echo "as a user, $what: printed  $printed" >>"$work/report"
    chroot "$r" /bin/sh -c "$printed" >"$work/user-$what-apt.log" 2>&1 ||
      { fail "the printed line failed as root: $(tail -n 15 "$work/user-$what-apt.log")"; continue; }
    in_root "$r" sysop "$work/user-$what.log" "$line" ||
      { fail "as a user, \`$line\` failed after the printed line: $(tail -n 15 "$work/user-$what.log")"; continue; }
    report "$r" "as a user, $what ($line)" "$start" "$r.pk" >>"$work/report"
  done
}

prepare as-root /root
prepare as-user /home/sysop
: >"$work/report"
# The two run side by side; each ends with the number of its failures.
(as_root; exit "$failures") &
root_job=$!
(as_user; exit "$failures") &
user_job=$!
jobs_running="$root_job $user_job"
wait "$root_job" || failures=$((failures + 1))
wait "$user_job" || failures=$((failures + 1))
jobs_running=""
cat "$work/report"
if grep -q . "$work/report" && [ "$failures" -eq 0 ] && [ "$(grep -c ' min$' "$work/report")" -eq 4 ]; then
  echo "The README's demo and test lines passed on a fresh minimal Debian, as root and as a user."
  exit 0
fi
echo "fresh_root_check.sh: some checks failed (the failing step's last lines are above)" >&2
exit 1
