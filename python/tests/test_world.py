"""A World from Python is the runner's world: same series, agents, chemical and picture."""
import ast
import copy
import gc
import inspect
import io
import os
import pathlib
import pickle
import signal
import subprocess
import sys
import textwrap
import threading
import time

import numpy as np
import pandas as pd
import pytest
from PIL import Image

import torvella
from conftest import ticks_while

# seed, world arguments, steps. Odd cell sizes overlap neighbouring squares,
# cell size 1 has no squares at all, a drawing need not be square.
CONFIGURATIONS = [
    (1, {}, 300),
    (7, dict(cell_size=2, agents=500, selection="hill", threshold=60, wiggle=20), 300),
    (3, dict(cell_size=1, agents=1000, centres="one", threshold=90), 150),
    (11, dict(cell_size=3, width=200, height=151, agents=60, threshold=0, wiggle=180), 200),
    (4294967295, dict(cell_size=10, width=95, height=33, agents=-5), 20),
]


def test_version_is_the_projects():
    assert torvella.__version__ == os.environ["TORVELLA_VERSION"]


@pytest.mark.parametrize("seed,world,steps", CONFIGURATIONS, ids=[str(c[0]) for c in CONFIGURATIONS])
def test_same_world_as_the_runner(runner, seed, world, steps):
    series, agents, chemical, picture = runner.single(steps, seed=seed, **world)
    w = torvella.World(seed, **world)
    w.step(steps // 3)
    w.step(steps - steps // 3)
    assert w.steps == steps
    np.testing.assert_array_equal(w.series, series.marked.to_numpy())
    assert w.marked == series.marked.iloc[-1]
    assert list(w.agents) == list(agents.columns[1:])
    for column, values in w.agents.items():
        np.testing.assert_array_equal(values, agents[column].to_numpy(), err_msg=column)
    assert w.chemical.shape == (w.rows, w.cols) == chemical.shape
    np.testing.assert_array_equal(w.chemical, chemical)
    np.testing.assert_array_equal(w.picture(), picture)


def test_chemical_read_by_a_handler_during_a_long_call_holds_levels():
    # A signal handler runs between two steps of a call, where the world may
    # be lowering its marked cells lazily: what it reads are the levels, at
    # most the cap and the deposits of one step's 100 agents.
    w = torvella.World(6)
    seen = []
    old = signal.signal(signal.SIGALRM, lambda *_: seen.append(int(np.array(w.chemical).max())))
    try:
        signal.setitimer(signal.ITIMER_REAL, 0.1)
        w.step(100_000)
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, old)
    assert len(seen) == 1
    assert 1 < seen[0] <= 255 + 20 * 100


def test_a_world_without_pictures_steps_the_same():
    drawn, plain = torvella.World(5, cell_size=2), torvella.World(5, cell_size=2, pictures=False)
    drawn.step(200)
    plain.step(200)
    np.testing.assert_array_equal(drawn.series, plain.series)
    np.testing.assert_array_equal(drawn.chemical, plain.chemical)


def test_chemical_is_a_live_read_only_view():
    w = torvella.World(2, cell_size=2)
    view = w.chemical
    w.step(50)
    before = view.copy()
    w.step()
    # The same memory, already holding the new step without being fetched again.
    assert np.shares_memory(view, w.chemical)
    np.testing.assert_array_equal(view, np.array(w.chemical))
    assert not np.array_equal(view, before)
    assert not view.flags.writeable and not view.flags.owndata
    with pytest.raises(ValueError):
        view[0, 0] = 9
    # The view keeps its world alive.
    orphan = torvella.World(2, cell_size=2).chemical
    gc.collect()
    assert orphan.shape == (202, 202) and orphan.sum() == 202 * 202


def test_controls_change_from_the_next_step():
    changed, kept = torvella.World(9), torvella.World(9)
    for w in (changed, kept):
        w.step(100)
    changed.threshold, changed.wiggle, changed.selection = 120, 45, "hill"
    assert (changed.threshold, changed.wiggle, changed.selection) == (120, 45, "hill")
    for w in (changed, kept):
        w.step(100)
    np.testing.assert_array_equal(changed.series[:101], kept.series[:101])
    assert not np.array_equal(changed.series[101:], kept.series[101:])


# button, pixel, the cell (column, row) it hits or None off the grid, chemical there after.
PAINTS = [
    ("left", (41, 18), (10, 4), 255),
    ("left", (1, 1), (0, 0), 255),       # 1/4 rounds to column 0
    ("left", (402, 402), (100, 100), 255),  # 100.5 rounds half to even, to the last cell
    ("left", (405, 8), None, None),      # 101.25 rounds to 101, one past the last
    ("left", (-2, 5), (0, 1), 255),      # -0.5 rounds half to even, to 0
    ("left", (-3, 5), None, None),
    ("left", (2**70, 0), None, None),
    ("right", (41, 18), (10, 4), 1),
]


@pytest.mark.parametrize("button,pixel,cell,after", PAINTS)
def test_paint_as_the_mouse_does(button, pixel, cell, after):
    w = torvella.World(3)
    w.step(30)
    w.paint(44, 16, "left")  # raises cell (11, 4), which the right button lowers again
    w.paint(41, 18, "left")
    before = np.array(w.chemical)
    w.paint(*pixel, button=button)
    expected = before.copy()
    if cell is not None:
        expected[cell[1], cell[0]] = after
    np.testing.assert_array_equal(w.chemical, expected)


def test_other_threads_run_while_a_world_steps():
    w = torvella.World(1, cell_size=1, agents=2000, pictures=False)
    # Another thread runs all through the step's time, not only at its ends:
    # every tenth of it holds a tick.
    assert ticks_while(lambda: w.step(5000), spread=True) == 0


# What a World that __new__ made without __init__ refuses; none of it may crash.
UNBUILT = {
    "steps": lambda w: w.steps, "chemical": lambda w: w.chemical, "series": lambda w: w.series,
    "agents": lambda w: w.agents, "step": lambda w: w.step(), "picture": lambda w: w.picture(),
    "measures": lambda w: w.measures(), "paint": lambda w: w.paint(1, 1), "cols": lambda w: w.cols,
    "set threshold": lambda w: setattr(w, "threshold", 5), "pickle": lambda w: pickle.dumps(w),
}


@pytest.mark.parametrize("use", UNBUILT.values(), ids=UNBUILT.keys())
def test_a_world_never_set_up_is_refused(use):
    w = torvella.World.__new__(torvella.World)
    with pytest.raises(TypeError, match="never set up"):
        use(w)
    assert repr(w) == "<torvella.World, not set up>"
    # __init__ still builds it afterwards.
    w.__init__(5, pictures=False)
    w.step(20)
    np.testing.assert_array_equal(w.series, _stepped(5, 20).series)


def _stepped(seed, steps, **world):
    w = torvella.World(seed, pictures=False, **world)
    w.step(steps)
    return w


def test_a_second_init_is_refused_and_changes_nothing():
    w = _stepped(3, 40)
    with pytest.raises(TypeError, match="builds a world once"):
        w.__init__(4, agents=7)
    assert (w.seed, w.steps, len(w.agents["grid_x"])) == (3, 40, 100)
    w.step(10)
    np.testing.assert_array_equal(w.series, _stepped(3, 50).series)


def test_waiting_for_a_world_another_thread_steps_ends_with_ctrl_c():
    w = torvella.World(1, cell_size=1, agents=2000, pictures=False)
    stepper = threading.Thread(target=w.step, args=(15000,))
    stepper.start()
    try:
        time.sleep(0.2)  # the stepping thread has the world by then
        threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT)).start()
        with pytest.raises(KeyboardInterrupt):
            w.threshold = 90
        # Raised while the other thread still had the world.
        assert stepper.is_alive()
    finally:
        stepper.join()
    assert (w.steps, w.threshold) == (15000, 25)


def test_a_clock_seed_is_the_one_drawn():
    w = torvella.World(None, pictures=False)
    assert isinstance(w.seed, int) and 0 <= w.seed < 2**32
    w.step(100)
    np.testing.assert_array_equal(w.series, _stepped(w.seed, 100).series)


def test_a_world_of_no_arguments_has_the_defaults_and_a_clock_seed():
    w = torvella.World()
    defaults = {name: p.default for name, p in inspect.signature(torvella.World).parameters.items()}
    assert defaults.pop("seed") is None and defaults.pop("pictures") is True and defaults.pop("record_every") is None
    shown = {name: getattr(w, name) for name in defaults if name != "agents"}
    assert shown == {name: defaults[name] for name in shown}
    assert len(w.agents["kind"]) == defaults["agents"]
    w.step(50)
    np.testing.assert_array_equal(w.series, _stepped(w.seed, 50).series)


# The seed and the world's parameters by position or by keyword.
SAME_WORLDS = [
    ((7, 200, 2), {}, dict(seed=7, agents=200, cell_size=2)),
    ((7,), dict(cell_size=2, agents=200), dict(seed=7, agents=200, cell_size=2)),
    ((3, 100, 4, "one"), dict(selection="hill"), dict(seed=3, centres="one", selection="hill")),
]


@pytest.mark.parametrize("args,keywords,same", SAME_WORLDS)
def test_arguments_by_position_or_keyword_build_the_same_world(args, keywords, same):
    a, b = torvella.World(*args, **keywords), torvella.World(**same)
    a.step(40)
    b.step(40)
    assert repr(a) == repr(b)
    np.testing.assert_array_equal(a.chemical, b.chemical)


def test_ctrl_c_stops_a_long_step_between_two_steps():
    w = torvella.World(1, pictures=False)
    threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT)).start()
    with pytest.raises(KeyboardInterrupt):
        w.step(2**31 - 1)
    assert 0 < w.steps < 2**31 - 1
    assert len(w.series) == w.steps
    w.step()
    assert w.steps == len(w.series)


@pytest.mark.parametrize("seed,world,steps", CONFIGURATIONS[:4], ids=[str(c[0]) for c in CONFIGURATIONS[:4]])
def test_measures_are_the_runners_last_series_row(runner, seed, world, steps):
    series, *_ = runner.single(steps, seed=seed, **world)
    w = torvella.World(seed, **world)
    w.step(steps)
    last = series.iloc[-1]
    assert w.measures() == {name: last[name] for name in
                            ("marked", "trails", "largest_trail", "agents_on_trails", "total_chemical")}


def test_geometry_and_repr():
    w = torvella.World(12, cell_size=3, width=200, height=151, centres="one", threshold=40, selection="hill")
    w.step(7)
    assert (w.cell_size, w.width, w.height, w.centres, w.cols, w.rows) == (3, 200, 151, "one", w.cols, w.rows)
    assert w.chemical.shape == (w.rows, w.cols)
    assert repr(w) == (f"<torvella.World seed=12, 200 x 151 pixels, {w.cols} x {w.rows} cells of 3, 100 agents, "
                       "centres=one, threshold=40, wiggle=0, selection=hill, step 7>")


def test_repr_png_is_the_picture():
    w = torvella.World(2, cell_size=2)
    w.step(40)
    with Image.open(io.BytesIO(w._repr_png_())) as png:
        np.testing.assert_array_equal(np.asarray(png.convert("RGB")), w.picture())
    assert torvella.World(2, pictures=False)._repr_png_() is None


@pytest.mark.parametrize("cell", [(0, 0), (10, 4), (100, 100)])
def test_painting_a_cell_is_painting_its_pixel(cell):
    by_cell, by_pixel = torvella.World(3), torvella.World(3)
    by_cell.paint_cell(*cell)
    by_pixel.paint(cell[0] * 4, cell[1] * 4)
    assert by_cell.chemical[cell[1], cell[0]] == 255
    np.testing.assert_array_equal(by_cell.chemical, by_pixel.chemical)
    by_cell.paint_cell(*cell, button="right")
    assert by_cell.chemical[cell[1], cell[0]] == 1


COPIES = {"pickle": lambda w: pickle.loads(pickle.dumps(w)), "deepcopy": copy.deepcopy, "copy": copy.copy}


@pytest.mark.parametrize("pictures", [True, False])
@pytest.mark.parametrize("make", COPIES.values(), ids=COPIES.keys())
def test_a_copy_goes_on_exactly_as_the_original(make, pictures):
    w = torvella.World(None, cell_size=2, agents=300, pictures=pictures)
    w.step(60)
    w.threshold, w.selection = 90, "hill"
    w.paint(41, 18)
    w.paint_cell(7, 9, "right")
    w.step(25)
    w.wiggle = 30
    other = make(w)
    assert repr(other) == repr(w)
    for world in (w, other):
        world.step(150)
    np.testing.assert_array_equal(other.series, w.series)
    np.testing.assert_array_equal(other.chemical, w.chemical)
    for column, values in w.agents.items():
        np.testing.assert_array_equal(other.agents[column], values)
    if pictures:
        np.testing.assert_array_equal(other.picture(), w.picture())


# Every control and keyword World() takes, given a value other than its
# default: a copy is built with them all, not with the defaults.
BUILT_WITH = [
    dict(threshold=40), dict(wiggle=30), dict(selection="hill"), dict(threshold=40, selection="hill", wiggle=10),
    dict(agents=250, centres="one", width=300, height=220), dict(record_every=7), dict(pictures=False),
]


@pytest.mark.parametrize("built_with", BUILT_WITH, ids=lambda k: ",".join(k))
@pytest.mark.parametrize("make", COPIES.values(), ids=COPIES.keys())
def test_a_copy_keeps_what_the_world_was_built_with(make, built_with):
    w = torvella.World(12, cell_size=2, **{"agents": 300, **built_with})
    w.step(3)
    other = make(w)
    assert repr(other) == repr(w)
    assert (other.threshold, other.wiggle, other.selection) == (w.threshold, w.wiggle, w.selection)
    for world in (w, other):
        world.step(200)
    assert repr(other) == repr(w)
    np.testing.assert_array_equal(other.series, w.series)
    np.testing.assert_array_equal(other.chemical, w.chemical)
    if "record_every" in built_with:
        pd.testing.assert_frame_equal(other.history, w.history)
    assert (other._repr_png_() is None) == (w._repr_png_() is None)


def test_series_is_not_copied_and_views_stay_as_they_were():
    w = torvella.World(4, pictures=False)
    w.step(5000)
    first = w.series
    assert np.shares_memory(first, w.series)
    assert not first.flags.writeable
    kept = first.copy()
    w.step(10000)  # grows the buffer past the view's
    np.testing.assert_array_equal(first, kept)
    np.testing.assert_array_equal(w.series[:5000], kept)
    assert len(w.series) == 15000


def test_stepping_keeps_only_the_series_four_bytes_a_step():
    # In a child, whose peak memory can be set back to what it holds now
    # (Linux's clear_refs), so that the peak measured is the stepping's.
    # 2**23 + 1 steps just pass a doubling of the series' room.
    script = textwrap.dedent("""
        import numpy, torvella
        w = torvella.World(1, agents=1, width=20, height=20, cell_size=10, pictures=False)
        def status(field):
            for line in open("/proc/self/status"):
                if line.startswith(field):
                    return int(line.split()[1]) * 1024
        with open("/proc/self/clear_refs", "w") as refs:
            refs.write("5")
        before = status("VmRSS:")
        steps = 2**23 + 1
        w.step(steps)
        assert len(w.series) == steps
        print((status("VmHWM:") - before) / steps, (status("VmRSS:") - before) / steps)
        """)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    peak, kept = map(float, done.stdout.split())
    # The series' int32 counts, and not room for as many again.
    assert peak < 6 and kept < 6, (peak, kept)


def _stub_parameters():
    """Parameter names of World.__init__, sweep and merge in torvella.pyi beside the module."""
    stub = pathlib.Path(torvella.__file__).with_name("torvella.pyi")
    tree = ast.parse(stub.read_text())
    found = {}
    for node in ast.walk(tree):
        if isinstance(node, ast.FunctionDef) and node.name in ("__init__", "sweep", "merge"):
            a = node.args
            names = [p.arg for p in a.posonlyargs + a.args + ([a.vararg] if a.vararg else []) + a.kwonlyargs]
            found[node.name] = [n for n in names if n != "self"]
    return found


@pytest.mark.parametrize("name,function", [("__init__", torvella.World), ("sweep", torvella.sweep),
                                           ("merge", torvella.merge)])
def test_signatures_are_readable_and_the_stub_agrees(name, function):
    parameters = [p for p in inspect.signature(function).parameters.values() if p.kind != p.VAR_KEYWORD]
    assert parameters, name
    stub = _stub_parameters()[name]
    # The stub names every parameter inspect sees (and, for sweep, the
    # swept parameters that **parameters takes).
    assert [p.name for p in parameters] == stub[:len(parameters)]
    if name == "sweep":
        assert set(stub[len(parameters):]) == {"agents", "cell_size", "centres", "width", "height", "threshold",
                                               "wiggle", "selection"}
    for p in parameters:
        if p.default is not p.empty:
            assert p.default == _stub_defaults()[name][p.name], p.name


def _stub_defaults():
    stub = pathlib.Path(torvella.__file__).with_name("torvella.pyi")
    defaults = {}
    for node in ast.walk(ast.parse(stub.read_text())):
        if isinstance(node, ast.FunctionDef):
            a = node.args
            positional = a.posonlyargs + a.args
            values = dict(zip([p.arg for p in positional[len(positional) - len(a.defaults):]], a.defaults))
            values.update({p.arg: d for p, d in zip(a.kwonlyargs, a.kw_defaults) if d is not None})
            defaults[node.name] = {k: ast.literal_eval(v) for k, v in values.items()
                                   if not (isinstance(v, ast.Constant) and v.value is Ellipsis)}
    return defaults


# Calls of many recorded steps group their trails beside the call.
@pytest.mark.parametrize("every,calls", [(1, (60, 40)), (7, (60, 40)), (1, (250, 150)), (2, (300, 1, 99))])
def test_history_is_the_runners_series(runner, every, calls):
    series, *_ = runner.single(sum(calls), seed=11, cell_size=2, agents=300)
    w = torvella.World(11, cell_size=2, agents=300, record_every=every)
    for n in calls:
        w.step(n)
    # The runner also records the last step; a world has none.
    expected = series[series.step % every == 0].reset_index(drop=True)
    pd.testing.assert_frame_equal(w.history, expected, check_dtype=False)
    copied = copy.deepcopy(w)
    pd.testing.assert_frame_equal(copied.history, w.history)


def test_a_world_without_history_says_how_to_keep_one():
    with pytest.raises(ValueError, match="build it with record_every=K"):
        torvella.World(1).history
    with pytest.raises(ValueError, match="^record_every: '0' is not accepted"):
        torvella.World(1, record_every=0)
