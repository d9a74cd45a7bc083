#!/usr/bin/env bash
# The Debian package as `make package` builds it, built into a temporary folder: its control data
# (name, the dependencies dpkg-shlibdeps found, the maintainer scripts that reload the udev rules)
# and the files it installs under /usr.
#   debian_package_test.sh <build folder>
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail cpack; }
package=$(ls "$work"/tavrel_*.deb)
echo "-- dpkg-deb -I $(basename "$package")"
dpkg-deb -I "$package" | tee "$work/info"
echo "-- dpkg-deb -c $(basename "$package")"
dpkg-deb -c "$package" | tee "$work/contents"

grep -q '^ Package: tavrel$' "$work/info" || fail "not the package tavrel"
# The shared libraries the programs link, each through its Debian package.
# (The outputs are read into variables first: a `grep -q` that stops reading early would fail the
# command before it in the pipe.)
depends=$(grep '^ Depends:' "$work/info")
for library in libwxgtk3.2 libc6 libstdc++6 liblua5.3 libusb-1.0 libcrypt1; do
  [[ $depends == *"$library"* ]] || fail "no dependency on $library"
done
for script in postinst postrm; do
  dpkg-deb --ctrl-tarfile "$package" | tar -x -O "./$script" >"$work/$script" || fail "no $script"
  grep -q 'udevadm control --reload-rules' "$work/$script" || fail "$script does not reload the udev rules"
done
awk '{print $6}' "$work/contents" >"$work/paths"
for file in ./usr/bin/Tavrel ./usr/bin/troip-passwd ./usr/lib/tavrel/zpimpl_troip.so \
  ./usr/share/tavrel/bitfiles/QB4100-K160T/flashloader.bit ./usr/lib/udev/rules.d/70-tavrel-boards.rules \
  ./usr/share/applications/tavrel.desktop ./usr/share/icons/hicolor/48x48/apps/tavrel.png \
  ./usr/share/man/man1/troip-passwd.1.gz ./usr/share/doc/tavrel/README.md; do
  grep -qxF "$file" "$work/paths" || fail "the package does not hold $file"
done
# The programs are stripped, as the distribution's are.
dpkg-deb -x "$package" "$work/root"
[[ $(file "$work/root/usr/bin/Tavrel") == *", stripped"* ]] || fail "usr/bin/Tavrel is not stripped"
echo "package checked"
