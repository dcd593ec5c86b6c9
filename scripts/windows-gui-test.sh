#!/usr/bin/env bash
# The Windows desktop program under wine on a virtual X display (Xvfb, a wine desktop, the zh_TW
# locale, ANSI code page 950), after scripts/windows-build.sh has built it:
#   1. win_gui_tests.exe: the window, its pages and dialogs in the test process, and every dialog's
#      texts measured against their controls in each language (again at 96 and 144 dpi at the end);
#   2. VekUtility.exe end to end, its program folder under a Chinese name, on a bench with a foreign
#      USB serial device (COM5, the first in the serial port map): the window comes up with an
#      empty port list; the simulated unit's COM7 is plugged in (and announced, as Windows does)
#      and shows up selected, a second unit on COM3 joins the list; another program's
#      `VekUtility.exe --send "path,port"`, started in a Chinese folder with the database's path
#      relative to it, starts an update (the path made absolute and carried in Big5) whose first
#      transfer the unit refuses; the replug dialog asks to unplug and plug in again, the unit
#      comes back in another socket as COM8, and the second run, on COM8, ends in
#      "更新成功，請拔除主機！" with the database's pieces in the unit, COM8 selected and no work
#      files left; a command for a port that is not listed and malformed commands are refused and
#      start nothing; started as from Explorer (no console, no standard handles) the program
#      answers in a message box; the window closes when asked.
# The installer, with the desktop program and its Start-menu shortcut, is checked by
# scripts/windows-test.sh (tests/windows/installer_test.sh).
# The wine prefix and the simulated units come from scripts/windows-env.sh.
#   scripts/windows-gui-test.sh            (VEK_WIN_BUILD_DIR overrides build-win)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${VEK_WIN_BUILD_DIR:-$root/build-win}

readonly tests_timeout_s=300  # win_gui_tests.exe as a whole
readonly window_up_s=60       # the window shows (the first wine desktop start takes longest)
readonly update_s=180         # --send to the success box
readonly success="更新成功，請拔除主機！"
readonly update_caption="更新資料庫"

[ -f "$build/app_win32/VekUtility.exe" ] || { echo "windows-gui-test: run scripts/windows-build.sh first" >&2; exit 1; }
# shellcheck source=scripts/windows-env.sh
source scripts/windows-env.sh
# shellcheck source=scripts/lib/windows-gui.sh
source scripts/lib/windows-gui.sh

fail() {
  echo "windows-gui-test: FAIL: $*" >&2
  exit 1
}
step() {
  echo "windows-gui-test: $* ($SECONDS s)"
}

gui_install_packages
win_build_helpers
gui_start_display
win_start_wine
gui_prepare_prefix

step "the window's tests"
"${wine_locale[@]}" timeout "$tests_timeout_s" wine "$build/app_win32/tests/win_gui_tests.exe" </dev/null ||
  fail "win_gui_tests.exe"

step "the window opens before the unit is plugged in"
work=$run_dir/gui
program=$work/程式資料夾
mkdir -p "$work/資料庫" "$work/flash" "$program"
db=$work/資料庫/測速資料.bin
"$mkdb" "$db" --g1 4 --g2 4 --records 2000 --seed 5 >/dev/null
gui_system unplug
# A phone or GPS mouse on the bench: the first USB serial device in the serial port map, never
# listed as a unit.
gui_system plug COM5 foreign || fail "cannot plug in the foreign serial device"
title=$(gui_title)
# Wine's exception channel: a fault in a window procedure called from another process is caught
# and dropped there, so only this log shows it.
WINEDEBUG=-all,+seh gui_start_app --work-dir "$(win_path "$program")"
gui_driver wait-window "$title" "$window_up_s" >/dev/null || fail "no window titled \"$title\""
gui_driver wait-text "$title" 1001 "$update_caption" 10 || fail "the Update button's caption"
[ -z "$(gui_driver text "$title" 1000)" ] || fail "a port is selected with no unit plugged in"

step "the unit on COM7 is plugged in while the window is open"
# The unit refuses the first data frame twice: the first transfer fails and the replug dialog
# leads to a second run, which gets through.
win_start_unit 7 --flash "$work/flash" --refuse-frame 1:2
gui_driver plug COM7 || fail "cannot plug in the fake unit port"
gui_driver wait-text "$title" 1000 COM7 10 || fail "the port list does not show COM7 selected"
gui_driver plug COM3 || fail "cannot plug in a second unit port"
sleep 3
[ "$(gui_driver text "$title" 1000)" = COM7 ] || fail "a second unit took the selection from COM7"

step "another program sends junk in the window's private messages"
# Zero, guessed sequence numbers, addresses in the program and random numbers: none may make the
# window call anything, and the update below still runs.
gui_driver junk "$title" 100 >/dev/null || fail "the window did not answer the junk messages"
expect_no_faults() {
  local faults
  faults=$(grep -E "code=(c0000005|c000001d|c0000096|c00000fd|c0000094|80000002|c0000006|c0000409)" \
    "$run_dir/app.log" | head -n 5 || true)
  [ -z "$faults" ] || fail "faults in the program $1: $faults"
}
expect_no_faults "after the junk messages"

step "another program sends the port-number command"
# What --send says about a refused command goes to the run folder's log.
send() {
  gui_driver run 60 "$(win_path "$gui_app")" --send "$1" >/dev/null 2>>"$run_dir/send.log"
}
gui_driver run-in "$(win_path "$work/資料庫")" 60 "$(win_path "$gui_app")" --send "測速資料.bin,7" >/dev/null \
  2>>"$run_dir/send.log" || fail "the window refused a well-formed command with a relative path"
gui_driver answer-box VekUtility "DB 上傳失敗,請重試,請洽經銷商" "$update_s" || fail "the first transfer did not fail"
step "the replug dialog after the failed transfer"
gui_driver wait-dialog-text "請拔除USB線" 20 || fail "no replug dialog asking to unplug"
gui_driver unplug COM7
gui_driver wait-dialog-text "請插入USB線" 20 ||
  fail "the replug dialog did not see the unit go while another USB serial device stayed plugged in"
# Plugged into another socket: the same unit as COM8.
ln -sfn "$(readlink "$dosdevices/com7")" "$dosdevices/com8"
gui_driver plug COM8 || fail "cannot plug in the fake unit port again"
gui_driver answer-box VekUtility "$success" "$update_s" || fail "the update did not end in the success box"
gui_driver wait-text "$title" 1001 "$update_caption" 10 || fail "the window is not idle after the update"
[ "$(gui_driver text "$title" 1000)" = COM8 ] || fail "the port list does not show COM8, where the unit came back"
"${wine_locale[@]}" timeout 60 wine "$build/cli/vekutil.exe" pieces "$(win_path "$db")" --index \
  --out "$(win_path "$work/pieces")" >"$work/pieces.out" 2>&1 </dev/null || fail "vekutil pieces: $(cat "$work/pieces.out")"
for piece in FF00.bin FF02.bin; do
  cmp -s "$work/flash/$piece" "$work/pieces/$piece" || fail "the unit's $piece is not the database's"
done
cmp -s "$work/flash/FF01.bin" "$work/pieces/FF01.bin" || cmp -s "$work/flash/FF01.bin" "$work/pieces/Index.bin" ||
  fail "the unit's FF01.bin is neither the database's FF01.bin nor its Index.bin"
leftovers=$(find "$program" -mindepth 1 -maxdepth 1 ! -name VekConfig.ini -printf '%f ')
[ -z "$leftovers" ] || fail "work files left in the program folder: $leftovers"

step "a command for a port that is not listed, and malformed commands, start nothing"
flash_before=$(cd "$work/flash" && sha1sum ./* | sha1sum)
: >"$run_dir/send.log"
send "$(win_path "$db"),9" && fail "the window took a command for port 9"
grep -q "port 9 is not listed; units are listed on COM3, COM8" "$run_dir/send.log" ||
  fail "the refusal does not name the ports: $(cat "$run_dir/send.log")"
[ "$(gui_driver text "$title" 1000)" = COM8 ] || fail "a refused command changed the selection"
too_long=$(win_path "$work/$(printf 'a%.0s' $(seq 1 300)).bin"),7
for command in "no port number" "$(win_path "$db")," "$(win_path "$work/d,b.bin"),7" ",7" "$too_long"; do
  if send "$command"; then
    fail "the window took \"$command\""
  fi
done
gui_driver no-box VekUtility 2 || fail "a malformed command showed a box"
gui_driver no-box "錯誤" 0 || fail "a malformed command showed an error box"
[ -z "$(gui_driver text "$title" 1143)" ] || fail "a malformed command started a run: $(gui_driver text "$title" 1143)"
gui_driver enabled "$title" 1001 || fail "the Update button is locked after malformed commands"
[ "$(cd "$work/flash" && sha1sum ./* | sha1sum)" = "$flash_before" ] || fail "the unit was written to"

step "started from Explorer, the program answers in a message box"
# Without a console or standard handles to write into, what the program says comes up in a box
# captioned with its name; it waits there until answered.
version=$(sed -n 's/^!define VEK_VERSION "\(.*\)"$/\1/p' "$build/version.nsh")
alone() {
  local expected_status=$1 text=$2 pid status=0
  shift 2
  gui_driver run-alone 60 "$(win_path "$gui_app")" "$@" >/dev/null 2>&1 &
  pid=$!
  gui_driver answer-box VekUtility "$text" 30 || fail "no box for $*"
  wait "$pid" || status=$?
  [ "$status" = "$expected_status" ] || fail "$* ended with $status, not $expected_status"
}
alone 0 "VekUtility $version" --version
alone 1 "*" --send "no port number"

expect_no_faults "during the run"

step "the window closes when asked"
gui_driver close "$title" || fail "cannot close the window"
gui_driver gone "$title" 20 || fail "the window did not close"
gui_system unplug
rm -f "$dosdevices/com8"

step "every dialog's texts fit in every language at 96 and 144 dpi"
# The window's tests ran at the prefix's 108 dpi; the dialogs' measurements again at 100 % and 150 %.
for dpi in 96 144; do
  gui_set_dpi "$dpi"
  VEK_EXPECT_DPI=$dpi "${wine_locale[@]}" timeout "$tests_timeout_s" wine "$build/app_win32/tests/win_gui_tests.exe" \
    --gtest_filter='*DialogFit*' </dev/null || fail "win_gui_tests.exe at $dpi dpi"
done
gui_set_dpi 108

step "passed"
