"""load_mps on a generated gzip MPS file: reading and conversion (the
problem and the instance-data dict), then the evaluation of the result.

The file has m rows (E, L, G in turn, every tenth one ranged) and m columns,
each column in three rows; a third of the columns is integer, and every
column has bounds. Run: python bench/mps_load.py [rows ...]
"""
import gzip
import os
import tempfile

import tarvolin as tv
from common import best_time, run, sizes_from_argv


def mps_text(m):
    lines = ["NAME generated", "ROWS", " N obj"]
    lines += [f" {'ELG'[r % 3]} R{r}" for r in range(m)]
    lines.append("COLUMNS")
    integer = False
    for c in range(m):
        marked = c % 3 == 0
        if marked != integer:
            lines.append(f" M{c} 'MARKER' '{'INTORG' if marked else 'INTEND'}'")
            integer = marked
        lines.append(f" C{c} obj {1 + c % 7} R{c} {1 + c % 5}")
        lines.append(f" C{c} R{(c + 1) % m} -1 R{(c + 7) % m} 0.5")
    if integer:
        lines.append(" M 'MARKER' 'INTEND'")
    lines.append("RHS")
    lines += [f" rhs R{r} {r % 11}" for r in range(m)]
    lines.append("RANGES")
    lines += [f" rng R{r} 4" for r in range(0, m, 10)]
    lines.append("BOUNDS")
    lines += [f" UP bnd C{c} {10 + c % 3}" for c in range(m)]
    lines.append("ENDATA")
    return "\n".join(lines) + "\n"


if __name__ == "__main__":
    with tempfile.TemporaryDirectory() as folder:
        for m in sizes_from_argv([10**5]):
            path = os.path.join(folder, f"generated-{m}.mps.gz")
            with open(path, "wb") as out:
                out.write(gzip.compress(mps_text(m).encode(), compresslevel=6))
            seconds, (problem, data) = best_time(lambda: tv.load_mps(path), 3)
            print(f"load_mps rows {m:>8} ({os.path.getsize(path)} bytes gzip): "
                  f"{seconds:.3f} s read and convert (best of 3)", flush=True)
            run(f"mps rows={m}", problem, data)
