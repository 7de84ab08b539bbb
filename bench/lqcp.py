"""Linear-quadratic control ("lqcp" of the JuMP paper's benchmarks): a heat
equation on an (n+1) x (n+1) grid, discretised, steered by n boundary
controls towards a target profile."""
import numpy as np

import tarvolin as tv
from common import run, sizes_from_argv


def model():
    m = tv.Placeholder("m")
    n = tv.Placeholder("n")
    dx = tv.Placeholder("dx")
    dt = tv.Placeholder("dt")
    h2 = tv.Placeholder("h2")
    a = tv.Placeholder("a")
    yt = tv.Placeholder("yt", ndim=1)
    y = tv.ContinuousVar("y", shape=(m + 1, n + 1), lower_bound=0, upper_bound=1)
    u = tv.ContinuousVar("u", shape=(m + 1,), lower_bound=0, upper_bound=1)
    i = tv.Element("i", belong_to=(0, m))
    j = tv.Element("j", belong_to=(1, n))
    k = tv.Element("k", belong_to=(1, m + 1))
    jj = tv.Element("jj", belong_to=(0, n + 1))
    ii = tv.Element("ii", belong_to=(1, m))
    p = tv.Problem("lqcp")
    p += 0.25 * dx * (
        (y[m, 0] - yt[0]) ** 2 + 2 * tv.sum(j, (y[m, j] - yt[j]) ** 2) + (y[m, n] - yt[n]) ** 2
    ) + 0.25 * a * dt * (2 * tv.sum(ii, u[ii] ** 2) + u[m] ** 2)
    p += tv.Constraint(
        "pde",
        (y[i + 1, j] - y[i, j]) / dt
        == 0.5 * (y[i, j - 1] - 2 * y[i, j] + y[i, j + 1] + y[i + 1, j - 1] - 2 * y[i + 1, j] + y[i + 1, j + 1]) / h2,
        forall=[i, j],
    )
    p += tv.Constraint("ic", y[0, jj] == 0, forall=[jj])
    p += tv.Constraint(
        "bc", y[k, n - 2] - 4 * y[k, n - 1] + 3 * y[k, n] == 2 * dx * (u[k] - y[k, n]), forall=[k]
    )
    return p


if __name__ == "__main__":
    problem = model()
    for size in sizes_from_argv([500, 1000]):
        dx = 1.0 / size
        T = 1.58
        data = {
            "m": size, "n": size, "dx": dx, "dt": T / size, "h2": dx * dx, "a": 0.001,
            "yt": 0.5 * (1 - (np.arange(size + 1) * dx) ** 2),
        }
        run(f"lqcp n={size}", problem, data)
