#!/bin/sh
# Runs the Windows list tests' full-disk case on a small tmpfs of its own,
# reached through wine's drive of the root directory (needs root to mount).
# Usage: full_disk-win32_test.sh TELDIR_TESTS_EXE EMULATOR...
set -eu
tests=$1
shift
if [ "$(id -u)" != 0 ]; then
  echo "SKIP: mounting a small file system needs root"
  exit 0
fi
small=$(mktemp -d)
log=$(mktemp)
trap 'umount "$small" 2>/dev/null; rmdir "$small"; rm -f "$log"' EXIT
mount -t tmpfs -o size=256k tmpfs "$small"
TELDIR_FULL_DISK="Z:$(printf '%s' "$small" | tr / '\\')" \
  "$@" "$tests" --gtest_filter=NewListWindows.AFullDiskKeepsTheOldListByteForByte >"$log" 2>&1 || { cat "$log"; exit 1; }
cat "$log"
grep -q 'OK \] NewListWindows.AFullDiskKeepsTheOldListByteForByte' "$log"
