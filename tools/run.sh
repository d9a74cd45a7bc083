#!/usr/bin/env bash
# Starts Tavrel from a build folder. Without options and without a realm or boards file of the
# caller's, it opens the demo: the local realm on the simulated boards of examples/demo-boards.toml,
# the first board configured with the demo bitstream and the demo profile loaded on it, on
# settings of the demo's own (build folder/demo-config).
#   tools/run.sh [build folder] [program options]
# zpTR_REALM chooses the realm (zpTR_REALM=test: the test realm's simulated device) and
# TAVREL_SIM_BOARDS the simulated boards (the demo's unless given).
set -euo pipefail
build=${1:-build}
shift $(( $# > 0 ? 1 : 0 ))
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$build" && pwd)
options=("$@")
# The program opens the local realm by default; an explicit --realm with several boards asks
# for --device-serial as well, so it is passed only when the caller chose a realm.
if [ -n "${zpTR_REALM:-}" ]; then
  options=(--realm="$zpTR_REALM" ${options[@]+"${options[@]}"})
fi
if [ -z "${TAVREL_SIM_BOARDS:-}" ]; then
  export TAVREL_SIM_BOARDS=$here/examples/demo-boards.toml
  if [ "${zpTR_REALM:-local}" = local ] && [ $# -eq 0 ]; then
    options=(--device-serial=DEMO300001 "--load-bitfile=$build/examples/demo.bit"
             "--load-profile=$here/examples/demo.xtr")
    # The demo runs on Tavrel settings of its own, laid anew at every start: its main window
    # stands where its panels leave room (examples/demo-settings.conf), wherever the user last
    # left Tavrel's, and the user's own Tavrel settings stay as they are. The rest of the
    # user's settings folder (the desktop's look among it) is the user's, linked in.
    user_config=${XDG_CONFIG_HOME:-$HOME/.config}
    demo_config=$build/demo-config
    mkdir -p "$demo_config/Tavrel"
    cp "$here/examples/demo-settings.conf" "$demo_config/Tavrel/Tavrel.conf"
    if [ -d "$user_config" ]; then
      for entry in "$user_config"/* "$user_config"/.[!.]*; do
        name=$(basename "$entry")
        if [ -e "$entry" ] && [ "$name" != Tavrel ] && { [ -L "$demo_config/$name" ] || [ ! -e "$demo_config/$name" ]; }; then
          ln -sfn "$entry" "$demo_config/$name"
        fi
      done
    fi
    export XDG_CONFIG_HOME=$demo_config
  fi
fi
# Without a session bus (a bare X server such as Xvfb) GTK's settings stay in memory: dconf
# would otherwise try to start a bus and warn after every file dialog.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && [ ! -S "${XDG_RUNTIME_DIR:-/nonexistent}/bus" ]; then
  export GSETTINGS_BACKEND=${GSETTINGS_BACKEND:-memory}
fi
if [ -x "$build/bin/Tavrel" ]; then
  exec "$here/tools/with-display.sh" "$build/bin/Tavrel" ${options[@]+"${options[@]}"}
fi
echo "The desktop program is not part of this build yet; built programs:"
ls "$build/bin"
