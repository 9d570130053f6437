#!/usr/bin/env python3
"""Comparison runner: deletes a fresh copy of each tree with each tool in turn, several rounds
(the order of the tools rotates from round to round), on the disk and on a tmpfs, and prints
per file system, tree and tool: the median wall time of the deletion, the median of the
per-round ratios to rm -rf, the peak resident memory (ru_maxrss) and whether the tree was gone.
Only the deletion is timed; the copy (cp -a of a template made by gen.py) is not. On the disk
every copy is followed by sync, so that each deletion starts from written-back data.

Results are kept as JSON (default bench/out/results.json); report.py turns them into a
Markdown table and an SVG chart.
"""

import argparse
import json
import os
import statistics
import sys
import time

import gen
import tools as T


def fmt_bytes(n):
    if n >= 1 << 20:
        return "%.1f MiB" % (n / (1 << 20))
    return "%.0f KiB" % (n / 1024)


def save(path, result):
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path + ".part", "w") as f:
        json.dump(result, f, indent=1)
    os.replace(path + ".part", path)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--scale", type=float, default=1.0,
                    help="size factor of the generated trees (0.25 on a 2-core machine); default 1")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--rounds", type=int, default=3, help="rounds per tree and file system; default 3")
    ap.add_argument("--fs", default="tmpfs,disk", help="file systems, comma separated: tmpfs, disk")
    ap.add_argument("--trees", default="nm,wide,huge,deep,readonly,npm",
                    help="trees, comma separated: nm wide huge deep readonly npm linux")
    ap.add_argument("--with-linux", action="store_true", help="add the Linux kernel source tree (large)")
    ap.add_argument("--linux-fs", default=None,
                    help="file systems for the linux tree only (default: those of --fs)")
    ap.add_argument("--tools", default=",".join(T.TOOL_NAMES), help="tools, comma separated: " + " ".join(T.TOOL_NAMES))
    ap.add_argument("--dunwick", help="the dunwick binary; default build/native/dunwick (built when missing)")
    ap.add_argument("--disk-dir", help="folder on the disk for the copies; default bench/out/disk")
    ap.add_argument("--tmpfs-dir", help="folder on a tmpfs for the copies; default: a tmpfs mounted at "
                                        "bench/out/tmpfs (root) or /dev/shm")
    ap.add_argument("--json", default=os.path.join(T.OUT, "results.json"), help="where the results go")
    a = ap.parse_args()

    trees = [t for t in a.trees.split(",") if t]
    if a.with_linux and "linux" not in trees:
        trees.append("linux")
    if "linux" in trees and not a.with_linux:
        ap.error("the linux tree is large; add --with-linux")
    for t in trees:
        if t not in gen.ALL_SHAPES:
            ap.error("unknown tree " + t)
    names = [t for t in a.tools.split(",") if t]
    for n in names:
        if n not in T.TOOL_NAMES:
            ap.error("unknown tool " + n)
    if "rm" not in names:
        names.insert(0, "rm")
    fss = [f for f in a.fs.split(",") if f]
    linux_fs = a.linux_fs.split(",") if a.linux_fs else fss

    tools = T.Tools(names, a.dunwick)
    templates = {}
    for t in trees:
        try:
            templates[t] = gen.ensure_template(t, a.scale, a.seed)
        except Exception as e:  # a real tree may be out of reach
            print("skipping tree %s: %s" % (t, e), flush=True)
    logs = os.path.join(T.OUT, "logs")
    os.makedirs(logs, exist_ok=True)

    result = {"machine": T.machine(), "scale": a.scale, "seed": a.seed, "rounds": a.rounds,
              "tools": {n: {"label": T.LABELS[n], "version": tools.version(n)} for n in names},
              "trees": {t: s for t, (p, s) in templates.items()}, "fs": {}, "rows": [],
              "started": time.strftime("%Y-%m-%d %H:%M:%S")}
    t_start = time.monotonic()
    for fsname in fss:
        fs = T.FileSystem(fsname, a.disk_dir if fsname == "disk" else a.tmpfs_dir)
        result["fs"][fsname] = fs.describe()
        print("\n=== %s: %s ===" % (fsname, fs.describe()), flush=True)
        work = os.path.join(fs.root, "work")
        os.makedirs(work, exist_ok=True)
        tools.empty = os.path.join(work, "empty")
        os.makedirs(tools.empty, exist_ok=True)
        sync = fsname == "disk"
        try:
            if "dunwick" in names:
                base = []
                for i in range(3):
                    d = os.path.join(work, "empty-target")
                    os.makedirs(d, exist_ok=True)
                    base.append(T.run_timed(tools.commands("dunwick", d))[1])
                result.setdefault("dunwick_empty_rss", {})[fsname] = min(base)
            for tree, (tpl, stats) in templates.items():
                if tree == "linux" and fsname not in linux_fs:
                    continue
                runs = {n: [] for n in names}
                for r in range(a.rounds):
                    k = r % len(names)
                    order = names[k:] + names[:k]
                    for n in order:
                        target = os.path.join(work, "%s-%s" % (tree, n))
                        gen.force_remove(target)
                        gen.copy_tree(tpl, target, stats)
                        if sync:
                            os.sync()
                        errf = os.path.join(logs, "%s-%s-%s.err" % (fsname, tree, n))
                        wall, rss, ok = T.run_timed(tools.commands(n, target), errf)
                        gone = not os.path.lexists(target)
                        left = 0
                        if not gone:
                            try:
                                left = gen.count_tree(target)["entries"]
                            except OSError:
                                left = -1
                            gen.force_remove(target)
                        if sync:
                            os.sync()
                        runs[n].append({"round": r, "wall": wall, "rss": rss, "exit_ok": ok,
                                        "gone": gone, "left": left})
                print("\n%s / %s: %d entries, %d rounds" % (fsname, tree, stats["entries"], a.rounds))
                print("  %-16s %10s %12s %11s %11s  %s" % ("tool", "median s", "ratio to rm", "peak RSS",
                                                         "B/entry", "gone"))
                for n in names:
                    rs = runs[n]
                    ratios = [x["wall"] / y["wall"] for x, y in zip(rs, runs["rm"]) if y["wall"] > 0]
                    row = {"fs": fsname, "tree": tree, "tool": n, "entries": stats["entries"],
                           "median_wall": statistics.median(x["wall"] for x in rs),
                           "ratio_to_rm": statistics.median(ratios),
                           "ratios": ratios,
                           "walls": [x["wall"] for x in rs],
                           "peak_rss": max(x["rss"] for x in rs),
                           "gone_rounds": sum(1 for x in rs if x["gone"]),
                           "exit_ok_rounds": sum(1 for x in rs if x["exit_ok"]),
                           "left": max(x["left"] for x in rs),
                           "rounds": len(rs)}
                    row["bytes_per_entry"] = row["peak_rss"] / stats["entries"]
                    result["rows"].append(row)
                    gone = "yes" if row["gone_rounds"] == len(rs) else \
                        "NO (%d of %d rounds; up to %d entries left)" % (len(rs) - row["gone_rounds"], len(rs), row["left"])
                    if row["exit_ok_rounds"] != len(rs):
                        gone += ", exit status not 0"
                    print("  %-16s %10.3f %12.2f %11s %11.0f  %s" % (
                        T.LABELS[n], row["median_wall"], row["ratio_to_rm"], fmt_bytes(row["peak_rss"]),
                        row["bytes_per_entry"], gone), flush=True)
                save(a.json, result)  # after every tree, so that an interrupted run keeps its figures
        finally:
            fs.close()

    # Peak memory per entry of dunwick
    mem = []
    if "dunwick" in names:
        print("\nPeak memory of dunwick per entry (ru_maxrss / entries; net: above its peak on an empty folder)")
        print("  %-6s %-6s %9s %11s %9s %13s" % ("fs", "tree", "entries", "peak RSS", "B/entry", "net B/entry"))
        for row in result["rows"]:
            if row["tool"] == "dunwick" and row["tree"] in ("nm", "wide"):
                base = result["dunwick_empty_rss"][row["fs"]]
                net = (row["peak_rss"] - base) / row["entries"]
                mem.append({"fs": row["fs"], "tree": row["tree"], "entries": row["entries"],
                            "peak_rss": row["peak_rss"], "bytes_per_entry": row["bytes_per_entry"],
                            "empty_rss": base, "net_bytes_per_entry": net})
                print("  %-6s %-6s %9d %11s %9.0f %13.0f" % (row["fs"], row["tree"], row["entries"],
                                                        fmt_bytes(row["peak_rss"]), row["bytes_per_entry"], net))
    result["memory"] = mem
    result["seconds"] = round(time.monotonic() - t_start, 1)
    save(a.json, result)
    print("\nresults: %s (%.0f s)" % (os.path.relpath(a.json), result["seconds"]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
