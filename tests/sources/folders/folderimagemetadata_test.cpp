/*
 * Exercises reading an image's size, capture date, position and camera model from real files, and
 * making thumbnails of them. Reads go through a memo, and a counter of file opens tells whether a
 * result came from the file or from the memo. Each memo test sets the modification time, size or
 * change time of a file and then checks both the result and the opens. The last of them checks how
 * the memo decides that an analysed file now holds other bytes, using the change time first and a
 * content hash after it.
 */
#include "sources/folders/folderimagemetadata.h"

#include <functional>

#include <exiv2/exiv2.hpp>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include "sources/contracts/filereference.h"
#include "sources/folders/support/folders.h"
#include "sources/folders/support/images.h"
#include "support/fileopens.h"

namespace pq::sources {
namespace {

using test::setExif;

// A clock time read in this machine's time zone.
kit::Date localClock(int year, int month, int day, int hour, int minute, int second)
{
    // The result depends on the time zone of the machine running the test, so expected capture
    // dates are built here instead of being written down as fixed seconds.
    return kit::Date{double(QDateTime(QDate(year, month, day), QTime(hour, minute, second), QTimeZone::systemTimeZone())
                                .toSecsSinceEpoch())};
}

// Sets the file's modification time to `seconds` since 1970.
void setModified(const QString& path, double seconds)
{
    // The first entry is the access time, the second the modification time. Nanoseconds are zero
    // and a fraction of a second is cut off, so a test can compute the exact time in nanoseconds
    // as whole seconds times 1,000,000,000.
    const struct timespec times[2] = {{std::time_t(seconds), 0}, {std::time_t(seconds), 0}};
    // A failed ASSERT in a helper leaves this helper but not the test that called it, which goes
    // on with the old time.
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// GoogleTest builds a new fixture for each test, so every test starts with an empty memo. Within
// one test the memo is shared, which is why tables of cases give each file its own name.
class FolderImageMetadataTest : public ::testing::Test {
protected:
    // The memo the reads go through, as a folder walk's.
    FolderMetadataMemo m_memo;

    // A JPEG with EXIF as `edit` sets it.
    QString jpeg(const QString& name, const std::function<void(Exiv2::ExifData&)>& edit, int width = 40, int height = 30)
    {
        // The picture has to be written first, because the EXIF edit works on a file that is
        // already there. A second call with the same name replaces the file.
        const QString path = m_folders.path(name);
        test::writeImage(path, width, height);
        test::editExif(path, edit);
        return path;
    }

    // Its root is also the folder that the open counters watch.
    test::Folders m_folders;
};

TEST_F(FolderImageMetadataTest, OrientationsThatTurnByAQuarterSwapTheSize)
{
    // The size is the one expected after turning; the file itself is always written as 4000 by
    // 3000.
    struct Case {
        const char* orientation;
        kit::PixelSize size;
    };
    // Orientations 1, 3 and 4 leave width and height in place. 5, 6 and 8 include a quarter turn,
    // so 4000 by 3000 is reported as 3000 by 4000.
    for (const auto& c : {Case{"1", {4000, 3000}}, Case{"3", {4000, 3000}}, Case{"4", {4000, 3000}},
                          Case{"5", {3000, 4000}}, Case{"6", {3000, 4000}}, Case{"8", {3000, 4000}}}) {
        SCOPED_TRACE(c.orientation);
        const QString path = jpeg(QStringLiteral("o%1.jpg").arg(c.orientation),
                                  [&](Exiv2::ExifData& exif) { setExif(exif, "Exif.Image.Orientation", c.orientation); },
                                  4000, 3000);
        const auto metadata = FolderImageMetadata::read(path, &m_memo);
        ASSERT_TRUE(metadata);
        EXPECT_EQ(metadata->pixelSize, c.size);
    }
}

TEST_F(FolderImageMetadataTest, AnUnchangedPhotoReadBeforeIsNotOpenedAgain)
{
    // Photos copied from a card keep their old modification times; a camera
    // whose clock ran ahead dates them in the future, and a write to come sets
    // the time to now, which moves it as surely.
    const auto model = [](const char* name) {
        // The name is captured by value as a pointer, which is fine for the string literals passed
        // here.
        return [name](Exiv2::ExifData& exif) { setExif(exif, "Exif.Image.Model", name); };
    };
    const double now = double(QDateTime::currentSecsSinceEpoch());
    struct Case {
        const char* name;
        double modified;
    };
    // One file is a day old, the other is dated 365 days ahead. Both times are far from now, and
    // that distance is what lets the memo answer for them.
    for (const auto& c : {Case{"old.jpg", now - 86400}, Case{"ahead.jpg", now + 365 * 86400.0}}) {
        SCOPED_TRACE(c.name);
        const QString path = jpeg(QString::fromLatin1(c.name), model("Cam"));
        setModified(path, c.modified);
        // Made after the file is written and dated, so that the opens of the setup are not in the
        // count.
        pq::test::FileOpens opens(m_folders.root().toStdString());

        const auto first = FolderImageMetadata::read(path, &m_memo);
        ASSERT_TRUE(first);
        EXPECT_EQ(first->cameraModel, QStringLiteral("Cam"));
        // Asking for the count also resets it: the same question after the second read gives 0,
        // not 1.
        EXPECT_EQ(opens.of(c.name), 1);
        EXPECT_EQ(FolderImageMetadata::read(path, &m_memo), first);
        EXPECT_EQ(opens.of(c.name), 0);

        // Rewritten: another size or another time is read again.
        test::editExif(path, model("Camera Two"));
        // The edit leaves the modification time at about now. Setting it to a minute after the
        // earlier time keeps it distant from now, yet different from what the memo holds.
        setModified(path, c.modified + 60);
        // Throws away the opens made by the EXIF edit, so the count below is that of the read
        // alone.
        opens.of(c.name);
        const auto changed = FolderImageMetadata::read(path, &m_memo);
        ASSERT_TRUE(changed);
        EXPECT_EQ(changed->cameraModel, QStringLiteral("Camera Two"));
        EXPECT_EQ(opens.of(c.name), 1);
    }
}

TEST_F(FolderImageMetadataTest, APhotoChangedMomentsAgoIsReadEachTime)
{
    // Its size and time could stay as they are through a write still to
    // come in the same tick of the file system's clock.
    const QString path = jpeg(QStringLiteral("new.jpg"), [](Exiv2::ExifData&) {});
    // The file keeps the modification time of its writing, a moment ago. Setting an older time
    // here would let the second read come from the memo and give 1 instead of 2.
    pq::test::FileOpens opens(m_folders.root().toStdString());
    ASSERT_TRUE(FolderImageMetadata::read(path, &m_memo));
    ASSERT_TRUE(FolderImageMetadata::read(path, &m_memo));
    EXPECT_EQ(opens.of("new.jpg"), 2);
}

TEST_F(FolderImageMetadataTest, AStoredFileIsTakenOnlyWithItsSizeAndTime)
{
    // What the catalog remembers comes in by its file reference; a file
    // with other facts is read.
    const QString path = jpeg(QStringLiteral("known.jpg"), [](Exiv2::ExifData&) {}, 40, 30);
    // A day back, because the memo does not answer for a file modified moments ago, whatever a
    // load brought in.
    const double old = double(QDateTime::currentSecsSinceEpoch()) - 86400;
    setModified(path, old);
    const auto facts = fileFacts(path);
    ASSERT_TRUE(facts);
    const std::string uri = fileReferenceURI(facts->identity);
    const auto size = std::uint64_t(QFileInfo(path).size());
    FolderImageMetadata stored;
    // The stored values differ from the file's own 40 by 30 and missing model on purpose: the
    // result alone shows whether the memo or the file supplied it.
    stored.pixelSize = {4000, 3000};
    stored.cameraModel = QStringLiteral("From the catalog");

    pq::test::FileOpens opens(m_folders.root().toStdString());
    auto& memo = m_memo;
    // A load has two halves: the number from beginLoad is handed back to finishLoad together with
    // the entries.
    const std::uint64_t load = memo.beginLoad();
    // The key is the reference made from the file's identity, not its path. The time matches
    // exactly because the file was dated in whole seconds.
    memo.finishLoad(load, {{uri, KnownFolderFile{size, std::int64_t(old) * 1'000'000'000, stored}}});
    EXPECT_EQ(FolderImageMetadata::read(path, &m_memo), stored);
    EXPECT_EQ(opens.of("known.jpg"), 0);
    // The same through the stat a folder walk made of the file.
    EXPECT_EQ(facts->size, size);
    // Guards the comparison itself: if the stat saw another size or time, the read through it
    // would miss the stored entry for a reason the test is not about.
    EXPECT_EQ(facts->modifiedNanoseconds, std::int64_t(old) * 1'000'000'000);
    EXPECT_EQ(FolderImageMetadata::read(path, &m_memo, *facts), stored);
    EXPECT_EQ(opens.of("known.jpg"), 0);

    // Starts over, so that the entry which matched before cannot answer for the one loaded next.
    memo.clear();
    const std::uint64_t again = memo.beginLoad();
    // One byte too many is enough to reject the entry, although the time agrees. The read then
    // returns the file's real 40 by 30.
    memo.finishLoad(again, {{uri, KnownFolderFile{size + 1, std::int64_t(old) * 1'000'000'000, stored}}});
    const auto read = FolderImageMetadata::read(path, &m_memo);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->pixelSize, (kit::PixelSize{40, 30}));
    EXPECT_EQ(opens.of("known.jpg"), 1);

    // The read above went to the file and may have left its result in the memo; that has to go
    // before the time is tested.
    memo.clear();
    const std::uint64_t third = memo.beginLoad();
    // Now the size agrees and the time is one second off, which must reject the entry as well.
    memo.finishLoad(third, {{uri, KnownFolderFile{size, std::int64_t(old + 1) * 1'000'000'000, stored}}});
    const auto walked = FolderImageMetadata::read(path, &m_memo, *facts);
    ASSERT_TRUE(walked);
    EXPECT_EQ(walked->pixelSize, (kit::PixelSize{40, 30})) << "another time, through the walk's stat";
    EXPECT_EQ(opens.of("known.jpg"), 1);
}

// Writes the bytes over the file in place: the same file (inode) holds
// them, and its modification time is set back to `modified`.
void writeInPlace(const QString& path, const QByteArray& bytes, double modified)
{
    // Truncating keeps the inode and thus the file's identity; replacing the file by a rename
    // would give it a new one.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
    // Closing flushes what QFile still buffers. Were the time set before that, the late write
    // would move it to now again.
    file.close();
    setModified(path, modified);
}

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives an empty array, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Repeats `change` until the file's change time is no longer `since`: the
// file system's clock may not have moved since the last change.
std::int64_t changeUntilTheChangeTimeMoves(const QString& path, std::int64_t since, const std::function<void()>& change)
{
    // The change runs at least once and perhaps many times, so it must be one that can be repeated
    // with the same outcome. The bound keeps a clock that stands still from hanging the test.
    for (int i = 0; i < 100000; ++i) {
        change();
        const auto facts = fileFacts(path);
        // A failed stat counts as not moved yet and leads to another try.
        if (facts && facts->changedNanoseconds != since)
            return facts->changedNanoseconds;
    }
    // Records a failure without stopping; the caller gets the old change time back and continues.
    ADD_FAILURE() << "the change time of " << path.toStdString() << " never moved";
    return since;
}

TEST_F(FolderImageMetadataTest, AFileWrittenOverInPlaceWithItsTimeSetBackIsReadAgain)
{
    const auto model = [](const char* name) {
        return [name](Exiv2::ExifData& exif) { setExif(exif, "Exif.Image.Model", name); };
    };
    // With a fresh modification time the memo would read the file again anyway, and the test would
    // say nothing about the change time.
    const double old = double(QDateTime::currentSecsSinceEpoch()) - 86400;
    const QString path = jpeg(QStringLiteral("photo.jpg"), model("Camera A"));
    const QString other = jpeg(QStringLiteral("other.jpg"), model("Camera B"));
    // "Camera A" and "Camera B" have the same length, so the files should too. With unequal sizes
    // the size alone would give the rewrite away.
    ASSERT_EQ(QFileInfo(path).size(), QFileInfo(other).size());
    setModified(path, old);
    const auto first = fileFacts(path);
    ASSERT_TRUE(first);
    // This first read fills the memo with Camera A, the answer that must not come back later.
    ASSERT_EQ(FolderImageMetadata::read(path, &m_memo, *first)->cameraModel, QStringLiteral("Camera A"));

    // utimensat can set the modification time back, but the system moves the change time itself on
    // each write. That leaves it as the one fact here that tells the two states apart.
    changeUntilTheChangeTimeMoves(path, first->changedNanoseconds, [&] { writeInPlace(path, bytesOf(other), old); });
    const auto now = fileFacts(path);
    ASSERT_TRUE(now);
    // These three checks prove the disguise worked: identity, size and modification time are as
    // before, so a memo comparing just those would still say Camera A.
    EXPECT_EQ(now->identity, first->identity);
    EXPECT_EQ(now->size, first->size);
    EXPECT_EQ(now->modifiedNanoseconds, first->modifiedNanoseconds);
    EXPECT_EQ(FolderImageMetadata::read(path, &m_memo, *now)->cameraModel, QStringLiteral("Camera B"));
    EXPECT_EQ(FolderImageMetadata::read(path, &m_memo)->cameraModel, QStringLiteral("Camera B"));
}

TEST_F(FolderImageMetadataTest, AnAnalysedFileCountsAsReplacedOnlyWhenItsBytesChanged)
{
    const auto model = [](const char* name) {
        return [name](Exiv2::ExifData& exif) { setExif(exif, "Exif.Image.Model", name); };
    };
    const double old = double(QDateTime::currentSecsSinceEpoch()) - 86400;
    const QString path = jpeg(QStringLiteral("photo.jpg"), model("Camera A"));
    const QString other = jpeg(QStringLiteral("other.jpg"), model("Camera B"));
    setModified(path, old);
    const std::string uri = *fileReferenceURI(path);
    // Kept in memory so that a later step can write exactly these bytes again.
    const QByteArray picture = bytesOf(path);

    EXPECT_FALSE(m_memo.isContentReplaced(uri, path)) << "nothing was analysed";
    const auto analysed = currentContent(path);
    // The hash is optional, and the steps below compare against it.
    ASSERT_TRUE(analysed && analysed->hash);
    m_memo.rememberContent(uri, *analysed);
    EXPECT_FALSE(m_memo.isContentReplaced(uri, path));
    // Marks the first analysis as stored, so that whatever is unstored after a step comes from
    // that step.
    m_memo.markContentStored(uri, *analysed);

    // `change` moves the file's change time; `replaced` says whether the bytes differ afterwards
    // from those analysed.
    struct Step {
        const char* name;
        std::function<void()> change;
        bool replaced;
    };
    // The order matters. The first two steps move the change time and keep the bytes, so the hash
    // still matches; the last one leaves another picture in place, which the checks after the loop
    // build on.
    const Step steps[] = {
        {"permissions", [&] { ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0); }, false},
        {"the same bytes again", [&] { writeInPlace(path, picture, old); }, false},
        {"another picture", [&] { writeInPlace(path, bytesOf(other), old); }, true},
    };
    // Carried from step to step, so that each one waits for a change time later than that of the
    // step before.
    std::int64_t changed = analysed->changedNanoseconds;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        changed = changeUntilTheChangeTimeMoves(path, changed, step.change);
        EXPECT_EQ(m_memo.isContentReplaced(uri, path), step.replaced);
        // The second question passes the change time along and must agree with the first, even
        // though the first may have updated what the memo keeps.
        EXPECT_EQ(m_memo.isContentReplaced(uri, path, changed), step.replaced) << "asked again";
        // The same bytes: the change time they have now is kept, to be stored.
        const auto unstored = m_memo.unstoredContent(uri);
        // A replaced file has nothing to store, since its old hash no longer describes it.
        // Otherwise the old hash is paired with the new change time, which spares hashing the same
        // bytes again after the next load.
        if (step.replaced)
            EXPECT_FALSE(unstored);
        else
            EXPECT_EQ(unstored, (AnalysedContent{changed, analysed->hash}));
        // Clears the entry, as a catalog that has saved it would, before the next step runs.
        if (unstored)
            m_memo.markContentStored(uri, *unstored);
    }

    // Analysed again, it is the new picture that counts.
    m_memo.rememberContent(uri, *currentContent(path));
    EXPECT_FALSE(m_memo.isContentReplaced(uri, path));

    // Kept before hashes were: once its change time moves, nothing can
    // vouch for the bytes.
    m_memo.rememberContent(uri, AnalysedContent{changed, std::nullopt});
    // Without a hash the file still counts as unchanged while its change time equals the
    // remembered one.
    EXPECT_FALSE(m_memo.isContentReplaced(uri, path));
    changed = changeUntilTheChangeTimeMoves(path, changed,
                                            [&] { ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0); });
    // The same kind of permission change was harmless in the first step, where a hash could
    // confirm the bytes. Here there is none, so the answer falls to replaced.
    EXPECT_TRUE(m_memo.isContentReplaced(uri, path));

    // Loaded from the catalog as a folder walk waits for it.
    FolderMetadataMemo loaded;
    const std::uint64_t load = loaded.beginLoad();
    // The second argument, the files' metadata, is empty; the third carries analysed contents. A
    // change time one nanosecond off forces the hash comparison, and the hash is that of the first
    // picture while the file holds the second.
    loaded.finishLoad(load, {}, {{uri, AnalysedContent{changed - 1, analysed->hash}}});
    EXPECT_TRUE(loaded.isContentReplaced(uri, path));
    // Once forgotten, the file is again one that was not analysed, and so not replaced, though it
    // was a moment ago.
    m_memo.forget(uri);
    EXPECT_FALSE(m_memo.isContentReplaced(uri, path));
}

TEST_F(FolderImageMetadataTest, APngWithoutExifHasOnlyItsSize)
{
    const QString path = m_folders.path(QStringLiteral("plain.png"));
    test::writeImage(path, 64, 48);
    const auto metadata = FolderImageMetadata::read(path, &m_memo);
    ASSERT_TRUE(metadata);
    EXPECT_EQ(metadata->pixelSize, (kit::PixelSize{64, 48}));
    // Missing facts stay empty instead of becoming a zero date, a position at 0, 0 or an empty
    // model name.
    EXPECT_FALSE(metadata->captureDate);
    EXPECT_FALSE(metadata->location);
    EXPECT_FALSE(metadata->cameraModel);
}

TEST_F(FolderImageMetadataTest, CaptureDates)
{
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> tags;
        std::optional<kit::Date> expected;
    };
    const auto july4 = localClock(2021, 7, 4, 18, 30, 0);
    // The original moment wins over the digitised one, and the latter is used when the former is
    // absent. A tag that is present but empty or malformed yields no date, without falling back.
    // An offset of +09:00 does not shift the time: 18:30 stays 18:30 on the local clock.
    const std::vector<Case> cases = {
        {"capture moment", {{"Exif.Photo.DateTimeOriginal", "2021:07:04 18:30:00"}}, july4},
        {"capture before digitising",
         {{"Exif.Photo.DateTimeOriginal", "2021:07:04 18:30:00"}, {"Exif.Photo.DateTimeDigitized", "2022:01:01 00:00:00"}},
         july4},
        {"only digitised", {{"Exif.Photo.DateTimeDigitized", "2021:07:04 18:30:00"}}, july4},
        {"empty capture moment",
         {{"Exif.Photo.DateTimeOriginal", ""}, {"Exif.Photo.DateTimeDigitized", "2021:07:04 18:30:00"}},
         std::nullopt},
        {"another format", {{"Exif.Photo.DateTimeOriginal", "2021-07-04 18:30:00"}}, std::nullopt},
        {"recorded offset left aside",
         {{"Exif.Photo.DateTimeOriginal", "2021:07:04 18:30:00"}, {"Exif.Photo.OffsetTimeOriginal", "+09:00"}},
         july4},
        {"only a date-time of the file", {{"Exif.Image.DateTime", "2021:07:04 18:30:00"}}, std::nullopt},
    };
    // Numbers the files, so that each case reads its own and not one the memo has seen.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = jpeg(QStringLiteral("d%1.jpg").arg(n++), [&](Exiv2::ExifData& exif) {
            for (const auto& [key, value] : c.tags)
                setExif(exif, key, value);
        });
        const auto metadata = FolderImageMetadata::read(path, &m_memo);
        ASSERT_TRUE(metadata);
        EXPECT_EQ(metadata->captureDate, c.expected);
    }
}

TEST_F(FolderImageMetadataTest, PositionsWithTheirReferences)
{
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> tags;
        // Latitude first, then longitude, in degrees; empty where no position may be reported.
        std::optional<std::pair<double, double>> expected;
    };
    // Tags hold degrees, minutes and seconds as fractions: 2/1 15/1 36/1 is 2 + 15/60 + 36/3600 =
    // 2.26. S and W make the value negative. A latitude beyond 90 or a longitude beyond 180 drops
    // the whole position and is not clamped, and half a position counts as none.
    const std::vector<Case> cases = {
        {"south and west, lower-case w",
         {{"Exif.GPSInfo.GPSLatitude", "48/1 0/1 0/1"}, {"Exif.GPSInfo.GPSLatitudeRef", "S"},
          {"Exif.GPSInfo.GPSLongitude", "2/1 0/1 0/1"}, {"Exif.GPSInfo.GPSLongitudeRef", "w"}},
         std::pair(-48.0, -2.0)},
        {"no references: north and east",
         {{"Exif.GPSInfo.GPSLatitude", "48/1 30/1 0/1"}, {"Exif.GPSInfo.GPSLongitude", "2/1 15/1 36/1"}},
         std::pair(48.5, 2.26)},
        {"north and east",
         {{"Exif.GPSInfo.GPSLatitude", "35/1 0/1 0/1"}, {"Exif.GPSInfo.GPSLatitudeRef", "N"},
          {"Exif.GPSInfo.GPSLongitude", "139/1 0/1 0/1"}, {"Exif.GPSInfo.GPSLongitudeRef", "E"}},
         std::pair(35.0, 139.0)},
        {"latitude 95", {{"Exif.GPSInfo.GPSLatitude", "95/1 0/1 0/1"}, {"Exif.GPSInfo.GPSLongitude", "2/1 0/1 0/1"}},
         std::nullopt},
        {"longitude 181 west",
         {{"Exif.GPSInfo.GPSLatitude", "10/1 0/1 0/1"}, {"Exif.GPSInfo.GPSLongitude", "181/1 0/1 0/1"},
          {"Exif.GPSInfo.GPSLongitudeRef", "W"}},
         std::nullopt},
        {"no longitude", {{"Exif.GPSInfo.GPSLatitude", "10/1 0/1 0/1"}}, std::nullopt},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = jpeg(QStringLiteral("g%1.jpg").arg(n++), [&](Exiv2::ExifData& exif) {
            for (const auto& [key, value] : c.tags)
                setExif(exif, key, value);
        });
        const auto metadata = FolderImageMetadata::read(path, &m_memo);
        ASSERT_TRUE(metadata);
        // Has to be an ASSERT: the lines below dereference the location when one is expected.
        ASSERT_EQ(metadata->location.has_value(), c.expected.has_value());
        if (c.expected) {
            EXPECT_NEAR(metadata->location->latitude, c.expected->first, 1e-9);
            EXPECT_NEAR(metadata->location->longitude, c.expected->second, 1e-9);
        }
    }
}

TEST_F(FolderImageMetadataTest, TheCameraModelAsWritten)
{
    // The two trailing spaces are kept, and the separate make tag is not put in front of the
    // model.
    const QString path = jpeg(QStringLiteral("camera.jpg"), [](Exiv2::ExifData& exif) {
        setExif(exif, "Exif.Image.Make", "Canon");
        setExif(exif, "Exif.Image.Model", "Canon EOS R5  ");
    });
    EXPECT_EQ(FolderImageMetadata::read(path, &m_memo)->cameraModel, QStringLiteral("Canon EOS R5  "));
}

TEST_F(FolderImageMetadataTest, FilesThatAreNoImagesGiveNothing)
{
    // Read without a memo, which is an optional argument. The name ends in .jpg each time, so the
    // refusal must come from what is there: text, no bytes, no file or a folder.
    EXPECT_FALSE(FolderImageMetadata::read(m_folders.write(QStringLiteral("notes.jpg"), "just text")));
    EXPECT_FALSE(FolderImageMetadata::read(m_folders.write(QStringLiteral("empty.jpg"), "")));
    EXPECT_FALSE(FolderImageMetadata::read(m_folders.path(QStringLiteral("missing.jpg"))));
    EXPECT_FALSE(FolderImageMetadata::read(m_folders.mkdir(QStringLiteral("folder.jpg"))));
}

TEST_F(FolderImageMetadataTest, ThumbnailsAreUprightAndBounded)
{
    // Stored as 400 by 300, the picture stands 300 by 400 once turned. Fitting that into 100
    // scales by a quarter, to 75 by 100.
    const QString path = jpeg(QStringLiteral("turned.jpg"),
                              [](Exiv2::ExifData& exif) { setExif(exif, "Exif.Image.Orientation", "6"); }, 400, 300);
    const auto small = folderThumbnail(path, 100);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->width, 75);
    EXPECT_EQ(small->height, 100);
    // Bounds of zero, below zero or under one pixel are raised to a single pixel on the longer
    // side, and do not fail.
    for (double tiny : {0.0, -5.0, 0.5}) {
        const auto one = folderThumbnail(path, tiny);
        ASSERT_TRUE(one);
        EXPECT_EQ(std::max(one->width, one->height), 1);
    }
    EXPECT_FALSE(folderThumbnail(m_folders.write(QStringLiteral("text.jpg"), "text"), 100));
}

} // namespace
} // namespace pq::sources
