#!/bin/sh
# The busy-store drill: a scripted tournament game of 21 moves between two players, with two
# Options changes (tournament with a second player before it, Pro without tournament after it) and
# its result, on a store that already holds choices and results of its own (Diehard, the game-over
# sound off, earlier wins). Played RUNS times with the store free and RUNS times for each kind of
# lock another program can hold through the whole game: a write of its own under way (IMMEDIATE:
# reads still go through) from before the start, and the whole file (EXCLUSIVE) from once the first
# Options dialog is open. The lock is let go once the game's last screen is drawn.
# Prints, for each kind, the median time of the game (start to its last screen) free and locked and
# their ratio, and whether every locked run showed what the free runs showed (Options before the lock
# was let go, the scoreboard after) and left the same settings and results in the file.
#   bench/busy_drill.sh [PRESET] [RUNS]      e.g. bench/busy_drill.sh release 7
set -eu
preset=${1:-release}
runs=${2:-7}
game="$(cd "$(dirname "$0")/.." && pwd)/build/$preset/app/quintarole"
[ -x "$game" ] || { echo "busy_drill: build the $preset preset first" >&2; exit 2; }
command -v python3 >/dev/null || { echo "busy_drill: needs python3 (its sqlite3 holds the lock)" >&2; exit 2; }
work=$(mktemp -d)
holder=""
trap '[ -z "$holder" ] || kill "$holder" 2>/dev/null; rm -rf "$work"' EXIT

# The store every run starts from: Diehard and the sound off chosen in Options, then three wins
# against the second player and five against Diehard.
printf 'tap 70 307\nidle\ntap 80 212\nidle\ntap 31 179\ntap 19 258\ntap 220 12\nidle\n' |
    "$game" --headless --store "$work/seed" >/dev/null
python3 - "$work/seed/store.db" <<'EOF'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("UPDATE property SET value = 3 WHERE position = 12")
db.execute("UPDATE property SET value = 5 WHERE position = 9")
db.commit()
EOF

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
    # Options open (the whole-file lock is taken now), then tournament mode, the second player, OK;
    # then a new game.
    printf 'tap 70 307\nidle\ntap 80 212\nidle\nshot %s/opened.png\nwait 300\n' "$work"
    printf 'tap 19 236\ntap 31 202\ntap 220 12\nidle\n'
    printf 'tap 25 307\ntap 35 254\nidle\n'
    echo "$moves" | while read -r x1 y1 x2 y2; do printf 'tap %s %s\ntap %s %s\nidle\n' "$x1" "$y1" "$x2" "$y2"; done
    # White has won; Options again: tournament off, Pro; then Options once more, as the game shows it.
    printf 'wait 100\nidle\ntap 70 307\nidle\ntap 80 212\nidle\ntap 19 236\ntap 31 155\ntap 220 12\nidle\n'
    printf 'tap 70 307\nidle\ntap 80 212\nidle\nshot %s/options.png\ntap 220 12\nidle\n' "$work"
    # The last screen: the lock is let go; a moment later, the scoreboard.
    printf 'shot %s/done.png\nwait 1000\nidle\ntap 70 307\nidle\ntap 80 231\nidle\nshot %s/scores.png\ntap 220 12\nidle\n' \
        "$work" "$work"
} >"$work/script"

now() { date +%s%N; }

# What a run left in the store: the three settings and the counters.
stored() {
    python3 - "$1/store.db" <<'EOF'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
values = sorted(db.execute("SELECT name, hex(data) FROM registry_value "
                           "WHERE name IN ('Opponent', 'Tournament', 'Gameover Sound')"))
counters = [v for (v,) in db.execute("SELECT value FROM property WHERE position < 15 ORDER BY record, position")]
print(values, counters)
EOF
}

# run STORE LOCK: the time of the game in microseconds (LOCK: none, immediate or exclusive).
run() {
    store=$1
    rm -f "$work"/opened.png "$work"/done.png "$work"/release "$work"/take "$work"/held
    if [ "$2" != none ]; then
        mkfifo "$work/release" "$work/take"
        python3 -c '
import sqlite3, sys
db = sqlite3.connect(sys.argv[1], isolation_level=None)
db.execute("PRAGMA schema_version")
if sys.argv[3] == "exclusive":
    open(sys.argv[2] + "/take").read()
db.execute("BEGIN " + sys.argv[3].upper())
open(sys.argv[2] + "/held", "w").close()
open(sys.argv[2] + "/release").read()
db.execute("COMMIT")' "$store/store.db" "$work" "$2" &
        holder=$!
        if [ "$2" = immediate ]; then
            while [ ! -e "$work/held" ]; do sleep 0.01; done
        fi
    fi
    start=$(now)
    "$game" --headless --store "$store" <"$work/script" >/dev/null 2>"$work/err" &
    program=$!
    if [ "$2" = exclusive ]; then
        while [ ! -e "$work/opened.png" ] && kill -0 "$program" 2>/dev/null; do sleep 0.002; done
        echo >"$work/take"
        while [ ! -e "$work/held" ]; do sleep 0.002; done
    fi
    while [ ! -e "$work/done.png" ] && kill -0 "$program" 2>/dev/null; do sleep 0.002; done
    end=$(now)
    if [ "$2" != none ]; then
        echo >"$work/release"
        wait "$holder"
        holder=""
    fi
    wait "$program"
    echo $(((end - start) / 1000))
}

median() { tr ' ' '\n' | sed '/^$/d' | sort -g | awk '{ t[NR] = $1 } END { print NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }'; }

# The free runs give what every run must show and leave.
free=""
i=0
while [ "$i" -lt "$runs" ]; do
    store="$work/free-$i"
    cp -r "$work/seed" "$store"
    free="$free $(run "$store" none)"
    if [ "$i" = 0 ]; then
        cp "$work/options.png" "$work/want-options.png"
        cp "$work/scores.png" "$work/want-scores.png"
        stored "$store" >"$work/want-stored"
    fi
    i=$((i + 1))
done
f=$(echo "$free" | median)
status=0
for kind in immediate exclusive; do
    locked="" right=yes
    i=0
    while [ "$i" -lt "$runs" ]; do
        store="$work/$kind-$i"
        cp -r "$work/seed" "$store"
        locked="$locked $(run "$store" $kind)"
        for what in options scores; do
            cmp -s "$work/$what.png" "$work/want-$what.png" || {
                right=no
                cp "$work/$what.png" "/tmp/busy_drill-$kind-$what.png"
                echo "busy_drill: $kind run $i showed another $what screen (kept in /tmp/busy_drill-$kind-$what.png)" >&2
            }
        done
        [ "$(stored "$store")" = "$(cat "$work/want-stored")" ] || {
            right=no
            echo "busy_drill: $kind run $i left $(stored "$store"), not $(cat "$work/want-stored")" >&2
            cat "$work/err" >&2
        }
        i=$((i + 1))
    done
    l=$(echo "$locked" | median)
    awk -v p="$preset" -v n="$runs" -v k="$kind" -v f="$f" -v l="$l" -v r="$right" 'BEGIN {
        printf "%s, %s lock: a 21-move tournament game with two Options changes, %d runs each: store free median %.1f ms, locked median %.1f ms, ratio %.2f; the game showed and the file held everything right: %s\n",
            p, k, n, f / 1000, l / 1000, l / f, r
    }'
    [ "$right" = yes ] || status=1
done
exit $status
