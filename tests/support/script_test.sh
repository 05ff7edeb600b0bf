# Sourced by the shell tests: a private folder in $dir, the processes in
# $pids stopped (SIGTERM, then waited for) and the folder removed at exit,
# and waiting for a line in a log.
dir=$(mktemp -d "${TMPDIR:-/tmp}/tarn-script-test.XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$dir"
}
trap cleanup EXIT

# Says what failed, shows every log of the folder and ends the test.
fail() {
  echo "FAIL: $*" >&2
  for log in "$dir"/*.log; do echo "--- $(basename "$log")"; cat "$log"; done >&2
  exit 1
}

# Starts the emulated device PROGRAM on $dir/device, its commands written to
# descriptor 3, and waits until it reads them.
start_emulator() {
  mkfifo "$dir/commands"
  "$1" --link "$dir/device" <"$dir/commands" >"$dir/emulator.log" 2>&1 &
  pids+=($!)
  exec 3>"$dir/commands"
  wait_for "$dir/emulator.log" "Type tap X Y"
}

# Waits until FILE has a line containing TEXT, for at most SECONDS (30).
wait_for() {
  local file=$1 text=$2 seconds=${3:-30}
  for _ in $(seq $((seconds * 20))); do
    grep -qF -- "$text" "$file" 2>/dev/null && return 0
    sleep 0.05
  done
  fail "no \"$text\" in $(basename "$file") after ${seconds}s"
}
