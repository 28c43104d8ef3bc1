#!/bin/sh
# setup_dosbox_test.sh PREFIX: a host inside DOSBox, set up as the manual
# says with the installed tree.
#
# baghaul-setup --dosbox lays out a machine (its folder's name has a blank
# and an apostrophe), puts the installed BAGHAUL.COM into C:\GT, makes
# C:\BAGHAUL and writes the unit of the host side. The bridge is then started
# as the unit's lines say, and DOSBox with the mount lines setup printed: a
# batch file in it calls BAGHAUL, which routes the bag a native run would.
# Run again, setup keeps what it made; a BAGHAUL.COM of someone else's is
# not replaced.
set -u
. "$(dirname "$0")/lib.sh"
prefix=$(cd "$1" && pwd)

make_scratch
machine="$scratch/sysop's bbs"
units=$scratch/units
"$prefix/bin/baghaul-setup" --dosbox --unit-dir "$units" --net 100 --node 005 "$machine" \
  >"$scratch/setup.out" 2>"$scratch/setup.err"
status=$?
check "baghaul-setup --dosbox ends with status 0 (got $status; $(cat "$scratch/setup.err"))" \
  test "$status" -eq 0
check "BAGHAUL.COM is the installed one, in C:\\GT" \
  cmp -s "$prefix/libexec/baghaul/BAGHAUL.COM" "$machine/C/GT/BAGHAUL.COM"
check "C:\\BAGHAUL is made for the calls" test -d "$machine/C/BAGHAUL"
unit=$units/baghaul-bridge.service
check "the unit is written" test -s "$unit"
check "the unit starts the installed bridge on the machine" \
  grep -qxF "ExecStart=\"$prefix/bin/baghaul-bridge\" \"$machine\"" "$unit"
check "the unit names the installed interpreter and archivers" \
  grep -qxF "Environment=\"COMSPEC=$prefix/libexec/baghaul/command\" \"PATH=$prefix/libexec/baghaul:/usr/bin:/bin\"" "$unit"
check "the mount line for drive C: is printed" \
  grep -qxF "mount c \"$machine/C\"" "$scratch/setup.out"

# Again: everything is kept.
"$prefix/bin/baghaul-setup" --dosbox --unit-dir "$units" "$machine" >/dev/null 2>"$scratch/again.err"
status=$?
check "a second baghaul-setup --dosbox ends with status 0 (got $status; $(cat "$scratch/again.err"))" \
  test "$status" -eq 0
check "it keeps the unit" grep -q "kept $unit" "$scratch/again.err"

# Someone else's BAGHAUL.COM stays.
other="$scratch/other"
"$prefix/bin/baghaul-setup" "$other" >/dev/null 2>&1
printf 'not ours' >"$other/C/GT/BAGHAUL.COM"
"$prefix/bin/baghaul-setup" --dosbox --unit-dir "$scratch/units2" "$other" >/dev/null 2>"$scratch/other.err"
status=$?
check "another BAGHAUL.COM in C:\\GT ends setup with status 2 (got $status)" test "$status" -eq 2
check "and is left as it was" test "$(cat "$other/C/GT/BAGHAUL.COM")" = "not ours"
check "and no unit is written" test ! -e "$scratch/units2/baghaul-bridge.service"

if ! command -v dosbox >/dev/null; then
  echo "dosbox is not installed: the call from DOSBox is not tried (make deps installs it)"
  finish
  exit 0
fi

# A group bag for the call to route, packed with the installed pkzip.
tools=$prefix/libexec/baghaul
mkdir "$machine/C/STAGE"
dos_lines 'FROM: SYSOP' '  TO: ALL' 'Hello from 300/7.' '.ORIGIN: 300/007 X' \
  >"$machine/C/STAGE/M0000001.MSG"
(
  export DOSROOT="$machine"
  "$tools/pkzip" -a 'C:\STAGE\B0000001.ZIP' 'C:\STAGE\M0000001.MSG' >/dev/null &&
    "$tools/pkzip" -a 'C:\MAILOUT\G0001003.200' 'C:\STAGE\B0000001.ZIP' >/dev/null
) || fail "pkzip could not pack the bag"

# The host side, with the unit's environment.
env -i HOME="$scratch" COMSPEC="$tools/command" PATH="$tools:/usr/bin:/bin" \
  DOSCLOCK='1994-06-16 14:05:00' "$prefix/bin/baghaul-bridge" "$machine" 2>"$scratch/bridge.log" &
bridge=$!

# DOSBox with the printed lines, then the host's mail event.
printf '@ECHO OFF\r\nBAGHAUL > C:\\OUT.TXT\r\nIF ERRORLEVEL 1 GOTO BAD\r\nECHO routed > C:\\EVENT.TXT\r\n:BAD\r\n' \
  >"$machine/C/EVENT.BAT"
{
  printf '[sdl]\nfullscreen=false\n[cpu]\ncycles=max\n[mixer]\nnosound=true\n[autoexec]\n'
  sed -n '/^# For the bulletin-board host inside DOSBox/,$p' "$scratch/setup.out" | grep -v '^#'
  printf 'CD \\GT\nCALL C:\\EVENT.BAT\nexit\n'
} >"$scratch/dosbox.conf"
mkdir "$scratch/home"
HOME="$scratch/home" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
  timeout 60 dosbox -conf "$scratch/dosbox.conf" -noconsole -exit >/dev/null 2>&1
status=$?
kill "$bridge"
wait "$bridge" 2>/dev/null
check "DOSBox ends with status 0 (got $status)" test "$status" -eq 0
check "the call ends with errorlevel 0: $(cat "$machine/C/OUT.TXT" 2>/dev/null)" \
  grep -q routed "$machine/C/EVENT.TXT"
check "its console lines name the bag" grep -q 'G0001003.200' "$machine/C/OUT.TXT"
check "the bag's state is written" grep -q '^G0001003.200 ' "$machine/C/GT/BAGHAUL.DAT"
check "the bridge says what it ran: $(cat "$scratch/bridge.log")" \
  grep -q ': BAGHAUL: status 0$' "$scratch/bridge.log"

finish
