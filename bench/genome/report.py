#!/usr/bin/env python3
"""Writes the "Eukaryote-like genomes" section of bench/RESULTS.md and its plot
from the runs bench/genome/run.sh kept.

usage: report.py DATA SEED RESULTS.md PLOT.png
The section sits between <!-- eukaryote --> and <!-- /eukaryote -->: it replaces
an earlier one there, or is added at the end; the rest of the file is kept.
The plot is drawn with Pillow (Debian's python3-pil); without it, no plot.
"""
import csv
import json
import math
import os
import sys

ORDER = ["trevo-plain", "trevo-plain-1", "trevo-l", "trevo-l-1", "trevo-fast-l", "trevo-fast-l-1",
         "trevo-mask", "trevo-mask-1", "trevo-l-memory", "trevo-l-parts", "last", "last-mam8", "minimap2"]
LABEL = {
    "trevo-plain": "trevo defaults, plain, all threads",
    "trevo-plain-1": "trevo defaults, plain, `--threads 1`",
    "trevo-l": "trevo `-l`, soft-masked, all threads",
    "trevo-l-1": "trevo `-l`, soft-masked, `--threads 1`",
    "trevo-fast-l": "trevo `--fast -l`, soft-masked, all threads",
    "trevo-fast-l-1": "trevo `--fast -l`, soft-masked, `--threads 1`",
    "trevo-mask": "trevo `--mask`, plain, all threads",
    "trevo-mask-1": "trevo `--mask`, plain, `--threads 1`",
    "trevo-l-memory": "trevo `-l` with a memory budget, all threads",
    "trevo-l-parts": "trevo `-l` in parts (`--part`), merged",
    "last": "LAST defaults, plain",
    "last-mam8": "LAST `-uMAM8 -c`, `-m50`, soft-masked",
    "minimap2": "minimap2 `-c -x asm20`, plain",
}
START, END = "<!-- eukaryote -->", "<!-- /eukaryote -->"
LONGEST_100_MB = 15.19  # the longest first-genome chromosome of the 100 Mb pair (a_chr8)
PARALLEL_20 = None  # LAST's recommended run's CPU / wall at 20 Mb, to project its 100 Mb wall


def load(data, seed):
    runs, summaries = {}, {}
    base = os.path.join(data, "runs")
    for size in sorted(os.listdir(base), key=lambda s: float(s) if s.replace(".", "").isdigit() else 1e9):
        d = os.path.join(base, size)
        if not os.path.isdir(d):
            continue
        for c in os.listdir(d):
            p = os.path.join(d, c, "result.json")
            if os.path.exists(p):
                runs.setdefault(size, {})[c] = json.load(open(p))
        sp = os.path.join(data, "g%s_seed%s_summary.json" % (size, seed))
        if os.path.exists(sp):
            summaries[size] = json.load(open(sp))
    return runs, summaries


def meta(data):
    m = {}
    p = os.path.join(data, "runs", "meta.env")
    if os.path.exists(p):
        for line in open(p):
            k, _, v = line.rstrip("\n").partition("=")
            m[k] = v
    return m


def mb(kb):
    return "%.0f MB" % (kb / 1024) if kb < 1024 * 1024 else "%.2f GB" % (kb / 1024 / 1024)


def ok(r):
    return r is not None and r.get("status", "").startswith("ok")


def row(c, r):
    s = r.get("status", "")
    if s.startswith("skipped"):
        return "| %s | %s | | | | | | |" % (LABEL.get(c, c), s)
    stopped = "" if ok(r) else " (%s)" % s
    at = " at the stop" if not ok(r) else ""
    sc = r.get("score") or {}
    found = "%d of %d" % (sc["found"], sc["segments"]) if sc else ""
    alns = "{:,}".format(sc["alignments"]).replace(",", " ") if sc else ""
    outside = ("{:,}".format(sc["outside"]).replace(",", " ") +
               " (%.0f %%)" % (100.0 * sc["outside"] / sc["alignments"]) if sc["alignments"] else "0") if sc else ""
    rss = mb(r["rss_kb"])
    if r.get("parts"):
        rss = "%s largest of %d parts (merge %s)" % (mb(r["rss_kb"]), len(r["parts"]), mb(r["merge"]["rss_kb"]))
    status = s
    if s == "timeout" or s.endswith(": timeout"):
        status += " (%d min)" % r.get("timeout_min", 0)
    elif "over memory" in s:
        status += " (`ulimit -v` %d GB)" % r.get("mem_gb", 0)
    if r.get("note"):
        status += "; " + r["note"]
    if c.startswith("trevo") and sc and sc["alignments"] >= 1000000:
        status += "; output cut at the `-O` limit (1 000 000 alignments)"
    if r.get("parts") and ok(r):
        status += "; %d side by side × `--threads %d`" % (r["part_jobs"], r["threads_per_part"])
    return "| %s | %.1f s%s | %.1f s%s | %s | %s | %s | %s | %s |" % (
        LABEL.get(c, c) + stopped, r["wall"], at, r["cpu"], at, rss, found, alns, outside, status)


def ratio(a, b):
    return a / b if b else float("nan")


def targets(size, runs):
    """The issue's measurable targets, from one size's runs."""
    g = runs.get(size, {}).get
    out = []

    def same(a, b):
        ra, rb = g(a), g(b)
        if ok(ra) and ok(rb):
            return "identical" if ra["sha256"] == rb["sha256"] else "**different**"
        return None

    for many, one in (("trevo-l", "trevo-l-1"), ("trevo-fast-l", "trevo-fast-l-1"), ("trevo-plain", "trevo-plain-1"),
                      ("trevo-mask", "trevo-mask-1")):
        a, b = g(many), g(one)
        if ok(a) and ok(b):
            out.append("- %s: peak RSS on all threads / `--threads 1` = %s / %s = **%.2f ×** (target ≤ 1.5 ×); "
                       "wall %.1f s against %.1f s; output %s" % (
                           LABEL[many].split(",")[0], mb(a["rss_kb"]), mb(b["rss_kb"]), ratio(a["rss_kb"], b["rss_kb"]),
                           a["wall"], b["wall"], same(many, one)))
    p, last = g("trevo-plain"), g("last")
    if p and last and ok(last):
        if ok(p):
            cut = p.get("score") and p["score"]["alignments"] >= 1000000
            out.append("- trevo defaults on the plain pair: wall %.1f s, **%.2f ×** LAST's default run (%.1f s; "
                       "target ≤ 2 ×), peak %s%s" % (p["wall"], ratio(p["wall"], last["wall"]), last["wall"], mb(p["rss_kb"]),
                                                    "; its output was cut at the `-O` limit (%d segments found)" %
                                                    p["score"]["found"] if cut else ""))
        elif not p.get("status", "").startswith("skipped"):
            out.append("- trevo defaults on the plain pair: **%s** after %.0f s wall (%.0f s CPU, peak %s); LAST's default "
                       "run took %.1f s (target ≤ 2 ×)" % (p["status"], p["wall"], p["cpu"], mb(p["rss_kb"]), last["wall"]))
    m, l = g("trevo-mask"), g("trevo-l")
    if ok(m) and ok(l) and m.get("score") and l.get("score"):
        out.append("- `--mask` on the plain pair finds %d conserved segments, **%.1f %%** of the %d that `-l` finds on "
                   "the soft-masked pair (target ≥ 98 %%), at **%.2f ×** its CPU (target ≤ 1.5 ×)" % (
                       m["score"]["found"], 100.0 * ratio(m["score"]["found"], l["score"]["found"]), l["score"]["found"],
                       ratio(m["cpu"], l["cpu"])))
    mam8, default = g("last-mam8"), g("last")
    if ok(l) and ok(default):
        out.append("- `-l` on all threads against LAST's defaults: wall %.2f ×, CPU %.2f ×, peak %.2f × (%.1f s, %.1f s, %s "
                   "against %.1f s, %.1f s, %s)" % (
                       ratio(l["wall"], default["wall"]), ratio(l["cpu"], default["cpu"]),
                       ratio(l["rss_kb"], default["rss_kb"]), l["wall"], l["cpu"], mb(l["rss_kb"]), default["wall"],
                       default["cpu"], mb(default["rss_kb"])))
    if l and not ok(l) and not l.get("status", "").startswith("skipped"):
        out.append("- `-l` on all threads: **%s** after %.0f s wall (%.0f s CPU), peak %s until then (the 8 GB "
                   "target)%s" % (l["status"], l["wall"], l["cpu"], mb(l["rss_kb"]),
                                  "; the recommended LAST run: %s, %.0f s wall" % (mam8["status"], mam8["wall"])
                                  if mam8 and not mam8.get("status", "").startswith("skipped") else ""))
    if ok(l) and mam8 and not ok(mam8) and not mam8.get("status", "").startswith("skipped"):
        out.append("- `-l` on all threads: %.1f s wall, peak %s; the recommended LAST run: **%s** after %.0f s "
                   "wall (%.0f s CPU), so `-l` took at most **%.2f ×** its wall" % (
                       l["wall"], mb(l["rss_kb"]), mam8["status"], mam8["wall"], mam8["cpu"], ratio(l["wall"], mam8["wall"])))
    if ok(l) and ok(mam8):
        out.append("- `-l` on all threads: wall **%.2f ×** the recommended LAST run's (%.1f s against %.1f s; the "
                   "100 Mb target is ≤ 0.5 ×), peak %s (100 Mb target: within 8 GB)" % (
                       ratio(l["wall"], mam8["wall"]), l["wall"], mam8["wall"], mb(l["rss_kb"])))
    if ok(l) and not mam8:
        out.append("- `-l` on all threads: %.1f s wall, peak **%s** (the 100 Mb target: within 8 GB); the "
                   "recommended LAST run was not run at this size" % (l["wall"], mb(l["rss_kb"])))
    parts = g("trevo-l-parts")
    if ok(parts):
        merged = same("trevo-l-parts", "trevo-l")
        out.append("- `-l` in %d parts: largest part peak **%s** (100 Mb target: within 2 GB per part; the parts "
                   "%s to %s, the merge %s), %.0f s CPU in all against the whole run's %s, merged output %s to the "
                   "whole run's" % (len(parts["parts"]), mb(parts["rss_kb"]),
                                    mb(min(p["rss_kb"] for p in parts["parts"])), mb(parts["rss_kb"]),
                                    mb(parts["merge"]["rss_kb"]), parts["cpu"],
                                    "%.0f s" % l["cpu"] if ok(l) else "(not run)",
                                    merged or "not compared (no whole `-l` run)"))
    return out


def growth(runs):
    """Memory per query base and per thread, from the -l runs: the growth between
    two sizes where both have them, else the whole peak per base (an upper bound)."""
    out = []
    for key, what in (("trevo-l-1", "`-l`, `--threads 1`"), ("trevo-l", "`-l`, all threads")):
        sizes = sorted((s for s in runs if ok(runs[s].get(key))), key=float)
        # on all threads the peak follows the threads and the plan more than the size
        if len(sizes) >= 2 and key == "trevo-l-1":
            lo, hi = sizes[0], sizes[-1]
            a, b = runs[lo][key], runs[hi][key]
            per_base = (b["rss_kb"] - a["rss_kb"]) * 1024.0 / ((float(hi) - float(lo)) * 1e6)
            human = (b["rss_kb"] * 1024.0 + per_base * (3100e6 - float(hi) * 1e6)) / 2 ** 30
            out.append("- %s: %s at %s Mb, %s at %s Mb: **%.1f bytes per query base** of growth; a human-sized "
                       "pair (3.1 Gb) would take about %.0f GB so, from that growth" % (
                           what, mb(a["rss_kb"]), lo, mb(b["rss_kb"]), hi, per_base, human))
        for sz in sizes:
            r = runs[sz][key]
            out.append("- %s, %s Mb: %s, %.1f bytes per query base in all" % (
                what, sz, mb(r["rss_kb"]), r["rss_kb"] * 1024.0 / (float(sz) * 1e6)))
    for sz in sorted(runs, key=float):
        many, one = runs[sz].get("trevo-l"), runs[sz].get("trevo-l-1")
        if ok(many) and ok(one) and many.get("threads", 1) > 1:
            out.append("- %s Mb, `-l`: %.0f MB per thread beyond the first (%s on %d threads against %s on one)" % (
                sz, (many["rss_kb"] - one["rss_kb"]) / 1024.0 / (many["threads"] - 1), mb(many["rss_kb"]),
                many["threads"], mb(one["rss_kb"])))
        parts = runs[sz].get("trevo-l-parts")
        if ok(parts):
            n = len(parts["parts"])
            out.append("- %s Mb, `-l` in %d parts of `--threads %d`: largest part %s, merge %s (every part loads "
                       "both genomes whole and searches 1/%d of the first)" % (
                           sz, n, parts["threads_per_part"], mb(parts["rss_kb"]), mb(parts["merge"]["rss_kb"]), n))
    return out


# a human-sized pair for the estimate: 24 chromosomes of GRCh38's lengths in Mb (3.09 Gb)
HUMAN_MB = [248.96, 242.19, 198.30, 190.21, 181.54, 170.81, 159.35, 145.14, 138.39, 133.80, 135.09, 133.28,
            114.36, 107.04, 101.99, 90.34, 83.26, 80.37, 58.62, 64.44, 46.71, 50.82, 156.04, 57.23]
HUMAN_PARTS = 32


def fit(xs, ys):
    """Least squares line: slope, intercept."""
    n = len(xs)
    mx, my = sum(xs) / n, sum(ys) / n
    sxx = sum((x - mx) ** 2 for x in xs)
    slope = sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / sxx
    return slope, my - slope * mx


def parts_of(lengths, n):
    """Parts per sequence when there are fewer sequences than parts, as --part shares
    them: one each, then each further part to the sequence with the most bases a part."""
    k = [1] * len(lengths)
    for _ in range(n - len(lengths)):
        i = max(range(len(lengths)), key=lambda j: (lengths[j] / k[j], -j))
        k[i] += 1
    return k


def measured_growth(data):
    """The runs of bench/genome/growth.sh: their table, the bytes per base and per
    thread fitted to them, and what a human-sized pair would take from that."""
    p = os.path.join(data, "growth", "growth.tsv")
    if not os.path.exists(p):
        return []
    rows = list(csv.DictReader(open(p), delimiter="\t"))
    if not rows:
        return []
    by = {r["name"]: r for r in rows}  # the latest run of each name
    peak = lambda r: int(r["peak_kb"]) * 1024.0
    out = ["Runs of `bench/genome/growth.sh` (`-l`, `-d 2`, each under its own `ulimit -v`; CPU = user + sys): "
           "prefixes of the longest first-genome chromosome against the whole second genome, the shortest one "
           "against two second-genome chromosomes, and part 1 of the 8-part split (the longest chromosome against "
           "the whole second genome, both files loaded whole) on 1 to 8 threads.", "",
           "| run | query sequence | first file | second file | threads | wall | CPU | peak RSS |",
           "|---|---|---|---|---|---|---|---|"]
    kind = lambda r: (["query", "second", "part1of8"].index(r["name"].split("-")[0]) if r["name"].split("-")[0] in
                      ("query", "second", "part1of8") else 3, int(r["query_bases"]), int(r["threads"]))
    for r in sorted(by.values(), key=kind):
        out.append("| %s | %.2f Mb | %.1f Mb | %.1f Mb | %s | %.0f s | %.0f s | %s |" % (
            r["name"], int(r["query_bases"]) / 1e6, int(r["query_file_bases"]) / 1e6,
            int(r["second_file_bases"]) / 1e6, r["threads"], float(r["wall"]), float(r["user"]) + float(r["sys"]),
            mb(int(r["peak_kb"]))))
    out.append("")
    q = [r for r in by.values() if r["name"].startswith("query-")]
    s = [r for r in by.values() if r["name"].startswith("second-")]
    t = sorted((r for r in by.values() if r["name"].startswith("part1of8-t")), key=lambda r: int(r["threads"]))
    if len(q) < 2:
        return out
    sq, c0 = fit([int(r["query_bases"]) for r in q], [peak(r) for r in q])
    out.append("- one thread, query file = the query sequence: **%.1f bytes per query base** (fit over %s Mb), "
               "%.0f MB at none" % (sq, ", ".join("%g" % (int(r["query_bases"]) / 1e6) for r in q), c0 / 2 ** 20))
    a2 = None
    if s:
        same = [r for r in q if r["query_bases"] == s[0]["query_bases"]]
        if same:
            a2 = (peak(same[0]) - peak(s[0])) / (int(same[0]["second_file_bases"]) - int(s[0]["second_file_bases"]))
            out.append("- **%.2f bytes per second-file base** (%s against %.1f Mb and %.1f Mb)" % (
                a2, same[0]["name"], int(s[0]["second_file_bases"]) / 1e6, int(same[0]["second_file_bases"]) / 1e6))
    one = [r for r in t if r["threads"] == "1"]
    a1 = beta = None
    if one:
        r = one[0]
        l1, n1 = int(r["query_bases"]), int(r["query_file_bases"])
        a1 = (peak(r) - (c0 + sq * l1)) / (n1 - l1)
        beta = sq - a1
        out.append("- part 1/8 on one thread (a %.2f Mb query sequence in a %.0f Mb first file): %s against %s "
                   "from the fit: **%.2f bytes per first-file base** loaded, so **%.1f bytes per base of the query "
                   "sequence searched**" % (l1 / 1e6, n1 / 1e6, mb(int(r["peak_kb"])), mb((c0 + sq * l1) / 1024),
                                            a1, beta))
    tau = None
    if len(t) >= 2 and t[0]["threads"] == "1":
        # the growth is not linear (a scan is split only from 8 threads with both strands): beyond the first, on average
        tau = (peak(t[-1]) - peak(t[0])) / (int(t[-1]["threads"]) - 1)
        out.append("- part 1/8: **%.0f MB per thread** beyond the first, on average up to %s threads (%s)" % (
            tau / 2 ** 20, t[-1]["threads"], ", ".join("%s on %s" % (mb(int(r["peak_kb"])), r["threads"]) for r in t)))
    if one and a2 is not None and beta is not None:
        r = one[0]
        n2 = int(r["second_file_bases"])
        n1 = int(r["query_file_bases"])
        l1 = int(r["query_bases"])
        g = [x * 1e6 for x in HUMAN_MB]
        total = sum(g)

        def part(l):  # one thread, both human files loaded whole, one query sequence of l bases searched
            return peak(r) + a1 * (total - n1) + a2 * (total - n2) + beta * (l - l1)

        k = parts_of(g, HUMAN_PARTS)
        peaks = [part(l) for l, n in zip(g, k) for _ in range(n)]
        out.append("- so a human-sized pair (%.2f Gb against itself, 24 chromosomes up to %.0f Mb) in %d parts "
                   "(`--part`; %d of them on the longest chromosome), one thread a part: **%.1f GB for the largest "
                   "part**, %.1f GB for the smallest, **%.0f GB for all %d at once**; the whole run in one process "
                   "%.1f GB at one thread. Of a part's peak %.1f GB is the two files loaded whole; more threads add "
                   "up to %s each as measured here (a query sequence of over about 16 Mb is scanned unsplit, without "
                   "the split's extra tables, so less)" % (
                       total / 1e9, max(HUMAN_MB), HUMAN_PARTS, k[0], max(peaks) / 2 ** 30, min(peaks) / 2 ** 30,
                       sum(peaks) / 2 ** 30, HUMAN_PARTS, part(max(g)) / 2 ** 30,
                       (a1 + a2) * total / 2 ** 30, "%.0f MB" % (tau / 2 ** 20) if tau is not None else "?"))
    return out


def last_slice(data, runs):
    """bench/genome/last_slice.sh: LAST's recommended run and trevo -l on a slice of the
    100 Mb query against the whole second genome, and the whole run's wall projected."""
    p = os.path.join(data, "growth", "last_slice.tsv")
    if not os.path.exists(p):
        return []
    rows = {r["step"]: r for r in csv.DictReader(open(p), delimiter="\t")}
    db = next((r for k, r in rows.items() if k.startswith("lastdb")), None)
    al = next((r for k, r in rows.items() if k.startswith("lastal")), None)
    tr = next((r for k, r in rows.items() if k.startswith("trevo")), None)
    if not (db and al and tr):
        return []
    cpu = lambda r: float(r["user"]) + float(r["sys"])
    mb_slice = float(al["step"].rpartition("-q")[2])
    out = ["### LAST's recommended run on a slice of the 100 Mb query", "",
           "`bench/genome/last_slice.sh`: the first %g Mb of the longest first-genome chromosome (soft-masked) "
           "against the whole soft-masked second genome, on 8 threads each (LAST's `-P` spreads query sequences "
           "over its threads: the slice, one sequence, ran on one)." % mb_slice, "",
           "| step | wall | CPU | peak RSS | lines of output |", "|---|---|---|---|---|"]
    for r in (db, al, tr):
        out.append("| `%s` | %.1f s | %.1f s | %s | %s |" % (r["step"], float(r["wall"]), cpu(r), mb(int(r["peak_kb"])),
                                                          r["alignments"]))
    out += ["", "- on the slice: trevo `-l` %.2f × LAST's wall and %.3f × its CPU (the index step included)" % (
        ratio(float(tr["wall"]), float(db["wall"]) + float(al["wall"])), ratio(cpu(tr), cpu(db) + cpu(al)))]
    l = runs.get("100", {}).get("trevo-l")
    longest = LONGEST_100_MB / mb_slice * cpu(al)  # one query sequence is searched by one thread
    search = 100.0 / mb_slice * cpu(al)
    floor = float(db["wall"]) + max(search / 8, longest)
    if ok(l):
        out.append("- the whole query is %.0f × the slice, so LAST's whole recommended run would take about %.0f s CPU "
                   "(the search's CPU taken as growing with the query's length); with one thread a query sequence, "
                   "its wall is at least the index step and the longest chromosome's search (%.1f Mb: %.0f s), "
                   "**%.0f s**%s, so trevo `-l`'s whole run (%.1f s) is at most **%.2f ×** it (target ≤ 0.5 ×; "
                   "projected from the slice, not measured)" % (
                       100.0 / mb_slice, search + cpu(db), LONGEST_100_MB, longest, floor,
                       " (%.0f s at the parallelism it had at 20 Mb, CPU / wall = %.2f, against which trevo's is "
                       "%.2f ×)" % (float(db["wall"]) + search / PARALLEL_20, PARALLEL_20,
                                   ratio(l["wall"], float(db["wall"]) + search / PARALLEL_20)) if PARALLEL_20 else "",
                       l["wall"], ratio(l["wall"], floor)))
    return out


def section(runs, summaries, m, plot_name, data):
    md = [START, "## Eukaryote-like genomes", "",
          "Written by `bench/genome/run.sh` on %s: %s; %s; peers: %s." % (
              m.get("date", "?"), m.get("machine", "?"), m.get("trevo", "?"), m.get("peers", "?")), "",
          "Each pair comes from `bench/genome/simulate_genome.py --seed %s`: two genomes descended from one "
          "ancestor, whose chromosomes hold interspersed repeats of 60 families (SINE-, LINE- and transposon-like; "
          "copies diverged from their consensus by the family's age, LINE copies mostly 5'-truncated), tandem "
          "repeats (micro- and minisatellites, a satellite array near each chromosome's middle), ancestral "
          "segmental duplications (5-60 kb, 1-6 %% diverged) and 100 conserved segments per Mb (100-1500 bp, at "
          "90-97 %% identity between the genomes) in a neutral background at 82 %% substitution identity (short "
          "indels on top); each genome then gains young repeat copies (5 %% of its bases) and recent duplications "
          "of its own, and the second one's chromosomes are rearranged (blocks of about 1 Mb inverted and "
          "swapped). The soft-masked copies have every repeat in lower case, the plain copies none. The first "
          "genome is every tool's query." % m.get("seed", "?"), "",
          "Each run is one process (index and search) timed by GNU time (CPU = user + sys; peak RSS), under "
          "`ulimit -v %s GB` and a timeout; a run stopped there is shown with what it used until then. \"All "
          "threads\" is %s threads: the machine is shared, so wall times are noisy and CPU times the steadier "
          "figure. A conserved segment is **found** when one alignment joins its two chromosomes on its strand "
          "and covers at least half of its bases in both genomes. An alignment is **outside homologous places** "
          "when its first-genome middle (or a place a tenth from either end), carried through the simulator's "
          "map of ancestral elements, does not land in its second-genome range on the same chromosome and "
          "strand: it joins paralogous copies (repeats, duplications) rather than orthologous places. "
          "Plot: `%s` (CPU time against segments found; a hollow mark is a run stopped by its timeout or "
          "memory cap)." % (m.get("mem_gb", "?"), m.get("threads", "?"), plot_name), ""]
    for size in runs:
        s = summaries.get(size, {})
        md += ["### %s Mb pair" % size, ""]
        if s:
            md += ["%s + %s bases in %s chromosomes each; %.1f %% / %.1f %% soft-masked (of which tandem %.1f %%); "
                   "%d conserved segments." % (
                       "{:,}".format(s["a_bases"]).replace(",", " "), "{:,}".format(s["b_bases"]).replace(",", " "),
                       s["chromosomes"], 100 * s["a_masked"], 100 * s["b_masked"], 100 * s["a_tandem"],
                       s["conserved_segments"]), ""]
        tools = sorted(set(r.get("tool", "?") for c, r in runs[size].items() if c.startswith("trevo")))
        if tools:
            md += ["trevo binary of these rows: %s." % ", ".join(tools), ""]
        md += ["| run | wall | CPU | peak RSS | conserved segments found | alignments | outside homologous places | status |",
               "|---|---|---|---|---|---|---|---|"]
        for c in ORDER:
            if c in runs[size]:
                md.append(row(c, runs[size][c]))
        md += ["", "Commands (A, B: the pair's first and second genome, `.soft.fa` the soft-masked copies):", ""]
        for c in ORDER:
            if c in runs[size]:
                md.append("- %s: `%s`" % (c, runs[size][c].get("command", "")))
        t = targets(size, runs)
        if t:
            md += ["", "From these runs:", ""] + t
        md.append("")
    global PARALLEL_20
    m20 = runs.get("20", {}).get("last-mam8")
    PARALLEL_20 = m20["cpu"] / m20["wall"] if ok(m20) and m20["wall"] else None
    ls = last_slice(data, runs)
    if ls:
        md += ls + [""]
    g = growth(runs)
    mg = measured_growth(data)
    if g or mg:
        md += ["### Memory growth", ""] + mg + g + [""]
    md.append(END)
    return "\n".join(md)


def plot(runs, path):
    try:
        from PIL import Image, ImageDraw
    except ImportError:
        print("bench/genome: no Pillow (python3-pil): no plot", file=sys.stderr)
        return False
    sizes = list(runs)
    pw, ph, ml, mr, mt, mbot = 520, 400, 60, 30, 40, 50
    shown = [c for c in ORDER if any(c in runs[s] and not runs[s][c]["status"].startswith("skipped") for s in sizes)]
    img = Image.new("RGB", (max(760, pw * len(sizes)), ph + 50 + 16 * len(shown)), "white")
    d = ImageDraw.Draw(img)
    colours = {"trevo": (31, 119, 180), "last": (255, 127, 14), "minimap2": (44, 160, 44)}
    for k, size in enumerate(sizes):
        ox = k * pw
        pts = [(c, r) for c, r in runs[size].items() if r.get("cpu") and not r["status"].startswith("skipped")]
        if not pts:
            continue
        cpus = [r["cpu"] for _, r in pts]
        lo = 10 ** math.floor(math.log10(max(0.1, min(cpus))))
        hi = 10 ** math.ceil(math.log10(max(cpus) * 1.01))
        fracs = [r["score"]["found"] / r["score"]["segments"] for _, r in pts if ok(r) and r.get("score")]
        ylo = min([1.0] + fracs)
        ylo = max(0.0, math.floor(ylo * 10 - 0.5) / 10)  # a stopped run is drawn on the bottom edge
        x0, x1, y0, y1 = ox + ml, ox + pw - mr, mt, ph - mbot
        d.rectangle([x0, y0, x1, y1], outline="black")
        d.text((ox + pw // 2 - 40, 12), "%s Mb pair" % size, fill="black")
        e = math.log10(lo)
        while 10 ** e <= hi * 1.0001:
            x = x0 + (x1 - x0) * (e - math.log10(lo)) / (math.log10(hi) - math.log10(lo))
            d.line([x, y0, x, y1], fill=(225, 225, 225))
            d.text((x - 12, y1 + 8), "%g s" % 10 ** e, fill="black")
            e += 1
        steps = 5
        for i in range(steps + 1):
            v = ylo + (1 - ylo) * i / steps
            y = y1 - (y1 - y0) * i / steps
            d.line([x0 - 4, y, x0, y], fill="black")
            d.text((ox + 8, y - 6), "%.0f %%" % (100 * v), fill="black")
        d.text((ox + pw // 2 - 90, y1 + 26), "CPU time (user + sys, log scale)", fill="black")
        d.text((ox + 8, y0 - 16), "segments found", fill="black")
        for c, r in pts:
            x = x0 + (x1 - x0) * (math.log10(r["cpu"]) - math.log10(lo)) / (math.log10(hi) - math.log10(lo))
            sc = r.get("score")
            frac = sc["found"] / sc["segments"] if ok(r) and sc and sc["segments"] else ylo
            y = y1 - (y1 - y0) * (frac - ylo) / max(1e-9, 1 - ylo)
            col = colours["trevo" if c.startswith("trevo") else "last" if c.startswith("last") else "minimap2"]
            rad = 4 + min(10, 2 * math.log2(1 + r["rss_kb"] / 262144.0))  # grows with the peak (in 256 MB)
            box = [x - rad, y - rad, x + rad, y + rad]
            if ok(r):
                d.ellipse(box, fill=col, outline="black")
            else:
                d.ellipse(box, outline=col, width=2)
            d.text((x + rad + 2, y - 6 - 10 * (shown.index(c) % 2)), str(shown.index(c) + 1), fill="black")
    y = ph
    d.text((10, y), "trevo: blue, LAST: orange, minimap2: green; the mark grows with the peak RSS;", fill="black")
    d.text((10, y + 14), "hollow, on the bottom edge: stopped (timeout or memory cap), at its CPU time until then",
           fill="black")
    for i, c in enumerate(shown):
        d.text((10, y + 32 + 16 * i), "%d  %s" % (i + 1, LABEL[c].replace("`", "")), fill="black")
    img.save(path)
    return True


def main(argv):
    if len(argv) != 4:
        sys.exit(__doc__)
    data, seed, out_md, out_png = argv
    runs, summaries = load(data, seed)
    m = meta(data)
    text = section(runs, summaries, m, os.path.basename(out_png), data)
    old = open(out_md).read() if os.path.exists(out_md) else ""
    if START in old and END in old:
        new = old[:old.index(START)] + text + old[old.index(END) + len(END):]
    else:
        new = old.rstrip("\n") + "\n\n" + text + "\n"
    with open(out_md, "w") as f:
        f.write(new)
    drew = plot(runs, out_png) if runs else False
    print("bench/genome: wrote the section to %s%s" % (out_md, " and " + out_png if drew else ""))


if __name__ == "__main__":
    main(sys.argv[1:])
