#!/usr/bin/env bash
# Runs a command with an X display: the caller's own, or a private Xvfb when there is none.
set -euo pipefail
if [ -n "${DISPLAY:-}" ]; then
  exec "$@"
fi
exec "$(dirname "$0")/with-private-display.sh" "$@"
