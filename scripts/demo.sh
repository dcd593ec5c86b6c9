#!/usr/bin/env bash
# The main job: a full database update. With a unit plugged in, the real update of that unit from
# the update server. Without one, a complete rehearsal on this machine: a simulated unit on a
# pseudo-terminal, a generated database served over HTTPS on loopback with a throwaway
# certificate, and the same `vekutil update` a user runs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build=build
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target vekutil vek-sim vek-mkdb vek-dbserver

if [ -n "$("$build/cli/vekutil" ports 2>/dev/null)" ]; then
  echo "Unit found on $("$build/cli/vekutil" ports | head -n 1); updating it."
  exec "$build/cli/vekutil" update "$@"
fi

echo "No unit plugged in: updating a simulated unit instead."
source scripts/lib/rehearsal.sh
rehearsal_begin demo
mkdir -p "$work/flash"
# A database newer than the one the simulated unit starts with (2023-12-01, issue 42).
"$build/tools/mkdb/vek-mkdb" "$work/server/TW_ULDB.bin" --g1 64 --g2 64 --size 2 --seed 7 --tail 11 \
  --year 2024 --month 6 --day 1 --issue 7 >/dev/null
rehearsal_start_server "$work/server/TW_ULDB.bin"
rehearsal_start_unit --main-fw 2.4.1 --files FF00:1,FF01:2,FF02:3 --flash "$work/flash"
rehearsal_write_settings

"$build/cli/vekutil" ports
# Before: the unit's database is older than the server's (exit code 3).
"$build/cli/vekutil" --work-dir "$work/program" check || [ $? -eq 3 ]
"$build/cli/vekutil" --work-dir "$work/program" update --no-replug "$@"
echo "The simulated unit now holds: $(cd "$work/flash" && ls | tr "\n" " ")"
# After: the unit reports the database it received, the server's, and is current (exit code 0).
"$build/cli/vekutil" --work-dir "$work/program" check
