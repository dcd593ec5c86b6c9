#!/usr/bin/env bash
# Pictures of the desktop window updating a simulated unit, taken on a virtual X display, in each of
# its languages (LANG: zh_TW, zh_CN, en; the program started with --lang LANG): idle-LANG.png
# (window shown), transfer-LANG.png (halfway through the largest piece) and success-LANG.png (the
# success box); then, from the window in advanced mode, voice-LANG.png (the voice file page) and
# params-LANG.png (the device parameter page with what it read from the unit). The program itself
# takes no pictures: VekUtility-screenshots (tools/screenshots/), the same window watched from
# outside, saves them into VEK_SCREENSHOT_DIR.
#
#   scripts/screenshots.sh [OUT]        OUT defaults to <build dir>/screenshots
#   VEK_BUILD_DIR=build-x scripts/screenshots.sh
#   VEK_SCREENSHOT_LANGS="en zh_TW" scripts/screenshots.sh     some languages only
set -euo pipefail
cd "$(dirname "$0")/.."
build=${VEK_BUILD_DIR:-build}
out=${1:-$build/screenshots}

scripts/setup.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target VekUtility VekUtility-screenshots vek-sim vek-mkdb
mkdir -p "$out"
out=$(cd "$out" && pwd)
read -r -a languages <<<"${VEK_SCREENSHOT_LANGS:-zh_TW zh_CN en}"
readonly languages
readonly shots=(idle transfer success voice params)
for lang in "${languages[@]}"; do
  for name in "${shots[@]}"; do
    rm -f "$out/$name-$lang.png"
  done
done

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
shots_app=$build/tools/screenshots/VekUtility-screenshots

# One language after the other; the tool saves under fixed names, each language in a folder of its
# own, copied out with the language in the name.
shoot_language() {
  local shots_dir=$work/shots-$lang name
  mkdir -p "$shots_dir" "$shots_dir/advanced"
  rehearsal_background env VEK_SCREENSHOT_DIR="$shots_dir" "$shots_app" --lang "$lang" \
    --work-dir "$work/program" >"$work/gui-$lang.log" 2>&1
  gui_pid=$!
  rehearsal_wait_for -s "$shots_dir/idle.png" 20

  # Start the update the way another program would: the port-number command.
  "$build/app/VekUtility" --send "$work/TW_DB.bin,7"
  rehearsal_wait_for -s "$shots_dir/success.png" 120
  [ -s "$shots_dir/transfer.png" ] || echo "screenshots: no transfer.png in $lang" >&2
  kill "$gui_pid" 2>/dev/null || true
  wait "$gui_pid" 2>/dev/null || true

  # The maintenance pages, from the window in advanced mode; its own idle picture is not kept.
  rehearsal_background env VEK_SCREENSHOT_DIR="$shots_dir/advanced" "$shots_app" --lang "$lang" --advanced \
    --work-dir "$work/program" >"$work/gui-advanced-$lang.log" 2>&1
  gui_pid=$!
  rehearsal_wait_for -s "$shots_dir/advanced/params.png" 60
  cp "$shots_dir/advanced/voice.png" "$shots_dir/advanced/params.png" "$shots_dir/"
  # The next language's window takes the port-number command: this one goes first.
  kill "$gui_pid" 2>/dev/null || true
  wait "$gui_pid" 2>/dev/null || true

  for name in "${shots[@]}"; do
    [ -s "$shots_dir/$name.png" ] && cp "$shots_dir/$name.png" "$out/$name-$lang.png"
  done
}

for lang in "${languages[@]}"; do
  shoot_language
done

echo "screenshots in $out:"
for lang in "${languages[@]}"; do
  for name in "${shots[@]}"; do
    ls -l "$out/$name-$lang.png"
  done
done
