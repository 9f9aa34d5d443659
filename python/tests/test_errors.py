"""Bad arguments raise TypeError or ValueError with the runner's messages; nothing crashes."""
import pickle
import subprocess
import sys
import textwrap

import pytest

import torvella
from conftest import python_message, runner_args

# World arguments the runner refuses: ValueError with its very message.
BAD_WORLDS = [
    dict(seed=-1), dict(seed=2**32), dict(seed=1, agents=10_000_001), dict(seed=1, cell_size=0),
    dict(seed=1, cell_size=11), dict(seed=1, width=0), dict(seed=1, height=8193), dict(seed=1, width=1),
    dict(seed=1, threshold=181), dict(seed=1, wiggle=-1), dict(seed=1, selection="best"),
    dict(seed=1, centres="five"), dict(seed=1, agents=2**64),
]


@pytest.mark.parametrize("kwargs", BAD_WORLDS, ids=lambda k: runner_args(**k)[-2] + "=" + runner_args(**k)[-1])
def test_world_refused_as_the_runner_refuses(runner, kwargs):
    with pytest.raises(ValueError) as refused:
        torvella.World(**kwargs)
    assert str(refused.value) == python_message(runner.refusal(runner_args(**kwargs)))


# Sweeps the runner refuses, as sweep() keywords.
BAD_SWEEPS = [
    dict(seed=1, steps=-1), dict(seed=1, steps=10, runs=0), dict(seed=1, steps=10, jobs=0),
    dict(seed=1, steps=10, threshold=[0, 200]), dict(seed=1, steps=10, threshold=[]),
    dict(seed=1, steps=10, selection=["roulette", "best"]), dict(seed=1, steps=10, cell_size=[4, 0]),
    dict(seed=1, steps=10, agents=[10, 10_000_001]), dict(seed=1, steps=10, width=[100, 200]),
    dict(seed=1, steps=10, width=1, cell_size=[1, 4]), dict(seed=1, steps=10, runs=10**8, threshold=[0, 1]),
    dict(seed=1, steps=10, average_from=11), dict(seed=1, steps=10, stop_when_frozen=[5, 10]),
]


@pytest.mark.parametrize("kwargs", BAD_SWEEPS, ids=lambda k: " ".join(runner_args(**k)[4:]))
def test_sweep_refused_as_the_runner_refuses(runner, kwargs):
    with pytest.raises(ValueError) as refused:
        torvella.sweep(**kwargs)
    runs = [] if "runs" in kwargs else ["--runs", "1"]
    assert str(refused.value) == python_message(runner.refusal(runner_args(**kwargs) + runs))


def test_a_sweep_needs_a_seed(runner):
    with pytest.raises(ValueError) as refused:
        torvella.sweep(None, 10)
    assert str(refused.value) == python_message(runner.refusal(["--steps", "10", "--runs", "1"]))
    assert str(refused.value) == "a sweep needs a seed (not None), so that it can be repeated"


def _set(w, name, value):
    setattr(w, name, value)


WORLD = torvella.World(1, pictures=False)

# What Python refuses by type, and values the runner has no option for.
REFUSED = [
    (TypeError, "cell_size must be a whole number (int), not float", lambda: torvella.World(1, cell_size=2.5)),
    (TypeError, "agents must be a whole number (int), not bool", lambda: torvella.World(1, agents=True)),
    (TypeError, "seed must be a whole number (int), not str", lambda: torvella.World("1")),
    (TypeError, "selection must be a str, not int", lambda: torvella.World(1, selection=1)),
    (TypeError, "threshold must be a whole number (int), not NoneType", lambda: torvella.World(1, threshold=None)),
    (ValueError, "n: '-1' is not accepted; it takes a whole number from 0 to 2147483647", lambda: WORLD.step(-1)),
    (TypeError, "n must be a whole number (int), not float", lambda: WORLD.step(1.0)),
    (ValueError, "threshold: '200' is not accepted; it takes a whole number from 0 to 180",
     lambda: _set(WORLD, "threshold", 200)),
    (ValueError, "wiggle: '-5' is not accepted; it takes a whole number from 0 to 180",
     lambda: _set(WORLD, "wiggle", -5)),
    (ValueError, "selection: 'best' is not accepted; it takes roulette or hill",
     lambda: _set(WORLD, "selection", "best")),
    (TypeError, "wiggle must be a whole number (int), not str", lambda: _set(WORLD, "wiggle", "5")),
    (ValueError, "button: 'middle' is not accepted; it takes left or right", lambda: WORLD.paint(1, 1, "middle")),
    (TypeError, "x must be a whole number (int), not str", lambda: WORLD.paint("1", 1)),
    (ValueError, "this world keeps no picture: it was built with pictures=False; build it with pictures=True (the "
     "default) to draw one", lambda: WORLD.picture()),
    (TypeError, "sweep() got an unexpected keyword argument 'speed'; it takes seed, steps, runs, jobs, progress, "
     "record_every, design, keep_runs, shard, results, resume, client, agents, cell_size, centres, width, height, "
     "threshold, wiggle, selection, average_from, stop_when_frozen", lambda: torvella.sweep(1, 10, speed=[1, 2])),
    (TypeError, "World() takes at most 9 positional arguments (10 given)", lambda: torvella.World(*range(1, 11))),
    (TypeError, "World() got multiple values for argument 'agents'", lambda: torvella.World(1, 50, agents=60)),
    (TypeError, "pictures must be True or False, not int", lambda: torvella.World(pictures=1)),
    (TypeError, "World() got an unexpected keyword argument 'treshold'; it takes seed, agents, cell_size, centres, "
     "width, height, threshold, wiggle, selection, pictures, record_every", lambda: torvella.World(1, treshold=5)),
    (ValueError, "threshold: 200 is out of range; threshold takes a whole number from 0 to 180",
     lambda: torvella.sweep(1, 10, threshold=[0, 200])),
    (ValueError, "column: it takes 0 to 100, the grid's columns", lambda: WORLD.paint_cell(101, 0)),
    (TypeError, "shard must be a tuple (i, n): shard i of n, 0 <= i < n", lambda: torvella.sweep(1, 10, shard=[0, 2])),
    (ValueError, "resume=True needs the results=FILE to resume", lambda: torvella.sweep(1, 10, resume=True)),
    (TypeError, "progress must be True, False or a callable (done, total)",
     lambda: torvella.sweep(1, 10, progress="yes")),
    (TypeError, "threshold must be a whole number (int), not float", lambda: torvella.sweep(1, 10, threshold=[0, 0.5])),
    (TypeError, "steps must be a whole number (int), not NoneType", lambda: torvella.sweep(1, None)),
    (ValueError, "selection: 'roulette,hill' is not accepted; selection takes roulette or hill",
     lambda: torvella.sweep(1, 10, selection=["roulette,hill"])),
]


@pytest.mark.parametrize("error,message,call", REFUSED, ids=[r[1][:40] for r in REFUSED])
def test_refused_with_a_clear_message(error, message, call):
    with pytest.raises(error) as refused:
        call()
    assert str(refused.value) == message
    # A refused change leaves the world as it was.
    assert (WORLD.steps, WORLD.threshold, WORLD.wiggle, WORLD.selection) == (0, 25, 0, "roulette")


# A world too large for memory, built alone and inside a sweep's worker thread.
TOO_LARGE = dict(width=8192, height=8192, cell_size=1, agents=10_000_000)
TOO_LARGE_CALLS = ["torvella.World(1, **TOO_LARGE)", "torvella.sweep(1, 1, runs=2, progress=False, **TOO_LARGE)"]


@pytest.mark.parametrize("call", TOO_LARGE_CALLS, ids=["world", "sweep"])
def test_a_world_too_large_for_memory_raises_memory_error(call):
    # In a child whose address space is capped, so the test needs little memory.
    script = textwrap.dedent(f"""
        import resource, torvella
        TOO_LARGE = {TOO_LARGE!r}
        resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))
        try:
            {call}
        except MemoryError:
            print("MemoryError")
        """)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120)
    assert (done.returncode, done.stdout) == (0, "MemoryError\n"), done.stderr


# Axes too long to read value by value are refused at once, in a child
# whose address space is capped (a 10**8-value list would take gigabytes).
HUGE = [
    ("threshold=range(10**8)", "ValueError: threshold: range range(0, 100000000) reaches 99999999, out of range; "
     "threshold takes a whole number from 0 to 180"),
    ("agents=(0 for _ in range(10**8))", "ValueError: agents: more than 1000000 values given one by one; "
     "a range() of any length is taken whole"),
]


@pytest.mark.parametrize("axis,message", HUGE, ids=["range", "generator"])
def test_a_huge_axis_is_refused_in_bounded_memory(axis, message):
    script = textwrap.dedent(f"""
        import resource, torvella
        resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))
        try:
            torvella.sweep(1, 0, progress=False, {axis})
        except Exception as e:
            print(type(e).__name__ + ": " + str(e))
        """)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=60)
    assert (done.returncode, done.stdout) == (0, message + "\n"), done.stderr


def _another_sweeps_rows(path):
    torvella.sweep(1, 20, threshold=[0, 90], results=path, progress=False)
    return dict(results=path, resume=True)


# Sweeps the engine gives up, each raising by the kind of its failure.
FAILED_SWEEPS = [
    (ValueError, r"^resume: '.*r\.csv' holds rows of another sweep", _another_sweeps_rows),
    (RuntimeError, r"^cannot write '.*missing/r\.csv\.partial'", lambda path: dict(results=path.parent / "missing" / "r.csv")),
]


@pytest.mark.parametrize("error,message,given", FAILED_SWEEPS, ids=["refused-resume", "unwritable"])
def test_a_failed_sweep_raises_by_the_kind_of_its_failure(tmp_path, error, message, given):
    with pytest.raises(error, match=message) as failed:
        torvella.sweep(1, 10, threshold=[0, 90], progress=False, **given(tmp_path / "r.csv"))
    # Not a subclass standing in for another: the kind decides the type.
    assert type(failed.value) is error


class _Forged:
    """A pickle that calls what a World's pickle calls, with a state of the test's making."""

    def __init__(self, state):
        self.state = state

    def __reduce__(self):
        return torvella._world_from_state, (self.state,)


def _state(**changed):
    """The state a World pickles, with some of its five parts replaced."""
    w = torvella.World(12, agents=300, cell_size=2, selection="hill", threshold=40, pictures=False)
    w.step(3)
    w.paint_cell(5, 6)
    w.wiggle = 20
    seed, parameters, pictures, events, every = w.__reduce__()[1][0]
    parts = dict(seed=seed, parameters=parameters, pictures=pictures, events=events, every=every)
    parts.update(changed)
    return tuple(parts.values())


def _refusal(call):
    with pytest.raises((TypeError, ValueError)) as refused:
        call()
    return type(refused.value), str(refused.value)


_PARAMETERS = _state()[1]

# Tampered states, and the refusal of the call the same value would make
# (a World built with it, a setter or step given it), or the error itself.
TAMPERED = [
    (_state(parameters={**_PARAMETERS, "threshold": 100_000}), lambda: torvella.World(1, threshold=100_000)),
    (_state(parameters={**_PARAMETERS, "selection": "best"}), lambda: torvella.World(1, selection="best")),
    (_state(parameters={**_PARAMETERS, "cell_size": True}), lambda: torvella.World(1, cell_size=True)),
    (_state(parameters={**_PARAMETERS, "width": 1}), lambda: torvella.World(1, **{**_PARAMETERS, "width": 1})),
    (_state(seed=-3), lambda: torvella.World(-3)),
    (_state(every=0), lambda: torvella.World(1, record_every=0)),
    (_state(events=[("wiggle", -7)]), lambda: _set(WORLD, "wiggle", -7)),
    (_state(events=[("threshold", 181)]), lambda: _set(WORLD, "threshold", 181)),
    (_state(events=[("selection", 9)]), lambda: _set(WORLD, "selection", 9)),
    (_state(events=[("step", 2**62)]), lambda: WORLD.step(2**62)),
    (_state(events=[("step", 2.5)]), lambda: WORLD.step(2.5)),
    (_state(events=[("paint_cell", 3, 202, "left")]), lambda: torvella.World(1, **_PARAMETERS).paint_cell(3, 202)),
    (_state(events=[("paint_cell", 3, 4, "middle")]), lambda: WORLD.paint(1, 1, "middle")),
    # A clock seed is for a new world only: a state names its seed.
    (_state(seed=None), (TypeError, "seed must be a whole number (int), not NoneType")),
    (_state(events=[("step", 2**31 - 1), ("step", 2**31 - 1)]),
     (ValueError, "World state: its steps go past step 2147483647, the last a World counts")),
    (_state(events=[(0, 3, 0)]),
     (TypeError, "World state: event 1 must be a tuple (call, arguments...), not (0, 3, 0)")),
    (_state(events=[("step", 3), ["step", 3]]),
     (TypeError, "World state: event 2 must be a tuple (call, arguments...), not ['step', 3]")),
    (_state(events=[("step", 3, 4)]), (ValueError, "World state: event 1, step, must have 2 items, not 3")),
    (_state(events=[("cell_size", 3)]), (ValueError, "World state: event 1 is no call a World replays: 'cell_size'")),
    (_state(events=(("step", 3),)), (TypeError, "World state: the events must be a list, not tuple")),
    (_state(pictures=1), (TypeError, "World state: pictures must be True or False, not int")),
    (_state(parameters=[]), (TypeError, "World state: the parameters must be a dict, not list")),
    (_state(parameters={k: v for k, v in _PARAMETERS.items() if k != "wiggle"}),
     (ValueError, "World state: the parameters lack 'wiggle'")),
    (_state(parameters={**_PARAMETERS, "speed\n": 1}),
     (ValueError, "World state: the parameters hold 'speed\\n', which World() does not take")),
    (_state()[:4], (ValueError, "World state: a tuple (seed, parameters, pictures, events, record_every) has 5 items, "
                                "not 4")),
    ([*_state()], (TypeError, "World state must be a tuple (seed, parameters, pictures, events, record_every), not "
                              "list")),
]


@pytest.mark.parametrize("state,expected", TAMPERED, ids=[str(i) for i in range(len(TAMPERED))])
def test_a_tampered_pickle_is_refused_as_the_constructor_and_setters_refuse(state, expected):
    if callable(expected):
        expected = _refusal(expected)
    forged = pickle.dumps(_Forged(state))
    assert _refusal(lambda: pickle.loads(forged)) == expected
    # The untouched state still builds the world it describes.
    untouched = pickle.loads(pickle.dumps(_Forged(_state())))
    assert repr(untouched).endswith("threshold=40, wiggle=20, selection=hill, step 3>")
