// One change of the loaded scope, as the library scope announces it to the
// session that follows it (PelloquintSession::followScope): the groups the
// root or a level has now, and the photos that left or joined with them. The
// session's queue, the catalog's axis groups and its records each take
// their part of the one announcement; the screens take the same change from
// the scope's published state in the same turn.
//
// Threads: plain values, made and announced on the main thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/browsergrouping.h"
#include "session/groupworkitem.h"
#include "session/scanorder.h"
#include "sources/contracts/dedupasset.h"

namespace pq::session {

struct ScopeChange {
    enum class Kind {
        // Only photos left or joined; the groups stay as they are (those of
        // an axis chosen meanwhile are made again).
        photos,
        // Nothing is loaded any more: the queue empties.
        cleared,
        // A newly loaded scope's groups: the queue starts over.
        loaded,
        // The same scope grouped anew by its tree: finished groups keep
        // their results.
        regrouped,
        // The root's groups along an axis, in the order shown: they replace
        // the queue's, and the catalog stores them as the axis' groups.
        partitioned,
        // The groups of a level below the root: the queue takes them in
        // besides its own.
        level,
    };

    Kind kind = Kind::photos;
    // loaded, regrouped.
    ScanOrder order;
    // partitioned, level.
    std::vector<GroupWorkItem> groups;
    // The scope the change belongs to (the key of the generation that made
    // it): the dedup cache's scope hint and the catalog's parent key. None:
    // the hint stays.
    std::optional<std::string> scopeKey;
    // partitioned: the axis and its groups as the root shows them.
    kit::BrowserRegroupAxis axis = kit::BrowserRegroupAxis::kitDefault;
    std::vector<kit::BrowserAssetGroup> axisGroups;
    // The photos that left the scope with this change, and among them those
    // a commit moved: whoever shows them was told as the commit ended.
    std::vector<std::string> left;
    std::vector<std::string> leftByCommit;
    // The photos that joined the scope with this change.
    sources::DedupAssetList joined;
};

// The scope's side of the attachment: the scope announces each change here,
// and the session that follows it takes it.
class ScopeChanges {
public:
    using Follower = std::function<void(ScopeChange)>;

    void follow(Follower follower) { m_follower = std::move(follower); }
    void announce(ScopeChange change) const
    {
        if (m_follower)
            m_follower(std::move(change));
    }

private:
    Follower m_follower;
};

} // namespace pq::session
