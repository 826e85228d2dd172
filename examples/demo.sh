#!/bin/sh
# Runs teldir over a copy of the sample board and shows the list it wrote,
# converted from code page 437 when the terminal takes UTF-8.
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
if [ "$(locale charmap 2>/dev/null)" = UTF-8 ] && command -v iconv >/dev/null; then
  echo "--- $demo/USERS.TXT, shown converted from code page 437:"
  iconv -f CP437 -t UTF-8 USERS.TXT
else
  echo "--- $demo/USERS.TXT (code page 437):"
  cat USERS.TXT
fi
