#!/usr/bin/env bash
# Installs into a scratch prefix and builds the Debian package from the build
# directory given as $1; checks what each holds, and the package with
# lintian when it is installed.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/prefix" >/dev/null
[[ -x "$work/prefix/bin/teldir" ]] || fail "no bin/teldir"
[[ -f "$work/prefix/share/man/man1/teldir.1.gz" ]] || fail "no share/man/man1/teldir.1.gz"
gzip -t "$work/prefix/share/man/man1/teldir.1.gz" || fail "the manual page is not gzip"
[[ -f "$work/prefix/share/doc/teldir/copyright" ]] || fail "no share/doc/teldir/copyright"
zgrep -q "^teldir (1.01)" "$work/prefix/share/doc/teldir/changelog.gz" || fail "no changelog for 1.01"
if readelf -S "$work/prefix/bin/teldir" | grep -q '\.symtab'; then fail "installed teldir is not stripped"; fi
"$work/prefix/bin/teldir" /? >/dev/null || fail "installed teldir does not run"
[[ $("$work/prefix/bin/teldir" --version) == "teldir 1.01" ]] || fail "installed teldir --version"

(cd "$build" && cpack -G DEB -B "$work/package" >/dev/null) || fail "cpack -G DEB failed"
deb=$(ls "$work"/package/*.deb)
contents=$(dpkg-deb -c "$deb")
echo "$contents"
for path in usr/bin/teldir usr/share/man/man1/teldir.1.gz usr/share/doc/teldir/copyright \
  usr/share/doc/teldir/changelog.gz; do
  grep -q " ./$path\$" <<<"$contents" || fail "package lacks $path"
done
[[ $(dpkg-deb -f "$deb" Version) == 1.01 ]] || fail "package version is not 1.01"
[[ $(dpkg-deb -f "$deb" Package) == teldir ]] || fail "package name is not teldir"
[[ $(dpkg-deb -f "$deb" Maintainer) != *localhost* ]] || fail "the maintainer's address is not set"
if command -v lintian >/dev/null; then
  # Errors and warnings fail; the README gives the reason for each override.
  report=$(lintian --allow-root --fail-on error,warning "$deb" 2>&1) || fail "lintian: $report"
  echo "lintian: clean${report:+ ($report)}"
else
  echo "lintian not installed: package not checked by it"
fi
echo "install and package: ok"
