#!/usr/bin/env python3
"""Writes repeats_a.fa and repeats_b.fa: two 60 kb sequences sharing a random
background at 90 % identity, with 6 interspersed repeat families (copies 8 to
15 % diverged, either strand) over about 40 % of each and a few tandem runs.
Deterministic: the standard library's generator from a fixed seed."""
import random
import sys

COMP = {"A": "T", "C": "G", "G": "C", "T": "A"}


def mutate(rng, seq, rate):
    return [rng.choice("ACGT") if rng.random() < rate else c for c in seq]


def main(out_dir):
    rng = random.Random(30)
    n = 60000
    ancestor = [rng.choice("ACGT") for _ in range(n)]
    families = [[rng.choice("ACGT") for _ in range(rng.randint(300, 900))] for _ in range(6)]
    for name in ("a", "b"):
        s = mutate(rng, ancestor, 0.1)
        covered = 0
        while covered < 0.4 * n:
            copy = mutate(rng, rng.choice(families), rng.uniform(0.08, 0.15))
            if rng.random() < 0.5:
                copy = [COMP[c] for c in reversed(copy)]
            p = rng.randrange(n - len(copy))
            s[p:p + len(copy)] = copy
            covered += len(copy)
        for _ in range(4):
            unit = [rng.choice("ACGT") for _ in range(rng.randint(2, 12))]
            run = mutate(rng, (unit * 80)[:rng.randint(150, 600)], 0.05)
            p = rng.randrange(n - len(run))
            s[p:p + len(run)] = run
        text = "".join(s)
        with open(f"{out_dir}/repeats_{name}.fa", "w") as out:
            out.write(f">repeats_{name} 60 kb with interspersed and tandem repeats\n")
            for i in range(0, n, 70):
                out.write(text[i:i + 70] + "\n")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else ".")
