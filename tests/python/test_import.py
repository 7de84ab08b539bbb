import tarvolin


def test_version():
    assert tarvolin.__version__ == "1.12.0"
