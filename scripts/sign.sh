#!/usr/bin/env bash
# Signs Windows programs in place with an Authenticode signature (osslsigncode, SHA-256), from the
# publisher's code-signing certificate and key in a PKCS#12 file:
#   VEK_SIGN_PFX             the .pfx/.p12 file
#   VEK_SIGN_PASSWORD_FILE   a file holding its password (never given on the command line, where
#                            other users could read it in the process list); unset: no password
#   VEK_SIGN_TIMESTAMP_URL   an RFC 3161 time-stamping service (optional): with a time stamp the
#                            signature stays valid after the certificate has expired
# Without VEK_SIGN_PFX nothing is signed and each file is named as left unsigned.
#
#   scripts/sign.sh FILE...
#   scripts/sign.sh --as NAME FILE          the same for one file, named NAME in what it says (makensis
#                                           hands over the uninstaller under a temporary name)
#   scripts/sign.sh --write-identity FILE   writes what the signature would be made with (the PFX's
#                                           path and checksum, or "unsigned") into FILE, only when
#                                           that changed: the build makes the installer again then
set -euo pipefail

# What names the program in the signature (Windows shows it in the elevation prompt and the
# download check).
readonly description="VekUtility"
readonly info_url="https://www.vekutility.com.tw/"

if [ "${1:-}" = "--write-identity" ]; then
  out=${2:?scripts/sign.sh --write-identity FILE}
  identity=unsigned
  if [ -n "${VEK_SIGN_PFX:-}" ]; then
    identity="$VEK_SIGN_PFX $(sha256sum <"$VEK_SIGN_PFX" | cut -d' ' -f1) ${VEK_SIGN_TIMESTAMP_URL:-}"
  fi
  if [ ! -f "$out" ] || [ "$(cat "$out")" != "$identity" ]; then
    echo "$identity" >"$out"
  fi
  exit 0
fi

shown_name=
if [ "${1:-}" = "--as" ]; then
  shown_name=${2:?scripts/sign.sh --as NAME FILE}
  shift 2
  [ $# -eq 1 ] || { echo "usage: scripts/sign.sh --as NAME FILE" >&2; exit 2; }
fi
[ $# -gt 0 ] || { echo "usage: scripts/sign.sh FILE..." >&2; exit 2; }
# The name a file goes by in what this says.
name_of() {
  if [ -n "$shown_name" ]; then echo "$shown_name"; else basename "$1"; fi
}
if [ -z "${VEK_SIGN_PFX:-}" ]; then
  for file in "$@"; do
    echo "sign: VEK_SIGN_PFX is not set: $(name_of "$file") is left unsigned"
  done
  exit 0
fi
[ -r "$VEK_SIGN_PFX" ] || { echo "sign: cannot read the certificate file $VEK_SIGN_PFX" >&2; exit 1; }
command -v osslsigncode >/dev/null || { echo "sign: osslsigncode is not installed" >&2; exit 1; }
password=()
if [ -n "${VEK_SIGN_PASSWORD_FILE:-}" ]; then
  [ -r "$VEK_SIGN_PASSWORD_FILE" ] || { echo "sign: cannot read $VEK_SIGN_PASSWORD_FILE" >&2; exit 1; }
  password=(-readpass "$VEK_SIGN_PASSWORD_FILE")
fi
timestamp=()
[ -z "${VEK_SIGN_TIMESTAMP_URL:-}" ] || timestamp=(-ts "$VEK_SIGN_TIMESTAMP_URL")

for file in "$@"; do
  [ -f "$file" ] || { echo "sign: no file $file" >&2; exit 1; }
  signed="$file.signing"
  rm -f "$signed"
  # osslsigncode's own lines go to a log shown only when it fails.
  if ! log=$(osslsigncode sign -pkcs12 "$VEK_SIGN_PFX" "${password[@]}" -h sha256 -n "$description" \
    -i "$info_url" "${timestamp[@]}" -in "$file" -out "$signed" 2>&1); then
    rm -f "$signed"
    echo "sign: signing $(name_of "$file") failed:" >&2
    echo "$log" >&2
    exit 1
  fi
  mv -f "$signed" "$file"
  echo "sign: $(name_of "$file") signed"
done
