#!/bin/sh
# Runs the whole test suite of a sanitizer build (cmake -DSANITIZE=ON) and
# prints its figures: tests passed and failed, and the sanitizer reports the
# programs wrote. A report fails the run even when every test passed: the
# programs under test report into BUILD/sanitizer-reports (see
# cmake/sanitizer_reports.cc), whatever their status and environment.
#
#   sh tests/check_sanitize.sh BUILD [JOBS]
set -u

build=${1:?usage: sh tests/check_sanitize.sh BUILD [JOBS]}
jobs=${2:-$(nproc 2>/dev/null || echo 2)}
reports="$build/sanitizer-reports"

rm -rf "$reports"
mkdir -p "$reports"
log="$build/sanitizer-ctest.log"
# The whole output goes to the log; each test's line of progress ("12/310
# Test #5: ... Passed") is shown as it ends, so a long run is not silent.
status_file="$build/sanitizer-ctest.status"
rm -f "$status_file"
{
  (cd "$build" && ctest --output-on-failure -j "$jobs") 2>&1
  echo $? >"$status_file"
} | tee "$log" | grep --line-buffered -E '^ *[0-9]+/[0-9]+ Test +#'
ctest_status=$(cat "$status_file" 2>/dev/null || echo 1)

summary=$(grep -E '^[0-9]+% tests passed' "$log" | tail -n 1)
total=$(echo "$summary" | sed -n 's/.* out of \([0-9]*\).*/\1/p')
failed=$(echo "$summary" | sed -n 's/.*passed, \([0-9]*\) tests* failed.*/\1/p')
report_count=$(ls "$reports" | wc -l)

if [ -z "$total" ]; then
  tail -n 20 "$log"
  echo "Sanitizer run: ctest gave no summary (status $ctest_status); see $log"
  exit 1
fi
grep -E '\*\*\*(Failed|Exception|Timeout)|Not Run' "$log"
for r in "$reports"/*; do
  [ -e "$r" ] || continue
  echo "--- $r"
  head -n 12 "$r"
done
echo "Sanitizer run (AddressSanitizer, UndefinedBehaviorSanitizer): $total tests," \
  "$((total - failed)) passed, $failed failed; $report_count sanitizer reports"
[ "$ctest_status" = 0 ] && [ "$failed" = 0 ] && [ "$report_count" = 0 ]
