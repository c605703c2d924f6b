#!/usr/bin/env python3
"""Simulates a pair of eukaryote-like genomes descended from one ancestor.

The ancestor's chromosomes are a neutral background (GC about 41 %) holding
  - interspersed repeats: copies of about 60 families (SINE-, LINE- and
    transposon-like consensus sequences; LINE copies mostly 5'-truncated), each
    copy diverged from its family's consensus by the family's age,
  - tandem repeats: microsatellites, minisatellites and one satellite array near
    the middle of each chromosome, their unit copies diverged from each other,
  - conserved segments (100-1500 bp) evolving slowly, at 90-97 % identity
    between the two genomes,
  - segmental duplications: runs of 5-60 kb copied elsewhere, diverged 1-6 %.
Each genome then evolves on its own branch: substitutions (transitions twice as
often as transversions) and short indels, at a rate that leaves the neutral
background at about 82 % identity between the genomes; young repeat copies
(1-8 % from their consensus) and recent segmental duplications of its own; and
the second genome's chromosomes are rearranged (blocks inverted and swapped
between places and chromosomes).  Repeats (interspersed and tandem) make up
about 45 % and 3 % of each genome.

Deterministic from --seed; standard library only.  Sequences are worked on as
bytes of base codes 0-3 (A C G T), so a substitution is an XOR (2: transition,
1 or 3: transversion) done for a whole element with big-integer operations, and
the complement is 3 - code.

Writes, for PREFIX:
  PREFIX_a.fa, PREFIX_b.fa             plain (upper case)
  PREFIX_a.soft.fa, PREFIX_b.soft.fa   soft-masked: repeats in lower case
  PREFIX_truth.tsv   the conserved segments' true places (id, a chromosome,
                     start, end, b chromosome, start, end, strand; 1-based,
                     closed; the format bench/evaluate.py reads)
  PREFIX_map.tsv     every ancestral element's places in both genomes (kind,
                     both ranges, strand): the homologous places
  PREFIX_summary.json  what was made (sizes, fractions, counts)

usage: simulate_genome.py [--size-mb 20] [--chromosomes 4] [--seed 1] PREFIX
"""
import argparse
import itertools
import json
import math
import random
import sys
import time

# base codes 0-3 <- random bytes, GC 104/256 = 40.6 %
BASE = bytes([0] * 76 + [1] * 52 + [2] * 52 + [3] * 76)
COMP = bytes([3 - i if i < 4 else i for i in range(256)])
UPPER = bytes.maketrans(b"\x00\x01\x02\x03", b"ACGT")
LOWER = bytes.maketrans(b"\x00\x01\x02\x03", b"acgt")
# substitution kind of a mutated base: 2 (transition) twice as often as 1 or 3
SUB_KIND = bytes([2] * 171 + [1] * 43 + [3] * 42)
_BELOW = {}
_EQUAL = {}


def below(k):
    """Translation table: byte -> 1 if byte < k else 0."""
    t = _BELOW.get(k)
    if t is None:
        t = _BELOW[k] = bytes(1 if i < k else 0 for i in range(256))
    return t


def equal(k):
    t = _EQUAL.get(k)
    if t is None:
        t = _EQUAL[k] = bytes(1 if i == k else 0 for i in range(256))
    return t


def identity_to_branch(identity):
    """Per-branch substitution rate d giving `identity` between two copies that
    each changed at d: (1 - d)^2 + d^2 / 3 = identity."""
    return (2 - math.sqrt(4 - 16.0 / 3 * (1 - identity))) / (8.0 / 3)


class Sim:
    def __init__(self, seed):
        self.rng = random.Random(seed)

    def random_codes(self, n):
        return self.rng.randbytes(n).translate(BASE)

    def substitute(self, codes, d):
        """Each base changed with probability d (resolution 1/65536)."""
        n = len(codes)
        if n == 0 or d <= 0:
            return codes
        q = min(65535, int(d * 65536 + 0.5))
        k, rem = divmod(q, 256)
        rb = self.rng.randbytes
        r1 = rb(n)
        mut = int.from_bytes(r1.translate(below(k)), "little")
        if rem:
            edge = int.from_bytes(r1.translate(equal(k)), "little")
            mut |= edge & int.from_bytes(rb(n).translate(below(rem)), "little")
        # bytes of mut are 0 or 1, so * 255 makes them 0 or 255 without carries
        mask = int.from_bytes(rb(n).translate(SUB_KIND), "little") & (mut * 255)
        return (int.from_bytes(codes, "little") ^ mask).to_bytes(n, "little")

    def indel(self, codes, rate):
        """Insertions and deletions (half each) at `rate` per base, lengths
        geometric with mean about 2, at most 30."""
        n = len(codes)
        if n == 0 or rate <= 0:
            return codes
        rng = self.rng
        out, prev = [], 0
        pos = int(rng.expovariate(rate))
        while pos < n:
            length = min(30, 1 + int(rng.expovariate(0.7)))
            out.append(codes[prev:pos])
            if rng.random() < 0.5:
                out.append(self.random_codes(length))
                prev = pos
            else:
                prev = min(n, pos + length)
            pos = prev + 1 + int(rng.expovariate(rate))
        out.append(codes[prev:])
        return b"".join(out)

    def evolve(self, codes, d, indel_share=0.1):
        return self.indel(self.substitute(codes, d), d * indel_share)


def revcomp(codes):
    return codes[::-1].translate(COMP)


# an element: [kind, codes, ancestral id or None, strand vs the ancestor, tag]
# kind: N neutral, R interspersed repeat, T tandem repeat, C conserved segment;
# tag: the conserved segment's branch rate for C, else unused
MASKED = {"R", "T"}


def make_families(sim, count):
    """(consensus, kind, age, weight) for `count` families: a third SINE-like,
    a quarter LINE-like, the rest transposon-like; abundance falls with rank."""
    rng = sim.rng
    fams = []
    for i in range(count):
        u = rng.random()
        if u < 0.33:
            kind, length = "sine", rng.randint(120, 330)
        elif u < 0.58:
            kind, length = "line", rng.randint(3000, 7000)
        else:
            kind, length = "dna", rng.randint(300, 3000)
        cons = sim.random_codes(length)
        if kind in ("sine", "line"):
            cons += bytes([0]) * rng.randint(10, 30)  # poly-A tail
        age = rng.uniform(0.04, 0.25)
        weight = 1.0 / (1 + i) ** 0.9
        fams.append((cons, kind, age, weight))
    return fams


def repeat_copy(sim, fam, d):
    """A copy of a family's consensus (a fragment for LINEs and some others),
    diverged by d, on a random strand."""
    rng = sim.rng
    cons, kind, _, _ = fam
    n = len(cons)
    if kind == "line":
        length = min(n, 100 + int(rng.expovariate(1 / 900.0)))
        start = n - length
    elif rng.random() < 0.3:
        length = rng.randint(min(n, 60), n)
        start = rng.randint(0, n - length)
    else:
        start, length = 0, n
    codes = sim.evolve(cons[start:start + length], d)
    return revcomp(codes) if rng.random() < 0.5 else codes


def tandem_array(sim, unit_min, unit_max, length):
    rng = sim.rng
    unit = sim.random_codes(rng.randint(unit_min, unit_max))
    arr = (unit * (length // len(unit) + 1))[:length]
    return sim.evolve(arr, rng.uniform(0.02, 0.12), indel_share=0.2)


def fill(sim, budget, make):
    """Items from make() until their lengths reach budget."""
    items, total = [], 0
    while total < budget:
        item = make()
        items.append(item)
        total += len(item[1])
    return items


def ancestor(sim, args, size, fams):
    """The ancestor's chromosomes: lists of elements."""
    rng = sim.rng
    nchrom = args.chromosomes
    weights = [rng.uniform(0.7, 1.3) for _ in range(nchrom)]
    sizes = [int(size * w / sum(weights)) for w in weights]
    young = args.young_fraction * size
    base_total = size * (1 - args.segdup_fraction)  # before the ancestral duplications
    # lineage-specific repeats come on top, so the ancestor has fewer
    rep_frac = (args.repeat_fraction * (size + young) - young) / size
    # a family's share of the repeat bases follows its abundance
    cum = list(itertools.accumulate(f[3] * len(f[0]) ** 0.5 for f in fams))
    seg_count = int(round(args.segments_per_mb * args.size_mb))
    chroms = []
    seg_id = 0
    for ci, csize in enumerate(sizes):
        share = csize / size
        cbase = csize * (1 - args.segdup_fraction)
        # interspersed repeats: family chosen by abundance
        def rep():
            f = rng.choices(fams, cum_weights=cum)[0]
            return ["R", repeat_copy(sim, f, f[2] * rng.uniform(0.7, 1.3)), None, 1, 0]
        items = fill(sim, rep_frac * cbase, rep)
        tandem = args.tandem_fraction * cbase
        items += fill(sim, 0.35 * tandem, lambda: ["T", tandem_array(sim, 1, 6, rng.randint(20, 200)), None, 1, 0])
        items += fill(sim, 0.35 * tandem, lambda: ["T", tandem_array(sim, 7, 80, rng.randint(200, 4000)), None, 1, 0])
        n_seg = int(round(seg_count * share)) if ci < nchrom - 1 else seg_count - seg_id
        for _ in range(n_seg):
            length = int(math.exp(rng.uniform(math.log(100), math.log(1500))))
            ident = rng.uniform(args.segment_identity_min, args.segment_identity_max)
            items.append(["C", sim.random_codes(length), seg_id, 1, identity_to_branch(ident)])
            seg_id += 1
        rng.shuffle(items)
        # a satellite array near the middle (a centromere)
        sat = ["T", tandem_array(sim, 150, 350, int(0.3 * tandem)), None, 1, 0]
        items.insert(len(items) // 2, sat)
        used = sum(len(x[1]) for x in items)
        neutral = max(0, int(cbase) - used)
        gaps = [rng.expovariate(1.0) for _ in range(len(items) + 1)]
        gsum = sum(gaps)
        background = sim.random_codes(neutral)
        elems, pos = [], 0
        for i, g in enumerate(gaps):
            glen = int(neutral * g / gsum) if i < len(items) else neutral - pos
            # neutral stretches cut at 4 kb, so a place maps well inside each
            for j in range(pos, pos + glen, 4000):
                elems.append(["N", background[j:min(pos + glen, j + 4000)], None, 1, 0])
            pos += glen
            if i < len(items):
                elems.append(items[i])
        chroms.append(elems)
    # ancestral segmental duplications
    dup_budget = size * args.segdup_fraction
    segs = duplicate(sim, chroms, dup_budget, 5000, 60000, (0.01, 0.06), seg_id)
    return chroms, segs


def duplicate(sim, chroms, budget, min_len, max_len, div, next_seg):
    """Copies runs of consecutive elements elsewhere (any chromosome, either
    strand), diverged by a rate drawn from div; a copied conserved segment
    becomes a segment of its own (numbered from next_seg; None: not counted)."""
    rng = sim.rng
    sizes = [sum(len(e[1]) for e in c) for c in chroms]
    done = 0
    while done < budget:
        src = rng.choices(range(len(chroms)), weights=sizes)[0]
        c = chroms[src]
        i = rng.randrange(len(c))
        want = rng.randint(min_len, max_len)
        run, got = [], 0
        d = rng.uniform(*div)
        while i < len(c) and got < want:
            e = c[i]
            seg = e[2] if e[0] == "C" else None
            if seg is not None:
                seg = next_seg
                if next_seg is not None:
                    next_seg += 1
            run.append([e[0], sim.evolve(e[1], d), seg, 1, e[4]])
            got += len(e[1])
            i += 1
        if rng.random() < 0.5:
            run = [[e[0], revcomp(e[1]), e[2], 1, e[4]] for e in reversed(run)]
        dst = rng.choices(range(len(chroms)), weights=sizes)[0]
        at = rng.randrange(len(chroms[dst]) + 1)
        chroms[dst][at:at] = run
        done += got
    return next_seg


def descend(sim, args, anc, neutral_d, fams, young_bases, rearrange):
    """One genome: the ancestor's elements evolved on this branch, with young
    repeats and recent duplications of its own, rearranged when asked."""
    rng = sim.rng
    chroms = []
    for c in anc:
        out = []
        for e in c:
            d = e[4] if e[0] == "C" else neutral_d
            out.append([e[0], sim.evolve(e[1], d), e[5], 1, e[4]])
        chroms.append(out)
    # young repeats of a few active families, at random boundaries
    active = rng.sample(fams, 12)
    inserts = {}
    sizes = [sum(len(e[1]) for e in c) for c in chroms]
    done = 0
    while done < young_bases:
        f = rng.choice(active)
        codes = repeat_copy(sim, f, rng.uniform(0.01, 0.08))
        ci = rng.choices(range(len(chroms)), weights=sizes)[0]
        inserts.setdefault(ci, []).append((rng.randrange(len(chroms[ci]) + 1), ["R", codes, None, 1, 0]))
        done += len(codes)
    for ci, ins in inserts.items():
        ins.sort(key=lambda x: x[0])
        c, new, prev = chroms[ci], [], 0
        for at, e in ins:
            new.extend(c[prev:at])
            new.append(e)
            prev = at
        new.extend(c[prev:])
        chroms[ci] = new
    # recent duplications: the copies have no ortholog (ids None)
    duplicate(sim, chroms, args.recent_segdup_fraction * sum(sizes), 5000, 50000, (0.002, 0.02), None)
    if rearrange:
        chroms = rearranged(sim, chroms, args.block_mb * 1e6)
    return chroms


def rearranged(sim, chroms, block):
    """Chromosomes cut into blocks (at element boundaries, mean length `block`),
    a quarter of them inverted, a third of them swapped with another anywhere."""
    rng = sim.rng
    blocks = []  # (chromosome, list of elements)
    for ci, c in enumerate(chroms):
        cur, got, want = [], 0, rng.expovariate(1 / block) + 0.2 * block
        for e in c:
            cur.append(e)
            got += len(e[1])
            if got >= want:
                blocks.append([ci, cur])
                cur, got, want = [], 0, rng.expovariate(1 / block) + 0.2 * block
        if cur:
            blocks.append([ci, cur])
    for b in blocks:
        if rng.random() < 0.25:
            b[1] = [[e[0], revcomp(e[1]), e[2], -e[3], e[4]] for e in reversed(b[1])]
    slots = list(range(len(blocks)))
    for _ in range(len(blocks) // 3):
        i, j = rng.randrange(len(blocks)), rng.randrange(len(blocks))
        slots[i], slots[j] = slots[j], slots[i]
    out = [[] for _ in chroms]
    for pos, b in enumerate(blocks):
        out[b[0]].extend(blocks[slots[pos]][1])
    return out


def write_genome(chroms, names, path_plain, path_soft):
    """Writes both copies; returns {ancestral id: (name, start, end, strand)} and
    the masked and total base counts."""
    places = {}
    masked = total = 0
    with open(path_plain, "wb") as fp, open(path_soft, "wb") as fs:
        for name, c in zip(names, chroms):
            parts, pos = [], 0
            for e in c:
                n = len(e[1])
                low = e[0] in MASKED
                parts.append(e[1].translate(LOWER if low else UPPER))
                if e[2] is not None and n:
                    places[e[2]] = (name, pos + 1, pos + n, e[3])
                masked += n if low else 0
                pos += n
            total += pos
            soft = b"".join(parts)
            head = b">" + name.encode() + b"\n"
            for f, s in ((fs, soft), (fp, soft.upper())):
                f.write(head)
                f.write(b"\n".join(s[i:i + 80] for i in range(0, len(s), 80)))
                f.write(b"\n")
    return places, masked, total


def main(argv):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("prefix")
    p.add_argument("--size-mb", type=float, default=20.0, help="bases per genome, in Mb (20)")
    p.add_argument("--chromosomes", type=int, default=4)
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--families", type=int, default=60)
    p.add_argument("--repeat-fraction", type=float, default=0.45, help="interspersed repeats (0.45)")
    p.add_argument("--young-fraction", type=float, default=0.05,
                   help="of which lineage-specific young copies, per genome (0.05 of its bases)")
    p.add_argument("--tandem-fraction", type=float, default=0.03)
    p.add_argument("--segdup-fraction", type=float, default=0.025, help="ancestral segmental duplications")
    p.add_argument("--recent-segdup-fraction", type=float, default=0.005, help="per genome, after the split")
    p.add_argument("--segments-per-mb", type=float, default=100.0, help="conserved segments (100 per Mb: 2 000 at 20 Mb)")
    p.add_argument("--segment-identity-min", type=float, default=0.90)
    p.add_argument("--segment-identity-max", type=float, default=0.97)
    p.add_argument("--neutral-identity", type=float, default=0.82)
    p.add_argument("--block-mb", type=float, default=1.0, help="mean rearranged block of the second genome (1 Mb)")
    args = p.parse_args(argv)
    t0 = time.time()
    sim = Sim(args.seed)
    size = int(args.size_mb * 1e6)
    young = int(args.young_fraction * size)
    anc_size = size - young - int(args.recent_segdup_fraction * size)
    fams = make_families(sim, args.families)
    anc, n_segs = ancestor(sim, args, anc_size, fams)
    # number the ancestral elements: [kind, codes, id, strand, rate, seg id]
    next_id = 0
    seg_of = {}
    for c in anc:
        for e in c:
            if e[0] == "C":
                seg_of[next_id] = e[2]
            e.append(next_id)
            next_id += 1
    neutral_d = identity_to_branch(args.neutral_identity)
    a = descend(sim, args, anc, neutral_d, fams, young, rearrange=False)
    b = descend(sim, args, anc, neutral_d, fams, young, rearrange=True)
    kinds = {}
    for c in anc:
        for e in c:
            kinds[e[5]] = e[0]
    del anc
    na = ["a_chr%d" % (i + 1) for i in range(len(a))]
    nb = ["b_chr%d" % (i + 1) for i in range(len(b))]
    pa, ma, ta = write_genome(a, na, args.prefix + "_a.fa", args.prefix + "_a.soft.fa")
    tandem_a = sum(len(e[1]) for c in a for e in c if e[0] == "T")
    del a
    pb, mb, tb = write_genome(b, nb, args.prefix + "_b.fa", args.prefix + "_b.soft.fa")
    del b
    with open(args.prefix + "_map.tsv", "w") as f:
        f.write("id\tkind\ta_name\ta_start\ta_end\tb_name\tb_start\tb_end\tstrand\n")
        for i in range(next_id):
            if i in pa and i in pb:
                (an, as_, ae, _), (bn, bs, be, bstrand) = pa[i], pb[i]
                f.write("%d\t%s\t%s\t%d\t%d\t%s\t%d\t%d\t%s\n" % (i, kinds[i], an, as_, ae, bn, bs, be,
                                                                  "+" if bstrand > 0 else "-"))
    found = 0
    with open(args.prefix + "_truth.tsv", "w") as f:
        f.write("id\ta_name\ta_start\ta_end\tb_name\tb_start\tb_end\tstrand\n")
        for i in sorted(seg_of, key=lambda i: seg_of[i]):
            if i in pa and i in pb:
                (an, as_, ae, _), (bn, bs, be, bstrand) = pa[i], pb[i]
                f.write("%d\t%s\t%d\t%d\t%s\t%d\t%d\t%s\n" % (seg_of[i], an, as_, ae, bn, bs, be,
                                                              "+" if bstrand > 0 else "-"))
                found += 1
    summary = {"seed": args.seed, "size_mb": args.size_mb, "chromosomes": args.chromosomes,
               "a_bases": ta, "b_bases": tb, "a_masked": round(ma / ta, 4), "b_masked": round(mb / tb, 4),
               "a_tandem": round(tandem_a / ta, 4), "families": args.families,
               "conserved_segments": found, "segments_planted": len(seg_of),
               "neutral_identity": args.neutral_identity, "branch_substitution_rate": round(neutral_d, 4),
               "seconds": round(time.time() - t0, 1)}
    with open(args.prefix + "_summary.json", "w") as f:
        json.dump(summary, f, indent=1)
        f.write("\n")
    print(json.dumps(summary))


if __name__ == "__main__":
    main(sys.argv[1:])
