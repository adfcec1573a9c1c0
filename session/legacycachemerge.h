// Earlier command-line runs kept their review decisions, dedup cache and
// catalog under "Cache/local.folders", apart from the window's. This folds
// them once into the shared stores of the session's source id: decisions
// paired by identity with the envelope merge (nothing is lost), cache groups
// and catalog records taken over where they are current and newer than what
// the shared stores hold. The old folder is then renamed aside
// ("local.folders.merged") and the move logged once; a later start finds
// nothing to do.
//
// When the shared decisions file is there but cannot be read, nothing is
// merged or moved: the decisions store sets that file aside on its first
// load, and the next start merges.
//
// Decisions that could not be merged are never dropped unread: an old file
// that does not decode is salvaged (whatever source it names) and what
// stands whole in it merged; one of another format version, or one left
// where it is, is named in the outcome, and the session holds every
// decision-dependent action on it until the user has seen it. A hold that
// waits for the user is noted (UnseenDecisionHolds) before the old folder is
// renamed aside, so that later runs hold too.
//
// The merge holds the store folder's lock (StoreFolderLock), taken without
// waiting: two starts never merge at once, and while another process holds
// the store the merge waits for the next start (named in the outcome, so
// that decision-dependent actions are held meanwhile).
//
// Threads: plain synchronous file work; the session calls it on the main
// thread before it opens its own stores.
#pragma once

#include <optional>

#include <QString>

#include "platform/core/clock.h"

namespace pq::session {

// The folder's name below "Cache" that earlier command-line runs used.
inline constexpr const char* legacyFolderCacheName = "local.folders";
// How the user is told of decisions that were not merged.
inline constexpr const char* unmergedTitle = "Some review decisions were not merged";

struct LegacyMergeOutcome {
    // Decisions of the old file that are not (all) in the shared file.
    struct Unmerged {
        // The old file, where it is now.
        QString file;
        // What the user reads.
        QString message;
        // True while the file stays where the next start finds it again.
        bool lasting = false;
    };

    // Whether the merge happened (the old folder was folded in).
    bool merged = false;
    std::optional<Unmerged> unmerged;
};

// `root` is the application-support folder.
LegacyMergeOutcome mergeLegacyFolderCache(const QString& root, const QString& targetSourceId,
                                          const platform::Clock& clock);

} // namespace pq::session
