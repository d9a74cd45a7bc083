#!/usr/bin/env bash
# Runs a command on a private X server with a window manager (openbox), as on a user's desktop:
# the manager frames, places and focuses the windows. Server and manager end with the command.
#   tools/with-window-manager.sh [--screen=WIDTHxHEIGHT] command [arguments]
set -euo pipefail
# The script runs itself again on the new server; the marker tells that second run apart, so a
# call made under another manager's screen still starts a server and a manager of its own.
if [ "${1:-}" != --on-private-display ]; then
  screen=()
  case "${1:-}" in
    --screen=*) screen=("$1"); shift ;;
  esac
  exec "$(dirname "$0")/with-private-display.sh" ${screen[@]+"${screen[@]}"} "$0" --on-private-display "$@"
fi
shift
# Tests that behave apart under a manager ask for this; it holds for this screen only.
export TAVREL_WINDOW_MANAGER_SCREEN=1
manager=
trap 'if [ -n "$manager" ]; then kill "$manager" 2>/dev/null || true; fi' EXIT
managed() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }
# The manager announces itself on the root window once it manages the screen. On a loaded machine
# (a whole test run starts many screens at once) that can take many seconds: up to a minute is
# waited for. A manager that ended before it announced itself is started again, twice at most;
# what it printed is shown when it never comes up.
log=$(mktemp)
for _ in 1 2 3; do
  openbox --sm-disable >"$log" 2>&1 &
  manager=$!
  for _ in $(seq 1200); do
    managed && break
    kill -0 "$manager" 2>/dev/null || break
    sleep 0.05
  done
  managed && break
done
managed || { echo "openbox did not start on $DISPLAY:" >&2; cat "$log" >&2; rm -f "$log"; exit 1; }
rm -f "$log"
"$@"
