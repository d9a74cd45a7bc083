#!/usr/bin/env bash
# Runs a command on a private session bus with a secret service of its own, unlocked, in a
# fresh HOME, so tests of the credential store neither see nor touch the user's keyring.
# Without dbus-run-session or gnome-keyring-daemon the command runs as it is, and the tests
# that need the service skip.
set -euo pipefail
if ! command -v dbus-run-session >/dev/null || ! command -v gnome-keyring-daemon >/dev/null; then
  exec "$@"
fi
home=$(mktemp -d /tmp/tavrel-secrets-XXXXXX)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS
# A non-empty password makes the keyring create its login collection, the default one.
dbus-run-session -- sh -c 'printf %s tavrel-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null && exec "$@"' sh "$@"
