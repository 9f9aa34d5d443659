"""sweep() gives the runner's results table for the same sweep."""
import os
import re
import signal
import threading

import pandas as pd
import pytest

import torvella
from conftest import ticks_while

# The same sweep as sweep() keywords and as the runner's options (lists are
# axes, single values hold for every run).
SWEEPS = [
    dict(seed=1, steps=300, runs=2, jobs=2, threshold=range(0, 181, 90), selection=["roulette", "hill"], agents=50),
    dict(seed=4294967290, steps=100, runs=1, jobs=1, cell_size=[1, 3], centres=["one", "ten"], wiggle=[0, 30],
         width=120, height=90),
    dict(seed=3, steps=0, runs=3, agents=[0, -1]),
    dict(seed=5, steps=3000, runs=2, selection=["hill"], average_from=500, stop_when_frozen=200),
]


@pytest.mark.parametrize("kwargs", SWEEPS, ids=["threshold-selection", "setup-axes", "no-steps", "frozen"])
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
    def sweep():
        torvella.sweep(1, 3000, runs=4, jobs=1, cell_size=1, agents=1000, progress=False)

    assert ticks_while(sweep) > 1000


def test_ctrl_c_lets_the_runs_under_way_finish_and_passes_the_signal_on():
    # Python's own handler raises KeyboardInterrupt.
    threading.Timer(1.0, os.kill, (os.getpid(), signal.SIGINT)).start()
    with pytest.raises(KeyboardInterrupt):
        torvella.sweep(1, 5000, runs=2000, jobs=1, progress=False)
    # A handler that does not raise gets the signal, and the complete rows come back.
    seen = []
    previous = signal.signal(signal.SIGINT, lambda number, frame: seen.append(number))
    try:
        threading.Timer(1.0, os.kill, (os.getpid(), signal.SIGINT)).start()
        rows = torvella.sweep(1, 5000, runs=2000, jobs=1, progress=False)
    finally:
        signal.signal(signal.SIGINT, previous)
    assert seen == [signal.SIGINT]
    assert 0 < len(rows) < 2000
    assert list(rows.run) == list(range(len(rows)))
