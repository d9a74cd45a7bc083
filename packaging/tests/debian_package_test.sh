#!/usr/bin/env bash
# The Debian package as `make package` builds it, built into a temporary folder: its control data
# (name, version, the dependencies dpkg-shlibdeps found, the maintainer scripts that reload the udev
# rules), the files it installs under /usr, and the verdicts of Debian's own checks on it: lintian
# (no error or warning), hardening-check on the programs and mandoc on the manual pages.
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
# The package takes the version the program reports (Help > About), which the changelog's latest
# entry and the manual pages must name too.
version=$(sed -n 's/^ Version: //p' "$work/info")
program_version=$(sed -n 's/.*kProgramVersion\[\] = "\(.*\)";/\1/p' "$build/platform/version/platform/version.h")
[ "$version" = "$program_version" ] || fail "the package's version $version is not the program's $program_version"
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
  ./usr/share/man/man1/Tavrel.1.gz ./usr/share/man/man1/troip-passwd.1.gz ./usr/share/doc/tavrel/README.md \
  ./usr/share/doc/tavrel/copyright ./usr/share/doc/tavrel/changelog.gz \
  ./usr/share/doc/tavrel/examples/demo-boards.toml ./usr/share/doc/tavrel/examples/demo.bit \
  ./usr/share/doc/tavrel/examples/demo.xtr ./usr/share/doc/tavrel/examples/demo.lua; do
  grep -qxF "$file" "$work/paths" || fail "the package does not hold $file"
done
# The programs are stripped, as the distribution's are.
dpkg-deb -x "$package" "$work/root"
[[ $(file "$work/root/usr/bin/Tavrel") == *", stripped"* ]] || fail "usr/bin/Tavrel is not stripped"
changelog_version=$(dpkg-parsechangelog -l "$work/root/usr/share/doc/tavrel/changelog.gz" -S Version)
[ "$changelog_version" = "$version" ] || fail "the changelog's latest entry is $changelog_version, the package $version"

# lintian's informational tags are shown too; only errors and warnings fail the package.
echo "-- lintian"
lintian --display-info --fail-on error,warning "$package" || fail "lintian"

echo "-- hardening-check"
for binary in usr/bin/Tavrel usr/bin/troip-passwd usr/lib/tavrel/zpimpl_troip.so; do
  report=$(hardening-check "$work/root/$binary") || { echo "$report"; fail "hardening-check $binary"; }
  echo "$report"
  # A shared library is no executable: the check of position-independent executables says "no"
  # for it and ignores it. Stack clash protection shows only in functions with large or variable
  # stack frames, and is "unknown" in a program that has none.
  missing=$(grep ': no' <<<"$report" | grep -vF 'Position Independent Executable: no, regular shared library (ignored)' || true)
  [ -z "$missing" ] || fail "$binary: $missing"
done

echo "-- mandoc -T lint"
for page in Tavrel troip-passwd; do
  mandoc -T lint -W warning "$work/root/usr/share/man/man1/$page.1.gz" || fail "mandoc: $page.1"
  title=$(zcat "$work/root/usr/share/man/man1/$page.1.gz" | sed -n '/^\.TH /p')
  [[ $title == *"\"Tavrel $version\""* ]] || fail "$page.1 does not give the version $version: $title"
  echo "$page.1: no warning"
done
echo "package checked"
