#!/usr/bin/env bash
# CI check of the Debian package: builds it (scripts/package.sh), checks it with lintian,
# desktop-file-validate and appstreamcli, installs it, runs the installed programs, finds the
# manual pages and the bash completion, then purges it and checks that none of its files is
# left. Runs as root or through sudo. Installs the package for a moment: not for a machine where
# vekutility is installed for real (an installed one is removed first).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
start=$SECONDS
build=${VEK_PKG_BUILD_DIR:-$root/build-pkg}
out=$build/check

# shellcheck source=scripts/lib/apt.sh
source scripts/lib/apt.sh
# Root or sudo, checked before anything is built: the package is installed and purged as root.
apt_root package-check

step() { echo "== package-check: $*"; }
fail() { echo "package-check: FAILED: $*" >&2; exit 1; }

step "building the package"
scripts/package.sh "$out"
debs=("$out"/vekutility_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one package in $out"
deb=${debs[0]}
version=$(dpkg-deb -f "$deb" Version)
arch=$(dpkg --print-architecture)
[ "$(basename "$deb")" = "vekutility_${version}_${arch}.deb" ] || fail "unexpected name $(basename "$deb")"

# The checking tools; man-db for "man -w", bash-completion for the completion test,
# devscripts for hardening-check.
tools=(lintian desktop-file-utils appstream man-db bash-completion devscripts)
apt_ensure package-check "${tools[@]}"

step "contents of $(basename "$deb")"
dpkg-deb -I "$deb"
contents=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|')
for path in /usr/bin/vekutil /usr/bin/VekUtility /usr/lib/udev/rules.d/60-vek-unit.rules \
  /usr/share/applications/vekutility.desktop \
  /usr/share/metainfo/tw.com.vekutility.VekUtility.metainfo.xml \
  /usr/share/icons/hicolor/scalable/apps/tw.com.vekutility.VekUtility.svg \
  /usr/share/icons/hicolor/48x48/apps/tw.com.vekutility.VekUtility.png \
  /usr/share/icons/hicolor/256x256/apps/tw.com.vekutility.VekUtility.png \
  /usr/share/man/man1/vekutil.1.gz /usr/share/man/man1/VekUtility.1.gz \
  /usr/share/bash-completion/completions/vekutil \
  /usr/share/doc/vekutility/copyright /usr/share/doc/vekutility/changelog.gz; do
  grep -qx "$path" <<<"$contents" || fail "$path is not in the package"
done
if grep -E '/(vek-sim|vek-mkdb|vek-dbserver)$' <<<"$contents"; then
  fail "a developer tool is in the package"
fi
dpkg-deb -f "$deb" Depends | grep -q 'libc6' || fail "no dependencies from dpkg-shlibdeps"

step "lintian"
# Errors and warnings fail; pedantic and informational tags are shown.
lintian --fail-on error,warning --info --display-info --pedantic "$deb"

step "desktop-file-validate and appstreamcli"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
dpkg-deb -x "$deb" "$tree"
desktop-file-validate "$tree/usr/share/applications/vekutility.desktop"
appstreamcli validate --no-net --explain "$tree/usr/share/metainfo/tw.com.vekutility.VekUtility.metainfo.xml"
appstreamcli validate-tree --no-net "$tree"

if dpkg-query -W -f='${Status}' vekutility 2>/dev/null | grep -q "ok installed"; then
  apt_get "== package-check" "removing the vekutility installed before" purge vekutility
fi

apt_get "== package-check" "installing $(basename "$deb")" install "$deb"
installed=$(dpkg-query -W -f='${Version}' vekutility)
[ "$installed" = "$version" ] || fail "installed version $installed, package $version"
dpkg -L vekutility >"$tree/files"

step "hardening of the installed programs and of the README's build"
scripts/hardening-check.sh elf /usr/bin/vekutil /usr/bin/VekUtility
# The build of scripts/build.sh and scripts/test.sh, when CI's test stage has left it.
if [ -x build/cli/vekutil ] && [ -x build/app/VekUtility ]; then
  scripts/hardening-check.sh elf build/cli/vekutil build/app/VekUtility
else
  echo "package-check: no build/ with vekutil and VekUtility: its hardening is not checked"
fi

step "running the installed programs"
/usr/bin/vekutil --help
[ "$(/usr/bin/vekutil --version)" = "vekutil $version" ] || fail "vekutil --version"
/usr/bin/vekutil ports
[ "$(QT_QPA_PLATFORM=offscreen /usr/bin/VekUtility --version)" = "VekUtility $version" ] ||
  fail "VekUtility --version"
QT_QPA_PLATFORM=offscreen /usr/bin/VekUtility --help >/dev/null
status=0
/usr/bin/vekutil --no-such-option >/dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "a usage error exits with $status, not 2"

step "manual pages"
[ "$(man -w vekutil)" = /usr/share/man/man1/vekutil.1.gz ] || fail "man -w vekutil"
[ "$(man -w VekUtility)" = /usr/share/man/man1/VekUtility.1.gz ] || fail "man -w VekUtility"
for page in vekutil VekUtility; do
  # Each page carries the added sections; groff's warnings would show a broken page.
  text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 "$page" 2>"$tree/man-warnings")
  [ ! -s "$tree/man-warnings" ] || { cat "$tree/man-warnings"; fail "man $page warns"; }
  for section in FILES ENVIRONMENT "EXIT STATUS"; do
    grep -q "^$section" <<<"$text" || fail "man $page has no $section"
  done
done

step "bash completion"
completion=/usr/share/bash-completion/completions/vekutil
[ -f "$completion" ] || fail "$completion is not installed"
# Completes as bash-completion would: the words of the line, the cursor on the last one.
complete_line() {
  bash -c '
    source /usr/share/bash-completion/bash_completion
    source "$1"
    read -ra COMP_WORDS <<<"$2"
    [[ $2 == *" " ]] && COMP_WORDS+=("")
    COMP_LINE=$2 COMP_POINT=${#2} COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _vekutil vekutil "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    echo "${COMPREPLY[*]}"' _ "$completion" "$1"
}
expect_completion() {
  local got
  got=$(complete_line "$1")
  [ "$got" = "$2" ] || fail "completing '$1' gave '$got', not '$2'"
}
expect_completion "vekutil " "ports info update query clear-poi send pieces params voice-upload format"
expect_completion "vekutil update --" "--port --file --host --ca-file --no-replug --all --work-dir --trace --help"
expect_completion "vekutil params " "set"
expect_completion "vekutil params set --fu" "--function"
expect_completion "vekutil params set --am-mode " "high city"
expect_completion "vekutil format --" "--port --yes --work-dir --trace --help"

apt_get "== package-check" "purging" purge vekutility
if dpkg-query -W -f='${Status}' vekutility 2>/dev/null | grep -q "ok installed"; then
  fail "vekutility is still known to dpkg"
fi
left=0
while IFS= read -r path; do
  if [ -d "$path" ] && [ ! -L "$path" ]; then
    # A folder may stay when other packages own it or have files in it; ours alone may not.
    if [ -z "$(ls -A "$path")" ] && ! dpkg-query -S "$path" >/dev/null 2>&1; then
      echo "left behind: empty folder $path" >&2
      left=1
    fi
  elif [ -e "$path" ] || [ -L "$path" ]; then
    echo "left behind: $path" >&2
    left=1
  fi
done <"$tree/files"
[ -e /usr/share/doc/vekutility ] && { echo "left behind: /usr/share/doc/vekutility" >&2; left=1; }
[ "$left" -eq 0 ] || fail "files of the package are left after purging"

echo "package-check: passed in $((SECONDS - start)) s ($(basename "$deb"))"
