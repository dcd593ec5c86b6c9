#!/usr/bin/env bash
# vekutil.exe under wine, end to end: the update as the user types it, from the loopback HTTPS
# server into the simulated unit on a COM port; the same with the server named in VekConfig.ini
# in a program folder with a Chinese name; the pieces of a database whose path is Chinese; an
# argument that the ANSI code page cannot carry; Ctrl-C in the middle of a transfer (wine hands
# SIGINT to the program as Ctrl-C). scripts/windows-test.sh sets up the units, the server and the
# VEK_TEST_* variables.
#   vekutil_update_test.sh VEKUTIL.EXE
set -euo pipefail
vekutil=$1
: "${VEK_TEST_E2E_PORT:?scripts/windows-test.sh sets it}" "${VEK_TEST_E2E_FLASH:?}" "${VEK_TEST_E2E_DB:?}"
: "${VEK_TEST_SLOW_PORT:?}"
: "${VEK_TEST_HTTPS_PORT:?}" "${VEK_TEST_HTTPS_CA:?}" "${VEK_TEST_RUN_DIR:?}" "${WINEPREFIX:?}"

# One run of vekutil.exe, however it goes wrong, ends within this.
readonly run_timeout_s=120
readonly success="更新成功，請拔除主機！"
# Waits for a transfer to begin, and for an interrupted run to end, in steps of 50 ms.
readonly transfer_start_steps=600
readonly interrupt_end_steps=200

work=$VEK_TEST_RUN_DIR/vekutil-e2e
rm -rf "$work"
mkdir -p "$work"
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# What a folder holds besides VekConfig.ini and the names given.
leftovers() {
  local folder=$1 name
  shift
  local keep=(! -name VekConfig.ini)
  for name in "$@"; do
    keep+=(! -name "$name")
  done
  find "$folder" -mindepth 1 -maxdepth 1 "${keep[@]}" -printf '%f '
}
win_path() {
  local path
  path=$(realpath -m "$1")
  echo "Z:${path//\//\\}"
}
# The program's output goes through a file, never straight into a pipe that the caller reads to its
# end: a process wine starts on the program's behalf (the desktop process, when its hidden window
# is the first window since the last one closed) inherits the program's output and would hold such
# a pipe open long after the program ended.
vek() {
  local status=0
  timeout "$run_timeout_s" wine "$vekutil" "$@" </dev/null >"$work/vek.out" 2>&1 || status=$?
  cat "$work/vek.out"
  return "$status"
}

# The update as the user types it; the program folder is the default one in the user's profile.
out=$(vek update --port "$VEK_TEST_E2E_PORT" --host "localhost:$VEK_TEST_HTTPS_PORT" \
  --ca-file "$VEK_TEST_HTTPS_CA" 2>&1) || fail "update failed: $out"
grep -q "$success" <<<"$out" || fail "no success message: $out"
program=$(find "$WINEPREFIX/drive_c/users" -maxdepth 4 -path "*/AppData/Local/VekUtility" -type d | head -n 1)
[ -n "$program" ] || fail "no program folder under AppData\\Local"
[ -z "$(leftovers "$program")" ] || fail "work files left in $program: $(leftovers "$program")"

# The unit holds the pieces of the served database, cut here from a copy with a Chinese path.
chinese=$work/資料庫
mkdir -p "$chinese"
cp "$VEK_TEST_E2E_DB" "$chinese/測速資料.bin"
vek pieces "$(win_path "$chinese/測速資料.bin")" --index >"$work/pieces.out" 2>&1 ||
  fail "pieces failed: $(cat "$work/pieces.out")"
for piece in FF00.bin FF02.bin; do
  cmp -s "$VEK_TEST_E2E_FLASH/$piece" "$chinese/$piece" || fail "the unit's $piece differs from the database's"
done
# Newer firmware takes Index.bin in the place of FF01.bin.
cmp -s "$VEK_TEST_E2E_FLASH/FF01.bin" "$chinese/FF01.bin" || cmp -s "$VEK_TEST_E2E_FLASH/FF01.bin" "$chinese/Index.bin" ||
  fail "the unit's FF01.bin is neither the database's FF01.bin nor its Index.bin"
grep -q "測速資料.bin\|FF00.bin" "$work/pieces.out" || fail "pieces names no file: $(cat "$work/pieces.out")"

# The server named in VekConfig.ini of a program folder with a Chinese name.
folder=$work/程式資料夾
mkdir -p "$folder"
printf '[Update]\r\nHost=localhost:%s\r\nCaFile=%s\r\n' "$VEK_TEST_HTTPS_PORT" "$VEK_TEST_HTTPS_CA" >"$folder/VekConfig.ini"
rm -f "$VEK_TEST_E2E_FLASH"/*
out=$(vek --work-dir "$(win_path "$folder")" update --port "$VEK_TEST_E2E_PORT" 2>&1) ||
  fail "update with VekConfig.ini failed: $out"
grep -q "$success" <<<"$out" || fail "no success message: $out"
[ -f "$VEK_TEST_E2E_FLASH/FF02.bin" ] || fail "the unit got no FF02.bin"

# In English, chosen by the program folder's setting and by --lang: nothing Chinese in what it says.
printf '[UI]\r\nLanguage=en\r\n' >>"$folder/VekConfig.ini"
rm -f "$VEK_TEST_E2E_FLASH"/*
out=$(vek --work-dir "$(win_path "$folder")" update --port "$VEK_TEST_E2E_PORT" 2>&1) ||
  fail "update in English failed: $out"
grep -q "Update complete. Please unplug the unit." <<<"$out" || fail "no English success message: $out"
out+=$(vek --lang en --work-dir "$(win_path "$work")" update --port COM99 --file "$(win_path "$VEK_TEST_E2E_DB")" 2>&1 || true)
out+=$(vek --lang en --help 2>&1 || true)
if perl -CSD -ne 'BEGIN { $found = 1 } $found = 0 if /[\x{3000}-\x{9FFF}\x{F900}-\x{FAFF}\x{FF00}-\x{FFEF}]/; END { exit $found }' <<<"$out"; then
  fail "Chinese in the English output: $out"
fi
status=0
out=$(vek --lang fr ports 2>&1) || status=$?
[ "$status" -eq 2 ] || fail "an unknown --lang must exit 2, got $status: $out"

# A name that code page 950 cannot carry is refused as a usage error, not turned into another.
status=0
out=$(vek pieces "$(win_path "$work/データ.bin")" 2>&1) || status=$?
[ "$status" -eq 2 ] || fail "an argument outside the code page must exit 2, got $status: $out"
grep -q "code page 950" <<<"$out" || fail "no word of the code page: $out"

# Ctrl-C during a transfer into a slow unit: the run ends cleanly and says the unit needs another
# update. (A second Ctrl-C ends the program at once; two signals sent here in a row may reach it
# as one, so that is left to a person at a console.)
interrupt_update() {
  local folder=$work/interrupted
  mkdir -p "$folder"
  wine "$vekutil" --work-dir "$(win_path "$folder")" update --port "$VEK_TEST_SLOW_PORT" \
    --file "$(win_path "$VEK_TEST_E2E_DB")" </dev/null >"$folder/out" 2>"$folder/err" &
  local pid=$! step
  for ((step = 0; step < transfer_start_steps; step++)); do
    grep -q "FF00.bin 上傳中" "$folder/out" && break
    sleep 0.05
  done
  [ "$step" -lt "$transfer_start_steps" ] || fail "the transfer did not begin: $(cat "$folder/out" "$folder/err")"
  kill -INT "$pid"
  for ((step = 0; step < interrupt_end_steps; step++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  if [ "$step" -ge "$interrupt_end_steps" ]; then
    kill -KILL "$pid"
    fail "vekutil.exe did not end after Ctrl-C"
  fi
  interrupted_status=0
  wait "$pid" || interrupted_status=$?
  interrupted_folder=$folder
}
interrupt_update
[ "$interrupted_status" -eq 1 ] || fail "an interrupted update must exit 1, got $interrupted_status"
tail -n 1 "$interrupted_folder/err" | grep -q "cancelled.*run the update again" ||
  fail "last line: $(tail -n 1 "$interrupted_folder/err")"
[ -z "$(leftovers "$interrupted_folder" out err)" ] ||
  fail "work files left: $(leftovers "$interrupted_folder" out err)"

echo "vekutil.exe end to end: passed"
