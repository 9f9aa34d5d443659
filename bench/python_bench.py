#!/usr/bin/python3
"""Python against the runner: stepping one world, and a sweep (also on a
Dask LocalCluster where python3-distributed is installed).

    PYTHONPATH=build/python /usr/bin/python3 bench/python_bench.py build/sim/torvella-sim [REPEATS]

Stepping: the runner's whole-process figure (steps / the process's wall
time, set-up included) for a world of cell size 1 with 1,000 agents, and
the same world built and stepped from Python, with and without pictures
(the runner with and without --png). Sweep: the same sweep by the runner
and by torvella.sweep with the same --jobs. Each figure is the median of
REPEATS (default 5) runs, the contenders taking turns. Other load on the
machine shows up directly in every figure.
"""
import statistics
import subprocess
import sys
import time

import torvella

STEPS = 20000
WORLD = dict(seed=1, cell_size=1, agents=1000)
SWEEP = dict(seed=1, steps=2000, runs=4, jobs=2, threshold=range(0, 181, 15), selection=["roulette", "hill"])


def runner_seconds(sim, args):
    start = time.perf_counter()
    subprocess.run([sim, *args], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def python_step_seconds(pictures):
    start = time.perf_counter()
    w = torvella.World(**WORLD, pictures=pictures)
    built = time.perf_counter()
    w.step(STEPS)
    if pictures:
        w.picture()
    return time.perf_counter() - start, time.perf_counter() - built


def main():
    sim = sys.argv[1]
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    world_args = ["--seed", "1", "--cell-size", "1", "--agents", "1000", "--steps", str(STEPS)]
    for pictures, extra in ((False, []), (True, ["--png", "/dev/null"])):
        runner, whole, loop = [], [], []
        for _ in range(repeats):
            runner.append(runner_seconds(sim, world_args + extra))
            w, s = python_step_seconds(pictures)
            whole.append(w)
            loop.append(s)
        r, p, q = (STEPS / statistics.median(x) for x in (runner, whole, loop))
        print(f"cell size 1, 1,000 agents, {STEPS} steps, {'with' if pictures else 'no'} picture: "
              f"runner {r:,.0f} steps/s; Python world+steps {p:,.0f} steps/s ({r / p - 1:+.1%} time), "
              f"step() alone {q:,.0f} steps/s ({r / q - 1:+.1%} time)")

    sweep_args = ["--seed", "1", "--steps", "2000", "--runs", "4", "--jobs", "2", "--sweep", "threshold=0:180:15",
                  "--sweep", "selection=roulette,hill", "--results", "/dev/null"]
    runner, python = [], []
    for _ in range(repeats):
        runner.append(runner_seconds(sim, sweep_args))
        start = time.perf_counter()
        torvella.sweep(**SWEEP, progress=False)
        python.append(time.perf_counter() - start)
    r, p = statistics.median(runner), statistics.median(python)
    print(f"sweep of 104 runs of 2000 steps, 2 jobs: runner {r:.2f} s, Python {p:.2f} s ({p / r - 1:+.1%})")

    # The same sweep on a Dask cluster of two single-thread worker
    # processes against the local sweep with two jobs.
    try:
        import distributed
    except ImportError:
        distributed = None
    # Twice: the sweep above, and the same with five times the steps, since
    # a cluster's cost is mostly a fixed one per sweep.
    if distributed is not None:
        with distributed.LocalCluster(n_workers=2, threads_per_worker=1, dashboard_address=None) as cluster, \
                distributed.Client(cluster) as client:
            for steps in (SWEEP["steps"], 5 * SWEEP["steps"]):
                local, dask = [], []
                for _ in range(repeats):
                    start = time.perf_counter()
                    torvella.sweep(**dict(SWEEP, steps=steps), progress=False)
                    local.append(time.perf_counter() - start)
                    start = time.perf_counter()
                    torvella.sweep(**dict(SWEEP, steps=steps, jobs=None), client=client, progress=False)
                    dask.append(time.perf_counter() - start)
                l, d = statistics.median(local), statistics.median(dask)
                print(f"sweep of 104 runs of {steps} steps: local 2 jobs {l:.2f} s, "
                      f"Dask LocalCluster 2 workers {d:.2f} s ({d / l - 1:+.1%})")

    # Reading w.series after many steps: a view, whatever the length.
    w = torvella.World(seed=1, pictures=False)
    w.step(200_000)
    reads = 10_000
    start = time.perf_counter()
    for _ in range(reads):
        w.series
    print(f"w.series after 200,000 steps: {(time.perf_counter() - start) / reads * 1e6:.1f} µs per access")


if __name__ == "__main__":
    main()
