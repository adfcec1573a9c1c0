/*
 * Flattens the library's tree of folders and albums into one sorted list for choosing a reject
 * album. A recursive walk carries the folder path down and adds an entry for each album it meets;
 * the sort runs once, after the whole tree is read.
 */
#include "destinations/photos/rejectalbumcatalog.h"

#include <algorithm>

#include <QCollator>
#include <QHash>

namespace pq::destinations {

namespace {

using photolibrary::LibraryCollection;
using photolibrary::PhotoLibrary;

// Walks depth first, and a folder adds no entry of its own. An album "Rome" in folder "2023"
// inside "Trips" gets the prefix "Trips / 2023 / "; a top-level album gets an empty one.
void collectEntries(const PhotoLibrary& library, const LibraryCollection& collection, const QString& prefix,
                    std::vector<RejectAlbumCatalog::Entry>& into)
{
    if (collection.isCollectionList()) {
        const QString name = collection.localizedTitle ? QString::fromStdString(*collection.localizedTitle) : QStringLiteral("Folder");
        const QString inner = prefix + name + QStringLiteral(" / ");
        for (const auto& child : library.fetchCollections(collection.localIdentifier))
            collectEntries(library, child, inner, into);
        return;
    }
    if (collection.type != photolibrary::albumType)
        return;
    into.push_back({QString::fromStdString(collection.localIdentifier),
                    collection.localizedTitle ? QString::fromStdString(*collection.localizedTitle) : QStringLiteral("Album"),
                    prefix});
}

} // namespace

std::vector<RejectAlbumCatalog::Entry> RejectAlbumCatalog::loadEntries(const std::shared_ptr<PhotoLibrary>& given)
{
    const auto& library = given;
    if (!library)
        return {};
    std::vector<Entry> entries;
    for (const auto& collection : library->fetchTopLevelUserCollections())
        collectEntries(*library, collection, QString(), entries);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Albums may share a full label, and the stable sort keeps those in the order the library
    // returned them.
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const Entry& a, const Entry& b) { return collator.compare(a.label(), b.label()) < 0; });
    return entries;
}

// Entries that compare equal must agree in these three fields, or a hashed container would miss
// them.
size_t qHash(const RejectAlbumCatalog::Entry& entry, size_t seed)
{
    return qHashMulti(seed, entry.id, entry.title, entry.pathPrefix);
}

} // namespace pq::destinations
