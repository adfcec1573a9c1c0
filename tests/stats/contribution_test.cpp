// Commit contributions: places, capture days and sizes of the photos of a
// commit, and the events made from them.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include "sources/contracts/folderdedupasset.h"
#include "sources/contracts/photosdedupasset.h"
#include "stats/cleanupcontribution.h"
#include "support/statstestsupport.h"

namespace pq::stats {
namespace {

using std::nullopt;
using std::optional;
using std::string;
using test::at;

// An asset of neither source: counted as the photo library's, without a size.
class BareAsset final : public sources::DedupAsset {
public:
    // Nothing but the uri is supplied here. Whatever else a contribution asks of this asset, such
    // as its capture date, comes from the base class.
    const std::string& uri() const override { return m_uri; }

private:
    std::string m_uri = "bare";
};

// The identifier is also what uri() returns, which later tests rely on. The default date only
// matters where a test looks at the capture day, and without a location no cached place can be
// looked up.
std::shared_ptr<sources::PhotosDedupAsset> libraryPhoto(const string& id, const char* created = "2026-03-01T10:00:00Z",
                                                        optional<kit::GeoLocation> location = nullopt)
{
    sources::PhotoLibraryAsset a;
    a.localIdentifier = id;
    a.creationDate = at(created);
    a.location = location;
    return sources::PhotosDedupAsset::make(std::move(a));
}

std::shared_ptr<sources::FolderDedupAsset> folderPhoto(const QString& path, const string& uri = {},
                                                       const char* captured = "2026-03-01T10:00:00Z")
{
    sources::FolderDedupAsset::Fields f;
    f.rootId = QStringLiteral("root");
    f.sourceFilePath = path;
    // Without a uri the reference is the file URL of the path, so both lead to the same file.
    // Passing one lets a test make the two disagree. Nothing here needs the file to exist.
    f.fileReferenceURI = uri.empty() ? QUrl::fromLocalFile(path).toString().toStdString() : uri;
    f.fileName = QFileInfo(path).fileName();
    f.capturedDate = at(captured);
    return sources::FolderDedupAsset::make(std::move(f));
}

// The file object closes when the function returns, which writes out its buffer, so the size is
// right by the time a test measures the file.
QString writeFile(const QTemporaryDir& dir, const QString& name, qsizetype size)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(size, 'x'));
    return path;
}

class Contributions : public test::BerlinTest {
protected:
    void SetUp() override
    {
        // This override hides the base version, so the base has to be called first for the Berlin
        // setup to take place. ASSERT then ends a test early if there is no folder to write to.
        BerlinTest::SetUp();
        ASSERT_TRUE(m_dir.isValid());
    }
    // A new folder for each test; QTemporaryDir removes it with its files when the fixture is
    // destroyed.
    QTemporaryDir m_dir;
};

TEST_F(Contributions, PlaceTable)
{
    struct Case {
        optional<string> city;
        optional<string> country;
        optional<string> expectedCountry;
        optional<string> expectedCity;
    };
    // Both names are trimmed, and a name that is blank afterwards counts as missing, including a
    // no-break space (C2 A0). The city is joined with the country when there is one and stands
    // alone otherwise. A country without a city leaves the city empty.
    const Case cases[] = {
        {" Lyon \n", "France", "France", "Lyon, France"},
        {"Lyon", nullopt, nullopt, "Lyon"},
        {nullopt, "France", "France", nullopt},
        {" \n\t", "France", "France", nullopt},
        {"Lyon", " \r\n ", nullopt, "Lyon"},
        {"\n", "\xC2\xA0", nullopt, nullopt},
        {nullopt, nullopt, nullopt, nullopt},
    };
    for (const Case& c : cases) {
        const auto photo = libraryPhoto("p");
        photo->setLocationCity(c.city);
        photo->setLocationCountry(c.country);
        const CleanupContribution contribution = makeContribution(*photo, calendar());
        EXPECT_EQ(contribution.country, c.expectedCountry) << c.city.value_or("-") << "/" << c.country.value_or("-");
        EXPECT_EQ(contribution.city, c.expectedCity) << c.city.value_or("-") << "/" << c.country.value_or("-");
    }
}

TEST_F(Contributions, CaptureDayIsTheLocalDay)
{
    // 22:30 UTC on 31 March is 00:30 on 1 April in Berlin summer time.
    const auto photo = libraryPhoto("p", "2024-03-31T22:30:00Z");
    const CleanupContribution contribution = makeContribution(*photo, calendar());
    // The last three values are city, country and size. The size is missing because no resource
    // lister was passed, so a library photo cannot be measured.
    EXPECT_EQ(contribution, (CleanupContribution{"p", CleanupSourceKind::applePhotos, "2024-04-01", nullopt, nullopt, nullopt}));
}

TEST_F(Contributions, FolderPhotoSizes)
{
    const QString real = writeFile(m_dir, "a.jpg", 1234);
    const QString empty = writeFile(m_dir, "empty.jpg", 0);
    const QString moved = writeFile(m_dir, "moved.jpg", 77);
    // A directory with a photo's name does exist at its path, so checking for existence is not
    // enough; only a regular file may yield a size.
    QDir(m_dir.path()).mkdir("folder.jpg");

    struct Case {
        const char* name;
        std::shared_ptr<sources::FolderDedupAsset> asset;
        optional<std::int64_t> expected;
    };
    // An empty file counts as unknown, not as 0 bytes, the same answer as for a file that is gone.
    // In the last two rows one of the two ways to the file fails and the other has to supply the
    // size.
    const Case cases[] = {
        {"a file", folderPhoto(real), 1234},
        {"a file that is gone", folderPhoto(m_dir.filePath("gone.jpg")), nullopt},
        {"an empty file", folderPhoto(empty), nullopt},
        {"a folder", folderPhoto(m_dir.filePath("folder.jpg")), nullopt},
        // The reference finds the file when the stored path is out of date ...
        {"found by reference", folderPhoto(m_dir.filePath("old-name.jpg"), QUrl::fromLocalFile(moved).toString().toStdString()), 77},
        // ... and the stored path when the reference does not resolve.
        {"found by path", folderPhoto(real, "file:///.file/id=6571367.19104"), 1234},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fileByteCount(*c.asset), c.expected) << c.name;
        const CleanupContribution contribution = makeContribution(*c.asset, calendar());
        EXPECT_EQ(contribution.sourceKind, CleanupSourceKind::localFolders) << c.name;
        EXPECT_EQ(contribution.bytes, c.expected) << c.name;
        // The contribution keeps the uri of the asset even when the size was found through the
        // stored path.
        EXPECT_EQ(contribution.uri, c.asset->uri()) << c.name;
    }
}

TEST(PhotoResources, SizeOfTheFirstPreferredResourceWithOne)
{
    using namespace PhotoAssetResourceType;
    using R = PhotoAssetResource;
    struct Case {
        const char* name;
        std::vector<R> resources;
        optional<std::int64_t> expected;
    };
    // The order is by type, not by place in the list: full size, then photo, both ahead of video,
    // and audio ahead of the remaining types. A resource with size 0 or none is passed over for
    // the next. Types without a rank keep their listed order, so 300 is taken before 400. Sizes
    // are not added up, or the second row would give 1600.
    const Case cases[] = {
        {"full size reports 0", {{fullSizePhoto, 0}, {photo, 900}}, 900},
        {"photo and video are not added", {{video, 700}, {photo, 900}}, 900},
        {"full size first", {{photo, 900}, {fullSizePhoto, 1200}}, 1200},
        {"audio before other types", {{alternatePhoto, 300}, {audio, 50}}, 50},
        {"others in their order", {{99, QVariant()}, {alternatePhoto, 300}, {98, 400}}, 300},
        {"no sizes at all", {{photo, QVariant()}, {video, QVariant()}}, nullopt},
        {"none listed", {}, nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(photosResourceByteCount(c.resources), c.expected) << c.name;
}

TEST(PhotoResources, FileSizeValueTable)
{
    // Only numbers are accepted, although QVariant could convert the string "900" and true as
    // well. An unsigned value above the signed 64-bit range and an infinite double give no size
    // instead of a wrapped one. 900.75 is cut to 900, where rounding would give 901.
    const std::pair<QVariant, optional<std::int64_t>> cases[] = {
        {QVariant(int(900)), 900},
        {QVariant(qlonglong(5'000'000'000)), 5'000'000'000},
        {QVariant(qulonglong(7)), 7},
        {QVariant(qulonglong(~0ULL)), nullopt},
        {QVariant(uint(12)), 12},
        {QVariant(900.75), 900},
        {QVariant(std::numeric_limits<double>::infinity()), nullopt},
        {QVariant(QStringLiteral("900")), nullopt},
        {QVariant(true), nullopt},
        {QVariant(), nullopt},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(resourceFileSize({PhotoAssetResourceType::photo, value}), expected) << value.typeName();
}

TEST_F(Contributions, LibraryPhotosAreMeasuredThroughTheirResources)
{
    const auto photo = libraryPhoto("lib-1");
    // Stands in for the photo library: the full-size resource reports 0, so the 900 of the plain
    // photo has to be used. The uri check inside confirms that the right asset is handed over.
    const PhotoResourceLister lister = [](const sources::PhotosDedupAsset& asset) {
        EXPECT_EQ(asset.uri(), "lib-1");
        return std::vector<PhotoAssetResource>{{PhotoAssetResourceType::fullSizePhoto, 0},
                                               {PhotoAssetResourceType::photo, qlonglong(900)}};
    };
    EXPECT_EQ(makeContribution(*photo, calendar(), lister).bytes, 900);
    EXPECT_EQ(makeContribution(*photo, calendar()).bytes, nullopt) << "without the library's resources";

    const BareAsset bare;
    // The lister takes a library asset and would report a failure for any uri but "lib-1", so this
    // also shows that it is not called for the bare asset. The source kind still falls back to the
    // photo library.
    const CleanupContribution contribution = makeContribution(bare, calendar(), lister);
    EXPECT_EQ(contribution.sourceKind, CleanupSourceKind::applePhotos);
    EXPECT_EQ(contribution.bytes, nullopt);
    // The day of the Unix epoch; in Berlin that instant was 01:00 on the same date.
    EXPECT_EQ(contribution.captureDay, "1970-01-01");
}

TEST_F(Contributions, CachedPlacesAreAppliedFirst)
{
    const auto inLyon = libraryPhoto("a", "2026-03-01T10:00:00Z", kit::GeoLocation{45.76, 4.84, 5});
    inLyon->setLocationCity("Old");
    const auto unknownCell = libraryPhoto("b", "2026-03-01T10:00:00Z", kit::GeoLocation{10.0, 10.0, 5});
    unknownCell->setLocationCity("Own");
    const auto nowhere = libraryPhoto("c");
    nowhere->setLocationCountry("Norway");

    // Only the cell of the first photo is known. The second photo has a location but no entry, and
    // the third has no location, so both must keep the names they already had.
    const kit::PlacesByCell places{{"45.75,4.75", {"Lyon", "France"}}};
    const auto contributions = makeContributions({inLyon, unknownCell, nowhere}, places, calendar());
    ASSERT_EQ(contributions.size(), 3u);
    EXPECT_EQ(contributions[0].city, "Lyon, France");
    // The place is written to the asset itself, replacing "Old", before the contribution is built.
    // Callers will therefore find their photos changed after makeContributions().
    EXPECT_EQ(inLyon->locationCity(), "Lyon");
    EXPECT_EQ(inLyon->locationCountry(), "France");
    EXPECT_EQ(contributions[1].city, "Own");
    EXPECT_EQ(contributions[2].country, "Norway");
    // The contributions keep the order of the assets, so the two lists can be matched by index.
    EXPECT_EQ((std::vector<string>{contributions[0].uri, contributions[1].uri, contributions[2].uri}),
              (std::vector<string>{"a", "b", "c"}));
}

TEST_F(Contributions, ACommitBecomesOneEventPerSourceKind)
{
    // Both sources are mixed on purpose, and each has one photo without a size. f3 and p1 have no
    // place, so the place maps must add up to less than the event's count.
    std::vector<CleanupContribution> contributions{
        {"f1", CleanupSourceKind::localFolders, "2026-02-01", "France", "Lyon, France", 100},
        {"p1", CleanupSourceKind::applePhotos, "2026-02-01", nullopt, nullopt, 5000},
        {"f2", CleanupSourceKind::localFolders, "2026-02-01", "France", "Paris, France", nullopt},
        {"f3", CleanupSourceKind::localFolders, "2026-02-03", nullopt, nullopt, 20},
        {"p2", CleanupSourceKind::applePhotos, "2026-02-02", "Norway", "Oslo, Norway", nullopt},
    };
    const kit::Date when = at("2026-03-05T18:00:00Z");
    // Each call picks the photos of one source kind out of the full list, so a commit with both
    // kinds needs one call for each and may use different dispositions.
    const auto folders = makeCleanupEvent(contributions, CleanupSourceKind::localFolders, CleanupDisposition::trashed, when);
    const auto library = makeCleanupEvent(contributions, CleanupSourceKind::applePhotos, CleanupDisposition::deleted, when);
    ASSERT_TRUE(folders && library);

    EXPECT_EQ(folders->count, 3);
    EXPECT_EQ(folders->bytes, 120);
    // f2 has no known size: it is part of the count of 3 and adds nothing to the 100 + 20 = 120
    // bytes, but it is counted here so that the total can be seen to be incomplete.
    EXPECT_EQ(folders->unknownByteCount, 1);
    EXPECT_EQ(folders->disposition, CleanupDisposition::trashed);
    EXPECT_EQ(folders->sourceKind, CleanupSourceKind::localFolders);
    EXPECT_EQ(folders->committedAt, when);
    // 1 February holds f1 and f2, so two photos but only the 100 bytes of f1. A photo of unknown
    // size still counts in its buckets.
    EXPECT_EQ(folders->byCaptureDay, (CleanupBucketMap{{"2026-02-01", {2, 100}}, {"2026-02-03", {1, 20}}}));
    // f3 has no country and is left out rather than filed under an empty name, which is why only
    // two of the three photos appear.
    EXPECT_EQ(folders->byCountry, (CleanupBucketMap{{"France", {2, 100}}}));
    EXPECT_EQ(folders->byCity, (CleanupBucketMap{{"Lyon, France", {1, 100}}, {"Paris, France", {1, 0}}}));
    EXPECT_TRUE(folders->foldedEventIds.empty());

    EXPECT_EQ(library->count, 2);
    EXPECT_EQ(library->bytes, 5000);
    EXPECT_EQ(library->unknownByteCount, 1);
    EXPECT_EQ(library->byCountry, (CleanupBucketMap{{"Norway", {1, 0}}}));

    for (const auto& e : {*folders, *library}) {
        std::int64_t days = 0;
        for (const auto& [day, bucket] : e.byCaptureDay)
            days += bucket.count;
        // Every photo has a capture day, so the day counts must add up to the event's count: 2 + 1
        // for the folders and 1 + 1 for the library. The place maps give no such guarantee.
        EXPECT_EQ(days, e.count);
        EXPECT_EQ(e.eventId.size(), 36u);
        EXPECT_EQ(e.eventId, QString::fromStdString(e.eventId).toUpper().toStdString());
    }
    EXPECT_NE(folders->eventId, library->eventId);

    contributions.erase(std::remove_if(contributions.begin(), contributions.end(),
                                       [](const auto& c) { return c.sourceKind == CleanupSourceKind::localFolders; }),
                        contributions.end());
    // With no photo of that kind left there is no event at all, not one with a count of zero, so
    // the caller has to check the result before using it.
    EXPECT_EQ(makeCleanupEvent(contributions, CleanupSourceKind::localFolders, CleanupDisposition::trashed, when), nullopt);
    EXPECT_EQ(makeCleanupEvent({}, CleanupSourceKind::applePhotos, CleanupDisposition::album, when), nullopt);
}

TEST_F(Contributions, SharedCacheAndCurrentCalendarByDefault)
{
    const auto folder = folderPhoto(writeFile(m_dir, "b.jpg", 10), {}, "2024-03-31T22:30:00Z");
    // A null cache is allowed and leaves the places empty. No calendar is passed either, so the
    // current one is used: 22:30 UTC is 00:30 on 1 April in Berlin. The 10 bytes come from the
    // file itself, without a lister.
    const auto contributions = makeContributions({folder}, nullptr);
    ASSERT_EQ(contributions.size(), 1u);
    EXPECT_EQ(contributions[0],
              (CleanupContribution{folder->uri(), CleanupSourceKind::localFolders, "2024-04-01", nullopt, nullopt, 10}));
}

} // namespace
} // namespace pq::stats
