#!/usr/bin/env bash
# `cpack -G DEB` makes a package of the install tree: its control data lists
# the runtime libraries' packages and the fonts, and its contents put the
# programs, the desktop entry, the icon and the udev rule in their places.
# Usage: debian_package_test.sh BUILD_DIR
set -euo pipefail
build_dir=$1
source "$(dirname "$0")/../support/script_test.sh"

# No compression: the test checks the layout, not the size.
cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$dir/package" \
  -D CPACK_DEBIAN_COMPRESSION_TYPE=none >"$dir/cpack.log" 2>&1 || fail "cpack failed"
deb=$(find "$dir/package" -maxdepth 1 -name 'tarn_*.deb')
[ -n "$deb" ] || fail "cpack made no tarn_*.deb"

dpkg-deb --info "$deb" >"$dir/info.log"
depends=$(sed -n 's/^ Depends: //p' "$dir/info.log")
for package in libqt6widgets6 libqt6dbus6 libqt6network6 libudev1 libicu72 zlib1g libc6 \
  fonts-noto-color-emoji fonts-font-awesome; do
  [[ ", $depends," == *", $package "* || ", $depends," == *", $package,"* ]] ||
    fail "Depends lacks $package: $depends"
done
grep -q '^ Package: tarn$' "$dir/info.log" || fail "the package is not named tarn"
dpkg-deb --info "$deb" postinst | grep -q 'udevadm trigger' || fail "no postinst applying the rule"

dpkg-deb --contents "$deb" >"$dir/contents.log"
for file in usr/bin/Tarn usr/bin/tarn usr/libexec/tarn/tarn-emulator usr/libexec/tarn/tarn-nowplaying \
  usr/share/applications/tarn.desktop usr/share/icons/hicolor/scalable/apps/tarn.svg \
  usr/lib/udev/rules.d/70-tarn.rules; do
  grep -q " \./$file\$" "$dir/contents.log" || fail "the package lacks /$file"
done
grep -q '^-rwxr-xr-x .* \./usr/bin/Tarn$' "$dir/contents.log" || fail "/usr/bin/Tarn is not executable"
echo "PASS"
