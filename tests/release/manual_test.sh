#!/usr/bin/env bash
# The manual page renders without a warning and names what it must, as the
# Linux manual and as the Windows one (-rW1), each with its own system's
# parts alone.
set -euo pipefail
page=$1
fail() { echo "FAIL: $*" >&2; exit 1; }

for system in -rW0 -rW1; do
  warnings=$(groff -ww -z -man "$system" "$page" 2>&1) || fail "groff $system failed: $warnings"
  [[ -z "$warnings" ]] || fail "groff $system warns: $warnings"
done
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
for other in "iconv(1)" "locale(1)" "localedef(1)"; do
  grep -q "$other" <<<"$text" || fail "SEE ALSO lacks $other"
done
for word in teldir.exe schtasks "Task Scheduler"; do
  ! grep -q "$word" <<<"$text" || fail "the Linux manual speaks of $word"
done

# Words hyphenated at a line's end are joined again.
windows=$(groff -man -Tascii -rW1 -P -cbou "$page" | sed -z 's/-\n *//g' | tr -s " \n" " ")
for words in "The account that runs it" "Task Scheduler" "CODE PAGES" "5 seconds" "in use by another program" \
  "hidden, system and not-indexed" "rename semantics of newer NTFS"; do
  grep -q "$words" <<<"$windows" || fail "the Windows manual lacks \"$words\""
done
for word in root cron chown iconv locale LC_ALL SIGPIPE "Ctrl-Z"; do
  ! grep -qw -- "$word" <<<"$windows" || fail "the Windows manual speaks of $word"
done
echo "manual page: ok"
