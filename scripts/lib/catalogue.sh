# shellcheck shell=bash
# Sourced by the scripts that drive the desktop programs in each language: the words of one
# catalogue entry, as the program shows them, so that the scripts wait for what the window says in
# the language it was started in.
#   catalogue_words NAME LANG     LANG: zh_TW, zh_CN (converted from the Traditional words as the
#                                 build converts them) or en
# Single-line entries only; expects $root.
# shellcheck disable=SC2154  # $root comes from the sourcing script

catalogue_words() {
  local name=$1 lang=$2 file line
  case $lang in
    zh_TW | zh_CN) file=$root/text/catalogue_zh_tw.inc ;;
    en) file=$root/text/catalogue_en.inc ;;
    *)
      echo "catalogue_words: no language $lang" >&2
      return 1
      ;;
  esac
  line=$(grep -m1 "^VEK_TEXT($name, \"" "$file" | sed 's/^VEK_TEXT([A-Za-z0-9]*, "\(.*\)")[^"]*$/\1/') || true
  if [ -z "$line" ] && [ "$lang" = en ]; then
    # Entries the English catalogue leaves as they are (the program's name) are the Traditional ones.
    line=$(grep -m1 "^VEK_TEXT($name, \"" "$root/text/catalogue_zh_tw.inc" |
      sed 's/^VEK_TEXT([A-Za-z0-9]*, "\(.*\)")[^"]*$/\1/') || true
  fi
  [ -n "$line" ] || {
    echo "catalogue_words: no single-line entry $name" >&2
    return 1
  }
  if [ "$lang" = zh_CN ]; then
    printf '%s\n' "$line" | opencc -c tw2sp
  else
    printf '%s\n' "$line"
  fi
}
