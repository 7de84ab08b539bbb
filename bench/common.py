"""Shared timing harness of the model-building benchmarks.

Each benchmark builds its symbolic model once, evaluates it with
`Interpreter.eval_problem`, and reports the sizes of the instance, the time per
output term, the time `ommx.v1.Instance.from_bytes` takes on the same instance
(which every road to an `ommx.v1.Instance` pays), our own share (the rest) per
term, and, for scale, the cost per term of writing an instance of as many
terms from ready arrays with the same encoder.
"""
import sys
import time

import ommx.v1 as v1

import tarvolin as tv


def instance_sizes(instance):
    """(variables, constraints, nonzeros): nonzeros counts the terms of the
    objective and of every constraint function, constants excluded."""
    nonzeros = sum(1 for ids in instance.objective.terms if ids)
    for c in instance.constraints:
        nonzeros += sum(1 for ids in c.function.terms if ids)
    return len(instance.decision_variables), len(instance.constraints), nonzeros


def ready_arrays_seconds(variables, terms):
    """Encoding time of an instance with `variables` binary variables and
    about `terms` linear terms, written from ready arrays."""
    from helpers_probe import ommx_probe

    row = max(1, variables // max(1, (terms - variables) or 1)) if terms > variables else 0
    data, seconds = ommx_probe().ready_arrays_instance(variables, row)
    return seconds


def run(name, problem, data, hints=None):
    interpreter = tv.Interpreter(data)
    start = time.perf_counter()
    instance = interpreter.eval_problem(problem, hints=[] if hints is None else hints)
    total = time.perf_counter() - start
    raw = instance.to_bytes()
    start = time.perf_counter()
    v1.Instance.from_bytes(raw)
    from_bytes = time.perf_counter() - start
    variables, constraints, nonzeros = instance_sizes(instance)
    # Output terms: every nonzero and every decision-variable record.
    terms = nonzeros + variables
    ours = total - from_bytes
    baseline = ready_arrays_seconds(variables, terms)
    print(
        f"{name:<18} vars {variables:>9} cons {constraints:>9} nnz {nonzeros:>9} | "
        f"eval_problem {total:8.3f} s, {1e9 * total / terms:7.1f} ns/term | "
        f"from_bytes {from_bytes:7.3f} s | ours {1e9 * ours / terms:7.1f} ns/term | "
        f"ready arrays {1e9 * baseline / terms:5.1f} ns/term",
        flush=True,
    )
    return instance


def sizes_from_argv(default):
    return [int(a) for a in sys.argv[1:]] or default
