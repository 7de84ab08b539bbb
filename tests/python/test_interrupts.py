"""Ctrl-C ends every long evaluation.

Each case runs in a fresh interpreter where SIGALRM stands for Ctrl-C: the
timer goes off (0.3 s unless a case says otherwise) into a call that would otherwise run for minutes (huge
sets come through placeholders, so nothing is allocated up front). The
evaluation's polling runs the handler, and the exception it raises must reach
the caller promptly and unchanged. A call that drops it on the way runs on to
its end: a hang (the subprocess timeout) or a call that returns.
"""
import os
import resource
import subprocess
import sys
import textwrap

import pytest
from helpers import SANITIZED

# Seconds from the signal to its handler, and from the handler to the caller.
LIMIT = 1.0


def limit_memory():
    # A call that misses the interrupt may grow without bound; it fails with
    # MemoryError instead of pressing on the machine. The sanitizer's
    # allocator cannot run under an address-space limit.
    if not SANITIZED:
        resource.setrlimit(resource.RLIMIT_AS, (4 << 30, 4 << 30))


CHILD = textwrap.dedent("""
    import signal
    import time
    import tarvolin as tv

    class Stop(Exception):
        pass

    N, K, Z = tv.Placeholder("N"), tv.Placeholder("K"), tv.Placeholder("Z")
    xs = tv.BinaryVar("xs")
    w = tv.ContinuousVar("w", lower_bound=0, upper_bound=1)
    t = tv.Element("t", belong_to=(0, K))
    n = tv.Element("n", belong_to=(0, N))
    a = tv.Element("a", belong_to=(0, 1e15))
    b = tv.Element("b", belong_to=(0, Z))
    c = tv.Element("c", belong_to=(0, 1e15))
    d = tv.Element("d", belong_to=(0, a * Z))
    e = tv.Element("e", belong_to=(0, 2))
    x = tv.BinaryVar("x", shape=(K,))
    u = tv.Element("u", belong_to=(0, K))

    def problem(part):
        p = tv.Problem("p")
        p += part
        return p

    it = tv.Interpreter({data})
    model = {model}
    call = {call}

    def alarm(signum, frame):
        handled.append(time.monotonic())
        raise {signal}

    handled = []
    signal.signal(signal.SIGALRM, alarm)
    start = time.monotonic()
    signal.setitimer(signal.ITIMER_REAL, {timer})
    try:
        result = call(model)
        elapsed = time.monotonic() - start
        signal.setitimer(signal.ITIMER_REAL, 0)
        print("returned", round(elapsed, 3), "empty" if result == [] else "nonempty")
    except {signal}:
        arrived = time.monotonic()
        # handler to caller, then signal to handler (a call that never polls
        # runs the handler only once it has returned)
        print("interrupted", round(arrived - handled[0], 3), round(handled[0] - start - {timer}, 3))
    except BaseException as error:
        print("other", type(error).__name__)
""")

CONSTRAINTS = "it.eval_constraints"
PROBLEM = "lambda m: it.eval_problem(problem(m), hints=[])"
EXPR = "it.eval_expr"
SCALAR = "it.eval_scalar"

DATA = '{"N": 3, "K": 2**40, "Z": 0}'
ABS_SUM = 'tv.abs(tv.sum(t, N)) + xs * n == 1'
ABS_SUM_FORALL = f'tv.Constraint("c", {ABS_SUM}, forall=[n])'

# Long reductions under an operator, each in a constraint and in the objective.
UNDER_OPERATOR = {
    "2 ** sum": "2 ** tv.sum(t, N) * xs",
    "sum with a variable ** 2": "tv.sum(t, xs * t) ** 2",
    "ceil": "tv.ceil(tv.sum(t, t)) * xs",
    "floor": "tv.floor(tv.sum(t, t)) * xs",
    "log2": "tv.log2(tv.sum(t, t)) * xs",
    "log10": "tv.log10(tv.sum(t, t)) * xs",
    "ln": "tv.ln(tv.sum(t, t)) * xs",
}


def case(name, model, call=CONSTRAINTS, data=DATA, signal="KeyboardInterrupt", may_end_empty=False, timer=0.3):
    return pytest.param(model, call, data, signal, may_end_empty, timer, id=name)


CASES = [
    # An independent empty set empties the whole list: the call may see that
    # up front and return nothing at once.
    case("forall huge then empty",
         'tv.Constraint("c", (a + b) * w <= 1, forall=[a, b])', may_end_empty=True),
    case("forall huge, empty, huge",
         'tv.Constraint("c", (a + b + c) * w <= 1, forall=[a, b, c])', may_end_empty=True),
    # Empty only for each earlier item: the items are visited one by one.
    case("forall huge then empty depending on it",
         'tv.Constraint("c", (a + d) * w <= 1, forall=[a, d])'),
    case("forall huge then a condition on it false everywhere",
         'tv.Constraint("c", (a + e) * w <= 1, forall=[a, (e, e < a * Z)])'),
    case("forall huge, empty depending on it, huge",
         'tv.Constraint("c", (a + d + c) * w <= 1, forall=[a, d, c])'),
    case("abs of sum in forall", ABS_SUM_FORALL),
    case("abs of sum in forall with a condition",
         f'tv.Constraint("c", {ABS_SUM}, forall=[(n, n >= 0)])'),
    case("abs of sum in forall in a problem", ABS_SUM_FORALL, PROBLEM),
    case("abs of sum in forall with a condition in a problem",
         f'tv.Constraint("c", {ABS_SUM}, forall=[(n, n >= 0)])', PROBLEM),
    *(case(f"{name} in a constraint", f'tv.Constraint("c", {expr} <= 1)')
      for name, expr in UNDER_OPERATOR.items()),
    *(case(f"{name} in the objective", expr, PROBLEM) for name, expr in UNDER_OPERATOR.items()),
    case("prod of numbers", "tv.prod(t, t + 1)", SCALAR),
    case("prod with a variable", 'tv.Constraint("c", tv.prod(t, xs) <= 1)'),
    case("prod in forall", 'tv.Constraint("c", tv.prod(t, t + 1) * xs + n <= 1, forall=[n])'),
    case("sum whose condition is false everywhere", "tv.sum((t, t < 0), t)", SCALAR),
    case("sum whose condition is false everywhere in forall",
         'tv.Constraint("c", tv.sum((t, t < 0), t) + xs * n == 1, forall=[n])'),
    case("forall whose condition is false everywhere",
         'tv.Constraint("c", xs * t <= 1, forall=[(t, t < 0)])'),
    case("sum to a number", "tv.sum(t, t)", SCALAR),
    case("abs of sum to a number", "tv.abs(tv.sum(t, N))", SCALAR),
    case("sum to a function", "tv.sum(t, xs * t)", EXPR),
    case("abs of sum to a function", "tv.abs(tv.sum(t, N))", EXPR),
    # Long loops over a function's terms: 10^10 pairs multiplied; 3.6 * 10^7
    # quadratic terms made, then merged (the signal comes during the sort);
    # 3.2 * 10^7 terms of degree three.
    case("product of two large sums", "tv.sum(t, x[t]) * tv.sum(u, x[u])", EXPR, data='{"K": 10**5}', timer=0.05),
    case("merge of a large product", "tv.sum(t, x[t]) * tv.sum(u, x[u])", EXPR, data='{"K": 6000}', timer=0.5),
    # The same product merged before it meets a third factor.
    case("merge between the factors of a product", "tv.sum(t, x[t]) * tv.sum(u, x[u]) * x[0]", EXPR,
         data='{"K": 6000}', timer=0.5),
    case("cube of a sum", "tv.sum(t, x[t]) ** 3", EXPR, data='{"K": 400}', timer=0.05),
    # The handler's own exception comes through, never replaced by another.
    case("custom exception from abs of sum in forall", ABS_SUM_FORALL, signal="Stop"),
    # A call that would end by itself a few seconds later still ends at the
    # interrupt instead of returning.
    case("abs of sum in forall that would end by itself", ABS_SUM_FORALL,
         data='{"N": 3, "K": 2**24, "Z": 0}'),
]


@pytest.mark.parametrize("model, call, data, signal, may_end_empty, timer", CASES)
def test_interrupt_ends_a_long_evaluation(model, call, data, signal, may_end_empty, timer):
    code = CHILD.format(model=model, call=call, data=data, signal=signal, timer=timer)
    try:
        child = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                               timeout=60, env={**os.environ, "PYTHONFAULTHANDLER": "1"},
                               preexec_fn=limit_memory)
    except subprocess.TimeoutExpired:
        child = None
    assert child is not None, "no answer within 60 s"
    assert child.returncode == 0, child.stderr[-3000:]
    word, *values = child.stdout.split()
    if may_end_empty and word == "returned":
        elapsed, result = values
        assert float(elapsed) < LIMIT and result == "empty", child.stdout
    else:
        assert word == "interrupted", child.stdout
        assert all(float(v) < LIMIT for v in values), child.stdout
