"""LaTeX texts: a recorded corpus stays as it was except where a text did not
render, and every text renders in KaTeX as a notebook shows it."""
import html
import json
import os
import re
import shutil
import subprocess

import pytest

import tarvolin as tv
from latex_corpus import DESCRIPTIONS, HERE, corpus, read_texts

# The texts as they were recorded before descriptions were escaped and
# scripted bases braced, and the new texts of the entries that changed. When a
# text is meant to change, write the corpus with latex_corpus.py and put the
# entries that differ from GOLDEN into CHANGED.
GOLDEN = os.path.join(HERE, "latex_golden.json.gz")
CHANGED = os.path.join(HERE, "latex_golden_changed.json.gz")

KATEX_SCRIPT = os.path.join(HERE, "katex_render.js")
KATEX_LIBRARY = os.environ.get("KATEX_JS", "/usr/share/javascript/katex/katex.min.js")


@pytest.fixture(scope="module")
def texts(tmp_path_factory):
    return corpus(str(tmp_path_factory.mktemp("latex_corpus")))


def test_corpus_matches_the_recorded_texts(texts):
    golden, changed = read_texts(GOLDEN), read_texts(CHANGED)
    assert sorted(texts) == sorted(golden)
    expected = {**golden, **changed}
    differing = {k: (expected[k], texts[k]) for k in expected if texts[k] != expected[k]}
    assert differing == {}


def _without_escapes_and_braces(text):
    for escaped, plain in [("\\textbackslash{}", "\\"), ("\\textasciicircum{}", "^"),
                           ("\\textasciitilde{}", "~")]:
        text = text.replace(escaped, plain)
    text = re.sub(r"\\([#$%&_{}])", r"\1", text)
    return text.replace("{", "").replace("}", "")


def test_changed_texts_differ_only_by_escapes_and_braces():
    """An entry that changed differs from its recorded text only by escaped
    text characters and braces around a scripted base."""
    golden, changed = read_texts(GOLDEN), read_texts(CHANGED)
    assert set(changed) <= set(golden)
    for label, text in changed.items():
        assert text != golden[label], label
        before = _without_escapes_and_braces(golden[label])
        assert _without_escapes_and_braces(text) == before, label


# ---------------------------------------------------------------- rendering


def notebook_form(text):
    """What Jupyter hands the renderer: the text without its "$$" delimiters."""
    if text.startswith("$$") and text.endswith("$$") and len(text) >= 4:
        return text[2:-2]
    return text


def visible_text(rendered):
    """The characters a reader sees in KaTeX's HTML, without any white space."""
    text = html.unescape(re.sub(r"<[^>]*>", "", rendered))
    return re.sub(r"[\s\u200b]", "", text)


@pytest.fixture(scope="module")
def render():
    node = shutil.which("node") or shutil.which("nodejs")
    if node is None:
        pytest.skip("node is not installed (Debian package nodejs)")
    if not os.path.exists(KATEX_LIBRARY):
        pytest.skip(f"KaTeX is not installed: no {KATEX_LIBRARY} (Debian package libjs-katex)")

    def run(latex_texts):
        request = json.dumps({"katex": KATEX_LIBRARY,
                              "texts": [notebook_form(t) for t in latex_texts]})
        # The sanitizer runs preload their runtime into this process; node is
        # not instrumented and goes without it.
        env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
        done = subprocess.run([node, KATEX_SCRIPT], input=request, capture_output=True,
                              text=True, timeout=300, check=False, env=env)
        assert done.returncode == 0, done.stderr
        results = json.loads(done.stdout)
        assert len(results) == len(latex_texts)
        return results

    return run


def test_the_renderer_reports_errors(render):
    """The driver itself: a broken text fails, a sound one keeps its characters."""
    broken, sound = render(["x_1_{i}", "\\text{a \\{b\\} \\% c}"])
    assert "Double subscript" in broken["error"]
    assert visible_text(sound["html"]) == "a{b}%c"


def test_the_whole_corpus_renders(render, texts):
    labels = sorted(texts)
    results = render([texts[k] for k in labels])
    failures = {k: r["error"] for k, r in zip(labels, results) if "error" in r}
    assert failures == {}


N = tv.Placeholder("N")
i = tv.Element("i", belong_to=(0, N))
j = tv.Element("j", belong_to=(0, N))


def _problem_with_variable(description, kind=tv.BinaryVar, name="x", **bounds):
    x = kind(name, shape=(N,), description=description, **bounds)
    p = tv.Problem("model")
    p += tv.sum(i, x[i])
    return p


def _problem_named(name):
    x = tv.BinaryVar("x", shape=(N,))
    p = tv.Problem(name)
    p += tv.sum(i, x[i])
    p += tv.Constraint(name, tv.sum(i, x[i]) <= 1)
    p += tv.CustomPenaltyTerm(name, x[i] * x[j], forall=[i, j])
    return p


def _subscripted(name):
    d = tv.IntegerVar(name, shape=(N, N), lower_bound=0, upper_bound=N, description=name)
    c = tv.Placeholder(name.upper(), ndim=2)
    k = tv.Element("k_1", belong_to=(0, N))
    p = tv.Problem(name)
    p += tv.sum([i, j], c[i, j] * d[i, j] ** 2) + tv.sum(k, d[k, k])
    p += tv.Constraint(name, d[i, j] + c[j, i] ** 2 <= c[i, i], forall=[i, (j, j != i)])
    p += tv.CustomPenaltyTerm(name, (d[i, 0] - 1) ** 2, forall=i)
    return p


def _custom_latex(latex):
    x = tv.ContinuousVar("x", shape=(N,), lower_bound=0, upper_bound=1, latex=latex,
                         description="share")
    p = tv.Problem("custom")
    p += tv.sum(i, x[i] ** 2)
    return p


HOSTILE = DESCRIPTIONS[1:]
# (label, the object whose LaTeX is rendered, a text the reader must see)
RENDER_CASES = (
    [(f"description {d!r}", lambda d=d: _problem_with_variable(d), d) for d in HOSTILE]
    + [(f"integer description {d!r}",
        lambda d=d: _problem_with_variable(d, tv.IntegerVar, lower_bound=0, upper_bound=N), d)
       for d in HOSTILE]
    + [(f"names {d!r}", lambda d=d: _problem_named(d), d) for d in HOSTILE]
    + [(f"constraint {d!r}", lambda d=d: tv.Constraint(d, tv.BinaryVar("x") <= 1), d)
       for d in HOSTILE]
    + [(f"subscripted {n!r}", lambda n=n: _subscripted(n), None)
       for n in ["d_1", "open_site", "x_{ij}", "x^2", "x^{*}", "y\\_1", "{z_1}"]]
    + [(f"expression over {n!r}", lambda n=n: tv.sum(
        i, tv.Placeholder(n, ndim=1)[i] * tv.BinaryVar(n, shape=(N,))[i]) ** 2, None)
       for n in ["d_1", "x^2"]]
    + [(f"custom latex {t!r}", lambda t=t: _custom_latex(t), None)
       for t in ["x_k", "x^{*}", "\\hat{x}_{k}", "\\left(x^2\\right)"]]
)


@pytest.fixture(scope="module")
def rendered_cases(render):
    """The whole table rendered by one renderer process."""
    latex = [build()._repr_latex_() for _, build, _ in RENDER_CASES]
    return {label: (text, result)
            for (label, _, _), text, result in zip(RENDER_CASES, latex, render(latex))}


@pytest.mark.parametrize("label, shown", [(c[0], c[2]) for c in RENDER_CASES],
                         ids=[c[0] for c in RENDER_CASES])
def test_hostile_names_and_descriptions_render(rendered_cases, label, shown):
    latex, result = rendered_cases[label]
    assert "error" not in result, (latex, result.get("error"))
    if shown is not None:
        assert re.sub(r"\s", "", shown) in visible_text(result["html"])


def test_custom_latex_of_a_variable_stands_as_written():
    x = tv.BinaryVar("x", shape=(N,), latex="x_{k}^{\\%}", description="50% share")
    p = tv.Problem("p")
    p += tv.sum(i, x[i])
    text = p._repr_latex_()
    assert "& x_{k}^{\\%} & 1\\text{-dim binary variable}& \\text{50\\% share}\\\\" in text
    assert x._repr_latex_() == "$$\\displaystyle x_{k}^{\\%}$$"
