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

source scripts/lib/rehearsal.sh
rehearsal_begin gui-demo
"$build/tools/mkdb/vek-mkdb" "$work/server/TW_ULDB.bin" --g1 16 --g2 16 --records 30000 >/dev/null
rehearsal_start_server "$work/server/TW_ULDB.bin"
rehearsal_start_unit --files FF00:1,FF01:2,FF02:3
rehearsal_write_settings

echo "gui-demo: unit on ttyACM7 ($(cat "$work/sim.out")), update server https://127.0.0.1:$server_port"
"$build/app/VekUtility" --work-dir "$work/program" "$@"
