#!/usr/bin/env bash
# Installs every Debian package the build, the tools and the tests need. Safe to run again:
# it asks apt only for what is missing, and runs 'apt-get update' at most once.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  libgtest-dev libgmock-dev
  libcli11-dev libsimpleini-dev
  libcurl4-openssl-dev libssl-dev openssl libcpp-httplib-dev
  qt6-base-dev
  xvfb fonts-wqy-zenhei
  clang clang-format
  libclang-rt-dev lld
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "setup: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo_cmd=(sudo)
fi
echo "setup: installing ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
