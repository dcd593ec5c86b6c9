#!/usr/bin/env bash
# vekutil against the simulated unit, found through a fake sysfs tree as a user's unit would be:
# identification, a successful update from a given file, refused transfers that end in the replug
# prompt or, without it, in a line saying what failed, a file that is no database, a database path
# that is no file, a full disk, a program folder that is the user's own, and Ctrl-C in the middle
# of a transfer.
set -u
vekutil=$1 sim=$2 mkdb=$3
work=$(mktemp -d)
sim_pid=
fail() { echo "FAIL: $*" >&2; exit 1; }
cleanup() { [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

start_sim() {
  [ -n "$sim_pid" ] && { kill "$sim_pid"; wait "$sim_pid" 2>/dev/null; }
  rm -rf "$work/sys" "$work/dev"; mkdir -p "$work/sys" "$work/dev"
  "$sim" --sysfs-root "$work/sys" --dev-dir "$work/dev" --name ttyACM7 --link-state 1 \
    --main-fw 2.4.1 --files FF00:1,FF01:2,FF02:3 "$@" >/dev/null 2>&1 &
  sim_pid=$!
  for _ in $(seq 100); do [ -e "$work/dev/ttyACM7" ] && return 0; sleep 0.05; done
  fail "simulator did not start"
}

export VEK_SYSFS_ROOT="$work/sys" VEK_DEV_DIR="$work/dev"
"$mkdb" "$work/db.bin" --g1 4 --g2 4 --records 2000 --seed 3 >/dev/null || fail "vek-mkdb"

start_sim
[ "$("$vekutil" ports)" = "ttyACM7" ] || fail "ports does not list the simulated unit"
out=$("$vekutil" --work-dir "$work/program" info </dev/null 2>&1) || fail "info failed: $out"
grep -q "firmware: *2.4.1" <<<"$out" || fail "info shows no firmware: $out"
grep -q "database: *202312010042" <<<"$out" || fail "info shows no database version: $out"

# The user's own files beside the database are neither overwritten nor deleted.
echo "the user's own" >"$work/FF00.bin"
out=$("$vekutil" --work-dir "$work/program" update --file "$work/db.bin" </dev/null 2>&1)
[ $? -eq 0 ] || fail "update failed: $out"
grep -q "更新成功，請拔除主機！" <<<"$out" || fail "no success message: $out"
[ -f "$work/db.bin" ] || fail "the given database file was deleted"
[ "$(cat "$work/FF00.bin")" = "the user's own" ] || fail "the user's FF00.bin was touched"
[ -z "$(ls "$work/program" | grep -v VekConfig.ini)" ] || fail "work files left: $(ls "$work/program")"

# `--work-dir .` in the user's own folder: the pieces are cut in a folder of the run's own, so the
# user's files of the same names stay as they were, and nothing is left behind.
mkdir -p "$work/maps"
for name in FF00.bin FF01.bin FF02.bin Index.bin ULDB.bin; do echo "the user's $name" >"$work/maps/$name"; done
out=$(cd "$work/maps" && "$vekutil" --work-dir . update --file "$work/db.bin" </dev/null 2>&1)
[ $? -eq 0 ] || fail "update in the user's folder failed: $out"
for name in FF00.bin FF01.bin FF02.bin Index.bin ULDB.bin; do
  [ "$(cat "$work/maps/$name")" = "the user's $name" ] || fail "the user's $name was touched"
done
[ "$(ls "$work/maps" | grep -cv VekConfig.ini)" -eq 5 ] || fail "work files left: $(ls "$work/maps")"

# A database path that is no file (a pipe without a writer) is refused at once, before the port is
# opened, instead of holding the run for ever.
mkfifo "$work/pipe.bin"
timeout 20 "$vekutil" --trace --work-dir "$work/program" update --file "$work/pipe.bin" </dev/null >"$work/out" 2>"$work/err"
rc=$?
[ $rc -eq 1 ] || fail "a pipe as database must exit 1, not $rc"
grep -q "pipe.bin 不是一般檔案" "$work/err" || fail "no message naming the pipe: $(cat "$work/err")"
grep -q 'PROY' "$work/err" && fail "the port was used for a database that is no file"
tail -n 1 "$work/err" | grep -q "pipe.bin.*named pipe" || fail "last line: $(tail -n 1 "$work/err")"

# A full disk (files may not grow beyond 16 KiB): FF02.bin cannot be written, which is said as a
# local write error naming the file, before anything in the unit is deleted.
(trap '' XFSZ; ulimit -f 16; exec "$vekutil" --trace --work-dir "$work/program" update --file "$work/db.bin") \
  </dev/null >"$work/out" 2>"$work/err"
[ $? -eq 1 ] || fail "a full disk must exit 1"
grep -q "無法寫入本機工作檔 .*FF02.bin" "$work/err" || fail "no message naming FF02.bin: $(cat "$work/err")"
grep -q 'PROY996' "$work/err" && fail "a delete was sent although the pieces could not be made"
tail -n 1 "$work/err" | grep -q "cannot write the work file .*FF02.bin.*File too large" ||
  fail "last line: $(tail -n 1 "$work/err")"
[ -z "$(ls "$work/program" | grep -v VekConfig.ini)" ] || fail "work files left: $(ls "$work/program")"

# Ten bytes that begin like a database: a format error before anything in the unit is deleted.
printf '%%CDB012345' >"$work/short.bin"
"$vekutil" --trace --work-dir "$work/program" update --file "$work/short.bin" </dev/null >"$work/out" 2>"$work/err"
[ $? -eq 1 ] || fail "a short database file must exit 1"
grep -q "測速照相資料庫格式錯誤" "$work/err" || fail "no format error: $(cat "$work/err")"
grep -q 'PROY996' "$work/err" && fail "a delete was sent for a file that is no database"

start_sim --refuse-frame 1:2
"$vekutil" --work-dir "$work/program" update --file "$work/db.bin" </dev/null >"$work/out" 2>"$work/err"
[ $? -eq 1 ] || fail "a refused transfer must exit 1"
grep -q "DB 上傳失敗,請重試,請洽經銷商" "$work/err" || fail "no failure message: $(cat "$work/err")"
grep -q "請拔除USB線" "$work/out" || fail "no replug prompt: $(cat "$work/out")"

# Without the replug step a failed record piece still ends with a line that says what failed.
start_sim --refuse-file-frames FF02:2
"$vekutil" --work-dir "$work/program" update --no-replug --file "$work/db.bin" </dev/null >"$work/out" 2>"$work/err"
[ $? -eq 1 ] || fail "a refused FF02 must exit 1"
tail -n 1 "$work/err" | grep -q "FF02.bin.*run the update again" || fail "last line: $(tail -n 1 "$work/err")"

# Ctrl-C in the middle of a transfer: the run ends at once, cleans up and says the unit needs
# another update.
start_sim --delay-ms 300
"$vekutil" --work-dir "$work/program" update --file "$work/db.bin" </dev/null >"$work/out" 2>"$work/err" &
run_pid=$!
for _ in $(seq 600); do grep -q "FF00.bin 上傳中" "$work/out" && break; sleep 0.05; done
kill -INT "$run_pid"
wait "$run_pid"
[ $? -eq 1 ] || fail "an interrupted update must exit 1"
tail -n 1 "$work/err" | grep -q "cancelled.*run the update again" || fail "last line: $(tail -n 1 "$work/err")"
[ -z "$(ls "$work/program" | grep -v VekConfig.ini)" ] || fail "work files left: $(ls "$work/program")"

"$vekutil" update --port "$work/none" --file "$work/db.bin" </dev/null >/dev/null 2>"$work/err"
[ $? -eq 1 ] || fail "a missing port must exit 1"
grep -q "無法連結裝置，請重試" "$work/err" || fail "no open failure message"
"$vekutil" update --bogus >/dev/null 2>&1
[ $? -eq 2 ] || fail "a usage error must exit 2"
echo "vekutil update smoke: 1 passed, 0 failed"
