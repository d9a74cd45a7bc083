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
openbox --sm-disable >/dev/null 2>&1 &
manager=$!
trap 'kill "$manager" 2>/dev/null || true' EXIT
# The manager announces itself on the root window once it manages the screen. On a loaded machine
# (a whole test run starts many screens at once) that can take many seconds: up to a minute is
# waited for, unless the manager has ended.
for _ in $(seq 1200); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  kill -0 "$manager" 2>/dev/null || break
  sleep 0.05
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" ||
  { echo "openbox did not start on $DISPLAY" >&2; exit 1; }
"$@"
