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
    objective = sum(1 for ids in instance.objective.terms if ids)
    nonzeros = objective
    for c in instance.constraints:
        nonzeros += sum(1 for ids in c.function.terms if ids)
    return len(instance.decision_variables), len(instance.constraints), nonzeros, objective


def ready_arrays_per_term(variables, constraints, constraint_nonzeros):
    """Encoding time per term of an instance of the same shape (as many
    variables, an objective over all of them, as many constraints of the
    same mean width) written by the same encoder from ready arrays."""
    from helpers_probe import ommx_probe

    width = max(1, min(64, round(constraint_nonzeros / max(1, constraints))))
    _, seconds = ommx_probe().ready_arrays_instance(max(1, variables), constraints, width)
    return seconds / (2 * max(1, variables) + constraints * width)


def best_time(call, repeat):
    # CPU time of this process: the machine is shared, and the module starts
    # no threads of its own.
    best, result = None, None
    for _ in range(repeat):
        start = time.process_time()
        result = call()
        spent = time.process_time() - start
        best = spent if best is None else min(best, spent)
    return best, result


# With --hints, every benchmark is also run with constraint-hint detection on
# (both kinds), and the time detection adds is printed.
DETECTION = "--hints" in sys.argv


def timed_eval(problem, data, hints, repeat):
    fresh = iter([tv.Interpreter(data) for _ in range(repeat)])  # data conversion is not timed
    return best_time(lambda: next(fresh).eval_problem(problem, hints=hints), repeat)


def run(name, problem, data, hints=None, repeat=3):
    """Times are the best of `repeat` runs, each on a fresh interpreter."""
    hints = [] if hints is None else hints
    total, instance = timed_eval(problem, data, hints, repeat)
    raw = instance.to_bytes()
    from_bytes, _ = best_time(lambda: v1.Instance.from_bytes(raw), repeat)
    variables, constraints, nonzeros, objective = instance_sizes(instance)
    # Output terms: every nonzero and every decision-variable record.
    terms = nonzeros + variables
    ours = total - from_bytes
    baseline = ready_arrays_per_term(variables, constraints, nonzeros - objective)
    print(
        f"{name:<18} vars {variables:>9} cons {constraints:>9} nnz {nonzeros:>9} | "
        f"eval_problem {total:8.3f} s, {1e9 * total / terms:7.1f} ns/term | "
        f"from_bytes {from_bytes:7.3f} s | ours {1e9 * ours / terms:7.1f} ns/term | "
        f"ready arrays {1e9 * baseline:5.1f} ns/term",
        flush=True,
    )
    if DETECTION:
        # The first call with detection in a process saturates the model's
        # constraints; later calls reuse the stored runs.
        first, _ = timed_eval(problem, data, None, 1)
        detected, with_hints = timed_eval(problem, data, None, repeat)
        hinted_raw = with_hints.to_bytes()
        hinted_from_bytes, _ = best_time(lambda: v1.Instance.from_bytes(hinted_raw), repeat)
        found = with_hints.constraint_hints
        # What ommx spends on the hint records is not ours.
        print(f"{'':<18} with detection {detected:8.3f} s (first call {first:.3f} s): +{detected - total:7.3f} s, "
              f"of which ommx from_bytes "
              f"+{hinted_from_bytes - from_bytes:7.3f} s ({len(problem.constraints)} constraints, "
              f"{len(found.one_hot_constraints)} one-hot, {len(found.sos1_constraints)} SOS1 records)", flush=True)
    return instance


def sizes_from_argv(default):
    return [int(a) for a in sys.argv[1:] if not a.startswith("--")] or default
