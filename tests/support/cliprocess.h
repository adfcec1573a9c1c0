// Runs a command line the way a shell user would, for the end-to-end tests of
// pelloquintar-cli: standard output captured, standard error in a file.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace pq::test {

struct CliResult {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string readText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// One argument for /bin/sh, single-quoted so nothing in it is interpreted.
inline std::string shellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

// The words that set `variables` (name, value) for a command run through the
// shell, each value single-quoted.
inline std::string environmentWords(const std::vector<std::pair<std::string, std::string>>& variables)
{
    std::string words;
    for (const auto& [name, value] : variables)
        words += (words.empty() ? "" : " ") + name + "=" + shellQuoted(value);
    return words;
}

// Runs `command` through the shell; when `errorFile` is given, the command
// should send its standard error there and it is read back into `err`.
inline CliResult runShell(const std::string& command, const std::filesystem::path& errorFile = {})
{
    CliResult r;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return r;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        r.out.append(buffer, n);
    const int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (!errorFile.empty())
        r.err = readText(errorFile);
    return r;
}

// Runs `PROGRAM ARGUMENT…` through the shell, every word single-quoted, after
// the `environment` words (NAME=value …, or nothing). Standard input comes
// from `inputFile` (/dev/null when empty); standard error goes to
// `errorFile` and is read back into `err`.
inline CliResult runProgram(const std::string& environment, const std::string& program,
                            const std::vector<std::string>& arguments, const std::filesystem::path& errorFile,
                            const std::filesystem::path& inputFile = {})
{
    std::string command = environment.empty() ? std::string() : environment + " ";
    command += shellQuoted(program);
    for (const auto& a : arguments)
        command += " " + shellQuoted(a);
    command += " <" + (inputFile.empty() ? std::string("/dev/null") : shellQuoted(inputFile.string()));
    command += " 2>" + shellQuoted(errorFile.string());
    return runShell(command, errorFile);
}

} // namespace pq::test
