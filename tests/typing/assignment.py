"""An assignment model: one constraint per agent and per task, with forall."""
import tarvolin as tv


def assignment() -> tv.Problem:
    cost = tv.Placeholder("C", ndim=2)
    agents = cost.len_at(0, latex="N")
    tasks = cost.len_at(1, latex="M")
    x = tv.BinaryVar("x", shape=(agents, tasks))
    i = tv.Element("i", belong_to=agents)
    j = tv.Element("j", belong_to=(0, tasks))

    problem = tv.Problem("assignment")
    problem += tv.sum([i, j], cost[i, j] * x[i, j])
    problem += tv.Constraint("one_task", x[i, :].sum() == 1, forall=i)
    problem += tv.Constraint("one_agent", tv.sum(i, x[i, j]) == 1, forall=[j])
    problem += tv.Constraint("no_diagonal", x[i, j] == 0, forall=[i, (j, (j == i) & (i >= 0))])
    return problem


if __name__ == "__main__":
    problem = assignment()
    instance = tv.Interpreter({"C": [[4.0, 1.0, 3.0], [2.0, 0.0, 5.0], [3.0, 2.0, 2.0]]}).eval_problem(problem)
    constraint = problem.constraints["one_task"]
    names: list[str] = sorted(problem.constraints)
    print(len(instance.constraints), constraint.sense == tv.ConstraintSense.EQUAL, names)
