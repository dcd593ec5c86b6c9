#!/usr/bin/env bash
# Runs the Windows test programs of build-win/ (scripts/windows-build.sh makes them) under wine.
#
# Set-up, all of it kept under the build folder:
#   - a throwaway wine prefix (made once, reused while it is intact);
#   - a zh_TW.UTF-8 locale compiled into a private folder, so that wine's ANSI code page is 950;
#   - simulated units (vek-sim, built natively unless VEK_SIM names one) on pseudo-terminals that
#     wine shows as COM ports: a link in the prefix's dosdevices folder, comN -> /dev/pts/M.
# One wineserver is kept running for the whole run (every wine start would otherwise start one),
# and stopped at the end together with the simulated units.
#   scripts/windows-test.sh [extra ctest arguments]    (VEK_WIN_BUILD_DIR overrides build-win)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${VEK_WIN_BUILD_DIR:-$root/build-win}

# Bounds on the waits of this script.
readonly sim_start_wait_s=10        # a simulated unit places its COM port link
readonly wineboot_timeout_s=300     # making a new prefix
readonly ctest_timeout_s=300        # the whole test run

[ -f "$build/CTestTestfile.cmake" ] || { echo "windows-test: run scripts/windows-build.sh first" >&2; exit 1; }
for tool in wine wineserver wineboot localedef; do
  command -v "$tool" >/dev/null || { echo "windows-test: $tool missing; scripts/windows-build.sh installs it" >&2; exit 1; }
done

# --- the simulated unit, a Linux program ---------------------------------------------------------
sim=${VEK_SIM:-}
if [ -z "$sim" ]; then
  native=$build/native
  if [ ! -f "$native/CMakeCache.txt" ]; then
    scripts/setup.sh  # the Linux build's packages
    cmake -S . -B "$native" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEK_BUILD_GUI=OFF -DVEK_BUILD_TESTS=OFF \
      -DVEK_BUILD_BENCH=OFF >/dev/null
  fi
  nice -n 10 cmake --build "$native" -j "$(nproc)" --target vek-sim >/dev/null
  sim=$native/tools/sim/vek-sim
fi
[ -x "$sim" ] || { echo "windows-test: no simulator at $sim" >&2; exit 1; }

# --- wine ----------------------------------------------------------------------------------------
export WINEPREFIX=$build/wineprefix
export WINEDEBUG=-all
export WINEARCH=win64
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko installers: nothing here uses them
locales=$build/locale
if [ ! -d "$locales/zh_TW.UTF-8" ]; then
  mkdir -p "$locales"
  localedef -i zh_TW -f UTF-8 "$locales/zh_TW.UTF-8"
fi
# Only for the programs started from here: bash itself does not look in LOCPATH.
wine_locale=(env LOCPATH="$locales" LANG=zh_TW.UTF-8 LC_ALL=zh_TW.UTF-8)

run_dir=$build/windows-test-run
rm -rf "$run_dir"
mkdir -p "$run_dir/flash"
sim_pids=()
cleanup() {
  for pid in "${sim_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${sim_pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  wineserver -k 2>/dev/null || true
}
trap cleanup EXIT

# A server left over from an interrupted run of this prefix goes first (it is found through the
# prefix folder, so before that folder may be made anew).
wineserver -k 2>/dev/null || true
fresh_prefix=false
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  fresh_prefix=true
fi
# Its own output goes to a file: when a pseudo-terminal it holds hangs up, wineserver writes
# pages of diagnostics.
"${wine_locale[@]}" wineserver -p >"$run_dir/wineserver.log" 2>&1
# Boots the prefix (made first when it is new): wine's own service processes start now, with
# their output in a file. Started by the first test program instead, they would inherit its
# output pipe and keep CTest waiting for it until the test's time-out.
if $fresh_prefix; then
  echo "windows-test: making the wine prefix"
  "${wine_locale[@]}" timeout "$wineboot_timeout_s" wineboot -i >"$run_dir/wineboot.log" 2>&1
else
  "${wine_locale[@]}" timeout "$wineboot_timeout_s" wineboot >"$run_dir/wineboot.log" 2>&1
fi

# --- COM ports -----------------------------------------------------------------------------------
dosdevices=$WINEPREFIX/dosdevices
# Starts a simulated unit whose pseudo-terminal wine shows as COM<number>.
start_unit() {
  local number=$1
  shift
  local link=$dosdevices/com$number
  rm -f "$link"
  "$sim" --link "$link" "$@" >"$run_dir/com$number.out" 2>"$run_dir/com$number.err" &
  sim_pids+=($!)
  local waited=0
  until [ -L "$link" ]; do
    if [ "$waited" -ge $((sim_start_wait_s * 10)) ]; then
      echo "windows-test: the simulated unit on COM$number did not start:" >&2
      cat "$run_dir/com$number.err" >&2
      exit 1
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
}
start_unit 21 --delay-ms 100 --flash "$run_dir/flash"
start_unit 22 --disconnect-after-frames 1
rm -f "$dosdevices/com23"
: >"$run_dir/not-a-port"
ln -s "$run_dir/not-a-port" "$dosdevices/com23"

export VEK_TEST_SIM_PORT=COM21
export VEK_TEST_SIM_FLASH="Z:${run_dir//\//\\}\\flash"
export VEK_TEST_CUT_PORT=COM22
export VEK_TEST_FILE_PORT=COM23
export VEK_TEST_ACP=950

cd "$build"
status=0
"${wine_locale[@]}" timeout "$ctest_timeout_s" ctest --output-on-failure "$@" || status=$?
rm -f "$dosdevices/com23"
exit "$status"
