#!/usr/bin/env bash
# scripts/run with already-built programs: two runs side by side each get
# their own emulated device, print the panel picture's path once, and a
# SIGTERM to each stops its app and its emulator and removes its folder.
# Usage: run_stops_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2
source "$(dirname "$0")/../support/script_test.sh"

for n in 1 2; do
  mkdir -p "$dir/home$n"
  env -u XDG_RUNTIME_DIR -u DISPLAY -u WAYLAND_DISPLAY -u TARN_TEST_RUN -u TARN_DEVICE \
    TMPDIR="$dir" TARN_RUN_BUILD_DIR="$build_dir" QT_QPA_PLATFORM=offscreen \
    ASAN_OPTIONS=detect_leaks=0 XDG_CONFIG_HOME="$dir/home$n/config" \
    XDG_DATA_HOME="$dir/home$n/data" XDG_STATE_HOME="$dir/home$n/state" \
    "$source_dir/scripts/run" </dev/null >"$dir/run$n.log" 2>&1 &
  pids+=($!)
done
for n in 1 2; do wait_for "$dir/run$n.log" "Connected to Tarn 0.6.1" 60; done

link1=$(sed -n 's/^Emulated Tarn, firmware .*, at //p' "$dir/run1.log")
link2=$(sed -n 's/^Emulated Tarn, firmware .*, at //p' "$dir/run2.log")
[ -n "$link1" ] && [ "$link1" != "$link2" ] || fail "the runs share the link \"$link1\""
case "$link1" in "$dir"/tarn-run.*/*) ;; *) fail "the link $link1 is not in a folder of its own" ;; esac
for n in 1 2; do
  [ "$(grep -c 'panel.png' "$dir/run$n.log")" -eq 1 ] || fail "the picture's path is not printed once"
done

for n in 1 2; do
  pid=${pids[$((n - 1))]}
  children=$(pgrep -P "$pid" | tr '\n' ' ')
  [ "$(echo "$children" | wc -w)" -ge 2 ] || fail "run $n has no app and emulator: $children"
  kill -TERM "$pid"
  for _ in $(seq 400); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$pid" 2>/dev/null && fail "run $n is still running 20 s after SIGTERM"
  status=0
  wait "$pid" || status=$?
  [ "$status" -eq 143 ] || fail "run $n ended with $status after SIGTERM"
  for child in $children; do
    kill -0 "$child" 2>/dev/null && fail "process $child of run $n is still running"
  done
done
[ ! -e "$(dirname "$link1")" ] || fail "the folder of $link1 is left behind"
pids=()
echo "PASS"
