// StackCompareController: asking for a reject destination as soon as a
// rejected photo's source has none.
#include "ui/review/stackcomparecontroller.h"

#include <vector>

#include "destinations/committexts.h"
#include "sources/catalog/photosourcecatalog.h"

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

void StackCompareController::promptForRejectDestinationIfNeeded()
{
    if (m_destSetup)
        return;
    const std::optional<QString> source = sourceNeedingDestination(m_model->rejectedOrdered(), m_services.catalog);
    if (!source)
        return;
    cancelAutoAdvance();
    setDestSetup(pq::destinations::RejectDestinationRequest{*source});
}

bool StackCompareController::needsRejectDestinationSetup() const
{
    return m_destSetup.has_value()
        || sourceNeedingDestination(m_model->rejectedOrdered(), m_services.catalog).has_value();
}

void StackCompareController::destinationSetupSaved()
{
    setDestSetup(std::nullopt);
    // Another source of the rejects may still need one.
    promptForRejectDestinationIfNeeded();
    if (!m_destSetup)
        scheduleAutoAdvanceIfFinished();
}

void StackCompareController::destinationSetupCancelled()
{
    setDestSetup(std::nullopt);
    cancelAutoAdvance();
}

void StackCompareController::setDestSetup(std::optional<pq::destinations::RejectDestinationRequest> request)
{
    if (m_destSetup == request)
        return;
    m_destSetup = std::move(request);
    sources::PhotoSource* source =
        m_destSetup && m_services.catalog ? m_services.catalog->source(m_destSetup->id) : nullptr;
    m_destinationSetup.replace(source ? &source->rejectDestination() : nullptr, m_services.folderChooser, this,
                               [this] { destinationSetupSaved(); }, [this] { destinationSetupCancelled(); });
    Q_EMIT destSetupChanged();
}

} // namespace pq::ui::review
