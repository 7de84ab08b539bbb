"""Assignment: n x n binaries, one forall constraint per row and per column."""
import numpy as np

import tarvolin as tv
from common import run, sizes_from_argv


def model():
    c = tv.Placeholder("c", ndim=2)
    n = c.len_at(0)
    x = tv.BinaryVar("x", shape=(n, n))
    i = tv.Element("i", belong_to=(0, n))
    j = tv.Element("j", belong_to=(0, n))
    p = tv.Problem("assignment")
    p += tv.sum([i, j], c[i, j] * x[i, j])
    p += tv.Constraint("row", tv.sum(j, x[i, j]) == 1, forall=[i])
    p += tv.Constraint("column", tv.sum(i, x[i, j]) == 1, forall=[j])
    return p


if __name__ == "__main__":
    problem = model()
    rng = np.random.default_rng(0)
    for n in sizes_from_argv([300]):
        run(f"assignment n={n}", problem, {"c": rng.uniform(0, 1, (n, n))})
