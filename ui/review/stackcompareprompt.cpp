/*
 * Decides when a compare screen asks where rejected photos go, and holds the request while the
 * sheet is up. The prompt looks for a source of the rejects that lacks a destination, stops the
 * auto-advance, then opens the sheet or waits on a timer that runs the whole check again. Saving
 * repeats the check too, so several sources can be asked for one after another.
 */
#include "ui/review/stackcompareprompt.h"

#include <vector>

#include "destinations/committexts.h"
#include "sources/catalog/photosourcecatalog.h"
#include "ui/review/stackcomparecontroller.h"

namespace pq::ui::review {

namespace {

std::optional<QString> sourceNeedingDestination(const sources::DedupAssetList& rejected,
                                                const std::shared_ptr<sources::PhotoSourceCatalog>& catalog)
{
    if (rejected.empty() || !catalog)
        return std::nullopt;
    std::vector<sources::PhotoSource*> sources;
    for (const auto& source : catalog->instances())
        sources.push_back(source.get());
    return pq::destinations::firstSourceNeedingRejectDestination(rejected, &sources);
}

} // namespace

// The controller's services must be ready by now. Key times and the wait share the screen clock,
// so the remaining time fits both.
StackComparePrompt::StackComparePrompt(StackCompareController& controller)
    : QObject(&controller)
    , m_controller(controller)
    , m_quiet(controller.services().screenClock())
{
}

void StackComparePrompt::ratingKeyPressed()
{
    // A pending wait is not restarted here; when it ends, the prompt measures again from this
    // latest key.
    m_lastRatingKey = m_controller.services().screenClock().now();
}

void StackComparePrompt::promptForRejectDestinationIfNeeded()
{
    if (m_destSetup)
        return;
    const std::optional<QString> source =
        sourceNeedingDestination(m_controller.model().rejectedOrdered(), m_controller.services().catalog);
    if (!source) {
        // The rejects may have been undone during a wait, which is then pointless.
        m_quiet.cancel();
        return;
    }
    // Stopped before the wait below, so that the stack does not leave while the keys come to rest.
    m_controller.cancelAutoAdvance();
    // The sheet takes the keys: a run of rating keys is rated whole first.
    if (m_lastRatingKey) {
        // A key pressed 200 ms ago leaves 500 ms of the 700 to wait.
        const platform::Duration since = m_controller.services().screenClock().now() - *m_lastRatingKey;
        if (since < quietBeforePrompt) {
            m_quiet.start(quietBeforePrompt - since, [this] {
                if (!m_controller.isRetired())
                    promptForRejectDestinationIfNeeded();
            });
            return;
        }
    }
    m_quiet.cancel();
    setDestSetup(pq::destinations::RejectDestinationRequest{*source});
}

bool StackComparePrompt::needsRejectDestinationSetup() const
{
    return m_destSetup.has_value()
        || sourceNeedingDestination(m_controller.model().rejectedOrdered(), m_controller.services().catalog).has_value();
}

void StackComparePrompt::destinationSetupSaved()
{
    // Cleared first, because the prompt returns at once while a request is set.
    setDestSetup(std::nullopt);
    // Another source of the rejects may still need one.
    promptForRejectDestinationIfNeeded();
    if (!m_destSetup)
        m_controller.scheduleAutoAdvanceIfFinished();
}

void StackComparePrompt::destinationSetupCancelled()
{
    setDestSetup(std::nullopt);
    m_controller.cancelAutoAdvance();
}

void StackComparePrompt::setDestSetup(std::optional<pq::destinations::RejectDestinationRequest> request)
{
    if (m_destSetup == request)
        return;
    m_destSetup = std::move(request);
    const ReviewServices& services = m_controller.services();
    sources::PhotoSource* source = m_destSetup && services.catalog ? services.catalog->source(m_destSetup->id) : nullptr;
    // The sheet's controller is replaced before the signal, so the view reads a request and a
    // controller that belong together.
    m_destinationSetup.replace(source ? &source->rejectDestination() : nullptr, services.folderChooser, this,
                               [this] { destinationSetupSaved(); }, [this] { destinationSetupCancelled(); });
    Q_EMIT destSetupChanged();
}

} // namespace pq::ui::review
