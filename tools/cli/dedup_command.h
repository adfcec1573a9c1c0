// `dedup SUBCOMMAND ARGUMENTS`: the dedup result cache from a shell. Each
// subcommand registers itself here (from this file or its own), so adding
// one touches nothing else.
#pragma once

#include <string>
#include <vector>

#include "tools/cli/command.h"

namespace pq::cli {

struct DedupSubcommand {
    const char* name;
    const char* usage; // one line: arguments and what it does
    int (*run)(const Arguments& arguments);
};

std::vector<DedupSubcommand>& dedupSubcommands();

struct DedupSubcommandRegistration {
    explicit DedupSubcommandRegistration(DedupSubcommand subcommand) { dedupSubcommands().push_back(subcommand); }
};

} // namespace pq::cli
