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

A command "@NAME" runs nothing: the row takes the job measured by the row
named NAME (a job against a floor that other rows time against cat).

A ratio is the job's time divided by its peer's; "goal" is the highest ratio
the row aims at (a number, or "-" for none).
"""

import os
import subprocess
import sys
import tempfile
import time

GNU_TIME = "/usr/bin/time"


def timed(command):
    """Wall and processor seconds of one shell command, and its peak resident
    KiB. A process started from here counts this program's own pages in its
    peak, so with GNU time (/usr/bin/time) the command runs under it, started
    from its small process; without it the figure is the most of the shell
    and this program's pages."""
    start = time.perf_counter()
    with tempfile.NamedTemporaryFile("r") as peak:
        argv = ["sh", "-c", command]
        if os.access(GNU_TIME, os.X_OK):
            argv = [GNU_TIME, "-f", "%M", "-o", peak.name] + argv
        proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL)
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - start
        if status != 0:
            sys.exit(f"race: failed (status {status}): {command}")
        figures = peak.read().split()
        rss = int(figures[-1]) if figures else usage.ru_maxrss
    return wall, usage.ru_utime + usage.ru_stime, rss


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
                if command.startswith("@"):
                    continue
                if prepare != "-":
                    subprocess.run(prepare, shell=True, check=True)
                wall, cpu, rss = timed(command)
                b = best[name, side]
                b[0], b[1], b[2] = min(b[0], wall), min(b[1], cpu), max(b[2], rss)

    print(f"best of {rounds}; load average before: {sys.argv[3] if len(sys.argv) > 3 else '?'}, "
          f"after: {' '.join(open('/proc/loadavg').read().split()[:3])}")
    print("| job | peer | job s | peer s | ratio | goal | cpu ratio | job MiB resident |")
    print("|---|---|---|---|---|---|---|---|")
    def measured(name, side, command):
        return best[command[1:], "job"] if command.startswith("@") else best[name, side]

    for name, label, goal, _, peer, job in rows:
        (jw, jc, jm), (pw, pc, _) = measured(name, "job", job), measured(name, "peer", peer)
        ratio = jw / pw
        met = goal == "-" or ratio <= float(goal) + 0.005
        mark = "" if met else " (missed)"
        goal_text = "-" if goal == "-" else f"<= {goal}x"
        print(f"| {name} | {label} | {jw:.3f} | {pw:.3f} | {ratio:.2f}x{mark} | {goal_text} | "
              f"{jc / pc:.2f}x | {jm / 1024:.1f} |")


if __name__ == "__main__":
    main()
