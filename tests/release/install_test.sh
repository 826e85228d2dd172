#!/usr/bin/env bash
# Installs into a scratch prefix and builds the Debian package from the build
# directory given as $1; checks what each holds.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/prefix" >/dev/null
[[ -x "$work/prefix/bin/teldir" ]] || fail "no bin/teldir"
[[ -f "$work/prefix/share/man/man1/teldir.1" ]] || fail "no share/man/man1/teldir.1"
if readelf -S "$work/prefix/bin/teldir" | grep -q '\.symtab'; then fail "installed teldir is not stripped"; fi
"$work/prefix/bin/teldir" /? >/dev/null || fail "installed teldir does not run"

(cd "$build" && cpack -G DEB -B "$work/package" >/dev/null) || fail "cpack -G DEB failed"
deb=$(ls "$work"/package/*.deb)
contents=$(dpkg-deb -c "$deb")
echo "$contents"
grep -q ' ./usr/bin/teldir$' <<<"$contents" || fail "package lacks usr/bin/teldir"
grep -q ' ./usr/share/man/man1/teldir.1$' <<<"$contents" || fail "package lacks the manual page"
[[ $(dpkg-deb -f "$deb" Version) == 1.01 ]] || fail "package version is not 1.01"
[[ $(dpkg-deb -f "$deb" Package) == teldir ]] || fail "package name is not teldir"
echo "install and package: ok"
