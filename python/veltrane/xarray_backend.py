# SPDX-License-Identifier: Apache-2.0
# The xarray backend "veltrane": xarray.open_dataset("run1.wfm",
# engine="veltrane") gives the Dataset of `veltrane convert -t h5`'s file of
# the capture: volts (float64) and codes (int16, with scale_factor and
# add_offset giving the volts) over the coordinate time (s), the header as
# the Dataset's attributes. The samples are read when asked for, and only
# those asked for: a slice reads its range of the file.
#
# xarray imports this module, through the package's entry point, on its
# first open of any file; the extension and NumPy are imported only when a
# file of ours is opened.
import os

from xarray.backends import BackendArray, BackendEntrypoint

_EXTENSIONS = (".wfm", ".wf1", ".isf")


class VeltraneBackendArray(BackendArray):
    """The volts or the codes of a waveform file, read range by range."""

    def __init__(self, path, points, dtype, codes):
        self.path = path
        self.shape = (points,)
        self.dtype = dtype
        self.codes = codes

    def __getitem__(self, key):
        from xarray.core import indexing

        return indexing.explicit_indexing_adapter(key, self.shape, indexing.IndexingSupport.BASIC, self._read)

    def _read(self, key):
        # A slice of a step above 1 reads its whole span; xarray gives no
        # step below 1 here.
        from veltrane import _veltrane

        (index,) = key
        if isinstance(index, slice):
            start, stop, step = index.indices(self.shape[0])
            values = _veltrane._read_range(self.path, start, max(stop - start, 0), self.codes)
            return values[::step] if step != 1 else values
        index = int(index)
        if index < 0:
            index += self.shape[0]
        return _veltrane._read_range(self.path, index, 1, self.codes)[0]


class VeltraneBackendEntrypoint(BackendEntrypoint):
    """Binary waveform files (.wfm, .wf1) and ISF files (.isf) of digital storage oscilloscopes, read by veltrane."""

    description = "Oscilloscope waveform files (.wfm, .wf1, .isf), read by veltrane"
    url = None
    open_dataset_parameters = (
        "filename_or_obj",
        "drop_variables",
        "mask_and_scale",
        "decode_times",
        "decode_timedelta",
        "use_cftime",
        "concat_characters",
        "decode_coords",
    )

    def guess_can_open(self, filename_or_obj):
        try:
            path = os.fsdecode(os.fspath(filename_or_obj))
        except TypeError:
            return False
        return os.path.splitext(path)[1].lower() in _EXTENSIONS

    def open_dataset(
        self,
        filename_or_obj,
        *,
        drop_variables=None,
        mask_and_scale=True,
        decode_times=True,
        decode_timedelta=None,
        use_cftime=None,
        concat_characters=True,
        decode_coords=True,
    ):
        import numpy
        import xarray
        from xarray.core import indexing

        from veltrane import _attributes, _veltrane

        path = os.fspath(filename_or_obj)
        record = _veltrane._describe(path)
        header = record["header"]
        points = record["points"]
        # code x scale_factor + add_offset is the volts of the code, to
        # within rounding, as the .h5 file's attributes say it.
        codes_attrs = {"scale_factor": record["scale_factor"], "add_offset": record["add_offset"]}

        def lazy(dtype, codes):
            return indexing.LazilyIndexedArray(VeltraneBackendArray(path, points, numpy.dtype(dtype), codes))

        variables = {
            "time": xarray.Variable(("time",), record["time"], {"units": "s"}),
            "volts": xarray.Variable(("time",), lazy("float64", False), {"units": header["vertUnit"]["name"]}),
            "codes": xarray.Variable(("time",), lazy("int16", True), codes_attrs),
        }
        for name in drop_variables or ():
            variables.pop(name, None)
        dataset = xarray.Dataset(variables, attrs=_attributes(header, record["summary"], record["source"]))
        decoded = xarray.decode_cf(
            dataset,
            mask_and_scale=mask_and_scale,
            decode_times=decode_times,
            decode_timedelta=decode_timedelta,
            use_cftime=use_cftime,
            concat_characters=concat_characters,
            decode_coords=decode_coords,
        )
        # Each read opens the file for itself: closing has nothing to do,
        # but open_mfdataset and `with` call it.
        decoded.set_close(_nothing_to_close)
        return decoded


def _nothing_to_close():
    pass
