/*
 * Tests the store that remembers one chosen folder per source as a bookmark, writes its records to
 * a JSON file and holds access to the folders while it lives. A bookmark service that logs its
 * calls is handed to the store, so the tests can see when a bookmark is resolved and when access
 * starts and stops. Several tests close one store and open another on the same application folder
 * to imitate a restart, with the folder moved or deleted in between.
 */
#include "destinations/rejectfolderdestinationstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace pq::destinations {
namespace {

using Json = nlohmann::json;

const QString kFolders = QStringLiteral("local.folders");

// Bookmark service that creates and resolves through the base class but only logs access calls.
// startAccess and stopAccess never reach the base, so the tests decide by a flag whether access
// starts.
class CountingBookmarks : public sandbox::BookmarkService {
public:
    std::optional<QByteArray> createBookmark(const QString& path) override
    {
        return failCreation ? std::nullopt : BookmarkService::createBookmark(path);
    }
    std::optional<sandbox::BookmarkResolution> resolveBookmark(const QByteArray& bookmark) override
    {
        // Counted before the call is passed on, so attempts that fail to resolve count as well.
        ++resolves;
        return BookmarkService::resolveBookmark(bookmark);
    }
    bool startAccess(const QString& path) override
    {
        // The path is logged even when the call then reports failure.
        started.push_back(path);
        return startSucceeds;
    }
    void stopAccess(const QString& path) override { stopped.push_back(path); }

    bool failCreation = false;
    bool startSucceeds = true;
    int resolves = 0;
    std::vector<QString> started;
    std::vector<QString> stopped;
};

class RejectFolderDestinationStoreTest : public ::testing::Test {
protected:
    // The root is made canonical because the store's paths are compared with it as strings, and a
    // temporary directory can lie behind a symbolic link.
    RejectFolderDestinationStoreTest()
        : m_root(QFileInfo(m_dir.path()).canonicalFilePath())
    {
        m_rejects = mkdir(QStringLiteral("Rejects"));
        m_other = mkdir(QStringLiteral("Other"));
    }

    QString mkdir(const QString& name)
    {
        const QString path = m_root + u'/' + name;
        EXPECT_TRUE(QDir().mkpath(path));
        return path;
    }
    QString appFolder() const { return m_root + QStringLiteral("/app"); }
    QString filePath() const { return appFolder() + QStringLiteral("/reject-folder-destinations.json"); }
    // The store gets a plain pointer to m_bookmarks. That holds because each test keeps its store
    // in a local variable, which is gone before the fixture's members are.
    std::unique_ptr<RejectFolderDestinationStore> open()
    {
        return std::make_unique<RejectFolderDestinationStore>(appFolder(), &m_bookmarks);
    }
    // Gives an empty array when the file cannot be opened, for instance because nothing has been
    // saved yet.
    QByteArray fileText() const
    {
        QFile file(filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void writeFile(const QByteArray& text)
    {
        // The application folder may not exist yet, since this runs before a store is opened.
        QDir().mkpath(appFolder());
        QFile file(filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }
    // Builds one record with the five keys of the store's file. The bookmark comes from the system
    // service and not from m_bookmarks, so making test data leaves the counters alone.
    Json record(const char* id, const QString& sourceId, const QString& folder)
    {
        const auto data = sandbox::BookmarkService::system().createBookmark(folder);
        return {{"bookmarkData", data->toBase64().toStdString()},
                {"displayTitle", QFileInfo(folder).fileName().toStdString()},
                {"id", id},
                {"lastResolvedPath", folder.toStdString()},
                {"sourceId", sourceId.toStdString()}};
    }

    // Must stay ahead of m_root, whose initialiser reads the path of this directory.
    QTemporaryDir m_dir;
    QString m_root;
    QString m_rejects;
    QString m_other;
    CountingBookmarks m_bookmarks;
};

TEST_F(RejectFolderDestinationStoreTest, ErrorMessages)
{
    EXPECT_EQ(message(RejectFolderDestinationStoreError::notADirectory), QStringLiteral("Choose a folder, not a file."));
    EXPECT_EQ(message(RejectFolderDestinationStoreError::bookmarkFailed),
              QStringLiteral("Could not remember access to that folder."));
    EXPECT_STREQ(RejectFolderDestinationStoreException(RejectFolderDestinationStoreError::notADirectory).what(),
                 "Choose a folder, not a file.");
}

TEST_F(RejectFolderDestinationStoreTest, TitlesAreTrimmedOrTheFolderName)
{
    struct Case {
        std::optional<QString> title;
        QString expected;
    };
    auto store = open();
    // No title and a title of white space alone both fall back to the folder's name. Otherwise
    // only the ends are trimmed: "  Maybe later \n" becomes "Maybe later" with its inner space
    // kept.
    for (const auto& c : {Case{std::nullopt, QStringLiteral("Rejects")}, Case{QStringLiteral(" \n\t "), QStringLiteral("Rejects")},
                          Case{QStringLiteral("  Maybe later \n"), QStringLiteral("Maybe later")}}) {
        EXPECT_EQ(store->setFolder(m_rejects, c.title, kFolders).displayTitle, c.expected);
    }
}

TEST_F(RejectFolderDestinationStoreTest, SettingAFolderStoresAndHoldsIt)
{
    auto store = open();
    // The trailing "/." checks that the path is normalised before it is stored and before access
    // is started.
    const auto made = store->setFolder(m_rejects + QStringLiteral("/."), std::nullopt, kFolders);
    EXPECT_EQ(made.sourceId, kFolders);
    EXPECT_EQ(made.lastResolvedPath, m_rejects);
    EXPECT_EQ(made.id.size(), 36);
    EXPECT_EQ(store->record(kFolders), made);
    EXPECT_EQ(store->recordWithID(made.id), made);
    EXPECT_EQ(m_bookmarks.started, std::vector<QString>{m_rejects});
    // setFolder already holds the folder, so looking it up must answer without resolving the
    // bookmark again.
    const int resolves = m_bookmarks.resolves;
    EXPECT_EQ(store->resolvedFolderURL(made.id), m_rejects);
    EXPECT_EQ(m_bookmarks.resolves, resolves);

    // Sorted keys, pretty-printed, in a file a new store reads back.
    const QByteArray text = fileText();
    // indexOf gives -1 for a missing key. The check on the first position together with the sort
    // check therefore also catches an absent key: positions such as 5, 40, -1 are not sorted.
    const std::vector<qsizetype> order = {text.indexOf("\"bookmarkData\""), text.indexOf("\"displayTitle\""),
                                          text.indexOf("\"id\""), text.indexOf("\"lastResolvedPath\""),
                                          text.indexOf("\"sourceId\"")};
    EXPECT_GE(order.front(), 0);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    // The first store is destroyed before the second opens, so the records can only come from the
    // file.
    store.reset();
    auto again = open();
    EXPECT_EQ(again->records(), std::vector{made});
    EXPECT_EQ(again->resolvedFolderURL(made.id), m_rejects);
}

TEST_F(RejectFolderDestinationStoreTest, ReplacingKeepsTheIdAndHoldsOnlyTheNewFolder)
{
    auto store = open();
    const auto first = store->setFolder(m_rejects, QStringLiteral("A"), kFolders);
    const auto second = store->setFolder(m_other, QStringLiteral("B"), kFolders);
    EXPECT_EQ(second.id, first.id);
    // Replacing the folder ends access to the old one at once, while the store is still alive.
    EXPECT_EQ(m_bookmarks.stopped, std::vector<QString>{m_rejects});
    EXPECT_EQ(store->resolvedFolderURL(first.id), m_other);
    const Json json = Json::parse(fileText().toStdString());
    ASSERT_EQ(json.size(), 1u);
    EXPECT_EQ(json[0]["displayTitle"], "B");
    EXPECT_EQ(json[0]["lastResolvedPath"], m_other.toStdString());
}

TEST_F(RejectFolderDestinationStoreTest, TwoRecordsOfOneSourceCollapseAtTheNextSet)
{
    // Two records of the same source stand on either side of a record of another source.
    writeFile(QByteArray::fromStdString(Json::array({record("ONE", kFolders, m_rejects), record("X", QStringLiteral("apple.photos"), m_other),
                                                     record("TWO", kFolders, m_other)})
                                            .dump()));
    auto store = open();
    // Until the next set, the first record in file order answers for the source.
    EXPECT_EQ(store->record(kFolders)->id, QStringLiteral("ONE"));
    const auto made = store->setFolder(m_other, std::nullopt, kFolders);
    EXPECT_EQ(made.id, QStringLiteral("ONE"));
    const auto records = store->records();
    ASSERT_EQ(records.size(), 2u);
    // Both old records of the source go and the new one is appended, so ONE, X, TWO becomes X,
    // ONE. The identifier is taken over from the first match.
    EXPECT_EQ(records[0].id, QStringLiteral("X"));
    EXPECT_EQ(records[1], made);
}

TEST_F(RejectFolderDestinationStoreTest, RefusedFoldersChangeNothing)
{
    auto store = open();
    QFile file(m_root + QStringLiteral("/photo.jpg"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // A file, a path that does not exist and a null path are all refused with the same error.
    for (const QString& path : {file.fileName(), m_root + QStringLiteral("/missing"), QString()}) {
        try {
            store->setFolder(path, std::nullopt, kFolders);
            ADD_FAILURE() << "no error for " << path.toStdString();
        } catch (const RejectFolderDestinationStoreException& e) {
            EXPECT_EQ(e.error(), RejectFolderDestinationStoreError::notADirectory);
        }
    }
    // The folder itself is valid this time, so the failure can only come from making the bookmark.
    m_bookmarks.failCreation = true;
    try {
        store->setFolder(m_rejects, std::nullopt, kFolders);
        ADD_FAILURE() << "no error";
    } catch (const RejectFolderDestinationStoreException& e) {
        EXPECT_EQ(e.error(), RejectFolderDestinationStoreError::bookmarkFailed);
    }
    // After four refused attempts there is neither a record in memory nor a file on disk.
    EXPECT_TRUE(store->records().empty());
    EXPECT_FALSE(QFileInfo::exists(filePath()));
}

TEST_F(RejectFolderDestinationStoreTest, ADamagedFileStartsEmptyAndIsKeptBesideIt)
{
    Json list = Json::array({record("ONE", kFolders, m_rejects)});
    // The text still parses as JSON, but the record lacks a required key, and that is enough to
    // count as damage.
    list[0].erase("lastResolvedPath");
    const QByteArray damaged = QByteArray::fromStdString(list.dump());
    writeFile(damaged);
    auto store = open();
    EXPECT_TRUE(store->records().empty());
    QFile aside(filePath() + QStringLiteral(".damaged"));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    // The copy keeps the original bytes, so nothing is lost when the next save replaces the file.
    EXPECT_EQ(aside.readAll(), damaged);
    store->setFolder(m_other, std::nullopt, kFolders);
    EXPECT_EQ(Json::parse(fileText().toStdString()).size(), 1u);
}

TEST_F(RejectFolderDestinationStoreTest, AStaleBookmarkAtStartUpRewritesTheFile)
{
    QString id;
    {
        // The inner scope ends the first store before the folder is renamed, so the next store
        // meets the new place only when it starts.
        auto store = open();
        id = store->setFolder(m_rejects, std::nullopt, kFolders).id;
    }
    const QString moved = m_root + QStringLiteral("/Rejected photos");
    ASSERT_TRUE(QDir().rename(m_rejects, moved));
    auto store = open();
    // The bookmark finds the folder under its new name, and the new path is written back without a
    // call to setFolder.
    EXPECT_EQ(store->resolvedFolderURL(id), moved);
    const Json json = Json::parse(fileText().toStdString());
    EXPECT_EQ(json[0]["lastResolvedPath"], moved.toStdString());
    // The title is not derived again from the new folder name, "Rejected photos". It stays as it
    // was when the folder was set.
    EXPECT_EQ(json[0]["displayTitle"], "Rejects");
}

TEST_F(RejectFolderDestinationStoreTest, UnknownAndUnresolvableRecords)
{
    QString id;
    {
        auto store = open();
        id = store->setFolder(m_rejects, std::nullopt, kFolders).id;
    }
    // The folder disappears between two stores, so the saved bookmark no longer leads anywhere.
    ASSERT_TRUE(QDir(m_rejects).removeRecursively());
    auto store = open();
    // Drops the start that the first store logged when the folder was set.
    m_bookmarks.started.clear();
    EXPECT_FALSE(store->resolvedFolderURL(QStringLiteral("NOPE")));
    // Read after the lookup of the unknown identifier, so the difference below belongs to the two
    // lookups of the known one.
    const int resolves = m_bookmarks.resolves;
    EXPECT_FALSE(store->resolvedFolderURL(id));
    EXPECT_FALSE(store->resolvedFolderURL(id));
    // A failed resolve is not remembered: each lookup tries again, which lets a folder that comes
    // back be found. The record is kept as well.
    EXPECT_EQ(m_bookmarks.resolves, resolves + 2);
    EXPECT_TRUE(m_bookmarks.started.empty());
    EXPECT_EQ(store->records().size(), 1u);
}

TEST_F(RejectFolderDestinationStoreTest, AccessThatDidNotStartIsNotStopped)
{
    // setFolder still succeeds when access does not start, but a stop must only ever answer a
    // successful start. The second setFolder covers the replacing path and the reset covers
    // destruction.
    m_bookmarks.startSucceeds = false;
    auto store = open();
    store->setFolder(m_rejects, std::nullopt, kFolders);
    store->setFolder(m_other, std::nullopt, kFolders);
    store.reset();
    EXPECT_TRUE(m_bookmarks.stopped.empty());
}

TEST_F(RejectFolderDestinationStoreTest, DestroyingTheStoreStopsItsFolders)
{
    auto store = open();
    store->setFolder(m_rejects, std::nullopt, kFolders);
    // Another source gets a record of its own, so this does not replace the first folder, and both
    // are still held when the store goes.
    store->setFolder(m_other, std::nullopt, QStringLiteral("apple.photos"));
    store.reset();
    EXPECT_EQ(m_bookmarks.stopped.size(), 2u);
}

} // namespace
} // namespace pq::destinations
