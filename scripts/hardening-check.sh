#!/usr/bin/env bash
# Checks that built programs carry the hardening of cmake/Hardening.cmake (CI: the shipped Windows
# programs in scripts/windows-test.sh, the Debian package's and the README build's Linux programs
# in scripts/package-check.sh):
#   scripts/hardening-check.sh elf FILE...   Debian's hardening-check (package devscripts): PIE,
#                                            stack protector, fortified functions, RELRO, bind now
#   scripts/hardening-check.sh pe FILE...    objdump -p: DllCharacteristics with DYNAMIC_BASE,
#                                            HIGH_ENTROPY_VA and NX_COMPAT; where the symbols are
#                                            still there (not stripped), the stack protector's
# Prints one line per file; exits 1 when any falls short, saying what.
set -euo pipefail
kind=${1:-}
shift || true
if [ $# -eq 0 ] || { [ "$kind" != elf ] && [ "$kind" != pe ]; }; then
  echo "usage: scripts/hardening-check.sh elf|pe FILE..." >&2
  exit 2
fi

failed=0
short() {
  echo "hardening-check: $1: $2" >&2
  failed=1
}

check_elf() {
  local file=$1 report
  # --quiet prints only what falls short; the exit status says whether anything did. Control-flow
  # protection (-fcf-protection, Intel CET) is not part of the build's hardening yet.
  if report=$(hardening-check --quiet --nocfprotection "$file" 2>&1); then
    echo "hardening-check: $file: PIE, stack protector, fortify, RELRO, bind now"
  else
    short "$file" "$(tr '\n' ' ' <<<"$report")"
  fi
}

objdump=$(command -v x86_64-w64-mingw32-objdump || command -v objdump)
nm=$(command -v x86_64-w64-mingw32-nm || command -v nm)
check_pe() {
  local file=$1 characteristics flag missing=()
  characteristics=$("$objdump" -p "$file" | sed -n '/^DllCharacteristics/,/^SizeOfStackReserve/p')
  for flag in DYNAMIC_BASE HIGH_ENTROPY_VA NX_COMPAT; do
    grep -qw "$flag" <<<"$characteristics" || missing+=("$flag")
  done
  local symbols
  symbols=$("$nm" "$file" 2>/dev/null || true)
  if [ -n "$symbols" ] && ! grep -q "__stack_chk_fail" <<<"$symbols"; then
    missing+=("the stack protector (__stack_chk_fail)")
  fi
  if [ ${#missing[@]} -eq 0 ]; then
    echo "hardening-check: $file: DYNAMIC_BASE HIGH_ENTROPY_VA NX_COMPAT${symbols:+, stack protector}"
  else
    short "$file" "no ${missing[*]}"
  fi
}

for file in "$@"; do
  [ -f "$file" ] || { short "$file" "no such file"; continue; }
  case $kind in
  elf) check_elf "$file" ;;
  pe) check_pe "$file" ;;
  esac
done
exit "$failed"
