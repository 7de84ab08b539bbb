"""A knapsack model with sums over an element, evaluated into an OMMX instance."""
from typing import Union

import ommx.v1

import tarvolin as tv


def knapsack() -> tv.Problem:
    v = tv.Placeholder("v", ndim=1, description="values of the items")
    w = tv.Placeholder("w", ndim=1, description="weights of the items")
    capacity = tv.Placeholder("W", description="capacity")
    n = v.len_at(0, latex="N")
    x = tv.BinaryVar("x", shape=[n])
    i = tv.Element("i", belong_to=(0, n))

    problem = tv.Problem("knapsack", sense=tv.ProblemSense.MAXIMIZE)
    problem += tv.sum(i, v[i] * x[i])
    problem += tv.Constraint("capacity", tv.sum(i, w[i] * x[i]) <= capacity)
    return problem


def instance() -> ommx.v1.Instance:
    data: dict[str, Union[list[int], int]] = {"v": [10, 13, 18], "w": [11, 15, 20], "W": 30}
    interpreter = tv.Interpreter(data)
    return interpreter.eval_problem(knapsack(), hints=[])


def degrees(problem: tv.Problem) -> list[bool]:
    return [tv.is_linear(problem.objective), tv.is_quadratic(problem.objective ** 2)]


if __name__ == "__main__":
    print(instance().objective, degrees(knapsack()))
