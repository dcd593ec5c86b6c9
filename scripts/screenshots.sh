#!/usr/bin/env bash
# Pictures of the desktop window updating a simulated unit, taken on a virtual X display:
# idle.png (window shown), transfer.png (halfway through the largest piece) and success.png (the
# success box); then, from the window in advanced mode, voice.png (the voice file page) and
# params.png (the device parameter page with what it read from the unit). The program itself takes
# no pictures: VekUtility-screenshots (tools/screenshots/), the same window watched from outside,
# saves them into VEK_SCREENSHOT_DIR.
#
#   scripts/screenshots.sh [OUT]        OUT defaults to <build dir>/screenshots
#   VEK_BUILD_DIR=build-x scripts/screenshots.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build=${VEK_BUILD_DIR:-build}
out=${1:-$build/screenshots}

scripts/setup.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target VekUtility VekUtility-screenshots vek-sim vek-mkdb
mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -f "$out"/idle.png "$out"/transfer.png "$out"/success.png "$out"/voice.png "$out"/params.png

source scripts/lib/rehearsal.sh
rehearsal_begin screenshots

# A free display number.
display=99
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
rehearsal_background Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1
rehearsal_wait_for -S "/tmp/.X11-unix/X$display" 10

# A database of about 1 MB, so the transfer shows kilobytes for a while.
"$build/tools/mkdb/vek-mkdb" "$work/TW_DB.bin" --g1 16 --g2 16 --records 30000 >/dev/null
rehearsal_start_unit --link-state 1 --files FF00:1,FF01:2,FF02:3

export DISPLAY=":$display" QT_QPA_PLATFORM=xcb
export VEK_SCREENSHOT_DIR="$out"
shots_app=$build/tools/screenshots/VekUtility-screenshots
rehearsal_background "$shots_app" --work-dir "$work/program" >"$work/gui.log" 2>&1
gui_pid=$!
rehearsal_wait_for -s "$out/idle.png" 20

# Start the update the way another program would: the port-number command.
"$build/app/VekUtility" --send "$work/TW_DB.bin,7"
rehearsal_wait_for -s "$out/success.png" 120
[ -s "$out/transfer.png" ] || echo "screenshots: no transfer.png" >&2
kill "$gui_pid" 2>/dev/null || true
wait "$gui_pid" 2>/dev/null || true

# The maintenance pages, from the window in advanced mode; its own idle picture is not kept.
mkdir -p "$work/advanced"
rehearsal_background env VEK_SCREENSHOT_DIR="$work/advanced" "$shots_app" --advanced \
  --work-dir "$work/program" >"$work/gui-advanced.log" 2>&1
rehearsal_wait_for -s "$work/advanced/params.png" 60
cp "$work/advanced/voice.png" "$work/advanced/params.png" "$out/"

echo "screenshots in $out:"
ls -l "$out"/idle.png "$out"/transfer.png "$out"/success.png "$out"/voice.png "$out"/params.png
