"""Long evaluations let other Python threads run and stop at Ctrl-C."""
import _thread
import threading
import time

import pytest

import tarvolin as tv

N = tv.Placeholder("N")
i = tv.Element("i", belong_to=(0, N))
j = tv.Element("j", belong_to=(0, N))
k = tv.Element("k", belong_to=(0, N))
x = tv.BinaryVar("x", shape=(N,))
y = tv.ContinuousVar("y", lower_bound=0, upper_bound=1)


def wide_problem():
    """One sum of N terms in the objective and one in a constraint."""
    p = tv.Problem("wide")
    p += tv.sum(i, (i % 7) * x[i])
    p += tv.Constraint("c", tv.sum(i, x[i]) <= 3, forall=[])
    return p


# Work that grows as N**3 with an output of one term: with N = 600 it runs
# for tens of seconds, so a lost Ctrl-C fails the test instead of hanging it.
endless_expr = tv.sum([i, j, k], (i + j) % 3) * y


def endless_problem():
    p = tv.Problem("endless")
    p += endless_expr
    return p


class Ticker:
    """A thread that ticks after every short sleep: it can tick only while
    no other thread holds the interpreter lock."""

    def __init__(self):
        self.ticks = []
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.run)

    def run(self):
        while not self.stop.is_set():
            time.sleep(0.0002)
            self.ticks.append(time.perf_counter())

    def __enter__(self):
        self.thread.start()
        while not self.ticks:
            time.sleep(0.001)
        return self

    def __exit__(self, *exc):
        self.stop.set()
        self.thread.join()


@pytest.mark.parametrize("call", [
    lambda: tv.Interpreter({"N": 400_000}).eval_problem(wide_problem(), hints=[]),
    lambda: tv.Interpreter({"N": 400_000}).eval_expr(tv.sum(i, (i % 7) * x[i])),
    lambda: tv.Interpreter({"N": 200_000}).eval_constraints(tv.Constraint("c", x[i] <= 1, forall=[i])),
], ids=["eval_problem", "eval_expr", "eval_constraints"])
def test_other_threads_run_during_an_evaluation(call):
    with Ticker() as ticker:
        start = time.perf_counter()
        call()
        end = time.perf_counter()
    assert any(start < t < end for t in ticker.ticks)


@pytest.mark.parametrize("call", [
    lambda: tv.Interpreter({"N": 600}).eval_problem(endless_problem()),
    lambda: tv.Interpreter({"N": 600}).eval_expr(endless_expr),
    lambda: tv.Interpreter({"N": 600}).eval_constraints(tv.Constraint("c", endless_expr <= 1, forall=[])),
], ids=["eval_problem", "eval_expr", "eval_constraints"])
def test_ctrl_c_stops_a_long_evaluation(call):
    done = threading.Event()

    def press_ctrl_c():
        # Again until the call ends, so a press that lands between two
        # statements of the test cannot leave it waiting.
        while not done.wait(0.2):
            _thread.interrupt_main()

    presser = threading.Thread(target=press_ctrl_c)
    presser.start()
    start = time.perf_counter()
    try:
        with pytest.raises(KeyboardInterrupt):
            call()
    finally:
        done.set()
        presser.join()
    # Left alone the evaluation would take minutes; it stops soon after the signal.
    assert time.perf_counter() - start < 10


def test_an_interpreter_in_use_is_refused_to_other_threads():
    it = tv.Interpreter({"N": 600})
    timer = threading.Timer(0.5, _thread.interrupt_main)
    errors = []

    def other():
        time.sleep(0.1)
        try:
            it.eval_expr(y)
        except Exception as error:  # noqa: BLE001
            errors.append(error)

    worker = threading.Thread(target=other)
    worker.start()
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            it.eval_expr(endless_expr)
    finally:
        timer.cancel()
        worker.join()
    assert len(errors) == 1 and isinstance(errors[0], RuntimeError) and str(errors[0]) == "Already borrowed"


def many_shapes_problem():
    """Constraints of many shapes, each saturated for hints: seconds of work
    spread over the saturation threads."""
    p = tv.Problem("shapes")
    for c in range(1, 200):
        p += tv.Constraint(f"c{c}", tv.sum(i, x[i]) == c, forall=[])
    return p


def test_ctrl_c_stops_hint_detection():
    problem = many_shapes_problem()
    interpreter = tv.Interpreter({"N": 5})
    # One press: the threads stop only after their current iterations, and a
    # second press landing then would hit whatever runs next.
    timer = threading.Timer(0.3, _thread.interrupt_main)
    start = time.perf_counter()
    try:
        with pytest.raises(KeyboardInterrupt):
            timer.start()
            interpreter.eval_problem(problem)
    finally:
        timer.cancel()
        timer.join()
    assert time.perf_counter() - start < 10
