#!/bin/sh
# man_examples_test.sh PREFIX: the EXAMPLES of the archivers' manual pages,
# run as written, in the order a reader meets them (pkzip packs the ZIP bag
# that pkunzip then reads, pkarc the ARC bag for pkxarc), on a machine laid
# out by baghaul-setup. Only the machine's folder and the prefix are the
# test's own; a file message.txt lies in the folder the lines run in.
set -u
. "$(dirname "$0")/lib.sh"
prefix=$(cd "$1" && pwd)
pages=$prefix/share/man/man1

make_scratch
machine=$scratch/dos
"$prefix/bin/baghaul-setup" --net 100 --node 5 "$machine" >/dev/null 2>&1 ||
  fail "baghaul-setup could not lay out the machine"
dos_lines 'FROM: SYSOP' '  TO: ALL' 'Hello.' '.ORIGIN: 300/007 X' >"$scratch/message.txt"

# The lines between .EX and .EE, with the page's escapes taken back to
# what a reader types, the machine and the prefix put in.
example() {
  sed -n '/^\.SH EXAMPLES/,/^\.SH/{/^\.EX/,/^\.EE/p;}' "$pages/$1.1" | sed '/^\.E[XE]/d' |
    sed "s/\\\\(aq/'/g; s/\\\\-/-/g; s/\\\\e/\\\\/g; s|/srv/bbs/dos|$machine|g; s|/usr/libexec/baghaul|$prefix/libexec/baghaul|g"
}
for page in pkzip pkunzip pkarc pkxarc; do
  lines=$(example "$page")
  check "$page(1) has examples" test -n "$lines"
  (cd "$scratch" && set -e && eval "$lines") >"$scratch/out" 2>&1
  status=$?
  check "the examples of $page(1) run as written (status $status): $(tr -d '\r' <"$scratch/out" | tail -n 4)" \
    test "$status" -eq 0
done
check "pkunzip's example took the interior bag out" test -s "$machine/C/TMP/B0000001.ZIP"
check "pkxarc's example took the interior bag out" test -s "$machine/C/TMP/B0000003.ARC"
finish
