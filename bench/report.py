#!/usr/bin/env python3
"""Writes the benchmark's Markdown report and sensitivity plot from what bench/run.sh
collected in its work directory: meta.env (machine, versions, settings), times.tsv
(one line per pair and tool: medians of wall, CPU, peak RSS, then coverage JSON),
sens.jsonl (one scored run per simulated pair and tool) and golden.txt.

usage: report.py WORK_DIR OUT.md OUT.png
"""
import json
import re
import os
import sys

PAIRS = [("COL-N315", "S. aureus COL vs N315"),
         ("DH1-MG1655", "E. coli DH1 vs MG1655-K12"),
         ("dwv-vdv1", "Deformed wing virus vs Varroa destructor virus 1"),
         ("COLpieces-N315", "S. aureus COL cut into 50 kb pieces vs N315 (many queries)"),
         ("random-MG1655", "A random query vs E. coli MG1655-K12 (memory per query base)")]
TOOL_ORDER = ["trevo", "trevo-fast", "trevo-sensitive", "trevo-baseline", "trevo-1", "trevo-baseline-1", "blastn-megablast", "blastn-dc-megablast",
              "blastn", "lastz", "last", "last-hoxd70", "last-P", "minimap2", "floor"]
NO_EVALUE = {"lastz", "minimap2"}


def read_meta(work):
    meta = {}
    with open(os.path.join(work, "meta.env")) as f:
        for line in f:
            k, _, v = line.rstrip("\n").partition("=")
            meta[k] = v
    return meta


def read_times(work):
    times = {}
    with open(os.path.join(work, "times.tsv")) as f:
        for line in f:
            c = line.rstrip("\n").split("\t")
            if len(c) < 3:
                continue
            if c[2] == "failed":
                times[(c[0], c[1])] = None
                continue
            cover = json.loads(c[5])
            times[(c[0], c[1])] = {"wall": float(c[2]), "cpu": float(c[3]), "rss": int(c[4]) / 1024.0,
                                   "alignments": cover["alignments"], "covered": cover["covered"],
                                   "covered_e10": cover.get("covered_e10"),
                                   "runs": int(c[6])}
    return times


def read_sens(work):
    out = []
    path = os.path.join(work, "sens.jsonl")
    if os.path.exists(path):
        with open(path) as f:
            out = [json.loads(line) for line in f if line.strip()]
    return out


def tool_label(t, meta):
    if t == "last-P":
        return "last -P%s" % meta.get("ncpu", "N")
    if t.endswith("-1"):
        return t[:-2] + " --threads 1"
    return t


def fmt_ratio(x):
    if x is None:
        return "n/a"
    return "%.2f" % x


def ratio(times, case, a, b, key):
    ra, rb = times.get((case, a)), times.get((case, b))
    if not ra or not rb or rb[key] <= 0:
        return None
    return ra[key] / rb[key]


def pair_table(times, case, meta):
    tools = [t for t in TOOL_ORDER if (case, t) in times]
    lines = ["| tool | runs | wall s | CPU s | peak RSS MB | alignments | first-genome bases covered "
             "| wall trevo/tool | CPU trevo/tool | RSS trevo/tool |",
             "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|"]
    for t in tools:
        r = times[(case, t)]
        if r is None:
            lines.append("| %s | | failed | | | | | | | |" % tool_label(t, meta))
            continue
        na = "" if r["alignments"] is None else "{:,}".format(r["alignments"]).replace(",", " ")
        cov = "" if r["covered"] is None else "{:,}".format(r["covered"]).replace(",", " ")
        rat = ["" if t == "trevo" else fmt_ratio(ratio(times, case, "trevo", t, k)) for k in ("wall", "cpu", "rss")]
        lines.append("| %s | %d | %.2f | %.2f | %.1f | %s | %s | %s | %s | %s |"
                     % (tool_label(t, meta), r["runs"], r["wall"], r["cpu"], r["rss"], na, cov, *rat))
    return lines


def figures(times, sens, meta):
    """The figures the speed work is judged by, each as measured in this run against its target;
    with a baseline binary in the run, its value of the same figure beside ("before")."""
    rows = []
    quick = meta.get("mode") == "quick"
    before_col = any(t == "trevo-baseline" for (_, t) in times)

    def add(name, value, target, cmp="le", before=None):
        if value is None:
            if not quick:
                rows.append("| %s |%s not measured in this run | %s | |" % (name, " |" if before_col else "", target))
            return
        bound = float(re.search(r"[≤≥] ([0-9.]+)", target).group(1))
        ok = value <= bound if cmp == "le" else value >= bound
        was = (" %s |" % ("" if before is None else "%.2f" % before)) if before_col else ""
        rows.append("| %s |%s %.2f | %s | %s |" % (name, was, value, target, "met" if ok else "**not met**"))

    pairs = (("COL-N315", "S. aureus"), ("DH1-MG1655", "E. coli"))
    for (case, label), target in zip(pairs, ("≤ 2.0 (moonshot ≤ 1.0)", "≤ 1.2 (moonshot ≤ 1.0)")):
        add("CPU trevo / LAST defaults, %s" % label, ratio(times, case, "trevo", "last", "cpu"), target,
            before=ratio(times, case, "trevo-baseline", "last", "cpu"))
    for case, label in pairs:
        add("CPU trevo / blastn -task blastn, %s" % label, ratio(times, case, "trevo", "blastn", "cpu"), "≤ 1.0",
            before=ratio(times, case, "trevo-baseline", "blastn", "cpu"))
    for case, label in pairs:
        add("wall trevo on %s threads / LAST defaults, %s" % (meta.get("ncpu", "N"), label),
            ratio(times, case, "trevo", "last", "wall"), "≤ 0.25",
            before=ratio(times, case, "trevo-baseline", "last", "wall"))
    add("wall trevo on %s threads / on 1 thread, S. aureus" % meta.get("ncpu", "N"),
        ratio(times, "COL-N315", "trevo", "trevo-1", "wall"), "≤ 0.2",
        before=ratio(times, "COL-N315", "trevo-baseline", "trevo-baseline-1", "wall"))
    add("peak RSS trevo / LAST defaults, S. aureus", ratio(times, "COL-N315", "trevo", "last", "rss"), "≤ 1.5",
        before=ratio(times, "COL-N315", "trevo-baseline", "last", "rss"))
    add("peak RSS trevo / LAST defaults, E. coli", ratio(times, "DH1-MG1655", "trevo", "last", "rss"), "≤ 1.0",
        before=ratio(times, "DH1-MG1655", "trevo-baseline", "last", "rss"))
    mb = meta.get("large_mb", "100")
    add("peak RSS trevo / lastal, %s Mb random query vs E. coli" % mb,
        ratio(times, "random-MG1655", "trevo", "last", "rss"), "≤ 2.0",
        before=ratio(times, "random-MG1655", "trevo-baseline", "last", "rss"))

    def per_base(t):
        r = times.get(("random-MG1655", t))
        return r["rss"] * 1024 * 1024 / (float(mb) * 1e6) if r else None
    add("peak RSS bytes per query base, %s Mb random query vs E. coli" % mb, per_base("trevo"), "≤ 10",
        before=per_base("trevo-baseline"))
    add("pieces: wall trevo / lastal -P%s" % meta.get("ncpu", "N"),
        ratio(times, "COLpieces-N315", "trevo", "last-P", "wall"), "≤ 1.0",
        before=ratio(times, "COLpieces-N315", "trevo-baseline", "last-P", "wall"))
    # the virus pair's times are below GNU time's 0.01 s resolution: no floor ratio there
    for case in ("COL-N315", "DH1-MG1655", "COLpieces-N315"):
        for key in ("cpu", "wall"):
            add("%s trevo / floor, %s" % (key if key == "wall" else "CPU", case),
                ratio(times, case, "trevo", "floor", key), "aim ≤ 5",
                before=ratio(times, case, "trevo-baseline", "floor", key))

    by = {(s["identity"], s["tool"]): s for s in sens if not s.get("failed")}
    idents = sorted({s["identity"] for s in sens if "identity" in s}, reverse=True)
    if idents:
        short, all_short, fps = [], [], 0
        for i in idents:
            tr, la = by.get((i, "trevo")), by.get((i, "last"))
            if tr and la:
                if tr["score"]["e3"]["found"] < la["score"]["all"]["found"]:
                    all_short.append("%d %%: %d < %d" % (i, tr["score"]["e3"]["found"], la["score"]["all"]["found"]))
                if tr["score"]["e3"]["found"] < la["score"]["e3"]["found"]:
                    short.append("%d %%: %d < %d" % (i, tr["score"]["e3"]["found"], la["score"]["e3"]["found"]))
                fps = max(fps, tr["score"]["e3"]["false_positives"])
        rows.append("| defaults, E ≤ 1e-3: found ≥ LAST defaults (E ≤ 1e-3) at every identity | %s | every identity | %s |"
                    % ("shortfall at " + ", ".join(short) if short else "yes", "**not met**" if short else "met"))
        if all_short:
            rows.append("| (the same against all of LAST's alignments) | shortfall at %s | | |" % ", ".join(all_short))
        rows.append("| defaults, E ≤ 1e-3: most false positives at one identity | %d | ≤ 1 | %s |"
                    % (fps, "met" if fps <= 1 else "**not met**"))
        if any(t == "trevo-fast" for _, t in by):
            short, fps = [], 0
            for i in idents:
                tf, la = by.get((i, "trevo-fast")), by.get((i, "last"))
                if tf and la:
                    if tf["score"]["e3"]["found"] < la["score"]["e3"]["found"]:
                        short.append("%d %%: %d < %d" % (i, tf["score"]["e3"]["found"], la["score"]["e3"]["found"]))
                    fps = max(fps, tf["score"]["e3"]["false_positives"])
            rows.append("| --fast, E ≤ 1e-3: found ≥ LAST defaults (E ≤ 1e-3) at every identity, most false positives | %s, %d | every identity, ≤ 1 | %s |"
                        % ("shortfall at " + ", ".join(short) if short else "yes", fps,
                           "**not met**" if short or fps > 1 else "met"))
            for case, label in (("COL-N315", "S. aureus"), ("DH1-MG1655", "E. coli")):
                f, la = times.get((case, "trevo-fast")), times.get((case, "last"))
                if f and la and f.get("covered_e10") is not None and la.get("covered_e10") is not None:
                    rows.append("| --fast first-genome bases covered at E ≤ 1e-10 vs LAST defaults, %s | %d vs %d | ≥ LAST | %s |"
                                % (label, f["covered_e10"], la["covered_e10"],
                                   "met" if f["covered_e10"] >= la["covered_e10"] else "**not met**"))
                add("--fast CPU / LAST defaults CPU, %s" % label, ratio(times, case, "trevo-fast", "last", "cpu"), "≤ 0.7")
        if any(t == "trevo-sensitive" for _, t in by):
            for i in (60, 55):
                ts, lh = by.get((i, "trevo-sensitive")), by.get((i, "last-hoxd70"))
                if ts and lh:
                    a, b = ts["score"]["e3"]["found"], lh["score"]["e3"]["found"]
                    rows.append("| --sensitive at %d %%: found (E ≤ 1e-3) vs LAST HOXD70 | %d vs %d, %d false positives | ≥ LAST HOXD70, ≤ 1 false positive | %s |"
                                % (i, a, b, ts["score"]["e3"]["false_positives"],
                                   "met" if a >= b and ts["score"]["e3"]["false_positives"] <= 1 else "**not met**"))
            for case, label in (("DH1-MG1655", "E. coli"), ("COL-N315", "S. aureus")):
                add("--sensitive CPU / LAST HOXD70 CPU, %s" % label,
                    ratio(times, case, "trevo-sensitive", "last-hoxd70", "cpu"), "≤ 1.0")
    if before_col:
        rows = [r if r.count("|") == 6 else r.replace(" | ", " |  | ", 1) for r in rows]
        return ["| figure | before | measured | target | |", "|---|---|---|---|---|"] + rows
    return ["| figure | measured | target | |", "|---|---|---|---|"] + rows


def baseline_table(times):
    lines = ["| pair | wall before → after s | CPU before → after s | peak RSS before → after MB | CPU after/before |",
             "|---|---|---|---|---:|"]
    any_row = False
    for case, _ in PAIRS:
        b, a = times.get((case, "trevo-baseline")), times.get((case, "trevo"))
        if a and b:
            any_row = True
            lines.append("| %s | %.2f → %.2f | %.2f → %.2f | %.1f → %.1f | %.2f |"
                         % (case, b["wall"], a["wall"], b["cpu"], a["cpu"], b["rss"], a["rss"],
                            a["cpu"] / b["cpu"] if b["cpu"] > 0 else float("nan")))
    return lines if any_row else []


def cpu_label(t, times, meta):
    """A tool's name with its CPU seconds on the bacterial pairs of this run, where measured."""
    parts = ["%s %.1f s" % (short, times[(case, t)]["cpu"]) for case, short in (("COL-N315", "S. aureus"),
                                                                              ("DH1-MG1655", "E. coli"))
             if times.get((case, t))]
    return tool_label(t, meta) + (" (CPU: " + ", ".join(parts) + ")" if parts else "")


def sens_tables(sens, meta, times=None):
    by = {(s["identity"], s["tool"]): s for s in sens if "identity" in s}
    idents = sorted({s["identity"] for s in sens if "identity" in s}, reverse=True)
    tools = [t for t in TOOL_ORDER if any((i, t) in by for i in idents)]
    out = []
    for key, title in (("all", "all alignments"), ("e3", "alignments with E ≤ 1e-3 (lastz and minimap2 give no E-value)")):
        out += ["", "Segments found of 50, false positives in brackets, base recall after the slash; %s:" % title, ""]
        out.append("| tool | " + " | ".join("%d %%" % i for i in idents) + " |")
        out.append("|---|" + "---:|" * len(idents))
        for t in tools:
            cells = []
            for i in idents:
                s = by.get((i, t))
                if s is None:
                    cells.append("")
                elif s.get("failed"):
                    cells.append("failed")
                elif s["score"][key] is None:
                    cells.append("n/a")
                else:
                    r = s["score"][key]
                    cells.append("%d (%d) / %.2f" % (r["found"], r["false_positives"], r["base_recall"]))
            out.append("| %s | " % cpu_label(t, times or {}, meta) + " | ".join(cells) + " |")
    out += ["", "Time of one run on each simulated pair (wall s / CPU s):", ""]
    out.append("| tool | " + " | ".join("%d %%" % i for i in idents) + " |")
    out.append("|---|" + "---:|" * len(idents))
    for t in tools:
        cells = []
        for i in idents:
            s = by.get((i, t))
            cells.append("" if s is None or s.get("failed") else "%.2f / %.2f" % (s["wall"], s["cpu"]))
        out.append("| %s | " % tool_label(t, meta) + " | ".join(cells) + " |")
    return out


def plot(sens, path, meta, times=None):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    by = {(s["identity"], s["tool"]): s for s in sens if "identity" in s and not s.get("failed")}
    idents = sorted({i for i, _ in by})
    tools = [t for t in TOOL_ORDER if any((i, t) in by for i in idents)]
    fig, axes = plt.subplots(1, 2, figsize=(12, 5.6), sharey=True)
    # one colour per tool in both panels (the E-value panel has no lastz or minimap2 line)
    colour = {t: "C%d" % n for n, t in enumerate(tools)}
    for ax, key, title in ((axes[0], "all", "all alignments"), (axes[1], "e3", "E ≤ 1e-3 (tools giving E-values)")):
        for t in tools:
            if key == "e3" and t in NO_EVALUE:
                continue
            xs = [i for i in idents if (i, t) in by]
            ys = [by[(i, t)]["score"][key]["found"] for i in xs]
            style = ":" if t == "trevo-baseline" else "-" if t.startswith("trevo") else "--"
            width = 2.5 if t == "trevo" else 1.5
            ax.plot(xs, ys, style, marker="o", linewidth=width, color=colour[t], zorder=3 if t == "trevo" else 2,
                    label=cpu_label(t, times or {}, meta) if key == "all" else None)
        ax.set_title(title)
        ax.set_xlabel("identity of the planted segments (%)")
        ax.set_xticks(idents)
        ax.invert_xaxis()
        ax.grid(alpha=0.3)
    axes[0].set_ylabel("segments found (of 50)")
    axes[0].set_ylim(-1, 51)
    fig.legend(loc="lower center", ncol=min(len(tools), 3), fontsize=8, frameon=False)
    fig.suptitle("Planted 500 bp segments found, 2 x 500 kb random sequences per file (seed %s)" % meta.get("seed", "?"))
    fig.tight_layout(rect=(0, 0.2, 1, 1))
    fig.savefig(path, dpi=110)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    work, out_md, out_png = sys.argv[1:]
    meta = read_meta(work)
    times = read_times(work)
    sens = read_sens(work)
    golden = open(os.path.join(work, "golden.txt")).read().strip() if os.path.exists(os.path.join(work, "golden.txt")) else ""
    quick = meta.get("mode") == "quick"
    md = ["# trevo benchmark%s" % (" (quick)" if quick else ""), ""]
    if quick:
        md += ["Quick run (`make bench-quick`): the virus pair, the simulated identities and a part of the "
               "golden checks (the S. aureus pair in four formats). The full figures are in `bench/RESULTS.md` (`make bench`).", ""]
    md += ["Written by `bench/run.sh %s` on %s; the run took %s s." % (meta.get("mode"), meta.get("date"), meta.get("seconds")),
           "",
           "## Machine and versions", "",
           "- machine: %s, %s, %s CPUs (%s usable by this process), %s memory"
           % (meta.get("machine"), meta.get("cpu_model"), meta.get("cpus"), meta.get("cpus_usable"), meta.get("memory")),
           "- trevo: %s; TREVO_THREADS %s" % (meta.get("trevo"), meta.get("trevo_threads")),
           ]
    if meta.get("trevo_baseline"):
        md.append("- trevo-baseline: %s" % meta["trevo_baseline"])
    md += ["- %s" % meta.get("compiler"),
           "- Debian packages: ncbi-blast+ %s, lastz %s, last-align %s, minimap2 %s"
           % tuple(meta.get("pkg_" + p) for p in ("ncbi-blast+", "lastz", "last-align", "minimap2")),
           "",
           "## Method", "",
           "Each tool runs as a whole process, index and search together, one after the other, on the "
           "same decompressed files; wall time, CPU time (user + sys) and peak RSS come from GNU time, as the "
           "median of %s runs (lastz on the bacterial pairs: as many as the runs column says, as each of its "
           "runs takes minutes there). The first file is each tool's query; the peers index the second. "
           "\"Alignments\" counts output lines, \"first-genome bases covered\" the union of the alignments' "
           "first-file ranges. Ratios are trevo / tool, from this one run." % meta.get("repeats"),
           "",
           "| tool | command (A = first file, B = second file, DB = a scratch directory) |", "|---|---|"]
    for t in TOOL_ORDER:
        cmd = meta.get("cmd_" + t)
        if cmd and any(tt == t for (_, tt) in times) or (cmd and any(s.get("tool") == t for s in sens)):
            md.append("| %s | `%s` |" % (tool_label(t, meta), cmd.replace("$", "").replace("|", "\\|")))
    md += ["",
           "`floor` is `bench/floor.cpp` (built with `c++ -O3 -std=c++20`): it reads both files, indexes the "
           "first for the seed `###-#@-##@##` and makes one seed look-up per position of both strands of the "
           "second, the least work a search with that seed does. lastz and minimap2 give no E-value.",
           "", "## Golden checksums", "",
           "trevo's stdout in every format checked here, and its report with the time lines masked, against "
           "`bench/golden.sha256` (recorded before any optimisation):", "", golden or "(not checked)", ""]
    md += ["## Figures", ""]
    if quick:
        md += ["Only the figures of what this quick run measured.", ""]
    md += figures(times, sens, meta) + [""]
    bl = baseline_table(times)
    if bl:
        md += ["## Before and after (trevo-baseline → trevo)", ""] + bl + [""]
    md += ["## Real pairs", ""]
    for case, label in PAIRS:
        if any(c == case for (c, _) in times):
            md += ["### %s" % label, ""] + pair_table(times, case, meta) + [""]
    md += ["n/a: a time below GNU time's 0.01 s resolution.", ""]
    if sens:
        md += ["## Sensitivity on simulated divergent segments", "",
               "Per identity one pair of files (`bench/simulate.py --identity I --seed %s`): two 500 kb random "
               "sequences (GC 50 %%) in each, 50 planted 500 bp segments copied from the first file into the "
               "second, 25 of them reverse-complemented; substitutions at 1 - identity, transitions twice as "
               "often as transversions, indels at 5 %% of the substitution rate with geometric lengths of mean 2. "
               "`bench/evaluate.py`: a segment is found when correct alignments (same sequences and strand, "
               "overlapping it, mean diagonal within 5 %% of its length of the segment's) cover at least half of "
               "its first-file bases; an alignment correct for no segment is a false positive. "
               "Plot: `%s`." % (meta.get("seed"), os.path.basename(out_png))]
        md += sens_tables(sens, meta, times)
        md.append("")
        plot(sens, out_png, meta, times)
    # bench/many_queries.sh and bench/genome/run.sh write sections of their own: a full
    # run keeps the last ones they wrote
    if not quick and os.path.exists(out_md):
        old = open(out_md).read()
        for start, end in (("<!-- many-queries -->", "<!-- /many-queries -->"), ("<!-- eukaryote -->", "<!-- /eukaryote -->")):
            if start in old and end in old:
                md += [old[old.index(start):old.index(end) + len(end)], ""]
    with open(out_md, "w") as f:
        f.write("\n".join(md) + "\n")


if __name__ == "__main__":
    main()
