#!/usr/bin/env bash
# `cpack -G DEB` makes a package of the install tree: its control data lists
# the runtime libraries' packages, the fonts, the icon theme and Qt's
# platform plugins, and its contents put the programs, the desktop entry, the icons, the AppStream
# metainfo (which appstreamcli accepts) and the udev rule in their places.
# Unpacked into a folder of its own, the installed app, started on an X
# server against the installed emulated device, connects; and every shared
# object it then has mapped, its plugins included, comes from a package the
# package depends on, directly or through others.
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
for package in libqt6widgets6 libqt6dbus6 libqt6network6 libcurl4 libudev1 libicu72 zlib1g libc6 \
  fonts-noto-color-emoji fonts-font-awesome qt6-qpa-plugins \
  adwaita-icon-theme libqt6svg6; do
  [[ ", $depends," == *", $package "* || ", $depends," == *", $package,"* ]] ||
    fail "Depends lacks $package: $depends"
done
grep -q '^ Package: tarn$' "$dir/info.log" || fail "the package is not named tarn"
dpkg-deb --info "$deb" postinst | grep -q 'udevadm trigger' || fail "no postinst applying the rule"

objdump -p "$build_dir/src/app/Tarn" >"$dir/needed.log"
for library in libOpenGL libGLX; do
  grep -q "NEEDED *$library\." "$dir/needed.log" && fail "Tarn links $library, which it does not use"
done
# Loaded with the first web request, so that the idle app does not carry it.
grep -q "NEEDED *libcurl\." "$dir/needed.log" && fail "Tarn links libcurl instead of loading it"

dpkg-deb --contents "$deb" >"$dir/contents.log"
metainfo=usr/share/metainfo/org.tarn.Tarn.metainfo.xml
sizes=(16 22 24 32 48 64 128 256)
icons=()
for size in "${sizes[@]}"; do icons+=("usr/share/icons/hicolor/${size}x${size}/apps/tarn.png"); done
for file in usr/bin/Tarn usr/bin/tarn usr/libexec/tarn/tarn-emulator usr/libexec/tarn/tarn-nowplaying \
  usr/share/applications/tarn.desktop usr/share/icons/hicolor/scalable/apps/tarn.svg \
  "${icons[@]}" "$metainfo" usr/lib/udev/rules.d/70-tarn.rules; do
  grep -q " \./$file\$" "$dir/contents.log" || fail "the package lacks /$file"
done
grep -q '^-rwxr-xr-x .* \./usr/bin/Tarn$' "$dir/contents.log" || fail "/usr/bin/Tarn is not executable"

root="$dir/root"
dpkg-deb -x "$deb" "$root"
appstreamcli validate --no-net "$root/$metainfo" >"$dir/appstream.log" 2>&1 ||
  fail "appstreamcli refuses the metainfo"
for size in "${sizes[@]}"; do
  file "$root/usr/share/icons/hicolor/${size}x${size}/apps/tarn.png" |
    grep -q "PNG image data, $size x $size," || fail "the ${size}x${size} icon is not a PNG of that size"
done

# The unpacked programs, on an X server of their own as on a desktop.
Xvfb -displayfd 4 -nolisten tcp -screen 0 1280x800x24 4>"$dir/display" 2>"$dir/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$dir/display" ] && break; sleep 0.05; done
[ -s "$dir/display" ] || fail "Xvfb did not start"
start_emulator "$root/usr/libexec/tarn/tarn-emulator"
mkdir -m 700 "$dir/runtime"
env -u TARN_TEST_RUN -u TARN_DEVICE -u WAYLAND_DISPLAY -u QT_PLUGIN_PATH \
  DISPLAY=":$(cat "$dir/display")" QT_QPA_PLATFORM=xcb \
  XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/data" XDG_STATE_HOME="$dir/state" \
  XDG_RUNTIME_DIR="$dir/runtime" DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/no-bus" \
  "$root/usr/bin/Tarn" --device "$dir/device" </dev/null >"$dir/app.log" 2>&1 &
app=$!
pids+=($app)
wait_for "$dir/app.log" "Connected to Tarn" 60
wait_for "$dir/emulator.log" "The app accepted the hello"

# Who owns each shared object the app has mapped. dpkg knows a file by the
# path its package ships, which on a merged /usr may lack or have the /usr.
mapped=$(awk '$6 ~ /\.so(\.[0-9]+)*$/ { print $6 }' "/proc/$app/maps" | sort -u)
[ -n "$mapped" ] || fail "no shared objects mapped by the app"
echo "$mapped" >"$dir/mapped.log"
needed=()
while read -r object; do
  owner=$(dpkg -S "$object" 2>/dev/null || dpkg -S "${object#/usr}" 2>/dev/null ||
    dpkg -S "/usr$object" 2>/dev/null) || fail "no package owns $object"
  needed+=("${owner%%:*}")
done <<<"$mapped"

# The package's dependencies and theirs, through what installed packages provide.
declare -A provider closure
while read -r package provides; do
  for name in ${provides//,/ }; do [[ $name == "("* || $name == *")" || $name == "=" ]] || provider[$name]+=" $package"; done
done < <(dpkg-query -W -f='${db:Status-Abbrev} ${Package} ${Provides}\n' | awk '$1 == "ii" { $1 = ""; print }')
names() { sed -e 's/([^)]*)//g' -e 's/:any//g' -e 's/[,|]/ /g'; }
queue=($(dpkg-deb --field "$deb" Depends | names))
while [ ${#queue[@]} -gt 0 ]; do
  next=()
  for name in "${queue[@]}"; do
    [ -n "${closure[$name]:-}" ] && continue
    closure[$name]=1
    for package in ${provider[$name]:-}; do next+=("$package"); done
    next+=($(dpkg-query -W -f='${Depends}, ${Pre-Depends}' "$name" 2>/dev/null | names))
  done
  queue=("${next[@]}")
done
missing=()
for package in $(printf '%s\n' "${needed[@]}" | sort -u); do
  [ -n "${closure[$package]:-}" ] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] ||
  fail "the app maps objects of packages the package does not depend on: ${missing[*]}"
echo "PASS"
