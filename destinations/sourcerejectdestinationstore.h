// One photo source's choice of reject destination, kept in the user-defaults
// store under four keys, "rejectDestination.<source id>." followed by "kind",
// "targetID", "targetTitle" and "configured". Other screens observe the kind
// and configured keys directly, so names and stored values are fixed.
//
// The store keeps nothing itself (its writers are const: they change the
// defaults store, not the value); the defaults store it writes to is safe to
// use from any thread, and so is this.
#pragma once

#include <optional>

#include <QString>

#include "platform/core/defaultsstore.h"
#include "sources/contracts/rejectdestinationcontrolling.h"
#include "sources/contracts/rejectdestinationkind.h"

namespace pq::destinations {

class SourceRejectDestinationStore {
public:
    // The title of a relocate target that has none.
    static const QString defaultTargetTitle;

    // The defaults store must outlive this value.
    SourceRejectDestinationStore(QString sourceId, platform::DefaultsStore& defaults);

    const QString& sourceId() const { return m_sourceId; }
    // A key of some source's choice.
    static bool isDestinationKey(const QString& key);
    platform::DefaultsStore& defaults() const { return *m_defaults; }

    QString kindKey() const;
    QString targetIDKey() const;
    QString targetTitleKey() const;
    QString configuredKey() const;

    bool isConfigured() const;
    // "relocate" and the older "album" read as relocate; anything else, or
    // nothing, as recoverableDelete.
    RejectDestinationKind kind() const;
    RejectDestinationTarget target() const;

    // Stores the kind; for relocate with a title given (even an empty one)
    // also the target; then marks the source configured.
    void save(RejectDestinationKind kind, const std::optional<QString>& targetID,
              const std::optional<QString>& targetTitle) const;
    void saveRelocate(const std::optional<QString>& targetID, const QString& targetTitle) const;
    void setKind(RejectDestinationKind kind) const;
    // An empty or absent identifier removes the stored one; the title is
    // stored trimmed, or as the default title when nothing is left.
    void setTarget(const std::optional<QString>& id, const QString& title) const;

    // Copies the older photo-library keys into the new ones, once per
    // defaults store; later runs only read the flag.
    static void migrateLegacyPhotosKeys(platform::DefaultsStore& defaults);

    // A made or found reject album: relocation into it, configured.
    void rememberAlbum(const QString& id, const QString& title) const;

private:
    QString key(const char* suffix) const;

    QString m_sourceId;
    platform::DefaultsStore* m_defaults;
};

} // namespace pq::destinations
