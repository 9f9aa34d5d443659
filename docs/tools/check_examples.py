#!/usr/bin/python3
"""Runs the examples the manual and the README show, so that they keep working.

    check_examples.py SOURCE-DIR BUILD-DIR PAGE-OR-FOLDER...

A fenced code block whose language is followed by the word `example` is
run; other blocks are only shown.

    ```sh example         bash -e runs it; it must succeed
    ```python example     /usr/bin/python3 runs it; it must succeed
    ```console example    every line starting "$ " is a command (a line
                          ending in a backslash goes on on the next); the
                          lines up to the next command are what it must
                          print, standard output and error together as a
                          terminal shows them

The examples of one page run in order in one scratch folder, so that a
later one can read what an earlier one wrote. The folder holds links to
the source tree's build/ (BUILD-DIR), examples/ and python/, so that a
command written as from the source tree works; the build's torvella-sim
is first on the PATH, its Python module on PYTHONPATH (TORVELLA_PYTHON_DIR),
and matplotlib draws to no screen. Exits 1, naming the page and the line
of every example that failed.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

TIMEOUT = 300
FENCE = re.compile(r"^(`{3,})(\S*)(.*)$")


def examples(path):
    """(line, language, text) of every example block in a Markdown file."""
    found = []
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    i = 0
    while i < len(lines):
        m = FENCE.match(lines[i])
        if not m:
            i += 1
            continue
        fence, language, rest = m.groups()
        start = i + 1
        i += 1
        while i < len(lines) and not lines[i].startswith(fence):
            i += 1
        if "example" in rest.split():
            found.append((start, language, "\n".join(lines[start:i]) + "\n"))
        i += 1
    return found


def console_steps(text):
    """(command, expected output) pairs of a console example."""
    steps = []
    lines = text.splitlines()
    i = 0
    while i < len(lines):
        if not lines[i].startswith("$ "):
            raise ValueError(f"a console example's line {lines[i]!r} is neither a command nor its output")
        command = lines[i][2:]
        while command.endswith("\\") and i + 1 < len(lines):
            i += 1
            command = command[:-1] + "\n" + lines[i]
        i += 1
        output = []
        while i < len(lines) and not lines[i].startswith("$ "):
            output.append(lines[i])
            i += 1
        steps.append((command, output))
    return steps


def run(argv, work, env, stdin=None):
    return subprocess.run(argv, cwd=work, env=env, input=stdin, text=True, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, timeout=TIMEOUT)


def check_page(path, source, build, env):
    failures = []
    blocks = examples(path)
    if not blocks:
        return 0, failures
    with tempfile.TemporaryDirectory(prefix="torvella-example-") as work:
        os.symlink(build, os.path.join(work, "build"))
        for name in ("examples", "python"):
            os.symlink(os.path.join(source, name), os.path.join(work, name))
        for line, language, text in blocks:
            where = f"{path}:{line}"
            try:
                if language == "sh":
                    done = run(["bash", "-e", "-o", "pipefail", "-c", text], work, env)
                    if done.returncode != 0:
                        failures.append(f"{where}: the example ended with status {done.returncode}:\n{done.stdout}")
                elif language == "python":
                    done = run(["/usr/bin/python3", "-"], work, env, stdin=text)
                    if done.returncode != 0:
                        failures.append(f"{where}: the example ended with status {done.returncode}:\n{done.stdout}")
                elif language == "console":
                    for command, expected in console_steps(text):
                        done = run(["bash", "-o", "pipefail", "-c", command], work, env)
                        said = done.stdout.rstrip("\n").split("\n") if done.stdout.strip() else []
                        if [s.rstrip() for s in said] != [e.rstrip() for e in expected]:
                            failures.append(f"{where}: $ {command}\n  the page shows:\n    " +
                                            "\n    ".join(expected) + "\n  it printed:\n    " + "\n    ".join(said))
                else:
                    failures.append(f"{where}: no way to run an example in '{language}'")
            except subprocess.TimeoutExpired:
                failures.append(f"{where}: the example took longer than {TIMEOUT} s")
            except ValueError as e:
                failures.append(f"{where}: {e}")
    return len(blocks), failures


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    source, build = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    pages = []
    for arg in sys.argv[3:]:
        if os.path.isdir(arg):
            for folder, dirs, files in os.walk(arg):
                dirs[:] = sorted(d for d in dirs if d != "tools")
                pages += [os.path.join(folder, f) for f in sorted(files) if f.endswith(".md")]
        else:
            pages.append(arg)

    with tempfile.TemporaryDirectory(prefix="torvella-example-bin-") as bin_dir:
        sim = os.path.join(build, "sim", "torvella-sim")
        if not os.access(sim, os.X_OK):
            sys.exit(f"check_examples: {sim} is not built")
        os.symlink(sim, os.path.join(bin_dir, "torvella-sim"))
        env = dict(os.environ)
        env["PATH"] = bin_dir + os.pathsep + env.get("PATH", "")
        env["PYTHONPATH"] = os.environ.get("TORVELLA_PYTHON_DIR", os.path.join(build, "python"))
        env["PYTHONDONTWRITEBYTECODE"] = "1"
        env["MPLBACKEND"] = "Agg"
        env.pop("DISPLAY", None)
        count = 0
        failures = []
        for page in pages:
            n, failed = check_page(page, source, build, env)
            count += n
            failures += failed
    for failure in failures:
        print(f"check_examples: {failure}", file=sys.stderr)
    if failures:
        print(f"check_examples: {len(failures)} of the examples failed", file=sys.stderr)
        sys.exit(1)
    if count == 0:
        sys.exit("check_examples: no example found; the pages mark theirs with ```sh example and the like")
    print(f"check_examples: all {count} examples in {len(pages)} pages ran as shown")


if __name__ == "__main__":
    main()
