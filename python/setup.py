"""Builds the module `torvella` with the project's CMake tree (the parent folder).

Only the module's target is built (no window, no tests, no benchmarks).
TORVELLA_BUILD_DIR names a CMake build folder to use, for example one that
already holds the module; by default a folder of setuptools' own is
configured. TORVELLA_JOBS: parallel compile jobs (default 1). TORVELLA_SOURCE_DIR: the
project's tree, when this folder was copied out of it.
"""
import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = pathlib.Path(__file__).resolve().parent
SOURCE = pathlib.Path(os.environ.get("TORVELLA_SOURCE_DIR") or HERE.parent)


def project_version():
    text = (SOURCE / "CMakeLists.txt").read_text()
    return re.search(r"project\(\s*\w+\s+VERSION\s+([0-9.]+)", text).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = pathlib.Path(os.environ.get("TORVELLA_BUILD_DIR") or pathlib.Path(self.build_temp).resolve() / "cmake")
        if not (build / "CMakeCache.txt").exists():
            subprocess.run(["cmake", "-S", str(SOURCE), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                            "-DTORVELLA_BUILD_UI=OFF", "-DTORVELLA_BUILD_TESTS=OFF", "-DTORVELLA_BUILD_BENCH=OFF",
                            "-DTORVELLA_BUILD_PYTHON=ON", f"-DTORVELLA_PYTHON={sys.executable}"], check=True)
        subprocess.run(["cmake", "--build", str(build), "--target", "torvella_python",
                        "-j", os.environ.get("TORVELLA_JOBS", "1")], check=True)
        target = pathlib.Path(self.get_ext_fullpath(ext.name)).resolve()
        target.parent.mkdir(parents=True, exist_ok=True)
        built = sorted((build / "python").glob("torvella*.so"))
        if not built:
            sys.exit(f"the CMake build in {build} made no module torvella*.so")
        shutil.copyfile(built[0], target)
        # The stub the build wrote from its template and the parameter table.
        shutil.copyfile(build / "python" / "torvella.pyi", target.parent / "torvella.pyi")


setup(version=project_version(), ext_modules=[Extension("torvella", sources=[])], cmdclass={"build_ext": CMakeBuild})
