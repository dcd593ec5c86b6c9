# shellcheck shell=bash
# Sourced by scripts/windows-gui-test.sh and scripts/windows-screenshots.sh, after
# scripts/windows-env.sh: the desktop program under wine on a virtual X display.
#   - Xvfb on a free display, and one wine desktop on it (`wine explorer /desktop=...`), which gives
#     windows their title bars; every program of the test runs in that desktop;
#   - the wine prefix's fonts as a Traditional-Chinese Windows has them: its dialog font
#     (PMingLiU) stood in for by WenQuanYi Zen Hei Sharp, whose drawn glyphs are crisp at 12 pixels,
#     the screen at 108 dpi so that the dialogs' 8-point font is 12 pixels, wine's Marlett for the
#     caption buttons;
#   - vek-gui-driver.exe, which finds windows by title, reads and presses controls, answers message
#     boxes, takes pictures and plugs in a fake unit port (tests/windows_gui/gui_driver.cpp).
#
#   gui_install_packages        Xvfb and the fonts (as root or through sudo; quick when present)
#   gui_start_display           Xvfb; exports DISPLAY. Before win_start_wine: the desktop process
#                               that wineboot starts must find the display
#   gui_prepare_prefix          the prefix's font settings, after win_start_wine
#   gui_set_dpi DPI             the screen's DPI (96 is 100 %, 144 is 150 %): wine is restarted
#                               to read it, so every wine program ends (plugged ports too)
#   gui_start_app ARGS...       VekUtility.exe in the desktop, in the background (the first program
#                               of a desktop keeps the desktop's process until the desktop closes)
#   gui_driver ARGS...          the driver in the desktop
#   gui_system ARGS...          the driver outside any desktop (plug, unplug)
#   gui_title                   the window title the program builds from its version
# Expects $build, $root and what win_start_wine set ($run_dir, $wine_locale, $WINEPREFIX).
# shellcheck disable=SC2154  # those come from the sourcing script and scripts/windows-env.sh

# shellcheck source=scripts/lib/apt.sh
source "$root/scripts/lib/apt.sh"

readonly gui_desktop=vekgui
# The screen and the wine desktop; the screenshots take a taller one (the advanced window at 144 dpi).
readonly gui_desktop_size=${VEK_GUI_DESKTOP_SIZE:-1024x768}
readonly gui_display_start_wait_s=10
readonly gui_driver_timeout_s=300  # one driver call, whatever it waits for

gui_app=$build/app_win32/VekUtility.exe
gui_driver_exe=$build/app_win32/tests/vek-gui-driver.exe

gui_install_packages() {
  # fonts-wine brings wine's Marlett, which the wine package only recommends.
  apt_ensure windows-gui xvfb fonts-wqy-zenhei fonts-wine
}

gui_cleanup() {
  # The fake unit port goes before wineserver does; the discovery tests expect none.
  if [ -n "${gui_driver_ready:-}" ]; then
    gui_system unplug >/dev/null 2>&1 || true
  fi
  win_cleanup
}
trap gui_cleanup EXIT

gui_start_display() {
  if [ ! -f "$gui_app" ] || [ ! -f "$gui_driver_exe" ]; then
    echo "windows-gui: build VekUtility.exe first (scripts/windows-build.sh)" >&2
    exit 1
  fi
  local display=99 log=$build/xvfb.log
  while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
  Xvfb ":$display" -screen 0 "${gui_desktop_size}x24" -nolisten tcp >"$log" 2>&1 &
  win_pids+=($!)
  local waited=0
  until [ -S "/tmp/.X11-unix/X$display" ]; do
    if [ "$waited" -ge $((gui_display_start_wait_s * 10)) ]; then
      echo "windows-gui: Xvfb did not start:" >&2
      cat "$log" >&2
      exit 1
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  export DISPLAY=":$display"
}

gui_prepare_prefix() {
  local fonts=$WINEPREFIX/drive_c/windows/Fonts
  mkdir -p "$fonts"
  [ -f /usr/share/wine/fonts/marlett.ttf ] && cp -f /usr/share/wine/fonts/marlett.ttf "$fonts/"
  cat >"$run_dir/gui-fonts.reg" <<'EOF'
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]
"PMingLiU"="WenQuanYi Zen Hei Sharp"
"MingLiU"="WenQuanYi Zen Hei Sharp"
EOF
  "${wine_locale[@]}" timeout 60 wine regedit /S "$(win_path "$run_dir/gui-fonts.reg")" >"$run_dir/regedit.log" 2>&1
  gui_write_dpi 108
  gui_driver_ready=1
}

# The DPI as Windows keeps it, for the user and for the machine; wine reads it when a process starts.
gui_write_dpi() {
  local value
  value=$(printf %08x "$1")
  cat >"$run_dir/gui-dpi.reg" <<EOF
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Control Panel\Desktop]
"LogPixels"=dword:$value

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts]
"LogPixels"=dword:$value
EOF
  "${wine_locale[@]}" timeout 60 wine regedit /S "$(win_path "$run_dir/gui-dpi.reg")" >>"$run_dir/regedit.log" 2>&1
}

gui_set_dpi() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  gui_write_dpi "$1"
}

gui_start_app() {
  "${wine_locale[@]}" wine explorer "/desktop=$gui_desktop,$gui_desktop_size" "$gui_app" "$@" \
    </dev/null >>"$run_dir/app.log" 2>&1 &
  win_pids+=($!)
}

gui_driver() {
  "${wine_locale[@]}" timeout "$gui_driver_timeout_s" wine "$gui_driver_exe" --desktop "$gui_desktop" "$@" \
    </dev/null
}

gui_system() {
  "${wine_locale[@]}" timeout "$gui_driver_timeout_s" wine "$gui_driver_exe" "$@" </dev/null
}

gui_title() {
  local version
  version=$(sed -n 's/^!define VEK_VERSION "\(.*\)"$/\1/p' "$build/version.nsh")
  [ -n "$version" ] || { echo "windows-gui: no version in $build/version.nsh" >&2; exit 1; }
  echo "Tesvar座標更新軟體  $version"
}
