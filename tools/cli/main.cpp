// pelloquintar-cli: runs the analysis kit from a shell, for tests,
// benchmarks and developers.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>

#include "tools/cli/command.h"

namespace pq::cli {

// The list is built on the first call, so objects in other source files can use it during static
// initialisation, in whatever order those files are initialised. Returning a reference gives all
// callers the same list.
std::vector<Command>& commands()
{
    static std::vector<Command> list;
    return list;
}

} // namespace pq::cli

namespace {

void printUsage(std::FILE* out)
{
    // Sorts a copy, which leaves the shared list in its own order.
    auto list = pq::cli::commands();
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return std::strcmp(a.name, b.name) < 0; });
    std::fprintf(out, "usage: pelloquintar-cli COMMAND ARGUMENTS\n\ncommands:\n");
    for (const auto& c : list)
        std::fprintf(out, "  %s %s\n", c.name, c.usage);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        // Usage that was asked for goes to stdout with exit code 0; a call without a command is an
        // error, on stderr with kBadInput.
        printUsage(argc < 2 ? stderr : stdout);
        return argc < 2 ? pq::cli::kBadInput : 0;
    }
    for (const auto& command : pq::cli::commands()) {
        if (std::strcmp(command.name, argv[1]) != 0)
            continue;
        try {
            // Skips the program and command names: "geocode 48 11" passes on just "48" and "11".
            return command.run(pq::cli::Arguments(argv + 2, argv + argc));
        } catch (const std::exception& error) {
            // Last stop for what a command lets through: a failure while working ends with 1, not
            // kBadInput.
            std::fprintf(stderr, "pelloquintar-cli %s: %s\n", command.name, error.what());
            return 1;
        }
    }
    std::fprintf(stderr, "pelloquintar-cli: unknown command \"%s\"\n", argv[1]);
    printUsage(stderr);
    return pq::cli::kBadInput;
}
