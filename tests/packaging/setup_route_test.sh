#!/bin/sh
# setup_route_test.sh PREFIX: a new user's first hour with the installed tree.
#
# From an empty folder: baghaul-setup lays out a machine for node 100/5; with
# the shell-profile lines it printed (and the clock pinned to a Thursday at
# 14:05) the installed pkzip packs a group bag G0001003.200 holding an
# interior bag with one message from 300/007 that has no route yet; the
# installed BAGHAUL routes it. The message in the bag must then carry the
# route line "  Route: 300/7 */* 100/5th14 200/3" before its origin line.
# Last, the crontab line it printed, run as cron runs it (a bare
# environment, the real clock), finds that bag unchanged, which shows that
# the state file was written, and routes a second bag that came in since,
# which shows that the line holds everything a run needs.
#
# The machine's folder has a blank and an apostrophe in its name, so the
# printed lines must quote what they name.
#
# The test makes its own PATH, whatever the host has installed: a folder
# ahead of the system's holds another BAGHAUL, as the Debian package's
# /usr/bin/BAGHAUL would be, and the printed profile line must put the
# installation under test ahead of it. An installation whose BAGHAUL is
# already the first on PATH gets only its tools' folder added.
set -u
. "$(dirname "$0")/lib.sh"
prefix=$(cd "$1" && pwd)

make_scratch
mkdir "$scratch/home" "$scratch/packaged"
printf '#!/bin/sh\necho "the other installation'"'"'s BAGHAUL ran" >&2\nexit 99\n' >"$scratch/packaged/BAGHAUL"
chmod +x "$scratch/packaged/BAGHAUL"
PATH=$scratch/packaged:/usr/bin:/bin
export PATH
cd "$scratch/home" || exit 1
machine="sysop's bbs"

"$prefix/bin/baghaul-setup" --net 100 --node 005 "$machine" >setup.out 2>setup.err
status=$?
check "baghaul-setup ends with status 0 (got $status; $(cat setup.err))" test "$status" -eq 0
root=$scratch/home/$machine
check "drive C: is a folder" test -d "$root/C"
check "C:\\MAILOUT is made" test -d "$root/C/MAILOUT"
dos_lines '; Schedule file laid out by baghaul-setup. BAGHAUL reads only the lines' \
  "; that begin, in upper case, with NET= and NODE=: this node's address." \
  'NET=100' 'NODE=005' >expected.bbs
check "C:\\GT\\SCHEDULE.BBS holds the NET= and NODE= lines, CR LF ended" \
  cmp -s expected.bbs "$root/C/GT/SCHEDULE.BBS"

grep '^export ' setup.out >profile.sh
check "the profile lines set DOSROOT, GTPATH, COMSPEC and PATH" \
  test "$(sed 's/^export \([A-Z]*\)=.*/\1/' profile.sh | sort | tr '\n' ' ')" = \
  "COMSPEC DOSROOT GTPATH PATH "
check "the profile puts this installation first: $(grep '^export PATH' profile.sh)" \
  sh -c '. ./profile.sh && test "$PATH" = "$1/bin:$1/libexec/baghaul:$2"' sh "$prefix" "$PATH"
# Set up from an installation that is already first on PATH, as the
# package's /usr/bin is: its folder is not added a second time.
(
  PATH=$prefix/bin:/usr/bin:/bin
  "$prefix/bin/baghaul-setup" "$scratch/second" >second.out 2>/dev/null &&
    grep '^export ' second.out >second.sh && . ./second.sh
  test "$PATH" = "$prefix/libexec/baghaul:$prefix/bin:/usr/bin:/bin"
) || fail "an installation already on PATH is added once: $(grep '^export PATH' second.out)"
cron_line=$(grep -E '^[0-9,]+ [*] [*] [*] [*] ' setup.out)
check "a crontab line is printed" test -n "$cron_line"

# The environment file for the systemd timer: the lines after the profile's
# that set the same four variables, read as systemd reads them (a shell's
# quoting rules, no export).
sed -n '/^# Or, with systemd/,$p' setup.out | grep -E '^[A-Z]+=' >timer.env
check "the timer's environment sets DOSROOT, GTPATH, COMSPEC and PATH" \
  test "$(sed 's/=.*//' timer.env | sort | tr '\n' ' ')" = "COMSPEC DOSROOT GTPATH PATH "
(
  set -a
  . ./timer.env
  test "$DOSROOT" = "$root" && test "$GTPATH" = 'C:\GT' &&
    test "$COMSPEC" = "$prefix/libexec/baghaul/command" &&
    test "${PATH%%:*}" = "$prefix/libexec/baghaul"
) || fail "the timer's environment names the machine and the installed programs: $(cat timer.env)"

# Everything below runs the way the user would after sourcing the profile.
(
  . ./profile.sh
  export DOSCLOCK='1994-06-16 14:05:00'
  test "$DOSROOT" = "$root" || { echo "DOSROOT is $DOSROOT, not $root" >&2; exit 1; }
  test "$(command -v BAGHAUL)" = "$prefix/bin/BAGHAUL" ||
    { echo "BAGHAUL on PATH is $(command -v BAGHAUL)" >&2; exit 1; }
  mkdir "$DOSROOT/C/STAGE"
  dos_lines 'FROM: SYSOP' '  TO: ALL' 'Hello from 300/7.' '.ORIGIN: 300/007 X' \
    >"$DOSROOT/C/STAGE/M0000001.MSG"
  pkzip -a 'C:\STAGE\B0000001.ZIP' 'C:\STAGE\M0000001.MSG' >/dev/null &&
    pkzip -a 'C:\MAILOUT\G0001003.200' 'C:\STAGE\B0000001.ZIP' >/dev/null ||
    { echo "pkzip could not pack the bag" >&2; exit 1; }
  BAGHAUL >"$scratch/run1.out"
  echo $? >"$scratch/run1.status"
  # The routed message, taken back out of the bag.
  pkunzip -o 'C:\MAILOUT\G0001003.200' B0000001.ZIP 'C:\STAGE' >/dev/null &&
    pkunzip -o 'C:\STAGE\B0000001.ZIP' M0000001.MSG 'C:\STAGE' >/dev/null
) || fail "the bag could not be made or taken apart"

check "BAGHAUL ends with status 0 (got $(cat "$scratch/run1.status" 2>/dev/null))" \
  test "$(cat "$scratch/run1.status" 2>/dev/null)" = 0
tr -d '\r' <"$scratch/run1.out" >run1.txt
check "BAGHAUL reports the new route: $(tail -n 4 run1.txt | tr '\n' '|')" \
  grep -qxF '    Route: 300/7 */* 100/5th14 200/3' run1.txt
dos_lines 'FROM: SYSOP' '  TO: ALL' 'Hello from 300/7.' '  Route: 300/7 */* 100/5th14 200/3' \
  '.ORIGIN: 300/007 X' >expected.msg
check "the message in the bag carries the stamped route line" \
  cmp -s expected.msg "$root/C/STAGE/M0000001.MSG"
check "the state file BAGHAUL.DAT names the bag" \
  grep -q '^G0001003\.200 [0-9]* -\{0,1\}[0-9]*'"$(printf '\r')"'$' "$root/C/GT/BAGHAUL.DAT"

# A second bag comes in, for 300/4.
(
  . ./profile.sh
  dos_lines 'FROM: SYSOP' '  TO: ALL' 'Second.' '.ORIGIN: 300/007 X' >"$DOSROOT/C/STAGE/M0000002.MSG"
  pkzip -a 'C:\STAGE\B0000002.ZIP' 'C:\STAGE\M0000002.MSG' >/dev/null &&
    pkzip -a 'C:\MAILOUT\G0002004.300' 'C:\STAGE\B0000002.ZIP' >/dev/null
) || fail "pkzip could not pack the second bag"

# The crontab line: the command after the five time fields, with cron's
# "\%" taken back to "%", in the bare environment cron gives it.
command_part=$(printf '%s\n' "$cron_line" | cut -d ' ' -f 6- | sed 's/\\%/%/g')
env -i HOME="$scratch/home" SHELL=/bin/sh /bin/sh -c "$command_part"
status=$?
check "the crontab command ends with status 0 (got $status)" test "$status" -eq 0
check "the crontab command logs to BAGHAUL.LOG in the machine's folder" test -s "$root/BAGHAUL.LOG"
tr -d '\r' <"$root/BAGHAUL.LOG" >cron.txt
check "the cron run's lines follow a line with its date and time ($(head -n 1 cron.txt))" \
  sh -c 'head -n 1 "$1" | grep -Eqx -- "--- [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} ---"' sh cron.txt
check "the cron run's own lines come after the dated one" \
  sh -c 'sed -n 3p "$1" | grep -q "^BAGHAUL version"' sh cron.txt
check "the cron run finds the routed bag unchanged" \
  grep -qxF "G0001003.200 - No change since last run." cron.txt
check "the cron run routes the new bag: $(tail -n 4 cron.txt | tr '\n' '|')" \
  grep -Eqx '    Route: 300/7 \*/\* 100/5(su|m|tu|w|th|f|sa)([0-9]|1[0-9]|2[0-3]) 300/4' cron.txt

finish
