"""Runs every operation of the leak-check table a few times, for valgrind:

    PYTHONMALLOC=malloc valgrind --leak-check=full --show-leak-kinds=definite \
        .venv/bin/python scripts/leak_loop.py [rounds]

No "definitely lost" record should pass through _tarvolin (build with debug
info to read the stacks)."""

import gc
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tests" / "python"))

import test_leaks  # noqa: E402


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    inputs = test_leaks._inputs()
    for _, operation in test_leaks.CASES:
        for _ in range(rounds):
            operation(inputs)
    del inputs
    gc.collect()


if __name__ == "__main__":
    main()
