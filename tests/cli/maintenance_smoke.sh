#!/usr/bin/env bash
# vekutil's maintenance commands against the simulated unit, found through a fake sysfs tree as a
# user's unit would be: the readings, a change of two settings read back, values the unit would
# not keep refused before anything is sent, a Big5 code shown and set, settings not named sent back
# as the unit's bytes, a folder of names the unit cannot take refused whole, a voice upload of three
# files with its listing, and a format that asks first and then empties the unit.
set -u
vekutil=$1 sim=$2
work=$(mktemp -d)
sim_pid=
fail() { echo "FAIL: $*" >&2; exit 1; }
cleanup() { [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

start_sim() {
  [ -n "$sim_pid" ] && { kill "$sim_pid"; wait "$sim_pid" 2>/dev/null; }
  rm -rf "$work/sys" "$work/dev" "$work/flash"; mkdir -p "$work/sys" "$work/dev" "$work/flash"
  "$sim" --sysfs-root "$work/sys" --dev-dir "$work/dev" --name ttyACM7 --link-state 1 \
    --flash "$work/flash" --files FF00:1,FF01:2,FF02:3 "$@" >/dev/null 2>&1 &
  sim_pid=$!
  for _ in $(seq 100); do [ -e "$work/dev/ttyACM7" ] && return 0; sleep 0.05; done
  fail "simulator did not start"
}

vek() { "$vekutil" --work-dir "$work/program" "$@" </dev/null; }

export VEK_SYSFS_ROOT="$work/sys" VEK_DEV_DIR="$work/dev"
start_sim --main-fw 1.4.0.2

out=$(vek params 2>&1) || fail "params failed: $out"
[ "$(grep -c ': ' <<<"$out")" -ge 15 ] || fail "params shows fewer than fifteen readings: $out"
grep -qx "UTC 補償值: 8" <<<"$out" || fail "no UTC offset: $out"
grep -qx "測速照相速限: 100" <<<"$out" || fail "no camera limit: $out"
grep -qx "測速照像資料庫版本: 202312010042" <<<"$out" || fail "no database version: $out"

out=$(vek params set --utc -8 --camera-limit 120 2>&1) || fail "params set failed: $out"
grep -q "參數設定完成" <<<"$out" || fail "no confirmation: $out"
grep -qx "UTC 補償值: -8" <<<"$out" || fail "the sent offset is not printed: $out"
out=$(vek params 2>&1) || fail "params after the set failed: $out"
grep -qx "UTC 補償值: -8" <<<"$out" || fail "the offset did not change: $out"
grep -qx "測速照相速限: 120" <<<"$out" || fail "the camera limit did not change: $out"
grep -qx "AM 速限: 60" <<<"$out" || fail "a setting not named changed: $out"

# Values the unit would not keep are usage errors, before anything is sent.
for bad in "--am-limit 10" "--camera-limit 255" "--utc 14" "--alarm 24:00" "--id ABCDEFGHIJKLMNOPQRST" ""; do
  # shellcheck disable=SC2086
  out=$(vek params set $bad 2>&1)
  [ $? -eq 2 ] || fail "params set $bad must exit 2: $out"
  grep -q "請稍候" <<<"$out" && fail "params set $bad talked to the unit: $out"
done

# A unit whose code is Big5 and whose settings no write would choose: the code shows as text, and a
# change of one setting sends every other one back as the unit's own bytes.
start_sim --main-fw 1.4.0.2 --device-id $'\xa5\x78\xa5\x5f01' --params 0,3,25,61,1,-5,11,1,10,255
out=$(vek params 2>&1) || fail "params of a Big5 unit failed: $out"
grep -qx "裝置辨識碼: 台北01" <<<"$out" || fail "the code is not shown from Big5: $out"
out=$(vek --trace params set --function simple 2>&1) || fail "params set --function failed: $out"
own_id="A578A55F3031$(printf '00%.0s' $(seq 14))"
grep -q "\$PROY104,64,${own_id}0003193D03850B01000A00FF\*" <<<"$out" ||
  fail "settings not named did not go back as the unit's bytes: $(grep PROY104 <<<"$out")"
grep -qx "測速照相速限: 255" <<<"$out" || fail "what was sent is not printed: $out"
grep -qx "裝置辨識碼: 台北01" <<<"$out" || fail "the sent code is not printed as text: $out"
out=$(vek --trace params set --id 台北市信義區測速照1 2>&1) || fail "params set --id in Big5 failed: $out"
grep -q '\$PROY104,64,A578A55FA5ABAB48B871B0CFB4FAB374B7D33100' <<<"$out" ||
  fail "the code did not go in Big5: $(grep PROY104 <<<"$out")"
for bad in "台北☃" "台北,01" "台北市信義區測速照相"; do
  out=$(vek params set --id "$bad" 2>&1)
  [ $? -eq 2 ] || fail "params set --id $bad must exit 2: $out"
  grep -q "請稍候" <<<"$out" && fail "params set --id $bad talked to the unit: $out"
done
start_sim --main-fw 1.4.0.2

# Names the unit cannot take: nothing of the folder is sent and the listing stays.
mkdir -p "$work/badvoice" "$work/program"
for name in 0001.bin 測速照相.bin "hello world.bin" 01.bin 10000.bin; do printf 'voice' >"$work/badvoice/$name"; done
printf '00FF.bin,3\r\n' >"$work/program/DBInfo.txt"
out=$(vek voice-upload "$work/badvoice" 2>&1)
[ $? -eq 1 ] || fail "a folder with names the unit cannot take must exit 1: $out"
for name in 測速照相.bin "hello world.bin" 01.bin 10000.bin; do
  grep -q "^$name：" <<<"$out" || fail "$name is not named: $out"
done
[ -z "$(ls "$work/flash")" ] || fail "files of a refused folder were sent: $(ls "$work/flash")"
[ "$(cat "$work/program/DBInfo.txt")" = "$(printf '00FF.bin,3\r')" ] || fail "the listing changed"

# Three voice files and a file that is none; an earlier, longer listing leaves no tail.
mkdir -p "$work/voice" "$work/program"
printf 'first voice' >"$work/voice/0001.bin"
head -c 10000 /dev/zero | tr '\0' 'v' >"$work/voice/0002.bin"
printf 'third' >"$work/voice/0003.bin"
printf 'notes' >"$work/voice/readme.txt"
head -c 300 /dev/zero | tr '\0' 'x' >"$work/program/DBInfo.txt"
out=$(vek voice-upload "$work/voice" 2>&1) || fail "voice-upload failed: $out"
grep -q "語音檔上傳完成" <<<"$out" || fail "no completion: $out"
grep -q "3 / 3" <<<"$out" || fail "no count: $out"
for f in 0001 0002 0003; do
  cmp -s "$work/voice/$f.bin" "$work/flash/$f.bin" || fail "$f.bin did not reach the unit intact"
done
[ "$(cat "$work/program/DBInfo.txt")" = "$(printf '0001.bin,11\r\n0002.bin,10000\r\n0003.bin,5\r')" ] ||
  fail "DBInfo.txt: $(od -c "$work/program/DBInfo.txt" | head)"

mkdir -p "$work/empty"
out=$(vek voice-upload "$work/empty" 2>&1)
[ $? -eq 1 ] || fail "an empty folder must exit 1"
grep -q "選取的資料夾沒有語音檔案!!" <<<"$out" || fail "no empty-folder message: $out"

# Without a terminal to ask on, format wants --yes.
vek format >"$work/out" 2>&1
[ $? -eq 2 ] || fail "format without --yes and without a terminal must exit 2"
[ -n "$(ls "$work/flash")" ] || fail "format without --yes erased the unit"
out=$(vek format --yes 2>&1) || fail "format --yes failed: $out"
grep -q "格式化完成" <<<"$out" || fail "no format message: $out"
[ -z "$(ls "$work/flash")" ] || fail "the unit still holds: $(ls "$work/flash")"

# The old firmware has no alarm: asking for one is a usage error, and nothing is written.
start_sim --main-fw 1.0.0.3
out=$(vek params 2>&1) || fail "params on the old firmware failed: $out"
grep -qx "Alarm Hour: N/A" <<<"$out" || fail "no N/A under the old firmware: $out"
out=$(vek params set --alarm 07:30 2>&1)
[ $? -eq 2 ] || fail "an alarm for the old firmware must exit 2: $out"
echo "vekutil maintenance smoke: 1 passed, 0 failed"
