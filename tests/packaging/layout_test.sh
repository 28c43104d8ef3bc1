#!/bin/sh
# layout_test.sh PREFIX: what `cmake --install` laid under PREFIX.
#
# Only the two commands a sysop runs, BAGHAUL and baghaul-setup, in bin/:
# the interpreter (`command` is the name of a POSIX utility) and the
# archivers lie in libexec/baghaul, where COMSPEC and PATH name them. The
# floppy's installers are programs, so they lie there too (under
# libexec/baghaul/floppy), not under share/, and really run. share/ holds
# only the manual pages and share/doc/baghaul; the systemd units lie in
# lib/systemd/user. A manual page for every program, found by man where it
# looks.
set -u
. "$(dirname "$0")/lib.sh"
prefix=$(cd "$1" && pwd)

# only_these FOLDER NAME...: FOLDER holds exactly the entries NAME...
only_these() {
  folder=$1
  shift
  check "$folder holds exactly: $* (holds: $(ls -A "$prefix/$folder" | tr '\n' ' '))" \
    test "$(ls -A "$prefix/$folder" 2>/dev/null | sort | tr '\n' ' ')" = \
    "$(printf '%s\n' "$@" | sort | tr '\n' ' ')"
}

only_these bin BAGHAUL baghaul-setup baghaul-bridge
only_these libexec baghaul
only_these libexec/baghaul command pkzip pkunzip pkarc pkxarc floppy BAGHAUL.COM
only_these libexec/baghaul/floppy INSTALL.EXE UPDATE.EXE
only_these share man doc systemd
only_these share/doc baghaul
only_these share/doc/baghaul README.md README.floppy copyright
only_these share/systemd/user baghaul@.service baghaul@.timer baghaul@.path baghaul-settle@.service
for p in bin/BAGHAUL bin/baghaul-setup bin/baghaul-bridge libexec/baghaul/command libexec/baghaul/pkzip \
  libexec/baghaul/pkunzip libexec/baghaul/pkarc libexec/baghaul/pkxarc; do
  check "$p is an installed program" test -f "$prefix/$p" -a -x "$prefix/$p"
done
# The archivers are the interpreter under other names: links to its one file.
for p in pkzip pkunzip pkarc pkxarc; do
  check "libexec/baghaul/$p is a link to command (is: $(ls -l "$prefix/libexec/baghaul/$p"))" \
    test -L "$prefix/libexec/baghaul/$p" -a "$(readlink "$prefix/libexec/baghaul/$p")" = command
done
check "the service runs the installed BAGHAUL" \
  grep -qF "$prefix/bin/BAGHAUL" "$prefix/share/systemd/user/baghaul@.service"
check "the copyright file names the MIT (Expat) license" \
  grep -qx 'License: Expat' "$prefix/share/doc/baghaul/copyright"

floppy=$prefix/libexec/baghaul/floppy
note=$prefix/share/doc/baghaul/README.floppy
for f in INSTALL.EXE UPDATE.EXE; do
  check "floppy holds the program $f" test -f "$floppy/$f" -a -x "$floppy/$f"
done
check "the floppy's note is there" test -s "$note"
check "the note tells how to lay the floppy on drive A:" grep -q 'drive A:' "$note"
check "the note names both installers" grep -q 'a:update a: c:' "$note"
check "the note names the floppy's folder" grep -q 'libexec/baghaul/floppy' "$note"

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
for p in BAGHAUL command pkzip pkunzip pkarc pkxarc baghaul-setup baghaul-bridge korvane-install \
  korvane-update; do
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
