// SPDX-License-Identifier: Apache-2.0
// The option passes of `veltrane convert` and `veltrane info`, the help of
// both, and the choice between them and the classic command line.
//
// The arguments are read as GNU tools read theirs: short options cluster
// (-rf), a short option's value is the rest of its argument or the next one
// (-tcsv, -t csv), a long option's value follows '=' or is the next argument
// (--to=csv, --to csv), long names are exact, options and operands come in
// any order, "--" ends the options and "-" alone is an operand. Options are
// taken in the order given: the first problem is the one reported, and
// --help answers unless a problem comes before it.
#include "cli/commands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cli/command_help.h"
#include "core/naming.h"
#include "writers/output_kinds.h"
#include "writers/text_escape.h"
#include "platform/platform.h"

namespace {

// One option of a command line: its letter ('\0' for none), its long name,
// whether it takes a value, and what it is to the command.
struct OptionRule {
    char letter;
    const char* name;
    bool takesValue;
    int id;
};

// An option as the line gave it: its rule, the name as written ("-t" or
// "--to") and its value.
struct GivenOption {
    const OptionRule* rule = nullptr;
    std::string written;
    std::string value;
};

// text with its letters A to Z in lower case.
std::string lowerCase(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Reads the options of args one at a time, in order, and keeps the operands
// met on the way. A long option unknown to the rules that is a kind's name
// in any case ("--csv", "--CSV") is named with the way to give that kind:
// kindHint and the name ("-t csv"); no hint where kindHint is null or the
// name is one of the rules' own in another case.
class OptionScanner {
public:
    OptionScanner(const std::vector<std::string>& args, const OptionRule* rules, std::size_t count,
                  const char* kindHint)
        : args_(args), rules_(rules), count_(count), kindHint_(kindHint)
    {
    }

    // The next option into option: true. False at the end of the arguments
    // (error empty) or at a problem (error says what).
    bool next(GivenOption& option, std::string& error)
    {
        error.clear();
        option = GivenOption{};
        while (cluster_.empty() && at_ < args_.size()) {
            const std::string& arg = args_[at_++];
            if (endOfOptions_ || arg.size() < 2 || arg[0] != '-') {
                operands_.push_back(arg);
            } else if (arg == "--") {
                endOfOptions_ = true;
            } else if (arg[1] == '-') {
                return longOption(arg, option, error);
            } else {
                cluster_ = arg.substr(1);
                clusterArg_ = arg;
            }
        }
        if (cluster_.empty())
            return false;
        return shortOption(option, error);
    }

    // The operands read so far, in order.
    const std::vector<std::string>& operands() const { return operands_; }

private:
    bool longOption(const std::string& arg, GivenOption& option, std::string& error)
    {
        std::size_t equals = arg.find('=');
        std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        option.written = "--" + name;
        option.rule = nullptr;
        for (std::size_t i = 0; i < count_; ++i)
            if (name == rules_[i].name)
                option.rule = &rules_[i];
        if (!option.rule) {
            error = "unknown option '" + option.written + "'" + hintFor(name);
            return false;
        }
        if (equals != std::string::npos) {
            if (!option.rule->takesValue) {
                error = "option '" + option.written + "' takes no value";
                return false;
            }
            option.value = arg.substr(equals + 1);
            return true;
        }
        return valueAfter(option, error);
    }

    bool shortOption(GivenOption& option, std::string& error)
    {
        char letter = cluster_[0];
        cluster_.erase(0, 1);
        option.written = std::string("-") + letter;
        option.rule = nullptr;
        for (std::size_t i = 0; i < count_; ++i)
            if (rules_[i].letter != '\0' && letter == rules_[i].letter)
                option.rule = &rules_[i];
        if (!option.rule) {
            // "-r-": a '-' within a cluster is named with its argument.
            error = "unknown option '" + (letter == '-' ? clusterArg_ : option.written) + "'";
            cluster_.clear();
            return false;
        }
        if (!option.rule->takesValue)
            return true;
        if (!cluster_.empty()) {
            option.value = cluster_;
            cluster_.clear();
            return true;
        }
        return valueAfter(option, error);
    }

    // "; did you mean '-t csv'?" for the unknown long option name, or
    // nothing.
    std::string hintFor(const std::string& name) const
    {
        if (!kindHint_)
            return std::string();
        std::string lower = lowerCase(name);
        const OutputKindRow* kind = outputKindNamed(lower);
        for (std::size_t i = 0; kind && i < count_; ++i)
            if (lower == rules_[i].name)
                kind = nullptr;
        return kind ? "; did you mean '" + std::string(kindHint_) + kind->name + "'?" : std::string();
    }

    // The value of an option that takes one, from the next argument
    // whatever it is ("-o -" writes to the standard output).
    bool valueAfter(GivenOption& option, std::string& error)
    {
        if (!option.rule->takesValue) {
            option.value.clear();
            return true;
        }
        if (at_ == args_.size()) {
            error = "option '" + option.written + "' needs a value";
            return false;
        }
        option.value = args_[at_++];
        return true;
    }

    const std::vector<std::string>& args_;
    const OptionRule* rules_;
    std::size_t count_;
    const char* kindHint_;
    std::size_t at_ = 0;
    bool endOfOptions_ = false;
    std::string cluster_;     // the letters of a cluster still to read
    std::string clusterArg_;  // the argument they came in
    std::vector<std::string> operands_;
};

// A usage error of the command: two lines on standard error, status 2.
int usageError(const char* command, const std::string& problem)
{
    std::fprintf(stderr, "veltrane %s: %s\nTry 'veltrane %s --help'.\n", command, shownInMessage(problem).c_str(),
                 command);
    return 2;
}

// The help on standard output, status 0. Whether it was written is the
// run's check at the end.
int showHelpText(const std::string& text)
{
    std::fputs(text.c_str(), stdout);
    return 0;
}

// "'--bits' takes 8 or 16, not '12'".
std::string badValue(const GivenOption& option, const std::string& taken)
{
    return "'" + option.written + "' takes " + taken + ", not '" + option.value + "'";
}

constexpr unsigned mostJobs = 1024;

// A whole number from 1 to mostJobs written in decimal digits; false for
// anything else.
bool jobCount(const std::string& text, unsigned& jobs)
{
    if (text.empty())
        return false;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > mostJobs)
            return false;
    }
    jobs = value;
    return value >= 1;
}

// True when the -o PATH names a folder: one that ends in a path separator
// or one that exists.
bool namesFolder(const std::string& path)
{
    return lastComponentStart(path) == path.size() || platform::factsOfPath(path).kind == platform::FileKind::directory;
}

// "'-o afile/': afile is a file, not a folder" for a -o PATH that ends in
// a path separator after a name that something other than a folder has;
// empty otherwise.
std::string fileAsFolder(const std::string& path)
{
    std::size_t end = path.size();
    while (end > 0 && endsInSeparator(path.substr(0, end)))
        --end;
    if (end == path.size() || end == 0)
        return std::string();
    std::string before = path.substr(0, end);
    platform::FileKind kind = platform::factsOfPath(before).kind;
    if (kind == platform::FileKind::missing || kind == platform::FileKind::directory)
        return std::string();
    return "'-o " + path + "': " + before + " is a file, not a folder";
}

enum ConvertOptionId {
    toOption, outputOption, recursiveOption, forceOption, jobsOption, verboseOption, quietOption,
    bitsOption, byteOrderOption, encodingOption, noHeaderOption, delimiterOption, decimalCommaOption, mergeOption,
    convertHelpOption, hiddenOption, excludeOption, dryRunOption,
};

constexpr OptionRule convertRules[] = {
    {'t', "to", true, toOption},
    {'o', "output", true, outputOption},
    {'r', "recursive", false, recursiveOption},
    {'\0', "hidden", false, hiddenOption},
    {'\0', "exclude", true, excludeOption},
    {'f', "force", false, forceOption},
    {'n', "dry-run", false, dryRunOption},
    {'j', "jobs", true, jobsOption},
    {'v', "verbose", false, verboseOption},
    {'q', "quiet", false, quietOption},
    {'\0', "bits", true, bitsOption},
    {'\0', "byte-order", true, byteOrderOption},
    {'\0', "encoding", true, encodingOption},
    {'\0', "no-header", false, noHeaderOption},
    {'\0', "delimiter", true, delimiterOption},
    {'\0', "decimal-comma", false, decimalCommaOption},
    {'\0', "merge", false, mergeOption},
    {'h', "help", false, convertHelpOption},
};

enum InfoOptionId {
    jsonOption,
    tableOption,
    measureOption,
    infoRecursiveOption,
    infoHelpOption,
    infoHiddenOption,
    infoExcludeOption
};

constexpr OptionRule infoRules[] = {
    {'\0', "json", false, jsonOption},
    {'\0', "table", false, tableOption},
    {'\0', "measure", false, measureOption},
    {'r', "recursive", false, infoRecursiveOption},
    {'\0', "hidden", false, infoHiddenOption},
    {'\0', "exclude", true, infoExcludeOption},
    {'h', "help", false, infoHelpOption},
};

// The form options of `convert`: which were given, whatever their value.
struct GivenForms {
    bool bits = false;
    bool byteOrder = false;
    bool encoding = false;
    bool noHeader = false;
    bool delimiter = false;
    bool decimalComma = false;
};

// The first form option given that the kind does not take; null when none.
const char* formNotTaken(const GivenForms& given, const OutputKindRow& kind)
{
    if (given.bits && !kind.bits)
        return "--bits";
    if (given.byteOrder && !kind.byteOrder)
        return "--byte-order";
    if (given.encoding && !kind.encoding)
        return "--encoding";
    if (given.noHeader && !kind.headerLine)
        return "--no-header";
    if (given.delimiter && !kind.separators)
        return "--delimiter";
    if (given.decimalComma && !kind.separators)
        return "--decimal-comma";
    return nullptr;
}

constexpr const char* convertCommand = "convert";

// The pattern of --exclude into walk: -1, or the status of command's usage
// error for one that can match nothing.
int takeExclude(const char* command, const GivenOption& option, WalkFilter& walk)
{
    WalkPattern pattern;
    if (!walkPattern(option.value, pattern))
        return usageError(command, badValue(option, "a name or a path below the folder"));
    walk.excluded.push_back(pattern);
    return -1;
}

// One form option of `convert` (--bits, --byte-order, --encoding,
// --no-header, --delimiter, --decimal-comma) into form, noted in given: -1,
// or the status of the usage error for a value it does not take.
int takeFormOption(const GivenOption& option, FormOptions& form, GivenForms& given)
{
    const std::string& value = option.value;
    switch (option.rule->id) {
    case bitsOption:
        if (value != "8" && value != "16")
            return usageError(convertCommand, badValue(option, "8 or 16"));
        form.bits = value == "8" ? 8 : 16;
        given.bits = true;
        break;
    case byteOrderOption:
        if (value != "lsb" && value != "msb")
            return usageError(convertCommand, badValue(option, "lsb or msb"));
        form.msbFirst = value == "msb";
        given.byteOrder = true;
        break;
    case encodingOption:
        if (value != "binary" && value != "ascii")
            return usageError(convertCommand, badValue(option, "binary or ascii"));
        form.asciiSamples = value == "ascii";
        given.encoding = true;
        break;
    case noHeaderOption:
        form.headerLine = false;
        given.noHeader = true;
        break;
    case delimiterOption:
        // "tab", or the TAB character itself.
        if (value != ";" && value != "," && value != "tab" && value != "\t")
            return usageError(convertCommand, badValue(option, "';', ',' or 'tab'"));
        form.delimiter = value == "tab" ? '\t' : value[0];
        given.delimiter = true;
        break;
    case decimalCommaOption:
        form.decimalComma = true;
        given.decimalComma = true;
        break;
    }
    return -1;
}

// One option of `convert` into request (a form option noted in given too):
// -1 to read on; otherwise the status of the help or of the usage error.
int takeConvertOption(const GivenOption& option, ConvertRequest& request, GivenForms& given)
{
    const std::string& value = option.value;
    switch (option.rule->id) {
    case toOption: {
        const OutputKindRow* kind = outputKindNamed(lowerCase(value));
        if (!kind)
            return usageError(convertCommand, badValue(option, kindNameList(anyKind, ", ", " or ")));
        if (request.kind && request.kind != kind)
            return usageError(convertCommand, "two output kinds: '" + std::string(request.kind->name) + "' and '" +
                                                  kind->name + "'; give --to once");
        request.kind = kind;
        break;
    }
    case outputOption:
        if (value.empty())
            return usageError(convertCommand, badValue(option, "a file or a folder"));
        request.haveOutput = true;
        request.output = value;
        break;
    case recursiveOption:
        request.recursive = true;
        break;
    case hiddenOption:
        request.walk.hiddenLeftOut = false;
        break;
    case excludeOption:
        return takeExclude(convertCommand, option, request.walk);
    case forceOption:
        request.force = true;
        break;
    case dryRunOption:
        request.dryRun = true;
        break;
    case jobsOption:
        if (!jobCount(value, request.jobs))
            return usageError(convertCommand,
                              badValue(option, "a whole number from 1 to " + std::to_string(mostJobs)));
        break;
    case verboseOption:
        request.verbose = true;
        break;
    case quietOption:
        request.quiet = true;
        break;
    case mergeOption:
        request.merge = true;
        break;
    case convertHelpOption:
        return showHelpText(convertHelpText());
    default:
        return takeFormOption(option, request.form, given);
    }
    return -1;
}

// The output kind of a request without --to, from the extension of its one
// -o FILE: -1 once found, or the status of the usage error.
int kindOfOutput(ConvertRequest& request)
{
    if (!request.haveOutput || request.output == "-" || namesFolder(request.output))
        return usageError(convertCommand, "no output kind: give --to KIND");
    request.kind = outputKindOfName(request.output);
    if (!request.kind)
        return usageError(convertCommand, "no output kind for '" + request.output + "': give --to KIND");
    return -1;
}

// The checks of what the options of `convert` give together, in order, the
// kind found when --to was not given: -1 when the request is whole, or the
// status of the first usage error.
int checkConvertRequest(ConvertRequest& request, const GivenForms& given)
{
    if (request.verbose && request.quiet)
        return usageError(convertCommand, "'--verbose' and '--quiet' exclude each other");
    if (request.paths.empty())
        return usageError(convertCommand, "no input: give a file or a folder");
    if (std::string problem = request.haveOutput ? fileAsFolder(request.output) : std::string(); !problem.empty())
        return usageError(convertCommand, problem);
    if (request.merge) {
        if (!request.haveOutput)
            return usageError(convertCommand, "'--merge' writes one file: give -o FILE or -o -");
        if (request.output != "-" && namesFolder(request.output))
            return usageError(convertCommand, "'--merge' writes one file, not the folder '" + request.output +
                                                  "': give -o FILE or -o -");
    }
    if (!request.kind) {
        if (int status = kindOfOutput(request); status >= 0)
            return status;
    }
    if (request.merge) {
        if (!mergedKind(*request.kind))
            return usageError(convertCommand, "'--merge' does not write " + std::string(request.kind->name) +
                                                  " files; it writes " + mergedKindList());
        if (request.paths.size() < 2 && !request.recursive)
            return usageError(convertCommand, "'--merge' needs two inputs or more");
    }
    if (const char* name = formNotTaken(given, *request.kind))
        return usageError(convertCommand, "'" + std::string(name) + "' does not apply to " + request.kind->name);
    if (request.form.decimalComma && request.form.delimiter == ',')
        return usageError(convertCommand, "'--decimal-comma' and '--delimiter ,' cannot go together: a comma cannot "
                                          "be both the delimiter and the decimal point");
    KindPlan plan;
    std::string refusal = planKind(*request.kind, request.form, plan);
    if (!refusal.empty())
        return usageError(convertCommand, (request.form.msbFirst ? "'--byte-order msb': " : "") + refusal);
    for (const std::string& path : request.paths) {
        if (path == "-" && !request.haveOutput)
            return usageError(convertCommand, "standard input ('-') needs -o");
        if (!request.haveOutput && platform::readableOnce(path))
            return usageError(convertCommand, "the pipe '" + path + "' needs -o");
    }
    return -1;
}

// The characters of text: each a UTF-8 sequence (a lead byte and as many
// continuation bytes after it as it announces) or a byte of none, so that
// one edit is one character whatever its bytes.
std::vector<std::string> charactersOf(const std::string& text)
{
    std::vector<std::string> characters;
    int awaited = 0;  // the continuation bytes the last lead byte announced and not yet met
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (awaited > 0 && (byte & 0xC0) == 0x80) {
            characters.back() += c;
            --awaited;
            continue;
        }
        characters.emplace_back(1, c);
        if (byte >= 0xF0 && byte <= 0xF4)
            awaited = 3;
        else if (byte >= 0xE0 && byte <= 0xEF)
            awaited = 2;
        else if (byte >= 0xC2 && byte <= 0xDF)
            awaited = 1;
        else
            awaited = 0;
    }
    return characters;
}

// The fewest insertions, deletions and substitutions of one character that
// make text into word.
std::size_t editDistance(const std::string& text, const std::string& word)
{
    std::vector<std::string> a = charactersOf(text);
    std::vector<std::string> b = charactersOf(word);
    // row[j]: the distance from the characters of a so far to the first j of b.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            std::size_t above = row[j];
            row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The command that a first argument was mistyped for: of convert, info and
// help, the nearest within two edits, the first of them at a tie. Null for
// an argument that the classic line takes (it begins with '-', holds a '.'
// as a file name's extension does, or names anything on the file system)
// or that is near none of them.
const char* mistypedCommand(const std::string& arg)
{
    if (arg.empty() || arg[0] == '-' || arg.find('.') != std::string::npos)
        return nullptr;
    const char* nearest = nullptr;
    std::size_t least = 3;
    for (const char* command : {"convert", "info", "help"}) {
        std::size_t distance = editDistance(arg, command);
        if (distance != 0 && distance < least) {
            nearest = command;
            least = distance;
        }
    }
    // The file system last, only for a near miss.
    return nearest && !platform::nameTaken(arg) ? nearest : nullptr;
}

}  // namespace

int runCommand(int argc, const char* const* argv, RunFiles& run)
{
    if (argc < 2)
        return -1;
    std::vector<std::string> args(argv + 2, argv + argc);
    if (std::strcmp(argv[1], "convert") == 0) {
        ConvertRequest request;
        int status = parseConvert(args, request);
        return status >= 0 ? status : runConvert(request, run);
    }
    if (std::strcmp(argv[1], "info") == 0) {
        InfoRequest request;
        int status = parseInfo(args, request);
        return status >= 0 ? status : runInfo(request, run);
    }
    if (std::strcmp(argv[1], "help") == 0)
        return runHelp(args);
    if (const char* command = mistypedCommand(argv[1])) {
        std::fprintf(stderr, "veltrane: unknown command '%s'; did you mean 'veltrane %s'?\n",
                     shownInMessage(argv[1]).c_str(), command);
        return 2;
    }
    return -1;
}

int parseConvert(const std::vector<std::string>& args, ConvertRequest& request)
{
    request = ConvertRequest{};
    OptionScanner scanner(args, convertRules, sizeof convertRules / sizeof convertRules[0], "-t ");
    GivenOption option;
    std::string error;
    GivenForms given;
    while (scanner.next(option, error))
        if (int status = takeConvertOption(option, request, given); status >= 0)
            return status;
    if (!error.empty())
        return usageError(convertCommand, error);
    request.paths = scanner.operands();
    return checkConvertRequest(request, given);
}

int parseInfo(const std::vector<std::string>& args, InfoRequest& request)
{
    const char* const command = "info";
    request = InfoRequest{};
    OptionScanner scanner(args, infoRules, sizeof infoRules / sizeof infoRules[0], "veltrane convert -t ");
    GivenOption option;
    std::string error;
    while (scanner.next(option, error)) {
        switch (option.rule->id) {
        case jsonOption:
            request.json = true;
            break;
        case tableOption:
            request.table = true;
            break;
        case measureOption:
            request.measure = true;
            break;
        case infoRecursiveOption:
            request.recursive = true;
            break;
        case infoHiddenOption:
            request.walk.hiddenLeftOut = false;
            break;
        case infoExcludeOption:
            if (int status = takeExclude(command, option, request.walk); status >= 0)
                return status;
            break;
        case infoHelpOption:
            return showHelpText(infoHelpText());
        }
    }
    if (!error.empty())
        return usageError(command, error);
    if (request.json && request.table)
        return usageError(command, "'--json' and '--table' exclude each other");
    request.paths = scanner.operands();
    if (request.paths.empty())
        return usageError(command, "no input: give a file or a folder");
    return -1;
}

int runHelp(const std::vector<std::string>& args)
{
    if (args.size() > 1) {
        std::fprintf(stderr, "veltrane help: one topic at a time, not '%s'\nTry 'veltrane help'.\n",
                     args[1].c_str());
        return 2;
    }
    const std::string topic = args.empty() ? "help" : args[0];
    if (topic == "help" || topic == "-h" || topic == "--help")
        return showHelpText(commandsHelpText());
    if (topic == "convert")
        return showHelpText(convertHelpText());
    if (topic == "info")
        return showHelpText(infoHelpText());
    std::fprintf(stderr, "veltrane help: no help on '%s'\nTry 'veltrane help'.\n", topic.c_str());
    return 2;
}
