#!/bin/sh
# demo_test.sh SOURCE BUILD PREFIX: `make demo`'s script on the built
# programs, in a copy of the build's bin folder (so that it runs beside the
# tests without touching the build's own demo machine): it routes the sample
# bags, the installers put the sample product and update on drive C:, and it
# says so. Then the README's floppy block, as written, with the sample disks
# the demo left, on a machine that the installed baghaul-setup laid out
# (PREFIX in place of /usr).
set -u
. "$(dirname "$0")/lib.sh"
source=$1 build=$2 prefix=$3

make_scratch
mkdir "$scratch/build"
cp -a "$build/bin" "$scratch/build/bin"
sh "$source/demo/run.sh" "$scratch/build" >"$scratch/out" 2>&1
status=$?
check "the demo ends with status 0 (got $status): $(tail -n 5 "$scratch/out")" test "$status" -eq 0
root=$scratch/build/demo-machine
# what the output or the machine must show | how to check it
while IFS='|' read -r what pattern; do
  check "the demo shows $what" grep -qF -- "$pattern" "$scratch/out"
done <<'TABLE'
this node's own message stamped as its own|G0001003.200/B0000001.ZIP/M0000001.MSG:   Route: 100/5th14 200/3
a foreign message stamped with */*|  Route: 300/7 */* 100/5th14 200/3
the lone bag left alone, and why|B0000009.ZIP is a lone bag
the second run finding nothing changed|G0001003.200 - No change since last run.
the sample packed program run by install|cards: product unpacked into \KORVANE
the sample update program run by update|updt: Update 1.1 ready in C:\KORVANE\UPDATE
TABLE
for f in KORVANE/KORVANE.EXE KORVANE/CARDS.LST KORVANE/KORVANE.INI KORVANE.BAT \
  KORVANE/UPDATE/UPDATE.TXT; do
  check "install and update leave C:\\$f" test -f "$root/C/$f"
done
for d in DBFS UPDATE REPORTS; do
  check "install makes C:\\KORVANE\\$d" test -d "$root/C/KORVANE/$d"
done
check "update removes its program after the run" \
  test -z "$(find "$root/C/KORVANE/UPDATE" -iname updt.exe)"
# The README's floppy block: the lines between the fence after its heading
# and the closing one.
block=$(sed -n '/^## The floppy installers/,/^## /p' "$source/README.md" |
  sed -n '/^```$/,/^```$/p' | sed '/^```$/d' |
  sed "s|/usr/|$prefix/|g; s|^disks=build/sample-disks|disks='$scratch/build/sample-disks'|")
check "the README has the floppy block" test -n "$block"
"$prefix/bin/baghaul-setup" "$scratch/by-hand" >/dev/null 2>&1 || fail "baghaul-setup failed"
(export DOSROOT="$scratch/by-hand" && cd "$scratch" && set -e && eval "$block") </dev/null \
  >"$scratch/by-hand.out" 2>&1
status=$?
check "the README's floppy block runs as written (status $status): $(tr -d '\r' <"$scratch/by-hand.out" | tail -n 5)" \
  test "$status" -eq 0
check "it installs the product and the update" \
  test -f "$scratch/by-hand/C/KORVANE/KORVANE.EXE" -a -f "$scratch/by-hand/C/KORVANE/UPDATE/UPDATE.TXT"

finish
