#!/usr/bin/env python3
"""Times jobs against their peers in one run and prints the table of ratios.

  race.py ROUNDS ROWS

ROWS is a file of rows, one job a line, fields separated by " | ":

  name | peer label | goal | prepare | peer command | our command

Each command is a shell command run in the current folder; "prepare" (may be
"-") runs untimed before every timed command, to remove what the last one
wrote. Every round runs each row's peer and then the job, row after row, so
that both sides of a row see the same machine; the best wall time of ROUNDS
counts, and the best processor time (user + system) beside it, and the job's
peak resident memory (the most of any round). A command that fails ends the
run.

A ratio is the job's time divided by its peer's; "goal" is the highest ratio
the row aims at (a number, or "-" for none).
"""

import os
import subprocess
import sys
import time


def timed(command):
    """Wall and processor seconds of one shell command, and its peak resident
    KiB (of the shell or the one process it waited for, whichever is more)."""
    start = time.perf_counter()
    proc = subprocess.Popen(command, shell=True, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    if status != 0:
        sys.exit(f"race: failed (status {status}): {command}")
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss


def main():
    rounds, rows_file = int(sys.argv[1]), sys.argv[2]
    rows = []
    with open(rows_file) as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                rows.append([field.strip() for field in line.rstrip("\n").split(" | ")])
    inf = float("inf")
    best = {(r[0], side): [inf, inf, 0] for r in rows for side in ("peer", "job")}
    for _ in range(rounds):
        for name, _, _, prepare, peer, job in rows:
            for side, command in (("peer", peer), ("job", job)):
                if prepare != "-":
                    subprocess.run(prepare, shell=True, check=True)
                wall, cpu, rss = timed(command)
                b = best[name, side]
                b[0], b[1], b[2] = min(b[0], wall), min(b[1], cpu), max(b[2], rss)

    print(f"best of {rounds}; load average before: {sys.argv[3] if len(sys.argv) > 3 else '?'}, "
          f"after: {' '.join(open('/proc/loadavg').read().split()[:3])}")
    print("| job | peer | job s | peer s | ratio | goal | cpu ratio | job MiB resident |")
    print("|---|---|---|---|---|---|---|---|")
    for name, label, goal, *_ in rows:
        (jw, jc, jm), (pw, pc, _) = best[name, "job"], best[name, "peer"]
        ratio = jw / pw
        met = goal == "-" or ratio <= float(goal) + 0.005
        mark = "" if met else " (missed)"
        goal_text = "-" if goal == "-" else f"<= {goal}x"
        print(f"| {name} | {label} | {jw:.3f} | {pw:.3f} | {ratio:.2f}x{mark} | {goal_text} | "
              f"{jc / pc:.2f}x | {jm / 1024:.1f} |")


if __name__ == "__main__":
    main()
