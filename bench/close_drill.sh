#!/bin/sh
# The close drill: closes the game in the middle of a Diehard search, RUNS times, and prints the
# median time from the Ctrl+Q to the end of the program with its worker ended, and how many of
# the closes cut a search short.
#   bench/close_drill.sh [PRESET] [RUNS]      e.g. bench/close_drill.sh asan 11
set -eu
preset=${1:-release}
runs=${2:-11}
tests="$(dirname "$0")/../build/$preset/tests/shell_tests"
[ -x "$tests" ] || { echo "close_drill: build the $preset preset first" >&2; exit 2; }
report=$(mktemp)
trap 'rm -f "$report"' EXIT
times=""
stopped=0
i=0
while [ "$i" -lt "$runs" ]; do
    "$tests" --gtest_filter='Moments/ShutdownDuringTheComputersTurn.EndsPromptlyAndCleanly/DiehardSearch' \
        --gtest_output="xml:$report" >/dev/null 2>&1 || { echo "close_drill: run $i failed" >&2; exit 1; }
    ms=$(sed -n 's/.*name="closing_ms" value="\([0-9.]*\)".*/\1/p' "$report")
    grep -q 'name="search_stopped" value="yes"' "$report" && stopped=$((stopped + 1))
    times="$times $ms"
    i=$((i + 1))
done
echo "$times" | tr ' ' '\n' | sed '/^$/d' | sort -g | awk -v preset="$preset" -v stopped="$stopped" '
    { t[NR] = $1 }
    END {
        median = NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
        printf "%s: close during a Diehard search, %d runs (%d cut a search short): median %.2f ms, min %.2f, max %.2f\n",
            preset, NR, stopped, median, t[1], t[NR]
    }'
