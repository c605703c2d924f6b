#!/usr/bin/env python3
"""Per-call cost of searching genes against E. coli MG1655 through a loaded
trevo.Target, beside trevo.search (the target read again each call), the command
line run per gene, one Target.search of all the genes at once, and
mappy.Aligner.map (python3-mappy) on the same genes. The genes are 1 kb pieces of
E. coli DH1 at seeded random places. CPU is user + sys of this process (of the
child for the command line); the machine is shared, so CPU is the figure to read,
wall beside it.

    PYTHONPATH=build/python /usr/bin/python3 bench/target_per_call.py [GENES] [TREVO_GENES]

GENES (default 1000) go to mappy and to the all-at-once search, the first
TREVO_GENES of them (default 100: each call scans the whole target, about 0.3 s
of CPU) to the per-call trevo rows. About 3 minutes on a free machine with the
defaults. The overhead row is the Target's per-call CPU minus the command line's
per-gene CPU less its own reading of the target: what a call costs beyond its
search."""

import gzip
import os
import random
import resource
import subprocess
import sys
import tempfile
import time

import trevo

here = os.path.dirname(os.path.abspath(__file__))
data = os.environ.get("DATA", os.path.join(here, "..", "..", "shared", "data"))
binary = os.environ.get("TREVO", os.path.join(here, "..", "build", "trevo"))
genes_n = int(sys.argv[1]) if len(sys.argv) > 1 else 1000
trevo_n = int(sys.argv[2]) if len(sys.argv) > 2 else 100
E = 1e-10


def fasta(path):
    with gzip.open(path, "rt") as f:
        return "".join(line.strip() for line in f if not line.startswith(">"))


def cpu(who=resource.RUSAGE_SELF):
    u = resource.getrusage(who)
    return u.ru_utime + u.ru_stime


def timed(fn):
    w, c = time.perf_counter(), cpu()
    out = fn()
    return out, time.perf_counter() - w, cpu() - c


work = tempfile.mkdtemp()
target_path = os.path.join(work, "MG1655.fa")
with open(target_path, "w") as f:
    f.write(">MG1655\n" + fasta(os.path.join(data, "MG1655-K12.fasta.gz")) + "\n")
dh1 = fasta(os.path.join(data, "DH1.fasta.gz"))
rng = random.Random(1)
genes = []
for i in range(genes_n):
    at = rng.randrange(0, len(dh1) - 1000)
    genes.append((f"gene{i}", dh1[at:at + 1000]))

rows = []
target, wall, c = timed(lambda: trevo.Target(target_path, E=E))
rows.append(("trevo.Target(MG1655) load, once", wall, c, 1))
_, wall, c = timed(lambda: [target.search([g]) for g in genes[:trevo_n]])
rows.append(("Target.search(one gene), per call", wall / trevo_n, c / trevo_n, trevo_n))
target_call = c / trevo_n
_, wall, c = timed(lambda: [trevo.search([g], target_path, E=E) for g in genes[:trevo_n]])
rows.append(("trevo.search(one gene, MG1655), per call", wall / trevo_n, c / trevo_n, trevo_n))

gene_path = os.path.join(work, "gene.fa")
w, child = time.perf_counter(), cpu(resource.RUSAGE_CHILDREN)
for name, bases in genes[:trevo_n]:
    with open(gene_path, "w") as f:
        f.write(f">{name}\n{bases}\n")
    subprocess.run([binary, gene_path, target_path, "-E", str(E), "--format", "paf"], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
cli_call = (cpu(resource.RUSAGE_CHILDREN) - child) / trevo_n
rows.append(("command line, one gene file, per run", (time.perf_counter() - w) / trevo_n, cli_call, trevo_n))
load = rows[0][2]
_, wall, c = timed(lambda: target.search(genes))
rows.append((f"Target.search(all {genes_n} genes at once), per gene", wall / genes_n, c / genes_n, genes_n))

try:
    import mappy
except ImportError:
    mappy = None
if mappy:
    aligner, wall, c = timed(lambda: mappy.Aligner(target_path))
    rows.append(("mappy.Aligner(MG1655) index, once", wall, c, 1))
    _, wall, c = timed(lambda: [list(aligner.map(b)) for _, b in genes])
    rows.append(("mappy.Aligner.map(one gene), per call", wall / genes_n, c / genes_n, genes_n))
    mappy_call = c / genes_n

print("| what | wall (ms) | CPU (ms) | calls |\n|---|---|---|---|")
for what, wall, c, n in rows:
    print(f"| {what} | {wall * 1e3:.2f} | {c * 1e3:.2f} | {n} |")
print(f"\nper-call overhead of Target.search beyond its search (CPU): "
      f"{(target_call - (cli_call - load)) * 1e3:.1f} ms (target: at most 2 ms)")
if mappy:
    print(f"Target.search / mappy.Aligner.map per call (CPU): {target_call / mappy_call:.0f} x")
