// `decisions merge A.json B.json`: the merge of two copies of a source's
// "review-decisions.json", A as this side's copy, on standard output.
#include <cstdio>
#include <iostream>
#include <string>

#include "decisions/reviewdecisionsenvelope.h"
#include "tools/cli/command.h"
#include "tools/cli/envelopefile.h"

namespace pq::cli {
namespace decisionscommand {

int merge(const Arguments& arguments)
{
    decisions::ReviewDecisionsEnvelope first;
    decisions::ReviewDecisionsEnvelope second;
    if (!readEnvelopePair(arguments, "decisions merge", first, second))
        return kBadInput;
    // As the stores do: what this system could not have written is not merged.
    reportDropped("decisions merge", arguments[0], first.dropUnsoundEntries(), "decision");
    reportDropped("decisions merge", arguments[1], second.dropUnsoundEntries(), "decision");
    for (const auto* envelope : {&first, &second}) {
        if (envelope->schemaVersion != decisions::ReviewDecisionsEnvelope::currentSchemaVersion) {
            std::fprintf(stderr, "pelloquintar-cli decisions merge: unsupported schema version %lld\n",
                         static_cast<long long>(envelope->schemaVersion));
            return kBadInput;
        }
    }
    if (!first.sourceId.empty() && !second.sourceId.empty() && first.sourceId != second.sourceId) {
        std::fprintf(stderr, "pelloquintar-cli decisions merge: the decisions are of two sources, \"%s\" and \"%s\"\n",
                     first.sourceId.c_str(), second.sourceId.c_str());
        return kBadInput;
    }
    std::cout << decisions::mergeReviewDecisionEnvelopes(first, second).encoded() << '\n';
    return 0;
}

int run(const Arguments& arguments)
{
    const char* usage = "usage: pelloquintar-cli decisions merge A.json B.json\n";
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (arguments.size() != 3 || arguments[0] != "merge") {
        std::fputs(usage, stderr);
        return kBadInput;
    }
    return merge(Arguments(arguments.begin() + 1, arguments.end()));
}

const CommandRegistration registration{
    {"decisions", "merge A.json B.json   the merge of two copies of the review decisions, as JSON", run}};

} // namespace decisionscommand
} // namespace pq::cli
