#!/usr/bin/env bash
# The program as `cmake --install` lays it out under /usr in a temporary DESTDIR: every file in
# its place, the desktop entry valid, and the installed programs (never the build folder's)
# started on an X server of their own. The installed Tavrel, started on the installed demo as its
# manual page says, shows its main window and the demo's panels without a message, and loads the installed remote-device
# library for a remote realm; the flash dialog, run from the installed bin folder, erases the FPGA
# flash of the demo's USB 3.0 board through the installed flash loader.
#   installed_program_test.sh <build folder> <installed_flash_check program>
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# waitfor <seconds> <command...>: true once the command succeeds, false after the time.
waitfor() {
  local end=$((SECONDS + $1))
  shift
  until "$@" >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.2
  done
}

# The part that needs the X server: run by with-private-display.sh.
if [ "${1:-}" = --on-display ]; then
  work=$2 build=$3 check=$4
  prefix=$work/root/usr
  export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
  export XDG_RUNTIME_DIR=$work/runtime GSETTINGS_BACKEND=memory
  examples=$prefix/share/doc/tavrel/examples
  export TAVREL_SIM_BOARDS=$examples/demo-boards.toml
  unset zpTR_REALM DBUS_SESSION_BUS_ADDRESS
  mkdir -p "$HOME" && mkdir -m 700 -p "$XDG_RUNTIME_DIR"
  cd "$work"

  program=
  stop() {
    [ -n "$program" ] || return 0
    kill "$program" 2>/dev/null || true
    wait "$program" 2>/dev/null || true
    program=
  }
  trap stop EXIT
  shown() { xdotool search --all --onlyvisible --pid "$program" --name "$1"; }
  # A message box of the start-up (an error or a warning) comes up shortly after the windows.
  quiet() {
    sleep 1.5
    ! shown 'Tavrel (Error|Warning)$' >/dev/null || fail "a message at start: $(cat "$1")"
  }

  echo "-- the installed Tavrel on the demo"
  "$prefix/bin/Tavrel" --device-serial=DEMO300001 "--load-bitfile=$examples/demo.bit" \
    "--load-profile=$examples/demo.xtr" >"$work/demo.log" 2>&1 &
  program=$!
  waitfor 60 shown '^Zephlon Tavrel$' || { cat "$work/demo.log"; fail "no main window of the installed Tavrel"; }
  waitfor 60 shown '^Demo: counter$' || { cat "$work/demo.log"; fail "the demo's panel did not open"; }
  [ "$(readlink "/proc/$program/exe")" = "$prefix/bin/Tavrel" ] || fail "not the installed program"
  main=$(shown '^Zephlon Tavrel$' | head -n 1)
  echo "main window: $(xdotool getwindowname "$main"), $(xprop -id "$main" WM_CLASS)"
  # The desktop entry names the class of the program's windows, which groups them with it.
  class=$(sed -n 's/^StartupWMClass=//p' "$prefix/share/applications/tavrel.desktop")
  [[ $(xprop -id "$main" WM_CLASS) == *"\"$class\""* ]] || fail "the windows' class is not \"$class\""
  quiet "$work/demo.log"
  stop

  echo "-- the installed Tavrel on a remote realm"
  # Only the realm's library is looked at: the program chooses a device for the command line
  # before the remote realm has reported any, so it says that it found none.
  "$prefix/bin/Tavrel" --realm=troip://user@localhost:9999 >"$work/remote.log" 2>&1 &
  program=$!
  library=$prefix/lib/tavrel/zpimpl_troip.so
  waitfor 60 grep -qF "$library" "/proc/$program/maps" || { cat "$work/remote.log"; fail "$library was not loaded"; }
  [ -z "$(grep zpimpl_troip "/proc/$program/maps" | grep -vF "$library")" ] || fail "another remote-device library was loaded"
  waitfor 60 shown '^Zephlon Tavrel$' || { cat "$work/remote.log"; fail "no main window on the remote realm"; }
  echo "loaded: $library"
  stop

  echo "-- the installed Tavrel on a remote-device library cut short"
  # What a partial install or a full disk leaves: the library is refused with an error box, and
  # the program goes on without the remote realm (loaded, the library ended it with a bus error).
  mv "$library" "$work/whole.so"
  head -c 4000 "$work/whole.so" >"$library"
  "$prefix/bin/Tavrel" --realm=troip://user@localhost:9999 >"$work/cut.log" 2>&1 &
  program=$!
  waitfor 60 shown '^Tavrel Error$' || { cat "$work/cut.log"; fail "no error box for a library cut short"; }
  shown '^Zephlon Tavrel$' >/dev/null || fail "no main window beside the error box"
  kill -0 "$program" 2>/dev/null || fail "the program ended: $(cat "$work/cut.log")"
  # The box's text is that of the device manager's failure (troip_loader_failure_tests).
  sleep 1.5
  kill -0 "$program" 2>/dev/null || fail "the program ended: $(cat "$work/cut.log")"
  echo "refused, and the program goes on"
  stop
  mv "$work/whole.so" "$library"

  echo "-- the flash dialog from the installed bin folder"
  cp "$check" "$prefix/bin/installed_flash_check"
  "$prefix/bin/installed_flash_check"
  rm "$prefix/bin/installed_flash_check"
  exit 0
fi

build=$(cd "$1" && pwd)
check=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
prefix=$root/usr

DESTDIR=$root cmake --install "$build" --prefix /usr >"$work/install.log" || { cat "$work/install.log"; fail "install"; }
(cd "$root" && find . | sort)

for file in bin/Tavrel bin/troip-passwd lib/tavrel/zpimpl_troip.so \
  share/tavrel/bitfiles/QB4100-K160T/flashloader.bit lib/udev/rules.d/70-tavrel-boards.rules \
  share/applications/tavrel.desktop share/icons/hicolor/scalable/apps/tavrel.svg \
  share/man/man1/Tavrel.1.gz share/man/man1/troip-passwd.1.gz share/doc/tavrel/README.md \
  share/doc/tavrel/copyright share/doc/tavrel/changelog.gz share/doc/tavrel/examples/demo-boards.toml \
  share/doc/tavrel/examples/demo.bit share/doc/tavrel/examples/demo.bin share/doc/tavrel/examples/demo.xtr \
  share/doc/tavrel/examples/demo.lua; do
  [ -f "$prefix/$file" ] || fail "$file is not installed"
done
for program in bin/Tavrel bin/troip-passwd; do
  [ -x "$prefix/$program" ] || fail "$program is not executable"
done
for size in 16 24 32 48 64 128 256; do
  icon=$prefix/share/icons/hicolor/${size}x${size}/apps/tavrel.png
  [[ $(file -b "$icon") == "PNG image data, $size x $size,"* ]] || fail "$icon: $(file -b "$icon")"
done
# Nothing installed may reach back into the build folder.
for binary in bin/Tavrel bin/troip-passwd lib/tavrel/zpimpl_troip.so; do
  [[ $(readelf -d "$prefix/$binary") != *"$build"* ]] || fail "$binary searches $build"
done

echo "-- desktop-file-validate"
desktop-file-validate "$prefix/share/applications/tavrel.desktop" || fail "the desktop entry is not valid"
echo "valid"

echo "-- the manual pages"
# page <name> <what it must name...>: the page renders without a warning and names each.
page() {
  local name=$1
  shift
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/$name.1.gz" 2>&1 >"$work/$name.txt")
  [ -z "$warnings" ] || fail "$name.1.gz: $warnings"
  for text in "$@"; do
    grep -qF -- "$text" "$work/$name.txt" || fail "$name.1 does not name $text"
  done
}
page troip-passwd --create --delete --quiet --help "EXIT STATUS" FILES
page Tavrel --realm --device-serial --load-bitfile --load-profile ENVIRONMENT zpTR_REALM TAVREL_SIM_BOARDS \
  zpTEST_DEVICES_NUM zpTR_LOGLEVEL zpTR_CONFIGURE_DELAY zpTR_RESET_PROFILE_DELAY Tavrel.conf \
  customdevices.toml 70-tavrel-boards.rules /usr/share/doc/tavrel/examples/demo-boards.toml
"$prefix/bin/troip-passwd" -c "$work/users.passwd" alice secret >/dev/null || fail "the installed troip-passwd"
# As its page says: -c refuses a file that is already there, with status 2.
status=0
refusal=$("$prefix/bin/troip-passwd" -c "$work/users.passwd" bob secret 2>&1) || status=$?
[ "$status" -eq 2 ] || fail "troip-passwd -c on an existing file: status $status"
grep -qF "Not recreating already existing password file" <<<"$refusal" ||
  fail "troip-passwd -c on an existing file: $refusal"

"$here/tools/with-private-display.sh" "$0" --on-display "$work" "$build" "$check"
echo "installed program checked"
