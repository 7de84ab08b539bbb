"""Ctrl-C inside the long loops over a function's terms: a child process
evaluates something whose terms take seconds to make or merge, an alarm
raises KeyboardInterrupt a moment after the call starts, and the call must end
with it soon after the signal, never with a result."""
import pytest
from helpers import SANITIZED, run_child

CHILD = """
    import resource
    import signal
    import time
    import tarvolin as tv

    # Without polling, the products below grow until memory runs out: a cap
    # ends them with MemoryError instead (not under the sanitizer's allocator).
    if {cap_memory}:
        resource.setrlimit(resource.RLIMIT_AS, (8 << 30, 8 << 30))

    n = {n}
    x = tv.BinaryVar("x", shape=(n,))
    i = tv.Element("i", belong_to=n)
    j = tv.Element("j", belong_to=n)
    interp = tv.Interpreter({{}})
    expression = {expression}

    def interrupt(signum, frame):
        raise KeyboardInterrupt

    signal.signal(signal.SIGALRM, interrupt)
    result = "none"
    start = time.monotonic()
    signal.setitimer(signal.ITIMER_REAL, {delay})
    try:
        result = interp.eval_expr(expression)
        print("returned")
    except KeyboardInterrupt:
        print("interrupted", result, time.monotonic() - start - {delay})
    except Exception as error:
        print("finished", type(error).__name__)
"""

# name: (n, expression, seconds before the signal). Each runs for seconds
# (or until the memory cap) where a loop does not poll.
CASES = {
    # 10^10 pairs of terms multiplied.
    "product of two large sums": (10**5, "tv.sum(i, x[i]) * tv.sum(j, x[j])", 0.05),
    # Its 3.6 * 10^7 quadratic terms made, then merged: the signal comes
    # while they are sorted.
    "merge of a large product": (6000, "tv.sum(i, x[i]) * tv.sum(j, x[j])", 0.5),
    # 3.2 * 10^7 terms of degree three, multiplied and then merged.
    "cube of a sum": (400, "tv.sum(i, x[i]) ** 3", 0.05),
}


@pytest.mark.parametrize("case", list(CASES))
def test_interrupt_stops_a_long_loop_over_terms(case):
    n, expression, delay = CASES[case]
    out = run_child(CHILD.format(n=n, expression=expression, delay=delay, cap_memory=not SANITIZED)).split()
    assert out[:2] == ["interrupted", "none"], out
    late = float(out[2])
    assert late < 1.0, f"stopped {late:.2f} s after the signal"
