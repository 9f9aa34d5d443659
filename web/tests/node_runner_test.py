#!/usr/bin/python3
"""The runner under Node.js keeps the native runner's promises about files:

  - a stop signal ends it at a clean point with 128 + the signal, its
    temporaries removed and the files it was replacing unchanged;
  - running out of memory, or dying where it stands, leaves no temporary
    either;
  - a sweep that would need a lock on its results file (which Node.js
    cannot take) is refused before anything is written.

  node_runner_test.py --runner build/web/torvella-sim.js
"""
import argparse
import glob
import os
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
failures = []


def check(ok, what):
    print(("ok     " if ok else "FAILED ") + what, flush=True)
    if not ok:
        failures.append(what)


def temporaries(folder):
    return sorted(os.path.basename(p) for p in glob.glob(os.path.join(folder, ".*.tmp-*")))


def fresh_folder(root, name):
    folder = os.path.join(root, name)
    os.makedirs(folder)
    with open(os.path.join(folder, "keep.csv"), "w") as f:
        f.write("the old series\n")
    return folder


def unchanged(folder):
    with open(os.path.join(folder, "keep.csv")) as f:
        return f.read() == "the old series\n" and not os.path.exists(os.path.join(folder, "world.png"))


# A long run writing over keep.csv and a new world.png.
LONG_RUN = ["--seed", "1", "--steps", "100000", "--agents", "20000", "--csv", "keep.csv", "--png", "world.png"]


def stopped_by_signals(runner, root):
    for name, status in [("SIGINT", 130), ("SIGTERM", 143), ("SIGHUP", 129)]:
        folder = fresh_folder(root, name)
        p = subprocess.Popen(["node", runner, *LONG_RUN], cwd=folder, stderr=subprocess.PIPE)
        end = time.monotonic() + 30
        while len(temporaries(folder)) < 2 and time.monotonic() < end and p.poll() is None:
            time.sleep(0.05)
        made = temporaries(folder)
        # Well into the steps.
        time.sleep(0.5)
        p.send_signal(getattr(signal, name))
        try:
            err = p.communicate(timeout=20)[1].decode()
        except subprocess.TimeoutExpired:
            p.kill()
            err = p.communicate()[1].decode()
        last = err.strip().split("\r")[-1].strip().splitlines()[-1] if err.strip() else ""
        check(len(made) == 2 and p.returncode == status and f"stopped by {name}" in last and
              not temporaries(folder) and unchanged(folder),
              f"{name} mid-run: status {p.returncode} (want {status}), temporaries {made} while running and "
              f"{temporaries(folder)} after, old file kept: {unchanged(folder)}; said: {last!r}")


def out_of_memory(runner, root):
    # 4096 pages of 64 KiB: the WebAssembly memory may grow to 256 MiB, which
    # a world of 4000 x 4000 cells does not fit in.
    big = ["--seed", "1", "--width", "4000", "--height", "4000", "--steps", "3"]
    cases = [
        ("a run out of memory", ["--cell-size", "1", "--csv", "keep.csv", "--png", "world.png"],
         "torvella-sim: out of memory", None),
        # The sweep's own handler names the run; the run before it is written.
        ("a sweep's run out of memory", ["--sweep", "cell-size=4,1", "--jobs", "1", "--results", "-"],
         "torvella-sim: out of memory in run 1: a world of 4000 x 4000 pixels in cells of 1", "\n0,2,"),
    ]
    for what, extra, said, written in cases:
        folder = fresh_folder(root, what.replace(" ", "-").replace("'", ""))
        r = subprocess.run(["node", "--wasm-max-mem-pages=4096", runner, *big, *extra], cwd=folder,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        err = r.stderr.decode()
        out = r.stdout.decode()
        check(r.returncode == 1 and said in err and (written is None or written in out) and
              not temporaries(folder) and unchanged(folder),
              f"{what}: status {r.returncode}, temporaries {temporaries(folder)}, old file kept: "
              f"{unchanged(folder)}; said: {err.strip()[-240:]!r}")


def crashed(runner, root):
    folder = fresh_folder(root, "crash")
    r = subprocess.run(["node", "-r", os.path.join(HERE, "fail_writes.js"), runner, "--seed", "1", "--steps", "20000",
                        "--csv", "keep.csv", "--png", "world.png"], cwd=folder, stderr=subprocess.PIPE, timeout=120)
    check(r.returncode != 0 and not temporaries(folder) and unchanged(folder),
          f"a runner dying mid-run: status {r.returncode}, temporaries {temporaries(folder)}, "
          f"old file kept: {unchanged(folder)}")


def sweeps_refused(runner, root):
    sweep = ["--seed", "3", "--steps", "20", "--sweep", "threshold=0,90", "--jobs", "1"]
    # What a stopped sweep leaves: the header and its first run's row.
    rows = subprocess.run(["node", runner, *sweep, "--results", "-"], stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, timeout=60, check=True).stdout.decode()
    stopped = "".join(rows.splitlines(keepends=True)[:2])
    for what, extra, before in [("a sweep into a results file", [], None),
                                ("a resume of a stopped sweep", ["--resume"], stopped)]:
        folder = os.path.join(root, "sweep" + str(len(extra)))
        os.makedirs(folder)
        if before is not None:
            with open(os.path.join(folder, "r.csv.partial"), "w") as f:
                f.write(before)
        r = subprocess.run(["node", runner, *sweep, "--results", "r.csv", *extra], cwd=folder,
                           stderr=subprocess.PIPE, timeout=60)
        err = r.stderr.decode()
        left = sorted(os.listdir(folder))
        partial = os.path.join(folder, "r.csv.partial")
        kept = before is None or (os.path.exists(partial) and open(partial).read() == before)
        check(r.returncode == 1 and "native torvella-sim" in err and
              left == ([] if before is None else ["r.csv.partial"]) and kept,
              f"{what} is refused before anything is written: status {r.returncode}, files {left}; said: "
              f"{err.strip()!r}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runner", required=True)
    a = ap.parse_args()
    runner = os.path.abspath(a.runner)
    with tempfile.TemporaryDirectory(prefix="torvella-node-") as root:
        stopped_by_signals(runner, root)
        out_of_memory(runner, root)
        crashed(runner, root)
        sweeps_refused(runner, root)
    if failures:
        print(f"{len(failures)} check(s) failed", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
