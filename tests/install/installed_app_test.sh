#!/usr/bin/env bash
# The install tree: `cmake --install` with DESTDIR lays out the programs, the
# desktop entry, the icon and the udev rule in their places; the installed app,
# started against the installed emulated device with private XDG folders and
# a private session bus, completes the handshake and takes its firmware from
# share/tarn/Firmware and, once Now Playing is near, starts its adapter from
# libexec/tarn.
# Usage: installed_app_test.sh BUILD_DIR
set -euo pipefail
build_dir=$1
source "$(dirname "$0")/../support/script_test.sh"

root="$dir/root"
DESTDIR="$root" cmake --install "$build_dir" --prefix /usr >"$dir/install.log" 2>&1 ||
  fail "cmake --install failed"
usr="$root/usr"
for file in bin/Tarn bin/tarn libexec/tarn/tarn-emulator libexec/tarn/tarn-nowplaying; do
  [ -x "$usr/$file" ] || fail "no program $file in the install tree"
done
for file in share/applications/tarn.desktop share/icons/hicolor/scalable/apps/tarn.svg \
  lib/udev/rules.d/70-tarn.rules; do
  [ -f "$usr/$file" ] || fail "no $file in the install tree"
done
desktop-file-validate "$usr/share/applications/tarn.desktop" >"$dir/validate.log" 2>&1 ||
  fail "desktop-file-validate refuses the installed entry"
exec_line=$(sed -n 's/^Exec=//p' "$usr/share/applications/tarn.desktop")
[ -x "$usr/bin/${exec_line%% *}" ] || fail "the entry starts \"$exec_line\", not a program in bin"

# A firmware image for the install's Firmware folder (no real one ships).
firmware="$usr/share/tarn/Firmware"
mkdir -p "$firmware"
head -c 4096 /dev/zero | tr '\0' '\132' >"$firmware/tarn.bin"
size=$(stat -c %s "$firmware/tarn.bin")
sha=$(sha256sum "$firmware/tarn.bin" | cut -d' ' -f1)
crc=$(gzip -c "$firmware/tarn.bin" | tail -c 8 | head -c 4 | od -An -tu4 | tr -d ' ')
printf '{"version":"9.9.9","size":%s,"sha256":"%s","crc32":%s}\n' "$size" "$sha" "$crc" \
  >"$firmware/manifest.json"

# Which files of the tree the app opens (an exec is an open too).
inotifywait -m -r -e open --format '%w%f' "$usr/share/tarn" "$usr/libexec/tarn" \
  >"$dir/opened.log" 2>"$dir/inotify.log" &
pids+=($!)
wait_for "$dir/inotify.log" "Watches established"

dbus-daemon --session --nofork --address="unix:path=$dir/bus" >"$dir/bus.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -S "$dir/bus" ] && break; sleep 0.05; done
[ -S "$dir/bus" ] || fail "the private session bus did not start"

start_emulator "$usr/libexec/tarn/tarn-emulator"

mkdir -m 700 "$dir/runtime"
env -u TARN_TEST_RUN -u TARN_DEVICE -u DISPLAY -u WAYLAND_DISPLAY \
  XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/data" XDG_STATE_HOME="$dir/state" \
  XDG_RUNTIME_DIR="$dir/runtime" DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/bus" \
  QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 \
  "$usr/bin/Tarn" --device "$dir/device" </dev/null >"$dir/app.log" 2>&1 &
pids+=($!)
wait_for "$dir/app.log" "Connected to Tarn 0.6.1" 60
wait_for "$dir/emulator.log" "The app accepted the hello"
wait_for "$dir/opened.log" "$firmware/tarn.bin"
# Now Playing is read while its page shows or waits beside the one on show.
adapter="$usr/libexec/tarn/tarn-nowplaying"
for _ in $(seq 60); do
  grep -qF "$adapter" "$dir/opened.log" && break
  echo "swipe left" >&3
  sleep 0.5
done
wait_for "$dir/opened.log" "$adapter" 5
echo "PASS"
