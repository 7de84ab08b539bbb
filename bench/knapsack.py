"""Knapsack: one sum of n terms in the objective and one in the constraint."""
import numpy as np

import tarvolin as tv
from common import run, sizes_from_argv


def model():
    v = tv.Placeholder("v", ndim=1)
    w = tv.Placeholder("w", ndim=1)
    W = tv.Placeholder("W")
    n = v.len_at(0)
    x = tv.BinaryVar("x", shape=(n,))
    i = tv.Element("i", belong_to=(0, n))
    p = tv.Problem("knapsack", sense=tv.ProblemSense.MAXIMIZE)
    p += tv.sum(i, v[i] * x[i])
    p += tv.Constraint("capacity", tv.sum(i, w[i] * x[i]) <= W, forall=[])
    return p


if __name__ == "__main__":
    problem = model()
    rng = np.random.default_rng(0)
    for n in sizes_from_argv([10**5, 10**6]):
        data = {"v": rng.uniform(1, 10, n), "w": rng.uniform(1, 10, n), "W": n}
        run(f"knapsack n={n}", problem, data)
