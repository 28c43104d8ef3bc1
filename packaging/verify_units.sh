#!/bin/sh
# verify_units.sh DEB: systemd-analyze verify on the user units of the
# Debian package, as instances for a machine in /srv/bbs/dos. Prints what
# systemd says about them; status 1 when it says anything or fails.
set -u
deb=${1:?usage: verify_units.sh DEB}
if ! command -v systemd-analyze >/dev/null 2>&1; then
  echo "systemd-analyze verify: skipped, systemd-analyze is not installed (apt-get install systemd)"
  exit 0
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/baghaul-units.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work/root" || exit 1
mkdir "$work/units" "$work/runtime"
for unit in "$work"/root/usr/lib/systemd/user/*@.*; do
  name=${unit##*/}
  cp "$unit" "$work/units/${name%%@*}@srv-bbs-dos.${name##*.}"
done
# A user manager's paths, without a user session to take them from.
out=$(cd "$work/units" && XDG_RUNTIME_DIR=$work/runtime HOME=$work \
  systemd-analyze verify --user --man=no ./* 2>&1)
status=$?
echo "systemd-analyze verify --user: $(ls "$work/units" | tr '\n' ' ')"
[ -n "$out" ] && printf '%s\n' "$out"
[ "$status" -eq 0 ] && [ -z "$out" ]
