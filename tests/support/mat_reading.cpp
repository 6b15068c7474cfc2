// SPDX-License-Identifier: Apache-2.0
#include "support/mat_reading.h"

#include <unistd.h>

#include <limits>

namespace {

// Reads .mat files back with two independent programs, SciPy and Octave, through scripts kept here
// as text, and builds input files for those tests. Each reading run writes its script into the
// test's temporary directory and starts the interpreter there, so the file names handed over may
// be relative to it. Both scripts walk arrays column by column, count from 1 and print a double's
// bits with the highest byte first, so one file's two dumps can be compared as text and -0 stays
// apart from 0. The probes for each reader are separate calls that a test makes beforehand.
const char* const scipyReading = R"(
import json, struct, sys, wave
import numpy as np
import scipy.io
def klass(v):
    if v.dtype.names is not None:
        return 'struct'
    if v.dtype.kind == 'U':
        return 'char'
    if v.dtype == object:
        return 'cell'
    return {'float64': 'double', 'int16': 'int16', 'uint32': 'uint32'}.get(v.dtype.name, v.dtype.name)
def text(v):
    return ''.join(v.ravel(order='F'))
def show(out, name, v):
    c = klass(v)
    rows, columns = v.shape
    if c == 'char':
        out.append('%s char %d %d %s' % (name, rows, columns, text(v)))
    elif c == 'struct':
        out.append('%s struct %d %d' % (name, rows, columns))
        elements = v.ravel(order='F')
        for j, e in enumerate(elements):
            at = name if len(elements) == 1 else '%s(%d)' % (name, j + 1)
            for f in v.dtype.names:
                show(out, at + '.' + f, e[f])
    elif c == 'cell':
        out.append('%s cell %d %d' % (name, rows, columns))
        for j, e in enumerate(v.ravel(order='F')):
            show(out, '%s{%d}' % (name, j + 1), e)
    else:
        out.append('%s %s %d %d' % (name, c, rows, columns))
        for x in v.ravel(order='F'):
            out.append(struct.pack('>d', x).hex() if c == 'double' else str(int(x)))
def load_and_dump(mat_name, dump_name):
    m = scipy.io.loadmat(mat_name, chars_as_strings=False, squeeze_me=False)
    variables = [k for k in m if not k.startswith('__')]
    out = ['variables: ' + ' '.join(variables)]
    for name in variables:
        show(out, name, m[name])
    with open(dump_name, 'w') as f:
        f.write('\n'.join(out) + '\n')
    return m, variables
def wav_samples(name):
    w = wave.open(name, 'rb')
    frames = w.readframes(w.getnframes())
    return list(struct.unpack('<%dh' % (len(frames) // 2), frames))
described = {'input', 'kind', 'summary', 'points', 'secondsPerPoint', 'firstPointTime', 'lastPointTime',
             'voltsPerDivision', 'checksum'}
def field_matches(want, got):
    if isinstance(want, dict):
        return klass(got) == 'char' and got.shape[0] == 1 and text(got) == want['name']
    if isinstance(want, int):
        return got.dtype.kind in 'iu' and got.shape == (1, 1) and int(got[0, 0]) == want
    if want is None:
        return got.dtype == np.float64 and got.shape == (1, 1) and not np.isfinite(got[0, 0])
    return got.dtype == np.float64 and got.shape == (1, 1) and got[0, 0].tobytes() == struct.pack('<d', want)
)";

// matFile and dumpFile are set before it runs.
const char* const octaveDump = R"(1;
function show(out, name, v)
  if ischar(v)
    fprintf(out, '%s\n', [sprintf('%s char %d %d ', name, rows(v), columns(v)), v]);
  elseif isstruct(v)
    fprintf(out, '%s struct %d %d\n', name, rows(v), columns(v));
    f = fieldnames(v);
    for j = 1:numel(v)
      if numel(v) == 1
        at = name;
      else
        at = sprintf('%s(%d)', name, j);
      end
      for k = 1:numel(f)
        show(out, [at '.' f{k}], v(j).(f{k}));
      end
    end
  elseif iscell(v)
    fprintf(out, '%s cell %d %d\n', name, rows(v), columns(v));
    for j = 1:numel(v)
      show(out, sprintf('%s{%d}', name, j), v{j});
    end
  else
    fprintf(out, '%s %s %d %d\n', name, class(v), rows(v), columns(v));
    if numel(v) > 0
      if isa(v, 'double')
        h = num2hex(v(:));
        for k = 1:rows(h)
          fprintf(out, '%s\n', h(k, :));
        end
      else
        fprintf(out, '%d\n', v(:));
      end
    end
  end
end
s = load(matFile);
names = fieldnames(s);
out = fopen(dumpFile, 'w');
fprintf(out, 'variables:%s\n', sprintf(' %s', names{:}));
for i = 1:numel(names)
  show(out, names{i}, s.(names{i}));
end
fclose(out);
)";

}  // namespace

bool haveScipy()
{
    // The path is tested first, so no process is started where the interpreter is absent.
    if (access(pythonProgram, X_OK) != 0)
        return false;
    // The probe needs a working directory; this one lasts until the run has ended and its status
    // has been compared. A failed import makes Python exit with a nonzero status, which gives
    // false.
    TempDir dir;
    return runCommand(dir.path(), pythonProgram, {"-c", "import numpy, scipy.io"}).status == 0;
}

// Only the execute permission is tested; unlike haveScipy, nothing is started.
bool haveOctave()
{
    return access(octaveProgram, X_OK) == 0;
}

RunResult runScipyCheck(const TempDir& dir, const char* check, const std::vector<std::string>& args)
{
    // The check follows the shared pieces in one script, so it can call them directly and its
    // top-level statements must begin in the first column.
    writeFileText(dir.file("check.py"), std::string(scipyReading) + check);
    // With the script as the first word, args[0] reaches the check as sys.argv[1].
    std::vector<std::string> words = {"check.py"};
    words.insert(words.end(), args.begin(), args.end());
    return runCommand(dir.path(), pythonProgram, words);
}

RunResult runOctaveDump(const TempDir& dir, const std::string& mat, const std::string& dump)
{
    writeFileText(dir.file("dump.m"), octaveDump);
    // The variables are assigned before source runs the script that reads them. Both names land
    // inside single-quoted Octave strings, so they must hold no single quote.
    return runCommand(dir.path(), octaveProgram,
                      {"--no-gui", "--norc", "--eval",
                       "matFile = '" + mat + "'; dumpFile = '" + dump + "'; source('dump.m');"});
}

Bytes awkwardWfmFile()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    WfmSpec awkward;
    // The count given to the header must match the number of codes below, 37.
    awkward.header = exampleHeader(37);
    awkward.header.vertPos = -0.0;
    awkward.header.horzPos = std::numeric_limits<double>::denorm_min();
    awkward.header.duration = nan;
    awkward.header.lineWidth = inf;
    awkward.header.horzZoom = -inf;
    awkward.header.vertGain = 1.0 / 3;
    awkward.header.vertPosDiv = 0.75;
    awkward.header.vertOffset = -0.125;
    awkward.header.acqMode = 7777;
    awkward.header.trigPos = -32768;
    awkward.header.realPointOffset = 32767;
    // Read as signed 16-bit values, the codes climb from -32768 in steps of 1771: index 0 gives
    // 0x8000, and index 36 gives 63756 + 32768 = 96524, which the cast wraps to 30988.
    std::vector<std::uint16_t> codes(37);
    for (std::size_t i = 0; i < codes.size(); ++i)
        codes[i] = static_cast<std::uint16_t>(i * 1771 + 0x8000);
    return buildWfm(awkward, codes);
}

Bytes declaringFile(std::uint32_t declared)
{
    // Starts as a consistent file of 3 points; only the count in the finished bytes is then
    // overwritten, highest byte first. A declared 1000 (0x3E8) becomes 00 00 03 E8 at bytes 101 to
    // 104.
    WfmSpec spec;
    spec.header = exampleHeader(3);
    Bytes file = buildWfm(spec, {0x100, 0x200, 0x300});
    // Three count digits: the image starts at byte 19, its record length
    // 82 bytes in.
    for (int i = 0; i < 4; ++i)
        file[19 + 82 + static_cast<std::size_t>(i)] = static_cast<unsigned char>(declared >> (24 - 8 * i));
    // The size is 200 bytes whatever was declared, so even a huge count needs no large buffer
    // here.
    file.resize(200);
    return file;
}

std::string examplePath(const std::string& name)
{
    return std::string(VELTRANE_SOURCE_DIR) + "/examples/" + name;
}

bool contains(const std::string& text, const std::string& part)
{
    // Case matters, and an empty part is found in every text.
    return text.find(part) != std::string::npos;
}

RunResult runShell(const TempDir& dir, std::string command)
{
    // Only the first VELTRANE (8 letters) is replaced, and the command must hold one: otherwise
    // find gives npos and replace throws std::out_of_range. The words put in are already quoted
    // for the shell, so the placeholder belongs outside quotes.
    command.replace(command.find("VELTRANE"), 8, targetCommandText(VELTRANE_BINARY));
    return runCommand(dir.path(), "/bin/sh", {"-c", command});
}
