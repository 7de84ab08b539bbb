"""Shared timing harness of the model-building benchmarks.

Each benchmark builds its symbolic model once and evaluates it with
`Interpreter.eval_problem`. Times are CPU time (the machine is shared), the
best of a few runs. Reported:

- our share: `eval_problem` with `ommx.v1.Instance.from_bytes` replaced by a
  no-op that keeps the bytes, per output term (nonzeros plus
  decision-variable records);
- `ommx`'s parse of those bytes (`from_bytes`), which every road to an
  `ommx.v1.Instance` pays, on its own;
- the peak memory our share grows by, against the bytes it emits;
- for scale, the cost per term of writing an instance of as many terms from
  ready arrays with the same encoder;
- thread turns: the share of its turns another Python thread keeps while our
  share runs (1.0: it runs as fast as alone; 0: it is stopped).
"""
import contextlib
import ctypes
import gc
import sys
import threading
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


def best_time(call, repeat, clock=time.process_time):
    # CPU time of this process by default: the machine is shared.
    best, result = None, None
    for _ in range(repeat):
        start = clock()
        result = call()
        spent = clock() - start
        best = spent if best is None else min(best, spent)
    return best, result


@contextlib.contextmanager
def parse_skipped():
    """Replaces ommx's Instance.from_bytes by a no-op; yields the list that
    receives the bytes handed to it."""
    seen = []
    original = v1.Instance.__dict__["from_bytes"]
    v1.Instance.from_bytes = staticmethod(lambda data: seen.append(data))
    try:
        yield seen
    finally:
        v1.Instance.from_bytes = original


def _status_kib(field):
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return None


def peak_growth(call):
    """Bytes the peak resident size grows by during the call (Linux: the
    peak is reset through /proc/self/clear_refs first); None elsewhere."""
    gc.collect()
    try:
        # Freed heap pages still count as resident: hand them back first.
        ctypes.CDLL("libc.so.6").malloc_trim(0)
        with open("/proc/self/clear_refs", "w") as f:
            f.write("5")
        before = _status_kib("VmRSS")
    except OSError:
        return None
    call()
    return (_status_kib("VmHWM") - before) * 1024


def thread_turns(call):
    """The share of its turns a busy Python thread keeps while the call runs,
    against the same thread running alone for as long."""
    def spin(stop, counter):
        while not stop.is_set():
            counter[0] += 1

    def turns_per_second(body):
        stop, counter = threading.Event(), [0]
        worker = threading.Thread(target=spin, args=(stop, counter))
        start = time.perf_counter()
        worker.start()
        body()
        stop.set()
        worker.join()
        return counter[0] / (time.perf_counter() - start)

    busy = turns_per_second(call)
    spent, _ = best_time(call, 1, time.perf_counter)
    alone = turns_per_second(lambda: time.sleep(spent))
    return busy / alone if alone else 0.0


# With --hints, every benchmark is also run with constraint-hint detection on
# (both kinds), and the time detection adds is printed.
DETECTION = "--hints" in sys.argv


def cpu_and_wall(call):
    """CPU time of the process and wall time of one call, with its result:
    saturations for hints run side by side on threads, so their CPU time is
    that of every thread."""
    cpu, wall = time.process_time(), time.perf_counter()
    result = call()
    return time.process_time() - cpu, time.perf_counter() - wall, result


def timed_eval(problem, data, hints, repeat):
    """Our share: CPU time of eval_problem with ommx's parse skipped; the bytes."""
    fresh = iter([tv.Interpreter(data) for _ in range(repeat)])  # data conversion is not timed
    with parse_skipped() as seen:
        spent, _ = best_time(lambda: next(fresh).eval_problem(problem, hints=hints), repeat)
    return spent, seen[-1]


def run(name, problem, data, hints=None, repeat=3):
    """Times are the best of `repeat` runs, each on a fresh interpreter."""
    hints = [] if hints is None else hints
    ours, raw = timed_eval(problem, data, hints, repeat)
    from_bytes, instance = best_time(lambda: v1.Instance.from_bytes(raw), repeat)
    variables, constraints, nonzeros, objective = instance_sizes(instance)
    # Output terms: every nonzero and every decision-variable record.
    terms = nonzeros + variables
    baseline = ready_arrays_per_term(variables, constraints, nonzeros - objective)
    with parse_skipped():
        interpreter = tv.Interpreter(data)
        growth = peak_growth(lambda: interpreter.eval_problem(problem, hints=hints))
        del interpreter
        interpreter = tv.Interpreter(data)
        turns = thread_turns(lambda: interpreter.eval_problem(problem, hints=hints))
    memory = "n/a" if growth is None else f"{growth / len(raw):5.2f}x"
    print(
        f"{name:<18} vars {variables:>9} cons {constraints:>9} nnz {nonzeros:>9} terms {terms:>9} | "
        f"ours {ours:7.3f} s, {1e9 * ours / terms:6.1f} ns/term | "
        f"from_bytes {from_bytes:7.3f} s, {1e9 * from_bytes / terms:6.1f} ns/term | "
        f"peak growth {memory} of {len(raw) / 1e6:.1f} MB | thread turns {turns:4.2f} | "
        f"ready arrays {1e9 * baseline:5.1f} ns/term",
        flush=True,
    )
    if DETECTION:
        # The first call with detection in a process saturates the model's
        # constraints; later calls reuse the stored runs.
        fresh = tv.Interpreter(data)
        with parse_skipped():
            first, first_wall, _ = cpu_and_wall(lambda: fresh.eval_problem(problem))
        detected, hinted_raw = timed_eval(problem, data, None, repeat)
        with_hints = v1.Instance.from_bytes(hinted_raw)
        found = with_hints.constraint_hints
        print(f"{'':<18} with detection {detected:8.3f} s (first call {first:.3f} s, {first_wall:.3f} s wall): "
              f"+{detected - ours:7.3f} s "
              f"({len(problem.constraints)} constraints, "
              f"{len(found.one_hot_constraints)} one-hot, {len(found.sos1_constraints)} SOS1 records)", flush=True)
    return instance


def sizes_from_argv(default):
    return [int(a) for a in sys.argv[1:] if not a.startswith("--")] or default
