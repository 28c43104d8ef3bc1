#!/bin/sh
# manual_pages_test.sh PREFIX: every installed manual page renders with
# man -l and groff without a single warning, has a NAME line that the
# whatis index can read, and has the sections a reader looks for.
set -u
. "$(dirname "$0")/lib.sh"
prefix=$(cd "$1" && pwd)
export LC_ALL=C MANWIDTH=80

for tool in man groff lexgrog; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (apt-get install man-db groff-base)" >&2; exit 1; }
done

# True when the rendered text holds no request line and no font or
# character escape (DOS paths such as C:\GT are text and stay).
no_roff_left() {
  ! grep -En '^ *\.[A-Za-z]{1,2}( |$)|\\f[BIRP]|\\\(' "$1"
}

make_scratch
pages=$(find "$prefix/share/man" -type f -name '*.[1-9]' | sort)
check "manual pages are installed" test -n "$pages"
for page in $pages; do
  name=${page##*/}
  man --warnings -l "$page" >"$scratch/out" 2>"$scratch/err"
  status=$?
  check "man -l $name ends with status 0 (got $status)" test "$status" -eq 0
  check "man -l $name gives no warning: $(cat "$scratch/err")" test ! -s "$scratch/err"
  groff -man -ww -z "$page" 2>"$scratch/err"
  check "groff -ww $name gives no warning: $(cat "$scratch/err")" test ! -s "$scratch/err"
  check "lexgrog reads the NAME line of $name" lexgrog "$page" >/dev/null

  sections="NAME SYNOPSIS DESCRIPTION ENVIRONMENT FILES EXAMPLES SEE.ALSO"
  case $name in *.1) sections="$sections OPTIONS EXIT.STATUS" ;; esac
  for section in $sections; do
    check "$name has the section $section" grep -q "^$section\$" "$scratch/out"
  done
  # A rendered page is text: no roff request or font escape left over.
  check "$name renders no stray roff text" no_roff_left "$scratch/out"
done

# The router's page shows how a sysop runs it from cron.
man -l "$prefix/share/man/man1/BAGHAUL.1" >"$scratch/out" 2>/dev/null
check "BAGHAUL(1) shows a crontab line" \
  grep -Eq '^ +[0-9,]+ [*] [*] [*] [*] .*BAGHAUL' "$scratch/out"

finish
