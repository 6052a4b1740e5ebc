#!/usr/bin/env python3
"""Runs two engine binaries side by side on the same queries and prints how much faster the new one is.

Each round runs both at once, each pinned to a core of its own (taskset), and the two swap cores
from one round to the next, so that both meet the same load of a shared machine. The ratio of a
round is the base's time over the new one's; the script prints the median and the minimum over the
rounds, and stops with an error when the two answer differently.

  bench/compare.py --base 26f01ff                    # this checkout's build against a commit
  bench/compare.py --base-binary A --new-binary B     # two binaries as they are
  bench/compare.py --base 26f01ff --callgrind         # instructions per node of each, once

A commit is built in a temporary git worktree with the release preset (the engine target only) and
its binary kept under build/compare/<commit>/. Query sets: `bench` (the engine's bench command; the
time is the one it reports) and `diehard` (the four deepest level-8 searches of the suite, three
times each; the time is the process's).
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ENGINE = os.path.join("build", "release", "engine", "quintarole-engine")

# The suite's positions with the most nodes at level 8 (board, last from, last to, count).
DIEHARD = [
    (".w...wbb.wb.b.wb.b.ww", 11, 6, 8),
    ("ww.b.wb......wwbbb.bw", 11, 6, 2),
    ("w..b...bw.b.w.wbb.wbw", 6, 7, 4),
    (".w..bw.bw.bbb.w..b..w", 6, 4, 21),
]
# A short set for callgrind: the same positions at level 7.
CALLGRIND = [(b, f, t, c, 7) for b, f, t, c in DIEHARD]


def choose_lines(queries, repeat=1):
    return "".join(f"choose {b} {level} {f} {t} {c} 0\n" for _ in range(repeat) for b, f, t, c, level in queries)


QUERIES = {
    "bench": "bench\n",
    "diehard": choose_lines([(b, f, t, c, 8) for b, f, t, c in DIEHARD], repeat=3),
}


def build_commit(rev):
    sha = subprocess.run(["git", "-C", ROOT, "rev-parse", "--verify", rev + "^{commit}"], check=True,
                         capture_output=True, text=True).stdout.strip()
    kept = os.path.join(ROOT, "build", "compare", sha[:12], "quintarole-engine")
    if os.path.exists(kept):
        return kept
    tree = tempfile.mkdtemp(prefix="quintarole-compare-")
    os.rmdir(tree)
    subprocess.run(["git", "-C", ROOT, "worktree", "add", "--detach", tree, sha], check=True,
                   stdout=subprocess.DEVNULL)
    try:
        subprocess.run(["cmake", "--preset", "release"], cwd=tree, check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", "--preset", "release", "-j", "6", "--target", "quintarole-engine"],
                       cwd=tree, check=True, stdout=subprocess.DEVNULL)
        os.makedirs(os.path.dirname(kept), exist_ok=True)
        shutil.copy2(os.path.join(tree, ENGINE), kept)
    finally:
        subprocess.run(["git", "-C", ROOT, "worktree", "remove", "--force", tree], check=False)
    return kept


def two_cores():
    """Two cores that are not threads of one physical core, preferring ones not in use."""
    allowed = sorted(os.sched_getaffinity(0))
    seen = set()
    chosen = []
    for cpu in allowed:
        try:
            with open(f"/sys/devices/system/cpu/cpu{cpu}/topology/thread_siblings_list") as f:
                siblings = f.read().strip()
        except OSError:
            siblings = str(cpu)
        if siblings not in seen:
            seen.add(siblings)
            chosen.append(cpu)
    if len(chosen) < 2:
        sys.exit("compare: needs two cores")
    return chosen[-2], chosen[-1]


def run(binary, core, text):
    start = time.perf_counter()
    out = subprocess.run(["taskset", "-c", str(core), binary], input=text, capture_output=True, text=True,
                         check=True).stdout
    elapsed = (time.perf_counter() - start) * 1000.0
    match = re.search(r"^bench: \d+ nodes (\d+) ms", out, re.M)
    # The answers without the times and the slowest positions the bench lines carry.
    answers = re.sub(r" [\d.]+ ms| slowest .*| \d+ nodes/s", "", out)
    return (float(match.group(1)) if match else elapsed), answers


def side_by_side(base, new, text, cores, results, flip):
    threads = []
    answers = {}

    def one(name, binary, core):
        answers[name] = run(binary, core, text)

    a, b = (cores[1], cores[0]) if flip else cores
    threads.append(threading.Thread(target=one, args=("base", base, a)))
    threads.append(threading.Thread(target=one, args=("new", new, b)))
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    if answers["base"][1] != answers["new"][1]:
        sys.exit("compare: the two binaries answer differently:\n" + answers["base"][1] + "\n---\n" +
                 answers["new"][1])
    results.append((answers["base"][0], answers["new"][0]))


def callgrind(binary, text):
    with tempfile.TemporaryDirectory() as tmp:
        out_file = os.path.join(tmp, "callgrind.out")
        done = subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out_file}", binary],
                              input=text, capture_output=True, text=True, check=True)
        with open(out_file) as f:
            totals = re.search(r"^(?:summary|totals): (\d+)", f.read(), re.M)
    nodes = sum(int(line.split()[-1]) for line in done.stdout.splitlines() if line.strip())
    return int(totals.group(1)), nodes


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--base", help="a commit to build and compare against")
    parser.add_argument("--base-binary", help="the base engine binary")
    parser.add_argument("--new-binary", default=os.path.join(ROOT, ENGINE), help="the new engine binary")
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--queries", default="bench,diehard", help="comma-separated: " + ", ".join(QUERIES))
    parser.add_argument("--cores", help="two cores, as 3,5")
    parser.add_argument("--callgrind", action="store_true", help="instructions per node of each binary instead")
    args = parser.parse_args()
    if bool(args.base) == bool(args.base_binary):
        parser.error("give one of --base and --base-binary")
    base = build_commit(args.base) if args.base else args.base_binary
    new = args.new_binary

    if args.callgrind:
        text = choose_lines(CALLGRIND)
        for name, binary in (("base", base), ("new", new)):
            instructions, nodes = callgrind(binary, text)
            print(f"{name}: {instructions} instructions, {nodes} nodes, {instructions / nodes:.1f} per node")
        return

    cores = tuple(int(c) for c in args.cores.split(",")) if args.cores else two_cores()
    for name in args.queries.split(","):
        results = []
        for r in range(args.rounds):
            side_by_side(base, new, QUERIES[name], cores, results, flip=r % 2 == 1)
        ratios = [b / n for b, n in results]
        print(f"{name}: {args.rounds} rounds on cores {cores[0]},{cores[1]}: base {statistics.median(b for b, _ in results):.0f} ms, "
              f"new {statistics.median(n for _, n in results):.0f} ms (medians); "
              f"ratio median {statistics.median(ratios):.2f}x, min {min(ratios):.2f}x")


if __name__ == "__main__":
    main()
