"""pip installs the module into a fresh virtual environment that uses Debian's numpy and pandas."""
import os
import pathlib
import shutil
import subprocess
import sys

HERE = pathlib.Path(__file__).resolve().parents[1]


def test_pip_install_into_a_fresh_environment(tmp_path):
    env = tmp_path / "env"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", env], check=True)
    # The CMake build of these tests already holds the module; pip's build
    # reuses it rather than compiling the project once more.
    build = pathlib.Path(os.environ["PYTHONPATH"].split(os.pathsep)[0]).parent
    clean = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    # pip builds in the folder it is given: a copy, so that nothing is
    # written into the source tree. The type stub comes from the build,
    # which writes it from the parameter table.
    package = tmp_path / "package"
    package.mkdir()
    for name in ("pyproject.toml", "setup.py"):
        shutil.copy(HERE / name, package)
    done = subprocess.run([env / "bin" / "pip", "install", "--no-build-isolation", "--no-index", package],
                          capture_output=True, text=True, cwd=tmp_path,
                          env=dict(clean, TORVELLA_BUILD_DIR=str(build), TORVELLA_SOURCE_DIR=str(HERE.parent)),
                          timeout=600)
    assert done.returncode == 0, done.stdout + done.stderr
    script = ("import torvella, inspect; print(torvella.__file__); w = torvella.World(1); w.step(200); "
              "print(w.marked); print(torvella.sweep(1, 10, threshold=[0, 90], progress=False).shape)")
    used = subprocess.run([env / "bin" / "python", "-c", script], capture_output=True, text=True, cwd=tmp_path,
                          env=clean, timeout=120)
    assert used.returncode == 0, used.stderr
    where, marked, shape = used.stdout.splitlines()
    assert where.startswith(str(env / "lib"))
    assert (pathlib.Path(where).parent / "torvella.pyi").exists()
    assert shape == "(2, 28)"
    import torvella
    reference = torvella.World(1)
    reference.step(200)
    assert int(marked) == reference.marked
