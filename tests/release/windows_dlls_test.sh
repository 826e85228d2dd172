#!/usr/bin/env bash
# A Windows program of the build needs only DLLs that every Windows has: the
# C and C++ runtimes and the threads library are linked into it.
#   windows_dlls_test.sh OBJDUMP PROGRAM.exe
set -euo pipefail
objdump=$1
program=$2
system_dlls=" advapi32.dll kernel32.dll msvcrt.dll user32.dll ws2_32.dll "
dlls=$("$objdump" -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z')
[[ $dlls == *kernel32.dll* ]] || { echo "FAIL: no DLL names found in $program" >&2; exit 1; }
for dll in $dlls; do
  [[ $system_dlls == *" $dll "* ]] || { echo "FAIL: $program needs $dll, which Windows does not bring" >&2; exit 1; }
done
echo "$program needs only: $(echo $dlls)"
