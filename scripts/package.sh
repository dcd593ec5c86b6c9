#!/usr/bin/env bash
# Builds the Debian package vekutility_<version>_<arch>.deb with CPack and prints the folder it
# is in (last line of output). Installs what it needs first: the build's packages through
# scripts/setup.sh, then the packaging tools, as root or through sudo; safe to run again.
#
#   scripts/package.sh [OUTPUT_FOLDER]        default: build-pkg/dist
#
# Builds in build-pkg (VEK_PKG_BUILD_DIR to change), only the two programs and their manual
# pages and icons: the developer tools, tests and benchmarks are not part of the package.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${VEK_PKG_BUILD_DIR:-$root/build-pkg}
out=${1:-$build/dist}

scripts/setup.sh
# shellcheck source=scripts/lib/apt.sh
source scripts/lib/apt.sh

# help2man and rsvg-convert make the manual pages and icons, dpkg-shlibdeps (dpkg-dev) and file
# find the runtime dependencies.
packages=(help2man librsvg2-bin dpkg-dev file gzip)
apt_ensure package "${packages[@]}"

# The dates in the changelog, the AppStream release and the manual pages are those of the last
# commit, so that the same commit gives the same package.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)
fi
export SOURCE_DATE_EPOCH

# Debian's hardening flags (stack protector, fortify, full RELRO, bind-now). No -g: the package
# strips the binaries anyway, and debug info only slows the build.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
cxxflags=$(echo "$cxxflags" | sed -e 's/\(^\| \)-g\( \|$\)/ /g')
ldflags=$(dpkg-buildflags --get LDFLAGS)

cmake -S "$root" -B "$build" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DVEK_BUILD_TESTS=OFF -DVEK_BUILD_BENCH=OFF -DVEK_BUILD_FUZZ=OFF -DVEK_BUILD_GUI=ON \
  -DVEK_DOCS=ON -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON \
  "-DCMAKE_CXX_FLAGS=$cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" >/dev/null
nice -n 10 cmake --build "$build" --target vekutil VekUtility vek-docs -j "$(nproc)"

# CPack installs into its own staging tree under build-pkg/cpack; the package then moves to the
# output folder, alone there.
umask 022
rm -rf "$build/cpack"
(cd "$build" && cpack -G DEB -B "$build/cpack")
mkdir -p "$out"
rm -f "$out"/vekutility_*.deb
mv "$build"/cpack/vekutility_*.deb "$out"/
ls "$out"/vekutility_*.deb >&2
echo "$out"
