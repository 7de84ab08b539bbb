"""Facility location ("fac" of the JuMP paper's benchmarks): F facilities on
the unit square serve a (G+1) x (G+1) grid of customers; minimise the largest
distance d from a customer to the facility that serves it (quadratic
constraints)."""
import tarvolin as tv
from common import run, sizes_from_argv


def model():
    G = tv.Placeholder("G")
    F = tv.Placeholder("F")
    M = tv.Placeholder("M")
    i = tv.Element("i", belong_to=(0, G + 1))
    j = tv.Element("j", belong_to=(0, G + 1))
    f = tv.Element("f", belong_to=(0, F))
    y = tv.ContinuousVar("y", shape=(F, 2), lower_bound=0, upper_bound=1)
    s = tv.ContinuousVar("s", shape=(G + 1, G + 1, F), lower_bound=0, upper_bound=M)
    z = tv.BinaryVar("z", shape=(G + 1, G + 1, F))
    r = tv.ContinuousVar("r", shape=(G + 1, G + 1, F, 2), lower_bound=-1, upper_bound=1)
    d = tv.ContinuousVar("d", lower_bound=0, upper_bound=M)
    p = tv.Problem("fac")
    p += d
    p += tv.Constraint("assign", tv.sum(f, z[i, j, f]) == 1, forall=[i, j])
    p += tv.Constraint("dist", s[i, j, f] == d + M * (1 - z[i, j, f]), forall=[i, j, f])
    p += tv.Constraint("rx", r[i, j, f, 0] == i / G - y[f, 0], forall=[i, j, f])
    p += tv.Constraint("ry", r[i, j, f, 1] == j / G - y[f, 1], forall=[i, j, f])
    p += tv.Constraint("cone", r[i, j, f, 0] ** 2 + r[i, j, f, 1] ** 2 <= s[i, j, f] ** 2, forall=[i, j, f])
    return p


if __name__ == "__main__":
    problem = model()
    for n in sizes_from_argv([25, 50]):
        run(f"fac G=F={n}", problem, {"G": n, "F": n, "M": 2 * 2**0.5})
