// One clock for a photo: the same shot, as a file in a folder and imported
// into the photo library, shows the time its camera wrote and falls on the
// camera's day, whatever this machine's time zone. Real JPEGs with real
// EXIF, a real library folder, the real folder read.
#include <cstdlib>
#include <ctime>

#include <QDateTime>
#include <QString>

#include <gtest/gtest.h>

#include "kit/browsergrouping.h"
#include "kit/calendar.h"
#include "platform/imageio/support/testimages.h"
#include "platform/photolibrary/photolibrary.h"
#include "sources/folders/folderenumerator.h"
#include "sources/photos/photolibraryreader.h"

namespace pq::sources {
namespace {

namespace fs = std::filesystem;

// The time the list and the review show: the moment in this machine's zone.
std::string shownTime(const DedupAsset& photo)
{
    const QDateTime moment =
        QDateTime::fromMSecsSinceEpoch(qint64(photo.creationDate().seconds * 1000.0), Qt::UTC).toLocalTime();
    return moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
}

std::string dayGroup(const DedupAsset& photo)
{
    const auto bucket = kit::BrowserAxisBucket::bucket(photo, kit::BrowserRegroupAxis::day);
    return bucket ? bucket->id : std::string();
}

// Puts the process in the zone: the C library's clock, Qt's and the kit
// calendar's.
void useZone(const char* zone)
{
    ::setenv("TZ", zone, 1);
    ::tzset();
    kit::calendar::setDefaults(zone);
}

class CaptureTimeTest : public ::testing::Test {
protected:
    void TearDown() override { useZone(m_savedZone.c_str()); }

    std::string m_savedZone = std::getenv("TZ") ? std::getenv("TZ") : "UTC";
    imageio::test::TempDir m_dir;
};

TEST_F(CaptureTimeTest, AFolderPhotoAndItsLibraryCopyShowTheCamerasTime)
{
    struct Case {
        const char* zone;
        const char* clock;
        const char* offset;
        const char* shown;
        const char* day;
    };
    const Case cases[] = {
        {"UTC", "2026:06:14 16:02:43", "+02:00", "2026-06-14 16:02:43", "day:2026-06-14"},
        {"UTC", "2026:06:14 00:30:05", "+02:00", "2026-06-14 00:30:05", "day:2026-06-14"},
        {"UTC", "2026:01:20 23:45:00", "-05:00", "2026-01-20 23:45:00", "day:2026-01-20"},
        {"UTC", "2026:06:14 16:02:43", nullptr, "2026-06-14 16:02:43", "day:2026-06-14"},
        {"America/New_York", "2026:06:14 16:02:43", "+02:00", "2026-06-14 16:02:43", "day:2026-06-14"},
        {"America/New_York", "2026:06:14 00:30:05", "+02:00", "2026-06-14 00:30:05", "day:2026-06-14"},
        {"America/New_York", "2026:01:20 23:45:00", "-05:00", "2026-01-20 23:45:00", "day:2026-01-20"},
        {"America/New_York", "2026:06:14 16:02:43", nullptr, "2026-06-14 16:02:43", "day:2026-06-14"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.clock + " " + (c.offset ? c.offset : "no offset"));
        useZone(c.zone);
        const fs::path file = m_dir / ("IMG_" + std::to_string(++n) + ".JPG");
        imageio::test::writeImage(imageio::test::solidImage(40, 30, {120, 120, 120}), file);
        imageio::test::editExif(file, [&](Exiv2::ExifData& e) {
            e["Exif.Photo.DateTimeOriginal"] = c.clock;
            if (c.offset)
                e["Exif.Photo.OffsetTimeOriginal"] = c.offset;
        });

        const QString path = QString::fromStdString(file.string());
        const auto inFolder = makeFolderAsset(path, QStringLiteral("root"), QString::fromStdString(file.filename().string()),
                                              std::nullopt, nullptr);
        ASSERT_TRUE(inFolder);

        auto library = photolibrary::PhotoLibrary::open(m_dir / ("Library" + std::to_string(n)),
                                                        photolibrary::PhotoLibrary::Client::owner);
        const auto imported = library->importFiles({file}).at(0);
        // Read back as the source reads it.
        const auto inLibrary = PhotoLibraryReader::makeAsset(*library->asset(imported.localIdentifier));

        EXPECT_EQ(shownTime(*inFolder), c.shown);
        EXPECT_EQ(shownTime(*inLibrary), c.shown);
        EXPECT_EQ(dayGroup(*inFolder), c.day);
        EXPECT_EQ(dayGroup(*inLibrary), c.day);
        EXPECT_EQ(inFolder->creationDate().seconds, inLibrary->creationDate().seconds) << "one order for both";
    }
}

} // namespace
} // namespace pq::sources
