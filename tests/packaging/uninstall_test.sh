#!/bin/sh
# uninstall_test.sh CMAKE BUILD SOURCE: `cmake --install --strip` (what
# `make install` runs) into a prefix that already holds a file of someone
# else's, then the uninstall script (what `make uninstall` runs) on the
# manifest that install wrote: every file installed is gone and so is every
# folder the install made, while the other file and the folders that were
# there before stay. Into a prefix that did not exist, the uninstall leaves
# no trace of it. The installed programs are stripped, and `make uninstall`
# from a build folder that installed nothing says so.
set -u
. "$(dirname "$0")/lib.sh"
cmake=$1 build=$2 source=$3

make_scratch
prefix=$scratch/prefix
mkdir -p "$prefix/bin" "$prefix/share/man/man1"
echo theirs >"$prefix/bin/other-tool"
echo theirs >"$prefix/share/man/man1/other-tool.1"

mkdir -p "$prefix/share/man/man7"  # made by someone else, empty
"$cmake" --install "$build" --prefix "$prefix" --strip >"$scratch/install.out" 2>&1 ||
  fail "cmake --install into a fresh prefix failed: $(cat "$scratch/install.out")"
cp "$build/install_manifest.txt" "$scratch/manifest"
check "the install laid BAGHAUL and the interpreter" \
  test -x "$prefix/bin/BAGHAUL" -a -x "$prefix/libexec/baghaul/command"
check "the manifest lists what was installed ($(wc -l <"$scratch/manifest") files)" \
  test "$(wc -l <"$scratch/manifest")" -gt 10

"$cmake" -P "$source/cmake/uninstall.cmake" "$build/install_manifest.txt" >"$scratch/uninstall.out" 2>&1
status=$?
check "the uninstall ends with status 0 (got $status): $(cat "$scratch/uninstall.out")" \
  test "$status" -eq 0
left=$(cd "$prefix" && find . \( -type f -o -type l \) | sort | tr '\n' ' ')
check "only the other files are left (left: $left)" \
  test "$left" = "./bin/other-tool ./share/man/man1/other-tool.1 "
folders=$(cd "$prefix" && find . -type d | sort | tr '\n' ' ')
check "only the folders that were there before are left (left: $folders)" \
  test "$folders" = ". ./bin ./share ./share/man ./share/man/man1 ./share/man/man7 "

# Into a prefix that is not there yet: it goes with the uninstall.
fresh=$scratch/fresh/prefix
"$cmake" --install "$build" --prefix "$fresh" --strip >"$scratch/install.out" 2>&1 ||
  fail "cmake --install into a new prefix failed: $(cat "$scratch/install.out")"
# The installed programs carry no symbol table, links or not.
for program in bin/BAGHAUL libexec/baghaul/command libexec/baghaul/pkzip \
  libexec/baghaul/floppy/INSTALL.EXE libexec/baghaul/floppy/UPDATE.EXE; do
  check "$program is stripped" sh -c '! readelf -S "$1" | grep -q "[.]symtab"' sh "$fresh/$program"
done
"$cmake" -P "$source/cmake/uninstall.cmake" "$build/install_manifest.txt" >"$scratch/uninstall.out" 2>&1
check "the uninstall of a new prefix removes it and the folder made for it: $(find "$scratch/fresh" 2>/dev/null | tr '\n' ' ')" \
  test ! -e "$scratch/fresh"
check "the uninstall removes the manifest, so a second finds nothing to do" \
  test ! -e "$build/install_manifest.txt"

# make uninstall from a build folder that installed nothing.
make --no-print-directory -C "$source" uninstall BUILD="$scratch/never-built" >"$scratch/out" 2>&1
status=$?
check "make uninstall with nothing installed ends with status 0 (got $status)" test "$status" -eq 0
check "and says there is nothing to uninstall: $(cat "$scratch/out")" \
  grep -q '^Nothing to uninstall' "$scratch/out"

# Without a manifest there is nothing to go by: a clear refusal.
"$cmake" -P "$source/cmake/uninstall.cmake" "$scratch/none" >"$scratch/uninstall.out" 2>&1
status=$?
check "the uninstall without a manifest fails (status $status)" test "$status" -ne 0
check "and says the manifest is missing: $(cat "$scratch/uninstall.out")" \
  grep -q 'is missing' "$scratch/uninstall.out"

finish
