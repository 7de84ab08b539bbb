#!/usr/bin/env python3
"""Writes the two statistics tables of the dataset library from the published CSVs.

    python3 scripts/gen_statistics.py /work/shared/data

Each table is one JSON object keyed by instance name (rows in CSV order), each value an object
of six counts in field order; two-space indentation, "\\r\\n" line ends.
"""
import csv
import pathlib
import sys

TABLES = [
    ("miplib2017_benchmark_stats.csv", "miplib_statistics.json",
     ["variable", "constraint", "binary", "integer", "continuous", "non_zero"]),
    ("qplib_stats.csv", "qplib_statistics.json",
     ["variables", "constraints", "binary", "integer", "continuous", "non_zero"]),
]
CSV_COLUMNS = ["variables", "constraints", "binary", "integer", "continuous", "nonzeros"]


def table_text(rows, keys):
    lines = ["{"]
    for i, row in enumerate(rows):
        counts = [int(row[c]) for c in CSV_COLUMNS]
        if any(n < 0 for n in counts) or counts[0] != counts[2] + counts[3] + counts[4]:
            raise SystemExit(f"inconsistent row {row['name']}")
        lines.append(f'  "{row["name"]}": {{')
        lines += [f'    "{k}": {n}' + ("," if j < 5 else "") for j, (k, n) in enumerate(zip(keys, counts))]
        lines.append("  }" + ("," if i + 1 < len(rows) else ""))
    lines.append("}")
    return "\r\n".join(lines)


def main():
    source = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "/work/shared/data")
    target = pathlib.Path(__file__).resolve().parent.parent / "dataset" / "src" / "statistics"
    for csv_name, json_name, keys in TABLES:
        with open(source / csv_name, newline="") as f:
            rows = list(csv.DictReader(f))
        names = [r["name"] for r in rows]
        if len(set(names)) != len(names) or any('"' in n or "\\" in n for n in names):
            raise SystemExit(f"{csv_name}: names must be distinct and plain")
        (target / json_name).write_bytes(table_text(rows, keys).encode())


if __name__ == "__main__":
    main()
