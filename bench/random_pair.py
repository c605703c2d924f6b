"""A random sequence of the given length and GC share, from random.Random(seed):
the same sequence on every machine. usage: random_pair.py LENGTH GC SEED OUT.fa"""
import random
import sys

length, gc, seed, out = int(sys.argv[1]), float(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
rng = random.Random(seed)
bases = "".join(rng.choices("ACGT", weights=[(1 - gc) / 2, gc / 2, gc / 2, (1 - gc) / 2], k=length))
with open(out, "w") as f:
    f.write(">random_%d\n" % seed)
    for i in range(0, length, 80):
        f.write(bases[i:i + 80] + "\n")
