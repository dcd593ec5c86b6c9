#!/usr/bin/env bash
# The main job: a full database update. With a unit plugged in, the real update of that unit from
# the update server. Without one, a complete rehearsal on this machine: a simulated unit on a
# pseudo-terminal, a generated database served over HTTPS on loopback with a throwaway
# certificate, and the same `vekutil update` a user runs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target vekutil vek-sim vek-mkdb vek-dbserver
bin=build

if [ -n "$("$bin/cli/vekutil" ports 2>/dev/null)" ]; then
  echo "Unit found on $("$bin/cli/vekutil" ports | head -n 1); updating it."
  exec "$bin/cli/vekutil" update "$@"
fi

echo "No unit plugged in: updating a simulated unit instead."
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/program" "$work/sys" "$work/dev" "$work/certs" "$work/flash"

"$bin/tools/mkdb/vek-mkdb" "$work/TW_ULDB.bin" --g1 64 --g2 64 --size 2 --seed 7 --tail 11 >/dev/null

"$bin/tools/dbserver/vek-dbserver" --file "$work/TW_ULDB.bin" --port 0 --cert-dir "$work/certs" \
  >"$work/server.out" 2>&1 &
pids+=($!)
"$bin/tools/sim/vek-sim" --sysfs-root "$work/sys" --dev-dir "$work/dev" --name ttyACM7 \
  --main-fw 2.4.1 --files FF00:1,FF01:2,FF02:3 --flash "$work/flash" >"$work/sim.out" 2>&1 &
pids+=($!)

for _ in $(seq 100); do
  grep -q "listening on" "$work/server.out" 2>/dev/null && [ -e "$work/dev/ttyACM7" ] && break
  sleep 0.1
done
port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/server.out")
[ -n "$port" ] || { echo "the database server did not start:" >&2; cat "$work/server.out" >&2; exit 1; }

cat >"$work/program/VekConfig.ini" <<INI
[Update]
Host=127.0.0.1:$port
CaFile=$work/certs/ca.pem
INI

export VEK_SYSFS_ROOT="$work/sys" VEK_DEV_DIR="$work/dev"
"$bin/cli/vekutil" ports
"$bin/cli/vekutil" --work-dir "$work/program" update --no-replug "$@"
echo "The simulated unit now holds: $(cd "$work/flash" && ls | tr "\n" " ")"
