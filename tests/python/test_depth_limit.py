"""Printing and the analyses on the deepest trees that can be built: each
either answers or raises RecursionError, and a replacement that would nest
deeper than the limit is refused the same way."""
import pytest

import tarvolin as tv


@pytest.fixture(scope="module")
def deepest():
    """An alternation of absolute values and additions, grown until the
    builders refuse to nest further."""
    a = tv.Placeholder("a")
    tree = a
    with pytest.raises(RecursionError, match="nested too deeply"):
        for _ in range(100_000):
            tree = tv.abs(tree) + 1
    return tree


USES = [
    ("str", str),
    ("repr", repr),
    ("latex", lambda t: t._repr_latex_()),
    ("is_linear", tv.is_linear),
    ("is_dynamic_degree", tv.is_dynamic_degree),
    ("extract_variables", tv.extract_variables),
    ("extract_nodes", lambda t: tv.extract_nodes(t, tv.Placeholder)),
    ("is_same", lambda t: tv.is_same(t, t)),
    ("replace", lambda t: tv.replace(t, lambda node: node)),
    ("operator", lambda t: t * 2),
]


@pytest.mark.parametrize("label, use", USES, ids=[u[0] for u in USES])
def test_deepest_tree_answers_or_refuses(deepest, label, use):
    try:
        use(deepest)
    except RecursionError as error:
        assert "nested too deeply" in str(error)


def test_replacement_nesting_past_the_limit_is_refused(deepest):
    def graft(node):
        if isinstance(node, tv.Placeholder) and node.name == "a":
            return deepest
        return node

    with pytest.raises(RecursionError, match="nested too deeply"):
        tv.replace(deepest, graft)


def test_small_thread_stacks_refuse_instead_of_crashing(deepest):
    # A thread with little stack hits the guard long before the depth limit;
    # without it these walks would overflow the stack and end the process.
    import threading

    outcomes = {}

    def work():
        for label, use in USES:
            try:
                use(deepest)
                outcomes[label] = "answered"
            except RecursionError as error:
                outcomes[label] = str(error)

    previous = threading.stack_size(512 * 1024)
    try:
        thread = threading.Thread(target=work)
        thread.start()
        thread.join()
    finally:
        threading.stack_size(previous)
    assert set(outcomes) == {label for label, _ in USES}
    assert outcomes["str"] == "expression is nested too deeply to be processed"
    assert all(o in ("answered", "expression is nested too deeply to be processed")
               for o in outcomes.values())
