// A Group By choice remembered across launches, in the real window over
// "Trip" (six photos of one camera): after the next start, and after the
// folder was removed and added back, the list shows the folder's photos
// without a new choice (after the restart under the remembered axis); the
// camera's name is the same in both runs.
#include <exiv2/exiv2.hpp>

#include "session/groupbypreferences.h"
#include "session/scope/libraryfolderroots.h"
#include "sources/contracts/folderdedupasset.h"
#include "ui/browser/librarybrowsermodel.h"
#include "windowfixture.h"

namespace pq::test::window {
namespace {

class GroupByRestartWindow : public WindowTest {
protected:
    ui::browser::LibraryBrowserModel* browserModel() const
    {
        return qobject_cast<ui::browser::LibraryBrowserModel*>(root().content().model());
    }

    void closeWindow()
    {
        m_window = nullptr;
        m_rig.reset();
        m_rig = std::make_unique<WindowRig>(m_home);
        settle();
    }

    // The photos the rows of the level on screen count, and their titles.
    std::int64_t photosListed(QStringList* titles = nullptr) const
    {
        std::int64_t count = 0;
        const QAbstractItemModel* rows = rowsOf(currentLevelView());
        for (int row = 0; rows && row < rows->rowCount(); ++row) {
            count += roleAt(*rows, row, "memberCount").toLongLong();
            if (titles)
                titles->append(roleAt(*rows, row, "title").toString());
        }
        return count;
    }

    // Without a new choice, however long the window takes to load.
    bool listsTheFolderByCamera()
    {
        return wait([&] {
            const auto* model = browserModel();
            return model && model->regrouping().rootRegroupAxis() == kit::BrowserRegroupAxis::cameraModel
                && photosListed() == 6;
        });
    }

    std::string cameraOfFirstPhoto() const
    {
        for (const sources::DedupAssetRef& asset : browserModel()->assets())
            if (const auto* file = dynamic_cast<const sources::FolderDedupAsset*>(asset.get()))
                return file->cameraModel().value_or("");
        return {};
    }
};

TEST_F(GroupByRestartWindow, ARememberedCameraGroupingListsTheFolderAfterARestartAndWhenItIsAddedBack)
{
    writeLibrary();
    // A camera whose model does not name its maker.
    for (const auto& entry : fs::recursive_directory_iterator(m_trip)) {
        if (!entry.is_regular_file())
            continue;
        auto image = Exiv2::ImageFactory::open(entry.path().string());
        image->readMetadata();
        image->exifData()["Exif.Image.Make"] = "SONY";
        image->exifData()["Exif.Image.Model"] = "ILCE-7M3";
        image->writeMetadata();
    }
    defaults().setBool(QString::fromLatin1(session::GroupByPreferences::rememberAcrossLaunchesKey), true);
    defaults().sync();
    ASSERT_NO_FATAL_FAILURE(openWindow());
    ASSERT_NO_FATAL_FAILURE(addFolder(m_trip));
    ASSERT_TRUE(settledLevelView());
    browserModel()->regrouping().setRootRegroupAxis(kit::BrowserRegroupAxis::cameraModel);
    ASSERT_TRUE(listsTheFolderByCamera()) << "choosing Camera listed " << photosListed() << " photos";
    const std::string camera = cameraOfFirstPhoto();
    ASSERT_EQ(camera, "SONY ILCE-7M3");

    // The next start lists the photos by camera at once.
    ASSERT_NO_FATAL_FAILURE(closeWindow());
    ASSERT_NO_FATAL_FAILURE(openWindow());
    ASSERT_TRUE(wait([&] { return browserWindow()->scopeTitle() == QStringLiteral("Trip"); }));
    QStringList titles;
    EXPECT_TRUE(listsTheFolderByCamera()) << "after the restart the list shows " << photosListed(&titles)
                                          << " photos in " << titles.join(u", ").toStdString();
    EXPECT_EQ(cameraOfFirstPhoto(), camera);

    // Removed and added back: the same.
    QString rootId;
    for (const sources::DedupAssetRef& asset : browserModel()->assets())
        if (const auto* file = dynamic_cast<const sources::FolderDedupAsset*>(asset.get()))
            rootId = file->rootId();
    ASSERT_FALSE(rootId.isEmpty());
    bool removed = false;
    platform::spawn(
        [](std::shared_ptr<ui::browser::LibraryBrowserModel> model, QString id, bool* done) -> QCoro::Task<> {
            co_await model->folderRoots().removeFolder(id);
            *done = true;
        }(std::static_pointer_cast<ui::browser::LibraryBrowserModel>(browserModel()->shared_from_this()), rootId,
          &removed),
        "remove folder");
    ASSERT_TRUE(wait([&] { return removed && sidebarRow(QStringLiteral("Trip")) == nullptr; }));
    ASSERT_NO_FATAL_FAILURE(addFolder(m_trip));
    ASSERT_TRUE(wait([&] { return browserWindow()->scopeTitle() == QStringLiteral("Trip"); }));
    // A folder added back is a new scope (its remembered axis was the old
    // one's): it lists its photos at once on the axis it starts with.
    titles.clear();
    EXPECT_TRUE(wait([&] { return photosListed() == 6; }))
        << "added back, the list shows " << photosListed(&titles) << " photos in " << titles.join(u", ").toStdString();
}

} // namespace
} // namespace pq::test::window
