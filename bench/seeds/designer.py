#!/usr/bin/env python3
"""Seed designer: what a set of spaced seeds finds and what it costs, and a search
for better sets.

A seed is a pattern of '#' (the two bases must be equal), '@' (equal or a
transition: same purine/pyrimidine class) and '-' (any base); a set is written
as trevo's -p takes it, comma-separated.

Homology model (the one bench/simulate.py plants): the columns of a gap-free
stretch are a match with probability `identity`, otherwise a transition with
probability `ts` (transition share) and a transversion with 1 - ts; between two
columns an indel starts with probability `indel` (by default 5 % of the
substitution rate, as the benchmark's pairs) and moves the diagonal by a
geometric length of mean 2, either way.  A seed window hits when every column
under it satisfies its pattern and no indel falls inside it.

  sensitivity, one hit:  P(at least one hit in a region of `length` columns),
      exact, by dynamic programming over the automaton of the set (the state is
      each seed's shift-and mask of the windows still alive);
  sensitivity, -c 2:     P(two hits on diagonals at most delta apart whose ends
      are at most rho apart), what a chain needs under trevo's default hit
      criterion; by simulation (common random numbers, with its standard error);
  random hits:           expected hits per position pair of two unrelated
      sequences of a given GC content (iid bases), from the key positions;
  chance pairs:          expected pairs of hits that would start a chain per
      position pair of unrelated sequences: the overlapping placements of two
      windows on one diagonal exactly, the rest as independent hits within rho
      on the 2 delta + 1 diagonals searched.
rho and delta are computed from -m, -i, -a and the first seed's weight as trevo
computes them (the first seed is the one of smallest span).

usage:
  designer.py eval -p SEEDS [-m 25 -i 8 -a 5] [--identity 95,...,55] [--length 500]
  designer.py search --seeds 2 --span 12:20 --weight 16:22 --budget 1e-6 [...]
  designer.py check -p SEEDS --identity 60 [--pairs 400]
                      (the model against seed hits counted on simulated pairs)
"""
import argparse
import math
import os
import random
import sys

M, S, V = 0, 1, 2  # column kinds: match, transition, transversion
ACCEPTS = {"#": (M,), "@": (M, S)}  # any other character accepts every column
LEVEL = {"#": 2, "@": 1}
BENCH_IDENTITIES = (95, 85, 75, 70, 65, 60, 55)


# ---------------------------------------------------------------- seeds

def parse_seeds(text):
    seeds = ["".join(c if c in "#@" else "-" for c in p) for p in text.split(",")]
    if not seeds or any(not s for s in seeds) or not any(c in "#@" for s in seeds for c in s):
        raise ValueError("bad seed set %r" % text)
    # trevo orders the seeds by span (seed 0, the shortest, sets rho)
    return sorted(seeds, key=len)


def weight(seed):
    return sum(LEVEL.get(c, 0) for c in seed)


def rho_delta(seeds, m=25, i=8, a=5):
    """trevo's chaining distances for these seeds and -m, -i, -a."""
    p, k, alpha = 1 - m / 100.0, weight(seeds[0]) // 2, a / 100.0
    c = p ** k
    e = c * (1 - p)
    ring = [0.0] * (k + 1)
    s = total = 0.0
    t = 0
    while total < 1 - alpha:
        if t < k:
            pt = 0.0
        elif t == k:
            pt = c
        else:
            s += ring[t % (k + 1)]
            pt = e * (1 - s)
        ring[t % (k + 1)] = pt
        total += pt
        t += 1
        if t > 1000000:
            raise ValueError("rho beyond 1 000 000: -m too high for this first seed")
    rho = t
    x = i / 100.0
    # the lazy walk's drift after rho steps, by repeated convolution (drift >= 0 side only)
    dist = {0: 1.0}
    step = {-1: x / 2, 0: 1 - x, 1: x / 2}
    power, bits = dict(step), rho
    result = {0: 1.0}
    while bits:
        if bits & 1:
            result = _convolve(result, power)
        bits >>= 1
        if bits:
            power = _convolve(power, power)
    dist = result
    g = dist.get(0, 0.0)
    if g >= 1 - alpha:
        return rho, 0
    for d in range(1, rho + 1):
        g += dist.get(d, 0.0) + dist.get(-d, 0.0)
        if g >= 1 - alpha:
            return rho, d
    return rho, rho


def _convolve(a, b):
    out = {}
    for i, pa in a.items():
        if pa < 1e-300:
            continue
        for j, pb in b.items():
            out[i + j] = out.get(i + j, 0.0) + pa * pb
    return out


# ---------------------------------------------------------------- model

class Model:
    def __init__(self, identity, ts=2.0 / 3.0, indel=None):
        self.identity = identity
        self.ts = ts
        self.indel = 0.05 * (1 - identity) if indel is None else indel
        sub = 1 - identity
        self.column = (identity, sub * ts, sub * (1 - ts))


def _accept_masks(seed):
    """Per column kind, the bits of the seed's offsets that accept it."""
    masks = []
    for kind in (M, S, V):
        m = 0
        for j, c in enumerate(seed):
            if c not in ACCEPTS or kind in ACCEPTS[c]:
                m |= 1 << j
        masks.append(m)
    return masks


def _automaton(seeds):
    """The reachable states of the set's shift-and automaton, state 0 = no window
    alive. Returns (states, step) with step[state][kind] = (next state, hits)."""
    accept = [_accept_masks(s) for s in seeds]
    full = [(1 << len(s)) - 1 for s in seeds]
    top = [1 << (len(s) - 1) for s in seeds]
    start = tuple(0 for _ in seeds)
    index = {start: 0}
    states = [start]
    step = []
    n = 0
    while n < len(states):
        st = states[n]
        row = []
        for kind in (M, S, V):
            nxt, hits = [], 0
            for q, mask in enumerate(st):
                m = ((mask << 1) | 1) & accept[q][kind] & full[q]
                if m & top[q]:
                    hits += 1
                nxt.append(m & ~top[q])
            nxt = tuple(nxt)
            if nxt not in index:
                index[nxt] = len(states)
                states.append(nxt)
            row.append((index[nxt], hits))
        step.append(row)
        n += 1
        if n > 2000000:
            raise ValueError("automaton too large for the exact computation")
    return states, step


def one_hit_sensitivity(seeds, model, length):
    """Exact P(at least one seed hit) in `length` columns: a forward pass of the
    state distribution, the mass that has hit leaving it."""
    states, step = _automaton(seeds)
    pc = model.column
    r = model.indel
    prob = [0.0] * len(states)
    prob[0] = 1.0
    missed = 1.0
    from_reset = step[0]
    for t in range(length):
        nxt = [0.0] * len(states)
        reset_mass = 0.0
        for s, ps in enumerate(prob):
            if ps == 0.0:
                continue
            # an indel before this column kills every window alive: the column is read from state 0
            reset_mass += ps * r if t else 0.0
            keep = ps * (1 - r) if t else ps
            for kind in (M, S, V):
                q, hits = step[s][kind]
                if not hits:
                    nxt[q] += keep * pc[kind]
        if reset_mass:
            for kind in (M, S, V):
                q, hits = from_reset[kind]
                if not hits:
                    nxt[q] += reset_mass * pc[kind]
        prob = nxt
    missed = sum(prob)
    return 1.0 - missed


# ---------------------------------------------------------------- simulation

class Sample:
    """Regions drawn once from a model, as bit masks over columns, so that every
    seed set is scored on the same regions (common random numbers)."""

    def __init__(self, model, length, count, seed=1):
        rng = random.Random(seed)
        self.length = length
        self.regions = []
        pm, ps, _ = model.column
        for _ in range(count):
            match = trans = breaks = 0
            diag = []
            d = 0
            for t in range(length):
                if t and rng.random() < model.indel:
                    breaks |= 1 << t
                    n = 1
                    while rng.random() >= 0.5:
                        n += 1
                    d += n if rng.random() < 0.5 else -n
                diag.append(d)
                x = rng.random()
                if x < pm:
                    match |= 1 << t
                    trans |= 1 << t
                elif x < pm + ps:
                    trans |= 1 << t
            self.regions.append((match, trans, breaks, diag))


def _hit_starts(seed, region, length):
    match, trans, breaks, _ = region
    span = len(seed)
    if span > length:
        return 0
    h = (1 << (length - span + 1)) - 1
    for j, c in enumerate(seed):
        if c == "#":
            h &= match >> j
        elif c == "@":
            h &= trans >> j
        if j:
            h &= ~(breaks >> j)
    return h


def _bits(x):
    out = []
    while x:
        low = x & -x
        out.append(low.bit_length() - 1)
        x ^= low
    return out


def simulated_sensitivity(seeds, sample, rho, delta):
    """(P(one hit), P(-c 2 chain start)) on the sample, each with its standard error."""
    one = two = 0
    for region in sample.regions:
        diag = region[3]
        ends = []
        for s in seeds:
            for t in _bits(_hit_starts(s, region, sample.length)):
                e = t + len(s)
                ends.append((e, diag[e - 1]))
        if not ends:
            continue
        one += 1
        ends.sort()
        chained = False
        for k in range(1, len(ends)):
            e, d = ends[k]
            j = k - 1
            while j >= 0 and ends[j][0] >= e - rho:
                if abs(ends[j][1] - d) <= delta:
                    chained = True
                    break
                j -= 1
            if chained:
                break
        two += chained
    n = len(sample.regions)
    return _with_se(one, n), _with_se(two, n)


def _with_se(k, n):
    p = k / n
    return p, math.sqrt(max(p * (1 - p), 1e-12) / n)


# ---------------------------------------------------------------- cost

def base_frequencies(gc):
    return {"A": (1 - gc) / 2, "C": gc / 2, "G": gc / 2, "T": (1 - gc) / 2}


def position_match(gc):
    """P(two unrelated bases agree) under '#' and under '@'."""
    f = base_frequencies(gc)
    same = sum(v * v for v in f.values())
    purine = f["A"] + f["G"]
    return {"#": same, "@": purine ** 2 + (1 - purine) ** 2}


def random_hits(seed, gc):
    pm = position_match(gc)
    h = 1.0
    for c in seed:
        h *= pm.get(c, 1.0)
    return h


def _joint(a, b, shift, pm):
    """P(seed a hits at offset 0 and seed b at offset `shift` on one diagonal)."""
    lo, hi = min(0, shift), max(len(a), shift + len(b))
    p = 1.0
    for x in range(lo, hi):
        ca = a[x] if 0 <= x < len(a) else "-"
        cb = b[x - shift] if 0 <= x - shift < len(b) else "-"
        c = ca if LEVEL.get(ca, 0) >= LEVEL.get(cb, 0) else cb
        p *= pm.get(c, 1.0)
    return p


def chance_pairs(seeds, gc, rho, delta):
    """Expected chain-starting pairs of hits per position pair of unrelated sequences."""
    pm = position_match(gc)
    h = [random_hits(s, gc) for s in seeds]
    total = sum(h)
    pairs = total * total * rho * (2 * delta + 1)
    # overlapping placements on one diagonal are not independent: add what they add
    for i, a in enumerate(seeds):
        for k, b in enumerate(seeds):
            # b's window ends `gap` after a's (gap 0: b is the later seed of the two)
            for gap in range(0 if k > i else 1, min(len(a) + len(b), rho + 1)):
                shift = len(a) + gap - len(b)
                if shift >= len(a) or shift + len(b) <= 0:
                    continue
                pairs += _joint(a, b, shift, pm) - h[i] * h[k]
    return pairs


# ---------------------------------------------------------------- evaluation

def evaluate(seeds, identities, length, m, i, a, count, ts=2.0 / 3.0, exact=True):
    rho, delta = rho_delta(seeds, m, i, a)
    rows = []
    for ident in identities:
        model = Model(ident / 100.0, ts)
        sample = Sample(model, length, count, seed=ident)
        (p1, se1), (p2, se2) = simulated_sensitivity(seeds, sample, rho, delta)
        row = {"identity": ident, "one_hit_sim": p1, "one_hit_se": se1, "chain": p2, "chain_se": se2}
        if exact:
            row["one_hit"] = one_hit_sensitivity(seeds, model, length)
        rows.append(row)
    cost = {gc: {"hits": sum(random_hits(s, gc / 100.0) for s in seeds),
                 "pairs": chance_pairs(seeds, gc / 100.0, rho, delta)} for gc in (33, 50)}
    return {"seeds": seeds, "rho": rho, "delta": delta, "rows": rows, "cost": cost}


def print_evaluation(ev, out=sys.stdout):
    out.write("seeds %s  (weights %s, spans %s)  rho %d  delta %d\n" % (
        ",".join(ev["seeds"]), "/".join(str(weight(s)) for s in ev["seeds"]),
        "/".join(str(len(s)) for s in ev["seeds"]), ev["rho"], ev["delta"]))
    for gc, c in ev["cost"].items():
        out.write("  GC %d %%: random hits per position pair %.3g, chance chain pairs %.3g\n"
                  % (gc, c["hits"], c["pairs"]))
    out.write("  identity  one hit (exact)  one hit (sim)     -c 2 chain (sim)\n")
    for r in ev["rows"]:
        exact = "%.4f" % r["one_hit"] if "one_hit" in r else "   -  "
        out.write("  %5d %%   %s           %.4f ± %.4f   %.4f ± %.4f\n" % (
            r["identity"], exact, r["one_hit_sim"], r["one_hit_se"], r["chain"], r["chain_se"]))


# ---------------------------------------------------------------- search

def _mutate(seed, rng, span_lo, span_hi, w_lo, w_hi):
    s = list(seed)
    for _ in range(20):
        t = s[:]
        move = rng.randrange(4)
        if move == 0:  # one key position changes kind
            j = rng.randrange(len(t))
            t[j] = rng.choice([c for c in "#@-" if c != t[j]])
        elif move == 1:  # two positions exchange
            j, k = rng.randrange(len(t)), rng.randrange(len(t))
            t[j], t[k] = t[k], t[j]
        elif move == 2 and len(t) < span_hi:  # a joker is inserted
            t.insert(rng.randrange(1, len(t)), "-")
        elif move == 3 and len(t) > span_lo:  # a position is removed
            del t[rng.randrange(len(t))]
        u = "".join(t).strip("-")
        if span_lo <= len(u) <= span_hi and w_lo <= weight(u) <= w_hi:
            return u
    return seed


def _random_seed(rng, span_lo, span_hi, w_lo, w_hi):
    while True:
        span = rng.randint(span_lo, span_hi)
        s = ["-"] * span
        s[0] = s[-1] = "#"
        target = rng.randint(w_lo, w_hi)
        while weight("".join(s)) < target:
            j = rng.randrange(span)
            s[j] = "#" if s[j] == "@" or rng.random() < 0.5 else "@"
        u = "".join(s)
        if w_lo <= weight(u) <= w_hi:
            return u


def search(n_seeds, span, wrange, budget, identities, length, m, i, a, count, steps, rng_seed,
           gc=33, start=None, budget_kind="pairs", log=None):
    """Annealing over sets of n_seeds patterns: maximises the mean -c 2
    sensitivity over `identities` while the chance cost at `gc` stays within
    `budget` (random hits or chance pairs per position pair)."""
    rng = random.Random(rng_seed)
    samples = [Sample(Model(x / 100.0), length, count, seed=1000 + x) for x in identities]

    def score(seeds):
        seeds = parse_seeds(",".join(seeds))
        rho, delta = rho_delta(seeds, m, i, a)
        if budget_kind == "hits":
            cost = sum(random_hits(s, gc / 100.0) for s in seeds)
        else:
            cost = chance_pairs(seeds, gc / 100.0, rho, delta)
        sens = sum(simulated_sensitivity(seeds, smp, rho, delta)[1][0] for smp in samples) / len(samples)
        over = max(0.0, math.log(cost / budget))
        return sens - 2.0 * over, sens, cost

    cur = start or [_random_seed(rng, span[0], span[1], wrange[0], wrange[1]) for _ in range(n_seeds)]
    cur_score = score(cur)
    best, best_score = cur, cur_score
    temp0 = 0.02
    for step in range(steps):
        temp = temp0 * (1 - step / steps) + 1e-4
        cand = cur[:]
        k = rng.randrange(n_seeds)
        cand[k] = _mutate(cand[k], rng, span[0], span[1], wrange[0], wrange[1])
        sc = score(cand)
        if sc[0] >= cur_score[0] or rng.random() < math.exp((sc[0] - cur_score[0]) / temp):
            cur, cur_score = cand, sc
            if sc[0] > best_score[0]:
                best, best_score = cand, sc
                if log:
                    log.write("  step %d: %s  sensitivity %.4f  cost %.3g\n" % (step, ",".join(best), sc[1], sc[2]))
    return parse_seeds(",".join(best)), best_score


# ---------------------------------------------------------------- check

def check_against_pairs(seeds, identity, pairs, length, m, i, a, rng_seed=1):
    """Counts, on pairs mutated by bench/simulate.py's own code, how many get at
    least one seed hit near the true diagonal and how many get a chain start."""
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    import simulate  # the benchmark's mutation model itself

    rho, delta = rho_delta(seeds, m, i, a)
    rng = random.Random(rng_seed)
    one = two = 0
    for _ in range(pairs):
        orig = simulate.random_sequence(rng, length)
        copy = simulate.mutate(rng, orig, identity)
        hits = []  # (end in copy, diagonal) of hits within the indel drift of the true diagonal
        for s in seeds:
            span = len(s)
            keys = {}
            for p in range(len(orig) - span + 1):
                keys.setdefault(_key(s, orig, p), []).append(p)
            for q in range(len(copy) - span + 1):
                for p in keys.get(_key(s, copy, q), ()):
                    if abs(q - p) <= 60:  # on or near the planted diagonal: not a chance hit elsewhere
                        hits.append((q + span, q - p))
        if not hits:
            continue
        one += 1
        hits.sort()
        two += any(abs(hits[k][1] - hits[j][1]) <= delta
                   for k in range(1, len(hits)) for j in range(k) if hits[j][0] >= hits[k][0] - rho)
    return one / pairs, two / pairs


PURINE = {"A": 0, "G": 0, "C": 1, "T": 1}


def _key(seed, seq, p):
    out = []
    for j, c in enumerate(seed):
        if c == "#":
            out.append(seq[p + j])
        elif c == "@":
            out.append("R" if PURINE[seq[p + j]] == 0 else "Y")
    return "".join(out)


# ---------------------------------------------------------------- command line

def _range(text):
    lo, _, hi = text.partition(":")
    return int(lo), int(hi or lo)


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0],
                                 formatter_class=argparse.RawDescriptionHelpFormatter, epilog=__doc__)
    sub = ap.add_subparsers(dest="cmd", required=True)
    for name in ("eval", "search", "check"):
        p = sub.add_parser(name)
        p.add_argument("-m", type=int, default=25, help="trevo's -m (mutation rate %%)")
        p.add_argument("-i", type=int, default=8, help="trevo's -i (indel rate %%)")
        p.add_argument("-a", type=int, default=5, help="trevo's -a (tolerance %%)")
        p.add_argument("--length", type=int, default=500, help="columns of the homologous region")
        p.add_argument("--identity", default=",".join(map(str, BENCH_IDENTITIES)))
        p.add_argument("--count", type=int, default=2000, help="simulated regions per identity")
        if name != "search":
            p.add_argument("-p", required=True, help="the seed set, as trevo's -p")
    s = sub.choices["search"]
    s.add_argument("--seeds", type=int, default=2, help="number of seeds, 1 to 4")
    s.add_argument("--span", default="12:20")
    s.add_argument("--weight", default="16:22")
    s.add_argument("--budget", type=float, required=True, help="chance cost per position pair at --gc")
    s.add_argument("--budget-kind", choices=("pairs", "hits"), default="pairs")
    s.add_argument("--gc", type=int, default=33)
    s.add_argument("--steps", type=int, default=400)
    s.add_argument("--rng", type=int, default=1)
    s.add_argument("--start", help="a seed set to start from")
    sub.choices["check"].add_argument("--pairs", type=int, default=400)
    args = ap.parse_args(argv)
    identities = [int(x) for x in args.identity.split(",")]

    if args.cmd == "eval":
        print_evaluation(evaluate(parse_seeds(args.p), identities, args.length, args.m, args.i, args.a,
                                  args.count))
    elif args.cmd == "search":
        if not 1 <= args.seeds <= 4:
            ap.error("--seeds must be 1 to 4")
        start = parse_seeds(args.start) if args.start else None
        if start and len(start) != args.seeds:
            ap.error("--start must have --seeds seeds")
        best, (_, sens, cost) = search(args.seeds, _range(args.span), _range(args.weight), args.budget,
                                       identities, args.length, args.m, args.i, args.a, args.count,
                                       args.steps, args.rng, args.gc, start, args.budget_kind, sys.stderr)
        print("best %s  mean -c 2 sensitivity %.4f  cost %.3g" % (",".join(best), sens, cost))
        print_evaluation(evaluate(best, identities, args.length, args.m, args.i, args.a, args.count, exact=False))
    else:
        seeds = parse_seeds(args.p)
        ev = evaluate(seeds, identities, args.length, args.m, args.i, args.a, args.count)
        print("identity  one hit: exact / pairs     -c 2: simulated / pairs")
        for r in ev["rows"]:
            one, two = check_against_pairs(seeds, r["identity"], args.pairs, args.length, args.m, args.i, args.a)
            print("  %3d %%   %.4f / %.4f          %.4f / %.4f" % (r["identity"], r["one_hit"], one, r["chain"], two))


if __name__ == "__main__":
    main()
