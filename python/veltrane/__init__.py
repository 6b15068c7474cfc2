# SPDX-License-Identifier: Apache-2.0
# The package veltrane: the names of its extension veltrane._veltrane
# (python/veltrane_module.cpp), which reads, describes, measures and
# converts the waveform files, and Waveform.to_xarray. The xarray backend
# is the module veltrane.xarray_backend, which xarray finds through the
# package's entry point.
from veltrane._veltrane import (
    KINDS,
    Blocks,
    ChecksumWarning,
    FormatError,
    FormatWarning,
    Found,
    Outcome,
    Waveform,
    __doc__,
    __version__,
    blocks,
    convert,
    convert_many,
    info,
    measure,
    read,
    walk,
)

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

def _import_xarray(needed_by):
    """xarray, or an ImportError that says what needs it and where it comes from."""
    try:
        import xarray
    except ImportError as e:
        raise ImportError(
            f"{needed_by} needs xarray: install python3-xarray (Debian) or xarray (pip)", name="xarray"
        ) from e
    return xarray


def _attributes(header, summary, source):
    """The attributes of a record: every header field by its JSON name, the coded ones as their names, then
    summary and source."""
    attrs = {name: value["name"] if isinstance(value, dict) else value for name, value in header.items()}
    attrs["summary"] = summary
    attrs["source"] = source
    return attrs


def _to_xarray(self):
    """The volts as an xarray.DataArray over the coordinate time (in s), named after the waveform's source, with
    the header, summary, source and the volts' units as attributes."""
    xarray = _import_xarray("Waveform.to_xarray")
    attrs = _attributes(self.header, self.summary, self.source)
    attrs["units"] = self.header["vertUnit"]["name"]
    time = xarray.Variable(("time",), self.time, {"units": "s"})
    return xarray.DataArray(self.volts, coords={"time": time}, dims=("time",), name=self.source, attrs=attrs)


Waveform.to_xarray = _to_xarray
del _to_xarray
