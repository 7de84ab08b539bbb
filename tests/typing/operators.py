"""What the type checker makes of the model operators: the result types it
must infer, and the misuses it must report (each ignore below has to be
needed, or pyright reports it as unnecessary)."""
from typing import Any, Tuple

from typing_extensions import assert_type

import tarvolin as tv
import tarvolin.experimental  # pyright: ignore[reportMissingImports, reportUnusedImport]
from tarvolin import dataset, range

n = tv.Placeholder("n")
a = tv.Placeholder("a", ndim=1)
x = tv.BinaryVar("x", shape=[n, n])
y = tv.IntegerVar("y", lower_bound=0, upper_bound=n)
i = tv.Element("i", belong_to=n)

# Comparisons give conditions; the reflected one is typed as written.
assert_type(y == 1, tv.EqualOp)
assert_type(y != n, tv.NotEqualOp)
assert_type(y <= 1, tv.LessThanEqualOp)
assert_type(y >= a[i], tv.GreaterThanEqualOp)
assert_type(y < 1.5, tv.LessThanOp)
assert_type(y > i, tv.GreaterThanOp)
assert_type(1 < y, tv.GreaterThanOp)
assert_type((y == 1) & (n >= 2), tv.AndOp)
assert_type((y == 1) | (n >= 2), tv.OrOp)
assert_type((y == 1) ^ (n >= 2), tv.XorOp)

# Subscripts, dummy indices, reductions and functions.
assert_type(a[i], tv.Subscript)
assert_type(x[i, 0], tv.Subscript)
assert_type(x[:, i], tv.DummyIndexedVar)
assert_type(x[i, :].sum(), tv.SumOp)
assert_type(tv.sum(i, a[i]), tv.SumOp)
assert_type(tv.prod((i, i != 0), a[i]), tv.ProdOp)
assert_type(tv.min(n, 1), tv.MinOp)
assert_type(tv.abs(n - 1), tv.AbsOp)
assert_type(a.len_at(0), tv.ArrayLength)
assert_type(tv.range.value.closed(1, 2.5), dict[str, Any])
assert_type(range.size.at_least(1), dict[str, Any])
assert_type(dataset.Miplib().available_names, list[str])
assert_type(tv.extract_nodes(n + y, tv.BinaryVar), list[tv.BinaryVar])
assert_type(tv.load_qplib("f.qplib", load_extra_data=True), Tuple[tv.Problem, dict[str, Any], dict[str, Any]])

# Arithmetic with numbers and expressions stays an expression.
expression = 2 * y + n / 3 - a[i] ** 2 + (-y) % 2
problem = tv.Problem("p")
problem += expression
problem += tv.Constraint("c", expression <= n, forall=[i])
problem += tv.CustomPenaltyTerm("t", y * 2)
assert_type(problem.constraints["c"].sense, tv.ConstraintSense)

# Misuses the checker reports.
_ = y + "one"  # pyright: ignore[reportOperatorIssue, reportUnknownVariableType]
tv.Constraint("c", y + 1)  # pyright: ignore[reportArgumentType]
problem += y <= 1  # pyright: ignore[reportOperatorIssue, reportUnknownVariableType]
_ = (y == 1) & y  # pyright: ignore[reportOperatorIssue, reportUnknownVariableType]
tv.BinaryVar("b", shape=[n], lower_bound=0)  # pyright: ignore[reportCallIssue]
tv.Interpreter({"n": 3}).eval_problem(expression)  # pyright: ignore[reportArgumentType]
