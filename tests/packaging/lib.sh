# Helpers shared by the packaging tests (sourced).

failures=0

# check DESCRIPTION COMMAND...: runs the command, counts a failure when it fails.
check() {
  what=$1
  shift
  if "$@"; then
    :
  else
    printf 'FAIL: %s\n' "$what" >&2
    failures=$((failures + 1))
  fi
}

fail() {
  printf 'FAIL: %s\n' "$1" >&2
  failures=$((failures + 1))
}

# Ends the test: status 1 when anything failed.
finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  echo "all checks passed"
}

# A throw-away folder, removed at the end.
make_scratch() {
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/baghaul-packaging.XXXXXX")
  trap 'rm -rf "$scratch"' EXIT
}

# The DOS text of its arguments, one line each, CR LF ended.
dos_lines() {
  for line in "$@"; do printf '%s\r\n' "$line"; done
}
