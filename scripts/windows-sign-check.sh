#!/usr/bin/env bash
# The signing step as a publisher runs it, with a throw-away certificate authority and code-signing
# certificate made here (openssl, valid two days, the password in a file): the installer of
# build-win/ (scripts/windows-build.sh makes it) is made again signed, and `osslsigncode verify`
# against that authority checks vekutil.exe, VekUtility.exe, the uninstaller as packed and the
# installer. The installer stays signed with it for the tests that follow (the next build without
# a certificate makes it again unsigned).
#   scripts/windows-sign-check.sh       (VEK_WIN_BUILD_DIR overrides build-win)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${VEK_WIN_BUILD_DIR:-$root/build-win}

readonly valid_days=2

[ -f "$build/CMakeCache.txt" ] || { echo "windows-sign-check: run scripts/windows-build.sh first" >&2; exit 1; }
keys=$(mktemp -d)
trap 'rm -rf "$keys"' EXIT
chmod 700 "$keys"

fail() {
  echo "windows-sign-check: FAIL: $*" >&2
  exit 1
}

# The authority, and the publisher's certificate it issues for code signing.
openssl req -x509 -newkey rsa:2048 -nodes -days "$valid_days" -subj "/CN=VekUtility throw-away CA" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
  -keyout "$keys/ca.key" -out "$keys/ca.pem" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=VekUtility throw-away publisher" \
  -keyout "$keys/signer.key" -out "$keys/signer.csr" 2>/dev/null
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >"$keys/signer.ext"
openssl x509 -req -days "$valid_days" -in "$keys/signer.csr" -CA "$keys/ca.pem" -CAkey "$keys/ca.key" \
  -CAcreateserial -extfile "$keys/signer.ext" -out "$keys/signer.pem" 2>/dev/null
openssl rand -base64 24 >"$keys/password"
openssl pkcs12 -export -inkey "$keys/signer.key" -in "$keys/signer.pem" -certfile "$keys/ca.pem" \
  -passout "file:$keys/password" -out "$keys/signer.pfx"

VEK_SIGN_PFX=$keys/signer.pfx VEK_SIGN_PASSWORD_FILE=$keys/password \
  nice -n 10 cmake --build "$build" --target installer >"$keys/build.log" 2>&1 ||
  { cat "$keys/build.log" >&2; fail "the signed build failed"; }

for file in stage/bin/vekutil.exe stage/bin/VekUtility.exe stage/uninstall.exe VekUtility-setup.exe; do
  osslsigncode verify -CAfile "$keys/ca.pem" -in "$build/$file" >"$keys/verify.log" 2>&1 ||
    { cat "$keys/verify.log" >&2; fail "$file carries no valid signature"; }
  grep -q "VekUtility throw-away publisher" "$keys/verify.log" || fail "$file is not signed by the publisher"
  echo "windows-sign-check: $file signed and verified"
done
