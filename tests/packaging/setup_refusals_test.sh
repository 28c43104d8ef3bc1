#!/bin/sh
# setup_refusals_test.sh PREFIX: baghaul-setup on bad input and on machines
# that exist already.
#
# Bad command lines end with status 1, a message that names the fault, and
# nothing made. A drive in the way ends with status 2. A drive given as an
# existing folder becomes a symlink whose own folders (in any letter case)
# are used, and an existing schedule file is never written over.
set -u
. "$(dirname "$0")/lib.sh"
setup=$(cd "$1" && pwd)/bin/baghaul-setup

make_scratch
cd "$scratch" || exit 1
mkdir existing

# expect_refusal STATUS MESSAGE-PART ARGUMENT...: the run ends with STATUS,
# its standard error holds MESSAGE-PART, and the folder m is not made.
expect_refusal() {
  want_status=$1 want_message=$2
  shift 2
  rm -rf m
  "$setup" "$@" >out 2>err
  got=$?
  check "baghaul-setup $* ends with status $want_status (got $got)" test "$got" -eq "$want_status"
  check "baghaul-setup $* says '$want_message' (said: $(cat err))" grep -qF -- "$want_message" err
  check "baghaul-setup $* prints no profile lines" test ! -s out
  if [ "$want_status" -eq 1 ]; then
    check "baghaul-setup $* makes nothing" test ! -e m
  fi
}

"$setup" --help >out 2>err
got=$?
check "baghaul-setup --help ends with status 0 (got $got)" test "$got" -eq 0
check "baghaul-setup --help shows the usage" grep -q '^Usage: baghaul-setup ' out

expect_refusal 1 "no machine folder given"
expect_refusal 1 "more than one machine folder given" m n
expect_refusal 1 "--net and --node go together" --net 100 m
expect_refusal 1 "--net and --node go together" --node 5 m
expect_refusal 1 "--net must be a number" --net 1x --node 5 m
expect_refusal 1 "--node must be a number" --net 100 --node -5 m
expect_refusal 1 "--node needs a number" m --net 100 --node
expect_refusal 1 "--node must be a number from 0 to 999: 1000" --net 100 --node 1000 m
expect_refusal 1 "--net must be a number from 0 to 999: 01234" --net 01234 --node 5 m
expect_refusal 1 "--drive wants X=FOLDER" --drive C m
expect_refusal 1 "one drive letter before '='" --drive CD=existing m
expect_refusal 1 "one drive letter before '='" --drive 1=existing m
expect_refusal 1 "names no folder" --drive C= m
expect_refusal 1 "is not an existing folder" --drive C=missing m
expect_refusal 1 "drive C: is given twice" --drive C=existing --drive c=existing m
expect_refusal 1 "unknown option --force" --force m
expect_refusal 1 "--bin: $scratch/missing is not a folder" --bin "$scratch/missing" m
expect_refusal 2 "existing/BAGHAUL is missing" --bin existing m
touch plainfile
expect_refusal 2 "plainfile exists and is not a folder" plainfile

# Drive C: is the host's own folder, which already has a schedule file in a
# folder spelt in lower case; drive A: is a floppy folder.
mkdir -p bbs/gt floppy
printf 'SOMETHING=1\r\nNET=200\r\nNODE=3\r\n' >bbs/gt/schedule.bbs
cp bbs/gt/schedule.bbs kept.bbs
"$setup" --drive C=bbs --drive a=floppy --net 100 --node 5 machine >out 2>err
got=$?
check "setup on an existing host folder ends with status 0 (got $got; $(cat err))" test "$got" -eq 0
check "drive C: is a symlink to the host's folder" \
  test -L machine/C -a "$(cd machine/C && pwd -P)" = "$(cd bbs && pwd -P)"
check "drive A: (given in lower case) is a symlink to the floppy folder" \
  test -L machine/A -a "$(cd machine/A && pwd -P)" = "$(cd floppy && pwd -P)"
check "the host's own gt folder is used, no second GT is made" test ! -e bbs/GT
check "the existing schedule file is not written over" cmp -s kept.bbs bbs/gt/schedule.bbs
check "no second schedule file is made" test ! -e bbs/gt/SCHEDULE.BBS
check "the outbound folder is made on the host's folder" test -d bbs/MAILOUT
check "setup says the schedule file was kept" grep -q 'kept the schedule file' err
check "setup says the kept file lacks NET=100/NODE=005" grep -q 'lacks the line NET=100 or NODE=005' err
check "setup warns that the kept NODE=3 cannot match an origin line" \
  grep -q "NODE= value '3' cannot match an origin line.*NODE=003" err
check "the profile lines name the machine" grep -qxF "export DOSROOT='$(cd machine && pwd -P)'" out

# Run again: the same lines, nothing changed.
cp out first.out
"$setup" --drive C=bbs --drive A=floppy machine >out 2>err
got=$?
check "a second run on the same machine ends with status 0 (got $got; $(cat err))" test "$got" -eq 0
check "a second run prints the same lines" cmp -s first.out out

# A drive in the way is not replaced.
expect_refusal 2 "leads elsewhere" --drive C=existing machine
check "the symlink that was in the way still leads to the host's folder" \
  test "$(cd machine/C && pwd -P)" = "$(cd bbs && pwd -P)"
mkdir -p own/C
expect_refusal 2 "own/C exists already" --drive C=existing own
check "a drive folder that was in the way is left as a folder" test -d own/C -a ! -L own/C

# Kept schedule files, checked as BAGHAUL reads them (the last line of a
# kind wins, a Ctrl-Z ends the text): what setup warns about each.
# schedule file (printf format) | warning expected, or - for none
while IFS='|' read -r text warning; do
  rm -rf kept && mkdir -p kept/C/GT
  # shellcheck disable=SC2059 # the table holds printf formats
  printf "$text" >kept/C/GT/SCHEDULE.BBS
  "$setup" kept >out 2>err
  got=$?
  check "setup on a kept schedule file '$text' ends with status 0 (got $got)" test "$got" -eq 0
  if [ "$warning" = - ]; then
    check "setup on a kept schedule file '$text' warns of nothing ($(cat err))" \
      sh -c '! grep -q warning "$1"' sh err
  else
    check "setup on a kept schedule file '$text' warns '$warning' ($(cat err))" \
      grep -qF -- "$warning" err
  fi
done <<'TABLE'
NET=100\r\nNODE=005\r\n|-
NET=200\r\nNODE=5\r\nNET=100\r\n|NODE= value '5' cannot match an origin line
NET=100\r\nNODE=005\r\n\032NODE=7\r\n|-
NET=100 \r\nNODE=005\r\n|NET= value '100 ' cannot match
NET=100\r\n|it has no NODE= line: BAGHAUL refuses to route
; NET=100\r\nnode=005\r\n|it has no NET= line
NET=\r\nNODE=005\r\n|NET= value '' cannot match
TABLE

finish
