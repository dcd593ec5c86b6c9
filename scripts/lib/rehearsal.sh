# Sourced by the demo and screenshot scripts: a simulated unit registered as ttyACM7 in a fake
# sysfs tree, and a generated database served over loopback HTTPS, in a temporary folder that is
# removed (and whose processes are stopped) when the calling script exits.
#
#   rehearsal_begin NAME            sets $work and the clean-up
#   rehearsal_start_unit [ARGS]     vek-sim with ARGS; exports VEK_SYSFS_ROOT and VEK_DEV_DIR
#   rehearsal_start_server DB       vek-dbserver for DB; sets $server_port and $server_ca
#   rehearsal_write_settings        VekConfig.ini in $work/program naming ttyACM7 and the server
# Expects $build (the build folder).

rehearsal_begin() {
  rehearsal_name=$1
  work=$(mktemp -d)
  rehearsal_pids=()
  trap rehearsal_end EXIT
  mkdir -p "$work/sys" "$work/dev" "$work/program" "$work/server"
}

rehearsal_end() {
  local i
  for ((i = ${#rehearsal_pids[@]} - 1; i >= 0; i--)); do kill "${rehearsal_pids[i]}" 2>/dev/null || true; done
  for i in "${rehearsal_pids[@]}"; do wait "$i" 2>/dev/null || true; done
  rm -rf "$work"
}

# Runs a command in the background for the rest of the script.
rehearsal_background() {
  "$@" &
  rehearsal_pids+=($!)
}

# Waits up to $3 seconds until test $1 holds for path $2 (-s: a non-empty file, -S: a socket).
rehearsal_wait_for() {
  local i
  for ((i = 0; i < $3 * 10; i++)); do
    test "$1" "$2" && return 0
    sleep 0.1
  done
  echo "$rehearsal_name: $2 did not appear within $3 s" >&2
  return 1
}

rehearsal_start_unit() {
  rehearsal_background "$build/tools/sim/vek-sim" --sysfs-root "$work/sys" --dev-dir "$work/dev" --name ttyACM7 \
    "$@" >"$work/sim.out" 2>"$work/sim.log"
  rehearsal_wait_for -s "$work/sim.out" 10
  export VEK_SYSFS_ROOT="$work/sys" VEK_DEV_DIR="$work/dev"
}

rehearsal_start_server() {
  rehearsal_background "$build/tools/dbserver/vek-dbserver" --file "$1" --port 0 --cert-dir "$work/server" \
    >"$work/server.out" 2>"$work/server.log"
  rehearsal_wait_for -s "$work/server.out" 10
  server_port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/server.out")
  server_ca="$work/server/ca.pem"
  if [ -z "$server_port" ]; then
    echo "$rehearsal_name: the database server did not start" >&2
    cat "$work/server.log" >&2
    return 1
  fi
}

rehearsal_write_settings() {
  cat >"$work/program/VekConfig.ini" <<INI
[Comm. Port]
PortNumber=ttyACM7
Baudrate=115200

[Update]
Host=127.0.0.1:$server_port
CaFile=$server_ca
INI
}
