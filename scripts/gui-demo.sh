#!/usr/bin/env bash
# Opens the desktop window against a simulated unit, with no hardware and no internet: a
# simulated unit registered as ttyACM7 in a fake sysfs tree, and a local HTTPS server serving a
# generated database as the update server. Press "更新資料庫" to run a whole update.
# Everything lives in a temporary folder that is removed when the window closes.
#
#   scripts/gui-demo.sh [VekUtility options, e.g. --advanced]
#   VEK_BUILD_DIR=build-x scripts/gui-demo.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build=${VEK_BUILD_DIR:-build}

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "gui-demo: no display (DISPLAY or WAYLAND_DISPLAY); see scripts/screenshots.sh for a headless run" >&2
  exit 1
fi

scripts/setup.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target VekUtility vek-sim vek-mkdb vek-dbserver

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/sys" "$work/dev" "$work/program" "$work/server"

# Waits up to $2 seconds for file $1 to be non-empty.
wait_for_output() {
  local i
  for ((i = 0; i < $2 * 10; i++)); do
    [ -s "$1" ] && return 0
    sleep 0.1
  done
  echo "gui-demo: $1 stayed empty for $2 s" >&2
  return 1
}

"$build/tools/mkdb/vek-mkdb" "$work/server/TW_ULDB.bin" --g1 16 --g2 16 --records 30000

"$build/tools/dbserver/vek-dbserver" --file "$work/server/TW_ULDB.bin" --port 0 --cert-dir "$work/server" \
  >"$work/server.out" 2>"$work/server.log" &
pids+=($!)
wait_for_output "$work/server.out" 10
port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/server.out")
[ -n "$port" ] || { echo "gui-demo: the database server did not start" >&2; cat "$work/server.log" >&2; exit 1; }

"$build/tools/sim/vek-sim" --sysfs-root "$work/sys" --dev-dir "$work/dev" --name ttyACM7 \
  --files FF00:1,FF01:2,FF02:3 >"$work/sim.out" 2>"$work/sim.log" &
pids+=($!)
wait_for_output "$work/sim.out" 10

cat >"$work/program/VekConfig.ini" <<EOF
[Comm. Port]
PortNumber=ttyACM7
Baudrate=115200

[Update]
Host=127.0.0.1:$port
CaFile=$work/server/ca.pem
EOF

echo "gui-demo: unit on ttyACM7 ($(cat "$work/sim.out")), update server https://127.0.0.1:$port"
VEK_SYSFS_ROOT="$work/sys" VEK_DEV_DIR="$work/dev" "$build/app/VekUtility" --work-dir "$work/program" "$@"
