#!/usr/bin/env bash
# vekutil update --all against four simulated units found through a fake sysfs tree: the database
# downloaded once and installed in all four; a unit that refuses a frame leaves the others updated
# and is named in the summary without a replug; a failed download touches no unit.
set -u
vekutil=$1 sim=$2 mkdb=$3 dbserver=$4
work=$(mktemp -d)
ports=(ttyACM7 ttyACM8 ttyACM9 ttyACM10)
. "$(dirname "$0")/sim_units.sh"

holds_database() { [ -s "$work/flash/$1/FF00.bin" ] && [ -s "$work/flash/$1/FF01.bin" ] && [ -s "$work/flash/$1/FF02.bin" ]; }

mkdir -p "$work/sys" "$work/dev" "$work/server" "$work/program"
export VEK_SYSFS_ROOT="$work/sys" VEK_DEV_DIR="$work/dev"
"$mkdb" "$work/db.bin" --g1 4 --g2 4 --records 500 --seed 5 >/dev/null || fail "vek-mkdb"
start_server
for port in "${ports[@]}"; do start_sim "$port"; done

# All four from one download.
"$vekutil" --work-dir "$work/program" update --all --host "127.0.0.1:$server_port" \
  --ca-file "$work/server/ca.pem" </dev/null >"$work/out" 2>"$work/err"
[ $? -eq 0 ] || fail "update --all failed: $(cat "$work/out" "$work/err")"
[ "$(grep -c 'GET /ftp/SCDB/TW_ULDB.bin 200' "$work/server.out")" -eq 1 ] || fail "not downloaded once: $(cat "$work/server.out")"
for port in "${ports[@]}"; do
  holds_database "$port" || fail "$port lacks a piece: $(ls "$work/flash/$port")"
  grep -q "^$port  *VK5A-$port  *updated$" "$work/out" || fail "no summary line for $port: $(cat "$work/out")"
done
grep -q "^port  *device id  *result$" "$work/out" || fail "no summary heading: $(cat "$work/out")"
[ -z "$(ls "$work/program")" ] || fail "work files left: $(ls -R "$work/program")"

# One unit refuses the first frame of its first piece twice: the other three are still updated.
# The program folder holds files of the user's named like pieces: each unit's run cuts its own in a
# folder of its own, so they stay as they were.
for port in "${ports[@]}"; do start_sim "$port"; done
start_sim ttyACM8 --refuse-frame 1:2
for name in FF00.bin FF01.bin FF02.bin Index.bin; do echo "the user's $name" >"$work/program/$name"; done
"$vekutil" --work-dir "$work/program" update --all --file "$work/db.bin" </dev/null >"$work/out" 2>"$work/err"
[ $? -eq 1 ] || fail "a failed unit must exit 1"
for port in ttyACM7 ttyACM9 ttyACM10; do
  holds_database "$port" || fail "$port was not updated beside the failed unit"
  grep -q "^$port  *VK5A-$port  *updated$" "$work/out" || fail "no summary line for $port: $(cat "$work/out")"
done
grep -q '^ttyACM8  .*did not take FF00.bin.*run `vekutil update --port ttyACM8` again$' "$work/out" ||
  fail "the summary does not name the failed port: $(cat "$work/out")"
grep -q "請拔除USB線" "$work/out" "$work/err" && fail "a replug prompt: $(cat "$work/out")"
for name in FF00.bin FF01.bin FF02.bin Index.bin; do
  [ "$(cat "$work/program/$name")" = "the user's $name" ] || fail "the user's $name was touched"
  rm "$work/program/$name"
done
[ -z "$(ls "$work/program")" ] || fail "work files left: $(ls -R "$work/program")"

# A download that fails (nothing listens on the server's port any more) touches no unit.
kill "$server_pid"; wait "$server_pid" 2>/dev/null; server_pid=
for port in "${ports[@]}"; do start_sim "$port"; done
"$vekutil" --work-dir "$work/program" update --all --host "127.0.0.1:$server_port" \
  --ca-file "$work/server/ca.pem" </dev/null >"$work/out" 2>"$work/err"
[ $? -eq 1 ] || fail "a failed download must exit 1"
tail -n 1 "$work/err" | grep -q "update server 127.0.0.1:$server_port could not be reached" || fail "last line: $(tail -n 1 "$work/err")"
for port in "${ports[@]}"; do
  grep -q "PROY" "$work/$port.log" && fail "$port was touched: $(cat "$work/$port.log")"
done

"$vekutil" update --all --port ttyACM7 >/dev/null 2>&1
[ $? -eq 2 ] || fail "--all with --port must exit 2"
echo "vekutil update --all smoke: 1 passed, 0 failed"
