"""Composes a problem of many constraints with `+=` and prints the time.

Every `+=` checks the new part's names against the rest of the problem. The
other parts are walked only until each name the new part uses has been met, so
a constraint over known names costs a short walk; a constraint that brings a
name the problem has not seen yet makes the check walk the whole problem.
Both cases are measured: "shared names" (every constraint uses the same
placeholders and variables) and "fresh names" (every constraint brings a
placeholder of its own, so composing n constraints walks the problem n times).

    .venv/bin/python bench/compose_problem.py [n]
"""

import sys
import time

import tarvolin as tv


def build_constraints(n, fresh_names):
    N = tv.Placeholder("N")
    M = tv.Placeholder("M")
    a = tv.Placeholder("a", ndim=2)
    x = tv.BinaryVar("x", shape=(N, M))
    i = tv.Element("i", belong_to=(0, N))
    j = tv.Element("j", belong_to=(0, M))
    shared_b = tv.Placeholder("b", ndim=1)
    constraints = []
    for k in range(n):
        b = tv.Placeholder(f"b{k}", ndim=1) if fresh_names else shared_b
        constraints.append(
            tv.Constraint(f"c{k}", tv.sum(j, a[i, j] * x[i, j]) <= b[i] + k, forall=i))
    return constraints


def compose(constraints):
    problem = tv.Problem("bench")
    start = time.perf_counter()
    for c in constraints:
        problem += c
    elapsed = time.perf_counter() - start
    assert len(problem.constraints) == len(constraints)
    return elapsed


def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 10_000
    for label, fresh in [("shared names", False), ("fresh names", True)]:
        elapsed = compose(build_constraints(n, fresh))
        print(f"{label}: composed {n} constraints with += in {elapsed:.3f} s "
              f"({elapsed / n * 1e6:.1f} us per constraint)")


if __name__ == "__main__":
    main()
