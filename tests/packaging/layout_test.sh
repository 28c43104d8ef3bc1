#!/bin/sh
# layout_test.sh PREFIX: what `cmake --install` laid under PREFIX.
#
# The six programs and the setup command in bin/, and nothing else there: in
# particular no install or update, which belong on the product's floppy and
# would shadow the host's own install(1). The floppy's files under
# share/baghaul/floppy, with installers that really run. A manual page for
# every program, found by man where it looks.
set -u
. "$(dirname "$0")/lib.sh"
prefix=$(cd "$1" && pwd)

programs="BAGHAUL command pkzip pkunzip pkarc pkxarc baghaul-setup"
for p in $programs; do
  check "bin/$p is an installed program" test -f "$prefix/bin/$p" -a -x "$prefix/bin/$p"
done
for entry in "$prefix"/bin/*; do
  name=${entry##*/}
  case " $programs " in
    *" $name "*) ;;
    *) fail "bin/ holds $name, which is none of the installed programs" ;;
  esac
  base=$(printf '%s' "$name" | tr '[:upper:]' '[:lower:]')
  base=${base%.exe}
  case $base in install | update) fail "bin/ holds the installer $name" ;; esac
done

floppy=$prefix/share/baghaul/floppy
for f in INSTALL.EXE UPDATE.EXE; do
  check "floppy holds the program $f" test -f "$floppy/$f" -a -x "$floppy/$f"
done
check "floppy holds its note README.TXT" test -s "$floppy/README.TXT"
check "the note tells how to lay the floppy on drive A:" grep -q 'drive A:' "$floppy/README.TXT"
check "the note names both installers" grep -q 'a:update a: c:' "$floppy/README.TXT"

# The floppy's programs are the installers: without arguments each shows
# its usage and ends with status 1.
make_scratch
mkdir "$scratch/C"
for case in "INSTALL.EXE:Usage: a:install a: c:" "UPDATE.EXE:Usage: a:update a: c:"; do
  program=${case%%:*}
  usage=${case#*:}
  out=$(DOSROOT=$scratch "$floppy/$program" 2>&1 </dev/null)
  status=$?
  check "$program without arguments ends with status 1 (got $status)" test "$status" -eq 1
  check "$program without arguments shows '$usage'" \
    sh -c 'printf "%s\n" "$1" | tr -d "\r" | grep -qxF "$2"' sh "$out" "$usage"
done

mandir=$prefix/share/man
for p in BAGHAUL command pkzip pkunzip pkarc pkxarc baghaul-setup korvane-install korvane-update; do
  found=$(man -M "$mandir" -w 1 "$p" 2>/dev/null)
  check "man finds $p(1) under share/man/man1 (got '$found')" \
    test "$found" = "$mandir/man1/$p.1"
done
found=$(man -M "$mandir" -w 7 baghaul-machine 2>/dev/null)
check "man finds baghaul-machine(7) under share/man/man7 (got '$found')" \
  test "$found" = "$mandir/man7/baghaul-machine.7"
for shadow in install update; do
  check "no page $shadow.1 that would shadow the host's own" test ! -e "$mandir/man1/$shadow.1"
done

finish
