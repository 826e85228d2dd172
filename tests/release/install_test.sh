#!/usr/bin/env bash
# Installs the build directory given as $1 into a scratch prefix, plainly and
# with --strip, and builds its Debian package; checks what each holds, how
# the executable is linked and hardened, the package with lintian and
# hardening-check when they are installed. Then builds the project afresh as
# a Debian package's rules would (build type None, the distribution's flags
# with its own _FORTIFY_SOURCE level, make install with DESTDIR), and checks
# that a release build refuses the placeholder maintainer.
set -euo pipefail
build=$1
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "skipped: $*"; }
cached() { sed -n "s/^$1:[A-Z]*=//p" "$2/CMakeCache.txt"; }
jobs=$(nproc)
((jobs <= 8)) || jobs=8

# A position-independent executable (unless plainly static) with read-only
# relocations bound at start-up; $2 says whether it is static.
check_linking() {
  local executable=$1 static=$2 headers
  headers=$(readelf -hldW "$executable")
  grep -q 'GNU_RELRO' <<<"$headers" || fail "$executable has no RELRO segment"
  grep -q 'BIND_NOW' <<<"$headers" || fail "$executable is not bound at start-up"
  if grep -q 'INTERP' <<<"$headers"; then
    [[ $static == no ]] || fail "$executable is dynamically linked"
    grep -q 'Type: *DYN' <<<"$headers" || fail "$executable is not position independent"
  else
    [[ $static == yes ]] || fail "$executable is statically linked"
  fi
}
has_symbols() { readelf -SW "$1" | grep -q ' \.symtab '; }
# The _FORTIFY_SOURCE definitions main.cpp was compiled with, in build directory $1.
fortify_of() { { grep -o -- '-D_FORTIFY_SOURCE=[0-9]*' "$1/compile_commands.json" || true; } | sort -u | tr '\n' ' '; }

static=no
[[ $(cached TELDIR_STATIC "$build") == ON ]] && static=yes
build_type=$(cached CMAKE_BUILD_TYPE "$build")
# A cross build's package is of the architecture its toolchain file names.
toolchain=$(cached CMAKE_TOOLCHAIN_FILE "$build")
architecture=$(dpkg --print-architecture)
if [[ -n $toolchain ]]; then
  architecture=$(sed -n 's/^set(TELDIR_DEBIAN_ARCHITECTURE \(.*\))$/\1/p' "$toolchain")
fi

# Installed plainly, the executable keeps its symbols; with --strip it loses them.
cmake --install "$build" --prefix "$work/prefix" >/dev/null
installed="$work/prefix/bin/teldir"
[[ -x "$installed" ]] || fail "no bin/teldir"
[[ -f "$work/prefix/share/man/man1/teldir.1.gz" ]] || fail "no share/man/man1/teldir.1.gz"
gzip -t "$work/prefix/share/man/man1/teldir.1.gz" || fail "the manual page is not gzip"
[[ -f "$work/prefix/share/doc/teldir/copyright" ]] || fail "no share/doc/teldir/copyright"
zgrep -q "^teldir (1.01)" "$work/prefix/share/doc/teldir/changelog.gz" || fail "no changelog for 1.01"
[[ ! -e "$work/prefix/share/lintian" ]] || fail "cmake --install installs share/lintian"
has_symbols "$installed" || fail "cmake --install stripped the executable without --strip"
"$installed" /? >/dev/null || fail "installed teldir does not run"
[[ $("$installed" --version) == "teldir 1.01" ]] || fail "installed teldir --version"
check_linking "$installed" "$static"
cmake --install "$build" --prefix "$work/stripped" --strip >/dev/null
! has_symbols "$work/stripped/bin/teldir" || fail "cmake --install --strip left the symbols"
[[ $("$work/stripped/bin/teldir" --version) == "teldir 1.01" ]] || fail "stripped teldir --version"

# The project's hardening where the caller chose none: _FORTIFY_SOURCE=2 in
# an optimised build (it needs optimisation); none in one that is not.
fortify=$(fortify_of "$build")
if [[ $(cached CMAKE_CXX_FLAGS "$build") == *_FORTIFY_SOURCE* ]]; then
  skip "the project's own _FORTIFY_SOURCE: this build's caller set one ($fortify)"
elif [[ $build_type == Debug ]]; then
  [[ -z $fortify ]] || fail "a Debug build, which is not optimised, got $fortify"
  skip "the fortified calls: a Debug build is not optimised, which _FORTIFY_SOURCE needs"
else
  [[ $fortify == "-D_FORTIFY_SOURCE=2 " ]] || fail "a $build_type build got '$fortify', not _FORTIFY_SOURCE=2"
fi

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
[[ $(dpkg-deb -f "$deb" Architecture) == "$architecture" ]] ||
  fail "the package is for $(dpkg-deb -f "$deb" Architecture), not $architecture"
[[ $(dpkg-deb -f "$deb" Maintainer) != *localhost* ]] || fail "the maintainer's address is not set"
dpkg-deb -x "$deb" "$work/unpacked"
packaged="$work/unpacked/usr/bin/teldir"
check_linking "$packaged" "$static"
! has_symbols "$packaged" || fail "the package's executable is not stripped"
[[ $("$packaged" --version) == "teldir 1.01" ]] || fail "packaged teldir --version"
if [[ $static == yes ]]; then
  skip "lintian and hardening-check: a TELDIR_STATIC build's package is not one a distribution ships"
else
  [[ $(dpkg-deb -f "$deb" Depends) == *libc6* ]] || fail "the package does not depend on the C library"
  if command -v lintian >/dev/null; then
    # lintian leaves files in TMPDIR; they go with the scratch directory.
    mkdir "$work/lintian-tmp"
    report=$(TMPDIR="$work/lintian-tmp" lintian --allow-root --fail-on error,warning "$deb" 2>&1) ||
      fail "lintian: $report"
    echo "lintian: clean${report:+ ($report)}"
  else
    skip "lintian: not installed"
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
    if [[ -n $fortify ]]; then
      # A program that calls no function libc can check has nothing to fortify.
      grep -Eq "^ Fortify Source functions: (yes|unknown, no protectable libc functions used)" <<<"$report" ||
        fail "hardening-check: Fortify Source functions"
    fi
  else
    skip "hardening-check: not installed (devscripts)"
  fi
fi

# Configuring for a release with the placeholder maintainer is refused.
if log=$(cmake -S "$source_dir" -B "$work/refused" -DTELDIR_RELEASE=ON 2>&1); then
  fail "a release build took the placeholder maintainer"
fi
grep -q "TELDIR_RELEASE: the maintainer is the placeholder" <<<"$log" || fail "no reason given: $log"

# TELDIR_STATIC on a toolchain that links no static PIE (Debian's armhf)
# falls back to a plain static executable, and on one that links neither
# stops the configure with the reason, instead of failing at the link. A
# compiler that refuses the flags stands for such toolchains.
if [[ -z $toolchain ]]; then
  printf '#!/bin/sh\nfor word in "$@"; do\n  case " $REFUSED " in *" $word "*) exit 1 ;; esac\ndone\nexec %s "$@"\n' \
    "$(cached CMAKE_CXX_COMPILER "$build")" >"$work/refusing-c++"
  chmod +x "$work/refusing-c++"
  log=$(REFUSED=-static-pie cmake -S "$source_dir" -B "$work/no-static-pie" -DCMAKE_CXX_COMPILER="$work/refusing-c++" \
    -DTELDIR_STATIC=ON 2>&1) || fail "TELDIR_STATIC without a static PIE: $log"
  grep -q "TELDIR_STATIC: linked with -static$" <<<"$log" || fail "no plain static fallback: $log"
  if log=$(REFUSED="-static-pie -static" cmake -S "$source_dir" -B "$work/no-static" \
    -DCMAKE_CXX_COMPILER="$work/refusing-c++" -DTELDIR_STATIC=ON 2>&1); then
    fail "TELDIR_STATIC was taken by a toolchain that links nothing static"
  fi
  grep -q "TELDIR_STATIC: this toolchain cannot link a static C++ executable" <<<"$log" || fail "no reason given: $log"
else
  skip "TELDIR_STATIC's fallbacks: this is a cross build; the native build checks them"
fi

# As a Debian package's rules build it: a fresh tree, build type None, the
# distribution's flags (here with _FORTIFY_SOURCE=3), make install with
# DESTDIR. The distribution's level stands, the executable keeps its
# symbols and debugging information for a -dbgsym package, and a plain
# configure builds the program and its manual page only.
if ! command -v dpkg-buildflags >/dev/null; then
  skip "the build as a Debian package's: dpkg-buildflags not installed (dpkg-dev)"
  echo "install and package: ok"
  exit 0
fi
if [[ -n $toolchain ]]; then
  skip "the build as a Debian package's: this is a cross build; the native build checks it"
  echo "install and package: ok"
  exit 0
fi
cppflags=$(dpkg-buildflags --get CPPFLAGS)
cppflags=${cppflags//-D_FORTIFY_SOURCE=2/}
export CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $cppflags -D_FORTIFY_SOURCE=3"
export LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
cmake -S "$source_dir" -B "$work/dh" -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr -DTELDIR_RELEASE=ON \
  -DTELDIR_MAINTAINER="A Maintainer <a@maintainer.test>" >/dev/null || fail "the configure as a package's failed"
unset CXXFLAGS LDFLAGS
DESTDIR="$work/destdir" cmake --build "$work/dh" -j "$jobs" --target install >"$work/dh.log" 2>&1 ||
  fail "the build as a package's failed: $(tail -n 20 "$work/dh.log")"
built=$(cd "$work/dh" && find . -path '*/CMakeFiles' -prune -o -type f -perm -u+x -print | sort | tr '\n' ' ')
[[ $built == "./teldir " ]] || fail "a plain configure built more than the program: $built"
[[ -f "$work/dh/teldir.1.gz" ]] || fail "a plain configure did not build the manual page"
[[ $(fortify_of "$work/dh") == "-D_FORTIFY_SOURCE=3 " ]] ||
  fail "the distribution's _FORTIFY_SOURCE=3 did not stand: $(fortify_of "$work/dh")"
debian="$work/destdir/usr/bin/teldir"
[[ -x "$debian" ]] || fail "make install with DESTDIR gave no usr/bin/teldir"
[[ -f "$work/destdir/usr/share/man/man1/teldir.1.gz" ]] || fail "make install with DESTDIR gave no manual page"
has_symbols "$debian" || fail "make install stripped the executable"
readelf -SW "$debian" | grep -q ' \.debug_info ' || fail "the executable lost its debugging information"
check_linking "$debian" no
[[ $("$debian" --version) == "teldir 1.01" ]] || fail "teldir built as a package's: --version"
echo "install and package: ok"
