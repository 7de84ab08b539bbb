"""The OMMX bytes of eval_problem, eval_constraints and eval_expr (and the
errors they raise) over a fixed corpus stay exactly those recorded in
golden_eval/golden.json.gz."""
import gzip
import json
import os
import sys

import pytest

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "golden_eval")
sys.path.insert(0, HERE)
import corpus  # noqa: E402

with gzip.open(os.path.join(HERE, "golden.json.gz"), "rt") as f:
    GOLDEN = json.load(f)

CASES = corpus.all_cases()
GROUPS = sorted({name.split("/")[0] for name, _ in CASES})


def test_corpus_and_record_name_the_same_cases():
    assert sorted(name for name, _ in CASES) == sorted(GOLDEN)


@pytest.mark.parametrize("group", GROUPS)
def test_outcomes_match_the_record(group):
    mismatched = [name for name, call in CASES
                  if name.split("/")[0] == group and corpus.outcome(call) != GOLDEN[name]]
    assert mismatched == []
