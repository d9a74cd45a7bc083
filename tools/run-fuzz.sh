#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for the same number of seconds, as many at a time as the
# machine has cores (each target is one process on one core).
#   tools/run-fuzz.sh <build folder> <seconds>
# Each target starts from its seed corpus (left untouched), with its dictionary when it has one, and
# grows a working corpus in <build>/fuzz/<target>/corpus. A finding leaves its input in
# <build>/fuzz/<target>/ and fails the run; the input is run once more, alone, for the full report.
# The last lines print the executions per target, then each finding: the target, the report and
# the input's bytes, so that the log alone is enough to reproduce it where the build is not kept.
set -uo pipefail
build=${1:?build folder}
seconds=${2:-60}
jobs=${FUZZ_JOBS:-$(nproc)}
list=$build/fuzz-targets.txt
[ -s "$list" ] || { echo "no fuzz targets listed in $list" >&2; exit 1; }

# The limits, chosen so that an input fails the run by what it does, never by how busy the machine is:
# - Each target fuzzes for <seconds> of wall time (-max_total_time): a busy machine runs fewer
#   inputs in them, which is no failure. No number of runs (-runs) is set, as the time a number
#   takes would follow the load.
# - An input may take FUZZ_TIMEOUT seconds (-timeout), which libFuzzer counts in wall time, and a
#   busy machine stretches that many times over: making the panels of a panel file, which took 1.4
#   seconds alone, has taken 12 on two cores shared with other builds, waiting for the X server.
#   So a time-out is not yet a finding: its input is run again alone, for FUZZ_HANG_FACTOR times
#   as long, and is one if it hangs there as well, or if it took FUZZ_TIMEOUT seconds of processor
#   time, which load does not add to: an input that slow is slow on any machine.
# - A target's memory (-rss_limit_mb, and -malloc_limit_mb for one allocation, which follows it)
#   does not grow with the load, as a busy machine runs fewer inputs, not larger ones: the targets
#   stay under 600 MB, so an out-of-memory report is the input's doing and a finding.
unit_timeout=${FUZZ_TIMEOUT:-10}
hang_timeout=$((unit_timeout * ${FUZZ_HANG_FACTOR:-6}))
rss_limit_mb=2048

# AddressSanitizer records the call stack of every allocation and every release, and uses them
# only to say where a block came from and where it went in the report of a finding. Recording them
# took a quarter to a third of a run of the targets that read TOML or configuration files. The
# fuzzing goes without them; it finds the same faults, and a finding's input is run again with
# them (the options the caller gave, by default the full stacks) for the report.
report_options=${ASAN_OPTIONS:-}
fuzz_options="malloc_context_size=0${report_options:+:$report_options}"

# The first line of a report: a sanitizer's or libFuzzer's error, or undefined behaviour; before a
# time-out's, libFuzzer's alarm.
report_line='==[0-9]+== ?ERROR:|runtime error:'
report_start="$report_line|^ALARM:"

# Runs one target and leaves its one-line result in <work>/result.
run_target() {
    local target=$1 seeds=$2 dict=$3
    local work=$build/fuzz/$target
    mkdir -p "$work/corpus"
    rm -f "$work"/{result,run.log,report.log,rerun.time} "$work"/{crash,leak,timeout,oom,slow-unit}-*
    local log=$work/run.log
    # The entropic schedule keeps every feature seen fewer times than its threshold (255 by default)
    # as rare, and looks each feature of each run up in that list one by one. Where one input reaches
    # thousands of features, as the TOML readers do, that search took half of the run. A threshold of
    # 1 keeps the list to the 100 rarest features, which the schedule still favours.
    local options=(-entropic_feature_frequency_threshold=1)
    [ -n "$dict" ] && options+=("-dict=$dict")
    ASAN_OPTIONS=$fuzz_options "$build/bin/$target" -max_total_time="$seconds" -print_final_stats=1 \
        -timeout="$unit_timeout" -rss_limit_mb="$rss_limit_mb" "${options[@]}" -artifact_prefix="$work/" \
        "$work/corpus" "$seeds" >"$log" 2>&1
    local rc=$?
    local runs
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
    if [ $rc -eq 0 ]; then
        echo "${runs:-?} executions, no finding" >"$work/result"
        return
    fi
    local input
    input=$(finding_input "$work")
    if [ -z "$input" ]; then
        echo "FAILED after ${runs:-?} executions (exit $rc): $(finding_line "$log"); no input kept" \
            >"$work/result"
        return
    fi
    (
        TIMEFORMAT='%R %U %S'
        time ASAN_OPTIONS=$report_options "$build/bin/$target" -timeout="$hang_timeout" \
            -rss_limit_mb="$rss_limit_mb" "$input" >"$work/report.log" 2>&1
    ) 2>"$work/rerun.time"
    local again=$?
    if [[ $(basename "$input") == timeout-* ]] && [ $again -eq 0 ] && ! slow_alone "$work"; then
        echo "${runs:-?} executions, no finding: $(basename "$input") ran over ${unit_timeout}s on the busy" \
            "machine; alone $(rerun_times "$work")" >"$work/result"
        return
    fi
    local alone=
    [[ $(basename "$input") == timeout-* ]] && [ $again -eq 0 ] && alone="; alone $(rerun_times "$work")"
    echo "FAILED after ${runs:-?} executions (exit $rc): $(finding_line "$log")$alone" >"$work/result"
}

# The input a failed run left behind, as libFuzzer's log names it (a slow input it only names is
# no finding).
finding_input() {
    sed -n 's/^.*Test unit written to \(.*\)$/\1/p' "$1/run.log" 2>/dev/null | grep -v '/slow-unit-' | tail -1
}

finding_line() {
    grep -m1 -E "$report_line" "$1" || echo "no report of its own"
}

# Whether the input run again alone took the time-out's length in processor time.
slow_alone() {
    awk -v limit="$unit_timeout" '{ exit !($2 + $3 >= limit) }' "$1/rerun.time"
}

rerun_times() {
    awk '{ printf "it took %ss, %.1fs of processor time", $1, $2 + $3 }' "$1/rerun.time"
}

# Prints a failed target's report and its input's bytes. The report is that of the input run again
# alone, with the allocation stacks; where the input alone did not fail (it needed what earlier
# inputs left behind), the one while fuzzing. A run that ended without a report shows its end.
print_finding() {
    local target=$1 work=$build/fuzz/$1
    local input
    input=$(finding_input "$work")
    if grep -q -E "$report_line" "$work/report.log" 2>/dev/null; then
        echo "== $target: the report, of the input run again alone ($(rerun_times "$work"))"
        sed -n -E "/$report_start/,\$p" "$work/report.log" | head -300
    elif grep -q -E "$report_start" "$work/run.log" 2>/dev/null; then
        local alone=
        [ -n "$input" ] && alone=" (the input run again alone did not fail: $(rerun_times "$work"))"
        echo "== $target: the report while fuzzing$alone"
        sed -n -E "/$report_start/,\$p" "$work/run.log" | head -300
    else
        echo "== $target: the end of its log"
        tail -60 "$work/run.log"
    fi
    [ -n "$input" ] && [ -f "$input" ] || return 0
    echo "== $target: the input, $(basename "$input"), $(stat -c %s "$input") bytes," \
        "compressed and in base64;"
    echo "== to run it again: base64 -d <<'EOF' | gunzip >input && $build/bin/$target input"
    gzip -9nc "$input" | base64 -w 100
    echo "EOF"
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

failed=()
echo "== fuzzing summary (${seconds}s per target)"
for target in "${targets[@]}"; do
    result=$(cat "$build/fuzz/$target/result" 2>/dev/null || echo "FAILED: no result")
    echo "$target: $result"
    [[ $result == FAILED* ]] && failed+=("$target")
done
for target in "${failed[@]}"; do
    print_finding "$target"
done
[ ${#failed[@]} -eq 0 ]
