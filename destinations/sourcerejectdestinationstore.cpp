/*
 * Keeps one source's reject choice (kind, target and a configured flag) as separate keys in a
 * defaults store. Nothing is cached: getters read the defaults afresh and setters write through,
 * which is why the setters can be const. Reading tidies the values as well as writing, because the
 * migration copies older ones unchanged. The writers set the configured flag last, after the
 * values it vouches for.
 */
#include "destinations/sourcerejectdestinationstore.h"

#include <mutex>

#include "sources/contracts/sourceids.h"

namespace pq::destinations {

namespace {

const QString kLegacyConfigured = QStringLiteral("rejectDestinationConfigured");
const QString kLegacyKind = QStringLiteral("rejectDispositionKind");
const QString kLegacyAlbumId = QStringLiteral("rejectAlbumLocalIdentifier");
const QString kLegacyAlbumTitle = QStringLiteral("rejectAlbumTitle");
// The closing dot keeps the older "rejectDestinationConfigured" key outside this prefix.
const QString kKeyPrefix = QStringLiteral("rejectDestination.");
// Built from kKeyPrefix, so it must stay below it: constants in one file are initialised in order.
const QString kMigratedFlag = kKeyPrefix + QStringLiteral("apple.photos.migratedLegacy");

// Two threads running the migration at once would both copy.
std::mutex g_migrationMutex;

} // namespace

const QString SourceRejectDestinationStore::defaultTargetTitle = QStringLiteral("Pelloquint-Duplicates");

SourceRejectDestinationStore::SourceRejectDestinationStore(QString sourceId, platform::DefaultsStore& defaults)
    : m_sourceId(std::move(sourceId))
    , m_defaults(&defaults)
{
}

// For a source ID "x.y" and the suffix "kind" the key is "rejectDestination.x.y.kind". Changing
// this form would lose the choices already saved.
QString SourceRejectDestinationStore::key(const char* suffix) const
{
    return kKeyPrefix + m_sourceId + u'.' + QLatin1String(suffix);
}

// True for the keys of every source and for the migration flag too, not just for one store's own
// keys.
bool SourceRejectDestinationStore::isDestinationKey(const QString& key)
{
    return key.startsWith(kKeyPrefix);
}

QString SourceRejectDestinationStore::kindKey() const
{
    return key("kind");
}

QString SourceRejectDestinationStore::targetIDKey() const
{
    return key("targetID");
}

QString SourceRejectDestinationStore::targetTitleKey() const
{
    return key("targetTitle");
}

QString SourceRejectDestinationStore::configuredKey() const
{
    return key("configured");
}

bool SourceRejectDestinationStore::isConfigured() const
{
    return m_defaults->boolean(configuredKey());
}

RejectDestinationKind SourceRejectDestinationStore::kind() const
{
    const std::optional<QString> stored = m_defaults->string(kindKey());
    if (stored && (*stored == u"relocate" || *stored == u"album"))
        return RejectDestinationKind::relocate;
    // A missing or unknown value lands here as well, so the kind alone does not show that a choice
    // was made; isConfigured() does.
    return RejectDestinationKind::recoverableDelete;
}

// The ID returned is either absent or non-empty, and the title is never blank: a stored title of
// spaces gives the default one.
RejectDestinationTarget SourceRejectDestinationStore::target() const
{
    RejectDestinationTarget target;
    const std::optional<QString> id = m_defaults->string(targetIDKey());
    if (id && !id->isEmpty())
        target.targetID = *id;
    const QString title = m_defaults->string(targetTitleKey()).value_or(QString()).trimmed();
    target.targetTitle = title.isEmpty() ? defaultTargetTitle : title;
    return target;
}

void SourceRejectDestinationStore::setKind(RejectDestinationKind kind) const
{
    m_defaults->setString(kindKey(), rawValue(kind));
}

void SourceRejectDestinationStore::setTarget(const std::optional<QString>& id, const QString& title) const
{
    // The old ID has to go when none is given, or a new title would stay bound to the previous
    // album.
    if (!id || id->isEmpty())
        m_defaults->remove(targetIDKey());
    else
        m_defaults->setString(targetIDKey(), *id);
    const QString trimmed = title.trimmed();
    m_defaults->setString(targetTitleKey(), trimmed.isEmpty() ? defaultTargetTitle : trimmed);
}

void SourceRejectDestinationStore::save(RejectDestinationKind kind, const std::optional<QString>& targetID,
                                        const std::optional<QString>& targetTitle) const
{
    setKind(kind);
    // Choosing Recently Deleted leaves the stored album alone, so it is still there on switching
    // back. Relocating without a title also keeps the stored target, and any ID passed is then not
    // used.
    if (kind == RejectDestinationKind::relocate && targetTitle)
        setTarget(targetID, *targetTitle);
    m_defaults->setBool(configuredKey(), true);
}

// Unlike save(), this replaces the target every time; a blank title becomes the default.
void SourceRejectDestinationStore::saveRelocate(const std::optional<QString>& targetID,
                                                const QString& targetTitle) const
{
    setTarget(targetID, targetTitle);
    setKind(RejectDestinationKind::relocate);
    m_defaults->setBool(configuredKey(), true);
}

// The older keys are read but not removed. The flag is tested under the lock, so a second thread
// waits and then finds the work done.
void SourceRejectDestinationStore::migrateLegacyPhotosKeys(platform::DefaultsStore& defaults)
{
    std::lock_guard lock(g_migrationMutex);
    if (defaults.boolean(kMigratedFlag))
        return;
    const SourceRejectDestinationStore photos(sources::photosSourceId, defaults);
    // A choice already saved under the new keys wins over the older ones.
    if (!defaults.contains(photos.configuredKey()) && defaults.contains(kLegacyConfigured)) {
        defaults.setBool(photos.configuredKey(), defaults.boolean(kLegacyConfigured));
        // Copied as stored: an older "album" reads as relocate from then on.
        if (const auto kind = defaults.string(kLegacyKind))
            defaults.setString(photos.kindKey(), *kind);
        if (const auto id = defaults.string(kLegacyAlbumId))
            defaults.setString(photos.targetIDKey(), *id);
        if (const auto title = defaults.string(kLegacyAlbumTitle))
            defaults.setString(photos.targetTitleKey(), *title);
    }
    // Set even when there was nothing to copy, so older keys that appear later are ignored.
    defaults.setBool(kMigratedFlag, true);
}

// Called once the real album is known, so the target then holds its identifier as well as its
// title.
void SourceRejectDestinationStore::rememberAlbum(const QString& id, const QString& title) const
{
    setTarget(id, title);
    setKind(RejectDestinationKind::relocate);
    m_defaults->setBool(configuredKey(), true);
}

} // namespace pq::destinations
