// StackCompareController: the decision rails around the screen's content.
// They show the stack's decisions as the model holds them (not the store's),
// undo through the screen's own rail undos, are always dark, and commit the
// stack's rejected photos. The screen keeps still while they are busy.
#include "ui/review/stackcomparecontroller.h"

#include <unordered_set>
#include <utility>
#include <vector>

#include "ui/rails/decisionrailscontroller.h"

namespace pq::ui::review {

void StackCompareController::makeRails()
{
    if (!m_services.session)
        return;
    m_rails = new rails::DecisionRailsController(
        rails::DecisionRailsServices{m_services.session, &m_services.defaultsStore(), m_services.folderChooser,
                                     m_services.statistics},
        this);
    rails::DecisionRailsController* railsController = m_rails;
    StackCompareModel* model = m_model.get();
    railsController->setDarkRails(true);
    railsController->setOnUndo(
        [this](const sources::DedupAssetRef& photo) { restoreRejectedFromRail(QString::fromStdString(photo->uri())); });
    railsController->setOnUndoKeep(
        [this](const sources::DedupAssetRef& photo) { restoreKeptFromRail(QString::fromStdString(photo->uri())); });
    railsController->setOnCommitted([this] { return railsCommitted(); });

    const auto scope = [railsController, model] { railsController->setScopeAssets(model->members()); };
    const auto rejected = [railsController, model] { railsController->setLiveRejected(model->rejectedOrdered()); };
    const auto kept = [railsController, model] { railsController->setLiveKept(model->keptOrdered()); };
    const auto ratings = [railsController, model] {
        railsController->setLiveKeptRatings(
            rails::DecisionRailsController::RatingMap(model->ratings().begin(), model->ratings().end()));
    };
    scope();
    ratings();
    rejected();
    kept();
    connect(model, &StackCompareModel::membersChanged, railsController, scope);
    // The ratings first: a photo arriving on the Kept rail shows its badge.
    connect(model, &StackCompareModel::ratingsChanged, railsController, ratings);
    connect(model, &StackCompareModel::rejectedOrderedChanged, railsController, rejected);
    connect(model, &StackCompareModel::keptOrderedChanged, railsController, kept);
    connect(railsController, &rails::DecisionRailsController::isBusyChanged, this,
            &StackCompareController::railsBusyChanged);
}

bool StackCompareController::railsBusy() const
{
    return m_rails && m_rails->isBusy();
}

void StackCompareController::railsBusyChanged()
{
    if (m_rails->isBusy()) {
        // A commit request (or any sheet) stops the stack from leaving under
        // it; the advance comes back once the rails are idle.
        if (m_autoAdvance.isPending()) {
            cancelAutoAdvance();
            m_advanceHeld = true;
        }
        return;
    }
    // Every photo of the stack was committed: nothing is left to show here.
    if (m_model->members().empty()) {
        m_advanceHeld = false;
        finishStackAndAdvance();
        return;
    }
    if (std::exchange(m_advanceHeld, false))
        scheduleAutoAdvanceIfFinished();
}

QCoro::Task<> StackCompareController::railsCommitted()
{
    if (!m_rails || !m_rails->commitFlow()->commitSummary())
        co_return;
    const std::vector<std::string>& uris = m_rails->commitFlow()->commitSummary()->assetURIs;
    const std::unordered_set<std::string> committed(uris.begin(), uris.end());
    // Undoing a rating of a photo that is gone would bring back nothing.
    for (const std::string& uri : committed)
        m_queue->undoStack().removeRatings(uri);
    m_model->removeMembers(committed);
    co_return;
}

} // namespace pq::ui::review
