#!/usr/bin/env python3
"""The pipe road beside an earlier build: one process per message, as a mail
server's pipe starts it (the message on standard input, the footed message
handed to a program), for each command named, with altermime in the same
run. Prints, per command: the median wall and CPU time of runs taken in turn
(so that the machine's load falls on all of them alike), the system calls of
one run (strace -f -c, where strace is installed) and its instructions
(callgrind), and each against the first command and against altermime.

    bench_pipe_road.py RUNS MESSAGE NAME=COMMAND...

COMMAND is a shell command that reads MESSAGE on its standard input; the one
named "altermime" is the peer.
"""
import os
import re
import resource
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def run(command, message):
    with open(message, "rb") as stdin:
        subprocess.run(command, shell=True, stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       check=True)


def timed(command, message):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    run(command, message)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return wall, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def wrapped(command):
    """The command as one program a tool can run and follow: in a shell of
    its own where it is more than one."""
    return f"sh -c {shlex.quote(command)}" if re.search(r"[;&|<>]", command) else command


def system_calls(command, message):
    if not shutil.which("strace"):
        return None
    with tempfile.NamedTemporaryFile(mode="r") as counts:
        run(f"strace -f -c -o {counts.name} {wrapped(command)}", message)
        total = [line for line in counts.read().splitlines() if line.rstrip().endswith("total")]
    return int(total[-1].split()[3]) if total else None


def instructions(command, message):
    if not shutil.which("valgrind"):
        return None
    with tempfile.NamedTemporaryFile() as out, open(message, "rb") as stdin:
        done = subprocess.run(f"valgrind --tool=callgrind --trace-children=yes --callgrind-out-file={out.name}.%p "
                              f"{wrapped(command)}", shell=True, stdin=stdin, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, text=True)
        for leftover in [f for f in os.listdir(os.path.dirname(out.name))
                         if f.startswith(os.path.basename(out.name) + ".")]:
            os.unlink(os.path.join(os.path.dirname(out.name), leftover))
    counts = [int(n.replace(",", "")) for n in re.findall(r"Collected : ([\d,]+)", done.stderr)]
    return sum(counts) if counts else None


def main():
    runs, message = int(sys.argv[1]), sys.argv[2]
    named = [argument.split("=", 1) for argument in sys.argv[3:]]
    for _, command in named:  # each works before it is timed
        run(command, message)
    walls = {name: [] for name, _ in named}
    cpus = {name: [] for name, _ in named}
    for turn in range(runs):
        for name, command in (named if turn % 2 == 0 else named[::-1]):
            wall, cpu = timed(command, message)
            walls[name].append(wall)
            cpus[name].append(cpu)
    figures = {}
    for name, command in named:
        figures[name] = (statistics.median(walls[name]) * 1000, statistics.median(cpus[name]) * 1000,
                         system_calls(command, message), instructions(command, message))
    first = named[0][0]

    def ratio(a, b):
        return f"{a / b:5.2f}" if a and b else "    -"

    print(f"   {runs} runs each, in turn; medians")
    print(f"   {'':<12} {'wall ms':>8} {'CPU ms':>8} {'calls':>6} {'instr. M':>9}   "
          f"wall, CPU, calls, instr. x {first}   x altermime (wall, CPU)")
    for name, _ in named:
        wall, cpu, calls, instr = figures[name]
        peer = figures.get("altermime")
        print(f"   {name:<12} {wall:8.2f} {cpu:8.2f} {calls if calls else '-':>6} "
              f"{instr / 1e6 if instr else float('nan'):9.2f}   "
              f"{ratio(wall, figures[first][0])} {ratio(cpu, figures[first][1])} "
              f"{ratio(calls, figures[first][2])} {ratio(instr, figures[first][3])}   "
              + (f"{ratio(wall, peer[0])} {ratio(cpu, peer[1])}" if peer else ""))


if __name__ == "__main__":
    main()
