#!/usr/bin/env bash
# The share of one core that the program takes while it sits idle on 20 simulated boards with no
# panel loaded, beside the demo as `make run` starts it (one board configured, its panels loaded),
# both measured over the same 30 s in two programs running side by side, so that the load of the
# machine falls on both alike. The figure is the CPU time of the process (user and system, from
# /proc/<pid>/stat) over the wall time of the window. Needs a display (`make bench` gives one).
# With TAVREL_IDLE_REFERENCE set to another build folder (one of an earlier commit, say), that
# build's program runs on the same boards beside them too, and "vs_reference" is this build's
# share over that one's.
set -euo pipefail

build=$(cd "$(dirname "$0")/.." && pwd)
source_dir=@PROJECT_SOURCE_DIR@
boards=20
seconds=30

work=$(mktemp -d /tmp/tavrel-idle-bench-XXXXXX)
pids=()
cleanup() {
  for pid in ${pids[@]+"${pids[@]}"}; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in ${pids[@]+"${pids[@]}"}; do
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

# Half USB 3.0, half USB 2.0 boards, each with a design that holds the host interface, so every
# device window runs all its timers.
for ((i = 1; i <= boards; ++i)); do
  if ((i % 2)); then
    printf '[[board]]\nkind = "usb3"\nserial = "IDLE3%05d"\nmodel = "QB4100-K160T"\nfirmware = "2.0"\n' "$i"
    printf 'speed = "super"\nconfigured = true\nhost_interface = true\n\n'
  else
    printf '[[board]]\nkind = "usb2"\nserial = "IDLE2%05d"\nmodel = "QB3300-LX45"\nfirmware = "3.0"\n' "$i"
    printf 'speed = "high"\nconfigured = true\nhost_interface = true\n\n'
  fi
done >"$work/boards.toml"

# Starts a program with a home of its own (its own settings and single-instance lock) and keeps
# its process id in `started`. The demo goes through the script of `make run`, which ends in the
# program itself.
start() {
  local name=$1
  shift
  local home=$work/$name
  mkdir -p "$home/.config" "$home/.local/share" "$home/.cache" "$home/run"
  chmod 700 "$home/run"
  env -u zpTR_REALM HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run" NO_AT_BRIDGE=1 "$@" \
    >"$work/$name.log" 2>&1 &
  started=$!
  pids+=("$started")
}

# The processor time of all a process's threads in nanoseconds, from the scheduler's own count:
# the clock ticks of /proc/<pid>/stat come in hundredths of a second, and a program idling at half
# a percent of a core takes only some fifteen of them in 30 s.
cpu_time() {
  cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ sum += $1 } END { printf "%d\n", sum }'
}

now() {
  date +%s.%N
}

alive() {
  if ! kill -0 "$1" 2>/dev/null; then
    echo "idle_cpu_bench: the $2 program ended early; its output:" >&2
    cat "$work/$2.log" >&2
    exit 1
  fi
}

# No command-line option, the local realm being the default: given any, the program picks the
# device it applies to and, among 20, would sit behind the error box asking for one.
start many env TAVREL_SIM_BOARDS="$work/boards.toml" "$build/bin/Tavrel"
many=$started
start demo env -u TAVREL_SIM_BOARDS "$source_dir/tools/run.sh" "$build"
demo=$started
reference_build=${TAVREL_IDLE_REFERENCE:-}
reference=$demo
reference_name=demo
if [[ -n $reference_build ]]; then
  start reference env TAVREL_SIM_BOARDS="$work/boards.toml" "$reference_build/bin/Tavrel"
  reference=$started
  reference_name=reference
fi

# Start-up is over once a whole second passes in which neither program takes more than a tenth
# of a core (at most a minute).
per_second=1000000000
for ((waited = 0; waited < 60; ++waited)); do
  alive "$many" many
  alive "$demo" demo
  alive "$reference" "$reference_name"
  before_many=$(cpu_time "$many")
  before_demo=$(cpu_time "$demo")
  before_reference=$(cpu_time "$reference")
  sleep 1
  busy_many=$(($(cpu_time "$many") - before_many))
  busy_demo=$(($(cpu_time "$demo") - before_demo))
  busy_reference=$(($(cpu_time "$reference") - before_reference))
  if ((waited >= 3 && busy_many * 10 <= per_second && busy_demo * 10 <= per_second && busy_reference * 10 <= per_second)); then
    break
  fi
done

start_many=$(cpu_time "$many")
start_demo=$(cpu_time "$demo")
start_reference=$(cpu_time "$reference")
start_time=$(now)
sleep "$seconds"
alive "$many" many
alive "$demo" demo
alive "$reference" "$reference_name"
end_many=$(cpu_time "$many")
end_demo=$(cpu_time "$demo")
end_reference=$(cpu_time "$reference")
end_time=$(now)

awk -v per_second="$per_second" -v boards="$boards" -v many=$((end_many - start_many)) -v demo=$((end_demo - start_demo)) \
  -v reference=$((end_reference - start_reference)) -v with_reference="${reference_build:+1}" \
  -v wall="$(awk -v a="$start_time" -v b="$end_time" 'BEGIN { print b - a }')" 'BEGIN {
    many_percent = 100 * many / per_second / wall
    demo_percent = 100 * demo / per_second / wall
    printf "idle_cpu_bench: %d simulated boards without a panel, beside the demo, over %.1f s\n", boards, wall
    printf "idle_cpu_percent=%.2f\n", many_percent
    printf "demo_idle_cpu_percent=%.2f\n", demo_percent
    if (demo > 0)
      printf "ratio=%.2f\n", many_percent / demo_percent
    if (with_reference) {
      printf "reference_idle_cpu_percent=%.2f\n", 100 * reference / per_second / wall
      if (reference > 0)
        printf "vs_reference=%.2f\n", many / reference
    }
  }'
