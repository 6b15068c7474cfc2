// Test harness.
#include "support/harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "driver/settings.h"

extern char** environ;

void resetAllState()
{
    resetSettings();
    resetFileState();
}

TempDir::TempDir()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/veltrane-test-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = name.data();
}

namespace {

void removeTree(const std::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return;
    if (S_ISDIR(st.st_mode)) {
        chmod(path.c_str(), 0700);
        for (const std::string& entry : listDir(path))
            removeTree(path + "/" + entry);
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

std::string readFd(int fd)
{
    std::string text;
    char buffer[65536];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

}  // namespace

TempDir::~TempDir()
{
    removeTree(path_);
}

void writeFileBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

void writeFileText(const std::string& path, const std::string& text)
{
    writeFileBytes(path, Bytes(text.begin(), text.end()));
}

Bytes readFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string readFileText(const std::string& path)
{
    Bytes bytes = readFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

bool fileExists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> listDir(const std::string& path)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(path.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

// Runs program in dir with standard output on outPath (the captured stream
// when empty) and standard error captured.
RunResult spawnCommand(const std::string& dir, const std::string& program, const std::vector<std::string>& args,
                       const std::string& givenOutPath)
{
    // Both streams go to files, so that neither pipe can fill and block.
    TempDir capture;
    bool captureOut = givenOutPath.empty();
    std::string outPath = captureOut ? capture.file("stdout") : givenOutPath;
    std::string errPath = capture.file("stderr");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    RunResult result;
    pid_t pid;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        throw std::runtime_error("cannot start " + program);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    if (WIFEXITED(wstatus))
        result.status = WEXITSTATUS(wstatus);
    if (captureOut) {
        int fd = open(outPath.c_str(), O_RDONLY);
        result.out = readFd(fd);
        close(fd);
    }
    int fd = open(errPath.c_str(), O_RDONLY);
    result.err = readFd(fd);
    close(fd);
    return result;
}

}  // namespace

RunResult runCommand(const std::string& dir, const std::string& program, const std::vector<std::string>& args)
{
    return spawnCommand(dir, program, args, "");
}

RunResult runProgram(const std::string& dir, const std::vector<std::string>& args)
{
    return runCommand(dir, VELTRANE_BINARY, args);
}

RunResult runProgramWithOutput(const std::string& dir, const std::vector<std::string>& args,
                               const std::string& outPath)
{
    return spawnCommand(dir, VELTRANE_BINARY, args, outPath);
}

Bytes textBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

std::string asText(const Bytes& bytes)
{
    std::ostringstream text;
    for (unsigned char b : bytes) {
        if (b >= 0x20 && b < 0x7F && b != '\\')
            text << static_cast<char>(b);
        else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            text << hex;
        }
    }
    return text.str();
}
