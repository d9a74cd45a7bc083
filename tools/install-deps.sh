#!/usr/bin/env bash
# Installs the Debian packages of tools/debian-packages.txt that are missing.
# Does nothing when everything is already there, so it is cheap to call before every build: one
# query of the package database answers for the whole list.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mapfile -t wanted < <(grep -v '^\s*#' "$here/debian-packages.txt" | grep -v '^\s*$')
# One line "<package> <status>" for each package the database knows; those it does not know
# are left out of the answer (and named on the error output, which is not wanted here).
declare -A status=()
while read -r package state; do
  status[$package]=$state
done < <(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${wanted[@]}" 2>/dev/null || true)
missing=()
for p in "${wanted[@]}"; do
  [ "${status[$p]:-}" = installed ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Run as root, or install: ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
