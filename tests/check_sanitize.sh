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
(cd "$build" && ctest --output-on-failure -j "$jobs") >"$log" 2>&1
ctest_status=$?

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
