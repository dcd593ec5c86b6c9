# shellcheck shell=bash
# Sourced by scripts/windows-test.sh and scripts/windows-bench.sh: what runs beside the Windows
# programs under wine, all of it kept under the build folder ($build):
#   - the native helpers: vek-sim and vek-mkdb from the Linux tree (build-win/native, or VEK_SIM
#     and VEK_MKDB naming those of a Linux build), and the loopback HTTPS server of the Windows
#     tests (build-win/native-helpers);
#   - a throwaway wine prefix (made once, reused while it is intact) with a zh_TW.UTF-8 locale
#     compiled into a private folder, so that wine's ANSI code page is 950;
#   - simulated units on pseudo-terminals that wine shows as COM ports: a link in the prefix's
#     dosdevices folder, comN -> /dev/pts/M;
#   - one wineserver for the whole run (every wine start would otherwise start one).
# Everything started here is stopped when the calling script exits.
#
#   win_build_helpers       builds the native helpers; sets $sim, $mkdb, $faults
#   win_start_wine          prefix, locale, wineserver, boot; sets $run_dir and $wine_locale
#   win_start_unit N ARGS   vek-sim with ARGS on COM<N>
#   win_start_server ARGS   vek-https-faults with ARGS; sets $server_port and $server_certs
#   win_path PATH           the Windows name (Z:\...) of a Linux path
# Expects $root (the source tree) and $build.
# shellcheck disable=SC2154  # $build comes from the sourcing script

# Bounds on the waits of these scripts.
readonly win_sim_start_wait_s=10      # a simulated unit places its COM port link
readonly win_server_start_wait_s=10   # the HTTPS server prints its port
readonly win_wineboot_timeout_s=300   # making a new prefix

win_pids=()

win_cleanup() {
  local pid
  for pid in "${win_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${win_pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  if [ -n "${WINEPREFIX:-}" ]; then
    wineserver -k 2>/dev/null || true
  fi
}
trap win_cleanup EXIT

win_build_helpers() {
  local native=$build/native helpers=$build/native-helpers
  scripts/setup.sh  # the Linux build's packages; quick when they are there
  # A Linux build that is already there can lend its simulator and generator (VEK_SIM, VEK_MKDB).
  sim=${VEK_SIM:-$native/tools/sim/vek-sim}
  mkdb=${VEK_MKDB:-$native/tools/mkdb/vek-mkdb}
  if [ -z "${VEK_SIM:-}" ] || [ -z "${VEK_MKDB:-}" ]; then
    if [ ! -f "$native/CMakeCache.txt" ]; then
      cmake -S . -B "$native" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEK_BUILD_GUI=OFF -DVEK_BUILD_TESTS=OFF \
        -DVEK_BUILD_BENCH=OFF >/dev/null
    fi
    nice -n 10 cmake --build "$native" -j "$(nproc)" --target vek-sim vek-mkdb >/dev/null
  fi
  if [ ! -f "$helpers/CMakeCache.txt" ]; then
    cmake -S tests/windows/native -B "$helpers" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  fi
  nice -n 10 cmake --build "$helpers" -j "$(nproc)" >/dev/null
  faults=$helpers/vek-https-faults
  for tool in "$sim" "$mkdb" "$faults"; do
    [ -x "$tool" ] || { echo "windows: no $tool" >&2; exit 1; }
  done
}

win_path() {
  local path
  path=$(realpath -m "$1")
  echo "Z:${path//\//\\}"
}

win_start_wine() {
  for tool in wine wineserver wineboot localedef; do
    command -v "$tool" >/dev/null || { echo "windows: $tool missing; scripts/windows-build.sh installs it" >&2; exit 1; }
  done
  export WINEPREFIX=$build/wineprefix
  export WINEDEBUG=-all
  export WINEARCH=win64
  export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko installers: nothing here uses them
  local locales=$build/locale
  if [ ! -d "$locales/zh_TW.UTF-8" ]; then
    mkdir -p "$locales"
    localedef -i zh_TW -f UTF-8 "$locales/zh_TW.UTF-8"
  fi
  # Only for the programs started from here: bash itself does not look in LOCPATH.
  wine_locale=(env LOCPATH="$locales" LANG=zh_TW.UTF-8 LC_ALL=zh_TW.UTF-8)

  run_dir=$build/windows-test-run
  rm -rf "$run_dir"
  mkdir -p "$run_dir"

  # A server left over from an interrupted run of this prefix goes first (it is found through the
  # prefix folder, so before that folder may be made anew).
  wineserver -k 2>/dev/null || true
  local fresh_prefix=false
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
    echo "windows: making the wine prefix"
    "${wine_locale[@]}" timeout "$win_wineboot_timeout_s" wineboot -i >"$run_dir/wineboot.log" 2>&1
  else
    "${wine_locale[@]}" timeout "$win_wineboot_timeout_s" wineboot >"$run_dir/wineboot.log" 2>&1
  fi
  # Windows need a display driver: X11 when there is a display (the desktop program's tests),
  # else wine's null driver, so that a console program can make its hidden window (vekutil.exe
  # hears of logoff and shutdown through one) without X. The desktop process starts here, with
  # its output in a file, for the reason the service processes do; wineserver -k ends it.
  "${wine_locale[@]}" timeout 60 wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d x11,null /f \
    >"$run_dir/drivers.log" 2>&1
  if $fresh_prefix; then
    # Making the prefix started wine's desktop process before the driver setting existed: without
    # a display it has no driver and no window could be made. Started again, it reads the setting.
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    "${wine_locale[@]}" wineserver -p >>"$run_dir/wineserver.log" 2>&1
    "${wine_locale[@]}" timeout "$win_wineboot_timeout_s" wineboot >>"$run_dir/wineboot.log" 2>&1
  fi
  if [ -z "${DISPLAY:-}" ]; then
    "${wine_locale[@]}" setsid wine explorer.exe /desktop >"$run_dir/desktop.log" 2>&1 </dev/null &
  fi
  dosdevices=$WINEPREFIX/dosdevices
}

# Starts a simulated unit whose pseudo-terminal wine shows as COM<number>.
win_start_unit() {
  local number=$1
  shift
  local link=$dosdevices/com$number
  rm -f "$link"
  "$sim" --link "$link" "$@" >"$run_dir/com$number.out" 2>"$run_dir/com$number.err" &
  win_pids+=($!)
  local waited=0
  until [ -L "$link" ]; do
    if [ "$waited" -ge $((win_sim_start_wait_s * 10)) ]; then
      echo "windows: the simulated unit on COM$number did not start:" >&2
      cat "$run_dir/com$number.err" >&2
      exit 1
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
}

win_start_server() {
  server_certs=$run_dir/certs
  mkdir -p "$server_certs"
  "$faults" --cert-dir "$server_certs" "$@" >"$run_dir/server.out" 2>"$run_dir/server.err" &
  win_pids+=($!)
  local waited=0
  server_port=
  until [ -n "$server_port" ]; do
    if [ "$waited" -ge $((win_server_start_wait_s * 10)) ]; then
      echo "windows: the HTTPS server did not start:" >&2
      cat "$run_dir/server.err" >&2
      exit 1
    fi
    sleep 0.1
    waited=$((waited + 1))
    server_port=$(sed -n 's/^listening on \([0-9]*\)$/\1/p' "$run_dir/server.out")
  done
}
