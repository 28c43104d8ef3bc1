#!/bin/sh
# fresh_root_package_check.sh DEB [ROOT]: the Debian package tried as a new
# sysop would, on a fresh minimal Debian (needs root, debootstrap and the
# network to Debian's mirror; not part of `make test`, which needs neither).
#
#   sudo sh packaging/fresh_root_package_check.sh build-deb/baghaul_1.20_amd64.deb
#
# Makes ROOT with `debootstrap --variant=minbase` (unless it exists; one it
# made is removed at the end, one given is kept for the next try), notes
# its files, installs the package with apt (--no-install-recommends), checks
# that apt pulled in nothing else, lays out a machine with baghaul-setup as
# a user "sysop" and runs BAGHAUL on a bag of two messages the way the
# README says, runs the printed crontab line as cron would, then purges the
# package and checks that none of its files is left and nothing else
# changed. Status 0 when every check passed.
set -u
deb=${1:?usage: fresh_root_package_check.sh DEB [ROOT]}
if ! command -v debootstrap >/dev/null 2>&1; then
  echo "fresh_root_package_check.sh: debootstrap is not installed; as root: apt-get install debootstrap" >&2
  exit 2
fi
made_root=""
if [ -n "${2:-}" ]; then
  root=$2
else
  root=$(mktemp -d "${TMPDIR:-/var/tmp}/baghaul-package-root.XXXXXX") || exit 2
  rmdir "$root"
  made_root=$root
fi
suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
failures=0
fail() { echo "FAIL: $1" >&2; failures=$((failures + 1)); }
in_root() { chroot "$root" /bin/sh -c "$1"; }
# The files of the root, without the ones apt and dpkg keep for themselves.
files_of_root() {
  in_root 'find / -xdev \( -path /proc -o -path /var/cache -o -path /var/lib/apt \
    -o -path /var/log -o -path /tmp -o -path /var/lib/dpkg -o -path /srv -o -path /home \
    -o -name "*-" \) -prune -o -print' | grep -v '^/etc/\(passwd\|group\|shadow\|gshadow\|subuid\|subgid\)$' | sort
}

if [ ! -d "$root/usr" ]; then
  debootstrap --variant=minbase "$suite" "$root" http://deb.debian.org/debian >"$root.debootstrap.log" 2>&1 ||
    { echo "debootstrap failed:
$(tail -n 20 "$root.debootstrap.log")" >&2; exit 2; }
fi
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc" 2>/dev/null
# The root this check made goes at the end, with the logs beside it; never
# through a mount that is still in place.
trap 'umount "$root/proc" 2>/dev/null
  if [ -n "$made_root" ] && ! grep -q " $root/" /proc/mounts; then
    rm -rf --one-file-system "$root" "$root".*
  fi' EXIT
cp "$deb" "$root/tmp/baghaul.deb"
files_of_root >"$root.before"

in_root 'apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends /tmp/baghaul.deb' \
  >"$root.install.log" 2>&1 || fail "apt could not install the package:
$(tail -n 20 "$root.install.log")"
grep -q '^0 upgraded, 1 newly installed' "$root.install.log" ||
  fail "apt installed more than the package: $(grep 'newly installed' "$root.install.log")"
in_root 'dpkg -L baghaul' >"$root.files"

cat >"$root/tmp/sysop.sh" <<'SYSOP'
set -e
cd
baghaul-setup --drive C=/srv/bbs/files --net 100 --node 005 /srv/bbs/dos >setup.out
grep '^export ' setup.out >profile.sh
. ./profile.sh
test "$(command -v BAGHAUL)" = /usr/bin/BAGHAUL
! env command -v ls >/dev/null 2>&1  # the interpreter is not on the system's PATH
BAGHAUL --help | grep -q '^Usage: BAGHAUL'
mkdir -p /srv/bbs/files/STAGE
printf 'FROM: SYSOP\r\n  TO: ALL\r\nHello.\r\n.ORIGIN: 300/007 X\r\n' >/srv/bbs/files/STAGE/M0000001.MSG
printf 'FROM: SYSOP\r\n  TO: ALL\r\nOurs.\r\n.ORIGIN: 100/005 X\r\n' >/srv/bbs/files/STAGE/M0000002.MSG
for m in M0000001 M0000002; do pkzip -a "C:\\STAGE\\B0000001.ZIP" "C:\\STAGE\\$m.MSG" >/dev/null; done
pkzip -a 'C:\MAILOUT\G0001003.200' 'C:\STAGE\B0000001.ZIP' >/dev/null
DOSCLOCK='1994-06-16 14:05:00' BAGHAUL | tr -d '\r' >run.out
grep -qxF '    Route: 300/7 */* 100/5th14 200/3' run.out
grep -qxF '    Route: 100/5th14 200/3' run.out
line=$(grep -E '^[0-9,]+ ' setup.out | cut -d ' ' -f 6- | sed 's/\\%/%/g')
env -i HOME="$HOME" /bin/sh -c "$line"
tr -d '\r' </srv/bbs/dos/BAGHAUL.LOG | grep -qx 'G0001003.200 - No change since last run.'
head -n 1 /srv/bbs/dos/BAGHAUL.LOG | grep -Eq '^--- [0-9-]{10} [0-9:]{8} ---$'
SYSOP
in_root 'id sysop >/dev/null 2>&1 || useradd -m sysop; mkdir -p /srv/bbs/files; chown -R sysop /srv/bbs' ||
  fail "cannot make the user sysop"
in_root 'su sysop -s /bin/sh -c "sh -x /tmp/sysop.sh"' >"$root.run.log" 2>&1 ||
  fail "the README's steps failed:
$(tail -n 20 "$root.run.log")"

in_root 'DEBIAN_FRONTEND=noninteractive apt-get purge -y baghaul' >"$root.purge.log" 2>&1 ||
  fail "apt could not remove the package:
$(tail -n 20 "$root.purge.log")"
while IFS= read -r f; do
  [ -d "$root$f" ] && continue  # folders shared with other packages stay
  [ -e "$root$f" ] || [ -L "$root$f" ] && fail "left after the purge: $f"
done <"$root.files"
files_of_root >"$root.after"
diff "$root.before" "$root.after" >"$root.diff" || fail "the purge left the root changed: $(cat "$root.diff")"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "The package installed alone, BAGHAUL routed as the README says, and the purge left nothing."
