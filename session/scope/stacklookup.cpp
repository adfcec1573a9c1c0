/*
 * Turns a browser row into the duplicate stack behind it. Two overloads fetch the published scans
 * and hand over to the one taking a GroupScanMap, which sorts the rows: an analysed stack row is
 * looked up by its member photos and falls back to a manual stack, a row that asks for manual
 * review goes straight to the manual stack, and other rows give none. The index is shared between
 * calls, so it is updated before each search.
 */
#include "session/scope/stacklookup.h"

#include "decisions/reviewdecisionstore.h"
#include "session/decisionfront.h"
#include "session/pelloquintsession.h"
#include "session/scope/libraryscope.h"

namespace pq::session {

StackLookup::StackLookup(LibraryScope& model)
    : m_model(model)
{
}

namespace {

bool isManualStackID(const std::string& id)
{
    // The prefix has to stand at the very start: "manual:12" matches, "my-manual:12" does not.
    return std::string_view(id).starts_with(StackLookup::manualStackIDPrefix);
}

// A stack row that stands for an analysed stack.
bool isAutomaticStackRow(const kit::BrowserRow& row)
{
    return row.kind == kit::BrowserRow::Kind::stack && !row.offersManualReview && !isManualStackID(row.id);
}

bool asksForManualStack(const kit::BrowserRow& row)
{
    return row.offersManualReview || (row.kind == kit::BrowserRow::Kind::stack && isManualStackID(row.id));
}

} // namespace

std::optional<kit::DuplicateStack> StackLookup::duplicateStack(const kit::BrowserRow& row,
                                                               const PelloquintSession& session)
{
    // The published map as it is now, not the session's working copy.
    return duplicateStack(row, session.groupScans());
}

std::optional<kit::DuplicateStack> StackLookup::duplicateStack(const kit::BrowserRow& row)
{
    return duplicateStack(row, *m_model.pelloquintSession());
}

std::optional<kit::DuplicateStack> StackLookup::duplicateStack(const kit::BrowserRow& row,
                                                               const GroupScanMap& scans)
{
    if (isAutomaticStackRow(row)) {
        m_stackIndex.update(scans);
        // The result points into the index, which a later update may rebuild, so callers get a
        // copy.
        if (const kit::DuplicateStack* found = m_stackIndex.find(row.memberAssetURIs))
            return *found;
        return manualDuplicateStack(row);
    }
    if (asksForManualStack(row))
        return manualDuplicateStack(row);
    return std::nullopt;
}

std::optional<kit::DuplicateStack> StackLookup::manualDuplicateStack(const kit::BrowserRow& row) const
{
    // Photos that have left the scope drop out here; the stack and its marks are then made from
    // this same list.
    const sources::DedupAssetList present = m_model.assetsForURIs(row.memberAssetURIs);
    const kit::AssetList photos(present.begin(), present.end());
    const auto& session = m_model.pelloquintSession();
    return kit::DuplicateStack::manual(photos, session ? session->decisions().store()->marks(photos)
                                                       : decisions::marksOf({}, photos));
}

} // namespace pq::session
