#!/usr/bin/env bash
# VekUtility-setup.exe under wine, both kinds of install:
# - for the current user (silent /S, the default): asks for no elevation (the manifest), puts
#   vekutil.exe and VekUtility.exe (each with the program's icon) under
#   %LOCALAPPDATA%\Programs\VekUtility, shortcuts into the user's Start menu, the entry into the
#   user's list of installed programs (HKCU, with its icon, version, publisher and size), nothing
#   into Program Files or HKLM, and no desktop shortcut unless asked (/DesktopShortcut);
# - while the installed VekUtility.exe runs, a silent install ends with exit code 32 and changes
#   nothing;
# - for all users (/S /AllUsers): Program Files, the common Start menu and HKLM only, even when
#   another folder is asked for with /D=;
# - each silent uninstall removes all of it again, and nothing else.
# scripts/windows-test.sh sets up the prefix.
#   installer_test.sh SETUP.EXE VERSION
set -euo pipefail
setup=$1 version=$2
: "${WINEPREFIX:?scripts/windows-test.sh sets it}"

# Each step, however it goes wrong, ends within this.
readonly step_timeout_s=120
# The uninstaller copies itself away and runs from there, so it goes on after its starter ended:
# its work is awaited in steps of 100 ms.
readonly uninstall_steps=300
# How long the started program is given to be running before the installer meets it.
readonly program_start_s=3
# The installer's exit code while a program of the install folder runs (ERROR_SHARING_VIOLATION).
readonly exit_program_running=32
work=$(mktemp -d)
program_pid=
cleanup() {
  [ -z "$program_pid" ] || kill "$program_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

readonly uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall\VekUtility'

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
wine_quiet() {
  timeout "$step_timeout_s" wine "$@" </dev/null 2>/dev/null
}
# unix_path WINDOWS-PATH
unix_path() {
  wine_quiet winepath -u "$1" | tr -d '\r'
}
# A folder of the user's environment (LOCALAPPDATA, APPDATA, USERPROFILE) as Windows names it.
user_folder() {
  wine_quiet cmd /c echo "%$1%" | tr -d '\r'
}
# registry_value ROOT NAME: the value of the uninstall entry under HKCU or HKLM, empty without one.
registry_value() {
  wine_quiet reg query "$1\\$uninstall_key" /v "$2" /reg:64 | tr -d '\r' |
    sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}
registered() {
  wine_quiet reg query "$1\\$uninstall_key" /reg:64 >/dev/null
}
# uninstall FOLDER WINDOWS-FOLDER: the silent uninstall, awaited until the folder is gone.
uninstall() {
  timeout "$step_timeout_s" wine "$2\\uninstall.exe" /S </dev/null || fail "the silent uninstall from $2 failed"
  for ((step = 0; step < uninstall_steps; step++)); do
    [ -e "$1" ] || break
    sleep 0.1
  done
  [ ! -e "$1" ] || fail "left in $2: $(ls "$1")"
}
has_icon() {
  command -v wrestool >/dev/null || fail "no wrestool (icoutils: scripts/windows-build.sh installs it)"
  wrestool -l --type=14 "$1" 2>/dev/null | grep -q group_icon
}

[ -f "$setup" ] || fail "no installer at $setup"
readonly user_win="$(user_folder LOCALAPPDATA)\Programs\VekUtility"
readonly user_dir="$(unix_path "$(user_folder LOCALAPPDATA)")/Programs/VekUtility"
appdata=$(unix_path "$(user_folder APPDATA)")
profile=$(unix_path "$(user_folder USERPROFILE)")
readonly user_menu="$appdata/Microsoft/Windows/Start Menu/Programs/VekUtility"
readonly desktop_link="$profile/Desktop/VekUtility.lnk"
readonly machine_dir="$WINEPREFIX/drive_c/Program Files/VekUtility"
readonly machine_win='C:\Program Files\VekUtility'
readonly machine_menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/VekUtility"
readonly elsewhere="$WINEPREFIX/drive_c/VekElsewhere"

# Leftovers of an interrupted run go first.
[ ! -f "$user_dir/uninstall.exe" ] || uninstall "$user_dir" "$user_win"
[ ! -f "$machine_dir/uninstall.exe" ] || uninstall "$machine_dir" "$machine_win"
rm -rf "$elsewhere"

# The installer asks Windows for no elevation: the default install is the user's own.
grep -aq 'level="asInvoker"' "$setup" || fail "the installer's manifest asks for elevation"

# --- for the current user -------------------------------------------------------------------------
timeout "$step_timeout_s" wine "$setup" /S </dev/null || fail "the silent per-user install failed"
for program in vekutil.exe VekUtility.exe uninstall.exe; do
  [ -f "$user_dir/$program" ] || fail "no $program in $user_dir"
done
has_icon "$user_dir/VekUtility.exe" || fail "VekUtility.exe carries no icon"
has_icon "$user_dir/vekutil.exe" || fail "vekutil.exe carries no icon"
for link in "VekUtility.lnk" "VekUtility 命令列.lnk" "解除安裝 VekUtility.lnk"; do
  [ -f "$user_menu/$link" ] || fail "no $link in the user's Start menu: $(ls "$user_menu" 2>&1)"
done
[ ! -e "$desktop_link" ] || fail "a desktop shortcut that was not asked for"
[ ! -e "$machine_dir" ] || fail "the per-user install wrote into Program Files"
[ ! -e "$machine_menu" ] || fail "the per-user install wrote into the common Start menu"
registered HKLM && fail "the per-user install wrote into the machine's list of installed programs"
registered HKCU || fail "not in the user's list of installed programs"
icon=$(registry_value HKCU DisplayIcon)
[[ "$icon" == *'\Programs\VekUtility\VekUtility.exe,0' ]] || fail "DisplayIcon is '$icon'"
[ -f "$(unix_path "${icon%,0}")" ] || fail "DisplayIcon names no installed file: $icon"
[ "$(registry_value HKCU DisplayVersion)" = "$version" ] || fail "DisplayVersion is '$(registry_value HKCU DisplayVersion)'"
[ "$(registry_value HKCU Publisher)" = "VekUtility" ] || fail "Publisher is '$(registry_value HKCU Publisher)'"
size=$(registry_value HKCU EstimatedSize)
# In KB: the two programs are more than a megabyte together.
[ -n "$size" ] && [ $((size)) -gt 1000 ] || fail "EstimatedSize is '$size'"
# Text-mode output: lines end in CR LF. Through a file: a process wine starts on the program's
# behalf would hold a pipe open.
timeout "$step_timeout_s" wine "$user_win\\vekutil.exe" --version </dev/null >"$work/version.out" 2>&1 || true
out=$(tr -d '\r' <"$work/version.out")
[ "$out" = "vekutil $version" ] || fail "the installed vekutil says: $out"

# The installed desktop program running: a silent install ends with its own exit code and leaves
# the programs as they were.
mkdir -p "$work/program"
wine "$user_win\\VekUtility.exe" --work-dir "$(wine_quiet winepath -w "$work/program" | tr -d '\r')" \
  </dev/null >"$work/program.out" 2>&1 &
program_pid=$!
sleep "$program_start_s"
kill -0 "$program_pid" 2>/dev/null || fail "the installed VekUtility.exe did not stay running: $(cat "$work/program.out")"
before=$(stat -c %Y "$user_dir/VekUtility.exe")
status=0
timeout "$step_timeout_s" wine "$setup" /S </dev/null || status=$?
[ "$status" -eq "$exit_program_running" ] || fail "an install over the running program ended with $status"
[ "$(stat -c %Y "$user_dir/VekUtility.exe")" = "$before" ] || fail "the running program's file was touched"
kill "$program_pid"
wait "$program_pid" 2>/dev/null || true
program_pid=

# Installed again with the desktop shortcut, then removed with all of it.
timeout "$step_timeout_s" wine "$setup" /S /DesktopShortcut </dev/null || fail "the install after closing failed"
[ -f "$desktop_link" ] || fail "no desktop shortcut with /DesktopShortcut"
uninstall "$user_dir" "$user_win"
[ ! -e "$user_menu" ] || fail "left in the user's Start menu: $(ls "$user_menu")"
[ ! -e "$desktop_link" ] || fail "the desktop shortcut is left"
registered HKCU && fail "still in the user's list of installed programs"

# --- for all users --------------------------------------------------------------------------------
# /D= names another folder: an install for all users goes into Program Files all the same.
timeout "$step_timeout_s" wine "$setup" /S /AllUsers "/D=C:\\VekElsewhere" </dev/null ||
  fail "the silent install for all users failed"
for program in vekutil.exe VekUtility.exe uninstall.exe; do
  [ -f "$machine_dir/$program" ] || fail "no $program in Program Files"
done
[ ! -e "$elsewhere" ] || fail "the install for all users went into C:\\VekElsewhere"
[ ! -e "$user_dir" ] || fail "the install for all users wrote into the user's programs"
[ -f "$machine_menu/VekUtility.lnk" ] || fail "no VekUtility.lnk in the common Start menu: $(ls "$machine_menu" 2>&1)"
[ ! -e "$user_menu" ] || fail "the install for all users wrote into the user's Start menu"
registered HKCU && fail "the install for all users wrote into the user's list of installed programs"
registered HKLM || fail "not in the machine's list of installed programs"
[ "$(registry_value HKLM DisplayIcon)" = "$machine_win\\VekUtility.exe,0" ] ||
  fail "DisplayIcon is '$(registry_value HKLM DisplayIcon)'"
uninstall "$machine_dir" "$machine_win"
[ ! -e "$machine_menu" ] || fail "left in the common Start menu: $(ls "$machine_menu")"
registered HKLM && fail "still in the machine's list of installed programs"

echo "installer: passed"
