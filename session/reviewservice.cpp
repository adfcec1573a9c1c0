/*
 * Carries a review's decisions to the decision store and keeps the undo history in step with what
 * was rated. Store, persistence and history are borrowed pointers that may each be null, and each
 * call then falls back to doing nothing or answering none. Finishing a stack works out its
 * decisions first, checks whether rejecting is on hold, and only then rates, files and records.
 * Undo is two calls, takeNewestRating() and then takeBack() with the photo of that entry.
 */
#include "session/reviewservice.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "decisions/reviewdecisionpersistence.h"
#include "decisions/reviewdecisionstore.h"
#include "destinations/photos/photoscommitexecutors.h"
#include "platform/core/maintask.h"
#include "session/pelloquintsession.h"
#include "sources/contracts/photosdedupasset.h"

namespace pq::session {

ReviewService::Parts ReviewService::partsOf(const PelloquintSession& session)
{
    Parts parts;
    parts.decisions = session.decisions().store();
    parts.persistence = session.decisions().persistence();
    return parts;
}

// The pointers in `parts` and `history` are kept but not owned, so what they point to must outlive
// this service and its copies.
ReviewService::ReviewService(Parts parts, RatingUndoStack* history)
    : m_parts(std::move(parts))
    , m_history(history)
{
}

const decisions::ReviewDecisionReader* ReviewService::reader() const
{
    return m_parts.decisions;
}

std::optional<decisions::Rating> ReviewService::rating(const std::string& uri) const
{
    return m_parts.decisions ? m_parts.decisions->rating(uri) : std::nullopt;
}

void ReviewService::rate(const sources::DedupAssetRef& photo, decisions::Rating rating)
{
    if (m_parts.decisions)
        m_parts.decisions->rate(photo, rating);
}

bool ReviewService::clear(const sources::DedupAssetRef& photo)
{
    // False both when the store had nothing to withdraw and when there is no store; the two
    // withdraw calls below answer the same way.
    return m_parts.decisions && m_parts.decisions->clear(photo);
}

bool ReviewService::withdrawRejected(const std::string& uri)
{
    return m_parts.decisions && m_parts.decisions->clearReject(uri);
}

bool ReviewService::withdrawKept(const std::string& uri)
{
    return m_parts.decisions && m_parts.decisions->clearKeep(uri);
}

bool ReviewService::concludeStack(const sources::DedupAssetList& members, const sources::DedupAssetList& recommended)
{
    return m_parts.decisions && m_parts.decisions->concludeStack(members, recommended);
}

std::vector<decisions::FinishingDecision> ReviewService::finishingDecisions(
    const sources::DedupAssetList& members, const std::unordered_set<std::string>& recommendedURIs,
    const decisions::StackRatings* shown) const
{
    const decisions::ReviewDecisionStore* store = m_parts.decisions;
    // Asks the store when there is one, as its flags can reflect a rating; without one the flags
    // are worked out from the photo with no decision passed in.
    const auto isFavorite = [store](const sources::DedupAsset& photo) {
        return store ? store->flags(photo).isFavorite() : decisions::flagsOf({}, photo).isFavorite();
    };
    if (shown) {
        // Return on a stack no one has touched yet sends nothing away.
        if (shown->empty())
            return {};
        // Here the shown ratings alone say what is decided, even where the store differs: with A
        // and B as members and only A in `shown`, B is the one left to decide.
        return decisions::finishingDecisions(
            members, recommendedURIs, [&](const std::string& uri) { return shown->contains(uri); }, isFavorite);
    }
    // Without a store no member counts as decided, so decisions are still returned for the members
    // although rate() will write none of them.
    return decisions::finishingDecisions(
        members, recommendedURIs, [store](const std::string& uri) { return store && store->isAssetDecided(uri); },
        isFavorite);
}

ReviewService::FinishedStack ReviewService::finishStack(const StackToFinish& stack)
{
    FinishedStack finished;
    std::unordered_set<std::string> recommendedURIs;
    for (const auto& keeper : stack.recommended)
        recommendedURIs.insert(keeper->uri());
    // Only computes; nothing is written until the hold below has been checked.
    std::vector<decisions::FinishingDecision> decided = finishingDecisions(stack.members, recommendedURIs, stack.shown);
    const bool rejects = std::any_of(decided.begin(), decided.end(), [](const decisions::FinishingDecision& photo) {
        return photo.second == decisions::Rating::Reject;
    });
    // The hold is asked about only when a reject is among the decisions, so a stack that would
    // only gain keeps finishes even during a hold. Returning before the first rate() means a held
    // stack is never left half rated, and `decided` stays empty for the caller.
    if (rejects) {
        finished.heldBy = decisionDependentHoldTitle();
        if (finished.heldBy)
            return finished;
    }
    for (const auto& [uri, given] : decided) {
        const auto member = std::find_if(stack.members.begin(), stack.members.end(),
                                         [&](const sources::DedupAssetRef& photo) { return photo->uri() == uri; });
        // The dereference relies on each decided uri belonging to a photo in stack.members, the
        // list the decisions were made from.
        rate(*member, given);
        // Filing takes `stackMembers`, not `members`: if the review shows 3 photos of a stack of
        // 5, rating those 3 does not conclude it while the other 2 are unrated.
        concludeStack(stack.stackMembers, stack.recommended);
    }
    // The loop above did not run, so a stack whose members were all rated beforehand is filed
    // here.
    if (decided.empty())
        concludeStack(stack.stackMembers, stack.recommended);
    // Finishing decides only for undecided members, so the entries carry no previous rating and
    // takeBack() will clear them. They are pushed in member order, which makes the last member the
    // first to be undone.
    if (stack.historyItemID)
        for (const auto& [uri, given] : decided)
            recordRating(RatingUndoEntry{*stack.historyItemID, uri, std::nullopt, given});
    finished.decided = std::move(decided);
    return finished;
}

std::vector<decisions::FinishingDecision> ReviewService::finishStack(const sources::DedupAssetList& members,
                                                                    const sources::DedupAssetList& recommended)
{
    // The whole stack serves as both lists; the null `shown` makes the store's decisions count,
    // and without an item id nothing enters the history.
    return finishStack(StackToFinish{members, members, recommended, nullptr, std::nullopt}).decided;
}

std::optional<QString> ReviewService::decisionDependentHoldTitle() const
{
    return m_parts.persistence ? m_parts.persistence->decisionDependentHoldTitle() : std::nullopt;
}

void ReviewService::writeFavoriteToLibrary(const sources::DedupAssetRef& photo, std::function<void()> onFailed) const
{
    auto libraryPhoto = std::dynamic_pointer_cast<sources::PhotosDedupAsset>(photo);
    if (!libraryPhoto)
        return;
    // Copied, since the task started below can still be running after this service is gone.
    LibraryFavoriteWriter write = m_parts.favoriteWriter;
    if (!write) {
        write = [](std::shared_ptr<sources::PhotosDedupAsset> asset) {
            // No library given: there is none to mark.
            return destinations::setLibraryFavorite(true, std::move(asset), nullptr);
        };
    }
    platform::startOnMainThread(
        [libraryPhoto, write = std::move(write), onFailed = std::move(onFailed)](std::stop_token) -> QCoro::Task<> {
            // Carries the failure out of the catch block, so the exception is done with before
            // onFailed runs.
            bool failed = false;
            try {
                co_await write(libraryPhoto);
            } catch (...) {
                failed = true;
            }
            if (failed && onFailed)
                onFailed();
        },
        "library favourite");
}

void ReviewService::recordRating(RatingUndoEntry entry)
{
    if (m_history)
        m_history->pushRating(std::move(entry));
}

std::optional<RatingUndoEntry> ReviewService::takeNewestRating()
{
    return m_history ? m_history->popRating() : std::nullopt;
}

void ReviewService::takeBack(const RatingUndoEntry& entry, const sources::DedupAssetRef& photo)
{
    // An entry without a previous rating stands for an unrated photo, so undoing it withdraws the
    // rating. Neither branch records a new history entry.
    if (entry.previousRating)
        rate(photo, *entry.previousRating);
    else
        clear(photo);
}

void ReviewService::forgetRatings(const std::string& uri)
{
    if (m_history)
        m_history->removeRatings(uri);
}

} // namespace pq::session
