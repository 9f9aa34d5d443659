"""The examples in examples/python/ run and draw their figures."""
import json
import pathlib
import shutil
import subprocess
import sys

import pytest

from PIL import Image

EXAMPLE = pathlib.Path(__file__).resolve().parents[2] / "examples" / "python" / "threshold_selection.py"


def test_the_example_draws_its_figure(tmp_path):
    figure = tmp_path / "figure.png"
    done = subprocess.run([sys.executable, EXAMPLE, "--out", figure, "--steps", "100", "--seeds", "2"],
                          capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert done.stdout == f"52 runs; figure written to {figure}\n"
    with Image.open(figure) as png:
        assert png.size == (700, 420)


NOTEBOOK = EXAMPLE.with_name("study.ipynb")


def test_the_notebook_runs_and_shows_its_figures(tmp_path):
    nbconvert = shutil.which("jupyter-nbconvert")
    if nbconvert is None:
        pytest.skip("jupyter-nbconvert is not installed (Debian: jupyter-nbconvert python3-ipykernel)")
    done = subprocess.run([nbconvert, "--to", "notebook", "--execute", "--output-dir", tmp_path, NOTEBOOK],
                          capture_output=True, text=True, timeout=300, cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    cells = json.loads((tmp_path / NOTEBOOK.name).read_text())["cells"]
    outputs = [[o for o in c.get("outputs", [])] for c in cells if c["cell_type"] == "code"]
    kinds = [{kind for o in out for kind in o.get("data", {})} for out in outputs]
    # The table, the plot, the world's picture, the provenance.
    assert "text/html" in kinds[0]
    assert "image/png" in kinds[1]
    assert "image/png" in kinds[2]
    assert not any(o["output_type"] == "error" for out in outputs for o in out)
    assert "".join(outputs[3][0]["data"]["text/plain"]).endswith(", 16)")
