"""The hints evaluation gives for a fixed corpus of problems (the benchmark
models, the hint tests' models, and generated one-hot and big-M constraints
with their near misses) equal the recorded ones, record for record."""
import json
import os

import pytest

import tarvolin as tv
from golden_hints import cases
from helpers import SANITIZED, load_test_entry_point

PATH = os.path.join(os.path.dirname(__file__), "golden_hints", "hints.jsonl")


def recorded():
    with open(PATH) as f:
        return [json.loads(line) for line in f]


PROBLEMS = cases.all_problems()
RECORDED = recorded()

# Instrumented builds saturate many times slower: under the sanitizers the
# benchmark models, every eighth small problem and one generated batch of
# twenty-odd big-M constraints are evaluated, enough for memory safety (the
# hint tests make one-hot batches of their own); the plain run compares them
# all.
CHECKED = [at for at, (name, p, _) in enumerate(PROBLEMS)
           if not SANITIZED or name.startswith("bench_") or (at % 32 == 0 and name.startswith("big_m_"))
           or (at % 8 == 0 and len(p.constraints) <= 5)]


def test_corpus_matches_the_recorded_problems():
    assert [(name, len(p.constraints)) for name, p, _ in PROBLEMS] == [(r["problem"], r["constraints"]) for r in RECORDED]
    total = sum(r["constraints"] for r in RECORDED)
    assert total >= 1000
    assert sum(len(r.get("one_hot", [])) for r in RECORDED) > 100
    assert sum(len(r.get("sos1", [])) for r in RECORDED) > 100


@pytest.mark.parametrize("at", CHECKED, ids=[PROBLEMS[at][0] for at in CHECKED])
def test_hints_equal_the_recorded_ones(at):
    name, problem, data = PROBLEMS[at]
    want = {key: value for key, value in RECORDED[at].items() if key not in ("problem", "constraints")}
    got = json.loads(json.dumps(cases.record(problem, data)))
    assert got == want


# Detection skips saturating a constraint whose term lacks a node that the
# detectors' patterns need and that no rule adds. With that filter off every
# constraint is saturated, and the hints stay the same: what the filter skips
# never yields a hint. A sample of the corpus keeps the run short.
UNFILTERED = [at for at in range(len(PROBLEMS)) if at % 16 == 3 and not SANITIZED]


@pytest.fixture
def unfiltered():
    probe = load_test_entry_point(tv._tarvolin, "_tarvolin_hints_probe")
    before = probe.match_filter(False)
    yield
    probe.match_filter(before)


@pytest.mark.parametrize("at", UNFILTERED, ids=[PROBLEMS[at][0] for at in UNFILTERED])
def test_unfiltered_detection_gives_the_recorded_hints(at, unfiltered):
    name, problem, data = PROBLEMS[at]
    want = {key: value for key, value in RECORDED[at].items() if key not in ("problem", "constraints")}
    assert json.loads(json.dumps(cases.record(problem, data))) == want
