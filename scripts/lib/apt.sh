# shellcheck shell=bash
# Sourced by the scripts that install the Debian packages they need: one way to ask apt for what is
# missing, safe to run again.
#
#   apt_ensure TAG PACKAGE...   installs those of the packages that are not installed yet, as root
#                               or through sudo; nothing to do, nothing asked. TAG begins its lines
#   apt_root TAG [WHAT]         sets the array apt_sudo to what runs a command as root: nothing for
#                               root, sudo otherwise; with neither, says so (TAG: need root or sudo
#                               WHAT) and exits
#
# apt-get runs at most one 'update' in a script, and waits up to 10 minutes for the package lock:
# another apt run (scripts/setup.sh in a parallel job) may hold it for a while. Its output goes to
# a log that is shown only when it fails.

apt_sudo=()
apt_updated=

apt_root() {
  apt_sudo=()
  [ "$(id -u)" -eq 0 ] && return 0
  command -v sudo >/dev/null || { echo "$1: need root or sudo${2:+ $2}" >&2; exit 1; }
  apt_sudo=(sudo)
}

apt_ensure() {
  local tag=$1 missing=() p
  shift
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  apt_root "$tag" "to install: ${missing[*]}"
  echo "$tag: installing ${missing[*]}"
  # apt and dpkg print a few lines for every package they unpack: kept in a log, shown only when
  # the installation fails.
  local log status=0
  log=$(mktemp "${TMPDIR:-/tmp}/apt-$tag.XXXXXX.log")
  if [ -z "$apt_updated" ]; then
    "${apt_sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq >"$log" 2>&1 || status=$?
    apt_updated=1
  fi
  # Through env: sudo does not pass the caller's environment on.
  [ "$status" -ne 0 ] || "${apt_sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get -o DPkg::Lock::Timeout=600 -o Dpkg::Use-Pty=0 install -y -qq --no-install-recommends \
    "${missing[@]}" >>"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    echo "$tag: apt-get failed (exit $status); its last lines:" >&2
    tail -n 40 "$log" >&2
    rm -f "$log"
    exit "$status"
  fi
  rm -f "$log"
  echo "$tag: installed ${#missing[@]} package(s)"
}
