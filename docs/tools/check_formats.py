#!/usr/bin/python3
"""Holds the file-format reference to what the runner writes.

    check_formats.py FORMATS.md TORVELLA-SIM

Every table in FORMATS.md preceded by `<!-- columns: NAME -->` must list,
in its first column and in order, exactly the columns of the header the
runner writes for NAME; the table after `<!-- fields: meta -->` must list
exactly the fields the runner's .meta.json files hold (nested objects as
`plan.fixed`, a list's objects as `plan.axes[].name`; the parameter
columns inside `plan.fixed` are those of the results table). Exits 1,
naming what differs, when the page and the program disagree.
"""
import json
import os
import re
import subprocess
import sys
import tempfile


def tables(markdown):
    """{marker: [first-column names]} for every marked table."""
    found = {}
    lines = markdown.splitlines()
    for i, line in enumerate(lines):
        m = re.match(r"<!-- (columns|fields): (\w+) -->$", line.strip())
        if not m:
            continue
        names = []
        for row in lines[i + 3:]:  # the marker, the header, the rule
            if not row.startswith("|"):
                break
            cell = row.split("|")[1].strip()
            name = re.fullmatch(r"`([^`]+)`", cell)
            if not name:
                sys.exit(f"check_formats: the {m.group(2)} table's row {row!r} does not name one column in backticks")
            names.append(name.group(1))
        found[f"{m.group(1)}:{m.group(2)}"] = names
    return found


def run(sim, work, *args):
    subprocess.run([sim, *args], cwd=work, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def header(path):
    with open(path, encoding="utf-8") as f:
        return f.readline().rstrip("\n").split(",")


def fields(value, prefix=""):
    """The dotted names of every field of a .meta.json, down to plan's objects."""
    names = set()
    for key, item in value.items():
        name = prefix + key
        names.add(name)
        if key == "fixed":
            continue  # its keys are the results columns, checked there
        if isinstance(item, dict):
            names |= fields(item, name + ".")
        elif isinstance(item, list) and item and isinstance(item[0], dict):
            for element in item:
                names |= fields(element, name + "[].")
    return names


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    page, sim = sys.argv[1], os.path.abspath(sys.argv[2])
    with open(page, encoding="utf-8") as f:
        documented = tables(f.read())
    expected = {"columns:results", "columns:series", "columns:agents", "columns:trails", "columns:tracks",
                "fields:meta"}
    missing = expected - documented.keys()
    if missing:
        sys.exit(f"check_formats: {page} has no table marked {', '.join(sorted(missing))}")

    failures = []
    with tempfile.TemporaryDirectory() as work:
        single = ["--seed", "7", "--steps", "20"]
        run(sim, work, *single, "--summary", "summary.csv", "--csv", "series.csv", "--agents-out", "agents.csv",
            "--trails-out", "trails.csv", "--tracks", "tracks.csv")
        written = {name: header(os.path.join(work, f"{name}.csv")) for name in ("series", "agents", "trails", "tracks")}
        written["results"] = header(os.path.join(work, "summary.csv"))

        # .meta.json in every shape the runner writes it: a single run's, a
        # grid's shard (one axis long enough to be told by its items), a
        # design's, and a merge's.
        run(sim, work, "--seed", "1", "--steps", "2", "--sweep", "threshold=0,90", "--sweep", "agents=-3000:0:1",
            "--shard", "0/3002", "--record-every", "2", "--results", "grid.csv")
        with open(os.path.join(work, "design.csv"), "w") as f:
            f.write("threshold,wiggle\n0,10\n45,20\n")
        run(sim, work, "--seed", "1", "--steps", "2", "--design", "design.csv", "--results", "design-results.csv")
        run(sim, work, "--seed", "1", "--steps", "2", "--sweep", "threshold=0,90", "--shard", "0/2", "--results", "a.csv")
        run(sim, work, "--seed", "1", "--steps", "2", "--sweep", "threshold=0,90", "--shard", "1/2", "--results", "b.csv")
        run(sim, work, "merge", "--out", "merged.csv", "a.csv", "b.csv")
        meta = set()
        fixed = set()
        for name in ("summary.csv", "grid.csv", "design-results.csv", "merged.csv"):
            with open(os.path.join(work, name + ".meta.json"), encoding="utf-8") as f:
                value = json.load(f)
            meta |= fields(value)
            fixed |= set(value.get("plan", {}).get("fixed", {}))
        if written["results"] != header(os.path.join(work, "grid.csv")):
            failures.append("a single run's --summary and a sweep's --results have different headers")

    for name, columns in written.items():
        page_columns = documented[f"columns:{name}"]
        if page_columns != columns:
            failures.append(f"the {name} table lists {page_columns}, the runner writes {columns}")
    page_fields = documented["fields:meta"]
    if len(set(page_fields)) != len(page_fields):
        failures.append("the .meta.json table lists a field twice")
    if set(page_fields) != meta:
        failures.append(f".meta.json: documented but never written: {sorted(set(page_fields) - meta)}; "
                        f"written but not documented: {sorted(meta - set(page_fields))}")
    if not fixed <= set(documented["columns:results"]):
        failures.append(f".meta.json's plan.fixed holds {sorted(fixed - set(documented['columns:results']))}, "
                        "which are no results columns")
    for failure in failures:
        print(f"check_formats: {page}: {failure}", file=sys.stderr)
    if failures:
        sys.exit(1)
    print(f"check_formats: {len(written)} file formats and .meta.json ({len(meta)} fields) as the runner writes them")


if __name__ == "__main__":
    main()
