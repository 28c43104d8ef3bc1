#!/bin/sh
# version_test.sh PREFIX: every installed program that a sysop may call asks
# --version answers with one line that names the program and the package's
# version, ends with status 0, needs no machine and touches none.
set -u
. "$(dirname "$0")/lib.sh"
prefix=$(cd "$1" && pwd)
version=1.20

make_scratch
machine=$scratch/dos
mkdir -p "$machine/C/MAILOUT" "$machine/C/GT"
printf 'NET=100\r\nNODE=005\r\n' >"$machine/C/GT/SCHEDULE.BBS"
# A bag that a run would route and record: it must stay as it is.
printf 'not a zip' >"$machine/C/MAILOUT/G0001003.200"
before=$(cd "$machine" && find . -exec ls -ld --time-style=+%s.%N {} + | sort)

for case in "bin/BAGHAUL:BAGHAUL" "bin/baghaul-setup:baghaul-setup" \
  "libexec/baghaul/pkzip:pkzip" "libexec/baghaul/pkunzip:pkunzip" \
  "libexec/baghaul/pkarc:pkarc" "libexec/baghaul/pkxarc:pkxarc"; do
  program=$prefix/${case%%:*}
  name=${case#*:}
  for environment in "DOSROOT=$machine GTPATH=C:\\GT COMSPEC=$prefix/libexec/baghaul/command" ""; do
    out=$(cd "$scratch" && env -u DOSROOT $environment "$program" --version 2>"$scratch/err" </dev/null)
    status=$?
    asked="$name --version${environment:+ on a machine}"
    check "$asked ends with status 0 (got $status; $(cat "$scratch/err"))" test "$status" -eq 0
    check "$asked writes nothing on standard error: $(cat "$scratch/err")" test ! -s "$scratch/err"
    check "$asked prints one line naming $name and $version: $out" \
      test "$(printf '%s\n' "$out" | wc -l)" -eq 1 -a -n "$(printf '%s' "$out" | grep -F "$name" | grep -F "$version")"
  done
done
after=$(cd "$machine" && find . -exec ls -ld --time-style=+%s.%N {} + | sort)
check "--version touched nothing on the machine" test "$before" = "$after"
finish
