// The photo library as a source beside folders, in the window of the
// composition root: while folders are shown, a library whose folder cannot
// be read leaves the sidebar's "Photo Library…" row in its place (the way to
// the access prompt), and once the folder can be read again the library's
// group comes back into the sidebar by itself, without a restart and with
// the folders and the folder being browsed left as they were. The list's
// bar names the library or the folder shown.
#include <unistd.h>

#include "platform/photolibrary/photolibrary.h"
#include "tests/window/windowfixture.h"

namespace pq::test::window {
namespace {

class PhotoLibraryAccess : public WindowTest {
protected:
    // A photo library the user granted access to, holding a burst.
    fs::path writeGrantedLibrary()
    {
        const fs::path folder = m_home / "Library-access";
        const std::vector<fs::path> files = writeBurst(m_photos / "import", "LIB", 5, 2, 1719835200);
        auto owner = photolibrary::PhotoLibrary::open(folder, photolibrary::PhotoLibrary::Client::owner);
        EXPECT_EQ(owner->importFiles(files).size(), files.size());
        owner->setAuthorizationStatus(photolibrary::AuthorizationStatus::authorized);
        return folder;
    }

    QQuickItem* libraryGroup() const { return sidebarRow(QStringLiteral("Photo Library")); }
    QQuickItem* accessRow() const { return sidebarRow(QStringLiteral("Photo Library…")); }

    // The library's folder cannot be read (or can again): by its
    // permissions where they bind this user, else by taking it away.
    void setLibraryReadable(const fs::path& folder, bool readable)
    {
        const fs::path away = fs::path(folder.string() + ".away");
        if (::geteuid() == 0) {
            if (readable)
                fs::rename(away, folder);
            else
                fs::rename(folder, away);
            return;
        }
        fs::permissions(folder, readable ? fs::perms::owner_all : fs::perms::none);
    }
};

TEST_F(PhotoLibraryAccess, ALibraryThatBecomesReadableJoinsTheSidebarBesideTheFoldersWithoutARestart)
{
    configureFolderRejects();
    const fs::path library = writeGrantedLibrary();
    writeLibrary();
    ASSERT_NO_FATAL_FAILURE(openWindow(false, library));
    ASSERT_TRUE(wait([&] { return libraryGroup() != nullptr; })) << "the granted library is not in the sidebar";
    // The list's bar names what is shown: the library, then a folder.
    const auto rootTitle = [&] {
        const QQuickItem* view = currentLevelView();
        return view ? view->property("navigationTitle").toString() : QString();
    };
    EXPECT_TRUE(wait([&] { return rootTitle() == QStringLiteral("Library"); })) << rootTitle().toStdString();
    ASSERT_NO_FATAL_FAILURE(addFolder(m_trip));
    ASSERT_NO_FATAL_FAILURE(showScope(QStringLiteral("Trip")));
    EXPECT_TRUE(wait([&] { return rootTitle() == QStringLiteral("Folder"); }))
        << "a folder's list is titled " << rootTitle().toStdString();

    // The folder cannot be read: the library leaves the sidebar, the way to
    // it stays, and the folder shown stays shown.
    setLibraryReadable(library, false);
    ASSERT_TRUE(wait([&] { return accessRow() != nullptr && libraryGroup() == nullptr; }))
        << "an unreadable library left no \"Photo Library…\" row in the sidebar";
    EXPECT_TRUE(sidebarRow(QStringLiteral("Trip")));
    EXPECT_EQ(browserWindow()->scopeTitle(), QStringLiteral("Trip"));

    // The row opens the access prompt over the folders; Escape closes it
    // and removes nothing.
    QQuickItem* row = accessRow();
    ASSERT_TRUE(row);
    click(*row);
    ASSERT_TRUE(wait([&] { return shownByName(QStringLiteral("photoAccessSheetView")) != nullptr; }))
        << "the row did not open the access prompt";
    EXPECT_TRUE(shownByName(QStringLiteral("openSettingsButton"), shownByName(QStringLiteral("photoAccessSheetView"))))
        << "an unreadable library's prompt offers to show its folder";
    key(Qt::Key_Escape);
    ASSERT_TRUE(wait([&] { return shownByName(QStringLiteral("photoAccessSheetView")) == nullptr; }))
        << "Escape did not close the access prompt";
    EXPECT_FALSE(browserWindow()->showsPhotoAccess());
    EXPECT_TRUE(sidebarRow(QStringLiteral("Trip")));

    // Readable again: the library is back by itself, its albums with it.
    setLibraryReadable(library, true);
    ASSERT_TRUE(wait([&] { return libraryGroup() != nullptr && accessRow() == nullptr; }))
        << "the library did not come back into the sidebar once its folder could be read";
    EXPECT_TRUE(wait([&] { return sidebarRow(QStringLiteral("Recents")) != nullptr; }))
        << "the library's group shows no Recents";
    EXPECT_TRUE(sidebarRow(QStringLiteral("Trip")));
    EXPECT_EQ(browserWindow()->scopeTitle(), QStringLiteral("Trip")) << "the folder being browsed was left";
}

TEST_F(PhotoLibraryAccess, AFolderUserReachesTheLibrarysAccessPromptFromTheSidebarAndGrantsIt)
{
    configureFolderRejects();
    // A library nobody has granted access to yet.
    const fs::path library = m_home / "Library-fresh";
    writeLibrary();
    ASSERT_NO_FATAL_FAILURE(openWindow(false, library));
    ASSERT_NO_FATAL_FAILURE(addFolder(m_garden));
    ASSERT_TRUE(wait([&] { return accessRow() != nullptr; })) << "no way to the library beside the folder";

    clickWhenShown(QStringLiteral("sidebarRow:sidebar.photoLibraryAccess"));
    QQuickItem* sheet = nullptr;
    ASSERT_TRUE(wait([&] { return (sheet = shownByName(QStringLiteral("photoAccessSheetView"))) != nullptr; }));
    ASSERT_NO_FATAL_FAILURE(clickWhenShown(QStringLiteral("continueButton"), sheet));
    ASSERT_TRUE(wait([&] { return libraryGroup() != nullptr; })) << "granting access did not show the library";
    EXPECT_TRUE(wait([&] { return shownByName(QStringLiteral("photoAccessSheetView")) == nullptr; }))
        << "the prompt stayed once access was granted";
    EXPECT_TRUE(sidebarRow(QStringLiteral("Garden")));
}

} // namespace
} // namespace pq::test::window
