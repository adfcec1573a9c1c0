// The interface of a photo source's reject destination: what the user chose
// for the source's rejected photos, the texts that word that choice, and the
// commit that carries it out. The folder source and the photo library each
// implement it once.
//
// Threads: destinations are main-thread objects; their texts, their setup
// and their commits run there.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QString>

#include <qcoro/qcorotask.h>

#include "sources/contracts/dedupasset.h"
#include "sources/contracts/photolibraryscope.h"
#include "sources/contracts/photoscommitresult.h"
#include "sources/contracts/rejectalbum.h"
#include "sources/contracts/rejectdestinationcapabilities.h"
#include "sources/contracts/rejectdestinationkind.h"

namespace pq::destinations {

// The relocate target as a destination knows it.
struct RejectDestinationTarget {
    std::optional<QString> targetID;
    QString targetTitle;

    bool operator==(const RejectDestinationTarget&) const = default;
};

// A staged photo that an earlier commit carried out although that commit
// never finished (the process ended part way): where it is now and how it
// went.
struct EarlierCommit {
    std::string uri;
    QString foundAt;
    PhotosCommitDisposition disposition;
    // The staged photo is a copy put back of the file found, which counts
    // as the photo it is (counted by the commit, or the settlement, that
    // carried it out): closed, not counted again.
    bool copyBack = false;
};

class RejectDestinationControlling {
public:
    virtual ~RejectDestinationControlling() = default;

    // The owning photo source's identifier.
    virtual QString sourceId() const = 0;
    virtual bool isConfigured() const = 0;
    virtual RejectDestinationKind kind() const = 0;
    virtual RejectDestinationTarget currentTarget() const = 0;
    virtual RejectDestinationCapabilities capabilities() const = 0;

    // Records the user's choice.
    virtual void save(RejectDestinationKind kind, std::optional<QString> targetID,
                      std::optional<QString> targetTitle) = 0;
    // Makes a chosen folder (an absolute path) the relocate target; may
    // throw. Does nothing for the photo library.
    virtual void setRelocateFolder(const QString& folderPath, std::optional<QString> title) = 0;
    // Carries out the commit of this source's rejected photos; throws the
    // destination's errors.
    virtual QCoro::Task<PhotosCommitResult> commit(sources::DedupAssetList assets) = 0;
    // The assets minus those already inside the relocate target, unless the
    // scope is that target.
    virtual sources::DedupAssetList visibleAssets(const sources::DedupAssetList& assets,
                                                  const sources::PhotoLibraryScope& scope) const = 0;
    // Brings the stored target up to date.
    virtual void refreshTarget() = 0;
    // The user's albums that rejects could be put into, read afresh; none
    // for a destination that puts them anywhere else.
    virtual std::vector<RejectAlbum> albums() const { return {}; }
    // Of the staged photos, those that are no longer at their place but
    // where this destination puts rejects, put there by it. A photo still
    // at its place, or gone anywhere else, is none of them; so is every
    // photo of a destination that cannot tell.
    virtual std::vector<EarlierCommit> committedEarlier(const sources::DedupAssetList& staged)
    {
        static_cast<void>(staged);
        return {};
    }

    virtual QString statusSummary() const = 0;
    virtual QString confirmTitle(qsizetype count) const = 0;
    virtual QString confirmDetail() const = 0;
    virtual QString successTitle(qsizetype count) const = 0;
    virtual QString successDetail(const std::optional<QString>& targetTitle) const = 0;
};

} // namespace pq::destinations
