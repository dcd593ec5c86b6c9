#!/usr/bin/env bash
# vekutil in each language against the simulated unit: with an English locale every line it prints
# (help, readings, progress, success and failures) holds no Chinese character; the locale, the
# [UI] Language setting and --lang choose the language in that order of weight; C, C.UTF-8, POSIX,
# Taiwan's locale and none give the unit's own Traditional Chinese; --lang zh_CN gives Simplified.
set -u
vekutil=$1 sim=$2 mkdb=$3
work=$(mktemp -d)
sim_pid=
fail() { echo "FAIL: $*" >&2; exit 1; }
cleanup() { [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

start_sim() {
  [ -n "$sim_pid" ] && { kill "$sim_pid"; wait "$sim_pid" 2>/dev/null; }
  rm -rf "$work/sys" "$work/dev" "$work/flash"; mkdir -p "$work/sys" "$work/dev" "$work/flash"
  "$sim" --sysfs-root "$work/sys" --dev-dir "$work/dev" --name ttyACM7 --link-state 1 \
    --flash "$work/flash" --main-fw 2.4.1 --files FF00:1,FF01:2,FF02:3 "$@" >/dev/null 2>&1 &
  sim_pid=$!
  for _ in $(seq 100); do [ -e "$work/dev/ttyACM7" ] && return 0; sleep 0.05; done
  fail "simulator did not start"
}

# Any character of the CJK blocks, their punctuation or the full-width forms.
holds_chinese() { perl -CSD -ne 'BEGIN { $found = 1 } $found = 0 if /[\x{3000}-\x{9FFF}\x{F900}-\x{FAFF}\x{FF00}-\x{FFEF}]/; END { exit $found }' "$1"; }

# vekutil with only the given locale variables set.
in_locale() {
  local assignments=()
  while [ "$1" != -- ]; do assignments+=("$1"); shift; done
  shift
  env -u LC_ALL -u LC_MESSAGES -u LANG "${assignments[@]}" "$vekutil" "$@" </dev/null
}
english() { in_locale LANG=en_US.UTF-8 -- "$@"; }

export VEK_SYSFS_ROOT="$work/sys" VEK_DEV_DIR="$work/dev" VEK_HOME="$work/home"
"$mkdb" "$work/db.bin" --g1 4 --g2 4 --records 2000 --seed 3 >/dev/null || fail "vek-mkdb"
printf '%%CDB012345' >"$work/short.bin"
mkdir -p "$work/voices" "$work/empty"
for id in 1 2 A; do head -c 3000 /dev/urandom >"$work/voices/$id.bin"; done
all="$work/all"
: >"$all"
# Each run's output, both streams, goes to the file that is checked at the end.
run() { "$@" >>"$all" 2>&1; }

start_sim
run english --help
for command in ports info query update clear-poi params "params set" voice-upload format pieces send; do
  # shellcheck disable=SC2086
  run english $command --help
done
run english ports
run english --work-dir "$work/program" info
run english --work-dir "$work/program" query
english --work-dir "$work/program" update --file "$work/db.bin" >"$work/out" 2>&1 || fail "update failed: $(cat "$work/out")"
cat "$work/out" >>"$all"
grep -q "Update complete. Please unplug the unit." "$work/out" || fail "no English success: $(cat "$work/out")"
run english --work-dir "$work/program" update --file "$work/short.bin"
run english --work-dir "$work/program" update --file "$work/empty"
run english --work-dir "$work/program" params
run english --work-dir "$work/program" params set --utc -8 --camera-limit 120
run english --work-dir "$work/program" params set --utc 99
run english --work-dir "$work/program" params set --id "$(printf 'a\tb')"
run english --work-dir "$work/program" voice-upload "$work/voices"
run english --work-dir "$work/program" voice-upload "$work/empty"
run english --work-dir "$work/program" clear-poi --yes
run english --work-dir "$work/program" format --yes
run english --work-dir "$work/program" pieces "$work/db.bin" --out "$work/pieces"
run english --work-dir "$work/program" pieces "$work/short.bin" --out "$work/pieces2"
run english update --port "$work/none" --file "$work/db.bin"
run english --lang xx ports
start_sim --refuse-file-frames FF02:2
run english --work-dir "$work/program" update --no-replug --file "$work/db.bin"
start_sim --refuse-frame 1:2
run english --work-dir "$work/program" update --file "$work/db.bin"
grep -qx "UTC offset: 8" "$all" || fail "no English reading of the UTC offset"
grep -q "Please unplug the USB cable" "$all" || fail "no English replug prompt"
grep -q "The database upload failed" "$all" || fail "no English upload failure"
if holds_chinese "$all"; then
  fail "Chinese in the English output: $(perl -CSD -ne 'print if /[\x{3000}-\x{9FFF}\x{F900}-\x{FAFF}\x{FF00}-\x{FFEF}]/' "$all")"
fi

# The success line in each locale, with the program folder's setting and the option above it.
start_sim
success() {
  local out
  out=$(in_locale "$@" 2>&1) || fail "update failed ($*): $out"
  tail -n 1 <<<"$out"
}
update=(--work-dir "$work/program" update --file "$work/db.bin")
traditional="更新成功，請拔除主機！"
for locale in "" LANG=C LANG=C.UTF-8 LC_ALL=C.UTF-8 LANG=POSIX LANG=zh_TW.UTF-8 LANG=zh_HK.UTF-8 LANG=de_DE.UTF-8; do
  [ "$(success $locale -- "${update[@]}")" = "$traditional" ] || fail "not Traditional with '$locale'"
done
[ "$(success LANG=zh_CN.UTF-8 -- "${update[@]}")" = "更新成功，请拔除主机！" ] || fail "not Simplified with zh_CN"
[ "$(success LANG=zh_SG.UTF-8 -- "${update[@]}")" = "更新成功，请拔除主机！" ] || fail "not Simplified with zh_SG"
[ "$(success LANG=zh_TW.UTF-8 LC_ALL=en_GB.UTF-8 -- "${update[@]}")" = "Update complete. Please unplug the unit." ] ||
  fail "LC_ALL does not come first"
[ "$(success LANG=en_US.UTF-8 LC_MESSAGES=zh_CN.UTF-8 -- "${update[@]}")" = "更新成功，请拔除主机！" ] ||
  fail "LC_MESSAGES does not come before LANG"
[ "$(success LANG=zh_TW.UTF-8 -- --lang zh_CN "${update[@]}")" = "更新成功，请拔除主机！" ] || fail "--lang zh_CN"
printf '[UI]\nLanguage=en\n' >>"$work/program/VekConfig.ini"
[ "$(success LANG=zh_TW.UTF-8 -- "${update[@]}")" = "Update complete. Please unplug the unit." ] ||
  fail "the setting does not outrank the locale"
[ "$(success LANG=en_US.UTF-8 -- --lang zh_TW "${update[@]}")" = "$traditional" ] ||
  fail "--lang does not outrank the setting"

in_locale LANG=en_US.UTF-8 -- --lang english ports >/dev/null 2>"$work/err"
[ $? -eq 2 ] || fail "an unknown --lang must exit 2"
grep -qx 'vekutil: --lang: unknown language "english" (use zh_TW, zh_CN or en)' "$work/err" ||
  fail "no clear refusal: $(cat "$work/err")"
echo "vekutil languages smoke: 1 passed, 0 failed"
