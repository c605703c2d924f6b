#!/usr/bin/env python3
"""Writes the inputs of the golden-output tests: a three-sequence query and a
two-sequence target with homologies planted at several identities, on both
strands, with indels, lowercase stretches, N runs, a tandem repeat and an
internal duplication (for the self comparisons). Deterministic (fixed seed).
"""
import random

rng = random.Random(20261224)
TS = {"A": "G", "G": "A", "C": "T", "T": "C", "N": "N"}
TS.update({k.lower(): v.lower() for k, v in TS.items()})


def rand_seq(n, gc=0.5):
    w = [(1 - gc) / 2, gc / 2, gc / 2, (1 - gc) / 2]
    return "".join(rng.choices("ACGT", weights=w, k=n))


def mutate(s, identity):
    out = []
    for c in s:
        r = rng.random()
        if r < (1 - identity) * 2 / 3:
            out.append(TS[c])
        elif r < 1 - identity:
            alt = [x for x in "ACGT" if x not in (c.upper(), TS[c].upper())]
            out.append(rng.choice(alt).lower() if c.islower() else rng.choice(alt))
        else:
            out.append(c)
        if rng.random() < (1 - identity) * 0.05:
            if rng.random() < 0.5:
                out.append(rand_seq(rng.randint(1, 4)))
            elif out:
                out.pop()
    return "".join(out)


def revcomp(s):
    return s[::-1].translate(str.maketrans("ACGTacgt", "TGCAtgca"))


def write(path, records):
    with open(path, "w") as f:
        for name, seq in records:
            f.write(">" + name + "\n")
            for i in range(0, len(seq), 70):
                f.write(seq[i:i + 70] + "\n")


q1 = rand_seq(12000)
q2 = rand_seq(7000, gc=0.35)
q3 = rand_seq(4000, gc=0.65)
# internal duplication and a tandem repeat in q1, a lowercase stretch and an N run in q2
q1 = q1[:6000] + mutate(q1[1000:2500], 0.9) + q1[7500:]
unit = rand_seq(37)
q1 = q1[:9000] + "".join(mutate(unit, 0.95) for _ in range(20)) + q1[9740:]
q2 = q2[:3000] + q2[3000:3600].lower() + q2[3600:5000] + "N" * 50 + q2[5050:]

parts = []
for seq, a, b, ident, rev in [(q1, 200, 1700, 0.95, False), (q1, 3000, 3800, 0.85, True),
                              (q1, 9500, 11000, 0.75, False), (q2, 500, 2500, 0.80, True),
                              (q2, 2900, 3700, 0.90, False), (q3, 100, 1100, 0.70, False),
                              (q3, 2000, 3500, 0.88, True), (q1, 4500, 5200, 0.65, False)]:
    s = mutate(seq[a:b], ident)
    parts.append(revcomp(s) if rev else s)
t1 = rand_seq(800) + parts[0] + rand_seq(900) + parts[1] + rand_seq(700) + parts[2] + rand_seq(1500) + parts[7] + rand_seq(600)
t2 = rand_seq(500, gc=0.4) + parts[3] + rand_seq(1200) + parts[4] + rand_seq(400) + parts[5] + rand_seq(900) + parts[6] + rand_seq(700)
write("query.fa", [("q_one first query sequence", q1), ("q_two", q2), ("q_three  at GC 65%", q3)])
write("target.fa", [("t_one", t1), ("t_two second target", t2)])
