#!/usr/bin/env bash
# vekutil.exe update --all under wine: three units on COM3, COM5 and COM12, found through the
# system's device list, each updated from one database in a work folder of its own. COM1 to COM9
# are DOS device names: a file or folder named after such a port would be the port itself, so
# nothing a run makes may be named after its port. scripts/windows-test.sh starts the units and
# sets the VEK_TEST_* variables; the fake device entries come from vek-gui-driver.exe.
#   vekutil_update_all_test.sh VEKUTIL.EXE GUI-DRIVER.EXE
set -euo pipefail
vekutil=$1 driver=$2
: "${VEK_TEST_ALL_PORTS:?scripts/windows-test.sh sets it}" "${VEK_TEST_ALL_FLASH:?}" "${VEK_TEST_E2E_DB:?}"
: "${VEK_TEST_RUN_DIR:?}"

readonly run_timeout_s=180

work=$VEK_TEST_RUN_DIR/vekutil-all
rm -rf "$work"
mkdir -p "$work/program"
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
win_path() {
  local path
  path=$(realpath -m "$1")
  echo "Z:${path//\//\\}"
}
# The fake device entries go whatever happens: the port discovery tests expect none.
trap 'timeout 60 wine "$driver" unplug </dev/null >/dev/null 2>&1 || true' EXIT

read -r -a ports <<<"$VEK_TEST_ALL_PORTS"
for port in "${ports[@]}"; do
  timeout 60 wine "$driver" plug "$port" </dev/null >/dev/null 2>"$work/plug.err" ||
    fail "cannot list $port as a unit: $(cat "$work/plug.err")"
done

status=0
timeout "$run_timeout_s" wine "$vekutil" --work-dir "$(win_path "$work/program")" update --all \
  --file "$(win_path "$VEK_TEST_E2E_DB")" </dev/null >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 0 ] || fail "update --all ended with $status: $(cat "$work/out" "$work/err")"
for port in "${ports[@]}"; do
  flash=$VEK_TEST_ALL_FLASH/$port
  for piece in FF00.bin FF01.bin FF02.bin; do
    [ -s "$flash/$piece" ] || fail "the unit on $port got no $piece: $(cat "$work/out")"
  done
  tr -d '\r' <"$work/out" | grep -q "^$port  .*  updated$" || fail "no summary line for $port: $(cat "$work/out")"
done
tr -d '\r' <"$work/out" | grep -q "3 of 3 units updated" || fail "not all three updated: $(cat "$work/out")"
left=$(find "$work/program" -mindepth 1 -maxdepth 1 ! -name VekConfig.ini -printf '%f ')
[ -z "$left" ] || fail "work files left in the program folder: $left"
echo "vekutil.exe update --all: passed"
