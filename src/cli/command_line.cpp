// SPDX-License-Identifier: Apache-2.0
// The option passes of `veltrane convert` and `veltrane info`, the help of
// both, and the choice between them and the classic command line.
#include "cli/commands.h"

#include <cstring>

int runCommand(int argc, const char* const* argv)
{
    if (argc < 2)
        return -1;
    std::vector<std::string> args(argv + 2, argv + argc);
    if (std::strcmp(argv[1], "convert") == 0) {
        ConvertRequest request;
        int status = parseConvert(args, request);
        return status >= 0 ? status : runConvert(request);
    }
    if (std::strcmp(argv[1], "info") == 0) {
        InfoRequest request;
        int status = parseInfo(args, request);
        return status >= 0 ? status : runInfo(request);
    }
    if (std::strcmp(argv[1], "help") == 0)
        return runHelp(args);
    return -1;
}

int parseConvert(const std::vector<std::string>&, ConvertRequest&)
{
    return 2;
}

int parseInfo(const std::vector<std::string>&, InfoRequest&)
{
    return 2;
}

int runHelp(const std::vector<std::string>&)
{
    return 2;
}
