"""sweep() gives the runner's results table for the same sweep."""
import re
import threading
import time

import pandas as pd
import pytest

import torvella

# The same sweep as sweep() keywords and as the runner's options (lists are
# axes, single values hold for every run).
SWEEPS = [
    dict(seed=1, steps=300, runs=2, jobs=2, threshold=range(0, 181, 90), selection=["roulette", "hill"], agents=50),
    dict(seed=4294967290, steps=100, runs=1, jobs=1, cell_size=[1, 3], centres=["one", "ten"], wiggle=[0, 30],
         width=120, height=90),
    dict(seed=3, steps=0, runs=3, agents=[0, -1]),
]


@pytest.mark.parametrize("kwargs", SWEEPS, ids=["threshold-selection", "setup-axes", "no-steps"])
def test_same_rows_as_the_runner(runner, kwargs):
    expected = runner.sweep(**kwargs)
    got = torvella.sweep(**kwargs, progress=False)
    assert list(got.columns) == list(expected.columns)
    pd.testing.assert_frame_equal(got.drop(columns="wall_seconds"), expected.drop(columns="wall_seconds"))


def test_progress_goes_to_standard_error(capfd):
    torvella.sweep(1, 10, threshold=[0, 90], progress=False)
    assert capfd.readouterr().err == ""
    torvella.sweep(1, 10, threshold=[0, 90])
    assert re.search(r"^sweep: 2 runs \(0 done before\) with \d+ jobs in ", capfd.readouterr().err, re.M)


def test_other_threads_run_while_a_sweep_runs():
    ticks, stop = [], threading.Event()

    def tick():
        while not stop.is_set():
            ticks.append(time.monotonic())

    other = threading.Thread(target=tick)
    other.start()
    try:
        start = time.monotonic()
        torvella.sweep(1, 3000, runs=4, jobs=1, cell_size=1, agents=1000, progress=False)
        end = time.monotonic()
    finally:
        stop.set()
        other.join()
    assert sum(start < t < end for t in ticks) > 1000
