"""Writes the seed corpus of the model reader's fuzz target: the bytes of the
round-trip corpus and of every crafted message of tests/python/test_protobuf.py.

    python tests/python/protobuf_seeds.py <directory>
"""
import pathlib
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))

import tarvolin as tv  # noqa: E402
import test_protobuf as corpus  # noqa: E402


def main(directory):
    out = pathlib.Path(directory)
    out.mkdir(parents=True, exist_ok=True)
    seeds = [tv.to_protobuf(build()) for build in corpus.OBJECTS.values()]
    with tempfile.TemporaryDirectory() as work:
        pb = corpus.compile_messages(work)
        if pb is not None:
            seeds += [build(pb).SerializeToString() for _, build, _, _ in corpus.READER_ERRORS]
            seeds += [corpus.doubling(pb, 14), corpus.unary_chain(pb, 64)]
    for number, data in enumerate(seeds):
        (out / f"seed-{number:03d}").write_bytes(data)
    print(f"{len(seeds)} seeds in {out}")


if __name__ == "__main__":
    main(sys.argv[1])
