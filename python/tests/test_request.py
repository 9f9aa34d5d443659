"""sweep() and merge() hand the engine typed values: what they refuse, the
axes they build, and the series and end states they return, against the
runner given the same values as options."""
import io
import json
import subprocess
import sys
import textwrap

import numpy as np
import pandas as pd
import pytest
from PIL import Image

import torvella

# Arguments sweep() refuses, each with the exception and the whole message,
# which names the argument as Python does (never a runner option).
BAD = [
    (ValueError, "threshold: an empty list of values", dict(threshold=[])),
    (ValueError, "wiggle: an empty list of values", dict(wiggle=range(10, 0))),
    (ValueError, "threshold: 200 is out of range; threshold takes a whole number from 0 to 180",
     dict(threshold=np.array([0, 200]))),
    (ValueError, "cell_size: range range(2, 15, 4) reaches 14, out of range; cell_size takes a whole number from 1 "
     "to 10", dict(cell_size=range(2, 15, 4))),
    (ValueError, "selection: 'best' is not accepted; selection takes roulette or hill",
     dict(selection=np.array(["hill", "best"]))),
    (ValueError, "width: unknown name 'width'; it sweeps threshold, wiggle, agents, cell_size, selection, centres",
     dict(width=(100, 200))),
    (ValueError, "stop_when_frozen: unknown name 'stop_when_frozen'; it sweeps threshold, wiggle, agents, cell_size, "
     "selection, centres", dict(stop_when_frozen=[5, 10])),
    (ValueError, "cell_size: a drawing of 3 x 404 pixels holds no whole cell of size 8 (each side needs at least half "
     "a cell)", dict(width=3, cell_size=(n for n in (1, 8)))),
    (ValueError, "the sweep has more than 100000000 runs (runs times the number of values of every swept parameter)",
     dict(runs=10**8, agents=[1, 2])),
    (ValueError, "a sweep needs a seed (not None), so that it can be repeated", dict(seed=None)),
    (ValueError, "seed: '4294967296' is not accepted; it takes a whole number from 0 to 4294967295",
     dict(seed=2**32)),
    (ValueError, "steps: '-1' is not accepted; it takes a whole number from 0 to 2147483647", dict(steps=-1)),
    (ValueError, "jobs: '4097' is not accepted; it takes a whole number from 1 to 4096", dict(jobs=4097)),
    (ValueError, "record_every: '0' is not accepted; it takes a whole number from 1 to 2147483647",
     dict(record_every=0)),
    (ValueError, "average_from 10 leaves no step to average; it must be below steps 10", dict(average_from=10)),
    (ValueError, "keep_runs: run 4 is not in the sweep, whose runs are 0 to 1", dict(keep_runs=range(0, 9, 4))),
    (ValueError, "keep_runs: run -1 is not in the sweep, whose runs are 0 to 1", dict(keep_runs=-1)),
    (ValueError, "shard: '(3, 3)' is not accepted; it takes (i, n), a shard count n of 1 or more and an index i "
     "from 0 to n-1", dict(shard=(3, 3))),
    (ValueError, "resume=True needs the results=FILE to resume", dict(resume=True)),
    (ValueError, "design and swept parameter cannot be combined; put every swept parameter in the design",
     dict(design=pd.DataFrame({"wiggle": [0]}))),
    (ValueError, "design: the columns name 'speed', which is not one of threshold, wiggle, agents, cell_size, "
     "selection, centres", dict(threshold=5, design=pd.DataFrame({"speed": [1]}))),
    (ValueError, "design: the columns name cell_size twice",
     dict(threshold=5, design=pd.DataFrame([[1, 2]], columns=["cell-size", "cell_size"]))),
    (ValueError, "design: row 2, wiggle: 190 is out of range; wiggle takes a whole number from 0 to 180",
     dict(threshold=5, design=pd.DataFrame({"wiggle": [10, 190]}))),
    (ValueError, "design: row 1, wiggle: '4.5' is not a whole number",
     dict(threshold=5, design=pd.DataFrame({"wiggle": [4.5, 10.0]}))),
    (ValueError, "design: row 1, cell_size: 0 is out of range; cell_size takes a whole number from 1 to 10",
     dict(threshold=5, design=pd.DataFrame({"cell_size": [0]}))),
    (ValueError, "design: the table has no rows", dict(threshold=5, design=pd.DataFrame({"wiggle": []}))),
    # A line break or a NUL in a table is shown escaped: a message is one line.
    (ValueError, "design: the columns name 'thres\\x0ahold', which is not one of threshold, wiggle, agents, "
     "cell_size, selection, centres", dict(design=pd.DataFrame({"thres\nhold": [1]}))),
    (ValueError, "design: row 2, threshold: '1\\x002' is not a whole number",
     dict(design=pd.DataFrame({"threshold": ["5", "1\x002"]}))),
    (ValueError, "design: row 1, selection: 'hi\\x0all' is not accepted; selection takes roulette or hill",
     dict(design=pd.DataFrame({"selection": ["hi\nll"]}))),
    (TypeError, "agents must be a whole number (int), not bool", dict(agents=[10, True])),
    (TypeError, "threshold must be a whole number (int), not bool_", dict(threshold=np.bool_(True))),
    (TypeError, "threshold must be a whole number (int), not bool_", dict(threshold=[0, np.bool_(True)])),
    (TypeError, "threshold must be a whole number (int), not float64", dict(threshold=np.array([0.0, 45.0]))),
    (TypeError, "keep_runs must be a whole number (int), not str", dict(keep_runs=["1"])),
    (TypeError, "shard must be a whole number (int), not float", dict(shard=(0, 2.0))),
]


@pytest.mark.parametrize("error,message,given", BAD, ids=[m[:50] for _, m, _ in BAD])
def test_a_bad_argument_is_refused_in_its_python_name(error, message, given):
    call = dict(seed=1, steps=10, threshold=[0, 90], progress=False)
    call.update(given)
    with pytest.raises(error) as refused:
        torvella.sweep(**call)
    assert type(refused.value) is error
    assert str(refused.value) == message
    assert "--" not in message


# Axes as Python holds them, and the same values as the runner's --sweep.
AXES = [
    (dict(threshold=np.arange(0, 181, 60)), ["--sweep", "threshold=0:180:60"]),
    (dict(threshold=range(180, -1, -90), selection=np.array(["hill", "roulette"])),
     ["--sweep", "threshold=180,90,0", "--sweep", "selection=hill,roulette"]),
    (dict(agents=(np.int64(n) for n in (40, 10)), cell_size=np.array(3)),
     ["--sweep", "agents=40,10", "--cell-size", "3"]),
    (dict(wiggle=range(5, 181, 100), centres=("one",), agents=np.int32(30)),
     ["--sweep", "wiggle=5:180:100", "--sweep", "centres=one", "--agents", "30"]),
]


@pytest.mark.parametrize("given,options", AXES, ids=["arange", "descending-words", "generator-0d", "range-word"])
def test_axes_from_python_values_are_the_runners_sweep(runner, given, options):
    got = torvella.sweep(2, 120, runs=2, progress=False, **given)
    done = runner.run(["--seed", "2", "--steps", "120", "--runs", "2", *options])
    expected = pd.read_csv(io.StringIO(done.stdout))
    pd.testing.assert_frame_equal(got.drop(columns="wall_seconds"), expected.drop(columns="wall_seconds"))


SWEEP = dict(seed=11, steps=250, runs=2, jobs=2, threshold=[0, 90], agents=[0, 40])


def test_series_and_kept_states_are_the_runners_files(runner):
    """Every value of the runner's --series-dir and --keep-dir files, of a shard, with the types pandas reads."""
    rows, series, kept = torvella.sweep(**SWEEP, shard=(1, 2), record_every=60, keep_runs=range(0, 8, 3),
                                        progress=False)
    runner.run(["--seed", "11", "--steps", "250", "--runs", "2", "--jobs", "2", "--sweep", "threshold=0,90",
                "--sweep", "agents=0,40", "--shard", "1/2", "--results", "r.csv", "--record-every", "60",
                "--series-dir", "series", "--keep-runs", "0:7:3", "--keep-dir", "kept"])
    folder = runner.tmp
    assert list(rows.run) == [1, 3, 5, 7]
    expected = pd.concat([pd.read_csv(folder / "series" / f"run-{k:06d}.csv").assign(run=k) for k in rows.run],
                         ignore_index=True)
    expected = expected[["run"] + [c for c in expected.columns if c != "run"]]
    pd.testing.assert_frame_equal(series, expected)
    # Only the kept runs of this shard (0, 3, 6 of which 3 is in it).
    assert list(kept) == [3]
    base = folder / "kept" / "run-000003"
    state = kept[3]
    chemical = np.loadtxt(f"{base}-chemical.csv", delimiter=",", dtype=np.int32, ndmin=2)
    assert state["chemical"].dtype == np.int32
    np.testing.assert_array_equal(state["chemical"], chemical)
    pd.testing.assert_frame_equal(state["agents"], pd.read_csv(f"{base}-agents.csv"))
    with Image.open(f"{base}.png") as png:
        picture = np.asarray(png.convert("RGB"))
    assert state["picture"].dtype == np.uint8 and state["picture"].shape == picture.shape
    np.testing.assert_array_equal(state["picture"], picture)


def test_a_kept_world_without_agents_has_an_empty_agents_table_of_the_same_columns():
    _, kept = torvella.sweep(**SWEEP, keep_runs=[0, 1], progress=False)
    empty, full = kept[0]["agents"], kept[1]["agents"]
    assert (len(empty), len(full)) == (0, 40)
    pd.testing.assert_series_equal(empty.dtypes, full.dtypes)


def test_the_results_file_may_not_be_the_design_it_reads(tmp_path):
    design = tmp_path / "d.csv"
    design.write_text("threshold\n0\n90\n")
    for results in (design, f"{tmp_path}/./d.csv"):
        with pytest.raises(ValueError) as refused:
            torvella.sweep(1, 10, design=design, results=results, progress=False)
        shown = "" if results == design else f", as '{results}'"
        assert str(refused.value) == (f"results would overwrite the file design reads ('{design}'{shown}); "
                                      "give it another name")
    assert design.read_text() == "threshold\n0\n90\n"


def test_pictures_need_no_pillow():
    script = textwrap.dedent("""
        import sys
        sys.modules["PIL"] = None
        import numpy, torvella
        _, kept = torvella.sweep(1, 20, keep_runs=0, agents=5, progress=False)
        picture = kept[0]["picture"]
        print(type(picture).__name__, picture.dtype, picture.shape)
        """)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=60)
    assert (done.returncode, done.stdout) == (0, "ndarray uint8 (404, 404, 3)\n"), done.stderr


def test_the_call_is_recorded_as_python_writes_it(tmp_path):
    results = tmp_path / "r.csv"
    got = torvella.sweep(5, 30, threshold=range(0, 181, 90), selection=np.array(["hill"]), agents=20,
                         results=results, progress=False)
    call = ["torvella.sweep", "seed=5", "steps=30", "runs=1", "threshold=range(0, 181, 90)", "selection=['hill']",
            "agents=20", f"results={str(results)!r}"]
    assert got.attrs["command_line"] == call
    meta = json.loads((tmp_path / "r.csv.meta.json").read_text())
    assert meta["command_line"] == call
    assert meta["plan"] == got.attrs["plan"] and meta["sweep_identity"] == got.sweep_id[0]


def test_import_installs_no_signal_handler_and_prints_nothing():
    script = ("import signal; before = signal.getsignal(signal.SIGINT); import torvella; "
              "assert signal.getsignal(signal.SIGINT) is before; "
              "assert all(signal.getsignal(s) is signal.SIG_DFL for s in (signal.SIGTERM, signal.SIGHUP))")
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=60)
    assert (done.returncode, done.stdout, done.stderr) == (0, "", "")


# A NUL would end the name where the system reads it: another file.
NUL_PATHS = [
    ("design", lambda f: torvella.sweep(1, 10, design=f"{f}\0x", progress=False)),
    ("results", lambda f: torvella.sweep(1, 10, threshold=[0, 90], results=f"{f}\0x", progress=False)),
    ("files", lambda f: torvella.merge(f"{f}\0x")),
    ("out", lambda f: torvella.merge(f, out=f"{f}\0x".encode())),
]


@pytest.mark.parametrize("name,call", NUL_PATHS, ids=[n for n, _ in NUL_PATHS])
def test_a_path_with_a_nul_is_refused(tmp_path, name, call):
    # A file there by the name before the NUL, which the call must not take.
    f = tmp_path / "d.csv"
    f.write_text("threshold\n5\n")
    if name in ("files", "out"):
        torvella.sweep(1, 10, threshold=[0, 90], results=f, progress=False)
    before = sorted(p.name for p in tmp_path.iterdir())
    with pytest.raises(ValueError) as refused:
        call(f)
    assert str(refused.value) == f"{name}: a path cannot hold a NUL character ('{f}\\x00x')"
    assert sorted(p.name for p in tmp_path.iterdir()) == before


def test_merge_refuses_in_python_names(tmp_path):
    files = [tmp_path / f"s{i}.csv" for i in range(2)]
    for i, f in enumerate(files):
        torvella.sweep(1, 10, threshold=[0, 90, 180], shard=(i, 2), results=f, progress=False)
    with pytest.raises(ValueError, match="^out: '' is not accepted; it takes a file name$"):
        torvella.merge(*files, out="")
    with pytest.raises(ValueError, match=r"^run 1 of 3 is missing$"):
        torvella.merge(files[0])
    merged = torvella.merge(*files, out=tmp_path / "all.csv")
    assert list(merged.run) == [0, 1, 2]
    meta = json.loads((tmp_path / "all.csv.meta.json").read_text())
    assert meta["command_line"] == ["torvella.merge", repr(str(files[0])), repr(str(files[1])),
                                    f"out={str(tmp_path / 'all.csv')!r}"]
