#!/usr/bin/env bash
# A unit whose texts carry terminal control sequences (a device id that clears the screen and
# retitles the window, a firmware version that recolours the terminal and moves the cursor): every
# command that prints them shows each control character as <XX>, and no control byte of the unit's
# reaches the terminal, with or without --trace.
set -u
vekutil=$1 sim=$2 mkdb=$3
work=$(mktemp -d)
sim_pid=
fail() { echo "FAIL: $*" >&2; exit 1; }
cleanup() { [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

hostile_id=$'VK\e[2J\e]0;owned\a'
hostile_fw=$'2.0.1\e[31m\e[1A\x7f'
shown_id='VK<1B>\[2J<1B>\]0;owned<07>'
shown_fw='2\.0\.1<1B>\[31m<1B>\[1A<7F>'

mkdir -p "$work/sys" "$work/dev" "$work/program"
export VEK_SYSFS_ROOT="$work/sys" VEK_DEV_DIR="$work/dev"
"$sim" --sysfs-root "$work/sys" --dev-dir "$work/dev" --name ttyACM7 --link-state 1 --main-fw 2.4.1 \
  --second-fw "$hostile_fw" --device-id "$hostile_id" --files FF00:1,FF01:2,FF02:3 >/dev/null 2>&1 &
sim_pid=$!
for _ in $(seq 100); do [ -e "$work/dev/ttyACM7" ] && break; sleep 0.05; done
[ -e "$work/dev/ttyACM7" ] || fail "simulator did not start"
"$mkdb" "$work/db.bin" --g1 2 --g2 2 --records 100 --seed 1 >/dev/null || fail "vek-mkdb"

# No byte below 0x20 but the line ends, and no DEL, in what a command printed.
expect_no_controls() {  # what file
  if LC_ALL=C grep -q $'[\x01-\x08\x0b-\x1f\x7f]' "$2"; then
    fail "$1: a control character reached the terminal: $(LC_ALL=C cat -v "$2")"
  fi
}

"$vekutil" --work-dir "$work/program" info </dev/null >"$work/out" 2>&1 || fail "info: $(cat -v "$work/out")"
grep -q "device id: *$shown_id\$" "$work/out" || fail "info: device id not shown escaped: $(cat -v "$work/out")"
expect_no_controls info "$work/out"

"$vekutil" --work-dir "$work/program" params </dev/null >"$work/out" 2>&1 || fail "params: $(cat -v "$work/out")"
grep -q "$shown_id" "$work/out" || fail "params: device id not shown escaped: $(cat -v "$work/out")"
grep -q "$shown_fw" "$work/out" || fail "params: firmware not shown escaped: $(cat -v "$work/out")"
expect_no_controls params "$work/out"

"$vekutil" --trace --work-dir "$work/program" update --all --file "$work/db.bin" </dev/null >"$work/out" 2>&1 ||
  fail "update --all: $(cat -v "$work/out")"
grep -q "^ttyACM7  *$shown_id  *updated\$" "$work/out" || fail "update --all: summary: $(cat -v "$work/out")"
grep -q '<1B>\[2J' "$work/out" || fail "update --all --trace: the unit's reply is not traced escaped"
expect_no_controls "update --all --trace" "$work/out"

echo "vekutil unit texts smoke: ok"
