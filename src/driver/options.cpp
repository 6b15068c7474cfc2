// The option pass and the usage text.
#include "driver/options.h"

#include <cstdio>
#include <cstring>

#include "driver/settings.h"

void showUsage()
{
    static const char* const lines[] = {
        "VELTRANE Version 2.0 - waveform file converter\n",
        "\tusage: veltrane [flags] files\n",
        "\t\tFlags:\n",
        "\t\t\t-p\tinclude waveform preamble/header (default)\n",
        "\t\t\t-p-\texclude waveform preamble/header\n",
        "\t\t\t-d\tinclude waveform data (default)\n",
        "\t\t\t-d-\texclude waveform data\n",
        "\t\t\t-8\toutput 8 bit data (default)\n",
        "\t\t\t-8-\toutput 16 bit data\n",
        "\t\t\t-b\toutput binary data (default)\n",
        "\t\t\t-b-\toutput ascii data\n",
        "\t\t\t-s\tswap binary data bytes, Intel (default)\n",
        "\t\t\t-s-\tdon't swap binary data bytes\n",
        "\t\t\t-i\tshow file info\n",
        "\t\t\t-i-\tdon't show file info (default)\n",
        "\t\t\t-r\toutput raw data only\n",
        "\t\t\t-r-\tdon't output raw data (default)\n",
        "\t\t\t-l\toutput spreadsheet data only\n",
        "\t\t\t-l-\tdon't output spreadsheet data (default)\n",
        "\t\t\t-m\toutput mathcad data only\n",
        "\t\t\t-m-\tdon't output mathcad data (default)\n",
        "\t\t\t-w\toutput wfm file\n",
        "\t\t\t-w-\tdon't output wfm file(default)\n",
    };
    for (const char* line : lines)
        std::fputs(line, stderr);
}

namespace {

// The twelve letters, upper-cased; a letter's index is its seen mark.
constexpr char optionLetters[] = "8BDILMPRSWX~";

int optionIndex(const char* arg)
{
    char letter = arg[1];
    if (letter >= 'a' && letter <= 'z')
        letter = static_cast<char>(letter - 'a' + 'A');
    if (letter == '\0')
        return -1;
    const char* found = std::strchr(optionLetters, letter);
    return found ? static_cast<int>(found - optionLetters) : -1;
}

}  // namespace

bool applyOption(const char* arg)
{
    int index = optionIndex(arg);
    if (index < 0)
        return false;
    // The off form has '-' as its third character; anything else, or the end
    // of the argument, is the on form. Later characters are ignored.
    bool on = arg[2] != '-';
    ConversionSettings& s = settings;
    switch (optionLetters[index]) {
    case '8':
        s.eight = on ? 1 : 0;
        s.vertDiv = on ? 1.0 : 256.0;
        break;
    case 'B':
        if (on) {
            s.bin = 1;
        } else {
            s.swap = 1;
            s.bin = 0;
        }
        break;
    case 'D':
        s.wave = on ? 1 : 0;
        break;
    case 'I':
        s.info = on ? 1 : 0;
        break;
    case 'L':
        if (on) {
            s.raw = 1;
            s.mathCad = 0;
            s.header = 0;
            s.spreadSheet = 1;
            s.swap = 0;
        } else {
            s.spreadSheet = 0;
        }
        break;
    case 'M':
        if (on) {
            s.spreadSheet = 1;
            s.mathCad = 1;
            s.swap = 0;
            s.raw = 1;
        } else {
            s.spreadSheet = 0;
            s.mathCad = 0;
        }
        break;
    case 'P':
        s.header = on ? 1 : 0;
        break;
    case 'R':
        if (on) {
            s.header = 0;
            s.raw = 1;
        } else {
            s.raw = 0;
        }
        break;
    case 'S':
        if (on)
            s.swap = 1;
        else
            s.swap = s.bin == 0 ? 1 : 0;
        break;
    case 'W':
        if (on) {
            s.header = 0;
            s.swap = 0;
            s.eight = 0;
            s.raw = 1;
            s.wfm = 1;
        } else {
            s.wfm = 0;
        }
        break;
    case 'X':
        if (on) {
            s.swap = 0;
            s.eight = 0;
            s.raw = 1;
            s.header = 0;
            s.wfm = 1;
            s.newWfm = 1;
        } else {
            s.wfm = 0;
        }
        break;
    case '~':
        s.debug = on ? 1 : 0;
        break;
    }
    return true;
}

int optionPass(int argc, const char* const* argv)
{
    resetSettings();
    resetFileState();
    bool seen[sizeof optionLetters - 1] = {};
    bool duplicate = false;

    if (argc <= 1) {
        showUsage();
        return 0;
    }
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] != '-')
            continue;
        int index = optionIndex(arg);
        if (index < 0) {
            showUsage();
            return 1;
        }
        if (seen[index])
            duplicate = true;
        seen[index] = true;
        applyOption(arg);
    }
    if (duplicate) {
        std::fputs("Error in Flags - Duplicate or Opposing Flags\n", stderr);
        return 1;
    }
    return -1;
}
