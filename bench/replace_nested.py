"""Times `replace` with the identity replacer on deep and wide expressions.

Every node is handed to the replacer as an object of its own; the walk lends
the node instead of copying it, so the time grows with the number of nodes
whatever the depth. Three shapes of n nodes or levels:

- "product over n indices": prod([i] * n, x[i]), a chain n levels deep;
- "ceil chain": ceil(ceil(... a ...)), n levels;
- "wide sum": x[0] + x[1] + ... + x[n - 1], one level of n terms.

    .venv/bin/python bench/replace_nested.py [n ...]   # default 500 1000 2000
"""

import sys
import time

import tarvolin as tv


def shapes(n):
    i = tv.Element("i", belong_to=10)
    x = tv.BinaryVar("x", shape=(max(n, 10),))
    chain = tv.Placeholder("a")
    for _ in range(n):
        chain = tv.ceil(chain)
    return [("product over n indices", tv.prod([i] * n, x[i])),
            ("ceil chain", chain),
            ("wide sum", sum(x[k] for k in range(n)))]


def best_of_three(target):
    best = float("inf")
    for _ in range(3):
        start = time.perf_counter()
        tv.replace(target, lambda node: node)
        best = min(best, time.perf_counter() - start)
    return best


def main():
    sizes = [int(a) for a in sys.argv[1:]] or [500, 1000, 2000]
    for n in sizes:
        for label, target in shapes(n):
            elapsed = best_of_three(target)
            print(f"{label}, n = {n}: {elapsed * 1e3:.1f} ms ({elapsed / n * 1e6:.2f} us per n)")


if __name__ == "__main__":
    main()
