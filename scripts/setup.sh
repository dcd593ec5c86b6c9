#!/usr/bin/env bash
# Installs every Debian package the build, the tools and the tests need. Safe to run again:
# it asks apt only for what is missing, and runs 'apt-get update' at most once.
set -euo pipefail
# shellcheck source=scripts/lib/apt.sh
source "$(dirname "$0")/lib/apt.sh"

packages=(
  cmake g++ make pkg-config
  libgtest-dev libgmock-dev
  libcli11-dev libsimpleini-dev nlohmann-json3-dev
  libcurl4-openssl-dev libssl-dev openssl libcpp-httplib-dev
  qt6-base-dev libudev-dev
  dbus-daemon  # a private bus for the test of logind's inhibitor lock
  jq  # the command-line tests read vekutil's --json output
  xvfb fonts-wqy-zenhei
  clang clang-format
  opencc  # the Simplified-Chinese catalogue is converted from the Traditional one at build time
  libclang-rt-dev lld
)

apt_ensure setup "${packages[@]}"
