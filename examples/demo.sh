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
# The list's characters in the locale's own set, '?' where it has none (as
# in the C locale): never its raw code page 437 bytes.
charmap=$(locale charmap 2>/dev/null) || charmap=ANSI_X3.4-1968
if command -v iconv >/dev/null; then
  echo "--- $demo/USERS.TXT, shown converted from code page 437 to $charmap:"
  iconv -f CP437 -t UTF-8 USERS.TXT | iconv -f UTF-8 -t "$charmap//TRANSLIT"
else
  echo "--- $demo/USERS.TXT, with '?' for each character beyond ASCII:"
  LC_ALL=C tr '\200-\377' '?' <USERS.TXT
fi
