#!/usr/bin/env python3
"""Two commands' CPU time, paired: A and B run in turn (A B A B ...), each run's
user + system time taken from the kernel (wait4), and the ratio A/B taken pair
by pair, so that it holds while the machine's speed drifts.

    tools/paired_cpu.py [-n RUNS] [--pin CPUS] 'COMMAND_B' -- COMMAND_A...

CPUS: one CPU or a list (0,2,4 or 0-8) that both commands run on.

COMMAND_B is one string split as a shell splits words (no shell runs it);
COMMAND_A is the rest of the line. Standard output goes into a pipe, read
and thrown away (so the credits draw no console text), standard error to
/dev/null. Prints the
minimum, median and maximum of each command's CPU and wall time and of the
paired ratios; exits 1 when a run fails (an exit status other than 0, or 124:
a run stopped by --stop-after).
"""
import argparse
import os
import shlex
import statistics
import subprocess
import sys
import time


def run(argv):
    start = time.monotonic()
    with open(os.devnull, "wb") as null:
        # Spawned straight (no code of ours runs in the child before its exec,
        # which the child's CPU time would count).
        proc = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=null)
        while proc.stdout.read(65536):
            pass
        proc.stdout.close()
        _, status, usage = os.wait4(proc.pid, 0)
    wall = time.monotonic() - start
    # Reaped here (for its rusage): Popen is told, so that it waits no more.
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode not in (0, 124):
        sys.exit(f"paired_cpu: {shlex.join(argv)} exited {proc.returncode}")
    return usage.ru_utime + usage.ru_stime, wall


def cpus(text):
    chosen = set()
    for part in text.split(","):
        first, _, last = part.partition("-")
        chosen.update(range(int(first), int(last or first) + 1))
    return chosen


def row(name, values, unit):
    low, mid, high = min(values), statistics.median(values), max(values)
    print(f"{name:<10} {low:10.4f} {mid:10.4f} {high:10.4f} {unit}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("-n", type=int, default=21, help="runs of each command (default 21)")
    parser.add_argument("--pin", type=cpus, help="the CPU or CPUs (0,2 or 0-8) both commands run on")
    parser.add_argument("b", metavar="COMMAND_B")
    parser.add_argument("a", nargs=argparse.REMAINDER, metavar="-- COMMAND_A")
    args = parser.parse_args()
    a = args.a[1:] if args.a[:1] == ["--"] else args.a
    b = shlex.split(args.b)
    if not a or not b or args.n < 1:
        parser.error("two commands and at least one run are needed")
    if args.pin is not None:
        os.sched_setaffinity(0, args.pin)  # the children inherit it
    run(a)  # warm-up runs, not counted
    run(b)
    cpu_a, cpu_b, wall_a, wall_b = [], [], [], []
    for _ in range(args.n):
        c, w = run(a)
        cpu_a.append(c)
        wall_a.append(w)
        c, w = run(b)
        cpu_b.append(c)
        wall_b.append(w)
    print(f"A = {shlex.join(a)}\nB = {shlex.join(b)}\n{args.n} runs each, in turn")
    print(f"{'':<10} {'min':>10} {'median':>10} {'max':>10}")
    row("A cpu", cpu_a, "s")
    row("B cpu", cpu_b, "s")
    row("A wall", wall_a, "s")
    row("B wall", wall_b, "s")
    row("A/B cpu", [x / y for x, y in zip(cpu_a, cpu_b) if y > 0], "")
    row("A/B wall", [x / y for x, y in zip(wall_a, wall_b) if y > 0], "")


if __name__ == "__main__":
    main()
