#!/usr/bin/env bash
# vekutil when its reader goes away or its session ends in the middle of an update, against the
# simulated unit and a loopback update server: a pipe closed early (`| head`) does not end the run,
# which installs the whole database; SIGHUP (a closed terminal; a shell and the kernel each send
# one) and SIGTERM end the run as Ctrl-C does, cleaned up: the download and the pieces are gone
# and the last line says that the unit needs another update. A question on a terminal that closes
# counts as answered with no.
set -u
vekutil=$1 sim=$2 mkdb=$3 dbserver=$4
work=$(mktemp -d)
sim_pid= server_pid=
fail() { echo "FAIL: $*" >&2; exit 1; }
cleanup() {
  local pid
  for pid in $sim_pid $server_pid; do kill "$pid" 2>/dev/null; done
  exec 3>&- 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# start_sim [ARGS]: the unit as ttyACM7, keeping what it receives in $work/flash.
start_sim() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid"; wait "$sim_pid" 2>/dev/null; fi
  rm -rf "$work/sys" "$work/dev" "$work/flash"; mkdir -p "$work/sys" "$work/dev" "$work/flash"
  "$sim" --sysfs-root "$work/sys" --dev-dir "$work/dev" --name ttyACM7 --link-state 1 --main-fw 2.4.1 \
    --files FF00:1,FF01:2,FF02:3 --flash "$work/flash" --verbose "$@" >/dev/null 2>"$work/sim.log" &
  sim_pid=$!
  for _ in $(seq 100); do [ -e "$work/dev/ttyACM7" ] && return 0; sleep 0.05; done
  fail "simulator did not start"
}

# The program folder holds nothing but the settings file: no download, no piece, no work folder.
expect_clean_program_folder() {
  local left
  left=$(ls -A "$work/program" | grep -v '^VekConfig.ini$')
  [ -z "$left" ] || fail "$1: left in the program folder: $left"
}

wait_for_line() {  # file pattern
  for _ in $(seq 600); do grep -q "$2" "$1" && return 0; sleep 0.05; done
  fail "no '$2' in $1: $(cat "$1")"
}

mkdir -p "$work/program" "$work/server"
export VEK_SYSFS_ROOT="$work/sys" VEK_DEV_DIR="$work/dev"
"$mkdb" "$work/db.bin" --g1 4 --g2 4 --records 4000 --seed 3 >/dev/null || fail "vek-mkdb"
"$vekutil" pieces "$work/db.bin" --out "$work/expected" --index >/dev/null || fail "reference pieces"
"$dbserver" --file "$work/db.bin" --port 0 --cert-dir "$work/server" >"$work/server.out" 2>/dev/null &
server_pid=$!
for _ in $(seq 100); do grep -q listening "$work/server.out" && break; sleep 0.05; done
server_port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/server.out")
[ -n "$server_port" ] || fail "the database server did not start"
update=("$vekutil" --work-dir "$work/program" update --host "127.0.0.1:$server_port" --ca-file "$work/server/ca.pem")

# The reader of the output goes away after the first line: the run goes on to the end and the unit
# holds the whole database.
start_sim --delay-ms 20
"${update[@]}" </dev/null 2>"$work/err" | head -n 1 >/dev/null
rc=${PIPESTATUS[0]}
[ "$rc" -eq 0 ] || fail "update | head: exit code $rc; $(cat "$work/err")"
cmp -s "$work/flash/FF00.bin" "$work/expected/FF00.bin" || fail "update | head: the unit's FF00 differs"
cmp -s "$work/flash/FF01.bin" "$work/expected/Index.bin" || fail "update | head: the unit's FF01 differs"
cmp -s "$work/flash/FF02.bin" "$work/expected/FF02.bin" || fail "update | head: the unit's FF02 differs"
expect_clean_program_folder "update | head"

# A hang-up (twice, as a closing terminal brings it) and SIGTERM in the middle of a transfer.
for signals in "HUP HUP" "TERM"; do
  start_sim --delay-ms 300
  "${update[@]}" </dev/null >"$work/out" 2>"$work/err" &
  run_pid=$!
  # In the middle of FF01 (sent as Index.bin), file id 65281: the unit holds only FF00.
  wait_for_line "$work/sim.log" 'PROY999,[0-9]*,65281,'
  for signal in $signals; do kill -"$signal" "$run_pid"; done
  wait "$run_pid"
  rc=$?
  [ $rc -eq 1 ] || fail "SIG$signals: exit code $rc"
  tail -n 1 "$work/err" | grep -q "cancelled.*run the update again" || fail "SIG$signals: last line: $(tail -n 1 "$work/err")"
  expect_clean_program_folder "SIG$signals"
  grep -q 'PROY999,[0-9]*,65282,' "$work/sim.log" && fail "SIG$signals: the run went on to FF02"
done

# The terminal closes while the command asks its question: nothing is deleted, nothing is sent.
start_sim
mkfifo "$work/answer"
exec 3<>"$work/answer"  # held open and silent: the question waits for an answer
"$vekutil" --work-dir "$work/program" clear-poi <"$work/answer" >"$work/out" 2>"$work/err" &
run_pid=$!
wait_for_line "$work/out" "\[y/N\]"
kill -HUP "$run_pid"
wait "$run_pid"
rc=$?
[ $rc -eq 1 ] || fail "SIGHUP at the question: exit code $rc"
grep -q "nothing deleted" "$work/err" || fail "SIGHUP at the question: $(cat "$work/err")"
grep -q 'PROY' "$work/sim.log" && fail "SIGHUP at the question: the unit was asked: $(cat "$work/sim.log")"
exec 3>&-

echo "vekutil signals smoke: ok"
