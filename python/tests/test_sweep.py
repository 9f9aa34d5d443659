"""sweep() gives the runner's results table for the same sweep."""
import os
import re
import signal
import threading

import numpy as np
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


# A sweep that takes a few seconds, and the same in the runner's rows.
SLOW = dict(seed=1, steps=2000, runs=40, jobs=1, progress=False)


def _sigint_in(seconds):
    threading.Timer(seconds, os.kill, (os.getpid(), signal.SIGINT)).start()


def test_ctrl_c_stops_after_the_runs_under_way_and_keeps_the_finished_rows(runner):
    _sigint_in(0.5)
    with pytest.raises(KeyboardInterrupt) as stopped:
        torvella.sweep(**SLOW)
    partial = stopped.value.partial
    expected = runner.sweep(**{k: v for k, v in SLOW.items() if k != "progress"})
    assert list(partial.columns) == list(expected.columns)
    assert 0 < len(partial) < len(expected)
    pd.testing.assert_frame_equal(partial.drop(columns="wall_seconds"),
                                  expected.iloc[:len(partial)].drop(columns="wall_seconds"))
    assert partial.attrs["sweep_identity"] == expected.sweep_id[0]


def _ignored(number, frame):
    pass


# A SIGINT that raises nothing: ignored, or a handler that returns.
@pytest.mark.parametrize("handler", [signal.SIG_IGN, _ignored], ids=["ignored", "handler"])
def test_a_sigint_that_raises_nothing_leaves_the_sweep_whole(handler):
    previous = signal.signal(signal.SIGINT, handler)
    try:
        _sigint_in(0.5)
        rows = torvella.sweep(**SLOW)
    finally:
        signal.signal(signal.SIGINT, previous)
    assert list(rows.run) == list(range(40))


def test_a_sweep_in_a_thread_runs_to_its_end_through_ctrl_c():
    seen, result = [], {}
    previous = signal.signal(signal.SIGINT, lambda number, frame: seen.append(number))
    try:
        other = threading.Thread(target=lambda: result.update(rows=torvella.sweep(**SLOW)))
        other.start()
        _sigint_in(0.5)
        other.join()
    finally:
        signal.signal(signal.SIGINT, previous)
    assert seen == [signal.SIGINT]
    assert list(result["rows"].run) == list(range(40))


# Axes as any iterable: each the same sweep as the list beside it.
ITERABLES = [
    (dict(threshold=np.arange(0, 181, 90)), dict(threshold=[0, 90, 180])),
    (dict(selection=np.array(["roulette", "hill"])), dict(selection=["roulette", "hill"])),
    (dict(agents=(a for a in (10, 20))), dict(agents=[10, 20])),
    (dict(wiggle=range(30, -1, -15)), dict(wiggle=[30, 15, 0])),
    (dict(cell_size=np.int64(2), threshold=(0, 45)), dict(cell_size=2, threshold=[0, 45])),
]


@pytest.mark.parametrize("given,listed", ITERABLES, ids=["arange", "str-array", "generator", "descending", "scalar"])
def test_any_iterable_is_an_axis(given, listed):
    got = torvella.sweep(1, 50, progress=False, **given)
    expected = torvella.sweep(1, 50, progress=False, **listed)
    pd.testing.assert_frame_equal(got.drop(columns="wall_seconds"), expected.drop(columns="wall_seconds"))
