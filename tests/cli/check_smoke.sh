#!/usr/bin/env bash
# vekutil check and update --skip-current against simulated units found through a fake sysfs tree
# and a loopback update server: the server's version from its first 12 bytes (also from a server
# that ignores ranges), both versions and the verdict per unit with the exit codes 3 and 0, a
# current unit left untouched, an older one updated and then current, and the --all summary over
# two current units, an older one and a failing one.
set -u
vekutil=$1 sim=$2 mkdb=$3 dbserver=$4
work=$(mktemp -d)
. "$(dirname "$0")/sim_units.sh"

# json_is_one_document FILE: stdout held exactly one JSON document and nothing else.
json_is_one_document() {
  jq -e -s 'length == 1' "$1" >/dev/null 2>&1 || fail "not one JSON document: $(cat "$1")"
}

mkdir -p "$work/sys" "$work/dev" "$work/server" "$work/program"
export VEK_SYSFS_ROOT="$work/sys" VEK_DEV_DIR="$work/dev"
"$mkdb" "$work/db.bin" --g1 4 --g2 4 --records 500 --seed 5 --year 2024 --month 3 --day 7 --issue 1234 >/dev/null ||
  fail "vek-mkdb"
start_server
server=(--host "127.0.0.1:$server_port" --ca-file "$work/server/ca.pem")
current=(--db-date 2024-03-07 --db-issue 1234)

# An older unit: exit 3, both versions and the verdict; the server was asked for 12 bytes only.
start_sim ttyACM7
"$vekutil" --work-dir "$work/program" check "${server[@]}" </dev/null >"$work/out" 2>"$work/err"
rc=$?
[ $rc -eq 3 ] || fail "check of an older unit must exit 3, not $rc: $(cat "$work/out" "$work/err")"
grep -q "^database: 202403071234 (update server 127.0.0.1:$server_port)$" "$work/out" || fail "no server version: $(cat "$work/out")"
grep -q "^ttyACM7  *VK5A-ttyACM7  *202312010042  *202403071234  *台灣  *needs update$" "$work/out" ||
  fail "no line with both versions and the verdict: $(cat "$work/out")"
grep -q "GET /ftp/SCDB/TW_ULDB.bin 206 bytes=0-11" "$work/server.out" || fail "no range request: $(cat "$work/server.out")"
grep -q "TW_ULDB.bin 200" "$work/server.out" && fail "the whole database was sent: $(cat "$work/server.out")"
grep -qE "PROY(996|999|104|109|997)" "$work/ttyACM7.log" && fail "check wrote to the unit: $(cat "$work/ttyACM7.log")"

# The same against a given file, and a unit without a database needs one.
FILES=FF00:1 start_sim ttyACM7
"$vekutil" --work-dir "$work/program" check --file "$work/db.bin" </dev/null >"$work/out" 2>"$work/err"
rc=$?
[ $rc -eq 3 ] || fail "check of a unit without a database must exit 3, not $rc: $(cat "$work/out" "$work/err")"
grep -q "^database: 202403071234 (file $work/db.bin)$" "$work/out" || fail "no file version: $(cat "$work/out")"
grep -q "^ttyACM7  *VK5A-ttyACM7  *none  *202403071234 .*needs update$" "$work/out" || fail "no line: $(cat "$work/out")"

# ports --json and info --json hold what the plain output says.
"$vekutil" ports --json >"$work/json" || fail "ports --json"
json_is_one_document "$work/json"
jq -e '.units == [{"port": "ttyACM7"}]' "$work/json" >/dev/null || fail "ports --json: $(cat "$work/json")"
"$vekutil" --work-dir "$work/program" info --json </dev/null >"$work/json" 2>"$work/err" || fail "info --json: $(cat "$work/err")"
json_is_one_document "$work/json"
jq -e '.unit.firmware == "2.4.1" and .unit.deviceId == "VK5A-ttyACM7" and .unit.region == "台灣"
       and .unit.holdsDatabase == false and .unit.unitDatabase == null
       and ([.unit.files[] | .listed] == [true, false, false]) and .error == null' "$work/json" >/dev/null ||
  fail "info --json: $(cat "$work/json")"

# A current unit: update --skip-current sends no delete and no file, says so, exits 0.
start_sim ttyACM7 "${current[@]}"
"$vekutil" --work-dir "$work/program" update --skip-current "${server[@]}" </dev/null >"$work/out" 2>"$work/err"
rc=$?
[ $rc -eq 0 ] || fail "update --skip-current of a current unit must exit 0, not $rc: $(cat "$work/out" "$work/err")"
grep -qE "PROY(996|999)" "$work/ttyACM7.log" && fail "a current unit was written: $(grep -E 'PROY(996|999)' "$work/ttyACM7.log" | head)"
grep -q "already holds database 202403071234 (offered: 202403071234); left as it is" "$work/out" ||
  fail "no line saying the unit is current: $(cat "$work/out" "$work/err")"
grep -q "更新成功" "$work/out" && fail "a success message for a unit left alone: $(cat "$work/out")"
"$vekutil" --work-dir "$work/program" check "${server[@]}" </dev/null >"$work/out" 2>"$work/err"
[ $? -eq 0 ] || fail "check of a current unit must exit 0: $(cat "$work/out" "$work/err")"

# A newer unit is current too: never a downgrade.
start_sim ttyACM7 --db-date 2025-01-01 --db-issue 1
"$vekutil" --work-dir "$work/program" update --skip-current --file "$work/db.bin" </dev/null >"$work/out" 2>"$work/err"
[ $? -eq 0 ] || fail "update --skip-current of a newer unit failed: $(cat "$work/out" "$work/err")"
grep -qE "PROY(996|999)" "$work/ttyACM7.log" && fail "a newer unit was written"

# An older unit is updated, and a check after it finds it current (the unit reports the version of
# the header piece it received).
start_sim ttyACM7
"$vekutil" --work-dir "$work/program" update --skip-current "${server[@]}" </dev/null >"$work/out" 2>"$work/err"
rc=$?
[ $rc -eq 0 ] || fail "update --skip-current of an older unit failed ($rc): $(cat "$work/out" "$work/err")"
grep -q "更新成功，請拔除主機！" "$work/out" || fail "no success message: $(cat "$work/out")"
grep -q "PROY999" "$work/ttyACM7.log" || fail "the older unit received nothing"
"$vekutil" --work-dir "$work/program" check "${server[@]}" </dev/null >"$work/out" 2>"$work/err"
rc=$?
[ $rc -eq 0 ] || fail "check after the update must exit 0, not $rc: $(cat "$work/out" "$work/err")"
grep -q "^ttyACM7  *VK5A-ttyACM7  *202403071234  *202403071234 .*current$" "$work/out" || fail "not current: $(cat "$work/out")"

# A server that ignores ranges still gives the version; its transfer is stopped after the header.
start_server --ignore-ranges
server=(--host "127.0.0.1:$server_port" --ca-file "$work/server/ca.pem")
start_sim ttyACM7
"$vekutil" --work-dir "$work/program" check "${server[@]}" </dev/null >"$work/out" 2>"$work/err"
rc=$?
[ $rc -eq 3 ] || fail "check against a server ignoring ranges must exit 3, not $rc: $(cat "$work/out" "$work/err")"
grep -q "^database: 202403071234 " "$work/out" || fail "no version from a server ignoring ranges: $(cat "$work/out")"

# A unit that cannot be checked: exit 1.
stop_sim ttyACM7
"$vekutil" --work-dir "$work/program" check --port "$work/dev/ttyACM99" --file "$work/db.bin" </dev/null >"$work/out" 2>"$work/err"
[ $? -eq 1 ] || fail "check of a missing port must exit 1"

# Four units: two current, one older, one that refuses a frame. --all --skip-current leaves the
# current two alone, updates the older one, names the failing one, and exits 1.
start_server
server=(--host "127.0.0.1:$server_port" --ca-file "$work/server/ca.pem")
start_sim ttyACM7 "${current[@]}"
start_sim ttyACM8 "${current[@]}"
start_sim ttyACM9
start_sim ttyACM10 --refuse-frame 1:2
"$vekutil" --work-dir "$work/program" check --all "${server[@]}" </dev/null >"$work/out" 2>"$work/err"
[ $? -eq 3 ] || fail "check --all with older units must exit 3: $(cat "$work/out" "$work/err")"
# --json: one document holding the same facts as the table.
"$vekutil" --work-dir "$work/program" check --all --json "${server[@]}" </dev/null >"$work/json" 2>"$work/err"
[ $? -eq 3 ] || fail "check --all --json must exit 3 as the table does: $(cat "$work/json" "$work/err")"
json_is_one_document "$work/json"
jq -e '.command == "check" and .database.version == "202403071234" and .exitCode == 3 and (.units | length) == 4' \
  "$work/json" >/dev/null || fail "check --json: $(cat "$work/json")"
while IFS=$'\t' read -r port id unit offered region verdict; do
  [ "$verdict" = needs-update ] && verdict="needs update"
  grep -q "^$port  *$id  *$unit  *$offered  *$region  *$verdict$" "$work/out" ||
    fail "the table and the JSON differ for $port ($id $unit $offered $region $verdict): $(cat "$work/out")"
done < <(jq -r '.units[] | [.port, .deviceId, .unitDatabase, $db, .region, .verdict] | @tsv' \
           --arg db 202403071234 "$work/json")
jq -e '[.units[] | select(.verdict == "current")] | length == 2' "$work/json" >/dev/null ||
  fail "check --json: two units must be current: $(cat "$work/json")"
jq -e '.units[] | select(.port == "ttyACM9") | .firmware == "2.4.1" and .holdsDatabase and .unitDatabase == "202312010042"' \
  "$work/json" >/dev/null || fail "check --json: ttyACM9: $(cat "$work/json")"
"$vekutil" --work-dir "$work/program" update --all --skip-current --json "${server[@]}" </dev/null >"$work/json" 2>"$work/err"
[ $? -eq 1 ] || fail "update --all --json with a failing unit must exit 1: $(cat "$work/json" "$work/err")"
json_is_one_document "$work/json"
jq -e '[.units[] | .result] == ["already-current", "already-current", "updated", "failed"]
       and (.units[3].error | test("did not take FF00.bin")) and .database.version == "202403071234"
       and .exitCode == 1' "$work/json" >/dev/null || fail "update --all --json: $(cat "$work/json")"
for port in ttyACM7 ttyACM8; do
  grep -qE "PROY(996|999)" "$work/$port.log" && fail "the current $port was written (--json)"
done
start_sim ttyACM9
start_sim ttyACM10 --refuse-frame 1:2
"$vekutil" --work-dir "$work/program" update --all --skip-current "${server[@]}" </dev/null >"$work/out" 2>"$work/err"
rc=$?
[ $rc -eq 1 ] || fail "update --all --skip-current with a failing unit must exit 1, not $rc: $(cat "$work/out" "$work/err")"
for port in ttyACM7 ttyACM8; do
  grep -q "^$port  *VK5A-$port  *already current$" "$work/out" || fail "no 'already current' for $port: $(cat "$work/out")"
  grep -qE "PROY(996|999)" "$work/$port.log" && fail "the current $port was written"
done
grep -q "^ttyACM9  *VK5A-ttyACM9  *updated$" "$work/out" || fail "no 'updated' for ttyACM9: $(cat "$work/out")"
grep -q '^ttyACM10  .*did not take FF00.bin.*run `vekutil update --port ttyACM10` again$' "$work/out" ||
  fail "the summary does not name the failing unit: $(cat "$work/out")"
tail -n 1 "$work/err" | grep -q "1 of 4 units not updated" || fail "last line: $(tail -n 1 "$work/err")"

# Without the failing unit: the summary's last line counts both kinds and the exit code is 0.
stop_sim ttyACM10
start_sim ttyACM9
"$vekutil" --work-dir "$work/program" update --all --skip-current "${server[@]}" </dev/null >"$work/out" 2>"$work/err"
[ $? -eq 0 ] || fail "update --all --skip-current must exit 0: $(cat "$work/out" "$work/err")"
grep -q "^vekutil: 1 updated and 2 already current of 3 units$" "$work/out" || fail "summary: $(cat "$work/out")"
"$vekutil" --work-dir "$work/program" check --all "${server[@]}" </dev/null >"$work/out" 2>"$work/err"
[ $? -eq 0 ] || fail "check --all after the update must exit 0: $(cat "$work/out" "$work/err")"
echo "vekutil check smoke: 1 passed, 0 failed"
