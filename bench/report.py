#!/usr/bin/env python3
"""Turns the JSON of a run (bench/out/results.json) into Markdown tables and an SVG bar chart
of the ratios to rm -rf (one group of bars per file system and tree, one bar per tool)."""

import argparse
import json
import os
import sys
from xml.sax.saxutils import escape

LABELS = {"dunwick": "dunwick", "rm": "rm -rf", "find": "find -delete",
          "rsync": "rsync --delete", "rimraf": "rimraf"}
COLORS = {"dunwick": "#d62728", "rm": "#7f7f7f", "find": "#1f77b4", "rsync": "#2ca02c",
          "rimraf": "#ff7f0e"}


def mib(n):
    return "%.1f MiB" % (n / (1 << 20))


def markdown(res):
    lines = []
    m = res["machine"]
    lines.append("| file system | tree | entries | tool | median s | ratio to rm -rf | peak RSS | gone |")
    lines.append("|---|---|---:|---|---:|---:|---:|---|")
    for row in res["rows"]:
        gone = "yes" if row["gone_rounds"] == row["rounds"] else \
            "**no** (%d of %d rounds left up to %d entries)" % (row["rounds"] - row["gone_rounds"], row["rounds"], row["left"])
        tool = LABELS[row["tool"]]
        if row["tool"] == "dunwick":
            tool = "**dunwick**"
        lines.append("| %s | %s | %d | %s | %.3f | %.2f | %s | %s |" % (
            row["fs"], row["tree"], row["entries"], tool, row["median_wall"], row["ratio_to_rm"],
            mib(row["peak_rss"]), gone))
    mem = res.get("memory", [])
    if mem:
        lines.append("")
        lines.append("| file system | tree | entries | dunwick peak RSS | bytes per entry | net bytes per entry |")
        lines.append("|---|---|---:|---:|---:|---:|")
        for x in mem:
            lines.append("| %s | %s | %d | %s | %.0f | %.0f |" % (x["fs"], x["tree"], x["entries"], mib(x["peak_rss"]),
                                                          x["bytes_per_entry"], x["net_bytes_per_entry"]))
    return "\n".join(lines) + "\n"


def svg(res, title):
    rows = res["rows"]
    tools = []
    groups = []
    for r in rows:
        if r["tool"] not in tools:
            tools.append(r["tool"])
        g = (r["fs"], r["tree"])
        if g not in groups:
            groups.append(g)
    val = {(r["fs"], r["tree"], r["tool"]): r for r in rows}
    cap = 4.0  # bars above are cut and labelled
    bw, gap, left, top, h = 11, 18, 60, 50, 300
    width = left + len(groups) * (len(tools) * bw + gap) + 20
    height = top + h + 110
    y = lambda v: top + h - min(v, cap) / cap * h  # noqa: E731
    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" font-family="sans-serif" font-size="11">'
           % (width, height), '<rect width="100%" height="100%" fill="white"/>',
           '<text x="%d" y="20" font-size="14" font-weight="bold">%s</text>' % (left, escape(title))]
    for t in (0, 0.5, 1, 1.5, 2, 3, 4):
        out.append('<line x1="%d" x2="%d" y1="%.1f" y2="%.1f" stroke="%s" stroke-width="%s"/>'
                   % (left, width - 20, y(t), y(t), "#000" if t == 1 else "#ddd", "1.2" if t == 1 else "1"))
        out.append('<text x="%d" y="%.1f" text-anchor="end">%g</text>' % (left - 5, y(t) + 4, t))
    out.append('<text x="15" y="%d" transform="rotate(-90 15 %d)" text-anchor="middle">time / rm -rf time (median of rounds; lower is faster)</text>'
               % (top + h / 2, top + h / 2))
    x = left + gap / 2
    for g in groups:
        x0 = x
        for t in tools:
            r = val.get((g[0], g[1], t))
            if r:
                v = r["ratio_to_rm"]
                gone = r["gone_rounds"] == r["rounds"]
                out.append('<rect x="%.1f" y="%.1f" width="%d" height="%.1f" fill="%s"%s><title>%s %s %s: %.2f</title></rect>'
                           % (x, y(v), bw - 1, top + h - y(v), COLORS.get(t, "#999"),
                              "" if gone else ' fill-opacity="0.35" stroke="black" stroke-dasharray="2,2"',
                              g[0], g[1], LABELS[t], v))
                if v > cap:
                    out.append('<text x="%.1f" y="%.1f" font-size="9" text-anchor="middle">%.0f</text>' % (x + bw / 2, top - 3, v))
                if not gone:
                    out.append('<text x="%.1f" y="%.1f" font-size="9" text-anchor="middle">x</text>' % (x + bw / 2, y(v) - 2))
            x += bw
        cx = (x0 + x) / 2
        out.append('<text x="%.1f" y="%d" text-anchor="middle">%s</text>' % (cx, top + h + 15, escape(g[1])))
        out.append('<text x="%.1f" y="%d" text-anchor="middle" fill="#555">%s</text>' % (cx, top + h + 28, escape(g[0])))
        x += gap
    lx = left
    for t in tools:
        out.append('<rect x="%d" y="%d" width="10" height="10" fill="%s"/>' % (lx, top + h + 45, COLORS.get(t, "#999")))
        out.append('<text x="%d" y="%d">%s</text>' % (lx + 14, top + h + 54, escape(LABELS[t])))
        lx += 110
    out.append('<text x="%d" y="%d" fill="#555">Bars above %g are cut (value on top). Pale dashed bars with x: the tree was not gone.</text>'
               % (left, top + h + 80, cap))
    out.append("</svg>")
    return "\n".join(out) + "\n"


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("json", nargs="?", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "out", "results.json"))
    ap.add_argument("--svg", help="write the chart here")
    ap.add_argument("--title", default="Deletion time relative to rm -rf")
    a = ap.parse_args()
    with open(a.json) as f:
        res = json.load(f)
    sys.stdout.write(markdown(res))
    if a.svg:
        with open(a.svg, "w") as f:
            f.write(svg(res, a.title))
    return 0


if __name__ == "__main__":
    sys.exit(main())
