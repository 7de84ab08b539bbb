"""LaTeX texts: a recorded corpus stays byte for byte as it was."""
import os

import pytest

from latex_corpus import HERE, corpus, read_texts

GOLDEN = os.path.join(HERE, "latex_golden.json.gz")


@pytest.fixture(scope="module")
def texts(tmp_path_factory):
    return corpus(str(tmp_path_factory.mktemp("latex_corpus")))


def test_corpus_matches_the_recorded_texts(texts):
    golden = read_texts(GOLDEN)
    assert sorted(texts) == sorted(golden)
    differing = {k: (golden[k], texts[k]) for k in golden if texts[k] != golden[k]}
    assert differing == {}
