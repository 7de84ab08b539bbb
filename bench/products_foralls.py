"""CPU time and peak memory of products and conditional forall lists, whose
cost should follow what they produce.

Each row runs in a fresh child process (capped at --memory GiB of address
space and --cpu seconds) and prints the CPU time of the evaluation, the
growth of the peak resident memory over the process before it, and the size
of the result (terms, or constraints):

- `prod`: the product over n binaries (one monomial of degree n);
- `nested`: x0 * (1 + x1 * (1 + ... * (1 + x[n-1]))), n terms;
- `pairs`: the product of (x_i + y_i) over n values, 2^n terms;
- `poly`: the product of (2z + 1) over n values, with z an integer (n + 1 terms);
- `shared`: the product of (x0 + x1) over n values (n + 1 terms);
- `chain`: (z + 1) * (z + 1) * ... with n factors (n + 1 terms);
- `cancel`: the product of (x0 - 0.5 x0) over n values (one term);
- `forms`: `forms:KxM`, the product of K linear forms over the same M
  binaries, with integer coefficients from 1 to 9;
- `objective`: `objective:KxM`, eval_problem with the objective the product
  of K linear forms plus one over the same M integer variables;
- `edges`: x[i] + x[j] <= 1 over the edges of a sparse graph (about 5n),
  forall=[i, (j, A[i, j] == 1)];
- `last`: forall=[i, j, (k, k == 0)] over n values each (n^2 constraints).

    .venv/bin/python bench/products_foralls.py [--memory GiB] [--cpu s] [row ...]

Rows are named like `prod:23`; without any, every default row runs.
"""
import argparse
import os
import resource
import subprocess
import sys
import time

DEFAULT_ROWS = ["prod:16", "prod:20", "prod:23", "prod:64", "nested:20", "nested:100",
                "pairs:12", "pairs:14", "pairs:16", "poly:20", "poly:22", "poly:30", "shared:22",
                "chain:30", "cancel:40", "forms:5x30", "forms:4x60", "objective:6x12",
                "edges:1000", "edges:4000", "edges:10000", "last:100", "last:200"]


def status_kib(field):
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def reset_peak():
    """Lowers the peak resident size to the current one (Linux 4.0 and later)."""
    with open("/proc/self/clear_refs", "w") as f:
        f.write("5")


def build(kind, n):
    """The call to time, with its data made beforehand."""
    import numpy as np

    import tarvolin as tv

    N = tv.Placeholder("N")
    i = tv.Element("i", belong_to=(0, N))
    x = tv.BinaryVar("x", shape=(N,))
    z = tv.IntegerVar("z", lower_bound=-3, upper_bound=3)
    if kind in ("forms", "objective"):
        count, size = (int(t) for t in n.split("x"))
        a = tv.Placeholder("a", ndim=2)
        K = tv.Element("K", belong_to=(0, count))
        j = tv.Element("j", belong_to=(0, size))
        data = {"N": size, "a": np.random.default_rng(0).integers(1, 10, (count, size)).astype(float)}
        if kind == "forms":
            it = tv.Interpreter(data)
            expr = tv.prod(K, tv.sum(j, a[K, j] * x[j]))
            return lambda: len(it.eval_expr(expr).terms)
        w = tv.IntegerVar("w", shape=(size,), lower_bound=0, upper_bound=5)
        problem = tv.Problem("p")
        problem += tv.prod(K, tv.sum(j, a[K, j] * w[j]) + 1)
        it = tv.Interpreter(data)
        return lambda: len(it.eval_problem(problem).objective.terms)
    n = int(n)
    if kind == "poly":
        it = tv.Interpreter({"N": n})
        expr = tv.prod(i, 2 * z + 1)
        return lambda: len(it.eval_expr(expr).terms)
    if kind == "shared":
        it = tv.Interpreter({"N": max(n, 2)})
        expr = tv.prod(i, x[0] + x[1])
        return lambda: len(it.eval_expr(expr).terms)
    if kind == "chain":
        expr = z + 1
        for _ in range(n - 1):
            expr = expr * (z + 1)
        it = tv.Interpreter({})
        return lambda: len(it.eval_expr(expr).terms)
    if kind == "cancel":
        it = tv.Interpreter({"N": n})
        expr = tv.prod(i, x[0] - 0.5 * x[0])
        return lambda: len(it.eval_expr(expr).terms)
    if kind == "prod":
        it = tv.Interpreter({"N": n})
        expr = tv.prod(i, x[i])
        return lambda: len(it.eval_expr(expr).terms)
    if kind == "nested":
        expr = 1 + x[n - 1]
        for t in range(n - 2, 0, -1):
            expr = 1 + x[t] * expr
        expr = x[0] * expr
        it = tv.Interpreter({"N": n})
        return lambda: len(it.eval_expr(expr).terms)
    if kind == "pairs":
        y = tv.BinaryVar("y", shape=(N,))
        it = tv.Interpreter({"N": n})
        expr = tv.prod(i, x[i] + y[i])
        return lambda: len(it.eval_expr(expr).terms)
    j = tv.Element("j", belong_to=(0, N))
    if kind == "edges":
        rng = np.random.default_rng(0)
        adj = np.zeros((n, n))
        for _ in range(5 * n):
            a, b = rng.integers(0, n, 2)
            adj[a, b] = 1
        A = tv.Placeholder("A", ndim=2)
        it = tv.Interpreter({"N": n, "A": adj})
        c = tv.Constraint("c", x[i] + x[j] <= 1, forall=[i, (j, A[i, j] == 1)])
        return lambda: len(it.eval_constraints(c))
    if kind == "last":
        k = tv.Element("k", belong_to=(0, N))
        w = tv.BinaryVar("w", shape=(N, N, N))
        it = tv.Interpreter({"N": n})
        c = tv.Constraint("c", w[i, j, k] <= 1, forall=[i, j, (k, k == 0)])
        return lambda: len(it.eval_constraints(c))
    raise SystemExit(f"unknown row kind {kind}")


def child(row, memory_gib):
    kind, n = row.split(":")
    limit = int(memory_gib * 2**30)
    resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    build(kind, "2x3" if "x" in n else "3")()  # imports and first-call set-up are not counted
    call = build(kind, n)
    reset_peak()
    before = status_kib("VmRSS")
    start = time.process_time()
    try:
        size = call()
    except MemoryError:
        print(f"{row:12} MemoryError under {memory_gib:g} GiB after {time.process_time() - start:.2f} s")
        return
    spent = time.process_time() - start
    grown = (status_kib("VmHWM") - before) / 1024
    print(f"{row:12} {spent:9.3f} s CPU {grown:10.1f} MiB peak growth {size:10d} terms or constraints")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--memory", type=float, default=12.0)
    parser.add_argument("--cpu", type=int, default=300)
    parser.add_argument("--child", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("rows", nargs="*")
    args = parser.parse_args()
    if args.child:
        child(args.rows[0], args.memory)
        return
    env = dict(os.environ, OPENBLAS_NUM_THREADS="1")
    for row in args.rows or DEFAULT_ROWS:
        command = [sys.executable, __file__, "--child", "--memory", str(args.memory), row]
        try:
            done = subprocess.run(command, env=env, timeout=args.cpu, capture_output=True, text=True)
        except subprocess.TimeoutExpired:
            print(f"{row:12} stopped after {args.cpu} s")
            continue
        print(done.stdout.strip() or f"{row:12} failed: {done.stderr.strip().splitlines()[-1:]}", flush=True)


if __name__ == "__main__":
    main()
