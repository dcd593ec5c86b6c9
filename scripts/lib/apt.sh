# shellcheck shell=bash
# Sourced by the scripts that install the Debian packages they need: one way to ask apt for what is
# missing, safe to run again.
#
#   apt_ensure TAG PACKAGE...   installs those of the packages that are not installed yet, as root
#                               or through sudo; nothing to do, nothing asked. TAG begins its lines
#   apt_root TAG [WHAT]         sets the array apt_sudo to what runs a command as root: nothing for
#                               root, sudo otherwise; with neither, says so (TAG: need root or sudo
#                               WHAT) and exits
#   apt_get TAG WHAT ARGS...    one quiet apt-get command as root (install ./x.deb, purge x):
#                               prints "TAG: WHAT" and nothing of apt's own
#
# apt-get runs at most one 'update' in a script, and waits up to 10 minutes for the package lock:
# another apt run (scripts/setup.sh in a parallel job) may hold it for a while. apt and dpkg print
# a few lines for every package they unpack: their whole output goes to a log file, which is
# removed when apt succeeds; when it fails its last lines are shown and the file is kept and named.

apt_sudo=()
apt_updated=

apt_root() {
  apt_sudo=()
  [ "$(id -u)" -eq 0 ] && return 0
  command -v sudo >/dev/null || { echo "$1: need root or sudo${2:+ $2}" >&2; exit 1; }
  apt_sudo=(sudo)
}

# apt_log_run TAG LOG COMMAND...: runs COMMAND with its output appended to LOG; on failure shows
# the log's tail, says where the whole log is, and exits with COMMAND's status.
apt_log_run() {
  local tag=$1 log=$2 status=0
  shift 2
  "$@" >>"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    echo "$tag: apt-get failed (exit $status); its last lines:" >&2
    tail -n 40 "$log" >&2
    echo "$tag: the whole log: $log" >&2
    exit "$status"
  fi
}

apt_new_log() {
  mktemp "${TMPDIR:-/tmp}/apt-${1//[^A-Za-z0-9_-]/}.XXXXXX.log"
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
  local log
  log=$(apt_new_log "$tag")
  if [ -z "$apt_updated" ]; then
    apt_log_run "$tag" "$log" "${apt_sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
    apt_updated=1
  fi
  # Through env: sudo does not pass the caller's environment on.
  apt_log_run "$tag" "$log" "${apt_sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get -o DPkg::Lock::Timeout=600 -o Dpkg::Use-Pty=0 install -y -qq --no-install-recommends "${missing[@]}"
  rm -f "$log"
  echo "$tag: installed ${#missing[@]} package(s)"
}

apt_get() {
  local tag=$1 what=$2 log
  shift 2
  apt_root "$tag" "to $what"
  echo "$tag: $what"
  log=$(apt_new_log "$tag")
  apt_log_run "$tag" "$log" "${apt_sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get -o DPkg::Lock::Timeout=600 -o Dpkg::Use-Pty=0 -y -qq "$@"
  rm -f "$log"
}
