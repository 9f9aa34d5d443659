"""The example in examples/python/ runs and writes its figure."""
import pathlib
import subprocess
import sys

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
