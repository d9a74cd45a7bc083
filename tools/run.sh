#!/usr/bin/env bash
# Starts Tavrel from a build folder: the test realm and the sample simulated boards unless told otherwise.
set -euo pipefail
build=${1:-build}
shift $(( $# > 0 ? 1 : 0 ))
here=$(cd "$(dirname "$0")/.." && pwd)
export zpTR_REALM=${zpTR_REALM:-test}
if [ -f "$here/tools/sim-boards.toml" ]; then
  export TAVREL_SIM_BOARDS=${TAVREL_SIM_BOARDS:-$here/tools/sim-boards.toml}
fi
if [ -x "$build/bin/Tavrel" ]; then
  # The program takes its realm from the command line ("local" without one).
  exec "$here/tools/with-display.sh" "$build/bin/Tavrel" --realm="$zpTR_REALM" "$@"
fi
echo "The desktop program is not part of this build yet; built programs:"
ls "$build/bin"
