#!/usr/bin/env bash
# The replug step on a dealer's bench, found through a fake sysfs tree as real units would be:
# another unit (ttyACM3) and a USB serial adapter that is no unit (ttyUSB0) stay plugged in while
# the unit on ttyACM7, whose first transfer fails, is unplugged and plugged into another socket,
# where it comes back as ttyACM8. The step must see it go and come back, and the new run must
# update it on ttyACM8 and leave the other unit alone.
set -u
vekutil=$1 sim=$2 mkdb=$3
work=$(mktemp -d)
pids=()
readonly prompt_wait_s=20 run_wait_s=120
fail() { echo "FAIL: $*" >&2; [ -f "$work/out" ] && sed 's/^/  out: /' "$work/out" >&2; exit 1; }
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# A simulated unit on NAME with its flash in $work/flash-NAME; prints its pid in $unit_pid.
start_unit() {
  local name=$1
  shift
  mkdir -p "$work/flash-$name"
  "$sim" --sysfs-root "$work/sys" --dev-dir "$work/dev" --name "$name" --link-state 1 --main-fw 2.4.1 \
    --flash "$work/flash-$name" "$@" >/dev/null 2>"$work/sim-$name.err" &
  unit_pid=$!
  pids+=("$unit_pid")
  for _ in $(seq 100); do [ -e "$work/dev/$name" ] && return 0; sleep 0.05; done
  fail "simulated unit on $name did not start: $(cat "$work/sim-$name.err")"
}

# A USB serial adapter that is no unit, laid out as the kernel does (tools/fake_sysfs/fake_sysfs.h).
add_foreign_tty() {
  local name=$1 sys=$work/sys
  local device=$sys/devices/pci0000:00/0000:00:14.0/usb1/1-9
  local tty=$device/1-9:1.0/$name/tty/$name
  mkdir -p "$tty" "$sys/class/tty" "$sys/bus/usb"
  echo 0403 >"$device/idVendor"
  echo "FT232R USB UART" >"$device/product"
  ln -s ../../../../../bus/usb "$device/subsystem"
  ln -s ../../../../../../../../../class/tty "$tty/subsystem"
  ln -s ../.. "$tty/device"
  ln -s "../../devices/pci0000:00/0000:00:14.0/usb1/1-9/1-9:1.0/$name/tty/$name" "$sys/class/tty/$name"
}

wait_for() {
  local text=$1
  for _ in $(seq $((prompt_wait_s * 10))); do grep -q "$text" "$work/out" && return 0; sleep 0.1; done
  return 1
}

export VEK_SYSFS_ROOT="$work/sys" VEK_DEV_DIR="$work/dev"
mkdir -p "$work/sys" "$work/dev"
"$mkdb" "$work/db.bin" --g1 4 --g2 4 --records 2000 --seed 7 >/dev/null || fail "vek-mkdb"

start_unit ttyACM3
start_unit ttyACM7 --refuse-frame 1:2
failing_pid=$unit_pid
add_foreign_tty ttyUSB0
[ "$("$vekutil" ports | tr '\n' ' ')" = "ttyACM3 ttyACM7 " ] || fail "ports: $("$vekutil" ports)"

# Input stays open and silent (a FIFO this script holds open): the wait ends only when the unit is
# back.
mkfifo "$work/input"
exec 3<>"$work/input"
"$vekutil" --work-dir "$work/program" update --port ttyACM7 --file "$work/db.bin" <"$work/input" >"$work/out" 2>&1 &
run_pid=$!
pids+=("$run_pid")
wait_for "請拔除USB線" || fail "no replug prompt"
kill "$failing_pid"
wait "$failing_pid" 2>/dev/null
wait_for "請插入USB線" || fail "the unit was never seen unplugged while another unit stayed plugged in"
start_unit ttyACM8

for _ in $(seq $((run_wait_s * 10))); do kill -0 "$run_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$run_pid" 2>/dev/null && fail "the update did not end after the unit came back as ttyACM8"
wait "$run_pid"
status=$?
[ "$status" -eq 0 ] || fail "the update ended with $status"
grep -q "更新成功，請拔除主機！" "$work/out" || fail "no success message"
for piece in FF00.bin FF01.bin FF02.bin; do
  [ -s "$work/flash-ttyACM8/$piece" ] || fail "the unit on ttyACM8 has no $piece: $(ls "$work/flash-ttyACM8")"
done
[ -z "$(ls "$work/flash-ttyACM3")" ] || fail "the other unit was written to: $(ls "$work/flash-ttyACM3")"
echo "vekutil replug smoke: 1 passed, 0 failed"
