// The words of a commit that may take rejected photos of several sources at
// once: which destinations the staged photos go to, which source still needs
// its destination chosen, and the verb, symbol, status line and titles of
// the commit control and its messages. One destination speaks for itself;
// several get generic texts; none fall back to the photo library's choice.
//
// No state. Main thread, where the rails and the review screen call them.
#pragma once

#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include "destinations/sourcerejectdestinationstore.h"
#include "sources/contracts/dedupasset.h"
#include "sources/contracts/photoscommitresult.h"
#include "sources/contracts/photosource.h"
#include "sources/contracts/rejectdestinationcontrolling.h"

namespace pq::destinations {

using CommitDestinations = std::vector<RejectDestinationControlling*>;
// The sources of the catalog in its order.
using CommitSources = std::vector<sources::PhotoSource*>;

// "1 photo", else "<n> photos".
QString commitCountPhrase(qsizetype count);

// The distinct source identifiers of the assets, the photo library first,
// then the others in ascending order.
QStringList commitOrderedSourceIds(const sources::DedupAssetList& assets);

// One destination per source of the assets, by ascending identifier; a
// source the catalog lacks is skipped. No catalog (null): none.
CommitDestinations rejectDestinations(const sources::DedupAssetList& assets, const CommitSources* catalog);
// The first source of the assets, the photo library first, whose
// destination is not chosen yet; none when all are chosen or without a
// catalog.
std::optional<QString> firstSourceNeedingRejectDestination(const sources::DedupAssetList& assets,
                                                           const CommitSources* catalog);

// Each text below falls back to `photos` (the process-wide photo-library
// store unless given) when the list of destinations is empty.
QString commitVerb(const CommitDestinations& destinations,
                   const SourceRejectDestinationStore& photos);
QString commitSymbolName(const CommitDestinations& destinations,
                         const SourceRejectDestinationStore& photos);
QString destinationStatusLine(const CommitDestinations& destinations,
                              const SourceRejectDestinationStore& photos);
bool commitIsDestructive(const CommitDestinations& destinations,
                         const SourceRejectDestinationStore& photos);

QString commitConfirmTitle(qsizetype count, const CommitDestinations& destinations);
QString commitConfirmDetail(const CommitDestinations& destinations);
QString commitSuccessTitle(qsizetype count, const CommitDestinations& destinations);
QString commitSuccessDetail(const std::optional<PhotosCommitResult>& result, const CommitDestinations& destinations,
                            const SourceRejectDestinationStore& photos);

} // namespace pq::destinations
