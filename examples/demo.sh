#!/bin/sh
# Runs teldir over a copy of the sample board and shows the list it wrote,
# converted from code page 437 to the locale's character set.
#   demo.sh TELDIR DEMO_DIRECTORY SAMPLE_USERS.BBS
set -eu
teldir=$1
demo=$2
mkdir -p "$demo"
cp "$3" "$demo/USERS.BBS"
cd "$demo"
echo "teldir 10-100, over the sample board of 20 users in $demo:"
"$teldir" 10-100
echo
# The list's characters in the locale's own set, '?' for each one it lacks
# (as the C locale lacks the umlauts), so that the columns stay as they are:
# never its raw code page 437 bytes.
charmap=$(locale charmap 2>/dev/null) || charmap=ANSI_X3.4-1968
case $charmap in
  UTF-8) ;;
  *) command -v iconv >/dev/null || charmap=none ;;
esac
echo "--- $demo/USERS.TXT, shown converted from code page 437 to $charmap:"
if [ "$charmap" = UTF-8 ]; then
  iconv -f CP437 -t UTF-8 USERS.TXT
else
  # Each byte beyond ASCII becomes the one byte the locale has for it, or '?'.
  table=
  byte=128
  while [ $byte -le 255 ]; do
    octal=$(printf '%o' $byte)
    glyph=$(printf "\\$octal" | iconv -f CP437 -t "$charmap" 2>/dev/null | od -An -to1 | tr -d ' \n')
    case $glyph in
      [0-7][0-7][0-7]) table="$table\\$glyph" ;;
      *) table="$table?" ;;
    esac
    byte=$((byte + 1))
  done
  LC_ALL=C tr '\200-\377' "$(printf "$table")" <USERS.TXT
fi
