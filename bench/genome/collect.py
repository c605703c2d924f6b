#!/usr/bin/env python3
"""Turns one run of bench/genome/run.sh into DIR/result.json.

usage: collect.py DIR JSON_FIELDS PREFIX FORMAT
  DIR          the run's directory: time.txt (GNU time -v), rc, err, out; a run in
               parts has part1/ ... partN/ and merge/ holding their own time.txt,
               rc and err, and the merged out
  JSON_FIELDS  what run.sh knows (config, tool, command, cap_kb, ...), kept as is
  PREFIX       the simulated pair (for evaluate_genome.py)
  FORMAT       its output format
Status: ok, timeout (the timeout's status 124 or a kill), over memory (an
allocation failure in the messages, or a peak within 5 % of the cap), skipped,
or failed (exit N).  An index step (DIR/prep/) adds its time to the search's, its
peak is the larger one's.  A run in parts: wall from the first part's start to the
merge's end (written by run.sh), CPU summed over the parts and the merge, peak
RSS the largest part's (the merge's is given apart).
"""
import hashlib
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
MEMORY_WORDS = ("bad_alloc", "out of memory", "cannot allocate", "memory exhausted", "not enough memory")


def gnu_time(path):
    wall = cpu = 0.0
    rss = 0
    if not os.path.exists(path):
        return wall, cpu, rss
    for line in open(path):
        key, _, value = line.strip().rpartition(": ")
        if key.startswith("Elapsed (wall clock)"):
            for part in value.split(":"):
                wall = wall * 60 + float(part)
        elif key == "User time (seconds)" or key == "System time (seconds)":
            cpu += float(value)
        elif key == "Maximum resident set size (kbytes)":
            rss = int(value)
    return round(wall, 2), round(cpu, 2), rss


def status(d, rss, cap_kb):
    try:
        rc = int(open(os.path.join(d, "rc")).read().strip())
    except (OSError, ValueError):
        return "failed (no exit status)"
    if rc == 0:
        return "ok"
    if rc in (124, 137):
        return "timeout"
    err = open(os.path.join(d, "err"), errors="replace").read().lower() if os.path.exists(os.path.join(d, "err")) else ""
    if any(w in err for w in MEMORY_WORDS) or rss >= 0.95 * cap_kb:
        return "over memory"
    return "failed (exit %d)" % rc


def main(argv):
    d, fields, prefix, fmt = argv
    r = json.loads(fields)
    cap = r.get("cap_kb", 1 << 60)
    if os.path.isdir(os.path.join(d, "part1")):
        parts, n = [], 1
        while os.path.isdir(os.path.join(d, "part%d" % n)):
            pd = os.path.join(d, "part%d" % n)
            w, c, m = gnu_time(os.path.join(pd, "time.txt"))
            parts.append({"wall": w, "cpu": c, "rss_kb": m, "status": status(pd, m, r.get("part_cap_kb", cap))})
            n += 1
        md = os.path.join(d, "merge")
        w, c, m = gnu_time(os.path.join(md, "time.txt"))
        r["parts"] = parts
        r["merge"] = {"wall": w, "cpu": c, "rss_kb": m}
        r["cpu"] = round(c + sum(p["cpu"] for p in parts), 2)
        r["rss_kb"] = max(p["rss_kb"] for p in parts)
        bad = [(i + 1, p["status"]) for i, p in enumerate(parts) if p["status"] != "ok"]
        r["status"] = "part %d: %s" % bad[0] if bad else status(md, m, cap)
        r["wall"] = float(open(os.path.join(d, "wall")).read())
    else:
        r["wall"], r["cpu"], r["rss_kb"] = gnu_time(os.path.join(d, "time.txt"))
        pd = os.path.join(d, "prep")
        if os.path.isdir(pd):  # the index step, timed apart: the run is both
            w, c, m = gnu_time(os.path.join(pd, "time.txt"))
            r["prep"] = {"wall": w, "cpu": c, "rss_kb": m}
            r["wall"], r["cpu"], r["rss_kb"] = round(r["wall"] + w, 2), round(r["cpu"] + c, 2), max(r["rss_kb"], m)
            first = status(pd, m, cap)
            r["status"] = status(d, r["rss_kb"], cap) if first == "ok" else "index step: " + first
        else:
            r["status"] = status(d, r["rss_kb"], cap)
    out = os.path.join(d, "out")
    r["score"] = r["sha256"] = None
    if r["status"] == "ok" and os.path.exists(out):
        res = subprocess.run([sys.executable, os.path.join(HERE, "evaluate_genome.py"), prefix, fmt, out],
                             capture_output=True, text=True)
        if res.returncode == 0:
            r["score"] = json.loads(res.stdout)
        else:
            r["status"] = "ok (not scored: %s)" % res.stderr.strip().splitlines()[-1:]
        h = hashlib.sha256()
        with open(out, "rb") as f:
            for block in iter(lambda: f.read(1 << 20), b""):
                h.update(block)
        r["sha256"] = h.hexdigest()
    with open(os.path.join(d, "result.json"), "w") as f:
        json.dump(r, f, indent=1)
        f.write("\n")
    s = r["score"] or {}
    print("  %s: %s, wall %.1f s, cpu %.1f s, peak %.0f MB%s" % (
        r["config"], r["status"], r["wall"], r["cpu"], r["rss_kb"] / 1024,
        ", %d of %d segments, %d alignments, %d outside homologous places" % (
            s["found"], s["segments"], s["alignments"], s["outside"]) if s else ""))


if __name__ == "__main__":
    main(sys.argv[1:])
