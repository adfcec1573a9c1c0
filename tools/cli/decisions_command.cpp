// `decisions merge A.json B.json`: the merge of two copies of a source's
// "review-decisions.json", A as this side's copy, on standard output.
//
// `decisions acknowledge`: the user has seen the problems with the review
// decisions that hold `commit --reject-non-keepers` until then (a decisions
// file salvaged or set aside, decisions an earlier command line left
// unmerged). Each one acknowledged is printed on standard output, one line
// each, and under a file kept aside, how many of its decisions could not be
// read or used and which photos it kept that now go ahead; the next commit
// goes ahead with the decisions that could be read.
// What still stands (a file that cannot be read, a synced folder that
// cannot be used) is not acknowledged here: it holds until it is mended.
#include <chrono>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

#include "decisions/reviewdecisionsenvelope.h"
#include "decisions/reviewdecisionssalvage.h"
#include "decisions/unseendecisionholds.h"
#include "platform/core/atomicfile.h"
#include "session/cachesourceid.h"
#include "session/texts/decisiontexts.h"
#include "storage/cloud/storageroots.h"
#include "storage/stores/storefolderlock.h"
#include "tools/cli/command.h"
#include "tools/cli/envelopefile.h"
#include "tools/cli/sessionrun.h"
#include "tools/cli/storewait.h"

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

std::string counted(std::size_t count, const char* one, const char* many)
{
    return std::to_string(count) + ' ' + (count == 1 ? one : many);
}

// What the file kept aside held that is not used from now on.
void tellUnused(const QString& aside)
{
    const std::string name = aside.toStdString();
    const platform::FileReadResult read = platform::readFile(aside);
    if (!read.isOk()) {
        std::cout << "  " << name << " could not be read again; its decisions are not used.\n";
        return;
    }
    const decisions::UnusedDecisions unused = decisions::unusedDecisions(
        std::string_view(read.data.constData(), static_cast<std::size_t>(read.data.size())),
        session::sessionCacheSourceId().toStdString());
    if (unused.damaged) {
        if (unused.unread == 0) {
            std::cout << "  Every decision found whole in " << name
                      << " was kept; none goes ahead because of it.\n";
            return;
        }
        std::cout << "  At least " << counted(unused.unread, "photo decision", "photo decisions") << " in " << name
                  << " could not be read; the photos they were about are not known, and now go ahead unless you "
                     "decide them again.\n";
        return;
    }
    std::cout << "  " << counted(unused.unread, "decision", "decisions") << " in " << name
              << " could not be read here";
    if (unused.keptPhotos.empty()) {
        std::cout << "; none of them kept a photo.\n";
        return;
    }
    std::cout << "; " << counted(unused.keptPhotos.size(), "photo", "photos")
              << " kept there now go ahead unless you keep them again:";
    for (const std::string& photo : unused.keptPhotos)
        std::cout << "\n    " << photo;
    std::cout << '\n';
}

int acknowledge()
{
    try {
        const QString root = storage::applicationSupportRoot();
        // The commands that commit keep their decisions where the window does.
        const QString folder = storage::sourceCacheFolder(root, session::sessionCacheSourceId(), commandSyncedFolder());
        const storage::StoreFolderLock::Holder lock = holdStore(root, "decisions acknowledge");
        if (const std::optional<QString>& failure = lock.failure()) {
            std::fprintf(stderr, "pelloquintar-cli decisions acknowledge: nothing acknowledged: %s\n",
                         qPrintable(*failure));
            return 1;
        }
        const std::vector<decisions::UnseenDecisionHolds::Hold> seen =
            decisions::UnseenDecisionHolds(folder, root).clear();
        if (seen.empty())
            std::cout << "Nothing to acknowledge: no problem with your review decisions is waiting to be seen.\n";
        for (const auto& hold : seen) {
            // An unreadable record is worded here: its words are not noted.
            const QString message =
                hold.unreadable ? session::decisionTexts()
                                      .hold(decisions::DecisionProblem::of(decisions::DecisionProblem::Kind::unreadableNote, hold.file))
                                      .message
                                : hold.message;
            std::cout << "Acknowledged: " << message.toStdString() << '\n';
            if (!hold.aside.isEmpty())
                tellUnused(hold.aside);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "pelloquintar-cli decisions acknowledge: %s\n", error.what());
        return 1;
    }
    return 0;
}

int run(const Arguments& arguments)
{
    const char* usage = "usage: pelloquintar-cli decisions merge A.json B.json\n"
                        "       pelloquintar-cli decisions acknowledge\n";
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (arguments.size() == 1 && arguments[0] == "acknowledge")
        return acknowledge();
    if (arguments.size() != 3 || arguments[0] != "merge") {
        std::fputs(usage, stderr);
        return kBadInput;
    }
    return merge(Arguments(arguments.begin() + 1, arguments.end()));
}

const CommandRegistration registration{
    {"decisions",
     "merge A.json B.json | acknowledge   the merge of two copies of the review decisions, as JSON; or marks the "
     "problems with the review decisions that hold a commit as seen",
     run}};

} // namespace decisionscommand
} // namespace pq::cli
