"""sweep() gives the runner's results table for the same sweep."""
import io
import json
import platform
import os
import re
import signal
import subprocess
import sys
import threading

import numpy as np
import pandas as pd
import pytest
from PIL import Image

import torvella
from conftest import runner_args, ticks_while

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
    err = capfd.readouterr().err
    assert re.search(r"^sweep: 2 runs \(0 done before\) with \d+ jobs in ", err, re.M)
    assert "2/2" in err  # tqdm's bar


def test_other_threads_run_while_a_sweep_runs():
    def sweep():
        torvella.sweep(1, 3000, runs=4, jobs=1, cell_size=1, agents=1000, progress=False)

    # Another thread runs all through the sweep's time.
    assert ticks_while(sweep, spread=True) == 0


# A sweep of a few seconds, a run taking a tenth of one or more.
SLOW = dict(seed=1, steps=1000, runs=24, jobs=1, cell_size=1, agents=1000, progress=False)
RUNS = list(range(SLOW["runs"]))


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
    assert list(rows.run) == RUNS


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
    assert list(result["rows"].run) == RUNS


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


STUDY = dict(seed=7, steps=400, runs=2, jobs=2, threshold=[0, 90], selection=["roulette", "hill"], agents=60)


def _runner_files(runner, kwargs, *extra):
    """The runner's results of a sweep run with the extra options, and its folder."""
    runner.run(runner_args(**kwargs) + ["--results", "r.csv", *extra])
    return pd.read_csv(runner.tmp / "r.csv"), runner.tmp


def _same_rows(got, expected):
    assert list(got.columns) == list(expected.columns)
    pd.testing.assert_frame_equal(got.drop(columns="wall_seconds").reset_index(drop=True),
                                  expected.drop(columns="wall_seconds").reset_index(drop=True))


@pytest.mark.parametrize("every", [1, 75])
def test_series_of_every_run_are_the_runners(runner, every):
    results, series = torvella.sweep(**STUDY, record_every=every, stop_when_frozen=150, progress=False)
    expected, folder = _runner_files(runner, dict(STUDY, stop_when_frozen=150), "--record-every", str(every),
                                     "--series-dir", "series")
    _same_rows(results, expected)
    assert list(series.columns) == ["run", "step", "marked", "trails", "largest_trail", "agents_on_trails",
                                    "total_chemical"]
    for run in range(len(expected)):
        own = series[series.run == run].drop(columns="run").reset_index(drop=True)
        pd.testing.assert_frame_equal(own, pd.read_csv(folder / "series" / f"run-{run:06d}.csv"), check_dtype=False)


def test_kept_runs_are_the_runners(runner):
    results, kept = torvella.sweep(**STUDY, keep_runs=[1, 6], progress=False)
    _, folder = _runner_files(runner, STUDY, "--keep-runs", "1,6", "--keep-dir", "kept")
    assert sorted(kept) == [1, 6]
    for run, state in kept.items():
        base = folder / "kept" / f"run-{run:06d}"
        np.testing.assert_array_equal(state["chemical"], np.loadtxt(f"{base}-chemical.csv", delimiter=",", ndmin=2))
        pd.testing.assert_frame_equal(state["agents"], pd.read_csv(f"{base}-agents.csv"))
        with Image.open(f"{base}.png") as png:
            np.testing.assert_array_equal(state["picture"], np.asarray(png.convert("RGB")))


DESIGN = pd.DataFrame({"threshold": [0, 45, 180], "cell_size": [4, 2, 4], "selection": ["hill", "roulette", "hill"]})


@pytest.mark.parametrize("as_file", [False, True], ids=["dataframe", "csv"])
def test_a_design_gives_the_runners_rows_and_seeds(runner, tmp_path, as_file):
    DESIGN.to_csv(runner.tmp / "design.csv", index=False)
    design = str(runner.tmp / "design.csv") if as_file else DESIGN
    got = torvella.sweep(3, 200, runs=2, design=design, progress=False)
    expected, _ = _runner_files(runner, dict(seed=3, steps=200, runs=2), "--design", "design.csv")
    _same_rows(got, expected)
    assert list(got.seed) == [3 + k for k in range(6)]


def test_provenance_is_the_runners_meta_json(runner):
    got = torvella.sweep(**STUDY, progress=False)
    _, folder = _runner_files(runner, STUDY)
    meta = json.loads((folder / "r.csv.meta.json").read_text())
    for key in ("version", "sweep_identity", "plan", "host"):
        # The same values of the same types (a count is an int, not 8.0).
        assert repr(got.attrs[key]) == repr(meta[key]), key
    # Each records which program asked for it.
    assert meta["program"] == "torvella-sim"
    assert got.attrs["program"] == f"torvella (Python {platform.python_version()})"
    assert got.attrs["sweep_identity"] == got.sweep_id[0]
    assert re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ", got.attrs["date"])


def test_shards_merge_into_the_whole_sweep(tmp_path):
    whole = torvella.sweep(**STUDY, progress=False)
    files = [tmp_path / f"shard{i}.csv" for i in range(3)]
    for i, f in enumerate(files):
        part = torvella.sweep(**STUDY, shard=(i, 3), results=f, progress=False)
        assert list(part.run) == list(range(i, len(whole), 3))
    _same_rows(torvella.merge(*files), whole)
    merged = torvella.merge(*files, out=tmp_path / "all.csv")
    _same_rows(merged, whole)
    # The frame is the file it wrote as pandas reads it, column types too.
    pd.testing.assert_frame_equal(merged, pd.read_csv(tmp_path / "all.csv"))
    assert (tmp_path / "all.csv.meta.json").exists()
    with pytest.raises(ValueError):
        torvella.merge(*files[:2])


def test_a_stopped_sweep_resumes_to_the_whole_sweep(tmp_path):
    results = tmp_path / "r.csv"
    _sigint_in(0.5)
    with pytest.raises(KeyboardInterrupt) as stopped:
        torvella.sweep(**SLOW, results=results)
    finished = len(stopped.value.partial)
    assert 0 < finished < len(RUNS) and not results.exists()
    pd.testing.assert_frame_equal(stopped.value.partial, pd.read_csv(f"{results}.partial"))
    rest = torvella.sweep(**SLOW, results=results, resume=True)
    _same_rows(rest, torvella.sweep(**SLOW))
    _same_rows(pd.read_csv(results), rest)


def test_progress_to_a_callable():
    calls = []
    torvella.sweep(1, 50, runs=6, jobs=1, progress=lambda done, total: calls.append((done, total)))
    assert calls[-1] == (6, 6)
    assert all(total == 6 for _, total in calls)
    assert [done for done, _ in calls] == sorted({done for done, _ in calls})


def test_a_progress_callable_that_raises_stops_the_sweep():
    def stop(done, total):
        if done >= 2:
            raise RuntimeError("enough")

    with pytest.raises(RuntimeError, match="enough") as stopped:
        torvella.sweep(**dict(SLOW, progress=stop))
    assert 2 <= len(stopped.value.partial) < len(RUNS)


def test_progress_without_tqdm_is_a_plain_line():
    script = ("import sys; sys.modules['tqdm'] = None; import torvella; "
              "torvella.sweep(1, 10, runs=3, jobs=1, threshold=[0, 90])")
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    assert "sweep: 6 of 6 runs\n" in done.stderr


def test_a_shard_without_runs_has_the_columns_and_types_of_one_with_runs():
    # Shard 2 of 3 of a two-run sweep holds no run.
    empty = torvella.sweep(1, 10, threshold=[0, 90], shard=(2, 3), progress=False)
    full = torvella.sweep(1, 10, threshold=[0, 90], shard=(0, 3), progress=False)
    assert (len(empty), len(full)) == (0, 1)
    pd.testing.assert_series_equal(empty.dtypes, full.dtypes)
    assert full.dtypes["run"] == np.int64 and full.dtypes["mean_marked"] == np.float64
    assert full.dtypes["sweep_id"] == object


SMALL = dict(seed=1, steps=10, threshold=[0, 30, 60], agents=20, progress=False)


def _pipe(path):
    """A FIFO at path, and its read end, opened without waiting for a writer."""
    os.mkfifo(path)
    return os.open(path, os.O_RDONLY | os.O_NONBLOCK)


def _device(path):
    path.symlink_to("/dev/null")


# Results that cannot be read back: a FIFO (with a reader) and a device.
@pytest.mark.parametrize("make", [_pipe, _device], ids=["fifo", "device"])
def test_rows_sent_to_a_pipe_or_device_are_the_rows_the_sweep_ran(tmp_path, make):
    results = tmp_path / "r.csv"
    reader = make(results)
    got = torvella.sweep(**SMALL, results=results)
    _same_rows(got, torvella.sweep(**SMALL))
    if reader is not None:
        assert len(os.read(reader, 1 << 16).decode().splitlines()) == 1 + len(got)
        os.close(reader)
    # Nothing beside it: no .meta.json, no .partial.
    assert os.listdir(tmp_path) == ["r.csv"]
    with pytest.raises(ValueError, match=r"^resume: '.*r\.csv' is a device or a pipe, which keeps no rows"):
        torvella.sweep(**SMALL, results=results, resume=True)


def test_a_sweep_to_standard_output_as_a_pipe_returns_its_rows():
    script = ("import sys, torvella; "
              f"rows = torvella.sweep(**{SMALL!r}, results='/dev/stdout'); print(len(rows), file=sys.stderr)")
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    assert done.stderr == "3\n"
    assert len(done.stdout.splitlines()) == 4


class _ClosedFile(io.StringIO):
    def __init__(self):
        super().__init__()
        self.close()


# Standard error closed (python 2>&-: sys.stderr is None) or failing to
# write: the bar or the line shows nothing, and the sweep goes on.
@pytest.mark.parametrize("stderr", [None, _ClosedFile], ids=["none", "closed"])
@pytest.mark.parametrize("tqdm", [True, False], ids=["bar", "line"])
def test_progress_that_cannot_be_shown_does_not_stop_the_sweep(monkeypatch, stderr, tqdm):
    if not tqdm:
        monkeypatch.setitem(sys.modules, "tqdm", None)
        monkeypatch.setitem(sys.modules, "tqdm.auto", None)
    monkeypatch.setattr(sys, "stderr", stderr() if stderr else None)
    rows = torvella.sweep(1, 2000, runs=4, jobs=1, cell_size=2, agents=300)
    assert list(rows.run) == [0, 1, 2, 3]
