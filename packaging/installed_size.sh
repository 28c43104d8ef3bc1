#!/bin/sh
# installed_size.sh DEB: sets the package's Installed-Size as dpkg-gencontrol
# counts it (each file's size in KiB rounded up, 1 for every other entry but
# folders), and repacks it with dpkg-deb. CPack counts each symlink as the
# file it leads to, which put the interpreter's four links at its full size.
set -eu
deb=${1:?usage: installed_size.sh DEB}
work=$(mktemp -d "${TMPDIR:-/tmp}/baghaul-deb.XXXXXX")
trap 'rm -rf "$work"' EXIT
dpkg-deb -R "$deb" "$work/pkg"
size=$(cd "$work/pkg" && find . -path ./DEBIAN -prune -o ! -type d -printf '%y %s\n' |
  awk '$1 == "f" { k += int(($2 + 1023) / 1024); next } { k += 1 } END { print k + 0 }')
sed -i "s/^Installed-Size: .*/Installed-Size: $size/" "$work/pkg/DEBIAN/control"
dpkg-deb --root-owner-group -Zgzip -b "$work/pkg" "$work/new.deb" >/dev/null
mv "$work/new.deb" "$deb"
echo "Installed-Size: $size KiB"
