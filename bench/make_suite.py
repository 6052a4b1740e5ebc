#!/usr/bin/env python3
"""Plays games between the levels through quintarole-engine and prints bench positions.

White is played by the engine on the mirrored board (the reflection across the horizontal
diameter, colours exchanged, maps the start position onto itself), with some random moves for
variety. Usage: bench/make_suite.py build/release/engine/quintarole-engine > positions.txt
"""
import random
import subprocess
import sys

MIRROR = {0: 3, 3: 0, 9: 11, 11: 9, 5: 6, 6: 5, 13: 15, 15: 13, 14: 16, 16: 14,
          18: 17, 17: 18, 20: 19, 19: 20}
LINKS = [[9, 14, 13], [10, 17, 18], [12, 19, 20], [11, 16, 15], [5, 6, 8, 7], [9, 4, 8, 7],
         [4, 11, 8, 7], [4, 12, 6, 5], [4, 10, 5, 6], [5, 0, 13, 14], [8, 1, 18, 17],
         [6, 3, 16, 15], [7, 2, 19, 20], [0, 20, 9], [18, 0, 9], [19, 3, 11], [3, 17, 11],
         [16, 1, 10], [1, 14, 10], [2, 15, 12], [13, 2, 12]]
START = "w..b.....w.b.wwbbbwbw"


def mirror(board):
    out = ['.'] * 21
    for p, c in enumerate(board):
        out[MIRROR.get(p, p)] = {'b': 'w', 'w': 'b', '.': '.'}[c]
    return ''.join(out)


class Engine:
    def __init__(self, path):
        self.proc = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def ask(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()
        answer = self.proc.stdout.readline().strip()
        if answer.startswith("error:"):
            raise RuntimeError(line + " -> " + answer)
        return answer.split()


def moves(board, side):
    return [(p, q) for p in range(21) if board[p] == side for q in LINKS[p] if board[q] == '.']


def main():
    engine = Engine(sys.argv[1])
    rng = random.Random(20240611)
    pairings = [(1, 5), (5, 1), (5, 7), (7, 5), (7, 8), (8, 7), (8, 8), (5, 8), (8, 5), (1, 8)]
    positions = []
    for game, (white_level, black_level) in enumerate(pairings):
        board = START
        last = {'w': (-1, -1), 'b': (-1, -1)}
        count = {'w': 0, 'b': 0}
        side = 'w'
        for ply in range(60):
            if not moves(board, side):
                break
            count[side] += 1
            level = white_level if side == 'w' else black_level
            if side == 'b' and count['b'] >= 2 and ply % 3 == game % 3:
                positions.append((board, last['b'][0], last['b'][1], count['b']))
            if side == 'w' and (ply < 2 or rng.random() < 0.25):
                f, t = rng.choice(moves(board, 'w'))
            elif side == 'w':
                lf, lt = last['w']
                mf, mt = MIRROR.get(lf, lf), MIRROR.get(lt, lt)
                a = engine.ask(f"choose {mirror(board)} {level} {mf} {mt} {count['w']} {rng.randrange(1 << 32)}")
                f, t = MIRROR.get(int(a[0]), int(a[0])), MIRROR.get(int(a[1]), int(a[1]))
            else:
                lf, lt = last['b']
                a = engine.ask(f"choose {board} {level} {lf} {lt} {count['b']} {rng.randrange(1 << 32)}")
                f, t = int(a[0]), int(a[1])
            last[side] = (f, t)
            board, side, winner, _ = engine.ask(f"play {board} {side} {f} {t}")
            if winner != '-':
                break
    seen = set()
    for board, lf, lt, n in positions:
        if board not in seen:
            seen.add(board)
            print(f'    {{"{board}", {lf}, {lt}, {n}}},')


main()
