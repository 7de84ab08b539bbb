"""Composes problems with `+=` and prints the time.

Every `+=` checks the new part's names against the rest of the problem. The
other parts (and the terms of a sum) are walked only until each name the new
part uses has been met, so a part over known names costs a short walk; a part
that brings a name the problem has not seen yet makes the check walk the whole
problem. Three cases:

- "shared names": n constraints, each a sum over an index with a forall, all
  over the same placeholders and variables;
- "objective terms": an objective summed from n terms a[k] * x[k];
- "fresh names": the constraints of the first case, each bringing a placeholder
  of its own, so composing them walks the problem once per constraint
  (quadratic; run with fewer constraints by default).

    .venv/bin/python bench/compose_problem.py [n [fresh_n]]
"""

import sys
import time

import tarvolin as tv


def constraints(n, fresh_names):
    N = tv.Placeholder("N")
    M = tv.Placeholder("M")
    a = tv.Placeholder("a", ndim=2)
    x = tv.BinaryVar("x", shape=(N, M))
    i = tv.Element("i", belong_to=(0, N))
    j = tv.Element("j", belong_to=(0, M))
    shared_b = tv.Placeholder("b", ndim=1)
    parts = []
    for k in range(n):
        b = tv.Placeholder(f"b{k}", ndim=1) if fresh_names else shared_b
        parts.append(
            tv.Constraint(f"c{k}", tv.sum(j, a[i, j] * x[i, j]) <= b[i] + k, forall=i))
    return parts


def objective_terms(n):
    a = tv.Placeholder("a", ndim=1)
    x = tv.BinaryVar("x", shape=[n])
    return [a[k] * x[k] for k in range(n)]


def compose(parts):
    problem = tv.Problem("bench")
    start = time.perf_counter()
    for part in parts:
        problem += part
    return time.perf_counter() - start


def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 10_000
    fresh_n = int(sys.argv[2]) if len(sys.argv) > 2 else 2_000
    for label, parts in [("shared names", constraints(n, False)),
                         ("objective terms", objective_terms(n)),
                         ("fresh names", constraints(fresh_n, True))]:
        elapsed = compose(parts)
        print(f"{label}: composed {len(parts)} parts with += in {elapsed:.3f} s "
              f"({elapsed / len(parts) * 1e6:.1f} us per part)")


if __name__ == "__main__":
    main()
