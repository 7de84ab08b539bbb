"""Worst memory and time amplification of the file readers on hostile input.

Each case writes one input of n bytes (the bytes on disk: compressed for
MPS), reads it in a fresh interpreter and reports the growth of the peak
resident set over the state after import, the CPU time of the read, and how
the growth compares with the budget 64 MiB + 64 n. A read may succeed or be
refused; either way the cost is what counts.

    .venv/bin/python bench/reader_amplification.py [scale ...]   # default 1 4 8

A scale multiplies the size of every hostile input. Run it by hand on a quiet
machine; it is not a test.
"""
import gzip
import os
import subprocess
import sys
import tempfile

MIB = 1 << 20

# Runs in the child: argv[1] is the reader, argv[2] the path.
CHILD = r"""
import resource, sys, time
import numpy
import tarvolin as tv
reader, path = sys.argv[1], sys.argv[2]
def status(field):
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1]) * 1024
def cpu():
    r = resource.getrusage(resource.RUSAGE_SELF)
    return r.ru_utime + r.ru_stime
with open("/proc/self/clear_refs", "w") as f:
    f.write("5")  # the peak starts again from here
base, start = status("VmRSS"), cpu()
outcome = "ok"
try:
    if reader == "mps":
        tv.load_mps(path)
    elif reader == "qplib":
        tv.load_qplib(path)
    elif reader == "legacy_json":
        with open(path) as f:
            tv.SampleSet.from_json(f.read()).to_dense()
    elif reader == "legacy_dict":
        import json
        with open(path) as f:
            tv.SampleSet.from_dict(json.load(f)).to_dense()
except Exception as error:
    outcome = type(error).__name__ + ": " + str(error)[:60]
print(status("VmHWM") - base, cpu() - start, outcome)
"""


def mps_gz(text):
    return gzip.compress(text.encode(), 9)


def mps_long_line(scale):
    # One line far beyond the cap: refused after 1 MiB, whatever follows.
    return "mps", mps_gz("NAME " + "a" * (16 * MIB * scale) + "\nROWS\n N obj\n")


def mps_line_at_cap(scale):
    # Lines just below the cap, one after another.
    return "mps", mps_gz("".join(f"NAME {'a' * (MIB - 8)}\n" for _ in range(16 * scale)))


def mps_repeated_ranges(scale):
    # A long row, then the same row ranged again and again (refused at the
    # second entry).
    k = 20000 * scale
    cols = "".join(f" x{c} r 1\n" for c in range(k))
    return "mps", mps_gz("ROWS\n N obj\n L r\nCOLUMNS\n" + cols + "RANGES\n" + " g r 1\n" * k)


def mps_ranges_shared_stem(scale):
    # Rows c, c_, c__, ... each ranged once: every copy's name search runs
    # over the same names.
    k = 1000 * scale
    text = "ROWS\n" + "".join(f" L c{'_' * r}\n" for r in range(k))
    text += "RANGES\n" + "".join(f" g c{'_' * r} 1\n" for r in range(k))
    return "mps", mps_gz(text)


def mps_ranged_rows(scale):
    # Every row ranged once: each copy is as long as its row.
    rows = 2000 * scale
    text = "ROWS\n N obj\n" + "".join(f" L r{r}\n" for r in range(rows)) + "COLUMNS\n"
    text += "".join(f" x{c} r{r} 1\n" for r in range(rows) for c in range(8))
    text += "RANGES\n" + "".join(f" g r{r} 1\n" for r in range(rows))
    return "mps", mps_gz(text)


def mps_repeated_entries(scale):
    # One column and row pair listed again and again: gzip shrinks it ~1000x.
    return "mps", mps_gz("ROWS\n N obj\n L r\nCOLUMNS\n" + " x r 1\n" * (4_000_000 * scale))


def mps_empty_rows(scale):
    # Valid and degenerate: many rows without entries, one column. Each row
    # costs its share of every per-row list of the dict.
    rows = 200_000 * scale
    text = "ROWS\n N obj\n" + "".join(f" L r{r}\n" for r in range(rows))
    return "mps", mps_gz(text + "COLUMNS\n x obj 1 r0 1\n")


def mps_long_names(scale):
    # Column names of 64 KiB that differ only at their end.
    stem = "c" * (64 * 1024)
    text = "ROWS\n N obj\nCOLUMNS\n" + "".join(f" {stem}{c} obj 1\n" for c in range(200 * scale))
    return "mps", mps_gz(text)


def qplib_file(n, m, padding=0):
    # The padding is comment lines at the top: the reader never reads what
    # follows the last section.
    comments = ["!" * 1023 for _ in range(padding // 1024)]
    lines = comments + ["big", "LCL" if m else "LCN", "minimize", str(n)]
    if m:
        lines.append(str(m))
    lines += ["0", "0", "0"]
    if m:
        lines.append("0")
    lines.append("1e30")
    if m:
        lines += ["-1e30", "0", "1e30", "0"]
    lines += ["-2", "0", "3", "0", "0", "0"]
    if m:
        lines += ["0", "0"]
    lines += ["0", "0", "0", "0"]
    return ("\n".join(lines) + "\n").encode()


def qplib_declared_huge(scale):
    # 92 bytes declaring ten million variables and constraints: refused.
    return "qplib", qplib_file(10_000_000, 10_000_000)


def qplib_declared_variables_at_bound(scale):
    # As many variables as the file pays for: 2^18 free, one per 4 bytes.
    padding = MIB * scale
    return "qplib", qplib_file((1 << 18) + padding // 4, 0, padding)


def qplib_declared_constraints_at_bound(scale):
    # As many constraints as the file pays for, each counting as 8.
    padding = MIB * scale
    return "qplib", qplib_file(1, ((1 << 18) + padding // 4) // 8 - 1, padding)


def qplib_one_term_per_constraint(scale):
    # Valid and dense in constraints: one short term for each.
    m = 100_000 * scale
    lines = ["one", "LCL", "minimize", "1", str(m), "0", "0", "0", str(m)]
    lines += [f"{h} 1 1" for h in range(1, m + 1)]
    lines += ["1e30", "-1e30", "0", "1e30", "0", "0", "0", "1", "0", "0", "0", "0", "0", "0",
              "0", "0", "0"]
    return "qplib", ("\n".join(lines) + "\n").encode()


def qplib_many_terms(scale):
    # Valid: a quadratic objective of short terms over 1000 variables.
    count = 250_000 * scale
    lines = ["terms", "QCN", "minimize", "1000", str(count)]
    lines += [f"{1 + t % 1000} {1 + t // 1000 % 1000} 1" for t in range(count)]
    lines += ["0", "0", "0", "1e30", "0", "0", "1e30", "0", "0", "0", "0", "0", "0"]
    return "qplib", ("\n".join(lines) + "\n").encode()


def qplib_long_line(scale):
    return "qplib", b"name" + b" " * (16 * MIB * scale) + b"\n"


def legacy_json_big_shape(scale):
    # A sparse solution whose dense form could never exist.
    entries = ",".join('"x%d":[[[[0]],[1.0],[2305843009213693952]]]' % k for k in range(100 * scale))
    text = ('{"record":{"solution":{%s},"num_occurrences":[1]},"evaluation":{"energy":[],'
            '"objective":[],"constraint_violations":{},"constraint_forall":{},'
            '"constraint_values":[],"penalty":{}},"measuring_time":{"solve":{"preprocess":null,'
            '"solve":null,"postprocess":null},"system":{"post_problem_and_instance_data":null,'
            '"request_queue":null,"fetch_problem_and_instance_data":null,"fetch_result":null,'
            '"deserialize_solution":null},"total":null},"metadata":{}}') % entries
    return "legacy_json", text.encode()


def legacy_dict_big_shape(scale):
    # The same through the dict form (the child loads the JSON text first).
    return "legacy_dict", legacy_json_big_shape(scale)[1]


CASES = [mps_long_line, mps_line_at_cap, mps_repeated_ranges, mps_ranges_shared_stem,
         mps_ranged_rows, mps_repeated_entries, mps_empty_rows, mps_long_names, qplib_declared_huge,
         qplib_declared_variables_at_bound, qplib_declared_constraints_at_bound,
         qplib_one_term_per_constraint, qplib_many_terms, qplib_long_line, legacy_json_big_shape,
         legacy_dict_big_shape]


def measure(reader, data):
    with tempfile.NamedTemporaryFile(delete=False) as f:
        f.write(data)
        path = f.name
    try:
        out = subprocess.run([sys.executable, "-c", CHILD, reader, path], capture_output=True,
                             text=True, check=True).stdout.split()
    finally:
        os.unlink(path)
    return int(out[0]), float(out[1]), " ".join(out[2:])


def main():
    scales = [int(a) for a in sys.argv[1:]] or [1, 4, 8]
    print(f"{'case':38} {'scale':>5} {'input':>12} {'growth':>12} {'/budget':>8} "
          f"{'bytes/in':>9} {'cpu s':>7} {'us/KiB':>7}  outcome")
    for case in CASES:
        for scale in scales:
            reader, data = case(scale)
            n = len(data)
            growth, seconds, outcome = measure(reader, data)
            budget = 64 * MIB + 64 * n
            print(f"{case.__name__:38} {scale:5d} {n:12,d} {growth:12,d} {growth / budget:8.2f} "
                  f"{growth / n:9.1f} {seconds:7.2f} {seconds * 1e6 * 1024 / n:7.1f}  {outcome}",
                  flush=True)


if __name__ == "__main__":
    main()
