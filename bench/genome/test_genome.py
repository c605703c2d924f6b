"""The simulated genome pair and its scoring: the same seed gives the same files,
the true places hold what they claim, and the scorer tells found segments and
homologous alignments from copies elsewhere."""
import json
import os
import random
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import evaluate_genome  # noqa: E402
import simulate_genome  # noqa: E402

COMP = str.maketrans("ACGTacgt", "TGCAtgca")


def lines(path):
    with open(path) as f:
        return f.read().splitlines()


def read_fasta(path):
    seqs, name = {}, None
    for line in lines(path):
        if line.startswith(">"):
            name = line[1:].strip()
            seqs[name] = []
        else:
            seqs[name].append(line.strip())
    return {k: "".join(v) for k, v in seqs.items()}


def identity(a, b, band=40):
    """Matching columns over the columns of a banded global alignment (unit costs)."""
    n, m = len(a), len(b)
    inf = 1 << 30
    prev = {j: (j, 0) for j in range(0, min(m, band) + 1)}  # j -> (edits, matches)
    for i in range(1, n + 1):
        cur = {}
        for j in range(max(0, i - band), min(m, i + band) + 1):
            best = (inf, 0)
            if j > 0 and j - 1 in cur:
                best = min(best, (cur[j - 1][0] + 1, cur[j - 1][1]), key=lambda x: (x[0], -x[1]))
            if j in prev:
                best = min(best, (prev[j][0] + 1, prev[j][1]), key=lambda x: (x[0], -x[1]))
            if j > 0 and j - 1 in prev:
                same = a[i - 1] == b[j - 1]
                best = min(best, (prev[j - 1][0] + (not same), prev[j - 1][1] + same), key=lambda x: (x[0], -x[1]))
            cur[j] = best
        prev = cur
    edits, matches = prev[m]
    return matches / (matches + edits)


class SimulatedPair(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.prefix = os.path.join(cls.tmp.name, "p")
        with open(os.devnull, "w") as null:
            sys.stdout, old = null, sys.stdout
            try:
                simulate_genome.main(["--size-mb", "1", "--seed", "7", cls.prefix])
                simulate_genome.main(["--size-mb", "1", "--seed", "7", cls.prefix + "_again"])
                simulate_genome.main(["--size-mb", "1", "--seed", "8", cls.prefix + "_other"])
            finally:
                sys.stdout = old
        cls.a = read_fasta(cls.prefix + "_a.soft.fa")
        cls.b = read_fasta(cls.prefix + "_b.soft.fa")

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_seed_decides_the_files(self):
        for suffix in ("_a.fa", "_b.soft.fa", "_truth.tsv", "_map.tsv"):
            same = lines(self.prefix + suffix) == lines(self.prefix + "_again" + suffix)
            other = lines(self.prefix + suffix) == lines(self.prefix + "_other" + suffix)
            self.assertTrue(same, suffix)
            self.assertFalse(other, suffix)

    def test_plain_is_the_soft_masked_copy_in_upper_case_with_the_repeats_masked(self):
        plain = read_fasta(self.prefix + "_a.fa")
        self.assertEqual(plain, {k: v.upper() for k, v in self.a.items()})
        seq = "".join(self.a.values())
        masked = sum(c.islower() for c in seq) / len(seq)
        self.assertTrue(0.40 < masked < 0.55, masked)

    def test_true_places_hold_the_conserved_segments_at_their_identity(self):
        rows = [line.split("\t") for line in lines(self.prefix + "_truth.tsv")][1:]
        self.assertGreater(len(rows), 90)
        for c in random.Random(1).sample(rows, 12):
            x = self.a[c[1]][int(c[2]) - 1:int(c[3])]
            y = self.b[c[4]][int(c[5]) - 1:int(c[6])]
            if c[7] == "-":
                y = y.translate(COMP)[::-1]
            self.assertTrue(0.84 <= identity(x, y) <= 1.0, c)
        # the neutral background at about 82 %: a long neutral element and its ortholog
        neutral = [r for r in (line.split("\t") for line in lines(self.prefix + "_map.tsv"))
                   if r[1] == "N" and int(r[4]) - int(r[3]) > 2000][:3]
        for r in neutral:
            x = self.a[r[2]][int(r[3]) - 1:int(r[4])]
            y = self.b[r[5]][int(r[6]) - 1:int(r[7])]
            if r[8] == "-":
                y = y.translate(COMP)[::-1]
            self.assertTrue(0.74 <= identity(x, y) <= 0.86, r)

    def test_scorer_tells_found_segments_and_copies_elsewhere(self):
        seg = [line.split("\t") for line in lines(self.prefix + "_truth.tsv")][1]
        name_a, qs, qe, name_b, ss, se, strand = seg[1], int(seg[2]), int(seg[3]), seg[4], int(seg[5]), int(seg[6]), seg[7]
        size_b = len(self.b[name_b])
        paf = os.path.join(self.tmp.name, "t.paf")
        with open(paf, "w") as f:
            # the segment itself, PAF's 0-based half-open ranges
            f.write("%s\t0\t%d\t%d\t%s\t%s\t%d\t%d\t%d\n" % (name_a, qs - 1, qe, strand, name_b, size_b, ss - 1, se))
            # the same first-genome range against a place 50 kb away: a copy elsewhere
            far = (ss + 50000) % (size_b - 2000)
            f.write("%s\t0\t%d\t%d\t%s\t%s\t%d\t%d\t%d\n" % (name_a, qs - 1, qe, strand, name_b, size_b, far, far + qe - qs + 1))
        out = subprocess.run([sys.executable, os.path.join(HERE, "evaluate_genome.py"), self.prefix, "paf", paf],
                             capture_output=True, text=True, check=True)
        r = json.loads(out.stdout)
        self.assertEqual((r["found"], r["alignments"], r["outside"]), (1, 2, 1))


if __name__ == "__main__":
    unittest.main()
