#!/bin/sh
# The busy-store drill: a scripted tournament game of 21 moves between two players, with two
# Options changes (tournament with a second player before it, Pro without tournament after it) and
# its result, played RUNS times with the store free and RUNS times while another program holds the
# store's write lock for the whole game (let go only once the game's last screen is drawn, while
# the program ends). Prints the median time of each, their ratio, and whether every locked run left
# the two settings and the result in the store.
#   bench/busy_drill.sh [PRESET] [RUNS]      e.g. bench/busy_drill.sh release 7
set -eu
preset=${1:-release}
runs=${2:-7}
game="$(cd "$(dirname "$0")/.." && pwd)/build/$preset/app/quintarole"
[ -x "$game" ] || { echo "busy_drill: build the $preset preset first" >&2; exit 2; }
command -v python3 >/dev/null || { echo "busy_drill: needs python3 (its sqlite3 holds the lock)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The game: each line one move, the tap on the stone and the tap on its destination.
moves='120 81 120 111
120 211 120 181
120 111 120 81
120 181 120 211
120 81 120 111
120 211 120 181
120 111 120 81
120 181 120 211
120 81 120 111
19 190 10 146
19 101 55 146
75 246 19 190
220 101 230 146
10 146 19 101
120 111 120 146
19 190 75 246
120 146 120 181
19 101 10 146
55 146 19 190
220 190 185 146
230 146 220 190'
{
    # Options: tournament mode, the second player; then a new game.
    printf 'tap 70 307\nidle\ntap 80 212\nidle\ntap 19 236\ntap 31 202\ntap 220 12\nidle\n'
    printf 'tap 25 307\ntap 35 254\nidle\n'
    echo "$moves" | while read -r x1 y1 x2 y2; do printf 'tap %s %s\ntap %s %s\nidle\n' "$x1" "$y1" "$x2" "$y2"; done
    # White has won; Options again: tournament off, Pro.
    printf 'wait 100\nidle\ntap 70 307\nidle\ntap 80 212\nidle\ntap 19 236\ntap 31 155\ntap 220 12\nidle\n'
    printf 'shot %s/done.png\n' "$work"
} >"$work/script"

now() { date +%s%N; }

# What a run must leave in the store: Pro, no tournament, one win against the second player.
stored() {
    python3 - "$1/store.db" <<'EOF'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
values = dict(db.execute("SELECT name, hex(data) FROM registry_value WHERE name IN ('Opponent', 'Tournament')"))
wins = db.execute("SELECT value FROM property WHERE position = 12").fetchone()
print("yes" if values == {"Opponent": "F2030000", "Tournament": "00000000"} and wins == (1,) else "no")
EOF
}

# run STORE LOCKED: the time of one run in milliseconds.
run() {
    store=$1
    rm -f "$work/done.png"
    if [ "$2" = yes ]; then
        rm -f "$work/release"
        mkfifo "$work/release"
        python3 -c '
import sqlite3, sys
db = sqlite3.connect(sys.argv[1], isolation_level=None)
db.execute("BEGIN EXCLUSIVE")
open(sys.argv[2] + ".held", "w").close()
open(sys.argv[2]).read()
db.execute("COMMIT")' "$store/store.db" "$work/release" &
        holder=$!
        while [ ! -e "$work/release.held" ]; do sleep 0.01; done
    fi
    start=$(now)
    "$game" --headless --store "$store" <"$work/script" >/dev/null 2>"$work/err" &
    program=$!
    if [ "$2" = yes ]; then
        while [ ! -e "$work/done.png" ] && kill -0 "$program" 2>/dev/null; do sleep 0.002; done
        echo >"$work/release"
        wait "$holder"
        rm -f "$work/release.held"
    fi
    wait "$program"
    end=$(now)
    echo $(((end - start) / 1000))
}

median() { tr ' ' '\n' | sed '/^$/d' | sort -g | awk '{ t[NR] = $1 } END { print NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }'; }

free="" locked="" kept=yes
i=0
while [ "$i" -lt "$runs" ]; do
    for mode in no yes; do
        store="$work/store-$i-$mode"
        printf 'idle\n' | "$game" --headless --store "$store" >/dev/null
        us=$(run "$store" $mode)
        if [ $mode = yes ]; then
            locked="$locked $us"
            [ "$(stored "$store")" = yes ] || { kept=no; cat "$work/err" >&2; }
        else
            free="$free $us"
            [ "$(stored "$store")" = yes ] || { echo "busy_drill: the free run did not store the game" >&2; exit 1; }
        fi
    done
    i=$((i + 1))
done
f=$(echo "$free" | median)
l=$(echo "$locked" | median)
awk -v p="$preset" -v n="$runs" -v f="$f" -v l="$l" -v k="$kept" 'BEGIN {
    printf "%s: a 21-move tournament game with two Options changes, %d runs each: store free median %.1f ms, store locked median %.1f ms, ratio %.2f; everything in the store after the lock was let go: %s\n",
        p, n, f / 1000, l / 1000, l / f, k
}'
