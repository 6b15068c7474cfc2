// VELTRANE: converts the waveform files of digital storage oscilloscopes.
#include "driver/file_pass.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#endif

int main(int argc, char** argv)
{
#ifdef _WIN32
    // The header dump and the debug messages on standard output are the
    // same bytes as elsewhere: no CR is put before each LF.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    return runVeltrane(argc, argv);
}
