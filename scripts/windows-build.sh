#!/usr/bin/env bash
# Cross-builds for Windows into build-win/ with mingw-w64: the core, vekutil.exe, the Windows test
# programs, the transfer benchmark, and the installer VekUtility-setup.exe (NSIS). Executables are
# linked statically: no DLLs to ship. Installs the Debian packages it needs first (as root or
# through sudo; safe to run again) and builds GoogleTest for mingw from /usr/src/googletest once,
# kept in the build folder.
#   scripts/windows-build.sh [extra cmake arguments]      (VEK_WIN_BUILD_DIR overrides build-win)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${VEK_WIN_BUILD_DIR:-$root/build-win}
jobs=$(nproc)
# shellcheck source=scripts/lib/apt.sh
source scripts/lib/apt.sh

packages=(
  cmake make
  g++-mingw-w64-x86-64-posix  # the posix thread model: std::thread and std::mutex in libstdc++
  googletest                  # /usr/src/googletest, built here for mingw
  libsimpleini-dev libcli11-dev nlohmann-json3-dev  # header-only here: SimpleIni.h, CLI11, nlohmann/json.hpp
  wine wine64                 # runs the tests (scripts/windows-test.sh)
  locales                     # the zh_TW locale source wine's ANSI code page 950 comes from
  nsis                        # the installer, 64-bit makensis
  librsvg2-bin icoutils       # the programs' icon: rsvg-convert renders the sizes, icotool packs them
  osslsigncode                # Authenticode signatures (scripts/sign.sh)
  opencc                      # converts the text catalogue to Simplified Chinese at build time
)
apt_ensure windows-build "${packages[@]}"

toolchain=$root/cmake/mingw-w64-x86_64.cmake
gtest_src=/usr/src/googletest
gtest_build=$build/googletest
gtest_prefix=$build/googletest-install
# Rebuilt only when the toolchain file or the Debian GoogleTest changes.
gtest_stamp="$(sha1sum "$toolchain" | cut -c1-40) $(dpkg-query -W -f='${Version}' googletest)"
if [ ! -f "$gtest_prefix/stamp" ] || [ "$(cat "$gtest_prefix/stamp")" != "$gtest_stamp" ]; then
  echo "windows-build: building GoogleTest for mingw"
  rm -rf "$gtest_build" "$gtest_prefix"
  cmake -S "$gtest_src" -B "$gtest_build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$gtest_prefix" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON >/dev/null
  nice -n 10 cmake --build "$gtest_build" -j "$jobs" >/dev/null
  cmake --install "$gtest_build" >/dev/null
  echo "$gtest_stamp" >"$gtest_prefix/stamp"
fi

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DGTest_DIR="$gtest_prefix/lib/cmake/GTest" -DVEK_BUILD_TESTS=ON -DVEK_BUILD_BENCH=ON "$@" >/dev/null
nice -n 10 cmake --build "$build" -j "$jobs"

echo "windows-build: $build/cli/vekutil.exe and $build/VekUtility-setup.exe"
