#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for the same number of seconds, as many at a time as the
# machine has cores (each target is one process on one core).
#   tools/run-fuzz.sh <build folder> <seconds>
# Each target starts from its seed corpus (left untouched), with its dictionary when it has one, and
# grows a working corpus in <build>/fuzz/<target>/corpus; a crash leaves its input in
# <build>/fuzz/<target>/ and fails the run.
# The last lines print the executions per target.
set -uo pipefail
build=${1:?build folder}
seconds=${2:-60}
jobs=${FUZZ_JOBS:-$(nproc)}
list=$build/fuzz-targets.txt
[ -s "$list" ] || { echo "no fuzz targets listed in $list" >&2; exit 1; }

# Runs one target and leaves its one-line result in <work>/result.
run_target() {
    local target=$1 seeds=$2 dict=$3
    local work=$build/fuzz/$target
    mkdir -p "$work/corpus"
    rm -f "$work/result"
    local log=$work/run.log
    # The entropic schedule keeps every feature seen fewer times than its threshold (255 by default)
    # as rare, and looks each feature of each run up in that list one by one. Where one input reaches
    # thousands of features, as the TOML readers do, that search took half of the run. A threshold of
    # 1 keeps the list to the 100 rarest features, which the schedule still favours.
    local options=(-entropic_feature_frequency_threshold=1)
    [ -n "$dict" ] && options+=("-dict=$dict")
    "$build/bin/$target" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048 \
        "${options[@]}" -artifact_prefix="$work/" "$work/corpus" "$seeds" >"$log" 2>&1
    local rc=$?
    local runs
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
    if [ $rc -ne 0 ]; then
        echo "FAILED after ${runs:-?} executions (exit $rc); see $log and $work/" >"$work/result"
    else
        echo "${runs:-?} executions, no finding" >"$work/result"
    fi
}

targets=()
while read -r target seeds dict; do
    [ -n "$target" ] || continue
    targets+=("$target")
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
    echo "== $target: ${seconds}s"
    run_target "$target" "$seeds" "$dict" &
done <"$list"
wait

failed=0
echo "== fuzzing summary (${seconds}s per target)"
for target in "${targets[@]}"; do
    result=$(cat "$build/fuzz/$target/result" 2>/dev/null || echo "FAILED: no result")
    echo "$target: $result"
    if [[ $result == FAILED* ]]; then
        failed=1
        tail -40 "$build/fuzz/$target/run.log"
    fi
done
exit $failed
