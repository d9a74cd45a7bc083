#!/usr/bin/env bash
# Runs a command on an X server of its own (Xvfb, 24 bits, 1280x1024 unless --screen=WIDTHxHEIGHT
# says otherwise) and ends the server after it.
# The server picks a free display number itself (-displayfd) and holds it by its lock file, so
# servers started at the same moment, as parallel tests start them, never pick the same one. Only
# clients that hold the cookie written here may connect.
#   tools/with-private-display.sh [--screen=WIDTHxHEIGHT] command [arguments]
set -euo pipefail
size=1280x1024
case "${1:-}" in
  --screen=*)
    size=${1#--screen=}
    shift
    [[ $size =~ ^[0-9]+x[0-9]+$ ]] || { echo "with-private-display.sh: --screen=WIDTHxHEIGHT, not '$size'" >&2; exit 2; }
    ;;
esac
# A screen of its own has no window manager, whatever screen the caller runs on.
unset TAVREL_WINDOW_MANAGER_SCREEN
dir=$(mktemp -d)
server=
cleanup() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$dir"
}
trap cleanup EXIT

# One MIT-MAGIC-COOKIE-1 entry for any address and any display number, field by field as the
# authority file lays them out (big-endian lengths): family 0xFFFF, no address, no number, the
# name, and 16 random bytes. The display number is not known before the server has chosen it.
export XAUTHORITY=$dir/Xauthority
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
{
  printf '\377\377\000\000\000\000\000\022MIT-MAGIC-COOKIE-1\000\020'
  printf "$(sed 's/../\\x&/g' <<<"$cookie")"
} >"$XAUTHORITY"

# Without -noreset the server starts itself over each time its last client goes, and a program
# started in that moment (a test that runs one program after another) cannot open the display.
Xvfb -displayfd 3 -auth "$XAUTHORITY" -nolisten tcp -noreset -screen 0 "${size}x24" \
  3>"$dir/display" 2>"$dir/server.log" &
server=$!
# The server writes its number and a line end once it accepts clients; on a loaded machine that
# may take many seconds, up to a minute is waited for.
ready() { [ "$(wc -l <"$dir/display")" -ge 1 ]; }
for _ in $(seq 1200); do
  ready && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.05
done
number=
ready && number=$(head -n 1 "$dir/display")
if [ -z "$number" ]; then
  echo "Xvfb did not start:" >&2
  cat "$dir/server.log" >&2
  exit 1
fi
export DISPLAY=:$number
status=0
"$@" || status=$?
exit "$status"
