#!/usr/bin/env python3
"""Syscall profile: runs each tool under `strace -f -c` on a fresh copy of a fixed small nm
tree (10,000 files by default, seed 1) and prints the system calls per entry, raw and net of
the tool's start-up (the same tool run on an empty folder), then the top system calls of
dunwick. Counts do not depend on the machine's load, so a change's effect shows without timing
noise. strace is installed with apt-get when missing (as root).
"""

import argparse
import os
import shutil
import subprocess
import sys

import gen
import tools as T


def parse_strace_c(path):
    """{syscall: (calls, errors)} from an `strace -c` summary."""
    out = {}
    with open(path) as f:
        for line in f:
            tok = line.split()
            if len(tok) < 5 or tok[0].startswith(("%", "-")) or tok[-1] == "total":
                continue
            try:
                float(tok[0])
            except ValueError:
                continue
            calls = int(tok[3])
            errors = int(tok[4]) if len(tok) >= 6 else 0
            name = tok[-1]
            c, e = out.get(name, (0, 0))
            out[name] = (c + calls, e + errors)
    return out


def traced(tools, name, target, outdir):
    """Runs the tool's commands under strace; returns the merged counts."""
    total = {}
    for i, argv in enumerate(tools.commands(name, target)):
        f = os.path.join(outdir, "%s-%d.strace" % (name, i))
        subprocess.run(["strace", "-f", "-c", "-o", f, "--"] + argv,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for k, (c, e) in parse_strace_c(f).items():
            a, b = total.get(k, (0, 0))
            total[k] = (a + c, b + e)
    return total


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--files", type=int, default=10_000, help="files of the nm tree; default 10000")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--tree", default="nm", help="shape of the tree; default nm")
    ap.add_argument("--tools", default=",".join(T.TOOL_NAMES))
    ap.add_argument("--dunwick", help="the dunwick binary; default build/native/dunwick")
    ap.add_argument("--top", type=int, default=12, help="how many of dunwick's syscalls to list")
    ap.add_argument("--dir", help="folder for the copies; default bench/out/profile")
    a = ap.parse_args()
    if not shutil.which("strace"):
        T.apt_install("strace")
    names = [n for n in a.tools.split(",") if n]
    scale = a.files / 100_000
    tpl, stats = gen.ensure_template(a.tree, scale, a.seed)
    entries = stats["entries"]
    work = os.path.abspath(a.dir or os.path.join(T.OUT, "profile"))
    os.makedirs(work, exist_ok=True)
    tools = T.Tools(names, a.dunwick, os.path.join(work, "empty"))
    rows = []
    counts = {}
    for n in names:
        empty = os.path.join(work, "empty-target")
        os.makedirs(empty, exist_ok=True)
        base = traced(tools, n, empty, work)
        gen.force_remove(empty)
        target = os.path.join(work, "tree-" + n)
        gen.force_remove(target)
        gen.copy_tree(tpl, target, stats)
        c = traced(tools, n, target, work)
        gone = not os.path.lexists(target)
        gen.force_remove(target)
        counts[n] = c
        tot = sum(x for x, _ in c.values())
        btot = sum(x for x, _ in base.values())
        rows.append((n, tot, btot, gone))
    print("System calls per entry, %s tree %s: %d entries (%d files, %d dirs), strace -f -c"
          % (a.tree, stats["name"], entries, stats["files"], stats["dirs"]))
    print("  %-16s %10s %9s %10s %9s  %s" % ("tool", "syscalls", "per entry", "start-up", "net/entry", "gone"))
    for n, tot, btot, gone in rows:
        print("  %-16s %10d %9.2f %10d %9.2f  %s" % (T.LABELS[n], tot, tot / entries, btot,
                                                  (tot - btot) / entries, "yes" if gone else "NO"))
    if "dunwick" in counts:
        c = counts["dunwick"]
        tot = sum(x for x, _ in c.values())
        print("\nTop system calls of dunwick")
        print("  %-20s %9s %9s %9s %7s" % ("syscall", "calls", "per entry", "errors", "share"))
        for k, (calls, errs) in sorted(c.items(), key=lambda kv: -kv[1][0])[:a.top]:
            print("  %-20s %9d %9.3f %9d %6.1f%%" % (k, calls, calls / entries, errs, 100.0 * calls / tot))
    gen.force_remove(work)
    return 0


if __name__ == "__main__":
    sys.exit(main())
