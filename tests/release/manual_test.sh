#!/usr/bin/env bash
# The manual page renders without a warning and names what it must.
set -euo pipefail
page=$1
fail() { echo "FAIL: $*" >&2; exit 1; }

warnings=$(groff -ww -z -man "$page" 2>&1) || fail "groff failed: $warnings"
[[ -z "$warnings" ]] || fail "groff warns: $warnings"
if command -v mandoc >/dev/null; then
  lint=$(mandoc -T lint -W warning "$page" 2>&1) || fail "mandoc: $lint"
fi
text=$(MANWIDTH=80 man -l "$page" 2>&1 | tr -s " ")
for section in NAME SYNOPSIS DESCRIPTION FILES "EXIT STATUS" ENVIRONMENT EXAMPLES BUGS "SEE ALSO"; do
  grep -q "^$section" <<<"$text" || fail "no $section section"
done
grep -q "teldir 1.01" <<<"$text" || fail "the version is not shown"
grep -q -- "--version" <<<"$text" || fail "--version is not documented"
grep -q "without regard to case" <<<"$text" || fail "case-insensitive names not documented"
for page in "iconv(1)" "locale(1)" "localedef(1)"; do
  grep -q "$page" <<<"$text" || fail "SEE ALSO lacks $page"
done
echo "manual page: ok"
