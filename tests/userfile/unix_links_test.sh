#!/usr/bin/env bash
# Under wine, a Unix symbolic link at the user file's name that leads to a
# missing file: the Windows build fails as the Linux one does, and creates
# nothing where the link leads.
#   unix_links_test.sh teldir_tests.exe
set -euo pipefail
tests=$1
board=$(mktemp -d)
trap 'rm -rf "$board"' EXIT
ln -s gone.bbs "$board/USERS.BBS"
output=$(TELDIR_LINKED_BOARD="Z:${board//\//\\}" WINEDEBUG=-all wine "$tests" --gtest_also_run_disabled_tests \
  --gtest_filter='UserFileWindows.DISABLED_MakesNothingThroughADanglingUnixLink' 2>&1) || { echo "$output"; exit 1; }
echo "$output"
[[ $output == *"[  PASSED  ] 1 test."* ]] || { echo "FAIL: the test did not run" >&2; exit 1; }
if [[ -e $board/gone.bbs ]]; then
  echo "FAIL: gone.bbs was created through the link" >&2
  exit 1
fi
