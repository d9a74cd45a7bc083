#!/bin/sh
# Runs a test program under the umockdev preload library, which routes /sys, /dev and uevents to a
# test bed. A program built with AddressSanitizer or ThreadSanitizer gets the sanitizer's runtime
# preloaded first, as that runtime must come first in the list of libraries.
set -eu
preload=libumockdev-preload.so.0
sanitizer=$(ldd "$1" 2>/dev/null | awk '/libasan|libtsan/ {print $3; exit}')
if [ -n "$sanitizer" ]; then
  preload="$sanitizer:$preload"
fi
exec env LD_PRELOAD="$preload${LD_PRELOAD:+:$LD_PRELOAD}" "$@"
