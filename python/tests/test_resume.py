"""A resumed sweep returns what the unbroken sweep returns, and what is not a
results file is refused at its first line."""
import os
import resource
import subprocess
import sys

import numpy as np
import pandas as pd
import pytest

import torvella

SWEEP = dict(seed=3, steps=200, runs=2, jobs=2, threshold=range(0, 181, 60), agents=100, progress=False)


def _stopped_after(results, rows):
    """Leaves `results` as a sweep stopped after its first `rows` runs does."""
    lines = results.read_text().splitlines(keepends=True)
    results.with_name(results.name + ".partial").write_text("".join(lines[:1 + rows]))
    results.unlink()
    results.with_name(results.name + ".meta.json").unlink()


@pytest.mark.parametrize("extra", [dict(record_every=50), dict(keep_runs=range(0, 8, 3)),
                                   dict(record_every=50, keep_runs=[1, 6])],
                         ids=["series", "end-states", "both"])
def test_a_resume_returns_the_series_and_end_states_of_every_run(tmp_path, extra):
    results = tmp_path / "rs.csv"
    whole = torvella.sweep(**SWEEP, **extra, results=results)
    _stopped_after(results, 5)
    resumed = torvella.sweep(**SWEEP, **extra, results=results, resume=True)
    assert len(resumed) == len(whole)
    pd.testing.assert_frame_equal(resumed[0].drop(columns="wall_seconds"), whole[0].drop(columns="wall_seconds"))
    for got, expected in zip(resumed[1:], whole[1:]):
        if isinstance(expected, pd.DataFrame):
            pd.testing.assert_frame_equal(got, expected)
        else:
            assert sorted(got) == sorted(expected)
            for run, state in expected.items():
                np.testing.assert_array_equal(got[run]["picture"], state["picture"])
                np.testing.assert_array_equal(got[run]["chemical"], state["chemical"])
                pd.testing.assert_frame_equal(got[run]["agents"], state["agents"])


def _limited():
    # Room for the interpreter, far from room for a read of all of /dev/zero.
    resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))


# An endless input, and a results file of 16 GB of zeros (sparse, so that
# it costs no disk).
@pytest.mark.parametrize("call", ["torvella.merge('/dev/zero')", "torvella.merge('z.csv')",
                                  "torvella.sweep(1, 5, runs=2, results='z.csv', resume=True, progress=False)"],
                         ids=["merge-endless", "merge-zeros", "resume-zeros"])
def test_an_endless_input_is_refused_at_its_first_line(tmp_path, call):
    with open(tmp_path / "z.csv", "wb") as zeros:
        zeros.truncate(16 << 30)
    script = f"import torvella\ntry:\n    {call}\nexcept ValueError as e:\n    print(e)\n"
    done = subprocess.run([sys.executable, "-c", script], cwd=tmp_path, capture_output=True, text=True,
                          preexec_fn=_limited, timeout=120)
    assert done.returncode == 0, done.stderr
    assert "is not a results file: line 1 is longer than 4096 bytes" in done.stdout, done.stdout + done.stderr
    assert sorted(os.listdir(tmp_path)) == ["z.csv"]
