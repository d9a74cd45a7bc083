#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for the same number of seconds, as many at a time as the
# machine has cores (each target is one process on one core).
#   tools/run-fuzz.sh <build folder> <seconds>
# Each target starts from its seed corpus (left untouched), with its dictionary when it has one, and
# grows a working corpus in <build>/fuzz/<target>/corpus; a crash leaves its input in
# <build>/fuzz/<target>/ and fails the run, and that input is run once more for the full report.
# The last lines print the executions per target.
set -uo pipefail
build=${1:?build folder}
seconds=${2:-60}
jobs=${FUZZ_JOBS:-$(nproc)}
list=$build/fuzz-targets.txt
[ -s "$list" ] || { echo "no fuzz targets listed in $list" >&2; exit 1; }

# AddressSanitizer records the call stack of every allocation and every release, and uses them
# only to say where a block came from and where it went in the report of a finding. Recording them
# took a quarter to a third of a run of the targets that read TOML or configuration files. The
# fuzzing goes without them; it finds the same faults, and a finding's input is run again with
# them (the options the caller gave, by default the full stacks) for the report.
report_options=${ASAN_OPTIONS:-}
fuzz_options="malloc_context_size=0${report_options:+:$report_options}"

# Runs one target and leaves its one-line result in <work>/result.
run_target() {
    local target=$1 seeds=$2 dict=$3
    local work=$build/fuzz/$target
    mkdir -p "$work/corpus"
    rm -f "$work/result" "$work/report.log"
    local log=$work/run.log
    # The entropic schedule keeps every feature seen fewer times than its threshold (255 by default)
    # as rare, and looks each feature of each run up in that list one by one. Where one input reaches
    # thousands of features, as the TOML readers do, that search took half of the run. A threshold of
    # 1 keeps the list to the 100 rarest features, which the schedule still favours.
    local options=(-entropic_feature_frequency_threshold=1)
    [ -n "$dict" ] && options+=("-dict=$dict")
    ASAN_OPTIONS=$fuzz_options "$build/bin/$target" -max_total_time="$seconds" -print_final_stats=1 \
        -timeout=10 -rss_limit_mb=2048 "${options[@]}" -artifact_prefix="$work/" "$work/corpus" "$seeds" \
        >"$log" 2>&1
    local rc=$?
    local runs
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
    if [ $rc -ne 0 ]; then
        echo "FAILED after ${runs:-?} executions (exit $rc); see $log and $work/" >"$work/result"
        report_finding "$target" "$work"
    else
        echo "${runs:-?} executions, no finding" >"$work/result"
    fi
}

# Runs the input a failed run left behind once more, with the allocation stacks, into report.log.
report_finding() {
    local target=$1 work=$2
    local input
    input=$(ls -t "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-* 2>/dev/null | head -1)
    [ -n "$input" ] || return 0
    ASAN_OPTIONS=$report_options "$build/bin/$target" -timeout=10 -rss_limit_mb=2048 "$input" \
        >"$work/report.log" 2>&1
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
        if [ -s "$build/fuzz/$target/report.log" ]; then
            echo "== $target: the finding's input run again, with allocation stacks"
            tail -80 "$build/fuzz/$target/report.log"
        fi
    fi
done
exit $failed
