// Stand-ins for what the review screen's controllers stand on: a decision
// writer that records each call with what the compare model showed at that
// moment, the scripted photo sources (support/scriptedsources.h) with their
// reject destinations chosen or not, and photo-library photos.
#pragma once

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "sources/catalog/photosourcecatalog.h"
#include "sources/contracts/photosdedupasset.h"
#include "sources/contracts/photosource.h"
#include "sources/contracts/rejectdestinationcontrolling.h"
#include "support/scriptedsources.h"
#include "ui/review/reviewdecisionwriter.h"
#include "ui/review/stackcomparemodel.h"

namespace pq::ui::review::testing {

using pq::destinations::PhotosCommitResult;
using pq::destinations::RejectDestinationCapabilities;
using pq::destinations::RejectDestinationKind;

class RecordingDecisionWriter final : public ReviewDecisionWriter {
public:
    struct Call {
        std::string op; // "reject", "keep", "clearKeep", "clearReject", "persist"
        std::string uri;
        bool favorite = false;
        // The model at the call: the photo's rating and whether it was
        // still undecided on the rail.
        std::optional<decisions::Rating> modelRating;
        bool onRail = false;
    };

    // The model whose state each call records; may be null.
    StackCompareModel* model = nullptr;
    std::vector<Call> calls;

    // A reject records "reject", a keep or favourite "keep".
    void rate(const sources::DedupAssetRef& asset, decisions::Rating rating) override
    {
        record(rating == decisions::Rating::Reject ? "reject" : "keep", asset->uri());
        calls.back().favorite = rating == decisions::Rating::Favorite;
    }
    void clearKeep(const std::string& uri) override { record("clearKeep", uri); }
    void clearReject(const std::string& uri) override { record("clearReject", uri); }
    void persistDecisions(StackCompareModel& m) override { record("persist", {}, &m); }

    // The calls other than "persist", as "op uri".
    std::vector<std::string> writes() const
    {
        std::vector<std::string> out;
        for (const Call& c : calls)
            if (c.op != "persist")
                out.push_back(c.op + " " + c.uri);
        return out;
    }

private:
    void record(std::string op, std::string uri, StackCompareModel* persisted = nullptr)
    {
        Call call;
        call.op = std::move(op);
        call.uri = std::move(uri);
        StackCompareModel* m = persisted ? persisted : model;
        if (m && !call.uri.empty()) {
            call.modelRating = m->rating(call.uri);
            const auto& rail = m->rail()->railMembers();
            call.onRail = std::any_of(rail.begin(), rail.end(), [&](const auto& p) { return p->uri() == call.uri; });
        }
        calls.push_back(std::move(call));
    }
};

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
