// SPDX-License-Identifier: Apache-2.0
// BRIDGE, to be removed once every caller holds its own RunFiles and
// OutputFile: the classic command line's free functions (file_identity.h,
// temporary_output.h, standard_output.h, closeOutput) over one RunFiles for
// the line and two OutputFiles, one for direct outputs and one for the
// export kinds' temporaries. The Status each step returns is turned back
// into what these functions did before: a refusal's message printed and
// EEXIST returned, a failure at the close or the rename printed through
// endProgram (which throws ProgramEnd).
#include <cerrno>
#include <cstdio>

#include "core/output_file.h"
#include "driver/failure_reason.h"
#include "driver/file_identity.h"
#include "driver/program_end.h"
#include "driver/settings.h"
#include "driver/standard_output.h"
#include "driver/temporary_output.h"

namespace {

RunFiles& classicRun()
{
    static RunFiles run;
    run.noClobber = runOptions.noClobber;
    return run;
}

OutputFile& directOutput()
{
    static OutputFile output(classicRun());
    return output;
}

OutputFile& wholeOutput()
{
    static OutputFile output(classicRun());
    return output;
}

// Prints a refusal's message; returns the status's error number.
int printed(const Status& s)
{
    if (!s.message.empty())
        std::fputs(s.message.c_str(), stderr);
    return s.ok() ? 0 : s.error;
}

// Ends the program with a failure at a close or a rename.
[[noreturn]] void endWith(const Status& s)
{
    if (!s.reason.empty())
        noteReason(s.name, "%s", s.reason.c_str());
    endProgram("%s", s.message.c_str());
}

}  // namespace

void recordInputFiles(int argc, const char* const* argv)
{
    forgetInputFiles();
    classicRun().recordInputs(argc, argv);
}

void forgetInputFiles()
{
    classicRun().forgetInputs();
    directOutput().forgetInput();
    wholeOutput().forgetInput();
}

void noteConvertedInput(const char* path, std::FILE* in)
{
    directOutput().noteInput(path, in);
    wholeOutput().noteInput(path, in);
}

const char* inputSameAs(const char* path)
{
    return directOutput().inputSameAs(path);
}

int refuseInputAsOutput(const std::string& name)
{
    return printed(directOutput().refuseInput(name));
}

int refuseExistingOutput(const std::string& name)
{
    return printed(existingRefusal(name));
}

int openOutputFile(const std::string& name, FilePtr& out)
{
    out.reset();
    OutputFile& output = directOutput();
    Status s = output.open(name, OutputFile::Form::direct);
    out = std::move(output.stream());
    return printed(s);
}

int openTemporaryOutput(const std::string& outName, FilePtr& out)
{
    out.reset();
    OutputFile& output = wholeOutput();
    classicRun();  // --no-clobber as the line set it
    Status s = output.open(outName, OutputFile::Form::whole);
    out = std::move(output.stream());
    if (s && s.error != EEXIST)
        noteReason(outName, "%s", s.reason.c_str());  // EEXIST: a refusal that says why
    return printed(s);
}

void commitTemporaryOutput(FilePtr& out, const std::string& outName)
{
    OutputFile& output = wholeOutput();
    classicRun();
    output.stream() = std::move(out);
    Status s = output.pending() ? output.close() : closeChecked(output.stream(), outName);
    if (s)
        endWith(s);
}

void discardTemporaryOutput()
{
    wholeOutput().discard();
}

void removeTemporaryOnSignals()
{
    platform::removeTemporariesOnSignals();
}

void closeOutput(FilePtr& out, const std::string& outName)
{
    if (Status s = closeChecked(out, outName))
        endWith(s);
}

void flushStandardOutput()
{
    classicRun().flushStandardOutput();
}

int checkStandardOutput(int status)
{
    return classicRun().checkStandardOutput(status);
}
