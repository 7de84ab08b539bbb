"""Build a small knapsack model from symbolic expressions and print it."""
import tarvolin as tv

# Instance data slots.
v = tv.Placeholder("v", ndim=1, description="values of the items")
w = tv.Placeholder("w", ndim=1, description="weights of the items")
W = tv.Placeholder("W", description="capacity of the knapsack")
N = v.len_at(0, latex="N")

# One binary decision per item, and an element running over the items.
x = tv.BinaryVar("x", shape=(N,), description="1 if item i is packed")
i = tv.Element("i", belong_to=(0, N))

objective = tv.sum(i, v[i] * x[i])
capacity = tv.sum(i, w[i] * x[i]) <= W

print("objective: ", objective)
print("constraint:", capacity)
print("LaTeX:     ", capacity._repr_latex_())
print("linear?    ", tv.is_linear(objective))
print("variables: ", [str(var) for var in tv.extract_variables(capacity)])
