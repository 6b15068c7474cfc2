// SPDX-License-Identifier: Apache-2.0
// VELTRANE: converts the waveform files of digital storage oscilloscopes.
#include "cli/file_pass.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/windows_text.h"

// Windows: the arguments come as UTF-16 and are handed on as UTF-8, the form
// of every file name in the program, whatever the system's code page.
int wmain(int argc, wchar_t** argv)
{
    // The header dump and the debug messages on standard output are the
    // same bytes as elsewhere: no CR is put before each LF.
    _setmode(_fileno(stdout), _O_BINARY);
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i)
        args.push_back(utf8Text(argv[i]));
    std::vector<char*> pointers;
    for (std::string& a : args)
        pointers.push_back(a.data());
    pointers.push_back(nullptr);
    return runVeltrane(argc, pointers.data());
}
#else
int main(int argc, char** argv)
{
    return runVeltrane(argc, argv);
}
#endif
