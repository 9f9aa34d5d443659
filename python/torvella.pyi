# Types of the compiled module torvella, for editors and type checkers.
import os
from typing import Any, Callable, Iterable, Literal, Union

import numpy as np
import numpy.typing as npt
import pandas as pd

__version__: str

_Path = Union[str, os.PathLike[str]]
_Whole = Union[int, np.integer[Any]]
_Axis = Union[_Whole, str, Iterable[_Whole], Iterable[str], npt.NDArray[Any]]

class World:
    def __init__(
        self,
        seed: int | None,
        agents: int = 100,
        cell_size: int = 4,
        centres: Literal["ten", "one"] = "ten",
        width: int = 404,
        height: int = 404,
        threshold: int = 25,
        wiggle: int = 0,
        selection: Literal["roulette", "hill"] = "roulette",
        *,
        pictures: bool = True,
        record_every: int | None = None,
    ) -> None: ...
    def step(self, n: int = 1) -> None: ...
    @property
    def steps(self) -> int: ...
    @property
    def marked(self) -> int: ...
    @property
    def series(self) -> npt.NDArray[np.int32]: ...
    @property
    def chemical(self) -> npt.NDArray[np.int32]: ...
    @property
    def agents(self) -> dict[str, npt.NDArray[np.int32]]: ...
    def measures(self) -> dict[str, int]: ...
    @property
    def history(self) -> pd.DataFrame: ...
    def picture(self) -> npt.NDArray[np.uint8]: ...
    def _repr_png_(self) -> bytes | None: ...
    def paint(self, x: int, y: int, button: Literal["left", "right"] = "left") -> None: ...
    def paint_cell(self, column: int, row: int, button: Literal["left", "right"] = "left") -> None: ...
    @property
    def cols(self) -> int: ...
    @property
    def rows(self) -> int: ...
    @property
    def cell_size(self) -> int: ...
    @property
    def width(self) -> int: ...
    @property
    def height(self) -> int: ...
    @property
    def centres(self) -> Literal["ten", "one"]: ...
    @property
    def seed(self) -> int: ...
    threshold: int
    wiggle: int
    selection: Literal["roulette", "hill"]
    def __copy__(self) -> World: ...
    def __deepcopy__(self, memo: Any) -> World: ...

def sweep(
    seed: int,
    steps: int,
    runs: int = 1,
    jobs: int | None = None,
    *,
    progress: bool | Callable[[int, int], object] = True,
    record_every: int | None = None,
    design: pd.DataFrame | _Path | None = None,
    keep_runs: Iterable[int] | int | None = None,
    shard: tuple[int, int] | None = None,
    results: _Path | None = None,
    resume: bool = False,
    client: Any = None,
    average_from: int = 0,
    stop_when_frozen: int = 0,
    agents: _Axis = ...,
    cell_size: _Axis = ...,
    centres: _Axis = ...,
    width: int = ...,
    height: int = ...,
    threshold: _Axis = ...,
    wiggle: _Axis = ...,
    selection: _Axis = ...,
) -> Any:
    """A DataFrame; with record_every and/or keep_runs a tuple (results[, series][, kept])."""

def merge(*files: _Path, out: _Path | None = None) -> pd.DataFrame: ...
