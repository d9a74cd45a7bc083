#!/usr/bin/env bash
# Starts Tavrel from a build folder. Without options and without a realm or boards file of the
# caller's, it opens the demo: the local realm on the simulated boards of examples/demo-boards.toml,
# the first board configured with the demo bitstream and the demo profile loaded on it.
#   tools/run.sh [build folder] [program options]
# zpTR_REALM chooses the realm (zpTR_REALM=test: the test realm's simulated device) and
# TAVREL_SIM_BOARDS the simulated boards (the demo's unless given).
set -euo pipefail
build=${1:-build}
shift $(( $# > 0 ? 1 : 0 ))
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$build" && pwd)
realm=${zpTR_REALM:-local}
options=("$@")
if [ -z "${TAVREL_SIM_BOARDS:-}" ]; then
  export TAVREL_SIM_BOARDS=$here/examples/demo-boards.toml
  if [ "$realm" = local ] && [ ${#options[@]} -eq 0 ]; then
    options=(--device-serial=DEMO300001 "--load-bitfile=$build/examples/demo.bit"
             "--load-profile=$here/examples/demo.xtr")
  fi
fi
if [ -x "$build/bin/Tavrel" ]; then
  # The program takes its realm from the command line ("local" without one).
  exec "$here/tools/with-display.sh" "$build/bin/Tavrel" --realm="$realm" ${options[@]+"${options[@]}"}
fi
echo "The desktop program is not part of this build yet; built programs:"
ls "$build/bin"
