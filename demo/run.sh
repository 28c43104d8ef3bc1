#!/bin/sh
# Lays out a sample DOS machine under the build folder, with an outbound
# folder of group bags (ZIP and ARC) whose messages need different route
# types, routes it once with BAGHAUL, shows the stamped route lines taken back
# out of the bags, and routes it again to show that nothing changed. Then it
# runs the floppy installers from sample floppy folders on drive A:, with
# small sample programs of ours (demo/samples, `make demo` builds them)
# standing in for the product's own, and shows what they put on drive C:.
set -e
BUILD=${1:-build}
BIN=$(cd "$BUILD/bin" && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$BUILD" && pwd)/demo-machine

rm -rf "$ROOT"
mkdir -p "$ROOT/C/GT" "$ROOT/C/MAILOUT" "$ROOT/C/STAGE" "$ROOT/C/SHOW"
printf 'NET=100\r\nNODE=005\r\n' > "$ROOT/C/GT/SCHEDULE.BBS"
cp "$HERE"/messages/*.MSG "$ROOT/C/STAGE/"

export DOSROOT="$ROOT" GTPATH='C:\GT' COMSPEC="$BIN/command" PATH="$BIN:$PATH"
# A fixed clock gives the same stamps on every run of the demo.
export DOSCLOCK='1994-06-16 14:05:00'

pack() {  # pack TOOL ARCHIVE FILE...
  tool=$1 archive=$2
  shift 2
  for f in "$@"; do "$BIN/$tool" -a "$archive" "$f" >/dev/null; done
}

pack pkzip 'C:\STAGE\B0000001.ZIP' 'C:\STAGE\M0000001.MSG' 'C:\STAGE\M0000002.MSG' \
  'C:\STAGE\M0000003.MSG'
pack pkzip 'C:\STAGE\B0000002.ZIP' 'C:\STAGE\M0000004.MSG' 'C:\STAGE\M0000005.MSG' \
  'C:\STAGE\M0000006.MSG'
pack pkzip 'C:\MAILOUT\G0001003.200' 'C:\STAGE\B0000001.ZIP' 'C:\STAGE\B0000002.ZIP'
if [ -x "$BIN/pkarc" ]; then
  pack pkarc 'C:\STAGE\B0000003.ARC' 'C:\STAGE\M0000007.MSG'
  pack pkarc 'C:\MAILOUT\G0002004.300' 'C:\STAGE\B0000003.ARC'
fi
printf 'x' > "$ROOT/C/MAILOUT/B0000009.ZIP"   # a lone bag

echo "=== BAGHAUL, first run (the console shows CR LF line ends) ==="
(cd "$ROOT" && "$BIN/BAGHAUL") | tr -d '\r' | sed '1s/^\x1b\[2J$/[clear screen]/'
echo "(B0000009.ZIP is a lone bag, an interior bag lying in MAILOUT by itself:"
echo " BAGHAUL routes only group bags, says \"Lone b-bags not yet implemented!\""
echo " and leaves it exactly as it is; see the README.)"

echo
echo "=== Route lines now in the bags ==="
show() {  # show UNPACK-TOOL GROUP INTERIOR MESSAGE...
  tool=$1 group=$2 interior=$3
  shift 3
  "$BIN/$tool" ${tool_opt:-} "C:\\MAILOUT\\$group" "$interior" 'C:\SHOW' >/dev/null
  for m in "$@"; do
    "$BIN/$tool" ${tool_opt:-} "C:\\SHOW\\$interior" "$m" 'C:\SHOW' >/dev/null
    printf '%s/%s/%s: ' "$group" "$interior" "$m"
    grep -a '^  Route:' "$ROOT/C/SHOW/$m" | tr -d '\r' || echo '(no route line)'
  done
}
tool_opt=-o show pkunzip G0001003.200 B0000001.ZIP M0000001.MSG M0000002.MSG M0000003.MSG
tool_opt=-o show pkunzip G0001003.200 B0000002.ZIP M0000004.MSG M0000005.MSG
if [ -x "$BIN/pkxarc" ]; then
  tool_opt=-r show pkxarc G0002004.300 B0000003.ARC M0000007.MSG
fi

echo
echo "=== BAGHAUL, second run ==="
(cd "$ROOT" && "$BIN/BAGHAUL") | tr -d '\r' | sed '1s/^\x1b\[2J$/[clear screen]/'

# ---- The floppy installers ----
# Sample floppy folders laid on drive A: in turn: the first distribution
# disk (INSTALL.EXE, korvane.ini and the packed program cards.exe), then an
# update disk (UPDATE.EXE and updt.exe).
show_console() { tr -d '\r' | sed 's/\x1b\[2J\(\x1b\[H\)*/[clear screen]\n/g'; }
# The product's files of both disks stay in BUILD/sample-disks, for trying
# the installers by hand as the README shows.
DISKS=$(cd "$BUILD" && pwd)/sample-disks
rm -rf "$DISKS"
mkdir -p "$DISKS/first" "$DISKS/update" "$ROOT/A"
cp "$BIN/demo_cards" "$DISKS/first/cards.exe"
printf '[korvane]\r\nowner=SYSOP\r\n' > "$DISKS/first/korvane.ini"
cp "$BIN/demo_updt" "$DISKS/update/updt.exe"
cp "$BIN/install" "$ROOT/A/INSTALL.EXE"
cp "$DISKS/first/cards.exe" "$DISKS/first/korvane.ini" "$ROOT/A/"
echo
echo "=== a:install a: c: from the sample first disk (a key is pressed for its prompt) ==="
(cd "$ROOT" && echo | "$COMSPEC" /c a:install a: c:) 2>&1 | show_console
echo "--- what install put on drive C: (besides the mail folders):"
(cd "$ROOT/C" && find KORVANE KORVANE.BAT | sort)
echo "--- KORVANE.BAT:"
tr -d '\r' < "$ROOT/C/KORVANE.BAT"

rm -f "$ROOT"/A/*
cp "$BIN/update" "$ROOT/A/UPDATE.EXE"
cp "$DISKS/update/updt.exe" "$ROOT/A/"
echo
echo "=== a:update a: c: from the sample update disk ==="
(cd "$ROOT" && "$COMSPEC" /c a:update a: c: </dev/null) 2>&1 | show_console
echo "--- C:\\KORVANE\\UPDATE now (update removed updt.exe after its run):"
ls "$ROOT/C/KORVANE/UPDATE"
tr -d '\r' < "$ROOT/C/KORVANE/UPDATE/UPDATE.TXT"

echo
echo "The sample machine is in $ROOT"
