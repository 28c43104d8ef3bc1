#!/bin/sh
# uninstall_test.sh CMAKE BUILD SOURCE: `cmake --install` into a fresh
# prefix that already holds a file of someone else's, then the uninstall
# script (what `make uninstall` runs) on the manifest that install wrote:
# every file installed is gone and so is every folder of our own, while the
# other file and the shared folders it lies in stay.
set -u
. "$(dirname "$0")/lib.sh"
cmake=$1 build=$2 source=$3

make_scratch
prefix=$scratch/prefix
mkdir -p "$prefix/bin" "$prefix/share/man/man1"
echo theirs >"$prefix/bin/other-tool"
echo theirs >"$prefix/share/man/man1/other-tool.1"

"$cmake" --install "$build" --prefix "$prefix" >"$scratch/install.out" 2>&1 ||
  fail "cmake --install into a fresh prefix failed: $(cat "$scratch/install.out")"
cp "$build/install_manifest.txt" "$scratch/manifest"
check "the install laid BAGHAUL and the interpreter" \
  test -x "$prefix/bin/BAGHAUL" -a -x "$prefix/libexec/baghaul/command"
check "the manifest lists what was installed ($(wc -l <"$scratch/manifest") files)" \
  test "$(wc -l <"$scratch/manifest")" -gt 10

"$cmake" -P "$source/cmake/uninstall.cmake" "$scratch/manifest" >"$scratch/uninstall.out" 2>&1
status=$?
check "the uninstall ends with status 0 (got $status): $(cat "$scratch/uninstall.out")" \
  test "$status" -eq 0
left=$(cd "$prefix" && find . \( -type f -o -type l \) | sort | tr '\n' ' ')
check "only the other files are left (left: $left)" \
  test "$left" = "./bin/other-tool ./share/man/man1/other-tool.1 "
check "no folder of ours is left: $(cd "$prefix" && find . -name '*baghaul*')" \
  test -z "$(cd "$prefix" && find . -name '*baghaul*')"

# Without a manifest there is nothing to go by: a clear refusal.
"$cmake" -P "$source/cmake/uninstall.cmake" "$scratch/none" >"$scratch/uninstall.out" 2>&1
status=$?
check "the uninstall without a manifest fails (status $status)" test "$status" -ne 0
check "and says the manifest is missing: $(cat "$scratch/uninstall.out")" \
  grep -q 'is missing' "$scratch/uninstall.out"

finish
