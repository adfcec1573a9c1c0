// Subcommands of the developer harness register themselves here.
#pragma once

#include <string>
#include <vector>

namespace pq::cli {

using Arguments = std::vector<std::string>;

struct Command {
    const char* name;
    const char* usage;   // one line: arguments and what it does
    int (*run)(const Arguments& arguments);
};

// Exit status of a malformed input or wrong usage.
inline constexpr int kBadInput = 2;

std::vector<Command>& commands();

struct CommandRegistration {
    explicit CommandRegistration(Command command) { commands().push_back(command); }
};

} // namespace pq::cli
