/*
 * Tests the per-source choice of what happens to rejected items, kept as plain keys in a
 * DefaultsStore, and the one-time copy of older photo library keys into the new ones. A
 * SourceRejectDestinationStore builds its key names from the source identifier and reads through
 * to the defaults, so several stores can share one DefaultsStore. Many checks therefore set or
 * read the keys directly beside the store. The migration is static, must run before the new keys
 * are used, and leaves a marker that stops later runs; the last tests repeat both from several
 * threads and over a settings file.
 */
#include "destinations/sourcerejectdestinationstore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/core/ownthread.h"

namespace pq::destinations {
namespace {

using platform::DefaultsStore;

// These key names are spelled out instead of being asked from a store, so a change in how keys are
// built shows up as a failure and not as settings that are silently no longer found.
const QString kPhotosKind = QStringLiteral("rejectDestination.apple.photos.kind");
const QString kPhotosTargetID = QStringLiteral("rejectDestination.apple.photos.targetID");
const QString kPhotosTargetTitle = QStringLiteral("rejectDestination.apple.photos.targetTitle");
const QString kPhotosConfigured = QStringLiteral("rejectDestination.apple.photos.configured");
// Marker that the migration sets. It is separate from the configured flag, which can be false
// after a migration.
const QString kMigrated = QStringLiteral("rejectDestination.apple.photos.migratedLegacy");

class SourceRejectDestinationStoreTest : public ::testing::Test {
protected:
    // Must be declared before m_folders, which is built on a reference to it and has to be
    // destroyed first.
    std::unique_ptr<DefaultsStore> m_defaults = DefaultsStore::inMemory();
    SourceRejectDestinationStore m_folders{QStringLiteral("local.folders"), *m_defaults};
};

TEST_F(SourceRejectDestinationStoreTest, KeysAreThePlainExternalNames)
{
    EXPECT_EQ(m_folders.kindKey(), QStringLiteral("rejectDestination.local.folders.kind"));
    EXPECT_EQ(m_folders.targetIDKey(), QStringLiteral("rejectDestination.local.folders.targetID"));
    EXPECT_EQ(m_folders.targetTitleKey(), QStringLiteral("rejectDestination.local.folders.targetTitle"));
    EXPECT_EQ(m_folders.configuredKey(), QStringLiteral("rejectDestination.local.folders.configured"));
}

TEST_F(SourceRejectDestinationStoreTest, AFreshStoreIsUnconfigured)
{
    EXPECT_FALSE(m_folders.isConfigured());
    EXPECT_EQ(m_folders.kind(), RejectDestinationKind::recoverableDelete);
    EXPECT_EQ(m_folders.target(), (RejectDestinationTarget{std::nullopt, QStringLiteral("Pelloquint-Duplicates")}));
    // Reading falls back to default values without writing them, so an untouched source leaves no
    // keys behind.
    EXPECT_TRUE(m_defaults->keys().isEmpty());
}

TEST_F(SourceRejectDestinationStoreTest, StoredKindsReadLeniently)
{
    // Only the exact words "relocate" and "album" mean relocate. Anything else, including another
    // case or an empty string, reads as recoverableDelete, so an unknown value never turns into a
    // relocation without a target.
    const std::pair<const char*, RejectDestinationKind> cases[] = {
        {"relocate", RejectDestinationKind::relocate},
        {"album", RejectDestinationKind::relocate},
        {"recoverableDelete", RejectDestinationKind::recoverableDelete},
        {"Relocate", RejectDestinationKind::recoverableDelete},
        {"RELOCATE", RejectDestinationKind::recoverableDelete},
        {"Album", RejectDestinationKind::recoverableDelete},
        {"trash", RejectDestinationKind::recoverableDelete},
        {"", RejectDestinationKind::recoverableDelete},
    };
    for (const auto& [stored, kind] : cases) {
        m_defaults->setString(m_folders.kindKey(), QString::fromLatin1(stored));
        EXPECT_EQ(m_folders.kind(), kind) << stored;
    }
}

TEST_F(SourceRejectDestinationStoreTest, TargetsAreStoredTrimmed)
{
    m_folders.setTarget(QStringLiteral("rec-1"), QStringLiteral("  Rejected Photos\n"));
    EXPECT_EQ(m_defaults->string(m_folders.targetTitleKey()), QStringLiteral("Rejected Photos"));
    EXPECT_EQ(m_folders.target(), (RejectDestinationTarget{QStringLiteral("rec-1"), QStringLiteral("Rejected Photos")}));

    // The first call stored an identifier, so this shows that an empty one removes the key instead
    // of storing an empty string. A title that is blank after trimming is replaced by the default
    // title.
    m_folders.setTarget(QString(), QStringLiteral(" \t\n "));
    EXPECT_FALSE(m_defaults->contains(m_folders.targetIDKey()));
    EXPECT_EQ(m_defaults->string(m_folders.targetTitleKey()), QStringLiteral("Pelloquint-Duplicates"));

    // Stores an identifier first, so that the nullopt call after it has a key to remove.
    m_folders.setTarget(QStringLiteral("rec-2"), QStringLiteral("X"));
    m_folders.setTarget(std::nullopt, QStringLiteral("Y"));
    EXPECT_FALSE(m_defaults->contains(m_folders.targetIDKey()));

    // Older or foreign data: an empty identifier is none, a padded title is
    // read trimmed.
    m_defaults->setString(m_folders.targetIDKey(), QString());
    m_defaults->setString(m_folders.targetTitleKey(), QStringLiteral("  Old Title  "));
    EXPECT_EQ(m_folders.target(), (RejectDestinationTarget{std::nullopt, QStringLiteral("Old Title")}));
}

TEST_F(SourceRejectDestinationStoreTest, SavingAChoice)
{
    m_folders.save(RejectDestinationKind::relocate, QStringLiteral("rec-1"), QStringLiteral("Rejected"));
    EXPECT_TRUE(m_folders.isConfigured());
    EXPECT_EQ(m_defaults->string(m_folders.kindKey()), QStringLiteral("relocate"));
    EXPECT_EQ(m_folders.target(), (RejectDestinationTarget{QStringLiteral("rec-1"), QStringLiteral("Rejected")}));

    // Recoverable delete keeps the target for a later relocate choice.
    m_folders.save(RejectDestinationKind::recoverableDelete, QStringLiteral("ignored"), QStringLiteral("Ignored"));
    EXPECT_EQ(m_defaults->string(m_folders.kindKey()), QStringLiteral("recoverableDelete"));
    // The identifier and title passed along with recoverableDelete are ignored.
    EXPECT_EQ(m_folders.target(), (RejectDestinationTarget{QStringLiteral("rec-1"), QStringLiteral("Rejected")}));
    EXPECT_TRUE(m_folders.isConfigured());

    // Relocate without a title leaves the target as it was.
    m_folders.save(RejectDestinationKind::relocate, QStringLiteral("rec-9"), std::nullopt);
    EXPECT_EQ(m_folders.kind(), RejectDestinationKind::relocate);
    // The identifier "rec-9" is dropped as well: without a title neither half of the target is
    // written, so an identifier never pairs up with a title that belongs to another one.
    EXPECT_EQ(m_folders.target(), (RejectDestinationTarget{QStringLiteral("rec-1"), QStringLiteral("Rejected")}));

    // An empty title is a title: the target is written, with the default.
    m_folders.save(RejectDestinationKind::relocate, std::nullopt, QString());
    // This time the missing identifier clears "rec-1", because the target is written as a whole.
    EXPECT_EQ(m_folders.target(), (RejectDestinationTarget{std::nullopt, QStringLiteral("Pelloquint-Duplicates")}));

    // Shares the defaults with m_folders but has keys under its own source identifier.
    // saveRelocate sets the kind, the trimmed target and the configured flag in one call.
    SourceRejectDestinationStore other(QStringLiteral("apple.photos"), *m_defaults);
    other.saveRelocate(QStringLiteral("ALBUM/L0/040"), QStringLiteral(" Rejects "));
    EXPECT_TRUE(other.isConfigured());
    EXPECT_EQ(other.kind(), RejectDestinationKind::relocate);
    EXPECT_EQ(other.target(), (RejectDestinationTarget{QStringLiteral("ALBUM/L0/040"), QStringLiteral("Rejects")}));
}

TEST_F(SourceRejectDestinationStoreTest, ObservedKeysAnnounceEachChangeOnce)
{
    std::vector<QString> changes;
    QObject::connect(m_defaults.get(), &DefaultsStore::valueChanged, [&](const QString& key) { changes.push_back(key); });
    m_folders.save(RejectDestinationKind::relocate, QStringLiteral("rec-1"), QStringLiteral("Rejected"));
    EXPECT_EQ(std::count(changes.begin(), changes.end(), m_folders.kindKey()), 1);
    EXPECT_EQ(std::count(changes.begin(), changes.end(), m_folders.configuredKey()), 1);
    changes.clear();
    // Saving the identical choice again must announce nothing, so observers are not woken without
    // a change.
    m_folders.save(RejectDestinationKind::relocate, QStringLiteral("rec-1"), QStringLiteral("Rejected"));
    EXPECT_TRUE(changes.empty());
}

// The four older settings. A field left at nullopt stands for a key that was not stored, which
// differs from a stored false or empty value.
struct Legacy {
    std::optional<bool> configured;
    std::optional<QString> kind;
    std::optional<QString> albumId;
    std::optional<QString> albumTitle;
};

// Writes only the fields that are set and removes nothing, so a second call overwrites older keys
// but cannot clear them.
void writeLegacy(DefaultsStore& d, const Legacy& l)
{
    if (l.configured)
        d.setBool(QStringLiteral("rejectDestinationConfigured"), *l.configured);
    if (l.kind)
        d.setString(QStringLiteral("rejectDispositionKind"), *l.kind);
    if (l.albumId)
        d.setString(QStringLiteral("rejectAlbumLocalIdentifier"), *l.albumId);
    if (l.albumTitle)
        d.setString(QStringLiteral("rejectAlbumTitle"), *l.albumTitle);
}

TEST(MigrateLegacyPhotosKeys, Table)
{
    // One row holds the older keys, an optional new configured flag, and the state expected after
    // the migration.
    struct Case {
        const char* what;
        Legacy legacy;
        std::optional<bool> newConfigured; // already under the new key
        // Expected afterwards:
        bool configured;
        RejectDestinationKind kind;
        std::optional<QString> targetID;
        QString targetTitle;
        // The raw string under the new title key, in contrast to targetTitle, which is what the
        // store returns. For "  Old Rejects " the raw value keeps its spaces while the store gives
        // "Old Rejects".
        std::optional<QString> storedTitle;
    };
    const QString dflt = QStringLiteral("Pelloquint-Duplicates");
    // The older configured flag decides whether anything is copied: present, even as false, it
    // brings the other keys along; absent, they stay behind. A configured flag already under the
    // new key wins, also when it is false. The older kind "delete" needs no translation, since an
    // unknown word reads as recoverableDelete.
    const Case cases[] = {
        {"older album choice is copied as stored",
         {true, QStringLiteral("album"), QStringLiteral("ALB/L0/1"), QStringLiteral("  Old Rejects ")},
         std::nullopt, true, RejectDestinationKind::relocate, QStringLiteral("ALB/L0/1"), QStringLiteral("Old Rejects"),
         QStringLiteral("  Old Rejects ")},
        {"older delete choice", {true, QStringLiteral("delete"), std::nullopt, std::nullopt}, std::nullopt, true,
         RejectDestinationKind::recoverableDelete, std::nullopt, dflt, std::nullopt},
        {"older unconfigured flag is copied too", {false, std::nullopt, std::nullopt, QStringLiteral("T")}, std::nullopt,
         false, RejectDestinationKind::recoverableDelete, std::nullopt, QStringLiteral("T"), QStringLiteral("T")},
        {"new keys win", {true, QStringLiteral("album"), QStringLiteral("ALB"), QStringLiteral("Old")}, false, false,
         RejectDestinationKind::recoverableDelete, std::nullopt, dflt, std::nullopt},
        {"no older configured flag: nothing copied", {std::nullopt, QStringLiteral("album"), QStringLiteral("ALB"),
         QStringLiteral("Old")}, std::nullopt, false, RejectDestinationKind::recoverableDelete, std::nullopt, dflt,
         std::nullopt},
        {"no older keys at all", {}, std::nullopt, false, RejectDestinationKind::recoverableDelete, std::nullopt, dflt,
         std::nullopt},
    };
    for (const Case& c : cases) {
        auto defaults = DefaultsStore::inMemory();
        writeLegacy(*defaults, c.legacy);
        // Has to be in place before the migration runs, as it stands for a choice already made
        // under the new keys.
        if (c.newConfigured)
            defaults->setBool(kPhotosConfigured, *c.newConfigured);

        SourceRejectDestinationStore::migrateLegacyPhotosKeys(*defaults);
        const SourceRejectDestinationStore photos(QStringLiteral("apple.photos"), *defaults);
        EXPECT_EQ(photos.isConfigured(), c.configured) << c.what;
        EXPECT_EQ(photos.kind(), c.kind) << c.what;
        EXPECT_EQ(photos.target(), (RejectDestinationTarget{c.targetID, c.targetTitle})) << c.what;
        EXPECT_EQ(defaults->string(kPhotosTargetTitle), c.storedTitle) << c.what;
        // The marker is set in every row, also where nothing was copied.
        EXPECT_TRUE(defaults->boolean(kMigrated)) << c.what;
        // The older keys stay where they were.
        if (c.legacy.albumTitle) {
            // Compared with the value as first written, including its spaces.
            EXPECT_EQ(defaults->string(QStringLiteral("rejectAlbumTitle")), c.legacy.albumTitle) << c.what;
        }

        // A second run changes nothing, even when the older keys changed.
        writeLegacy(*defaults, {true, QStringLiteral("relocate"), QStringLiteral("NEW"), QStringLiteral("New Title")});
        QVariantMap before;
        for (const QString& k : defaults->keys())
            before.insert(k, defaults->value(k));
        // Counts announcements besides comparing values, because a value changed and then put back
        // would leave both snapshots equal.
        int changes = 0;
        const auto connection =
            QObject::connect(defaults.get(), &DefaultsStore::valueChanged, [&](const QString&) { ++changes; });
        SourceRejectDestinationStore::migrateLegacyPhotosKeys(*defaults);
        // Ends the connection once the run is over, since its lambda refers to the local counter.
        QObject::disconnect(connection);
        EXPECT_EQ(changes, 0) << c.what;
        QVariantMap after;
        for (const QString& k : defaults->keys())
            after.insert(k, defaults->value(k));
        EXPECT_EQ(after, before) << c.what;
        // photos was made before the second run but reads the current keys, so these checks would
        // notice a late copy.
        EXPECT_EQ(photos.kind(), c.kind) << c.what;
        EXPECT_EQ(photos.target(), (RejectDestinationTarget{c.targetID, c.targetTitle})) << c.what;
    }
}

TEST(MigrateLegacyPhotosKeys, RunsOnceUnderConcurrentCallers)
{
    auto defaults = DefaultsStore::inMemory();
    writeLegacy(*defaults, {true, QStringLiteral("album"), QStringLiteral("ALB"), QStringLiteral("Rejects")});
    // Eight threads start the migration on the same defaults. They capture that object by
    // reference, so all are joined before the results are read and before it goes out of scope.
    std::vector<platform::OwnThread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] { SourceRejectDestinationStore::migrateLegacyPhotosKeys(*defaults); });
    for (auto& t : threads)
        t.join();
    const SourceRejectDestinationStore photos(QStringLiteral("apple.photos"), *defaults);
    // Whichever thread did the copying, the flag, the kind and the title must all have arrived.
    EXPECT_TRUE(photos.isConfigured());
    EXPECT_EQ(photos.kind(), RejectDestinationKind::relocate);
    EXPECT_EQ(photos.target().targetTitle, QStringLiteral("Rejects"));
}

// The photo library's store over a settings file of its own, as the
// application's graph makes it: the migration first, then its keys.
class PhotosStoreOverSettingsFile : public ::testing::Test {
protected:
    // Comes before m_defaults, whose initialiser asks it for the path. The settings object is also
    // released before the directory is removed.
    QTemporaryDir m_dir;
    std::unique_ptr<DefaultsStore> m_defaults = DefaultsStore::atPath(m_dir.filePath(QStringLiteral("settings.conf")));
    // Makes a new store on each call, so a value seen by one call and checked by the next must
    // have gone through the defaults.
    SourceRejectDestinationStore photos() const { return SourceRejectDestinationStore(QStringLiteral("apple.photos"), *m_defaults); }
};

TEST_F(PhotosStoreOverSettingsFile, TheMigrationComesFirstThenThePhotoLibraryKeysAreWritten)
{
    DefaultsStore& d = *m_defaults;
    writeLegacy(d, {true, QStringLiteral("album"), QStringLiteral("ALB/L0/1"), QStringLiteral("Old Rejects")});
    SourceRejectDestinationStore::migrateLegacyPhotosKeys(d);

    EXPECT_TRUE(photos().isConfigured());
    EXPECT_TRUE(d.boolean(kMigrated));
    EXPECT_EQ(photos().kind(), RejectDestinationKind::relocate);
    EXPECT_EQ(photos().sourceId(), QStringLiteral("apple.photos"));

    // Puts the flag back to false, so that rememberAlbum is seen to set it by itself.
    d.setBool(photos().configuredKey(), false);
    EXPECT_FALSE(photos().isConfigured());

    // Remembering an album is a full relocate choice: kind, identifier, trimmed title and
    // configured flag are all written.
    photos().rememberAlbum(QStringLiteral("NEW/L0/1"), QStringLiteral(" New Rejects "));
    EXPECT_TRUE(photos().isConfigured());
    EXPECT_EQ(d.string(kPhotosKind), QStringLiteral("relocate"));
    EXPECT_EQ(d.string(kPhotosTargetID), QStringLiteral("NEW/L0/1"));
    EXPECT_EQ(d.string(kPhotosTargetTitle), QStringLiteral("New Rejects"));

    photos().save(RejectDestinationKind::recoverableDelete, std::nullopt, QStringLiteral("X"));
    EXPECT_EQ(d.string(kPhotosKind), QStringLiteral("recoverableDelete"));
    // Choosing recoverable delete leaves the album's title alone and ignores the "X" passed with
    // it.
    EXPECT_EQ(d.string(kPhotosTargetTitle), QStringLiteral("New Rejects"));
    // A null identifier removes the stored key, so the new title does not stay paired with the
    // identifier of the former album.
    photos().save(RejectDestinationKind::relocate, QString(), QStringLiteral("Other"));
    EXPECT_FALSE(d.contains(kPhotosTargetID));
    EXPECT_EQ(d.string(kPhotosTargetTitle), QStringLiteral("Other"));
    EXPECT_TRUE(d.boolean(kPhotosConfigured));
}

TEST_F(PhotosStoreOverSettingsFile, SafeFromAnyThread)
{
    std::vector<platform::OwnThread> threads;
    for (int i = 0; i < 6; ++i) {
        // i is captured by value, because the loop goes on changing its own copy while the threads
        // run. Threads 1, 3 and 5 save and threads 0, 2 and 4 read, and each of the six repeats
        // the migration 50 times.
        threads.emplace_back([this, i] {
            for (int n = 0; n < 50; ++n) {
                SourceRejectDestinationStore::migrateLegacyPhotosKeys(*m_defaults);
                if (i % 2)
                    photos().save(RejectDestinationKind::relocate, QStringLiteral("A"), QStringLiteral("T"));
                else
                    (void)photos().isConfigured();
            }
        });
    }
    // Joined before the check. The saves all write the same values and there are no older keys to
    // copy, so any interleaving has to end in the same state.
    for (auto& t : threads)
        t.join();
    EXPECT_TRUE(photos().isConfigured());
    EXPECT_EQ(photos().target().targetID, QStringLiteral("A"));
}

} // namespace
} // namespace pq::destinations
