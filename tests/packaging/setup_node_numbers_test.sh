#!/bin/sh
# setup_node_numbers_test.sh PREFIX: the node numbers baghaul-setup writes.
#
# BAGHAUL compares the seven characters of an origin line's address
# (".ORIGIN: 100/005 ...") with NET/NODE exactly, so the schedule file must
# hold three digits each. --node 5, --node 005 and --node=0005 give the same
# file, and a message this node wrote is then stamped as its own: the route
# starts with this node's entry and carries no " */* " (the mark of a
# message that came from elsewhere).
set -u
. "$(dirname "$0")/lib.sh"
prefix=$(cd "$1" && pwd)
setup=$prefix/bin/baghaul-setup

make_scratch
cd "$scratch" || exit 1

dos_lines '; Schedule file laid out by baghaul-setup. BAGHAUL reads only the lines' \
  "; that begin, in upper case, with NET= and NODE=: this node's address." \
  'NET=100' 'NODE=005' >expected.bbs
dos_lines '; Schedule file laid out by baghaul-setup. BAGHAUL reads only the lines' \
  "; that begin, in upper case, with NET= and NODE=: this node's address." \
  'NET=007' 'NODE=000' >expected-small.bbs

# machine | arguments | expected schedule file
while IFS='|' read -r machine args expected; do
  # shellcheck disable=SC2086 # the arguments are split on purpose
  "$setup" $args "$machine" >"$machine.out" 2>"$machine.err"
  status=$?
  check "baghaul-setup $args ends with status 0 (got $status; $(cat "$machine.err"))" \
    test "$status" -eq 0
  check "baghaul-setup $args writes $(tr -d '\r' <"$expected" | tail -n 2 | tr '\n' ' ')" \
    cmp -s "$expected" "$machine/C/GT/SCHEDULE.BBS"
  check "baghaul-setup $args says the numbers are written as three digits" \
    grep -q 'three digits' "$machine.err"
done <<TABLE
five|--net 100 --node 5|expected.bbs
padded|--net 100 --node 005|expected.bbs
long|--net=0100 --node=0005|expected.bbs
small|--net 7 --node 0|expected-small.bbs
TABLE

# A message written by this node, 100/005, in a bag for 200/3.
(
  export DOSROOT="$scratch/five" COMSPEC="$prefix/libexec/baghaul/command"
  export PATH="$prefix/libexec/baghaul:$PATH" GTPATH='C:\GT' DOSCLOCK='1994-06-16 14:05:00'
  mkdir "$DOSROOT/C/STAGE"
  dos_lines 'FROM: SYSOP' '  TO: ALL' 'Written here.' '.ORIGIN: 100/005 Our own board' \
    >"$DOSROOT/C/STAGE/M0000001.MSG"
  pkzip -a 'C:\STAGE\B0000001.ZIP' 'C:\STAGE\M0000001.MSG' >/dev/null &&
    pkzip -a 'C:\MAILOUT\G0001003.200' 'C:\STAGE\B0000001.ZIP' >/dev/null ||
    { echo "pkzip could not pack the bag" >&2; exit 1; }
  "$prefix/bin/BAGHAUL" >"$scratch/run.out"
  echo $? >"$scratch/run.status"
  pkunzip -o 'C:\MAILOUT\G0001003.200' B0000001.ZIP 'C:\STAGE' >/dev/null &&
    pkunzip -o 'C:\STAGE\B0000001.ZIP' M0000001.MSG 'C:\STAGE' >/dev/null
) || fail "the bag could not be made or taken apart"

check "BAGHAUL ends with status 0 (got $(cat run.status 2>/dev/null))" \
  test "$(cat run.status 2>/dev/null)" = 0
dos_lines 'FROM: SYSOP' '  TO: ALL' 'Written here.' '  Route: 100/5th14 200/3' \
  '.ORIGIN: 100/005 Our own board' >expected.msg
check "this node's own message is stamped as its own: $(tr -d '\r' <five/C/STAGE/M0000001.MSG | grep Route)" \
  cmp -s expected.msg five/C/STAGE/M0000001.MSG

finish
