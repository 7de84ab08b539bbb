"""Write a knapsack model with symbolic expressions, evaluate it with instance
data into an OMMX v1 instance and solve it with HiGHS."""
from ommx_highs_adapter import OMMXHighsAdapter

import tarvolin as tv

# Instance data slots.
v = tv.Placeholder("v", ndim=1, description="values of the items")
w = tv.Placeholder("w", ndim=1, description="weights of the items")
W = tv.Placeholder("W", description="capacity of the knapsack")
N = v.len_at(0, latex="N")

# One binary decision per item, and an element running over the items.
x = tv.BinaryVar("x", shape=(N,), description="1 if item i is packed")
i = tv.Element("i", belong_to=(0, N))

problem = tv.Problem("knapsack", sense=tv.ProblemSense.MAXIMIZE)
problem += tv.sum(i, v[i] * x[i])
problem += tv.Constraint("capacity", tv.sum(i, w[i] * x[i]) <= W)
print("objective: ", tv.sum(i, v[i] * x[i]))

# The model meets its data: an OMMX v1 instance, solved with HiGHS.
data = {"v": [10, 13, 18, 31, 7, 15], "w": [11, 15, 20, 35, 10, 33], "W": 47}
instance = tv.Interpreter(data).eval_problem(problem)
solution = OMMXHighsAdapter.solve(instance)

packed = [var.subscripts[0] for var in solution.decision_variables if round(solution.state.entries[var.id]) == 1]
print("optimum:", solution.objective, "items packed:", packed)
