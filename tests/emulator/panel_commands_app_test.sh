#!/usr/bin/env bash
# tarn-emulator driven through its standard input against the real app: a tap
# on the first key of the home grid (a media key) comes back as a HID report,
# a swipe to the left turns to the next page, a bad command gets one line.
# Usage: panel_commands_app_test.sh EMULATOR APP
set -euo pipefail
emulator=$1
app=$2
source "$(dirname "$0")/../support/script_test.sh"

mkfifo "$dir/commands"
"$emulator" --link "$dir/device" <"$dir/commands" >"$dir/emulator.log" 2>"$dir/errors.log" &
pids+=($!)
exec 3>"$dir/commands"
wait_for "$dir/emulator.log" "Type tap X Y"

env -u TARN_TEST_RUN -u TARN_DEVICE -u XDG_RUNTIME_DIR \
  XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/data" XDG_STATE_HOME="$dir/state" \
  QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 \
  "$app" --device "$dir/device" </dev/null >"$dir/app.log" 2>&1 &
pids+=($!)
wait_for "$dir/app.log" "Connected to Tarn 0.6.1" 60
wait_for "$dir/emulator.log" "The app accepted the hello"
wait_for "$dir/emulator.log" "Page 1 of "

echo "tap 60 70" >&3
wait_for "$dir/emulator.log" "HID consumer report: keys"

# The app sends the neighbour pages after the page itself; until the next page
# is held there, a swipe is only a touch, which the app leaves to the device.
for _ in $(seq 20); do
  echo "swipe left" >&3
  sleep 0.5
  grep -q "The device slid to the next page" "$dir/emulator.log" && break
done
wait_for "$dir/emulator.log" "The device slid to the next page (generation 1)"
wait_for "$dir/emulator.log" "Page 2 of "

echo "tap 480 1" >&3
wait_for "$dir/errors.log" "tarn-emulator: tap needs X from 0 to 479 and Y from 0 to 319"
[ "$(wc -l <"$dir/errors.log")" -eq 1 ] || fail "more than the one error line"
! grep -q "PING" "$dir/emulator.log" || fail "pings printed without --verbose"
echo "PASS"
