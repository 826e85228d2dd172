#!/usr/bin/env bash
# Installs into a scratch prefix and builds the Debian package from the build
# directory given as $1; checks what each holds, how each executable is
# linked and hardened, the package with lintian and hardening-check when
# they are installed, and that a release build refuses the placeholder
# maintainer.
set -euo pipefail
build=$1
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
cached() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }

# A position-independent executable with read-only relocations bound at
# start-up; $2 says whether it is static (no program interpreter).
check_linking() {
  local executable=$1 static=$2 headers
  headers=$(readelf -hldW "$executable")
  grep -q 'Type: *DYN' <<<"$headers" || fail "$executable is not position independent"
  grep -q 'GNU_RELRO' <<<"$headers" || fail "$executable has no RELRO segment"
  grep -q 'BIND_NOW' <<<"$headers" || fail "$executable is not bound at start-up"
  if grep -q 'INTERP' <<<"$headers"; then
    [[ $static == no ]] || fail "$executable is dynamically linked"
  else
    [[ $static == yes ]] || fail "$executable is statically linked"
  fi
}

cmake --install "$build" --prefix "$work/prefix" >/dev/null
[[ -x "$work/prefix/bin/teldir" ]] || fail "no bin/teldir"
[[ -f "$work/prefix/share/man/man1/teldir.1.gz" ]] || fail "no share/man/man1/teldir.1.gz"
gzip -t "$work/prefix/share/man/man1/teldir.1.gz" || fail "the manual page is not gzip"
[[ -f "$work/prefix/share/doc/teldir/copyright" ]] || fail "no share/doc/teldir/copyright"
zgrep -q "^teldir (1.01)" "$work/prefix/share/doc/teldir/changelog.gz" || fail "no changelog for 1.01"
[[ ! -e "$work/prefix/share/lintian" ]] || fail "cmake --install installs share/lintian"
if readelf -S "$work/prefix/bin/teldir" | grep -q '\.symtab'; then fail "installed teldir is not stripped"; fi
"$work/prefix/bin/teldir" /? >/dev/null || fail "installed teldir does not run"
[[ $("$work/prefix/bin/teldir" --version) == "teldir 1.01" ]] || fail "installed teldir --version"
if [[ $(cached TELDIR_STATIC) == ON ]]; then check_linking "$work/prefix/bin/teldir" yes; else
  check_linking "$work/prefix/bin/teldir" no; fi

(cd "$build" && cpack -G DEB -B "$work/package" >/dev/null) || fail "cpack -G DEB failed"
deb=$(ls "$work"/package/*.deb)
contents=$(dpkg-deb -c "$deb")
echo "$contents"
for path in usr/bin/teldir usr/share/man/man1/teldir.1.gz usr/share/doc/teldir/copyright \
  usr/share/doc/teldir/changelog.gz; do
  grep -q " ./$path\$" <<<"$contents" || fail "package lacks $path"
done
! grep -q "usr/share/lintian" <<<"$contents" || fail "the package carries a lintian override"
[[ $(dpkg-deb -f "$deb" Version) == 1.01 ]] || fail "package version is not 1.01"
[[ $(dpkg-deb -f "$deb" Package) == teldir ]] || fail "package name is not teldir"
[[ $(dpkg-deb -f "$deb" Maintainer) != *localhost* ]] || fail "the maintainer's address is not set"
[[ $(dpkg-deb -f "$deb" Depends) == *libc6* ]] || fail "the package does not depend on the C library"
dpkg-deb -x "$deb" "$work/unpacked"
packaged="$work/unpacked/usr/bin/teldir"
check_linking "$packaged" no
[[ $("$packaged" --version) == "teldir 1.01" ]] || fail "packaged teldir --version"
if command -v lintian >/dev/null; then
  report=$(lintian --allow-root --fail-on error,warning "$deb" 2>&1) || fail "lintian: $report"
  echo "lintian: clean${report:+ ($report)}"
else
  echo "lintian not installed: package not checked by it"
fi
if command -v hardening-check >/dev/null; then
  report=$(hardening-check "$packaged" || true)
  echo "$report"
  # Control-flow protection is left out: this system's start-up files do
  # not carry it, so the linker drops it whatever the objects are built with.
  for feature in "Position Independent Executable" "Stack protected" "Read-only relocations" "Immediate binding"; do
    grep -q "^ $feature: yes" <<<"$report" || fail "hardening-check: $feature"
  done
  # A program without a frame big enough to probe has no clash to guard.
  grep -Eq "^ Stack clash protection: (yes|unknown, no -fstack-clash-protection instructions found)" <<<"$report" ||
    fail "hardening-check: Stack clash protection"
  # A program that calls no function libc can check has nothing to fortify.
  grep -Eq "^ Fortify Source functions: (yes|unknown, no protectable libc functions used)" <<<"$report" ||
    fail "hardening-check: Fortify Source functions"
else
  echo "hardening-check not installed: package not checked by it"
fi

# Configuring for a release with the placeholder maintainer is refused;
# with a maintainer of its own it goes through.
if log=$(cmake -S "$source_dir" -B "$work/release" -DTELDIR_RELEASE=ON 2>&1); then
  fail "a release build took the placeholder maintainer"
fi
grep -q "TELDIR_RELEASE: the maintainer is the placeholder" <<<"$log" || fail "no reason given: $log"
cmake -S "$source_dir" -B "$work/release" -DTELDIR_RELEASE=ON -DTELDIR_MAINTAINER="A Maintainer <a@maintainer.test>" \
  >/dev/null || fail "a release build with a maintainer was refused"
echo "install and package: ok"
