#!/usr/bin/env bash
# Formats the tree's C++ sources with .clang-format; --check only reports files that drift.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--check" ]; then
  if ! clang-format --dry-run --Werror "${files[@]}" 2>/tmp/vek-format.$$; then
    grep -E '^[^ ].*: (error|warning):' /tmp/vek-format.$$ | cut -d: -f1 | sort -u | sed 's/^/format drift: /' >&2
    rm -f /tmp/vek-format.$$
    echo "run scripts/format.sh to fix" >&2
    exit 1
  fi
  rm -f /tmp/vek-format.$$
  exit 0
fi
clang-format -i "${files[@]}"
