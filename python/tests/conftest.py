"""What the tests share: the runner of the same build, to compare with."""
import io
import re
import os
import subprocess
import threading
import time

import numpy as np
import pandas as pd
import pytest
from PIL import Image

# Each World argument and the runner option that sets the same thing.
OPTIONS = {
    "seed": "--seed", "agents": "--agents", "cell_size": "--cell-size", "centres": "--centres",
    "width": "--width", "height": "--height", "threshold": "--threshold", "wiggle": "--wiggle",
    "selection": "--selection", "steps": "--steps", "runs": "--runs", "jobs": "--jobs",
    "average_from": "--average-from", "stop_when_frozen": "--stop-when-frozen",
}


def python_message(message, renames=None):
    """The runner's message as Python says it: option names turned into argument names."""
    names = {option: name for name, option in OPTIONS.items()}
    names.update(renames or {})
    swept = re.match(r"--sweep ([a-z-]+)[=:][^ ]*: ", message) or re.match(r"--sweep ([a-z-]+): ", message)
    if swept:
        message = "--" + swept.group(1) + ": " + message[swept.end():]
    message = re.sub(r"--seed S\b", "a seed (not None)", message)
    message = re.sub(r"--[a-z-]+", lambda m: names.get(m.group(0), "swept parameter" if m.group(0) == "--sweep"
                                                       else m.group(0)), message)
    # Names spelt with a hyphen, wherever they stand ('stop-when-frozen').
    for name, option in OPTIONS.items():
        if "-" in option[2:]:
            message = message.replace(option[2:], name)
    return message


def runner_args(**kwargs):
    """The runner's command line for World or sweep keyword arguments; lists become --sweep axes."""
    args = []
    for name, value in kwargs.items():
        if isinstance(value, (list, range)):
            args += ["--sweep", OPTIONS[name][2:] + "=" + ",".join(str(v) for v in value)]
        else:
            args += [OPTIONS[name], str(value)]
    return args


class Runner:
    def __init__(self, path, tmp):
        self.path, self.tmp = path, tmp

    def run(self, args, check=True):
        done = subprocess.run([self.path, *args], capture_output=True, text=True, cwd=self.tmp)
        if check:
            assert done.returncode == 0, done.stderr
        return done

    def refusal(self, args):
        """The one line the runner prints when it refuses args, without its name."""
        done = self.run(args, check=False)
        assert done.returncode == 2, (args, done.stderr)
        lines = done.stderr.strip().splitlines()
        assert len(lines) == 1 and lines[0].startswith("torvella-sim: "), done.stderr
        return lines[0][len("torvella-sim: "):]

    def single(self, steps, **world):
        """A single run's outputs: series, agents, chemical and picture as arrays."""
        t = self.tmp
        self.run(runner_args(**world) + ["--steps", str(steps), "--csv", "m.csv", "--agents-out", "a.csv",
                                         "--chemical-out", "c.csv", "--png", "p.png"])
        chemical = np.loadtxt(t / "c.csv", delimiter=",", dtype=np.int32, ndmin=2)
        with Image.open(t / "p.png") as png:
            picture = np.asarray(png.convert("RGB"))
        return pd.read_csv(t / "m.csv"), pd.read_csv(t / "a.csv"), chemical, picture

    def sweep(self, **kwargs):
        done = self.run(runner_args(**kwargs))
        return pd.read_csv(io.StringIO(done.stdout))


@pytest.fixture
def runner(tmp_path):
    path = os.environ.get("TORVELLA_SIM")
    assert path, "TORVELLA_SIM must name the torvella-sim of this build (CTest sets it)"
    return Runner(path, tmp_path)


def ticks_while(action, spread=False):
    """Runs action while another Python thread ticks; how many ticks fell inside it.

    With spread, the number of tenths of the action's time that hold no
    tick: a thread that holds the interpreter's lock most of the time and
    lets go now and then leaves tenths without one.
    """
    ticks, stop = [], threading.Event()

    def tick():
        while not stop.is_set():
            ticks.append(time.monotonic())

    other = threading.Thread(target=tick)
    other.start()
    try:
        start = time.monotonic()
        action()
        end = time.monotonic()
    finally:
        stop.set()
        other.join()
    if not spread:
        return sum(start < t < end for t in ticks)
    tenths = {int((t - start) * 10 / (end - start)) for t in ticks if start < t < end}
    return 10 - len(tenths)
