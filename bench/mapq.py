#!/usr/bin/env python3
"""Mapping quality against the truth on simulated reads, as minimap2's mapeval
tabulates it: reads of bench/simulate_reads.py (their names hold their true
place) are mapped by trevo (--format sam) and, when installed, minimap2
(-a, the same reads and genome); each read's primary record is right when it
lies on the true sequence and strand and overlaps the true range. Per MAPQ bin:
the reads, those placed wrong, and from the top bin down the cumulative share
placed wrong; then the reads left unmapped (random reads should be).

usage: bench/mapq.py [--genome $DATA/MG1655-K12.fasta.gz (DATA: ../shared/data)] [--reads 2000]
                     [--seed 1] [--trevo build/trevo] [--threads N] [--markdown]
(about a minute on two processors for the defaults: E. coli MG1655 and 2 000 reads)
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BINS = [(60, 60), (50, 59), (40, 49), (30, 39), (20, 29), (10, 19), (1, 9), (0, 0)]


def truth_of(name):
    index, rest = name.split("_", 1)
    seq, start, end, strand = rest.rsplit("_", 3)
    return seq, int(start), int(end), strand


def reference_end(pos, cigar):
    n, end = "", pos
    for c in cigar:
        if c.isdigit():
            n += c
        else:
            if c in "M=XDN":
                end += int(n)
            n = ""
    return end - 1


def evaluate(sam_text):
    """(bin counts, wrong per bin, unmapped, random reads mapped) from the primary records."""
    counts = {b: 0 for b in BINS}
    wrong = {b: 0 for b in BINS}
    unmapped = random_mapped = 0
    for line in sam_text.splitlines():
        if line.startswith("@"):
            continue
        f = line.split("\t")
        flag = int(f[1])
        if flag & 0x900:
            continue
        seq, start, end, strand = truth_of(f[0])
        if flag & 4:
            unmapped += 1
            continue
        mapq = int(f[4])
        b = next(b for b in BINS if b[0] <= mapq <= b[1])
        counts[b] += 1
        pos = int(f[3])
        right = (seq != "random" and f[2] == seq and ("-" if flag & 16 else "+") == strand
                 and pos <= end and reference_end(pos, f[5]) >= start)
        if seq == "random":
            random_mapped += 1
        if not right:
            wrong[b] += 1
    return counts, wrong, unmapped, random_mapped


def table(name, counts, wrong, unmapped, random_mapped, total_random):
    rows = [f"**{name}**", "", "| MAPQ | reads | placed wrong | reads at or above | wrong at or above |",
            "|---|---|---|---|---|"]
    cum = cum_wrong = 0
    for b in BINS:
        cum += counts[b]
        cum_wrong += wrong[b]
        label = str(b[0]) if b[0] == b[1] else f"{b[0]}-{b[1]}"
        share = f"{100 * cum_wrong / cum:.2f} %" if cum else "-"
        rows.append(f"| {label} | {counts[b]} | {wrong[b]} | {cum} | {cum_wrong} ({share}) |")
    rows.append(f"| unmapped | {unmapped} | | | |")
    rows.append("")
    rows.append(f"{random_mapped} of the {total_random} random reads were mapped (counted wrong).")
    return "\n".join(rows)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    # as bench/run.sh finds the genomes: $DATA, else ../shared/data from the current directory
    data = os.environ.get("DATA", os.path.join("..", "shared", "data"))
    p.add_argument("--genome", default=os.path.join(data, "MG1655-K12.fasta.gz"))
    p.add_argument("--reads", type=int, default=2000)
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--trevo", default=os.path.join(ROOT, "build", "trevo"))
    p.add_argument("--threads", type=int, default=0)
    a = p.parse_args()
    work = tempfile.mkdtemp(prefix="trevo-mapq-")
    try:
        reads = os.path.join(work, "reads.fq")
        with open(reads, "w") as out:
            subprocess.run([sys.executable, os.path.join(ROOT, "bench", "simulate_reads.py"), a.genome,
                            str(a.reads), "--seed", str(a.seed)], stdout=out, check=True)
        total_random = sum(1 for l in open(reads) if l.startswith("@") and "_random_" in l)
        threads = ["--threads", str(a.threads)] if a.threads else []
        genome = a.genome
        if genome.endswith(".gz"):  # minimap2 reads gzip, but one plain copy serves both
            genome = os.path.join(work, "genome.fa")
            with open(genome, "w") as out:
                subprocess.run(["zcat", a.genome], stdout=out, check=True)
        trevo = subprocess.run([a.trevo, reads, genome, "--format", "sam"] + threads, capture_output=True, text=True,
                               check=True)
        print(f"{a.reads} reads of 150 to 1000 bases, 5 % errors, 2 % random (bench/simulate_reads.py --seed {a.seed}), "
              f"against {os.path.basename(a.genome)}\n")
        print(table("trevo --format sam", *evaluate(trevo.stdout), total_random))
        if shutil.which("minimap2"):
            mm = subprocess.run(["minimap2", "-a", "-t", str(a.threads or 2), genome, reads], capture_output=True,
                                text=True, check=True)
            print()
            print(table("minimap2 -a", *evaluate(mm.stdout), total_random))
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
