"""Writes golden.json.gz: the outcome of every corpus case with today's build.

    .venv/bin/python tests/python/golden_eval/generate.py

Run it only when a change of the bytes is intended; test_golden_eval.py
requires the build to give exactly these outcomes.
"""
import gzip
import json
import os

import corpus

PATH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "golden.json.gz")


def main():
    outcomes = corpus.collect()
    text = json.dumps(outcomes, sort_keys=True, indent=0)
    # mtime=0 keeps the file's bytes the same for the same outcomes.
    with gzip.GzipFile(PATH, "wb", mtime=0) as f:
        f.write(text.encode())
    print(f"{len(outcomes)} cases written to {PATH}")


if __name__ == "__main__":
    main()
