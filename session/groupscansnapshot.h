// The published scan state of one group: its identity, title, date span and
// photos, where its analysis stands, and its review plan once there is one.
// Plain values (the asset references are shared), so the dedup cache and the
// screens can read them without reaching into the session. The helpers keep
// no state and may be called from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <QString>

#include "kit/date.h"
#include "kit/reviewplan.h"
#include "session/groupscanphase.h"
#include "sources/contracts/dedupasset.h"

namespace pq::session {

struct GroupScanSnapshot {
    // The identifier of a group made from an asset list, the same whatever
    // the order of the list: its URI-list signature after sorting by capture
    // date, equal dates by URI. Both the scan queue and the browser list
    // build group ids this way, so they must agree.
    static std::string groupID(const sources::DedupAssetList& assets);
    // Both dates in the user's medium date style, joined by " – "; one date
    // alone when both read the same.
    static QString dateRangeTitle(kit::Date start, kit::Date end);

    // Stacks of the plan with a photo to remove; 0 without a plan.
    std::int64_t duplicateStackCount() const;

    std::string id;
    QString title;
    kit::Date startDate;
    kit::Date endDate;
    // In the order given when the snapshot was made.
    sources::DedupAssetList assets;
    GroupScanPhase phase = GroupScanPhase::deferred();
    // Over the same asset objects.
    std::optional<kit::ReviewPlan> plan;
};

// The line under a group while it is scanned, e.g. "24 photos · analyzing 3 of 24".
QString scanStatusLine(std::int64_t photoCount, std::int64_t done, std::int64_t total, bool isFindingStacks,
                       const QString& separator);
// " of " between the counts: the subtitle of a group row.
QString scanStatusLine(std::int64_t photoCount, std::int64_t done, std::int64_t total, bool isFindingStacks);
// "/" between the counts: the scan status header.
QString compactScanStatusLine(std::int64_t photoCount, std::int64_t done, std::int64_t total, bool isFindingStacks);

} // namespace pq::session
