"""Writes the reference hints of every problem of cases.py to hints.jsonl,
one line per problem:

    .venv/bin/python tests/python/golden_hints/generate.py
"""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from golden_hints import cases  # noqa: E402

PATH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "hints.jsonl")


def main():
    with open(PATH, "w") as out:
        for name, problem, data in cases.all_problems():
            line = {"problem": name, "constraints": len(problem.constraints)}
            line.update(cases.record(problem, data))
            out.write(json.dumps(line, separators=(",", ":")) + "\n")


if __name__ == "__main__":
    main()
