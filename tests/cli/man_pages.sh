#!/usr/bin/env bash
# The manual pages against the program's own --help, so that neither drifts from the other:
# every option --help names is described in both pages, and neither page describes an option
# --help does not know. Each page is also formatted as man(1) would, with its warnings on.
set -euo pipefail
cli=$1
man_dir=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

help=$("$cli" --help)
# Long options, as --help lists them ("  --jobs N ...", "  -h, --help ...").
help_options=$(grep -oE '(^|[ ,])--[a-z][a-z-]*' <<<"$help" | grep -oE -- '--[a-z-]+' | sort -u)
[ -n "$help_options" ] || fail "no option found in --help"

for page in reelmorph.1 reelmorph-cli.1; do
  file="$man_dir/$page"
  # The options a page describes: the tagged paragraphs of its OPTIONS section.
  page_options=$(awk '/^\.SH OPTIONS/{on=1; next} /^\.SH/{on=0} on && prev==".TP"{print} {prev=$0}' "$file" \
                   | sed 's/\\-/-/g' | grep -oE -- '--[a-z-]+' | sort -u)
  [ "$page_options" = "$help_options" ] || fail "$page describes $(echo $page_options), --help has $(echo $help_options)"
  for short in '-h' '-v'; do
    grep -q "^\.BR \\\\$short \", \"" "$file" || fail "$page lacks $short"
  done
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS 'EXIT STATUS' FILES EXAMPLES; do
    grep -q "^\.SH $section\$" "$file" || fail "$page has no $section section"
  done
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$file" 2>&1 >/dev/null) \
    || fail "$page does not format: $warnings"
  [ -z "$warnings" ] || fail "$page: $warnings"
done
echo "manual pages match --help"
