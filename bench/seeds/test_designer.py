"""The seed designer's model: chaining distances as trevo computes them, the exact
sensitivity against enumeration and against simulation, the chance-hit rates,
and the model against seed hits counted on pairs mutated as the benchmark does.

Runs with `python3 -m unittest` or pytest, in a few seconds."""
import itertools
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import designer as d  # noqa: E402

DEFAULT = "###-#@-##@##,###--#-#--#-###"


class ChainingDistances(unittest.TestCase):
    def test_rho_and_delta_as_trevo_reports_them(self):
        cases = [  # seeds, -m, -i, -a -> rho, delta (trevo's report)
            (DEFAULT, 25, 8, 5, 135, 6),
            (DEFAULT, 10, 8, 5, 36, 3),
            (DEFAULT, 25, 8, 1, 204, 10),
            (DEFAULT, 25, 0, 5, 135, 0),
            (DEFAULT, 0, 8, 5, 10, 2),
            ("##@#-@-##@#,#@#--##@-#-##", 33, 6, 5, 131, 5),
        ]
        for seeds, m, i, a, rho, delta in cases:
            self.assertEqual(d.rho_delta(d.parse_seeds(seeds), m, i, a), (rho, delta), (seeds, m, i, a))

    def test_seeds_are_ordered_by_span_and_jokers_normalised(self):
        self.assertEqual(d.parse_seeds("####,#_@"), ["#-@", "####"])
        self.assertEqual(d.weight("##-@"), 5)
        for bad in ("", "--", "#,,#"):
            with self.assertRaises(ValueError):
                d.parse_seeds(bad)


def enumerated_one_hit(seeds, model, length):
    """P(at least one hit) by listing every column string and indel placement."""
    pc = model.column
    total = 0.0
    for cols in itertools.product((d.M, d.S, d.V), repeat=length):
        for breaks in itertools.product((0, 1), repeat=length - 1):
            p = 1.0
            for c in cols:
                p *= pc[c]
            for b in breaks:
                p *= model.indel if b else 1 - model.indel
            hit = False
            for s in seeds:
                for t in range(length - len(s) + 1):
                    ok = all(c not in d.ACCEPTS or cols[t + j] in d.ACCEPTS[c] for j, c in enumerate(s))
                    ok = ok and not any(breaks[t + j - 1] for j in range(1, len(s)))
                    hit = hit or ok
            total += p * hit
    return total


class Sensitivity(unittest.TestCase):
    def test_exact_programme_equals_enumeration(self):
        model = d.Model(0.7, indel=0.1)
        for seeds in (["#@#"], ["#-#", "@@"], ["#@-#"]):
            self.assertAlmostEqual(d.one_hit_sensitivity(seeds, model, 7), enumerated_one_hit(seeds, model, 7),
                                   places=12, msg=seeds)

    def test_exact_programme_within_the_simulations_error(self):
        seeds = d.parse_seeds(DEFAULT)
        for identity in (0.6, 0.55):
            model = d.Model(identity)
            exact = d.one_hit_sensitivity(seeds, model, 300)
            (sim, se), _ = d.simulated_sensitivity(seeds, d.Sample(model, 300, 1500, seed=5), 135, 6)
            self.assertLess(abs(exact - sim), 4 * se + 1e-3, identity)

    def test_the_chain_criterion_needs_more_than_one_hit(self):
        seeds = d.parse_seeds(DEFAULT)
        sample = d.Sample(d.Model(0.6), 500, 400, seed=2)
        (one, _), (two, _) = d.simulated_sensitivity(seeds, sample, 135, 6)
        (_, _), (two_far, _) = d.simulated_sensitivity(seeds, sample, 1000, 6)
        self.assertLess(two, one)
        self.assertLessEqual(two, two_far)  # a longer chaining distance only adds pairs


class ChanceHits(unittest.TestCase):
    def test_rates_per_key_position(self):
        # uniform bases: 1/4 per '#', 1/2 per '@'; purines are half of any GC-symmetric composition
        self.assertAlmostEqual(d.random_hits("#@-#", 0.5), 1 / 32)
        self.assertAlmostEqual(d.random_hits("@@@", 0.33), 1 / 8)
        self.assertAlmostEqual(d.random_hits("#", 0.33), 2 * 0.335 ** 2 + 2 * 0.165 ** 2)

    def test_chance_pairs_count_overlapping_windows_exactly(self):
        # one seed "##" on one diagonal, rho 1, delta 0: windows at t and t + 1 share a base, so a
        # pair needs three equal bases (1/64), not two independent hits (1/256)
        self.assertAlmostEqual(d.chance_pairs(["##"], 0.5, 1, 0), 1 / 256 + 1 / 64 - 1 / 256)


class AgainstSimulatedPairs(unittest.TestCase):
    def test_model_agrees_with_hits_counted_on_mutated_copies(self):
        seeds = d.parse_seeds(DEFAULT)
        ev = d.evaluate(seeds, [60], 500, 25, 8, 5, 1500)
        one, two = d.check_against_pairs(seeds, 60, 150, 500, 25, 8, 5)
        row = ev["rows"][0]
        se = (row["one_hit"] * (1 - row["one_hit"]) / 150) ** 0.5
        self.assertLess(abs(one - row["one_hit"]), 4 * se + 0.02)
        se2 = (row["chain"] * (1 - row["chain"]) / 150) ** 0.5 + row["chain_se"]
        self.assertLess(abs(two - row["chain"]), 4 * se2 + 0.02)


if __name__ == "__main__":
    unittest.main()
