#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for the same number of seconds, one after the other.
#   tools/run-fuzz.sh <build folder> <seconds>
# Each target starts from its seed corpus (left untouched) and grows a working corpus in
# <build>/fuzz/<target>/corpus; a crash leaves its input in <build>/fuzz/<target>/ and fails the run.
# The last lines print the executions per target.
set -uo pipefail
build=${1:?build folder}
seconds=${2:-60}
list=$build/fuzz-targets.txt
[ -s "$list" ] || { echo "no fuzz targets listed in $list" >&2; exit 1; }

failed=0
summary=()
while read -r target seeds; do
    [ -n "$target" ] || continue
    work=$build/fuzz/$target
    mkdir -p "$work/corpus"
    log=$work/run.log
    echo "== $target: ${seconds}s"
    "$build/bin/$target" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$work/" "$work/corpus" "$seeds" >"$log" 2>&1
    rc=$?
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
    if [ $rc -ne 0 ]; then
        failed=1
        summary+=("$target: FAILED after ${runs:-?} executions (exit $rc); see $log and $work/")
        tail -40 "$log"
    else
        summary+=("$target: ${runs:-?} executions, no finding")
    fi
done <"$list"

echo "== fuzzing summary (${seconds}s per target)"
printf '%s\n' "${summary[@]}"
exit $failed
