#!/usr/bin/env bash
# The Simplified-Chinese catalogue holds nothing left in Traditional Chinese: OpenCC's conversion
# of Taiwan's characters (without the mainland's phrases, which would rename some words again)
# finds nothing more to convert in it, every entry with a character that only Traditional Chinese writes came out
# different, entries without one are left as they are, and the program's name is the same in every
# language.
#   simplified_catalogue_check.sh CATALOGUE_WORDS OPENCC
set -euo pipefail
words=$1
opencc=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$words" zh_TW >"$work/tw"
"$words" zh_CN >"$work/cn"
cut -f1 "$work/tw" >"$work/names"
cut -f2- "$work/tw" >"$work/tw.words"
cut -f2- "$work/cn" >"$work/cn.words"
"$opencc" -c tw2s -i "$work/cn.words" -o "$work/cn.again"
# Character by character: what differs here holds a Traditional-only character.
"$opencc" -c tw2s -i "$work/tw.words" -o "$work/tw.characters"

failures=0
exec 3<"$work/names" 4<"$work/tw.words" 5<"$work/cn.words" 6<"$work/cn.again" 7<"$work/tw.characters"
while IFS= read -r name <&3 && IFS= read -r tw <&4 && IFS= read -r cn <&5 && IFS= read -r again <&6 &&
  IFS= read -r characters <&7; do
  if [ "$name" = ProductName ]; then
    if [ "$cn" != "$tw" ]; then
      echo "$name: the program's name must stay \"$tw\", is \"$cn\"" >&2
      failures=$((failures + 1))
    fi
    continue
  fi
  if [ "$again" != "$cn" ]; then
    echo "$name: left unconverted: \"$cn\" (OpenCC still makes it \"$again\")" >&2
    failures=$((failures + 1))
  fi
  if [ "$characters" != "$tw" ] && [ "$cn" = "$tw" ]; then
    echo "$name: holds Traditional-only characters but was not converted: \"$cn\"" >&2
    failures=$((failures + 1))
  fi
  if [ "$characters" = "$tw" ] && ! printf '%s' "$tw" | grep -qP '[\x{3000}-\x{9FFF}\x{F900}-\x{FAFF}\x{FF00}-\x{FFEF}]' &&
    [ "$cn" != "$tw" ]; then
    echo "$name: has no Chinese but changed: \"$tw\" became \"$cn\"" >&2
    failures=$((failures + 1))
  fi
done
count=$(wc -l <"$work/names")
if [ "$count" -eq 0 ] || [ "$(wc -l <"$work/cn.words")" -ne "$count" ]; then
  echo "the catalogues do not have the same entries" >&2
  failures=$((failures + 1))
fi
[ "$failures" -eq 0 ] || { echo "$failures entries failed" >&2; exit 1; }
echo "$count entries checked"
