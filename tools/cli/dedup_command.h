// `dedup SUBCOMMAND ARGUMENTS`: the dedup result cache from a shell. Each
// subcommand registers itself here (from this file or its own), so adding
// one touches nothing else.
#pragma once

#include <string>
#include <vector>

#include "storage/dedup/dedupcacheenvelope.h"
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

// The envelope in a "dedup-cache.json" file. Throws std::runtime_error
// "PATH: problem" when the file cannot be read or is not an envelope.
storage::DedupCacheEnvelope readEnvelopeFile(const std::string& path);

} // namespace pq::cli
