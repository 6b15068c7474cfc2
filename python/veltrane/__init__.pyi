# SPDX-License-Identifier: Apache-2.0
# Type hints of the package veltrane: the names of its extension
# veltrane._veltrane (python/veltrane_module.cpp) and Waveform.to_xarray.
import os
from typing import Any, Iterable, Iterator, Optional, Tuple, Union

import numpy
import numpy.typing
import xarray

__all__ = [
    "KINDS",
    "Blocks",
    "ChecksumWarning",
    "FormatError",
    "FormatWarning",
    "Found",
    "Outcome",
    "Waveform",
    "blocks",
    "convert",
    "convert_many",
    "info",
    "measure",
    "read",
    "walk",
]

PathArg = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]

__version__: str
KINDS: Tuple[str, ...]

class FormatError(Exception):
    """A file that is not a waveform file, is cut short or cannot be converted."""
    errno: int
    filename: Union[str, bytes]
    reason: str

class ChecksumWarning(UserWarning):
    """The checksum stored in a binary waveform file does not match its bytes."""

class FormatWarning(UserWarning):
    """An ISF preamble without NR_PT, or whose NR_PT samples do not fill its curve block; read as NR_PT says.
    Also a vertical scale whose volts are not finite, which measure() gives no figure for."""

class Waveform:
    """A waveform read whole by read()."""
    @property
    def path(self) -> Union[str, bytes]: ...
    @property
    def kind(self) -> str: ...
    @property
    def summary(self) -> str: ...
    @property
    def source(self) -> str: ...
    @property
    def points(self) -> int: ...
    @property
    def sample_interval(self) -> float: ...
    @property
    def sample_rate(self) -> Optional[float]: ...
    @property
    def checksum_ok(self) -> Optional[bool]: ...
    @property
    def time(self) -> numpy.typing.NDArray[numpy.float64]: ...
    @property
    def volts(self) -> numpy.typing.NDArray[numpy.float64]: ...
    @property
    def codes(self) -> numpy.typing.NDArray[numpy.int16]: ...
    @property
    def header(self) -> dict[str, Any]: ...
    def __len__(self) -> int: ...
    def to_xarray(self) -> xarray.DataArray: ...  # needs xarray, else ImportError

class Blocks(Iterator[Tuple[numpy.typing.NDArray[numpy.float64], numpy.typing.NDArray[numpy.float64]]]):
    def __iter__(self) -> "Blocks": ...
    def __next__(self) -> Tuple[numpy.typing.NDArray[numpy.float64], numpy.typing.NDArray[numpy.float64]]: ...

class Outcome:
    """What convert_many() did with one input."""
    @property
    def input(self) -> Union[str, bytes]: ...
    @property
    def output(self) -> Optional[Union[str, bytes]]: ...
    @property
    def status(self) -> str: ...  # "converted", "skipped" or "failed"
    @property
    def error(self) -> Optional[Exception]: ...

class Found:
    """What walk() found: a capture, or an entry it could not read."""
    @property
    def path(self) -> Union[str, bytes]: ...
    @property
    def folder(self) -> Optional[Union[str, bytes]]: ...  # below the walked folder; None for a failure
    @property
    def failure(self) -> Optional[str]: ...

def read(path: PathArg) -> Waveform: ...
def blocks(path: PathArg, size: int = 1048576) -> Blocks: ...
def info(path: PathArg) -> dict[str, Any]: ...
def measure(path: PathArg) -> dict[str, Optional[float]]: ...
def convert(
    path: PathArg,
    to: str,
    output: Optional[PathArg] = None,
    force: bool = False,
    bits: int = 16,
    byte_order: str = "lsb",
    encoding: str = "binary",
    header: bool = True,
    delimiter: Optional[str] = None,  # csv: ";", "," or "\t" (also "tab"); None: ",", or ";" with decimal_comma
    decimal_comma: bool = False,  # csv: every number with a decimal comma
) -> Union[str, bytes]: ...
def convert_many(
    paths: Iterable[PathArg],
    to: str,
    output_dir: PathArg,
    jobs: Optional[int] = None,
    force: bool = False,
    bits: int = 16,
    byte_order: str = "lsb",
    encoding: str = "binary",
    header: bool = True,
    recursive: bool = False,
    delimiter: Optional[str] = None,
    decimal_comma: bool = False,
    hidden: bool = True,  # walk the names that begin with '.' too
    exclude: Iterable[Union[str, bytes]] = (),  # what the walk leaves out, as --exclude takes it
) -> list[Outcome]: ...
def walk(
    paths: Iterable[PathArg],
    hidden: bool = False,
    exclude: Iterable[Union[str, bytes]] = (),
    output_dir: Optional[PathArg] = None,
    to: Optional[str] = None,  # the outputs' kind; needed with output_dir
) -> list[Found]: ...
