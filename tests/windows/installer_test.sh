#!/usr/bin/env bash
# VekUtility-setup.exe under wine: a silent install puts vekutil.exe and the desktop program
# VekUtility.exe into Program Files with a Start-menu folder (a shortcut for each) and an entry in
# the list of installed programs, and the installed vekutil runs; the silent uninstall removes all
# of it again. scripts/windows-test.sh sets up the prefix.
#   installer_test.sh SETUP.EXE VERSION
set -euo pipefail
setup=$1 version=$2
: "${WINEPREFIX:?scripts/windows-test.sh sets it}"

# Each step, however it goes wrong, ends within this.
readonly step_timeout_s=120
# The uninstaller copies itself away and runs from there, so it goes on after its starter ended:
# its work is awaited in steps of 100 ms.
readonly uninstall_steps=300
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

readonly folder="$WINEPREFIX/drive_c/Program Files/VekUtility"
readonly menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/VekUtility"
readonly key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\VekUtility'

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
registered() {
  timeout "$step_timeout_s" wine reg query "$key" /reg:64 >/dev/null 2>&1
}

[ -f "$setup" ] || fail "no installer at $setup"
# A leftover of an interrupted run goes first.
if [ -x "$folder/uninstall.exe" ]; then
  timeout "$step_timeout_s" wine "C:\\Program Files\\VekUtility\\uninstall.exe" /S || true
fi

timeout "$step_timeout_s" wine "$setup" /S || fail "the silent install failed"
[ -f "$folder/vekutil.exe" ] || fail "no vekutil.exe in Program Files"
[ -f "$folder/uninstall.exe" ] || fail "no uninstaller"
[ -f "$menu/VekUtility 命令列.lnk" ] || fail "no Start-menu entry: $(ls "$menu" 2>&1)"
# The Windows build always makes the desktop program (app_win32/), and the installer takes it in.
[ -f "$folder/VekUtility.exe" ] || fail "no VekUtility.exe in Program Files"
[ -f "$menu/VekUtility.lnk" ] || fail "no Start-menu shortcut VekUtility.lnk: $(ls "$menu" 2>&1)"
registered || fail "not in the list of installed programs"
# Text-mode output: lines end in CR LF.
# Through a file: a process wine starts on the program's behalf would hold a pipe open.
timeout "$step_timeout_s" wine "C:\\Program Files\\VekUtility\\vekutil.exe" --version </dev/null >"$work/version.out" 2>&1 || true
out=$(tr -d '\r' <"$work/version.out")
[ "$out" = "vekutil $version" ] || fail "the installed vekutil says: $out"

timeout "$step_timeout_s" wine "C:\\Program Files\\VekUtility\\uninstall.exe" /S || fail "the silent uninstall failed"
for ((step = 0; step < uninstall_steps; step++)); do
  [ -e "$folder" ] || [ -e "$menu" ] || break
  sleep 0.1
done
[ ! -e "$folder" ] || fail "left in Program Files: $(ls "$folder")"
[ ! -e "$menu" ] || fail "left in the Start menu: $(ls "$menu")"
registered && fail "still in the list of installed programs"

echo "installer: passed"
