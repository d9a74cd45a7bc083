#!/usr/bin/env bash
# The package's maintainer scripts, run as dpkg runs them, against a stand-in udevadm on the PATH
# that records each call: the udev rules are reloaded and the USB boards told again exactly when
# the boards' rule arrives or goes, and a udevadm that fails or is missing never fails the install.
#   maintainer_scripts_test.sh <folder holding postinst and postrm>
set -euo pipefail
scripts=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

mkdir "$work/bin" "$work/empty"
cat >"$work/bin/udevadm" <<'STANDIN'
#!/bin/sh
echo "$*" >>"$UDEVADM_CALLS"
exit "${UDEVADM_EXIT:-0}"
STANDIN
chmod +x "$work/bin/udevadm"

# run <script> <argument> <udevadm exit code or "missing"> <expected calls, one a line>
run() {
  local script=$1 argument=$2 standin=$3 expected=$4 path=$work/bin:/usr/bin:/bin status=0
  [[ $standin == missing ]] && path=$work/empty
  : >"$work/calls"
  env -i PATH="$path" UDEVADM_CALLS="$work/calls" UDEVADM_EXIT="${standin/missing/0}" \
    /bin/sh "$scripts/$script" "$argument" >"$work/out" 2>&1 || status=$?
  [[ $status == 0 ]] || fail "$script $argument (udevadm $standin) exits with $status: $(cat "$work/out")"
  [[ ! -s $work/out ]] || fail "$script $argument (udevadm $standin) prints: $(cat "$work/out")"
  [[ $(cat "$work/calls") == "$expected" ]] ||
    fail "$script $argument (udevadm $standin) calls udevadm with [$(cat "$work/calls")], not [$expected]"
  echo "ok: $script $argument (udevadm $standin)"
}

added=$'control --reload-rules\ntrigger --subsystem-match=usb --action=add'
changed=$'control --reload-rules\ntrigger --subsystem-match=usb --action=change'
run postinst configure 0 "$added"
run postinst configure 1 "$added"
run postinst configure missing ""
for argument in abort-upgrade abort-remove abort-deconfigure triggered; do
  run postinst "$argument" 0 ""
done
run postrm remove 0 "$changed"
run postrm purge 0 "$changed"
run postrm remove 1 "$changed"
run postrm remove missing ""
for argument in upgrade failed-upgrade abort-install abort-upgrade disappear; do
  run postrm "$argument" 0 ""
done
echo "maintainer scripts checked"
