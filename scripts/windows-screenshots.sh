#!/usr/bin/env bash
# Pictures of the Windows desktop program under wine on a virtual X display, updating a simulated
# unit, after scripts/windows-build.sh has built it, in each of its languages (LANG: zh_TW, zh_CN,
# en; the program started with --lang LANG): idle-LANG.png (the window shown), transfer-LANG.png
# (halfway through the largest piece), success-LANG.png (the success box over the window); then
# from the window in advanced mode advanced-LANG.png (the update page with its further controls),
# params-LANG.png (the device parameter page with what it read from the unit), config-LANG.png (the
# parameter dialog), voice-LANG.png (the voice file page) and about-LANG.png; then at 144 dpi (150 %,
# the common setting of laptops) advanced-144dpi-LANG.png and config-144dpi-LANG.png, to show that
# the pages and the dialog grow with their font and cut nothing in any language. The Chinese texts
# are drawn with WenQuanYi Zen Hei in the zh_TW locale (scripts/lib/windows-gui.sh).
#
#   scripts/windows-screenshots.sh [OUT]      OUT defaults to <build dir>/screenshots
#   VEK_WIN_BUILD_DIR=build-x scripts/windows-screenshots.sh
#   VEK_SCREENSHOT_LANGS="en zh_TW" scripts/windows-screenshots.sh     some languages only
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${VEK_WIN_BUILD_DIR:-$root/build-win}
out=${1:-$build/screenshots}

readonly window_up_s=60
readonly transfer_s=180  # from --send until halfway through FF02.bin
readonly params_s=60     # the parameter page's reading of the unit
read -r -a languages <<<"${VEK_SCREENSHOT_LANGS:-zh_TW zh_CN en}"
readonly languages
readonly shots=(idle transfer success advanced params config voice about advanced-144dpi config-144dpi)

[ -f "$build/app_win32/VekUtility.exe" ] ||
  { echo "windows-screenshots: run scripts/windows-build.sh first" >&2; exit 1; }
mkdir -p "$out"
out=$(cd "$out" && pwd)
for lang in "${languages[@]}"; do
  for name in "${shots[@]}"; do
    rm -f "$out/$name-$lang.png"
  done
done
# The window in advanced mode at 144 dpi is taller than 768 pixels.
export VEK_GUI_DESKTOP_SIZE=${VEK_GUI_DESKTOP_SIZE:-1280x1024}
# shellcheck source=scripts/windows-env.sh
source scripts/windows-env.sh
# shellcheck source=scripts/lib/windows-gui.sh
source scripts/lib/windows-gui.sh
# shellcheck source=scripts/lib/catalogue.sh
source scripts/lib/catalogue.sh

fail() {
  echo "windows-screenshots: FAIL: $*" >&2
  exit 1
}
# shot NAME WINDOW: NAME-LANG.png
shot() {
  gui_driver shot "$(win_path "$out/$1-$lang.png")" "${@:2}" || fail "no picture $1-$lang.png"
}

gui_install_packages
win_build_helpers
gui_start_display
win_start_wine
gui_prepare_prefix

# One language after the other: the unit, the window, the pictures.
shoot_language() {
  work=$run_dir/screenshots-$lang
  mkdir -p "$work/flash" "$work/program"
  success=$(catalogue_words UpdateSucceeded "$lang")
  config_caption=$(catalogue_words ConfigSettingCaption "$lang")
  sending_ff02=$(catalogue_words SendingFF02 "$lang")
  update_caption=$(catalogue_words UpdateCaption "$lang")
  # A database of about 1 MB, so the transfer shows kilobytes for a while.
  "$mkdb" "$work/TW_DB.bin" --g1 16 --g2 16 --records 30000 >/dev/null
  win_start_unit 7 --link-state 1 --files FF00:1,FF01:2,FF02:3 --flash "$work/flash"
  gui_system plug COM7 || fail "cannot plug in the fake unit port"
  title=$(gui_title)

  gui_start_app --lang "$lang" --work-dir "$(win_path "$work/program")"
  gui_driver wait-window "$title" "$window_up_s" >/dev/null || fail "no window titled \"$title\""
  shot idle "$title"

  # The update started the way another program starts it: the port-number command.
  gui_driver run 60 "$(win_path "$gui_app")" --send "$(win_path "$work/TW_DB.bin"),7" >/dev/null ||
    fail "the window refused the command"
  gui_driver wait-text "$title" 1143 "$sending_ff02" "$transfer_s" || fail "FF02.bin was not sent"
  gui_driver wait-progress "$title" 1051 50 "$transfer_s" || fail "FF02.bin did not get halfway"
  shot transfer "$title"
  gui_driver answer-box VekUtility "$success" "$transfer_s" "$(win_path "$out/success-$lang.png")" "$title" ||
    fail "no success box"
  gui_driver close "$title" || fail "cannot close the window"
  gui_driver gone "$title" 20 || fail "the window did not close"

  # The maintenance pages, from the window in advanced mode.
  gui_start_app --lang "$lang" --advanced --work-dir "$(win_path "$work/program")"
  gui_driver wait-window "$title" "$window_up_s" >/dev/null || fail "no window in advanced mode"
  shot advanced "$title"
  gui_driver page "$title" 1
  gui_driver wait-text "$title" 1064 "" "$params_s" || fail "the parameter page did not read the unit"
  gui_driver enabled "$title" 1027 10 || fail "the parameter page is still busy"
  shot params "$title"
  gui_driver click "$title" 1027
  gui_driver wait-window "$config_caption" 20 >/dev/null || fail "the parameter dialog did not open"
  shot config "$config_caption"
  gui_driver click "$config_caption" 2  # Cancel: nothing is sent
  gui_driver gone "$config_caption" 10 || fail "the parameter dialog did not close"
  gui_driver page "$title" 2
  shot voice "$title"
  gui_driver page "$title" 3
  shot about "$title"
  gui_driver close "$title" || fail "cannot close the window"
  gui_driver gone "$title" 20 || fail "the window did not close"

  # The same window and dialog at 144 dpi: wine starts again to read the setting, and the unit's port
  # is announced again.
  gui_set_dpi 144
  gui_system plug COM7 || fail "cannot plug in the fake unit port at 144 dpi"
  gui_start_app --lang "$lang" --advanced --work-dir "$(win_path "$work/program")"
  gui_driver wait-window "$title" "$window_up_s" >/dev/null || fail "no window at 144 dpi"
  # The first window after wine's restart takes a while to be painted.
  gui_driver wait-text "$title" 1001 "$update_caption" 20 || fail "the window is not ready at 144 dpi"
  sleep 2
  shot advanced-144dpi "$title"
  gui_driver page "$title" 1
  gui_driver wait-text "$title" 1064 "" "$params_s" || fail "the parameter page did not read the unit at 144 dpi"
  gui_driver enabled "$title" 1027 10 || fail "the parameter page is still busy at 144 dpi"
  gui_driver click "$title" 1027
  gui_driver wait-window "$config_caption" 20 >/dev/null || fail "the parameter dialog did not open at 144 dpi"
  shot config-144dpi "$config_caption"
  gui_driver click "$config_caption" 2
  gui_driver gone "$config_caption" 10 || fail "the parameter dialog did not close at 144 dpi"
  gui_driver close "$title" || fail "cannot close the window at 144 dpi"
  gui_driver gone "$title" 20 || fail "the window did not close at 144 dpi"
  gui_set_dpi 108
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
