#!/bin/sh
# floppy_test.sh PREFIX CARDS UPDT: the installed floppy laid on drive A: as
# its README.TXT tells, with stand-ins for the product's own programs.
#
# The first disk (INSTALL.EXE, korvane.ini and the packed program cards.exe)
# installs the product onto drive C: through the installed interpreter; then
# an update disk (UPDATE.EXE and updt.exe) puts its update program to work
# in C:\KORVANE\UPDATE.
set -u
. "$(dirname "$0")/lib.sh"
prefix=$(cd "$1" && pwd)
cards=$2 updt=$3
floppy=$prefix/libexec/baghaul/floppy

make_scratch
mkdir "$scratch/A" "$scratch/C"
export DOSROOT="$scratch" COMSPEC="$prefix/libexec/baghaul/command" PATH="$prefix/libexec/baghaul:$PATH"

cp "$floppy/INSTALL.EXE" "$scratch/A/"
cp "$cards" "$scratch/A/cards.exe"
printf '[korvane]\r\n' >"$scratch/A/korvane.ini"
# One key for the prompt for the first disk.
out=$(echo | "$COMSPEC" /c a:install a: c: 2>&1)
status=$?
check "a:install a: c: ends with status 0 (got $status): $out" test "$status" -eq 0
check "the product is unpacked into C:\\KORVANE" test -f "$scratch/C/KORVANE/KORVANE.EXE"
for folder in DBFS UPDATE REPORTS; do
  check "C:\\KORVANE\\$folder is made" test -d "$scratch/C/KORVANE/$folder"
done
check "korvane.ini is moved into C:\\KORVANE" \
  cmp -s "$scratch/A/korvane.ini" "$scratch/C/KORVANE/KORVANE.INI"
dos_lines 'c:' 'CD \KORVANE' 'KORVANE' 'CD \' >"$scratch/expected.bat"
check "KORVANE.BAT is written in the root of C:" cmp -s "$scratch/expected.bat" "$scratch/C/KORVANE.BAT"

# The update disk takes the first disk's place in drive A:.
rm -f "$scratch"/A/*
cp "$floppy/UPDATE.EXE" "$scratch/A/"
cp "$updt" "$scratch/A/updt.exe"
out=$("$COMSPEC" /c a:update a: c: 2>&1 </dev/null)
status=$?
check "a:update a: c: ends with status 0 (got $status): $out" test "$status" -eq 0
check "the update program ran in C:\\KORVANE\\UPDATE" \
  sh -c 'tr -d "\r" <"$1" | grep -qxF "C:\\KORVANE\\UPDATE"' sh "$scratch/C/KORVANE/UPDATE/UPDT.MRK"
check "the update program is removed again" \
  test -z "$(find "$scratch/C/KORVANE/UPDATE" -iname updt.exe)"

finish
