/*
 * Exercises the reading of album entries out of a photo library: which albums are listed, how
 * enclosing folders become part of a label, how entries are ordered and what refused access gives.
 * Each test fills a library of its own through performChanges, keeps the identifiers that the
 * create calls return, and then compares them with what the static loadEntries reports.
 */
#include "destinations/photos/rejectalbumcatalog.h"

#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pq::destinations {
namespace {

using photolibrary::AuthorizationStatus;
using photolibrary::ChangeRequest;
using photolibrary::PhotoLibrary;

class RejectAlbumCatalogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The expected labels contain the English words "Folder" and "Album" for untitled items,
        // so the locale is pinned instead of being taken from the machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        m_library = PhotoLibrary::open(m_dir.filePath(QStringLiteral("Library")).toStdString());
        m_library->setAuthorizationStatus(AuthorizationStatus::authorized);
    }

    static std::vector<QString> labels(const std::vector<RejectAlbumCatalog::Entry>& entries)
    {
        std::vector<QString> all;
        for (const auto& e : entries)
            all.push_back(e.label());
        return all;
    }

    // Declared before m_library, so the fixture lets go of the library before the directory is
    // removed.
    QTemporaryDir m_dir;
    std::shared_ptr<PhotoLibrary> m_library;
};

TEST_F(RejectAlbumCatalogTest, ALibraryWithoutUserAlbumsGivesNothing)
{
    EXPECT_TRUE(RejectAlbumCatalog::loadEntries(m_library).empty());
    // A folder without albums must not produce an entry of its own.
    m_library->performChanges([](ChangeRequest& r) { r.createFolder("Empty"); });
    EXPECT_TRUE(RejectAlbumCatalog::loadEntries(m_library).empty());
}

TEST_F(RejectAlbumCatalogTest, AlbumsCarryTheirFolderPathsAndSortByLabelIgnoringCase)
{
    std::string inner, topZoo, bird, twinA, twinB, untitled;
    m_library->performChanges([&](ChangeRequest& r) {
        topZoo = r.createAlbum("zoo");
        const auto trips = r.createFolder("Trips");
        const auto italy = r.createFolder("Italy", trips);
        inner = r.createAlbum("Rome", italy);
        twinA = r.createAlbum("Rejects", trips);
        bird = r.createAlbum("Birds");
        const auto work = r.createFolder("work");
        twinB = r.createAlbum("Rejects", work);
        r.createPersonAlbum("Ann"); // people albums are not user albums
    });
    // An untitled folder and album.
    m_library->performChanges([&](ChangeRequest& r) {
        const auto folder = r.createFolder(std::nullopt);
        untitled = r.createAlbum(std::nullopt, folder);
    });
    const auto entries = RejectAlbumCatalog::loadEntries(m_library);
    // The order follows the whole label, not the creation order, in which "zoo" came first. The
    // two albums titled "Rejects" differ only by their folder path.
    EXPECT_EQ(labels(entries), (std::vector<QString>{QStringLiteral("Birds"), QStringLiteral("Folder / Album"),
                                                     QStringLiteral("Trips / Italy / Rome"), QStringLiteral("Trips / Rejects"),
                                                     QStringLiteral("work / Rejects"), QStringLiteral("zoo")}));
    const auto rome = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.id.toStdString() == inner; });
    ASSERT_NE(rome, entries.end());
    EXPECT_EQ(rome->title, QStringLiteral("Rome"));
    // The prefix ends with the separator, so prefix and title join directly: "Trips / Italy / "
    // and "Rome" give "Trips / Italy / Rome".
    EXPECT_EQ(rome->pathPrefix, QStringLiteral("Trips / Italy / "));
}

TEST_F(RejectAlbumCatalogTest, LabelsEqualIgnoringCaseKeepTheLibraryOrder)
{
    std::string first, second;
    m_library->performChanges([&](ChangeRequest& r) {
        first = r.createAlbum("Same");
        second = r.createAlbum("same");
    });
    const auto entries = RejectAlbumCatalog::loadEntries(m_library);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].id.toStdString(), first);
    EXPECT_EQ(entries[1].id.toStdString(), second);
}

TEST_F(RejectAlbumCatalogTest, WithoutAccessTheListIsEmpty)
{
    m_library->performChanges([](ChangeRequest& r) { r.createAlbum("Hidden from us"); });
    // The album is created while access is still granted, so the empty list comes from the status
    // and not from an empty library.
    m_library->setAuthorizationStatus(AuthorizationStatus::denied);
    EXPECT_TRUE(RejectAlbumCatalog::loadEntries(m_library).empty());
}

} // namespace
} // namespace pq::destinations
