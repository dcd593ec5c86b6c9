#!/usr/bin/env bash
# End-to-end check of "vekutil pieces": cuts a generated database and checks the piece sizes,
# the Index.bin size, and the exit codes for a file that is not a database and for bad usage; files
# it did not make are never overwritten (the database among them), a path that is no regular file
# is refused at once, and a full disk or a cancel leaves no piece behind.
# Usage: pieces_smoke.sh VEKUTIL VEK_MKDB
set -u
vekutil=$1
mkdb=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

expect_size() {  # file bytes
  local actual
  actual=$(stat -c %s "$1" 2>/dev/null) || { fail "$1 missing"; return; }
  [ "$actual" -eq "$2" ] || fail "$1 is $actual bytes, expected $2"
}

# G1=3, G2=5: 15 entries, records from 48 + 240 = 288; 100 records and a 7-byte tail.
"$mkdb" "$work/db.bin" --g1 3 --g2 5 --records 100 --seed 7 --tail 7 >/dev/null || fail "vek-mkdb"
expect_size "$work/db.bin" $((288 + 3600 + 7))

out=$("$vekutil" pieces "$work/db.bin" --out "$work/out" --index)
rc=$?
[ $rc -eq 0 ] || fail "pieces exit code $rc"
expect_size "$work/out/FF00.bin" 44
expect_size "$work/out/FF01.bin" $((16 * 15 + 4))
expect_size "$work/out/FF02.bin" $((3600 + 7))
expect_size "$work/out/Index.bin" $((8 * 15 + 4))
grep -q "FF02.bin (3607 bytes)" <<<"$out" || fail "report does not name FF02.bin and its size: $out"

# Default output folder: beside the database.
"$vekutil" pieces "$work/db.bin" >/dev/null || fail "pieces without --out"
expect_size "$work/FF00.bin" 44
[ ! -e "$work/Index.bin" ] || fail "Index.bin written without --index"

# Not a database.
printf 'XCDB and more bytes' >"$work/bad.bin"
err=$("$vekutil" pieces "$work/bad.bin" 2>&1 >/dev/null)
rc=$?
[ $rc -eq 1 ] || fail "bad file exit code $rc"
grep -q "測速照相資料庫格式錯誤" <<<"$err" || fail "bad file message: $err"

# Missing file: an I/O problem naming the file; the file is not created.
err=$("$vekutil" pieces "$work/missing.bin" 2>&1 >/dev/null)
rc=$?
[ $rc -eq 1 ] || fail "missing file exit code $rc"
grep -q "missing.bin" <<<"$err" || fail "missing file message: $err"
[ ! -e "$work/missing.bin" ] || fail "missing database was created"

# A second cut into the same folder finds the pieces of the first there: nothing is overwritten
# unless --force says so.
before=$(cat "$work/out/FF02.bin" | md5sum)
echo "the user's own" >"$work/out/FF01.bin"
err=$("$vekutil" pieces "$work/db.bin" --out "$work/out" 2>&1 >/dev/null)
rc=$?
[ $rc -eq 1 ] || fail "existing pieces: exit code $rc"
grep -q "FF00.bin, FF01.bin, FF02.bin already in" <<<"$err" || fail "existing pieces message: $err"
grep -q -- "--force" <<<"$err" || fail "existing pieces message does not name --force: $err"
[ "$(cat "$work/out/FF01.bin")" = "the user's own" ] || fail "the user's FF01.bin was overwritten"
"$vekutil" pieces "$work/db.bin" --out "$work/out" --force >/dev/null || fail "pieces --force"
expect_size "$work/out/FF01.bin" $((16 * 15 + 4))
[ "$(cat "$work/out/FF02.bin" | md5sum)" = "$before" ] || fail "FF02.bin differs after --force"

# Each name the command would write is checked before anything is cut: Index.bin only with --index,
# and a dangling symlink counts as taken.
mkdir -p "$work/taken"
echo "notes" >"$work/taken/Index.bin"
"$vekutil" pieces "$work/db.bin" --out "$work/taken" >/dev/null 2>&1 || fail "Index.bin in the way without --index"
rm -f "$work/taken"/FF0?.bin
err=$("$vekutil" pieces "$work/db.bin" --out "$work/taken" --index 2>&1 >/dev/null)
[ $? -eq 1 ] || fail "Index.bin in the way with --index must exit 1"
grep -q "Index.bin already in" <<<"$err" || fail "Index.bin message: $err"
[ "$(cat "$work/taken/Index.bin")" = "notes" ] || fail "the user's Index.bin was overwritten"
[ -z "$(ls -A "$work/taken" | grep -v '^Index.bin$')" ] || fail "pieces written beside a refused name: $(ls -A "$work/taken")"
ln -s "$work/nowhere" "$work/taken/FF02.bin"
"$vekutil" pieces "$work/db.bin" --out "$work/taken" >/dev/null 2>&1 && fail "a dangling FF02.bin symlink was replaced"
[ -L "$work/taken/FF02.bin" ] || fail "the FF02.bin symlink is gone"

# The database is one of the outputs: refused even with --force, the database kept.
mkdir -p "$work/self"
cp "$work/db.bin" "$work/self/Index.bin"
for force in "" --force; do
  err=$("$vekutil" pieces "$work/self/Index.bin" --index $force 2>&1 >/dev/null)
  [ $? -eq 1 ] || fail "database named Index.bin ($force) must exit 1"
  grep -q "would be overwritten" <<<"$err" || fail "database named Index.bin ($force) message: $err"
  cmp -s "$work/db.bin" "$work/self/Index.bin" || fail "the database named Index.bin was changed ($force)"
done
[ "$(ls -A "$work/self")" = "Index.bin" ] || fail "pieces left beside the database: $(ls -A "$work/self")"

# Only a regular file is read: a FIFO (which would block for ever), a device and a folder are
# refused at once and nothing is written.
mkdir -p "$work/odd"
mkfifo "$work/odd/fifo"
for case in "$work/odd/fifo:FIFO" "/dev/null:character device" "$work/odd:folder"; do
  path=${case%%:*} kind=${case#*:}
  err=$(timeout 10 "$vekutil" pieces "$path" --out "$work/odd/out" 2>&1 >/dev/null)
  rc=$?
  [ $rc -eq 1 ] || fail "$kind as DBFILE: exit code $rc"
  grep -q "$kind" <<<"$err" || fail "$kind as DBFILE: message $err"
done
[ -z "$(ls -A "$work/odd/out" 2>/dev/null)" ] || fail "pieces written for a non-file: $(ls -A "$work/odd/out")"

# The disk fills up (a file size limit stands in for it) while FF02.bin is written: no piece is
# left, not even the complete FF00.bin and FF01.bin.
"$mkdb" "$work/big.bin" --g1 3 --g2 5 --records 4000 --seed 9 >/dev/null || fail "vek-mkdb big"
err=$(ulimit -f 64; "$vekutil" pieces "$work/big.bin" --out "$work/full" 2>&1 >/dev/null)
rc=$?
[ $rc -eq 1 ] || fail "full disk: exit code $rc"
grep -q "cannot write.*FF02.bin" <<<"$err" || fail "full disk message: $err"
[ -z "$(ls -A "$work/full")" ] || fail "full disk left: $(ls -A "$work/full")"

# Ctrl-C, SIGTERM or a closed terminal in the middle of a cut: nothing is left. The command is
# held (SIGSTOP) as soon as its work folder appears, signalled, and let go.
"$mkdb" "$work/huge.bin" --g1 3 --g2 5 --records 1500000 --seed 5 >/dev/null || fail "vek-mkdb huge"
for signal in INT TERM HUP; do
  out="$work/cut-$signal"
  mkdir -p "$out"
  "$vekutil" pieces "$work/huge.bin" --out "$out" >/dev/null 2>"$work/err" &
  pid=$!
  caught=
  for ((i = 0; i < 200000; i++)); do
    if compgen -G "$out/.vekutil-pieces-*" >/dev/null; then kill -STOP $pid && caught=1; break; fi
    kill -0 $pid 2>/dev/null || break
  done
  [ -n "$caught" ] || { fail "SIG$signal: the cut ended before it could be caught"; wait $pid; continue; }
  kill -"$signal" $pid
  kill -CONT $pid
  wait $pid
  rc=$?
  [ $rc -eq 1 ] || fail "SIG$signal during the cut: exit code $rc"
  grep -q "cancelled" "$work/err" || fail "SIG$signal during the cut: $(cat "$work/err")"
  [ -z "$(ls -A "$out")" ] || fail "SIG$signal during the cut left: $(ls -A "$out")"
done

# Usage errors.
"$vekutil" pieces >/dev/null 2>&1
rc=$?
[ $rc -eq 2 ] || fail "no DBFILE exit code $rc"
"$vekutil" pieces "$work/db.bin" --no-such-option >/dev/null 2>&1
rc=$?
[ $rc -eq 2 ] || fail "unknown option exit code $rc"
"$vekutil" >/dev/null 2>&1
rc=$?
[ $rc -eq 2 ] || fail "no subcommand exit code $rc"
"$vekutil" --help >/dev/null 2>&1
rc=$?
[ $rc -eq 0 ] || fail "--help exit code $rc"

[ $failures -eq 0 ] && echo "pieces smoke: ok"
exit $((failures > 0))
