#!/usr/bin/env bash
# The transfer benchmark under wine: files of 1.1 MB and 10 MB through a COM port into an instant
# simulated unit, each against the pauses the transfer must make (the floor). Prints the table of
# bench_transfer_win32; scripts/windows-build.sh builds it. Not part of the tests.
#   scripts/windows-bench.sh          (VEK_WIN_BUILD_DIR overrides build-win)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${VEK_WIN_BUILD_DIR:-$root/build-win}

readonly bench_timeout_s=600

bench=$build/bench/bench_transfer_win32.exe
[ -f "$bench" ] || { echo "windows-bench: run scripts/windows-build.sh first" >&2; exit 1; }
# shellcheck source=scripts/windows-env.sh
source scripts/windows-env.sh

win_build_helpers
win_start_wine
mkdir -p "$run_dir/flash9"
win_start_unit 9 --flash "$run_dir/flash9"
"${wine_locale[@]}" timeout "$bench_timeout_s" wine "$bench" COM9 "$(win_path "$run_dir/flash9")"
