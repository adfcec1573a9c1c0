/*
 * Chooses the words, the symbol and the destructive flag for committing rejected photos, depending
 * on where the photos go. rejectDestinations turns the assets into a list of destinations, and the
 * other functions take that list as given. Verb, symbol and flag follow from what the destinations
 * have in common; titles and details come from a lone destination itself, or from generic phrases
 * and joined status lines. The list holds bare pointers that are used without a null check, so the
 * objects behind them must outlive it.
 */
#include "destinations/committexts.h"

#include <algorithm>
#include <set>

#include "sources/contracts/sourceids.h"

namespace pq::destinations {

namespace {

using Kind = RejectDestinationKind;

// Null assets are skipped. The set drops duplicates and sorts, which is where the ascending order
// of the destinations comes from.
std::set<QString> sourceIdsOf(const sources::DedupAssetList& assets)
{
    std::set<QString> ids;
    for (const auto& asset : assets)
        if (asset)
            ids.insert(asset->typeId());
    return ids;
}

// Passes over null entries of the catalog, and gives null when no source has the identifier, which
// callers must check.
sources::PhotoSource* findSource(const CommitSources& catalog, const QString& id)
{
    const auto found = std::find_if(catalog.begin(), catalog.end(),
                                    [&id](const sources::PhotoSource* source) { return source && source->id() == id; });
    return found == catalog.end() ? nullptr : *found;
}

bool anyUnconfigured(const CommitDestinations& destinations)
{
    return std::any_of(destinations.begin(), destinations.end(),
                       [](const RejectDestinationControlling* d) { return !d->isConfigured(); });
}

// True for an empty list, so callers deal with that case first; otherwise a commit without
// destinations would count as being of whichever kind is asked about first.
bool allOfKind(const CommitDestinations& destinations, Kind kind)
{
    return std::all_of(destinations.begin(), destinations.end(),
                       [kind](const RejectDestinationControlling* d) { return d->kind() == kind; });
}

QStringList statusSummaries(const CommitDestinations& destinations)
{
    QStringList lines;
    for (const RejectDestinationControlling* d : destinations)
        lines << d->statusSummary();
    return lines;
}

// The photo library's own words for its stored choice, for when no
// destination was staged.
QString photosStatusLine(const SourceRejectDestinationStore& photos)
{
    // Asked before the kind, so that an unmade choice shows the prompt whatever kind the store
    // reports.
    if (!photos.isConfigured())
        return QStringLiteral("Choose where rejected photos go");
    if (photos.kind() == Kind::recoverableDelete)
        return QStringLiteral("Recently Deleted — recoverable in the Photo Library");
    const RejectDestinationTarget target = photos.target();
    // Only a non-empty identifier counts as an existing album; a missing or empty one leaves just
    // a title, shown as that of a new album.
    if (target.targetID && !target.targetID->isEmpty())
        return QStringLiteral("Album “%1”").arg(target.targetTitle);
    return QStringLiteral("New album “%1”").arg(target.targetTitle);
}

QString photosSuccessDetail(const SourceRejectDestinationStore& photos, const QString& albumTitle)
{
    if (photos.kind() != Kind::relocate)
        return QStringLiteral("They’re in Recently Deleted.");
    // The title handed in wins; the stored target's title stands in only when that one is empty.
    const QString title = albumTitle.isEmpty() ? photos.target().targetTitle : albumTitle;
    return QStringLiteral("They’re in the album “%1” and still in your library.").arg(title);
}

const QString separator = QStringLiteral(" · ");

} // namespace

QString commitCountPhrase(qsizetype count)
{
    return count == 1 ? QStringLiteral("1 photo") : QStringLiteral("%1 photos").arg(count);
}

QStringList commitOrderedSourceIds(const sources::DedupAssetList& assets)
{
    std::set<QString> ids = sourceIdsOf(assets);
    QStringList ordered;
    // erase returns how many entries it removed, so the photo library is listed only if an asset
    // came from it. Taking it out of the set also keeps it from being listed again below:
    // identifiers b, a and the library's come out as library, a, b.
    if (ids.erase(QString(sources::photosSourceId)) > 0)
        ordered << QString(sources::photosSourceId);
    for (const QString& id : ids)
        ordered << id;
    return ordered;
}

CommitDestinations rejectDestinations(const sources::DedupAssetList& assets, const CommitSources* catalog)
{
    CommitDestinations destinations;
    if (!catalog)
        return destinations;
    // Each identifier occurs once in the set, so a source adds its destination once however many
    // of its photos are staged.
    for (const QString& id : sourceIdsOf(assets))
        if (sources::PhotoSource* source = findSource(*catalog, id))
            destinations.push_back(&source->rejectDestination());
    return destinations;
}

std::optional<QString> firstSourceNeedingRejectDestination(const sources::DedupAssetList& assets,
                                                           const CommitSources* catalog)
{
    if (!catalog)
        return std::nullopt;
    for (const QString& id : commitOrderedSourceIds(assets)) {
        sources::PhotoSource* source = findSource(*catalog, id);
        // A source the catalog lacks is passed over, not reported: there is no destination to ask
        // about.
        if (source && !source->rejectDestination().isConfigured())
            return id;
    }
    return std::nullopt;
}

QString commitVerb(const CommitDestinations& destinations, const SourceRejectDestinationStore& photos)
{
    if (destinations.empty()) {
        if (!photos.isConfigured())
            return QStringLiteral("Commit");
        return photos.kind() == Kind::relocate ? QStringLiteral("Move") : QStringLiteral("Remove");
    }
    // Comes before the kinds, because one unchosen destination makes the verb neutral even if all
    // report the same kind. Two recoverableDelete destinations give "Remove" when both are
    // configured and "Commit" when one is not; one recoverableDelete with one relocate gives
    // "Commit" as well.
    if (anyUnconfigured(destinations))
        return QStringLiteral("Commit");
    if (allOfKind(destinations, Kind::recoverableDelete))
        return QStringLiteral("Remove");
    if (allOfKind(destinations, Kind::relocate))
        return QStringLiteral("Move");
    return QStringLiteral("Commit");
}

// Goes through the same cases in the same order as commitVerb, so that symbol and verb agree; a
// change to one needs the other. Relocating has two symbols: one for the photo library's stored
// choice, another for listed destinations.
QString commitSymbolName(const CommitDestinations& destinations, const SourceRejectDestinationStore& photos)
{
    if (destinations.empty()) {
        if (!photos.isConfigured())
            return QStringLiteral("tray.and.arrow.down.fill");
        return photos.kind() == Kind::relocate ? QStringLiteral("rectangle.stack.badge.plus")
                                               : QStringLiteral("trash.fill");
    }
    if (anyUnconfigured(destinations))
        return QStringLiteral("tray.and.arrow.down.fill");
    if (allOfKind(destinations, Kind::recoverableDelete))
        return QStringLiteral("trash.fill");
    if (allOfKind(destinations, Kind::relocate))
        return QStringLiteral("folder.badge.plus");
    return QStringLiteral("tray.and.arrow.down.fill");
}

QString destinationStatusLine(const CommitDestinations& destinations, const SourceRejectDestinationStore& photos)
{
    if (destinations.empty())
        return photosStatusLine(photos);
    return statusSummaries(destinations).join(separator);
}

bool commitIsDestructive(const CommitDestinations& destinations, const SourceRejectDestinationStore& photos)
{
    // An unmade choice counts as destructive, here and for listed destinations below, since the
    // kind is not settled yet.
    if (destinations.empty())
        return photos.kind() == Kind::recoverableDelete || !photos.isConfigured();
    if (anyUnconfigured(destinations))
        return true;
    return std::none_of(destinations.begin(), destinations.end(),
                        [](const RejectDestinationControlling* d) { return d->kind() == Kind::relocate; });
}

QString commitConfirmTitle(qsizetype count, const CommitDestinations& destinations)
{
    // Exactly one destination words its own title; an empty list takes the generic one, just as
    // several do.
    if (destinations.size() == 1)
        return destinations.front()->confirmTitle(count);
    return QStringLiteral("Commit %1?").arg(commitCountPhrase(count));
}

QString commitConfirmDetail(const CommitDestinations& destinations)
{
    if (destinations.size() == 1)
        return destinations.front()->confirmDetail();
    // One status line per destination, in list order, each on its own row; the one-line texts use
    // the dot separator instead.
    return statusSummaries(destinations).join(QLatin1Char('\n'));
}

QString commitSuccessTitle(qsizetype count, const CommitDestinations& destinations)
{
    if (destinations.size() == 1)
        return destinations.front()->successTitle(count);
    return QStringLiteral("Committed %1").arg(commitCountPhrase(count));
}

QString commitSuccessDetail(const std::optional<PhotosCommitResult>& result, const CommitDestinations& destinations,
                            const SourceRejectDestinationStore& photos)
{
    // The most specific source comes first: summaries of the parts replace the disposition and the
    // destinations' words altogether. Two summaries X and Y read "X · Y.", with the full stop
    // added here.
    if (result && !result->partSummaries.isEmpty())
        return result->partSummaries.join(separator) + QLatin1Char('.');
    if (result) {
        const PhotosCommitDisposition& disposition = result->disposition;
        switch (disposition.kind()) {
        case PhotosCommitDisposition::Kind::album:
            // front() needs a non-empty list, so without destinations the photo library's store
            // supplies the sentence.
            if (destinations.empty())
                return photosSuccessDetail(photos, disposition.title());
            return destinations.front()->successDetail(disposition.title());
        case PhotosCommitDisposition::Kind::relocated:
            return QStringLiteral("They were moved to “%1”.").arg(disposition.title());
        case PhotosCommitDisposition::Kind::trashed:
            return QStringLiteral("They are in Trash and can be restored from the file manager.");
        case PhotosCommitDisposition::Kind::deleted:
            // Has no sentence of its own: it leaves the switch and shares the ending below with a
            // commit that gave no result.
            break;
        }
    }
    // No title is known at this point, so the destination gets none and words the detail by
    // itself.
    if (destinations.size() == 1)
        return destinations.front()->successDetail(std::nullopt);
    return statusSummaries(destinations).join(separator);
}

} // namespace pq::destinations
