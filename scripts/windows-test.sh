#!/usr/bin/env bash
# Runs the Windows tests of build-win/ (scripts/windows-build.sh makes them) under wine: the test
# programs, vekutil.exe end to end into a simulated unit with the database from a loopback HTTPS
# server, and the installer's silent install and uninstall. What runs beside them (native helpers,
# the wine prefix with ANSI code page 950, simulated units on COM ports, the HTTPS server) is set
# up by scripts/windows-env.sh and stopped at the end.
#   scripts/windows-test.sh [extra ctest arguments]    (VEK_WIN_BUILD_DIR overrides build-win)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${VEK_WIN_BUILD_DIR:-$root/build-win}

readonly ctest_timeout_s=600  # the whole test run

[ -f "$build/CTestTestfile.cmake" ] || { echo "windows-test: run scripts/windows-build.sh first" >&2; exit 1; }
# shellcheck source=scripts/windows-env.sh
source scripts/windows-env.sh

# The shipped programs (as the installer takes them) and the unstripped ones: ASLR with high
# entropy, DEP, the stack protector.
scripts/hardening-check.sh pe "$build"/stage/bin/*.exe "$build/cli/vekutil.exe" "$build/app_win32/VekUtility.exe"

win_build_helpers
win_start_wine

# The COM port and link tests: a unit that answers slowly and keeps what it receives, one that
# pulls its plug after the first frame, and a COM name that leads to a plain file.
mkdir -p "$run_dir/flash"
win_start_unit 21 --delay-ms 100 --flash "$run_dir/flash"
win_start_unit 22 --disconnect-after-frames 1
rm -f "$dosdevices/com23"
: >"$run_dir/not-a-port"
ln -s "$run_dir/not-a-port" "$dosdevices/com23"
export VEK_TEST_SIM_PORT=COM21
export VEK_TEST_SIM_FLASH
VEK_TEST_SIM_FLASH=$(win_path "$run_dir/flash")
export VEK_TEST_CUT_PORT=COM22
export VEK_TEST_FILE_PORT=COM23
export VEK_TEST_ACP=950

# The update end to end: a unit on COM7 and a generated database on the HTTPS server, which also
# gives the download tests their answers.
"$mkdb" "$run_dir/db.bin" --g1 4 --g2 4 --records 2000 --seed 3 >/dev/null
mkdir -p "$run_dir/flash7"
win_start_unit 7 --flash "$run_dir/flash7"
win_start_unit 8 --delay-ms 300  # slow enough to press Ctrl-C in the middle of a transfer
win_start_server --db "$run_dir/db.bin"
export VEK_TEST_HTTPS_PORT=$server_port
export VEK_TEST_HTTPS_CA VEK_TEST_HTTPS_WRONG_CA
VEK_TEST_HTTPS_CA=$(win_path "$server_certs/ca.pem")
VEK_TEST_HTTPS_WRONG_CA=$(win_path "$server_certs/wrong-ca.pem")
VEK_TEST_PROXY_PORT=$(cat "$server_certs/proxy-port")
export VEK_TEST_PROXY_PORT
export VEK_TEST_E2E_PORT=COM7 VEK_TEST_E2E_FLASH=$run_dir/flash7 VEK_TEST_E2E_DB=$run_dir/db.bin
export VEK_TEST_SLOW_PORT=COM8
# update --all: three units, two of them on ports whose names are DOS device names.
export VEK_TEST_ALL_PORTS="COM3 COM5 COM12" VEK_TEST_ALL_FLASH=$run_dir/flash-all
for number in 3 5 12; do
  mkdir -p "$VEK_TEST_ALL_FLASH/COM$number"
  win_start_unit "$number" --flash "$VEK_TEST_ALL_FLASH/COM$number"
done
export VEK_TEST_RUN_DIR=$run_dir

cd "$build"
status=0
"${wine_locale[@]}" timeout "$ctest_timeout_s" ctest --output-on-failure "$@" || status=$?
rm -f "$dosdevices/com23"
exit "$status"
