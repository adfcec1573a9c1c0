/*
 * Checks what CompareDetails says and does about the focused photo of a stack: header title,
 * position, date and place lines, editing and revealing. The fixture puts a real place name cache
 * and decision store behind it, and fakes for the geocoder, the editor and the desktop. A test
 * makes a model, builds the details on it, moves the focus through the model's rail, and reads the
 * outcome from the details, from the fakes or from the model's status message. Each details object
 * refers to its model and to the fixture's services, so it is created after them and destroyed
 * before them.
 */
#include "ui/review/comparedetails.h"
#include "ui/review/placeline.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/core/manualclock.h"
#include "platform/core/notificationcenter.h"
#include "platform/desktop/recordingdesktopservices.h"
#include "platform/geocoder/fakereversegeocoder.h"
#include "session/placenamefront.h"
#include "sources/contracts/photosdedupasset.h"
#include "sources/contracts/filereference.h"
#include "sources/photos/photosasseteditingservice.h"
#include "storage/places/placenamecache.h"
#include "storage/places/placenamesfile.h"
#include "ui/review/positionchip.h"
#include "ui/review/reviewfakes.h"
#include "ui/review/reviewfixtures.h"
#include "ui/review/stackcomparemodel.h"

namespace pq::ui::review {
namespace {

using decisions::Rating;

using kit::DuplicateStackKind;
using sources::AssetEditingError;
using sources::DedupAssetList;
using sources::DedupAssetRef;
using testing::libraryPhoto;
using testing::photo;
using testing::stackOf;

// 2026-12-13T10:20:30Z
constexpr double sampleDate = 1797157230.0;
// ICU puts a narrow no-break space between the time and its day period.
const QString nnbsp = QString(QChar(0x202F));

// An editing service that fails as told and remembers what it was asked.
class FakeEditing final : public sources::AssetEditingService {
public:
    // The cast limits editing to photo library assets, so a folder photo is refused even while an
    // editor is installed.
    bool canOpen(const DedupAssetRef& asset) const override
    {
        return editorInstalled && std::dynamic_pointer_cast<sources::PhotosDedupAsset>(asset);
    }
    // The address and the handler are stored before the throw, so a test can see that the request
    // arrived even when it fails at once. This gives two ways to fail: throwing during the call,
    // or calling the stored handler later.
    void openInPhotos(const DedupAssetRef& asset, FailureHandler onLateFailure) override
    {
        opened.push_back(asset->uri());
        lateFailure = std::move(onLateFailure);
        if (throwKind)
            throw AssetEditingError(*throwKind);
    }

    std::vector<std::string> opened;
    // Holds the handler of the latest request only, and a test calls it to play a failure that
    // arrives late.
    FailureHandler lateFailure;
    // While set, every request throws this kind; it is not cleared after use.
    std::optional<AssetEditingError::Kind> throwKind;
    bool editorInstalled = true;
};

// Makes a folder photo from fields alone. Nothing is written at the path under /card/, which is
// enough for tests that read texts. A test that reveals a file has to make a real one.
DedupAssetRef folderPhoto(const QString& fileName, double seconds, std::optional<kit::GeoLocation> gps = std::nullopt)
{
    sources::FolderDedupAsset::Fields f;
    f.rootId = QStringLiteral("root");
    f.fileReferenceURI = "fileref:1:" + fileName.toStdString();
    f.fileName = fileName;
    f.relativePath = fileName;
    f.sourceFilePath = QStringLiteral("/card/") + fileName;
    f.capturedDate = kit::Date{seconds};
    f.pixelSize = {4000, 3000};
    f.gps = gps;
    return sources::FolderDedupAsset::make(std::move(f));
}

// Sets no capture date, so these photos have no date to show. The screenshot mark is a bit in the
// media subtypes, not something read from a name.
DedupAssetRef placedLibraryPhoto(const std::string& id, std::optional<kit::GeoLocation> location,
                                 bool screenshot = false)
{
    sources::PhotoLibraryAsset a;
    a.localIdentifier = id;
    a.location = location;
    a.pixelWidth = 4000;
    a.pixelHeight = 3000;
    a.mediaSubtypes = screenshot ? sources::PhotoLibraryAsset::screenshotSubtype : 0;
    return sources::PhotosDedupAsset::make(std::move(a));
}

class CompareDetailsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The last visibility is static and outlives a test, so without this reset the result
        // would depend on which test ran before. A failed assertion below it ends the set-up and
        // skips the test body.
        CompareDetails::setLastMetadataVisible(false);
        ASSERT_TRUE(m_dir.isValid());
        // One cell named in the cache's file: Lyon's.
        m_placesPath = m_dir.filePath(QStringLiteral("place-names.json"));
        // The file is written before the cache is built on its path, so the entry is there
        // whenever the cache reads it.
        storage::writePlaceNamesFile(m_placesPath, {{storage::PlaceNameCache::cellKey(45.75, 4.85), {"Lyon", "France"}}});
        storage::PlaceNameCache::Options options;
        options.geocoder = std::make_shared<geocoder::FakeReverseGeocoder>();
        options.clock = &m_clock;
        options.filePath = m_placesPath;
        m_places = std::make_unique<storage::PlaceNameCache>(std::move(options));
        m_placeNames = std::make_unique<session::PlaceNameFront>(*m_places);
    }

    // Hands out pointers to fixture members, so nothing built from them may outlive the fixture.
    // The fixed en_US locale and UTC keep the expected dates the same on every machine.
    CompareDetails::Services services()
    {
        CompareDetails::Services s;
        s.placeNames = m_placeNames.get();
        s.regionNames = &m_regionNames;
        s.desktop = &m_desktop;
        s.editing = &m_editing;
        s.centre = &m_centre;
        s.locale = QLocale(QStringLiteral("en_US"));
        s.timeZone = QTimeZone(QByteArrayLiteral("UTC"));
        return s;
    }

    // Builds a stack over the fixture's decision store, so a rating written to m_decisions shows
    // in the model. EXPECT_NE is used because the ASSERT forms return without a value and do not
    // compile in a function that returns one.
    std::unique_ptr<StackCompareModel> model(const DedupAssetList& members,
                                             DuplicateStackKind kind = DuplicateStackKind::burstIdentifier)
    {
        auto made = StackCompareModel::make(stackOf(members, {}, kind), kit::BrowserListFilter::unranked, &m_decisions);
        EXPECT_NE(made, nullptr);
        return made;
    }

    QTemporaryDir m_dir;
    QString m_placesPath;
    // Declared before the decision store and the cache, which both refer to it, so that it is
    // destroyed after them. The same holds for m_places and the front built on it.
    platform::ManualClock m_clock;
    decisions::ReviewDecisionStore m_decisions{"DEV", m_clock};
    std::unique_ptr<storage::PlaceNameCache> m_places;
    std::unique_ptr<session::PlaceNameFront> m_placeNames;
    platform::RecordingDesktopServices m_desktop;
    FakeEditing m_editing;
    platform::NotificationCenter m_centre;
    const RegionNameTable m_regionNames{"en_US"};
};

// The position counts from 0 and the title from 1, so position 1 of 4 undecided reads "photo 2 of
// 4". Without a position the whole last part goes, whatever the undecided count is. A
// near-duplicate stack with a single member is titled "Photo" rather than "Duplicate Stack".
TEST_F(CompareDetailsTest, HeaderTitleNamesTheKindTheCountAndThePosition)
{
    struct Case {
        DuplicateStackKind kind;
        int members;
        int undecided;
        std::optional<int> position;
        const char* expected;
    };
    const Case cases[] = {
        {DuplicateStackKind::burstIdentifier, 6, 4, 1, "Burst · 6 photos · photo 2 of 4 undecided"},
        {DuplicateStackKind::burstIdentifier, 6, 4, std::nullopt, "Burst · 6 photos"},
        {DuplicateStackKind::nearDuplicate, 3, 3, 0, "Duplicate Stack · 3 photos · photo 1 of 3 undecided"},
        {DuplicateStackKind::nearDuplicate, 1, 1, std::nullopt, "Photo · 1 photos"},
        {DuplicateStackKind::singleton, 1, 0, std::nullopt, "Photo · 1 photos"},
        {DuplicateStackKind::isolatedEvent, 5, 5, 4, "Group · 5 photos · photo 5 of 5 undecided"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompareDetails::headerTitle(c.kind, c.members, c.undecided, c.position),
                  QString::fromUtf8(c.expected));
    }
}

TEST_F(CompareDetailsTest, HeaderTitleFollowsTheModel)
{
    DedupAssetList members;
    for (int i = 1; i <= 6; ++i)
        members.push_back(photo("p" + std::to_string(i), 100.0 * i));
    auto compare = model(members);
    CompareDetails details(*compare, services());
    // The spy is attached before the ratings, and both the ratings and the focus change may emit.
    // The check below therefore asks for at least one signal and not for an exact number.
    QSignalSpy changed(&details, &CompareDetails::positionChanged);
    // Two decided, the second undecided one focused.
    testing::rateFocused(m_decisions, *compare, Rating::Reject);
    testing::rateFocused(m_decisions, *compare, Rating::Keep);
    // Six members less the two decided leave four on the rail. The assertion also guards the index
    // [1] on the next line.
    ASSERT_EQ(compare->rail()->railMembers().size(), 4u);
    ASSERT_TRUE(compare->rail()->focus(compare->rail()->railMembers()[1]->uri(), false));
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(details.headerTitle(), QString::fromUtf8("Burst · 6 photos · photo 2 of 4 undecided"));
    EXPECT_TRUE(details.positionShowsDots());
    EXPECT_EQ(details.positionDots().size(), 4);
    EXPECT_TRUE(details.positionDots().at(1).toMap().value(QStringLiteral("focused")).toBool());
    EXPECT_FALSE(details.positionDots().at(0).toMap().value(QStringLiteral("focused")).toBool());

    // A near-duplicate stack of one photo.
    auto single = model({photo("only")}, DuplicateStackKind::nearDuplicate);
    // No focus call is made here, yet the title names photo 1 of 1, so a new model already has a
    // focused photo.
    CompareDetails singleDetails(*single, services());
    EXPECT_EQ(singleDetails.headerTitle(), QString::fromUtf8("Photo · 1 photos · photo 1 of 1 undecided"));
}

// Twelve is the last count drawn as dots; from 13 on the chip turns to text and has no dots at
// all. With 13 photos and no position the text falls back to "1 of 13", whereas with 12 it simply
// marks no dot. An empty rail counts as showing dots, with none to draw.
TEST_F(CompareDetailsTest, PositionChipShowsDotsUpToTwelveThenText)
{
    auto uris = [](int n) {
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i)
            out.push_back("u" + std::to_string(i));
        return out;
    };
    struct Case {
        int count;
        std::optional<int> position;
        int dots;
        int focusedDot; // -1: none
        const char* text;
    };
    const Case cases[] = {
        {12, 3, 12, 3, ""},
        {12, std::nullopt, 12, -1, ""},
        {1, 0, 1, 0, ""},
        {0, std::nullopt, 0, -1, ""},
        {13, 0, 0, -1, "1 of 13"},
        {13, std::nullopt, 0, -1, "1 of 13"},
        {13, 12, 0, -1, "13 of 13"},
        {40, 4, 0, -1, "5 of 40"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        const auto rail = uris(c.count);
        // Without a position the address stays empty and matches no entry of the rail, whose names
        // run "u0", "u1" and so on.
        const std::string focusedURI = c.position ? rail[std::size_t(*c.position)] : std::string();
        const PositionChip chip = PositionChip::make(rail, c.position, focusedURI);
        EXPECT_EQ(chip.text, QString::fromUtf8(c.text));
        // Text and dots exclude each other, so an empty expected text stands for the dots form.
        EXPECT_EQ(chip.showsDots(), c.text[0] == '\0');
        ASSERT_EQ(int(chip.dots.size()), c.dots);
        for (int i = 0; i < c.dots; ++i) {
            EXPECT_EQ(chip.dots[std::size_t(i)].uri, rail[std::size_t(i)]);
            // The index i starts at 0, so a focusedDot of -1 demands that every dot is unfocused.
            EXPECT_EQ(chip.dots[std::size_t(i)].focused, i == c.focusedDot);
        }
    }
}

// An unset compact flag gives the same long date as false, and true gives the numeric one. A
// capture time of 0 or less counts as no date, which leaves a folder photo with its file name.
// Library photos add no file name, so one without a date has no line at all, and the result is
// nullopt rather than an empty string.
TEST_F(CompareDetailsTest, DetailLineJoinsTheDateAndTheFileName)
{
    auto compare = model({photo("x")});
    CompareDetails details(*compare, services());
    const QString date = QStringLiteral("Dec 13, 2026, 10:20:30") + nnbsp + QStringLiteral("AM");
    struct Case {
        const char* name;
        DedupAssetRef asset;
        std::optional<bool> compact;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"folder photo", folderPhoto(QStringLiteral("IMG_0001.JPG"), sampleDate), std::nullopt,
         date + QStringLiteral(" · IMG_0001.JPG")},
        {"folder photo, numeric date", folderPhoto(QStringLiteral("IMG_0001.JPG"), sampleDate), true,
         QStringLiteral("12/13/26, 10:20:30") + nnbsp + QStringLiteral("AM · IMG_0001.JPG")},
        {"folder photo dated 1970-01-01", folderPhoto(QStringLiteral("IMG_0002.JPG"), 0.0), std::nullopt,
         QStringLiteral("IMG_0002.JPG")},
        {"folder photo before 1970", folderPhoto(QStringLiteral("old.tif"), -86400.0), std::nullopt,
         QStringLiteral("old.tif")},
        {"library photo", libraryPhoto("L1", sampleDate), false, date},
        {"library photo without a date", placedLibraryPhoto("L2", std::nullopt), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(details.photoDetailLine(*c.asset, c.compact), c.expected);
    }
}

// Fixes the order of the sources for a place: the photo's own city and country, then the cached
// name of its cell, then the "Screenshots" label, then nothing. A screenshot is known by its
// subtype bit or, for a folder photo, by a file name such as "Screenshot 2026.png".
TEST_F(CompareDetailsTest, LocationLineFromTheFieldsTheCacheOrTheScreenshotFlag)
{
    auto compare = model({photo("x")});
    CompareDetails details(*compare, services());
    // A little off the point 45.75, 4.85 that SetUp used for its key, but in the same cell, so the
    // lookup has to go by cell and not by exact coordinates.
    const kit::GeoLocation lyon{45.76, 4.84, 10};
    const kit::GeoLocation nowhere{10.0, 10.0, 10};

    const auto franceOnly = placedLibraryPhoto("c1", std::nullopt);
    franceOnly->setLocationCountry("France");
    // Placed at Lyon's coordinates on purpose: the cache would answer "Lyon, France", so "Paris"
    // proves that the photo's own fields come first. The blanks around the city must be trimmed
    // away.
    const auto paris = placedLibraryPhoto("c2", lyon);
    paris->setLocationCity("  Paris ");
    paris->setLocationCountry("France");
    const auto blankCity = placedLibraryPhoto("c3", std::nullopt);
    blankCity->setLocationCity(" \n ");
    blankCity->setLocationCountry("France");

    struct Case {
        const char* name;
        DedupAssetRef asset;
        bool shorten;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"country only", franceOnly, false, QStringLiteral("France")},
        {"own fields win over the cache", paris, false, QStringLiteral("Paris, France")},
        {"shortened country", paris, true, QStringLiteral("Paris, FR")},
        {"blank city counts as none", blankCity, false, QStringLiteral("France")},
        {"cached cell", placedLibraryPhoto("c4", lyon), false, QStringLiteral("Lyon, France")},
        {"cached cell, shortened", folderPhoto(QStringLiteral("a.jpg"), 1, lyon), true, QStringLiteral("Lyon, FR")},
        {"screenshot without a place", placedLibraryPhoto("c5", std::nullopt, true), false,
         QStringLiteral("Screenshots")},
        {"screenshot in an unnamed cell", folderPhoto(QStringLiteral("Screenshot 2026.png"), 1, nowhere), false,
         QStringLiteral("Screenshots")},
        {"located in an unnamed cell", placedLibraryPhoto("c6", nowhere), false, std::nullopt},
        {"nothing known", placedLibraryPhoto("c7", std::nullopt), false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(details.locationLine(*c.asset, c.shorten), c.expected);
    }
    // Only read: the cache was asked nothing.
    EXPECT_EQ(m_places->pendingCount(), 0);
    EXPECT_FALSE(m_places->isGeocoding());
}

// The two photos are opposites: one has a date and no place, the other a place and no date. Each
// focus therefore has to clear the text the previous photo filled. Missing text comes out as an
// empty string here, not as an optional.
TEST_F(CompareDetailsTest, FocusedPhotoTextsForTheView)
{
    const auto dated = folderPhoto(QStringLiteral("IMG_7.JPG"), sampleDate);
    const auto bare = placedLibraryPhoto("bare", std::nullopt);
    bare->setLocationCity("Paris");
    bare->setLocationCountry("France");
    auto compare = model({dated, bare});
    CompareDetails details(*compare, services());
    QSignalSpy changed(&details, &CompareDetails::focusedDetailsChanged);

    ASSERT_TRUE(compare->rail()->focus(dated->uri(), false));
    EXPECT_EQ(details.detailLine(),
              QStringLiteral("Dec 13, 2026, 10:20:30") + nnbsp + QStringLiteral("AM · IMG_7.JPG"));
    EXPECT_EQ(details.detailAccessibleName(), QStringLiteral("Photo taken ") + details.detailLine());
    EXPECT_EQ(details.shownLocationLine(), QString());
    EXPECT_EQ(details.locationAccessibleName(), QString());
    // Revealing is offered for folder photos and editing for library photos. The flag goes by the
    // kind of photo, since no file was made at this photo's path.
    EXPECT_TRUE(details.canReveal());
    EXPECT_FALSE(details.canEdit());

    const int before = changed.count();
    ASSERT_TRUE(compare->rail()->focus(bare->uri(), false));
    EXPECT_GT(changed.count(), before);
    EXPECT_EQ(details.detailLine(), QString());
    EXPECT_EQ(details.detailAccessibleName(), QString());
    // The desktop never shortens the shown country.
    EXPECT_EQ(details.shownLocationLine(), QStringLiteral("Paris, France"));
    EXPECT_EQ(details.locationAccessibleName(), QStringLiteral("Photo location: Paris, France"));
    EXPECT_TRUE(details.canEdit());
    EXPECT_FALSE(details.canReveal());
    // Without an editor for it the photo offers no editing.
    m_editing.editorInstalled = false;
    // The focus has not moved since the last check, so the answer must come from the service at
    // each call and not from a value kept at focus time.
    EXPECT_FALSE(details.canEdit());
    m_editing.editorInstalled = true;

    // An edit of the focused photo redraws its details; one of another
    // photo does not.
    const int beforeEdit = changed.count();
    m_centre.post(sources::PhotosAssetEditingService::assetContentDidChange,
                  {{QStringLiteral("assetUri"), QStringLiteral("other")}});
    // Read straight after the post with no event loop run in between, so the notification has to
    // be delivered within the call.
    EXPECT_EQ(changed.count(), beforeEdit);
    m_centre.post(sources::PhotosAssetEditingService::assetContentDidChange,
                  {{QStringLiteral("assetUri"), QString::fromStdString(bare->uri())}});
    EXPECT_EQ(changed.count(), beforeEdit + 1);
}

// The toggle writes a static value that the next CompareDetails reads when it is built. The choice
// thus survives the end of `one`, and `three` picks up the switch back to hidden while `two` still
// exists.
TEST_F(CompareDetailsTest, ShownTimeAndPlaceCarryToTheNextStack)
{
    auto first = model({photo("a")});
    auto second = model({photo("b")});
    auto third = model({photo("c")});

    auto one = std::make_unique<CompareDetails>(*first, services());
    EXPECT_FALSE(one->metadataVisible());
    QSignalSpy flipped(one.get(), &CompareDetails::metadataVisibleChanged);
    one->toggleMetadata();
    EXPECT_TRUE(one->metadataVisible());
    EXPECT_EQ(flipped.count(), 1);
    EXPECT_TRUE(CompareDetails::lastMetadataVisible());
    one.reset();

    CompareDetails two(*second, services());
    EXPECT_TRUE(two.metadataVisible());
    two.toggleMetadata();
    EXPECT_FALSE(two.metadataVisible());

    CompareDetails three(*third, services());
    EXPECT_FALSE(three.metadataVisible());
}

TEST_F(CompareDetailsTest, EditFailuresShowInTheStatusLine)
{
    const auto library = libraryPhoto("lib-1", sampleDate);
    const auto folder = photo("folder-1");
    auto compare = model({library, folder});
    CompareDetails details(*compare, services());

    // A folder photo has no editing service: nothing is asked.
    ASSERT_TRUE(compare->rail()->focus(folder->uri(), false));
    // The request stops before it reaches the service, and the user gets no message, since nothing
    // was tried.
    details.openInEditor();
    EXPECT_TRUE(m_editing.opened.empty());
    EXPECT_FALSE(compare->statusMessage());

    ASSERT_TRUE(compare->rail()->focus(library->uri(), false));
    details.openInEditor();
    // A library photo's address is its local identifier unchanged. An accepted request leaves the
    // status line empty, as a failure may still follow.
    EXPECT_EQ(m_editing.opened, std::vector<std::string>{"lib-1"});
    EXPECT_FALSE(compare->statusMessage());

    // The editor gave up after its retries.
    ASSERT_TRUE(m_editing.lateFailure);
    // The handler is called directly, in place of an editor that fails some time after
    // openInPhotos has returned.
    m_editing.lateFailure(AssetEditingError(AssetEditingError::Kind::editorFailed));
    EXPECT_EQ(compare->statusMessage(), CompareDetails::editFailedText);

    for (auto kind : {AssetEditingError::Kind::originalUnavailable, AssetEditingError::Kind::noEditor,
                      AssetEditingError::Kind::editorFailed}) {
        // Clearing the message first makes each round prove its own text; otherwise the one left
        // by the previous kind would pass. All three kinds thrown during the call end in the same
        // sentence, and the exception must not leave openInEditor.
        compare->setStatusMessage(std::nullopt);
        m_editing.throwKind = kind;
        details.openInEditor();
        EXPECT_EQ(compare->statusMessage(), QStringLiteral("Can't open this photo for editing"));
    }
}

// The fake still holds the handler after the details are destroyed, so the handler must notice
// that its owner is gone and do nothing. The model is still alive, which makes a wrongly delivered
// message visible in its status.
TEST_F(CompareDetailsTest, LateEditFailureAfterTheScreenWentAwayIsDropped)
{
    auto compare = model({libraryPhoto("lib-2")});
    auto details = std::make_unique<CompareDetails>(*compare, services());
    details->openInEditor();
    ASSERT_TRUE(m_editing.lateFailure);
    details.reset();
    m_editing.lateFailure(AssetEditingError(AssetEditingError::Kind::editorFailed));
    EXPECT_FALSE(compare->statusMessage());
}

// Revealing the file, and telling a file that is gone (for the picture that
// cannot be read) from one still there.
TEST_F(CompareDetailsTest, RevealShowsTheFileOrSaysItIsGone)
{
    // A real file, known by its identity as a folder scan records it.
    const QString path = m_dir.filePath(QStringLiteral("IMG_0042.JPG"));
    {
        // The file must exist before its reference is taken, as the identity comes from the file
        // itself. The inner block closes it, so the bytes are written and no handle stays open for
        // the rename and the removal later on.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("jpeg");
    }
    const auto reference = sources::fileReferenceURI(path);
    // The reference is an optional and is dereferenced below, so the test stops here if the file
    // system gave none.
    ASSERT_TRUE(reference);
    sources::FolderDedupAsset::Fields f;
    f.rootId = QStringLiteral("root");
    f.fileReferenceURI = *reference;
    f.fileName = QStringLiteral("IMG_0042.JPG");
    f.relativePath = f.fileName;
    f.sourceFilePath = path;
    f.pixelSize = {10, 10};
    const DedupAssetRef onDisk = sources::FolderDedupAsset::make(f);
    const DedupAssetRef library = libraryPhoto("lib-3");
    auto compare = model({onDisk, library});
    CompareDetails details(*compare, services());

    // A library photo is never revealed, nor taken for a file gone.
    ASSERT_TRUE(compare->rail()->focus(library->uri(), false));
    details.revealInFileManager();
    EXPECT_TRUE(m_desktop.revealedFiles().isEmpty());
    EXPECT_FALSE(details.isFileGone(QString::fromStdString(library->uri())));
    // An address outside the stack gives false: unknown is not the same as gone. The check goes by
    // address and not by focus, as the next line asks about the file while the library photo has
    // the focus.
    EXPECT_FALSE(details.isFileGone(QStringLiteral("not-in-this-stack")));
    EXPECT_FALSE(details.isFileGone(QString::fromStdString(onDisk->uri())));

    ASSERT_TRUE(compare->rail()->focus(onDisk->uri(), false));
    details.revealInFileManager();
    EXPECT_EQ(m_desktop.revealedFiles(), QStringList{path});
    EXPECT_FALSE(compare->statusMessage());

    // Renamed in its folder: still found by its identity.
    const QString renamed = m_dir.filePath(QStringLiteral("renamed.jpg"));
    ASSERT_TRUE(QFile::rename(path, renamed));
    details.revealInFileManager();
    // The asset still carries the old path in sourceFilePath, so showing the new name proves that
    // the file was found through its reference.
    EXPECT_EQ(m_desktop.revealedFiles().last(), renamed);
    EXPECT_FALSE(details.isFileGone(QString::fromStdString(onDisk->uri())));

    ASSERT_TRUE(QFile::remove(renamed));
    details.revealInFileManager();
    // The count stays at the two earlier reveals, so for a missing file the desktop is not asked
    // at all, and the status line carries the answer instead.
    EXPECT_EQ(m_desktop.revealedFiles().size(), 2);
    EXPECT_EQ(compare->statusMessage(), QStringLiteral("Can't locate this photo's file"));
    EXPECT_TRUE(details.isFileGone(QString::fromStdString(onDisk->uri())));
}

} // namespace
} // namespace pq::ui::review
