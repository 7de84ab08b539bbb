"""Our share per output term over output sizes from 10^5 to 3 x 10^6 terms
(knapsack: 3 terms per item; lqcp: about 7 terms per grid point): a flat
column means cost linear in the output."""
import numpy as np

import knapsack
import lqcp
from common import run


def lqcp_data(size):
    dx = 1.0 / size
    return {"m": size, "n": size, "dx": dx, "dt": 1.58 / size, "h2": dx * dx, "a": 0.001,
            "yt": 0.5 * (1 - (np.arange(size + 1) * dx) ** 2)}


if __name__ == "__main__":
    rng = np.random.default_rng(0)
    problem = knapsack.model()
    for n in [33_334, 333_334, 1_000_000]:
        run(f"knapsack n={n}", problem, {"v": rng.uniform(1, 10, n), "w": rng.uniform(1, 10, n), "W": n})
    problem = lqcp.model()
    for size in [120, 380, 655]:
        run(f"lqcp n={size}", problem, lqcp_data(size))
