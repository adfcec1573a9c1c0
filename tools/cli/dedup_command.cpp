// `dedup merge A.json B.json`: the merge of two copies of a source's dedup
// cache, as the dual store would write it, on standard output.
#include "tools/cli/dedup_command.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "storage/dedup/dedupcacheenvelope.h"
#include "kit/textkey.h"
#include "tools/cli/envelopefile.h"

namespace pq::cli {

// The list is a local static, so it is built on the first call. Registrations are namespace-scope
// objects in several files, whose order of construction across files is not fixed; each can append
// here without finding an unbuilt vector.
std::vector<DedupSubcommand>& dedupSubcommands()
{
    static std::vector<DedupSubcommand> list;
    return list;
}

namespace dedupcommand {

void printSubcommands(std::FILE* out)
{
    // Sorts a copy: the registry keeps its registration order, while the listing always reads
    // merge, save, watch.
    auto list = dedupSubcommands();
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return std::strcmp(a.name, b.name) < 0; });
    std::fprintf(out, "usage: pelloquintar-cli dedup SUBCOMMAND ARGUMENTS\n\nsubcommands:\n");
    for (const auto& s : list)
        std::fprintf(out, "  %s %s\n", s.name, s.usage);
}

int run(const Arguments& arguments)
{
    if (arguments.empty() || arguments[0] == "--help" || arguments[0] == "-h") {
        // Help that was asked for goes to standard output with 0; a bare `dedup` is an error, with
        // the same text on standard error.
        printSubcommands(arguments.empty() ? stderr : stdout);
        return arguments.empty() ? kBadInput : 0;
    }
    for (const auto& subcommand : dedupSubcommands()) {
        if (arguments[0] == subcommand.name)
            return subcommand.run(Arguments(arguments.begin() + 1, arguments.end()));
    }
    std::fprintf(stderr, "pelloquintar-cli dedup: unknown subcommand \"%s\"\n", arguments[0].c_str());
    printSubcommands(stderr);
    return kBadInput;
}

int merge(const Arguments& arguments)
{
    // readEnvelopePair indexes the first two arguments unchecked, so the count must be settled
    // here. The subcommand's own name was already cut off by run.
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: pelloquintar-cli dedup merge A.json B.json\n");
        return kBadInput;
    }
    storage::DedupCacheEnvelope first;
    storage::DedupCacheEnvelope second;
    if (!readEnvelopePair(arguments, "dedup merge", first, second))
        return kBadInput;
    // As the stores do: what this system could not have written is not merged.
    reportDropped("dedup merge", arguments[0], first.dropUnsoundGroups(), "group");
    reportDropped("dedup merge", arguments[1], second.dropUnsoundGroups(), "group");
    // Refused before anything is printed, so a mismatch leaves standard output empty.
    if (!kit::textsEqual(first.sourceId, second.sourceId)) {
        std::fprintf(stderr, "pelloquintar-cli dedup merge: the caches are of two sources, \"%s\" and \"%s\"\n",
                     first.sourceId.c_str(), second.sourceId.c_str());
        return kBadInput;
    }
    std::cout << storage::DedupCacheEnvelope::merged(first, second).encoded() << '\n';
    return 0;
}

const CommandRegistration registration{
    {"dedup", "SUBCOMMAND ARGUMENTS   the dedup result cache (\"dedup --help\" lists the subcommands)", run}};

// Constructing this object appends merge to the list, which is how run finds it.
const DedupSubcommandRegistration mergeRegistration{
    {"merge", "A.json B.json   the merge of two copies of a dedup cache, as JSON on standard output", merge}};

} // namespace dedupcommand

} // namespace pq::cli
