# Sourced by the smoke tests that run several simulated units, found through a fake sysfs tree, and
# the loopback update server serving $work/db.bin. Needs $work, $sim and $dbserver; cleans up on
# exit (KEEP=1 before sourcing keeps $work and the processes for a look afterwards).
declare -A sim_pids=()
server_pid=
fail() { echo "FAIL: $*" >&2; exit 1; }
cleanup() {
  local pid
  for pid in "${sim_pids[@]}" $server_pid; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
[ -n "${KEEP:-}" ] && trap - EXIT

# start_sim NAME [ARGS]: a unit registered as NAME, with the simulator's database of 2023-12-01
# issue 42 unless ARGS say otherwise (FILES: its file table), logging every request it reads into
# NAME.log. A unit of that name already running is stopped first.
start_sim() {
  local name=$1
  shift
  if [ -n "${sim_pids[$name]:-}" ]; then kill "${sim_pids[$name]}"; wait "${sim_pids[$name]}" 2>/dev/null; fi
  rm -rf "$work/flash/$name"; mkdir -p "$work/flash/$name"
  "$sim" --sysfs-root "$work/sys" --dev-dir "$work/dev" --name "$name" --link-state 1 --main-fw 2.4.1 \
    --files "${FILES:-FF00:1,FF01:2,FF02:3}" --device-id "VK5A-$name" --flash "$work/flash/$name" --verbose "$@" \
    >/dev/null 2>"$work/$name.log" &
  sim_pids[$name]=$!
  for _ in $(seq 100); do [ -e "$work/dev/$name" ] && return 0; sleep 0.05; done
  fail "simulator $name did not start"
}

# stop_sim NAME: the unit unplugged.
stop_sim() { kill "${sim_pids[$1]}"; wait "${sim_pids[$1]}" 2>/dev/null; unset "sim_pids[$1]"; rm -f "$work/dev/$1"; rm -rf "$work/sys/class/tty/$1"; }

# start_server [ARGS]: the database server (restarted when it runs), its port in $server_port.
start_server() {
  if [ -n "$server_pid" ]; then kill "$server_pid"; wait "$server_pid" 2>/dev/null; fi
  : >"$work/server.out"
  "$dbserver" --file "$work/db.bin" --port 0 --cert-dir "$work/server" "$@" >"$work/server.out" 2>/dev/null &
  server_pid=$!
  for _ in $(seq 100); do grep -q listening "$work/server.out" && break; sleep 0.05; done
  server_port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/server.out")
  [ -n "$server_port" ] || fail "the database server did not start"
}
