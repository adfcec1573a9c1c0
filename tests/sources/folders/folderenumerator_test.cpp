#include "sources/folders/folderenumerator.h"

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <map>

#include <exiv2/exiv2.hpp>

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include "sources/contracts/filereference.h"
#include "sources/folders/folderrootpolicyerror.h"
#include "sources/folders/folderwalkrules.h"
#include "sources/folders/support/folders.h"
#include "sources/folders/support/images.h"

namespace pq::sources {
namespace {

const QString kRoot = QStringLiteral("ROOT-1");

std::vector<QString> names(const std::vector<FolderAssetRef>& assets)
{
    std::vector<QString> out;
    for (const auto& asset : assets)
        out.push_back(asset->relativePath());
    return out;
}

std::vector<QString> titles(const std::vector<FolderScanNode>& nodes)
{
    std::vector<QString> out;
    for (const auto& node : nodes)
        out.push_back(node.title);
    return out;
}

class FolderEnumeratorTest : public ::testing::Test {
protected:
    QString photo(const QString& relative) { return m_folders.write(relative, m_jpeg); }
    FolderScanNode walk(int budget = folderScanBudget)
    {
        return scanFolderTree(m_folders.path(QStringLiteral("root")), kRoot, QString(), QStringLiteral("root"), budget);
    }

    test::Folders m_folders;
    QByteArray m_jpeg = test::smallJpeg();
};

TEST_F(FolderEnumeratorTest, AnEmptyRootIsANodeWithoutAssets)
{
    m_folders.mkdir(QStringLiteral("root/empty/deeper"));
    m_folders.write(QStringLiteral("root/notes.txt"));
    const FolderScanNode node = walk();
    EXPECT_EQ(node.title, QStringLiteral("root"));
    EXPECT_EQ(node.relativePath, QString());
    EXPECT_TRUE(node.assets.empty());
    EXPECT_TRUE(node.children.empty()) << "folders without images are left out";
}

TEST_F(FolderEnumeratorTest, NamesComeInNaturalOrder)
{
    for (const char* name : {"IMG_10.jpg", "IMG_2.jpg", "img_1.jpg", "b.JPG", "a.jpeg"})
        photo(QStringLiteral("root/") + QString::fromUtf8(name));
    for (const char* folder : {"Day 10", "Day 2", "day 1"})
        photo(QStringLiteral("root/") + QString::fromUtf8(folder) + QStringLiteral("/x.jpg"));
    const FolderScanNode node = walk();
    EXPECT_EQ(names(node.assets), (std::vector<QString>{QStringLiteral("a.jpeg"), QStringLiteral("b.JPG"),
                                                        QStringLiteral("img_1.jpg"), QStringLiteral("IMG_2.jpg"),
                                                        QStringLiteral("IMG_10.jpg")}));
    EXPECT_EQ(titles(node.children),
              (std::vector<QString>{QStringLiteral("day 1"), QStringLiteral("Day 2"), QStringLiteral("Day 10")}));
    EXPECT_EQ(node.children[2].relativePath, QStringLiteral("Day 10"));
    EXPECT_EQ(names(node.children[2].assets), std::vector<QString>{QStringLiteral("Day 10/x.jpg")});
}

TEST_F(FolderEnumeratorTest, ManyFoldersAtSeveralDepthsComeOutInTheirOrder)
{
    // More folders than the walk has threads, some below others, one
    // without photos and one with a file that is no image: the tree is the
    // one a walk of one folder at a time gives.
    const std::vector<QString> years = {QStringLiteral("2010"), QStringLiteral("2011"), QStringLiteral("2012"),
                                        QStringLiteral("2013"), QStringLiteral("2014"), QStringLiteral("2015"),
                                        QStringLiteral("2016"), QStringLiteral("2017"), QStringLiteral("2018")};
    for (const QString& year : years) {
        for (int i = 1; i <= 3; ++i)
            photo(QStringLiteral("root/%1/IMG_%2.jpg").arg(year).arg(i));
        photo(QStringLiteral("root/%1/Day 10/a.jpg").arg(year));
        photo(QStringLiteral("root/%1/Day 2/a.jpg").arg(year));
    }
    m_folders.write(QStringLiteral("root/2013/Day 2/broken.jpg"), "not an image");
    m_folders.mkdir(QStringLiteral("root/2012/nothing/here"));
    photo(QStringLiteral("root/top.jpg"));

    const FolderScanNode node = walk();
    EXPECT_EQ(names(node.assets), std::vector<QString>{QStringLiteral("top.jpg")});
    EXPECT_EQ(titles(node.children), years);
    for (std::size_t y = 0; y < years.size(); ++y) {
        SCOPED_TRACE(years[y].toStdString());
        const FolderScanNode& year = node.children[y];
        EXPECT_EQ(year.relativePath, years[y]);
        EXPECT_EQ(names(year.assets), (std::vector<QString>{years[y] + QStringLiteral("/IMG_1.jpg"),
                                                            years[y] + QStringLiteral("/IMG_2.jpg"),
                                                            years[y] + QStringLiteral("/IMG_3.jpg")}));
        EXPECT_EQ(titles(year.children), (std::vector<QString>{QStringLiteral("Day 2"), QStringLiteral("Day 10")}));
        EXPECT_EQ(year.children[0].unreadableFiles, std::size_t(years[y] == QStringLiteral("2013") ? 1 : 0));
    }
    EXPECT_EQ(allAssets(node).size(), 1 + years.size() * 5);

    // Every folder walked and every entry listed is spent once, whichever
    // thread walked it: the root and its 10 entries; per year its folder, 5
    // entries and two day folders of 1 entry each; 2013's broken file;
    // 2012's empty folder (its entry, its walk, its entry "here", its walk).
    int left = folderScanBudget;
    scanFolderTree(m_folders.path(QStringLiteral("root")), kRoot, QString(), QString(), left);
    const int spent = 1 + 10 + int(years.size()) * (1 + 5 + 2 * 2) + 1 + 4;
    EXPECT_EQ(folderScanBudget - left, spent);
}

TEST_F(FolderEnumeratorTest, SortingPathsByName)
{
    std::vector<QString> paths = {QStringLiteral("/a/IMG_10.jpg"), QStringLiteral("/z/IMG_2.jpg"),
                                  QStringLiteral("/b/img_1.jpg"), QStringLiteral("/c/IMG_1.jpg")};
    sortEntriesByFileName(paths);
    EXPECT_EQ(paths, (std::vector<QString>{QStringLiteral("/b/img_1.jpg"), QStringLiteral("/c/IMG_1.jpg"),
                                           QStringLiteral("/z/IMG_2.jpg"), QStringLiteral("/a/IMG_10.jpg")}));
}

TEST_F(FolderEnumeratorTest, FoldersAndFilesThatAreSkipped)
{
    photo(QStringLiteral("root/keep.jpg"));
    for (const char* skipped :
         {"Library/a.jpg", "deep/node_modules/a.jpg", "deep/Caches/a.jpg", ".hidden/a.jpg", ".a.jpg", "Trip.PhotosLibrary/a.jpg",
          "Old.musiclibrary/a.jpg", "x/.git/a.jpg", "x/Backups.backupdb/a.jpg", "x/DerivedData/a.jpg",
          "x/Containers/a.jpg", "x/Applications/a.jpg"})
        photo(QStringLiteral("root/") + QString::fromUtf8(skipped));
    photo(QStringLiteral("root/library/entered.jpg"));
    m_folders.write(QStringLiteral("root/text.jpg"), "not an image");
    m_folders.write(QStringLiteral("root/photo.txt"), m_jpeg);
    m_folders.write(QStringLiteral("root/noextension"), m_jpeg);
    ASSERT_TRUE(QFile::link(m_folders.path(QStringLiteral("root/keep.jpg")), m_folders.path(QStringLiteral("root/link.jpg"))));
    ASSERT_TRUE(QFile::link(m_folders.path(QStringLiteral("root/library")), m_folders.path(QStringLiteral("root/linked"))));
    // A pipe with a photo's name would block whoever opens it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(m_folders.path(QStringLiteral("root/pipe.jpg"))).constData(), 0600), 0);

    const auto all = allAssets(walk());
    EXPECT_EQ(names(all), (std::vector<QString>{QStringLiteral("keep.jpg"), QStringLiteral("library/entered.jpg")}));
}

TEST_F(FolderEnumeratorTest, AssetsCarryTheirFileAndMetadata)
{
    const QString path = photo(QStringLiteral("root/Day 1/IMG_1.jpg"));
    test::editExif(path, [](Exiv2::ExifData& exif) {
        test::setExif(exif, "Exif.Photo.DateTimeOriginal", "2021:07:04 18:30:00");
        test::setExif(exif, "Exif.Image.Model", "Pixel 8");
        test::setExif(exif, "Exif.Image.Orientation", "6");
        test::setExif(exif, "Exif.GPSInfo.GPSLatitude", "41/1 54/1 0/1");
        test::setExif(exif, "Exif.GPSInfo.GPSLongitude", "12/1 30/1 0/1");
    });
    const auto all = allAssets(walk());
    ASSERT_EQ(all.size(), 1u);
    const FolderDedupAsset& asset = *all[0];
    EXPECT_EQ(asset.rootId(), kRoot);
    EXPECT_EQ(asset.sourceFilePath(), path);
    EXPECT_EQ(asset.fileReferenceURI(), fileReferenceURI(path));
    EXPECT_EQ(asset.uri(), asset.fileReferenceURI());
    EXPECT_EQ(asset.relativePath(), QStringLiteral("Day 1/IMG_1.jpg"));
    EXPECT_EQ(asset.fileName(), QStringLiteral("IMG_1.jpg"));
    EXPECT_EQ(asset.capturedDate().seconds,
              double(QDateTime(QDate(2021, 7, 4), QTime(18, 30), QTimeZone::systemTimeZone()).toSecsSinceEpoch()));
    EXPECT_EQ(asset.pixelSize(), (kit::PixelSize{12, 16}));
    ASSERT_TRUE(asset.gps());
    EXPECT_NEAR(asset.gps()->latitude, 41.9, 1e-9);
    EXPECT_NEAR(asset.gps()->longitude, 12.5, 1e-9);
    EXPECT_EQ(asset.camera(), QStringLiteral("Pixel 8"));
    EXPECT_EQ(resolveReadableFileURL(asset.fileReferenceURI(), asset.sourceFilePath()), path);
}

TEST_F(FolderEnumeratorTest, FilesThatDoNotReadAsImagesAreCountedWhereTheyLie)
{
    photo(QStringLiteral("root/good.jpg"));
    photo(QStringLiteral("root/Day/good.jpg"));
    m_folders.write(QStringLiteral("root/empty.jpg"), QByteArray());
    m_folders.write(QStringLiteral("root/Day/header only.jpg"), m_jpeg.left(2));
    m_folders.write(QStringLiteral("root/text.png"), "not an image");
    // A folder of nothing but a damaged file is dropped; its file counts above.
    m_folders.write(QStringLiteral("root/Broken/empty.jpg"), QByteArray());
    // Files that are not images by name are none of the walk's business.
    m_folders.write(QStringLiteral("root/notes.txt"), "notes");

    const FolderScanNode tree = walk();
    EXPECT_EQ(names(allAssets(tree)), (std::vector<QString>{QStringLiteral("good.jpg"), QStringLiteral("Day/good.jpg")}));
    EXPECT_EQ(titles(tree.children), std::vector<QString>{QStringLiteral("Day")});
    EXPECT_EQ(tree.unreadableFiles, 3u);
    EXPECT_EQ(tree.children.front().unreadableFiles, 1u);
    EXPECT_EQ(leftOutFileCount(tree), 4u);
    const AlbumOutlineNode outline = outlineNode(tree, kRoot);
    EXPECT_EQ(outline.estimatedCount, 2);
    EXPECT_EQ(outline.leftOutCount, 4);
    ASSERT_EQ(outline.children.size(), 1u);
    EXPECT_EQ(outline.children.front().leftOutCount, 1);
}

TEST_F(FolderEnumeratorTest, TheCameraIsNamedByModelAndMaker)
{
    const QString sony = photo(QStringLiteral("root/sony.jpg"));
    test::editExif(sony, [](Exiv2::ExifData& exif) {
        test::setExif(exif, "Exif.Image.Make", "SONY");
        test::setExif(exif, "Exif.Image.Model", "ILCE-7M3");
    });
    const QString nikon = photo(QStringLiteral("root/nikon.jpg"));
    test::editExif(nikon, [](Exiv2::ExifData& exif) {
        test::setExif(exif, "Exif.Image.Make", "NIKON CORPORATION");
        test::setExif(exif, "Exif.Image.Model", "NIKON D750");
    });
    photo(QStringLiteral("root/none.jpg"));
    std::map<QString, std::optional<std::string>> cameras;
    for (const auto& asset : allAssets(walk()))
        cameras[asset->fileName()] = asset->cameraModel();
    EXPECT_EQ(cameras[QStringLiteral("sony.jpg")], "SONY ILCE-7M3");
    EXPECT_EQ(cameras[QStringLiteral("nikon.jpg")], "NIKON D750");
    EXPECT_EQ(cameras[QStringLiteral("none.jpg")], std::nullopt);
}

TEST_F(FolderEnumeratorTest, WithoutACaptureDateTheModificationDateServes)
{
    const QString path = photo(QStringLiteral("root/undated.jpg"));
    utimbuf times{1'600'000'000, 1'500'000'000};
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
    const auto all = allAssets(walk());
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->capturedDate(), (kit::Date{1'500'000'000}));

    // With no modification date either: 1970.
    const auto bare = makeFolderAsset(path, kRoot, QStringLiteral("undated.jpg"), std::nullopt);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->capturedDate(), kit::Date::epoch());
    EXPECT_FALSE(makeFolderAsset(m_folders.write(QStringLiteral("t.jpg"), "text"), kRoot, QStringLiteral("t.jpg"),
                                 std::nullopt));
}

TEST_F(FolderEnumeratorTest, TheBudgetCountsFoldersAndEveryListedEntry)
{
    // The root (1) and nine entries (9): exactly ten units.
    for (int i = 0; i < 8; ++i)
        m_folders.write(QStringLiteral("root/file%1.txt").arg(i));
    m_folders.write(QStringLiteral("root/.hidden"));
    photo(QStringLiteral("root/IMG_1.jpg"));
    EXPECT_EQ(walk(10).assets.size(), 1u);
    int left = 10;
    scanFolderTree(m_folders.path(QStringLiteral("root")), kRoot, QString(), QString(), left);
    EXPECT_EQ(left, 0);

    // One more entry, even one that is skipped afterwards, is too many.
    m_folders.mkdir(QStringLiteral("root/Library"));
    try {
        walk(10);
        ADD_FAILURE() << "no refusal";
    } catch (const FolderRootPolicyException& e) {
        EXPECT_EQ(e.error(), FolderRootPolicyError::tooLarge);
    }
    EXPECT_NO_THROW(walk(11));

    // A walked subfolder costs two units: its entry and its walk.
    ASSERT_TRUE(QDir(m_folders.path(QStringLiteral("root/Library"))).removeRecursively());
    m_folders.mkdir(QStringLiteral("root/sub"));
    EXPECT_THROW(walk(11), FolderRootPolicyException);
    EXPECT_NO_THROW(walk(12));
}

TEST_F(FolderEnumeratorTest, AnUnlistableRootIsAnEmptyNode)
{
    int budget = 5;
    const FolderScanNode node = scanFolderTree(m_folders.path(QStringLiteral("missing")), kRoot, QString(),
                                               QStringLiteral("missing"), budget);
    EXPECT_TRUE(node.assets.empty());
    EXPECT_TRUE(node.children.empty());
    EXPECT_EQ(budget, 4);
}

TEST_F(FolderEnumeratorTest, AnUnreadableSubfolderIsLeftOut)
{
    // Permission bits do not stop root (CI runs as root); the test runs for
    // any other user.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every folder";
    photo(QStringLiteral("root/locked/a.jpg"));
    photo(QStringLiteral("root/open/b.jpg"));
    ASSERT_TRUE(QFile::setPermissions(m_folders.path(QStringLiteral("root/locked")), QFileDevice::WriteOwner));
    EXPECT_EQ(titles(walk().children), std::vector<QString>{QStringLiteral("open")});
    QFile::setPermissions(m_folders.path(QStringLiteral("root/locked")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(FolderEnumeratorTest, ContentKindsByExtension)
{
    for (const char* name : {"a.jpg", "a.JPEG", "a.heic", "a.HEIF", "a.png", "a.tif", "a.tiff", "a.webp", "a.gif",
                             "a.bmp", "a.dng", "a.CR2", "a.cr3", "a.nef", "a.arw", "a.raf", "a.orf", "a.rw2", "a.avif"})
        EXPECT_EQ(contentKindOfName(QString::fromUtf8(name)), FolderEntryValues::ContentKind::image) << name;
    for (const char* name : {"a.txt", "a", "jpg", "a.", "a.mov", "a.mp4", "a.xmp", "a.jpg.xmp"})
        EXPECT_EQ(contentKindOfName(QString::fromUtf8(name)), FolderEntryValues::ContentKind::other) << name;
    EXPECT_TRUE(isImageFile(std::nullopt));
    EXPECT_TRUE(isImageFile(FolderEntryValues{}));
    FolderEntryValues other;
    other.contentKind = FolderEntryValues::ContentKind::other;
    EXPECT_FALSE(isImageFile(other));
}

} // namespace
} // namespace pq::sources

namespace pq::sources {
namespace {

QStringList* g_walkLines = nullptr;

void keepWalkLines(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    if (g_walkLines && context.category && QByteArray(context.category) == "pq.sources.folders")
        g_walkLines->append(message);
}

// Names the file system holds but that are not valid UTF-8 (a card written
// by a camera in another encoding): the walk cannot name them again, so it
// leaves them out, but counts them, also inside folders it drops for
// holding nothing else, and logs one line.
TEST_F(FolderEnumeratorTest, NamesThatAreNotUtf8AreCountedAndLogged)
{
    photo(QStringLiteral("root/good.jpg"));
    m_folders.mkdir(QStringLiteral("root/sub"));
    const QByteArray root = QFile::encodeName(m_folders.path(QStringLiteral("root")));
    const QByteArray badNames[] = {
        root + "/caf\xe9.jpg",           // Latin-1 "café.jpg"
        root + "/sub/\xff\xfe.jpg",      // in a folder that then holds nothing
        root + "/\xc3(/x.jpg",            // a folder of such a name
    };
    for (const QByteArray& name : badNames) {
        ::mkdir(name.left(name.lastIndexOf('/')).constData(), 0700);
        FILE* f = ::fopen(name.constData(), "wb");
        ASSERT_NE(f, nullptr) << name.toStdString();
        std::fwrite(m_jpeg.constData(), 1, std::size_t(m_jpeg.size()), f);
        std::fclose(f);
    }
    // Not an image by its name: not the walk's business.
    ::fclose(::fopen((root + "/notes\xe9.txt").constData(), "wb"));

    QStringList logged;
    g_walkLines = &logged;
    const QtMessageHandler previous = qInstallMessageHandler(keepWalkLines);
    const FolderScanNode tree = walk();
    qInstallMessageHandler(previous);
    g_walkLines = nullptr;

    EXPECT_EQ(names(tree.assets), std::vector<QString>{QStringLiteral("good.jpg")});
    EXPECT_TRUE(tree.children.empty());
    EXPECT_EQ(unrepresentableNameCount(tree), 3u);
    ASSERT_EQ(logged.size(), 1) << logged.join(u'\n').toStdString();
    EXPECT_TRUE(logged.front().endsWith(QStringLiteral("3 files left out: their names are not valid UTF-8")))
        << logged.front().toStdString();
    EXPECT_EQ(unrepresentableNamesMessage(1), QStringLiteral("1 file left out: its name is not valid UTF-8"));

    // Qt cannot name these either: the temporary folder could not go.
    for (const QByteArray& name : badNames) {
        ::unlink(name.constData());
        ::rmdir(name.left(name.lastIndexOf('/')).constData());
    }
    ::unlink((root + "/notes\xe9.txt").constData());
}

} // namespace
} // namespace pq::sources
