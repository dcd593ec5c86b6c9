#!/usr/bin/env bash
# End-to-end check of "vekutil pieces": cuts a generated database and checks the piece sizes,
# the Index.bin size, and the exit codes for a file that is not a database and for bad usage.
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
