#!/usr/bin/env bash
# Runs a command on a private session bus with a secret service of its own, unlocked, in a
# fresh HOME, so tests of the credential store neither see nor touch the user's keyring.
# Without dbus-run-session, dbus-send or gnome-keyring-daemon the command runs as it is, and the
# tests that need the service skip.
set -euo pipefail
if ! command -v dbus-run-session >/dev/null || ! command -v dbus-send >/dev/null ||
  ! command -v gnome-keyring-daemon >/dev/null; then
  exec "$@"
fi
home=$(mktemp -d /tmp/tavrel-secrets-XXXXXX)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS
# A non-empty password makes the keyring create its login collection, the default one. The daemon
# takes its name on the bus after the command that starts it has returned, later still on a loaded
# machine; a test asking for the service before then has the bus start another daemon, one that
# nobody unlocked. So the command waits until the name has its owner (asking whether it has one
# starts nothing), for up to a minute.
dbus-run-session -- sh -c '
  printf %s tavrel-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit
  owned() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets | grep -q "boolean true"
  }
  tries=600
  until owned; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || { echo "the secret service never took its name on the bus" >&2; exit 1; }
    sleep 0.1
  done
  exec "$@"' sh "$@"
