"""Programs that once ended the Python process: each runs in a child process,
which must exit normally and print what it was asked to."""
import os
import subprocess
import sys
import textwrap

import pytest


def run_child(code, timeout=300):
    """Runs `code` in a fresh interpreter; returns its stdout, failing on any
    abnormal exit."""
    result = subprocess.run(
        [sys.executable, "-c", textwrap.dedent(code)],
        capture_output=True, text=True, timeout=timeout,
        env={**os.environ, "PYTHONFAULTHANDLER": "1"},
    )
    assert result.returncode == 0, result.stderr[-3000:]
    return result.stdout


# A chain grown through one field, handed to one more field (`finish`), then
# released on a thread with a small stack.
RELEASE_ON_SMALL_STACK = """
    import threading
    import tarvolin as tv

    a = tv.Placeholder("a", ndim=1)
    b = tv.Placeholder("b", ndim=2)
    e = tv.Element("e", belong_to=5)

    def grow(step, start):
        # Deep enough to overflow a small stack if released recursively, and
        # short of the depth limit, so `finish` can wrap it.
        node = start
        for _ in range(1500):
            node = step(node)
        return node

    box = [({finish})(grow({step}, {start}))]
    threading.stack_size(64 * 1024)
    t = threading.Thread(target=box.clear)
    t.start()
    t.join()
    print("released", len(box))
"""

THROUGH_RANGES = "lambda p: tv.Element('e', belong_to=(0, p))"
SAME = "lambda p: p"

# field: (one level of nesting, the start, the last wrapper)
NESTINGS = {
    "range end": (THROUGH_RANGES, "e", SAME),
    "range start": ("lambda p: tv.Element('e', belong_to=(p, 10))", "e", SAME),
    "element set": ("lambda p: tv.Element('e', belong_to=p)", "e", SAME),
    "placeholder shape": ("lambda p: tv.Placeholder('p', ndim=1, shape=(p.len_at(0),))", "a", SAME),
    "subscript": ("lambda p: a[p]", "e", SAME),
    "array length": ("lambda p: tv.ArrayLength(b[p], 0)", "e", SAME),
    "reduction index": ("lambda p: tv.sum(tv.Element('i', belong_to=(0, p)), 1)", "e", SAME),
    "operator": ("lambda p: tv.abs(p) + 1", "e", SAME),
    "condition": ("lambda p: (p if isinstance(p, tv.OrOp) else a[p] == 1) | (a[0] == 1)", "e", SAME),
    "decision variable shape": (THROUGH_RANGES, "e", "lambda p: tv.BinaryVar('x', shape=(p,))"),
    "bound": (THROUGH_RANGES, "e", "lambda p: tv.IntegerVar('x', lower_bound=p, upper_bound=a[p])"),
    "reduction operand": (THROUGH_RANGES, "e",
                          "lambda p: tv.prod(tv.Element('i', belong_to=3), a[p])"),
}


@pytest.mark.parametrize("field", list(NESTINGS))
def test_deep_chain_is_released_on_a_small_stack(field):
    step, start, finish = NESTINGS[field]
    code = RELEASE_ON_SMALL_STACK.format(step=step, start=start, finish=finish)
    assert run_child(code) == "released 0\n"


# AddressSanitizer's own allocator cannot run under an address-space limit.
needs_address_space_limit = pytest.mark.skipif(
    "asan" in os.environ.get("LD_PRELOAD", ""),
    reason="the sanitizer's allocator fails under an address-space limit")


@needs_address_space_limit
def test_wide_node_is_released_without_memory_to_spare():
    out = run_child("""
        import resource
        import tarvolin as tv

        def vm_size():
            with open("/proc/self/status") as status:
                for line in status:
                    if line.startswith("VmSize:"):
                        return int(line.split()[1]) * 1024

        u = tv.max(*range(2**20)) * 2
        limit = vm_size() + (64 << 20)
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
        try:
            v = u * 3       # the copy runs out of memory half-way
            print("copied")
        except MemoryError:
            print("MemoryError")
        del u
        print("released")
    """)
    assert out in ("copied\nreleased\n", "MemoryError\nreleased\n")


@needs_address_space_limit
def test_running_out_of_memory_raises_memory_error():
    out = run_child("""
        import resource
        import tarvolin as tv

        x = tv.BinaryVar("x", shape=(10**7,))
        resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))

        class Endless:
            def __getitem__(self, i):
                return 0

        for key in (range(10**7), Endless()):
            try:
                x[key]
                print("answered")
            except MemoryError:
                print("MemoryError")
    """)
    assert out.splitlines()[1] == "MemoryError"
    assert out.splitlines()[0] in ("answered", "MemoryError")


CLASS_NAMES = ["AbsOp", "AddOp", "SumOp", "EqualOp", "AndOp", "Placeholder", "Element",
               "BinaryVar", "NumberLit", "Subscript", "Range", "ArrayLength"]


@pytest.mark.parametrize("name", CLASS_NAMES)
def test_object_made_around_the_constructor_is_refused(name):
    # Python 3.10 and later refuse the assignment; on 3.9 every use of the
    # object is refused (or answered without its value) and freeing it is safe.
    out = run_child(f"""
        import sys
        import tarvolin as tv

        cls = tv.{name}
        try:
            cls.__new__ = lambda cls: object.__new__(cls)
        except TypeError as error:
            print(error)
            sys.exit(0)
        obj = cls()
        for use in (str, repr):
            try:
                use(obj)
            except TypeError as error:
                print(error)
        for use in (lambda o: o + 1, lambda o: o == 1, lambda o: tv.is_linear(o),
                    lambda o: tv.extract_variables(o), lambda o: o[0], lambda o: o.len_at(0)):
            try:
                use(obj)
                print("answered")
            except (TypeError, AttributeError):
                print("refused")
        del obj
        print("freed")
    """)
    if sys.version_info >= (3, 10):
        assert out == f"cannot set '__new__' attribute of immutable type 'tarvolin.{name}'\n"
    else:
        lines = out.splitlines()
        assert lines[:2] == [f"'{name}' object was never initialized"] * 2
        assert set(lines[2:-1]) <= {"answered", "refused"} and len(lines) == 9
        assert lines[-1] == "freed"


# Ctrl-C (here SIGALRM raising KeyboardInterrupt, delivered a moment after the
# call starts) stops a long call inside it: the call never returns a result.
INTERRUPT = """
    import signal
    import tarvolin as tv

    x = tv.BinaryVar("x", shape=(10,))
    u = tv.max(*range(2**20))

    def interrupt(signum, frame):
        raise KeyboardInterrupt

    signal.signal(signal.SIGALRM, interrupt)
    result = "none"
    signal.setitimer(signal.ITIMER_REAL, 0.02)
    try:
        result = {call}
        print("returned")
    except KeyboardInterrupt:
        print("interrupted", result)
    except Exception as error:
        print("finished", type(error).__name__)
"""

# Each takes far longer than the moment before the signal.
LONG_CALLS = {
    "big subscript key": "x[range(4 * 10**6)]",
    "comparison": "tv.is_same(u, u)",
    "copy": "u * 2",
    "analysis": "tv.is_linear(u)",
}


@pytest.mark.parametrize("call", list(LONG_CALLS.values()), ids=list(LONG_CALLS))
def test_interrupt_stops_a_long_call(call):
    assert run_child(INTERRUPT.format(call=call)) == "interrupted none\n"


def test_smallest_thread_stack_answers_or_refuses():
    out = run_child("""
        import threading
        import tarvolin as tv

        a = tv.Placeholder("a", ndim=1)
        i = tv.Element("i", belong_to=(0, a.len_at(0)))
        x = tv.BinaryVar("x", shape=(3,))
        uses = [lambda: str(a[i] + 1), lambda: repr(tv.sum(i, x[i])), lambda: tv.is_linear(x[0] * 2),
                lambda: tv.replace(a[i] * 2, lambda n: n), lambda: (x[0] <= 1) | (x[1] >= 0)]
        outcomes = []

        def work():
            for use in uses:
                try:
                    use()
                    outcomes.append("answered")
                except RecursionError:
                    outcomes.append("refused")

        threading.stack_size(32 * 1024)
        t = threading.Thread(target=work)
        t.start()
        t.join()
        print(len(outcomes), set(outcomes) <= {"answered", "refused"})
    """)
    assert out == "5 True\n"
