"""Constraint-hint detection over many mixed constraints: one-hots written in
several ways, at-most-one sums with their big-M constraints, knapsack and
cover rows, and constraints on continuous and integer variables that no
detector can use. Prints the time of Interpreter.eval_problem without and
with detection (best of three) and the hints found.

    .venv/bin/python bench/hints.py [copies ...]      # default 4
    .venv/bin/python bench/hints.py 4 --model=PATH     # also writes the model

`bench/hints.sh` runs it and then saturates every constraint of the written
model alone, printing the iterations, nodes and stop reason of each run.
"""
import sys

import numpy as np

import tarvolin as tv
from common import best_time, cpu_and_wall, sizes_from_argv


def model(copies):
    n = tv.Placeholder("n")
    m = tv.Placeholder("m")
    w = tv.Placeholder("w", ndim=1)
    cap = tv.Placeholder("cap", ndim=1)
    i = tv.Element("i", belong_to=(0, n))
    j = tv.Element("j", belong_to=(0, n))
    k = tv.Element("k", belong_to=(0, m))
    p = tv.Problem("hints")
    objective = 0
    for c in range(copies):
        x = tv.BinaryVar(f"x{c}", shape=(m, n))
        z = tv.BinaryVar(f"z{c}", shape=(n,))
        u = tv.BinaryVar(f"u{c}", shape=(n,))
        y = tv.ContinuousVar(f"y{c}", shape=(n,), lower_bound=0, upper_bound=10)
        v = tv.ContinuousVar(f"v{c}", shape=(n,), lower_bound=0, upper_bound=10)
        s = tv.ContinuousVar(f"s{c}", shape=(n,), lower_bound=-5, upper_bound=5)
        t = tv.IntegerVar(f"t{c}", lower_bound=0, upper_bound=100)
        objective = objective + tv.sum([k, i], w[i] * x[k, i]) + tv.sum(i, y[i] + s[i]) + t
        p += tv.Constraint(f"assign{c}", tv.sum(k, x[k, i]) == 1, forall=[i])
        p += tv.Constraint(f"capacity{c}", tv.sum(i, w[i] * x[k, i]) <= cap[k], forall=[k])
        p += tv.Constraint(f"pick{c}", 2 * tv.sum(i, z[i]) == 2)
        p += tv.Constraint(f"pick_moved{c}", 1 - tv.sum(i, z[i]) == 0)
        p += tv.Constraint(f"at_most_one{c}", tv.sum(i, u[i]) <= 1)
        p += tv.Constraint(f"big_m{c}", y[i] <= 10 * u[i], forall=[i])
        p += tv.Constraint(f"big_m_moved{c}", v[i] - 10 * u[i] <= 0, forall=[i])
        p += tv.Constraint(f"cover{c}", tv.sum(k, x[k, i]) >= 1, forall=[i])
        p += tv.Constraint(f"budget{c}", tv.sum(i, w[i] * z[i]) + t <= 50)
        p += tv.Constraint(f"order{c}", s[i] + 1 <= s[j] + 10, forall=[i, (j, j > i)])
        p += tv.Constraint(f"spread{c}", s[i] * tv.abs(w[i] - 2) + y[i] <= tv.ceil(w[i]) * 4, forall=[i])
        p += tv.Constraint(f"link{c}", t >= tv.sum(i, y[i]) / 2)
    p += objective
    return p


def main():
    rng = np.random.default_rng(0)
    for copies in sizes_from_argv([4]):
        problem = model(copies)
        data = {"n": 6, "m": 3, "w": rng.uniform(1, 5, 6), "cap": [10.0, 12.0, 8.0]}
        plain, _ = best_time(lambda: tv.Interpreter(data).eval_problem(problem, hints=[]), 3)
        # The first detection saturates; later ones reuse the stored runs.
        fresh = tv.Interpreter(data)
        first, first_wall, _ = cpu_and_wall(lambda: fresh.eval_problem(problem))
        hinted, instance = best_time(lambda: tv.Interpreter(data).eval_problem(problem), 3)
        found = instance.constraint_hints
        print(f"hints copies={copies}: {len(problem.constraints)} constraints, eval_problem "
              f"{plain:.3f} s without detection, {first:.3f} s with on the first call ({first_wall:.3f} s wall), "
              f"{hinted:.3f} s on later "
              f"calls (+{hinted - plain:.3f} s); "
              f"{len(found.one_hot_constraints)} one-hot and {len(found.sos1_constraints)} SOS1 records",
              flush=True)
        for arg in sys.argv[1:]:
            if arg.startswith("--model="):
                with open(arg[len("--model="):], "wb") as out:
                    out.write(tv.to_protobuf(problem))


if __name__ == "__main__":
    main()
