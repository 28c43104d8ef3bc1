#!/bin/sh
# Runs the fuzz targets of a fuzz build for a bounded time each, all at once,
# and prints executions, coverage and crashes per target.
#
#   sh fuzz/run.sh BUILD [TARGET...]     e.g. sh fuzz/run.sh build-fuzz zip_reader
#
# FUZZ_SECONDS (default 60) is the time per target. Each target starts from
# its seeds in fuzz/corpus/TARGET and keeps what it finds in
# BUILD/fuzz-corpus/TARGET, so a later run goes on from there. A crash leaves
# its input in BUILD/fuzz-artifacts/TARGET/. The status is 1 when any target
# crashed.
set -u

here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: sh fuzz/run.sh BUILD [TARGET...]}
shift
seconds=${FUZZ_SECONDS:-60}
targets=${*:-route_header strip_zeros member_list command_line zip_reader arc_reader bridge_request}

for t in $targets; do
  bin="$build/bin/${t}_fuzzer"
  if [ ! -x "$bin" ]; then
    echo "fuzz: no $bin; build the fuzz configuration first (make fuzz)" >&2
    exit 2
  fi
  mkdir -p "$build/fuzz-corpus/$t" "$build/fuzz-artifacts/$t"
  rm -f "$build/fuzz-artifacts/$t/"*
  dict="$here/dict/$t.dict"
  [ -f "$dict" ] && dict_option="-dict=$dict" || dict_option=
  # The new units go to the first folder; the seeds in the tree stay as they are.
  (
    "$bin" -max_total_time="$seconds" -print_final_stats=1 $dict_option \
      -artifact_prefix="$build/fuzz-artifacts/$t/" \
      "$build/fuzz-corpus/$t" "$here/corpus/$t" >"$build/fuzz-artifacts/$t.log" 2>&1
    echo $? >"$build/fuzz-artifacts/$t.status"
  ) &
done
wait

total_crashes=0
printf '%-14s %8s %12s %9s %8s %8s\n' target seconds executions coverage corpus crashes
for t in $targets; do
  log="$build/fuzz-artifacts/$t.log"
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  coverage=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2)
  corpus=$(ls "$build/fuzz-corpus/$t" | wc -l)
  crashes=$(ls "$build/fuzz-artifacts/$t" | wc -l)
  # A target that failed without leaving an input (it could not start, say)
  # counts as one crash.
  status=$(cat "$build/fuzz-artifacts/$t.status")
  if [ "$status" != 0 ] && [ "$crashes" = 0 ]; then crashes=1; fi
  printf '%-14s %8s %12s %9s %8s %8s\n' "$t" "$seconds" "${executions:-?}" "${coverage:-?}" \
    "$corpus" "$crashes"
  total_crashes=$((total_crashes + crashes))
done
echo "crashes in all: $total_crashes"
if [ "$total_crashes" -gt 0 ]; then
  for t in $targets; do
    for a in "$build/fuzz-artifacts/$t/"*; do
      [ -e "$a" ] && echo "  $t: $a"
    done
    [ "$(cat "$build/fuzz-artifacts/$t.status")" != 0 ] && echo "  $t: see $build/fuzz-artifacts/$t.log"
  done
  exit 1
fi
exit 0
