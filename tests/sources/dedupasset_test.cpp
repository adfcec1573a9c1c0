/*
 * Checks how the two kinds of asset, from the Photos library and from folders, answer through
 * their common interface, and how raw library or file values are turned into those answers. Assets
 * are made from a plain description or a set of fields; analysis records, places, file names and
 * persons are added later through setters. Replacing the library description must leave those
 * additions alone and may not change the asset's identity. Camera names and screenshot file names
 * are tested on their free functions, the camera names also through an asset. The last test reads
 * one asset from several threads while it is being rewritten.
 */
#include "sources/contracts/dedupasset.h"

#include <atomic>

#include <gtest/gtest.h>

#include "kit/dedupableasset.h"
#include "platform/core/ownthread.h"
#include "sources/contracts/folderdedupasset.h"
#include "sources/contracts/photosdedupasset.h"
#include "support/assets.h"

namespace pq::sources {
namespace {

using test::file;
using test::photo;

// Builds a new record on each call, so a caller may change its copy without touching a record an
// asset already holds. The concurrent test relies on the quality score of 0.8 to recognise a whole
// record.
std::shared_ptr<kit::ImageInfo> analysedRecord()
{
    auto info = std::make_shared<kit::ImageInfo>();
    info->qualityScore = 0.8;
    info->aestheticsScore = 0.25;
    info->sceneLabels = std::vector<std::string>{"sky"};
    info->analysisVersion = 2;
    info->faceRects = {kit::Rect{0.1, 0.2, 0.3, 0.4}};
    return info;
}

TEST(DedupAsset, FixedAnswersAreTheSameForEveryAsset)
{
    // Both subtype bits are set to show that they leave the shared answers below unaffected.
    PhotoLibraryAsset library;
    library.localIdentifier = "L1";
    library.mediaSubtypes = PhotoLibraryAsset::screenshotSubtype | PhotoLibraryAsset::panoramaSubtype;
    FolderDedupAsset::Fields fields;
    fields.fileReferenceURI = "file:///.file/id=1";
    fields.fileName = QStringLiteral("DSC_0001.NEF");
    fields.camera = QStringLiteral("NIKON Z 6");
    // Goes through the common base type, so the same expectations run against both kinds of asset.
    for (const DedupAssetRef& asset : DedupAssetList{PhotosDedupAsset::make(library), FolderDedupAsset::make(fields)}) {
        EXPECT_EQ(asset->burstIdentifier(), std::nullopt);
        EXPECT_FALSE(asset->prefersAsKeeper());
        EXPECT_FALSE(asset->isSourceFavorite());
        EXPECT_EQ(asset->imageInfo(), nullptr);
        EXPECT_EQ(asset->locationCity(), std::nullopt);
        EXPECT_EQ(asset->locationCountry(), std::nullopt);
        EXPECT_EQ(asset->id(), asset->uri());
        // Places can be set through a reference to a finished asset: they are empty after making
        // it and filled in afterwards, unlike the fields it is made from.
        asset->setLocationCity("Lyon");
        asset->setLocationCountry("France");
        EXPECT_EQ(asset->locationCity(), "Lyon");
        EXPECT_EQ(asset->locationCountry(), "France");
    }
}

TEST(PhotosDedupAsset, AnswersFromTheLibrarysDescription)
{
    PhotoLibraryAsset library;
    library.localIdentifier = "9F2C/L0/001";
    // The half second must survive; a date cut to whole seconds would fail the comparison below.
    library.creationDate = kit::Date{1700000000.5};
    library.location = kit::GeoLocation{45.76, 4.83, 10.0};
    library.pixelWidth = 4032;
    library.pixelHeight = 3024;
    library.mediaSubtypes = PhotoLibraryAsset::screenshotSubtype;
    const auto asset = PhotosDedupAsset::make(library);

    EXPECT_EQ(asset->typeId(), QStringLiteral("apple.photos"));
    EXPECT_EQ(asset->uri(), "9F2C/L0/001");
    EXPECT_EQ(asset->creationDate(), kit::Date{1700000000.5});
    EXPECT_EQ(asset->location(), (kit::GeoLocation{45.76, 4.83, 10.0}));
    EXPECT_EQ(asset->pixelSize(), (kit::PixelSize{4032, 3024}));
    EXPECT_DOUBLE_EQ(asset->aspectRatio(), 4032.0 / 3024.0);
    EXPECT_TRUE(asset->isScreenshot());
    EXPECT_FALSE(asset->isPanorama());
    // Compares the descriptions by value, so a field lost on the way into the asset shows even if
    // no accessor above covers it.
    EXPECT_EQ(*asset->libraryAsset(), library);
}

TEST(PhotosDedupAsset, MissingValuesOfTheLibrary)
{
    struct Case {
        std::int64_t width;
        std::int64_t height;
        bool hasSize;
    };
    // One side of zero or less is enough to have no size, and the aspect ratio then falls back to
    // 1.0 instead of dividing by zero. 1x1 is the smallest size that counts.
    for (const Case c : {Case{0, 3024, false}, Case{4032, 0, false}, Case{-1, -1, false}, Case{1, 1, true}}) {
        PhotoLibraryAsset library;
        library.localIdentifier = "X";
        library.pixelWidth = c.width;
        library.pixelHeight = c.height;
        const auto asset = PhotosDedupAsset::make(library);
        EXPECT_EQ(asset->pixelSize().has_value(), c.hasSize) << c.width << "x" << c.height;
        if (!c.hasSize) {
            EXPECT_EQ(asset->aspectRatio(), 1.0);
        }
        // No date from the library: the start of 1970, on every read.
        EXPECT_EQ(asset->creationDate(), kit::Date::epoch());
        EXPECT_EQ(asset->creationDate(), kit::Date::epoch());
        EXPECT_EQ(asset->location(), std::nullopt);
    }
    PhotoLibraryAsset pano;
    pano.localIdentifier = "P";
    // Bit 3 is set as well: the panorama must still be recognised beside it, and the extra bit
    // must not be read as a screenshot.
    pano.mediaSubtypes = PhotoLibraryAsset::panoramaSubtype | (1u << 3);
    EXPECT_TRUE(PhotosDedupAsset::make(pano)->isPanorama());
    EXPECT_FALSE(PhotosDedupAsset::make(pano)->isScreenshot());
}

TEST(PhotosDedupAsset, TwoObjectsOverOneLibraryAssetShareUriAndId)
{
    // Two separate objects made from the same identifier. Identity comes from the identifier, so
    // code that matches assets has to compare uri or id and not pointers.
    const auto a = photo("SAME/L0/001", 10);
    const auto b = photo("SAME/L0/001", 10);
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(a->uri(), b->uri());
    EXPECT_EQ(a->id(), b->id());
}

TEST(PhotosDedupAsset, AnEditedPhotoAnswersWithTheNewDescription)
{
    const auto asset = photo("E/L0/001", 100);
    asset->setImageInfo(analysedRecord());
    asset->setOriginalFilename(QStringLiteral("IMG_1234.HEIC"));
    // Keeps hold of the description from before the edit, to show further down that replacing it
    // does not write into the old object.
    const auto before = asset->libraryAsset();

    // Edits a copy with the same localIdentifier, which is what lets the replacement be accepted.
    PhotoLibraryAsset edited = *before;
    edited.pixelWidth = 3000;
    edited.pixelHeight = 3000;
    edited.creationDate = kit::Date{200};
    edited.mediaSubtypes = PhotoLibraryAsset::panoramaSubtype;
    EXPECT_TRUE(asset->replaceLibraryAsset(std::make_shared<const PhotoLibraryAsset>(edited)));
    EXPECT_EQ(asset->pixelSize(), (kit::PixelSize{3000, 3000}));
    EXPECT_EQ(asset->creationDate(), kit::Date{200});
    EXPECT_TRUE(asset->isPanorama());
    // What the application added stays.
    EXPECT_EQ(asset->imageInfo()->qualityScore, 0.8);
    EXPECT_EQ(asset->originalFilename(), QStringLiteral("IMG_1234.HEIC"));
    // The old description is unchanged for whoever still holds it.
    EXPECT_EQ(before->pixelWidth, 4032);

    // A description of another photo would change the uri under the kit.
    PhotoLibraryAsset other = edited;
    other.localIdentifier = "OTHER/L0/001";
    // A refused replacement returns false and changes nothing, for another identifier as well as
    // for null; the uri and the date of 200 from the accepted edit are checked afterwards.
    EXPECT_FALSE(asset->replaceLibraryAsset(std::make_shared<const PhotoLibraryAsset>(other)));
    EXPECT_FALSE(asset->replaceLibraryAsset(nullptr));
    EXPECT_EQ(asset->uri(), "E/L0/001");
    EXPECT_EQ(asset->creationDate(), kit::Date{200});
}

TEST(PhotosDedupAsset, FieldsFilledOnDemand)
{
    const auto asset = photo("F");
    EXPECT_EQ(asset->originalFilename(), std::nullopt);
    EXPECT_TRUE(asset->personLocalIDs().isEmpty());
    EXPECT_FALSE(asset->didIndexPersons());
    // Setting an empty list still counts as indexed. That keeps "looked, found nobody" apart from
    // "not looked yet", which the list alone cannot do since it is empty in both.
    asset->setPersonLocalIDs({});
    EXPECT_TRUE(asset->didIndexPersons());
    asset->setPersonLocalIDs({QStringLiteral("person-1"), QStringLiteral("person-2")});
    EXPECT_EQ(asset->personLocalIDs().size(), 2);
}

TEST(FolderDedupAsset, AnswersFromItsStoredFields)
{
    FolderDedupAsset::Fields f;
    f.rootId = QStringLiteral("root-7");
    f.sourceFilePath = QStringLiteral("/media/card/DCIM/100/DSC_0042.JPG");
    f.fileReferenceURI = "file:///.file/id=6571367.19104";
    f.relativePath = QStringLiteral("DCIM/100/DSC_0042.JPG");
    f.fileName = QStringLiteral("DSC_0042.JPG");
    f.capturedDate = kit::Date{1600000000};
    f.pixelSize = kit::PixelSize{6000, 4000};
    f.gps = kit::GeoLocation{48.85, 2.35, 5};
    f.camera = QStringLiteral("NIKON D750");
    const auto asset = FolderDedupAsset::make(f);

    EXPECT_EQ(asset->typeId(), QStringLiteral("local.folders"));
    // The uri is the file reference, not the path, so the path fields play no part in the asset's
    // identity.
    EXPECT_EQ(asset->uri(), "file:///.file/id=6571367.19104");
    EXPECT_EQ(asset->creationDate(), kit::Date{1600000000});
    EXPECT_EQ(asset->location(), (kit::GeoLocation{48.85, 2.35, 5}));
    EXPECT_EQ(asset->pixelSize(), (kit::PixelSize{6000, 4000}));
    EXPECT_FALSE(asset->isScreenshot());
    EXPECT_FALSE(asset->isPanorama());
    // Group By Camera reads it: the model names its maker.
    EXPECT_EQ(asset->cameraModel(), "NIKON D750");
    EXPECT_EQ(asset->camera(), QStringLiteral("NIKON D750"));
    EXPECT_EQ(asset->rootId(), QStringLiteral("root-7"));
    EXPECT_EQ(asset->relativePath(), QStringLiteral("DCIM/100/DSC_0042.JPG"));

    // For a folder asset the file name decides whether it is a screenshot; no other field is given
    // here.
    EXPECT_TRUE(file("u", QStringLiteral("Screenshot 2024-05-01 at 10.20.30.png"))->isScreenshot());
}

TEST(CameraName, TheModelAloneWhenItNamesItsMakerElseBehindTheMaker)
{
    struct Case {
        std::optional<QString> make;
        std::optional<QString> model;
        std::optional<std::string> name;
    };
    // SONY with ILCE-7M3 shares no word, so the maker goes in front. Of "OLYMPUS IMAGING CORP.  "
    // just the first word is put there, giving "OLYMPUS E-M10". KODAK is the second word of its
    // maker and still counts as naming it, so comparing the first word alone would not do. Spaces
    // around the model are dropped, a blank maker counts as none, and a missing or blank model
    // gives no name even when the maker is known.
    const Case cases[] = {
        {QStringLiteral("NIKON CORPORATION"), QStringLiteral("NIKON D750"), "NIKON D750"},
        {QStringLiteral("Canon"), QStringLiteral("Canon EOS R5"), "Canon EOS R5"},
        {QStringLiteral("SONY"), QStringLiteral("ILCE-7M3"), "SONY ILCE-7M3"},
        {QStringLiteral("OLYMPUS IMAGING CORP.  "), QStringLiteral("E-M10"), "OLYMPUS E-M10"},
        {QStringLiteral("EASTMAN KODAK COMPANY"), QStringLiteral("KODAK Z990 DIGITAL CAMERA"), "KODAK Z990 DIGITAL CAMERA"},
        {QStringLiteral("Apple"), QStringLiteral("iPhone 12 Pro"), "Apple iPhone 12 Pro"},
        {QStringLiteral("samsung"), QStringLiteral(" SM-G991B "), "samsung SM-G991B"},
        // A model in another letter case still names its maker.
        {QStringLiteral("FUJIFILM"), QStringLiteral("fujifilm X-T4"), "fujifilm X-T4"},
        {std::nullopt, QStringLiteral("X-T4"), "X-T4"},
        {QStringLiteral("  "), QStringLiteral("X-T4"), "X-T4"},
        {QStringLiteral("Canon"), std::nullopt, std::nullopt},
        {QStringLiteral("Canon"), QStringLiteral("   "), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cameraName(c.make, c.model), c.name)
            << c.make.value_or(QStringLiteral("-")).toStdString() << " / " << c.model.value_or(QStringLiteral("-")).toStdString();
        // Runs the same row through an asset, so the function and the answer it feeds cannot drift
        // apart.
        FolderDedupAsset::Fields fields;
        fields.fileReferenceURI = "file:///photo.jpg";
        fields.cameraMake = c.make;
        fields.camera = c.model;
        EXPECT_EQ(FolderDedupAsset::make(fields)->cameraModel(), c.name);
    }
}

TEST(PhotosDedupAsset, AnswersTheLibrarysCameraModel)
{
    PhotoLibraryAsset library;
    library.localIdentifier = "L1";
    EXPECT_EQ(PhotosDedupAsset::make(library)->cameraModel(), std::nullopt);
    // A model of nothing but spaces is treated like a missing one, and surrounding spaces are
    // trimmed from a real one.
    library.cameraModel = "  ";
    EXPECT_EQ(PhotosDedupAsset::make(library)->cameraModel(), std::nullopt);
    library.cameraModel = " Canon EOS R5 ";
    EXPECT_EQ(PhotosDedupAsset::make(library)->cameraModel(), "Canon EOS R5");
}

TEST(IsScreenshotFileName, ByTheNameWithoutItsExtension)
{
    struct Case {
        const char16_t* name;
        bool screenshot;
    };
    // The folder part goes first: "Pictures/Screenshot 1.png" is judged as "Screenshot 1", while
    // "screenshots/IMG_0001.JPG" is judged as "IMG_0001". Dropping the extension leaves "photo" of
    // photo.screenshot. Blanks, tabs and line breaks around the rest are ignored and letter case
    // does not matter, but the wording has to stand at the start, which rules out "my screenshot".
    // "Simulator" may come before it but does not suffice by itself.
    const Case cases[] = {
        {u"Screenshot of the desktop.png", true},
        {u"screen shot 1.JPG", true},
        {u"SCREENSHOT.heic", true},
        {u"  Simulator Screen Shot - iPhone.png", true},
        {u"\tScreenshot\n.png", true},
        {u"Screenshot", true},
        {u"Screenshot 10.20.30", true},
        {u"Bildschirmfoto.png", false},
        {u"my screenshot.png", false},
        {u"photo.screenshot", false},
        {u"screenshots/IMG_0001.JPG", false},
        {u"Pictures/Screenshot 1.png", true},
        {u"Screen.shot.png", false},
        {u"simulator.png", false},
        {u"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isScreenshotFileName(QString::fromUtf16(c.name)), c.screenshot) << QString::fromUtf16(c.name).toStdString();
}

// Kit work reads assets on workers while the main thread gives them new
// records and names their places. Every read must see one whole record.
TEST(DedupAsset, ConcurrentReadersSeeWholeRecords)
{
    const auto asset = photo("C", 5);
    // The first record has to be in place before a reader starts, because a reader counts a
    // missing record as torn.
    asset->setImageInfo(analysedRecord());
    std::atomic<bool> stop = false;
    std::atomic<int> torn = 0;
    std::vector<platform::OwnThread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&] {
            while (!stop) {
                // Fetched once and then checked as a whole. A second call could return a newer
                // record, and mixing the two would look like a tear.
                const auto info = asset->imageInfo();
                // The writer below sets isHidden only together with isFavorite false, so a hidden
                // record with any other value, or none, is a mix of two records.
                if (!info || info->qualityScore != 0.8 || (info->isHidden && info->isFavorite != false))
                    ++torn;
                const auto city = asset->locationCity();
                // No city at all is allowed, since a reader may run before the first one is set.
                // The two names differ in length, so a half-written string would match neither.
                if (city && *city != "Lyon" && *city != "Villeurbanne")
                    ++torn;
            }
        });
    }
    for (int i = 0; i < 20000; ++i) {
        // A new record each round: the one given away before may be in a reader's hands, so it is
        // replaced and not changed.
        auto record = analysedRecord();
        record->isHidden = i % 4 == 0;
        // Over i % 4 the pairs are: 0 hidden and not favorite, 1 not hidden and not favorite, 2
        // favorite, 3 no favorite value. Just the first is hidden, which is the rule the readers
        // test.
        record->isFavorite = i % 4 == 3 ? std::optional<bool>() : std::optional<bool>(i % 4 == 2);
        asset->setImageInfo(std::move(record));
        asset->setLocationCity(i % 2 ? "Lyon" : "Villeurbanne");
    }
    stop = true;
    // The threads use locals of this test by reference, so they must end before it returns, and
    // the count is final only once they have.
    for (auto& t : readers)
        t.join();
    EXPECT_EQ(torn, 0);
}

} // namespace
} // namespace pq::sources
