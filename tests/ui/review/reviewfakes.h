// Stand-ins for what the review screen's controllers stand on beside a real
// decision store: the scripted photo sources (support/scriptedsources.h) with
// their reject destinations chosen or not, photo-library photos, and what a
// store holds of each photo.
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "decisions/reviewdecisionstore.h"
#include "sources/catalog/photosourcecatalog.h"
#include "sources/contracts/photosdedupasset.h"
#include "sources/contracts/photosource.h"
#include "sources/contracts/rejectdestinationcontrolling.h"
#include "support/scriptedsources.h"
#include "ui/review/stackcomparemodel.h"

namespace pq::ui::review::testing {

using pq::destinations::PhotosCommitResult;
using pq::destinations::RejectDestinationCapabilities;
using pq::destinations::RejectDestinationKind;

// What the store holds of each photo it ever decided: "rejected", "kept",
// "favorite", or "withdrawn" once its decision was taken back.
inline std::map<std::string, std::string> decisionsOf(const decisions::ReviewDecisionStore& store)
{
    std::map<std::string, std::string> out;
    for (const auto& [uri, decision] : store.liveAssetDecisions()) {
        if (decision.tombstone) {
            out[uri] = "withdrawn";
            continue;
        }
        switch (decision.rating.stored()) {
        case -1: out[uri] = "rejected"; break;
        case 0: out[uri] = "kept"; break;
        case 1: out[uri] = "favorite"; break;
        default: out[uri] = "?"; break;
        }
    }
    return out;
}

// The focused photo rated in the store and shown, as the screen's
// controller does it, without its other steps.
inline void rateFocused(decisions::ReviewDecisionStore& store, StackCompareModel& model, decisions::Rating rating,
                        bool animated = true)
{
    if (const sources::DedupAssetRef photo = model.rail()->focusedMember()) {
        store.rate(photo, rating);
        model.focusedPhotoRated(animated);
    }
}

using FakeSource = pq::test::ScriptedSource;

// The two sources, the photo library first, with their destinations chosen
// or not.
struct FakeCatalog {
    std::shared_ptr<FakeSource> photos = source(QStringLiteral("apple.photos"), QStringLiteral("Recently Deleted"));
    std::shared_ptr<FakeSource> folders = source(QStringLiteral("local.folders"), QStringLiteral("Trash"));
    std::shared_ptr<sources::PhotoSourceCatalog> catalog = std::make_shared<sources::PhotoSourceCatalog>(
        std::vector<std::shared_ptr<sources::PhotoSource>>{photos, folders});

    FakeCatalog(bool photosConfigured, bool foldersConfigured)
    {
        photos->destination.configured = photosConfigured;
        folders->destination.configured = foldersConfigured;
    }

    static std::shared_ptr<FakeSource> source(const QString& id, const QString& surface)
    {
        return std::make_shared<FakeSource>(id, surface);
    }
};

inline sources::DedupAssetRef libraryPhoto(const std::string& id, double seconds = 1000.0)
{
    sources::PhotoLibraryAsset a;
    a.localIdentifier = id;
    a.creationDate = kit::Date{seconds};
    a.pixelWidth = 4000;
    a.pixelHeight = 3000;
    return sources::PhotosDedupAsset::make(std::move(a));
}

} // namespace pq::ui::review::testing
