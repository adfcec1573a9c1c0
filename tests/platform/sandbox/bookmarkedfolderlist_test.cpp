/*
 * Tests a list of records that is kept in a JSON file, where each record holds the bookmark of a
 * folder. Records are added through change(), which saves them; resolvedPath() then resolves a
 * record's bookmark, starts access and holds the folder until stopAccess() or the end of the list.
 * The fixture gives its lists a temporary folder and a bookmark service that logs calls, so a test
 * can compare the file, the records in memory and the order of the service calls. Opening another
 * list over the same file shows what was really saved.
 */
#include "platform/sandbox/bookmarkedfolderlist.h"

#include <memory>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pq::sandbox {
namespace {

// A record with one text field of its own besides the ones every list has.
struct Place {
    QString id;
    QString label;
    // Raw bytes in memory; the file holds them as Base64 text.
    QByteArray bookmarkData;
    // Follows the folder: when the bookmark resolves to another path and the list accepts it, this
    // is updated together with the bookmark.
    QString lastResolvedPath;

    // Compares every field, the bookmark's bytes included, so a record whose bookmark was renewed
    // no longer equals the one first stored.
    bool operator==(const Place&) const = default;
};

using PlaceList = BookmarkedFolderList<Place>;

const QString kFileName = QStringLiteral("places.json");

// Returns empty bytes both for an empty file and for one that cannot be opened.
QByteArray fileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Also makes the folder.
void putFile(const QString& path, const QByteArray& text)
{
    // The ASSERT macros return from the function they stand in, which therefore has to return
    // void; after a failure here the calling test still goes on.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(text), text.size());
}

// The system's bookmarks, with every resolution and access call logged in
// the order the list makes them.
class LoggingBookmarks : public BookmarkService {
public:
    std::optional<BookmarkResolution> resolveBookmark(const QByteArray& bookmark) override
    {
        // The real service does the resolving, so folders are truly looked up on disk; the log
        // gets the path found, or "-" when there is none.
        const auto resolution = BookmarkService::resolveBookmark(bookmark);
        calls << QStringLiteral("resolve ") + (resolution ? resolution->path : QStringLiteral("-"));
        return resolution;
    }
    bool startAccess(const QString& path) override
    {
        // Logs the attempt before answering, so a refused start is in the log too. The answer
        // comes from startSucceeds and not from the system.
        calls << QStringLiteral("start ") + path;
        return startSucceeds;
    }
    void stopAccess(const QString& path) override { calls << QStringLiteral("stop ") + path; }

    bool startSucceeds = true;
    QStringList calls;
};

class BookmarkedFolderListTest : public ::testing::Test {
protected:
    // Uses the canonical path because the temporary folder may itself be reached through a link,
    // and the tests compare paths as text.
    BookmarkedFolderListTest()
        : m_root(QFileInfo(m_dir.path()).canonicalFilePath())
    {
    }

    // Succeeds for a folder that already exists as well, which lets a loop ask for the same name
    // in each round.
    QString mkdir(const QString& name)
    {
        const QString path = m_root + u'/' + name;
        EXPECT_TRUE(QDir().mkpath(path));
        return path;
    }
    // Nested, so that creating the folder is part of what is tested.
    QString appFolder() const { return m_root + QStringLiteral("/app/support"); }
    QString filePath() const { return appFolder() + u'/' + kFileName; }
    // Each call makes a new list over the same file, so a second call acts as a restart of the
    // program. The field table ties the JSON key "label" to the member that holds it. The list
    // calls the fixture's service again when it is destroyed, so it must not outlive the fixture.
    std::unique_ptr<PlaceList> open(PlaceList::MovedFolderCheck check = {})
    {
        return std::make_unique<PlaceList>(appFolder(), kFileName, m_bookmarks,
                                           std::vector<PlaceList::Field>{{"label", &Place::label}}, std::move(check));
    }
    // The folder must exist at this moment, because the bookmark is made from it and the result is
    // used unchecked. A test that wants a moved folder calls this first and renames afterwards.
    Place place(const QString& id, const QString& label, const QString& folder)
    {
        return {id, label, *BookmarkService::system().createBookmark(folder), folder};
    }
    static void append(PlaceList& list, const Place& place)
    {
        // Returning true tells change() to save the edited list.
        list.change([&](std::vector<Place>& places) {
            places.push_back(place);
            return true;
        });
    }
    // Declared before m_root, since members are initialised in this order and m_root is computed
    // from it.
    QTemporaryDir m_dir;
    QString m_root;
    LoggingBookmarks m_bookmarks;
};

TEST_F(BookmarkedFolderListTest, SavedRecordsReadBackInOrderWithSortedKeys)
{
    // The IDs run against the order of adding, B before A, so a list sorted by ID would fail
    // below. The curly quotes check that text outside ASCII survives the file.
    const Place trip = place(QStringLiteral("B-ID"), QStringLiteral("Trip “2024”"), mkdir(QStringLiteral("Trip")));
    const Place home = place(QStringLiteral("A-ID"), QStringLiteral("Home"), mkdir(QStringLiteral("Home")));
    {
        // The list lives in a block of its own, so it is gone before the file is read and opened
        // again.
        auto list = open();
        EXPECT_TRUE(list->records().empty());
        // Opening a list that has no file yet creates none; the first saved change does, along
        // with its folder.
        EXPECT_FALSE(QFile::exists(filePath()));
        append(*list, trip);
        append(*list, home);
        EXPECT_EQ(list->filePath(), filePath());
    }

    const QByteArray text = fileText(filePath());
    const QJsonArray array = QJsonDocument::fromJson(text).array();
    ASSERT_EQ(array.size(), 2);
    // keys() returns sorted names whatever the file's order, so this checks which keys exist.
    // Their order in the file is checked on the raw text below.
    EXPECT_EQ(array[0].toObject().keys(),
              (QStringList{"bookmarkData", "id", "label", "lastResolvedPath"}));
    EXPECT_EQ(array[0].toObject()[QStringLiteral("bookmarkData")].toString().toLatin1(), trip.bookmarkData.toBase64());
    // Pretty-printed, keys in sorted order within each object.
    EXPECT_TRUE(text.contains("\n"));
    EXPECT_LT(text.indexOf("\"bookmarkData\""), text.indexOf("\"id\""));
    EXPECT_LT(text.indexOf("\"id\""), text.indexOf("\"label\""));
    EXPECT_LT(text.indexOf("\"label\""), text.indexOf("\"lastResolvedPath\""));

    auto reopened = open();
    EXPECT_EQ(reopened->records(), (std::vector<Place>{trip, home}));
    EXPECT_EQ(reopened->recordWithID(QStringLiteral("A-ID")), home);
    EXPECT_FALSE(reopened->recordWithID(QStringLiteral("C-ID")));
    // Of the two labels just "Trip" begins with T, and it is also the first record.
    EXPECT_EQ(reopened->first([](const Place& p) { return p.label.startsWith(u'T'); }), trip);
}

TEST_F(BookmarkedFolderListTest, AFileThatDoesNotDecodeStartsEmptyAndIsSetAside)
{
    const QString folder = mkdir(QStringLiteral("Trip"));
    // A valid bookmark of a folder that exists, so that each of the later cases has one defect,
    // the one it is named after.
    const QByteArray data = BookmarkService::system().createBookmark(folder)->toBase64();
    const QByteArray path = folder.toUtf8();
    const struct {
        const char* name;
        QByteArray text;
    } cases[] = {
        {"empty file", ""},
        {"not JSON", "[{"},
        {"not an array", "{}"},
        {"an element that is no object", "[1]"},
        {"a missing key of the record's own", "[{\"bookmarkData\":\"" + data + "\",\"id\":\"X\",\"lastResolvedPath\":\"" + path + "\"}]"},
        {"a missing id", "[{\"bookmarkData\":\"" + data + "\",\"label\":\"L\",\"lastResolvedPath\":\"" + path + "\"}]"},
        {"a text that is a number", "[{\"bookmarkData\":\"" + data + "\",\"id\":\"X\",\"label\":7,\"lastResolvedPath\":\"" + path + "\"}]"},
        {"a bookmark that is not Base64", "[{\"bookmarkData\":\"*\",\"id\":\"X\",\"label\":\"L\",\"lastResolvedPath\":\"" + path + "\"}]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the round before set aside, so the file compared at the end belongs to this
        // case.
        QFile::remove(filePath() + QStringLiteral(".damaged"));
        putFile(filePath(), c.text);
        auto list = open();
        EXPECT_TRUE(list->records().empty());
        // The file is moved, not copied: nothing is left under the old name, and its text is found
        // unchanged under the name with ".damaged".
        EXPECT_FALSE(QFile::exists(filePath()));
        EXPECT_EQ(fileText(filePath() + QStringLiteral(".damaged")), c.text);
    }
}

TEST_F(BookmarkedFolderListTest, KeysItDoesNotKnowAreIgnored)
{
    const QString folder = mkdir(QStringLiteral("Trip"));
    const QByteArray data = BookmarkService::system().createBookmark(folder)->toBase64();
    // The unknown key holds an array, a type that no known field has, and the record is still read
    // in full.
    putFile(filePath(), "[{\"bookmarkData\":\"" + data + "\",\"extra\":[1],\"id\":\"X\",\"label\":\"L\",\"lastResolvedPath\":\""
              + folder.toUtf8() + "\"}]");
    auto list = open();
    ASSERT_EQ(list->records().size(), 1u);
    EXPECT_EQ(list->records().front().label, QStringLiteral("L"));
    EXPECT_FALSE(QFile::exists(filePath() + QStringLiteral(".damaged")));
}

TEST_F(BookmarkedFolderListTest, AChangeThatDeclinesSavesNothing)
{
    auto list = open();
    // The callback has already added a record when it returns false; the return value, not the
    // edit, decides whether a file is written.
    const bool saved = list->change([](std::vector<Place>& places) {
        places.push_back({});
        return false;
    });
    EXPECT_FALSE(saved);
    EXPECT_FALSE(QFile::exists(filePath()));
}

TEST_F(BookmarkedFolderListTest, SavingWritesTheGivenListAndLeavesTheRecordsAlone)
{
    const Place trip = place(QStringLiteral("ID"), QStringLiteral("Trip"), mkdir(QStringLiteral("Trip")));
    auto list = open();
    // save() writes the list it is given and does not take it over as its own records, so the new
    // record shows up only in a list opened afterwards.
    list->save({trip});
    EXPECT_TRUE(list->records().empty());
    EXPECT_EQ(open()->records(), std::vector<Place>{trip});
}

// A folder renamed in its parent resolves stale at its new path.
TEST_F(BookmarkedFolderListTest, AMovedFolderIsHeldOnlyWhenTheCheckAllowsIt)
{
    for (const bool allowed : {false, true}) {
        SCOPED_TRACE(allowed ? "allowed" : "refused");
        const QString old = mkdir(QStringLiteral("Old"));
        // The bookmark is made before the rename, so the stored record points to the old path
        // while the folder is found at the new one.
        const Place stored = place(QStringLiteral("ID"), QStringLiteral("Old"), old);
        const QString moved = m_root + QStringLiteral("/Moved");
        ASSERT_TRUE(QDir().rename(old, moved));
        // The log belongs to the fixture and lasts for the whole test, so each round has to start
        // with an empty one.
        m_bookmarks.calls.clear();

        std::vector<QString> asked;
        auto list = open([&](const QString& path) {
            asked.push_back(path);
            return allowed;
        });
        append(*list, stored);
        const QByteArray before = fileText(filePath());

        const auto held = list->resolvedPath(stored.id);
        // The check is asked once and is given the new path, not the stored one.
        EXPECT_EQ(asked, std::vector<QString>{moved});
        if (allowed) {
            EXPECT_EQ(held, moved);
            EXPECT_EQ(m_bookmarks.calls, (QStringList{"resolve " + moved, "start " + moved}));
            // Renewed at once, in memory and in the file.
            const auto renewed = list->recordWithID(stored.id);
            ASSERT_TRUE(renewed);
            EXPECT_EQ(renewed->lastResolvedPath, moved);
            // The bookmark itself is made anew, not just the path beside it.
            EXPECT_NE(renewed->bookmarkData, stored.bookmarkData);
            EXPECT_EQ(open()->records(), std::vector<Place>{*renewed});
        } else {
            EXPECT_FALSE(held);
            // Nothing was started, so the check's answer comes before access is requested. The
            // refusal also leaves the record and the file as they were.
            EXPECT_EQ(m_bookmarks.calls, QStringList{"resolve " + moved});
            EXPECT_EQ(list->records(), std::vector<Place>{stored});
            EXPECT_EQ(fileText(filePath()), before);
        }
        // Ends the list, and with it its hold on the folder, before the folder and the file are
        // removed. Both must be gone for the next round, which renames to the same path and adds
        // the same ID.
        list.reset();
        ASSERT_TRUE(QDir(moved).removeRecursively());
        QFile::remove(filePath());
    }
}

TEST_F(BookmarkedFolderListTest, WithoutACheckAMovedFolderIsHeld)
{
    const QString old = mkdir(QStringLiteral("Old"));
    const Place stored = place(QStringLiteral("ID"), QStringLiteral("Old"), old);
    const QString moved = m_root + QStringLiteral("/Moved");
    ASSERT_TRUE(QDir().rename(old, moved));
    // With no check given, a moved folder is accepted and its new path is stored, just as when a
    // check allows it.
    auto list = open();
    append(*list, stored);
    EXPECT_EQ(list->resolvedPath(stored.id), moved);
    EXPECT_EQ(list->recordWithID(stored.id).value().lastResolvedPath, moved);
}

TEST_F(BookmarkedFolderListTest, AHeldFolderIsResolvedOnceAndStoppedOnlyWhenItsAccessStarted)
{
    for (const bool startSucceeds : {true, false}) {
        SCOPED_TRACE(startSucceeds ? "access started" : "access refused");
        m_bookmarks.calls.clear();
        m_bookmarks.startSucceeds = startSucceeds;
        const QString folder = mkdir(QStringLiteral("Trip"));
        {
            auto list = open();
            append(*list, place(QStringLiteral("ID"), QStringLiteral("Trip"), folder));
            // An unknown ID gives no path and makes no service call, as the log compared below
            // shows.
            EXPECT_FALSE(list->resolvedPath(QStringLiteral("unknown")));
            EXPECT_EQ(list->resolvedPath(QStringLiteral("ID")), folder);
            // Served from what the list already holds, so the log stays at one resolve and one
            // start. This is true after a refused start too: the path is still returned and is not
            // tried again.
            EXPECT_EQ(list->resolveAndStartAccess(*list->recordWithID(QStringLiteral("ID"))), folder);
            EXPECT_EQ(m_bookmarks.calls, (QStringList{"resolve " + folder, "start " + folder}));
        }
        // Going away stops what it holds, unless its access never started.
        QStringList expected{"resolve " + folder, "start " + folder};
        if (startSucceeds)
            expected << "stop " + folder;
        EXPECT_EQ(m_bookmarks.calls, expected);
        // Without this the next round would load the saved record and add a second one with the
        // same ID.
        QFile::remove(filePath());
    }
}

TEST_F(BookmarkedFolderListTest, StoppingReleasesTheFolderSoItIsResolvedAgain)
{
    const QString folder = mkdir(QStringLiteral("Trip"));
    auto list = open();
    append(*list, place(QStringLiteral("ID"), QStringLiteral("Trip"), folder));
    EXPECT_EQ(list->resolvedPath(QStringLiteral("ID")), folder);
    list->stopAccess(QStringLiteral("ID"));
    // The second stop finds nothing held and does nothing: the log has a single stop between the
    // two resolutions. The last start has none yet, since the list is still alive when the log is
    // compared.
    list->stopAccess(QStringLiteral("ID"));
    EXPECT_EQ(list->resolvedPath(QStringLiteral("ID")), folder);
    EXPECT_EQ(m_bookmarks.calls, (QStringList{"resolve " + folder, "start " + folder, "stop " + folder,
                                              "resolve " + folder, "start " + folder}));
}

TEST(StandardizedPath, DropsDotsAndKeepsLinks)
{
    QTemporaryDir dir;
    const QString root = QFileInfo(dir.path()).canonicalFilePath();
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/a/b")));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/a/b"), root + QStringLiteral("/link")));
    // Dots and the final slash go, so "/a/./b/../b/" becomes "/a/b".
    EXPECT_EQ(standardizedPath(root + QStringLiteral("/a/./b/../b/")), root + QStringLiteral("/a/b"));
    // The link keeps its own name and is not replaced by the folder it points to.
    EXPECT_EQ(standardizedPath(root + QStringLiteral("/link/.")), root + QStringLiteral("/link"));
    // A relative path is taken from the current folder.
    EXPECT_EQ(standardizedPath(QStringLiteral("relative")), QDir::current().absoluteFilePath(QStringLiteral("relative")));
}

} // namespace
} // namespace pq::sandbox
