/*
 * Exercises the thumbnail loader from cache keys to finished pictures. Folder photos are read from
 * real JPEG files or through counting readers that never touch the disk, and library photos go
 * through a fake image service. loadImage may keep its result in memory while requestImage does
 * not, and both let equal requests share one read. Reads can run on other threads, so the doubles
 * guard their records with a mutex, and tests hold a read open with a gate or a kept handler to
 * look at the loader while work is under way.
 */
#include <atomic>
#include <filesystem>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>
#include <vips/vips8>

#include "platform/core/executors.h"
#include "platform/core/ownthread.h"
#include "sources/contracts/filereference.h"
#include "sources/contracts/folderdedupasset.h"
#include "sources/contracts/photosdedupasset.h"
#include "sources/thumbnails/photothumbnailloader.h"

namespace pq::sources {
namespace {

using Loader = PhotoThumbnailLoader;

// Every call makes a new object. Tests compare the pointers, so equality means the same picture
// was handed on and not one that merely looks alike.
ThumbnailImage tinyImage(int width = 2, int height = 1)
{
    auto bitmap = std::make_shared<vision::Bitmap>();
    bitmap->width = width;
    bitmap->height = height;
    // Three bytes per pixel, so the default 2 by 1 picture has 6. The cast comes first to do the
    // whole product in size_t.
    bitmap->rgb.assign(std::size_t(width) * height * 3, 128);
    return bitmap;
}

// The URI is what the cache keys are built from: "a" at size 200 becomes "a-200". The path matters
// only to the reader, so several assets may share one.
std::shared_ptr<FolderDedupAsset> folderAsset(const std::string& uri, const QString& path)
{
    FolderDedupAsset::Fields f;
    f.rootId = QStringLiteral("root-1");
    f.sourceFilePath = path;
    f.fileReferenceURI = uri;
    f.fileName = QStringLiteral("IMG.JPG");
    f.relativePath = f.fileName;
    f.pixelSize = kit::PixelSize{4000, 3000};
    return FolderDedupAsset::make(std::move(f));
}

// The identifier serves both as the start of the cache key and as the id passed to the image
// service.
std::shared_ptr<PhotosDedupAsset> libraryAsset(const std::string& id)
{
    PhotoLibraryAsset a;
    a.localIdentifier = id;
    a.pixelWidth = 4032;
    a.pixelHeight = 3024;
    return PhotosDedupAsset::make(std::move(a));
}

void writeJpeg(const QString& path, int width, int height)
{
    // libvips may be initialised repeatedly, so each call can do it without keeping track. FAIL()
    // returns from the function, which therefore has to return void.
    if (VIPS_INIT("pelloquintar-tests") != 0)
        FAIL() << "libvips did not start";
    vips::VImage image = vips::VImage::black(width, height, vips::VImage::option()->set("bands", 3));
    // The black image is multiplied by 1 and shifted per band, giving a solid colour of 200, 90,
    // 40.
    image = image.linear({1.0, 1.0, 1.0}, {200.0, 90.0, 40.0});
    image.jpegsave(QFile::encodeName(path).constData());
}

// Blocks the test until the task ends while still running the Qt event loop, so results posted
// from other threads can arrive. The task is consumed, which is why stored tasks are moved in.
template <class T>
T wait(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// Folder reads that never touch the disk: every asset "has" a file, and the
// decoder records the sizes it was asked for.
struct CountingFolderReads {
    std::mutex mutex;
    std::condition_variable opened;
    std::vector<double> sizes;
    std::atomic<bool> fail = false;
    // While closed, reads wait: a read that finished before the next request
    // arrived would leave nothing in flight to share.
    bool gateOpen = true;

    void closeGate()
    {
        const std::lock_guard lock(mutex);
        gateOpen = false;
    }
    void openGate()
    {
        {
            // Changing the flag under the mutex ensures that a read about to wait cannot miss it.
            // The lock is released before the notification so woken reads do not run straight into
            // it.
            const std::lock_guard lock(mutex);
            gateOpen = true;
        }
        opened.notify_all();
    }

    // The decoder holds a pointer to this object, which must therefore outlive every read, even
    // one that outlasts its loader. Tests declare it before the loader for that reason.
    Loader::Readers readers()
    {
        Loader::Readers r;
        r.resolveFolderFile = [](const FolderDedupAsset& asset) -> std::optional<QString> {
            return asset.sourceFilePath();
        };
        r.decodeFolderImage = [this](const QString&, double size) -> ThumbnailImage {
            std::unique_lock lock(mutex);
            // The size is recorded before the read waits at the gate, so count() includes reads
            // that have started but not finished. Waiting releases the mutex, which lets count()
            // and further reads proceed.
            sizes.push_back(size);
            opened.wait(lock, [this] { return gateOpen; });
            return fail ? nullptr : tinyImage();
        };
        return r;
    }
    std::size_t count()
    {
        // Reads may be adding sizes on other threads. A test that looks at `sizes` directly first
        // waits for its read to end.
        const std::lock_guard lock(mutex);
        return sizes.size();
    }
};

// The photo library's image service as a double: each request is recorded,
// and the handler gets the scripted answers in order, or is kept to be
// answered by the test, or is dropped.
class FakeLibraryImages : public LibraryImageService {
public:
    struct Request {
        std::string id;
        int targetSize = 0;
        LibraryImageRequestOptions options;
    };
    enum class Mode {
        answerAtOnce,
        keepHandler,
        dropHandler,
        throwError,
    };

    // The mode and the script are set without the mutex, so a test has to do that before its first
    // request.
    Mode mode = Mode::answerAtOnce;
    std::vector<LibraryImageAnswer> script;

    void requestImage(const std::string& localIdentifier, int targetSize, const LibraryImageRequestOptions& options,
                      ResultHandler handler) override
    {
        std::unique_lock lock(m_mutex);
        m_requests.push_back({localIdentifier, targetSize, options});
        switch (mode) {
        case Mode::answerAtOnce: {
            // The answers are copied and the mutex released before any handler runs. A handler
            // that led back into this object would otherwise block on the mutex its own thread
            // holds.
            const auto answers = script;
            lock.unlock();
            for (const auto& answer : answers)
                handler(answer);
            return;
        }
        case Mode::keepHandler:
            // Keeping the handler leaves the request open, so the loader still counts it as under
            // way until the test answers.
            m_kept.push_back(std::move(handler));
            return;
        // Returning destroys the handler without an answer. The loader has to notice this, or the
        // caller would wait for ever.
        case Mode::dropHandler:
            return;
        case Mode::throwError:
            // The request is already recorded at this point, so the test still finds exactly one.
            // Unwinding releases the mutex.
            throw std::runtime_error("library unavailable");
        }
    }

    std::vector<Request> requests()
    {
        const std::lock_guard lock(m_mutex);
        return m_requests;
    }
    // Hands out copies, so a test can call a handler without holding the mutex, and more than
    // once.
    std::vector<ResultHandler> keptHandlers()
    {
        const std::lock_guard lock(m_mutex);
        return m_kept;
    }

private:
    std::mutex m_mutex;
    std::vector<Request> m_requests;
    std::vector<ResultHandler> m_kept;
};

LibraryImageAnswer answer(ThumbnailImage image, bool degraded = false)
{
    LibraryImageAnswer a;
    a.image = std::move(image);
    a.degraded = degraded;
    return a;
}

TEST(ThumbnailKeys, SizesAreClampedAndTruncatedIntoTheKey)
{
    struct Case {
        double size;
        double clamped;
        const char* cacheKey;
    };
    // Sizes are limited to the range 1 to 1024, and only the key drops the fraction: 320.9 stays
    // 320.9 for decoding but is stored under "photo-320". Zero and negative sizes become 1.
    const Case cases[] = {
        {0.0, 1.0, "photo-1"},      {-7.5, 1.0, "photo-1"},       {0.4, 1.0, "photo-1"},
        {320.0, 320.0, "photo-320"}, {320.9, 320.9, "photo-320"}, {1024.0, 1024.0, "photo-1024"},
        {5000.0, 1024.0, "photo-1024"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_DOUBLE_EQ(Loader::clampedPixelSize(c.size), c.clamped);
        EXPECT_EQ(Loader::thumbnailCacheKey("photo", Loader::clampedPixelSize(c.size)), c.cacheKey);
    }
    // Unclamped sizes of direct requests: the integer part, toward zero.
    EXPECT_EQ(Loader::thumbnailCacheKey("photo", 512.99), "photo-512");
    // The key function does not clamp by itself. Truncating toward zero turns -0.5 into 0, where
    // rounding down would give -1.
    EXPECT_EQ(Loader::thumbnailCacheKey("photo", -0.5), "photo-0");
    // The suffix keeps high quality requests apart from ordinary ones of the same size, so neither
    // is answered with the other's picture.
    EXPECT_EQ(Loader::requestKey("photo", 512.0, true), "photo-512-hq");
    EXPECT_EQ(Loader::requestKey("photo", 512.0, false), "photo-512-ui");
}

TEST(PhotoThumbnailLoader, DecodesAFolderPhotoUprightAtTheSizeAndCachesIt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("IMG_0001.JPG"));
    writeJpeg(path, 1200, 800);
    Loader loader;
    const auto asset = folderAsset("fileref:1:2", path);

    EXPECT_EQ(loader.cachedImage(*asset, 240), nullptr);
    const ThumbnailImage image = wait(loader.loadImage(asset, 240));
    ASSERT_NE(image, nullptr);
    EXPECT_LE(image->width, 240);
    // The decoder may land a little under the requested size but not over it. The lower bound is
    // 90 percent of 240, and the 460 used for 512 below follows the same margin.
    EXPECT_GE(image->width, 216);
    EXPECT_NEAR(double(image->width) / image->height, 1.5, 0.02);
    // The cache must return the very object the caller received, not a second decode.
    EXPECT_EQ(loader.cachedImage(*asset, 240), image);
    // Answers from memory leave the entry in place.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(wait(loader.loadImage(asset, 240)), image);
    EXPECT_EQ(loader.cachedKeys(), std::vector<std::string>{"fileref:1:2-240"});
    EXPECT_EQ(loader.loadsInFlight(), 0u);

    // The analysis request at 512 is decoded for the caller and not kept.
    const ThumbnailImage large = wait(loader.requestImage(asset, 512, true));
    ASSERT_NE(large, nullptr);
    EXPECT_LE(large->width, 512);
    EXPECT_GE(large->width, 460);
    EXPECT_EQ(loader.cachedKeys().size(), 1u);
}

TEST(PhotoThumbnailLoader, FailedReadsGiveNothingAndAreNotCached)
{
    QTemporaryDir dir;
    const QString notAnImage = dir.filePath(QStringLiteral("notes.JPG"));
    {
        QFile f(notAnImage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }
    Loader loader;
    for (const QString& path : {dir.filePath(QStringLiteral("missing.JPG")), notAnImage, QString()}) {
        SCOPED_TRACE(path.toStdString());
        // The path is part of the URI, so each case has its own key and no earlier case can answer
        // for it.
        const auto asset = folderAsset("fileref:9:" + path.toStdString(), path);
        EXPECT_EQ(wait(loader.loadImage(asset, 100)), nullptr);
        EXPECT_EQ(wait(loader.requestImage(asset, 512, true)), nullptr);
    }
    EXPECT_TRUE(loader.cachedKeys().empty());

    // A deleted file gives nothing; the next request tries again and succeeds
    // once the file is back.
    const QString path = dir.filePath(QStringLiteral("IMG_0002.JPG"));
    const auto asset = folderAsset("fileref:1:3", path);
    EXPECT_EQ(wait(loader.loadImage(asset, 100)), nullptr);
    writeJpeg(path, 300, 200);
    EXPECT_NE(wait(loader.loadImage(asset, 100)), nullptr);
}

// A folder photo is found by its file reference: renamed in its folder
// since the last walk, it still loads.
TEST(PhotoThumbnailLoader, FolderPhotosAreFoundByTheirFileReference)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("IMG_0003.JPG"));
    writeJpeg(path, 300, 200);
    // The reference is taken while the file still has its first name. After the rename the stored
    // path leads nowhere, so the load can succeed only by resolving the reference.
    const auto asset = folderAsset(*fileReferenceURI(path), path);
    ASSERT_TRUE(QFile::rename(path, dir.filePath(QStringLiteral("IMG_0003 renamed.JPG"))));
    Loader loader;

    const ThumbnailImage image = wait(loader.loadImage(asset, 150));
    ASSERT_NE(image, nullptr);
    // The source is 300 pixels wide, so 150 is exactly half and no tolerance is needed.
    EXPECT_EQ(image->width, 150);
    EXPECT_EQ(loader.cachedImage(*asset, 150), image);
}

TEST(PhotoThumbnailLoader, SizesDecideBetweenTheCacheAndDirectRequests)
{
    CountingFolderReads reads;
    Loader loader(reads.readers());
    const auto asset = folderAsset("a", QStringLiteral("/x/a.jpg"));

    struct Case {
        double asked;
        double decodedAt;
        bool cached;
    };
    // 320 is the largest size kept in memory. 320.5 is already over it and is decoded unrounded
    // without being stored, although its key would truncate to 320. 5000 is decoded at 1024 and 0
    // at 1.
    const Case cases[] = {
        {0.0, 1.0, true}, {320.0, 320.0, true}, {320.5, 320.5, false}, {5000.0, 1024.0, false}, {512.0, 512.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        // Each case has to start with a miss, otherwise a picture left by the case before could be
        // counted as its own.
        loader.clearMemoryCache();
        const std::size_t before = reads.count();
        ASSERT_NE(wait(loader.loadImage(asset, c.asked)), nullptr);
        ASSERT_EQ(reads.count(), before + 1);
        EXPECT_DOUBLE_EQ(reads.sizes.back(), c.decodedAt);
        EXPECT_EQ(loader.cachedImage(*asset, c.asked) != nullptr, c.cached);
        // A cached size is served from memory the second time.
        ASSERT_NE(wait(loader.loadImage(asset, c.asked)), nullptr);
        // A cached size needs one read for the two loads, a direct size needs two.
        EXPECT_EQ(reads.count(), before + (c.cached ? 1 : 2));
    }
    const ThumbnailImage smallest = wait(loader.loadImage(asset, 0));
    EXPECT_EQ(smallest, loader.cachedImage(*asset, 1));
    EXPECT_EQ(loader.cachedKeys(), std::vector<std::string>{"a-1"});

    // Direct requests never touch the cache, whatever their size.
    loader.clearMemoryCache();
    ASSERT_NE(wait(loader.requestImage(asset, 100, false)), nullptr);
    EXPECT_TRUE(loader.cachedKeys().empty());
    // No key can be formed from a size that is not a number.
    const std::size_t before = reads.count();
    EXPECT_EQ(wait(loader.requestImage(asset, std::nan(""), true)), nullptr);
    EXPECT_EQ(wait(loader.loadImage(asset, std::nan(""))), nullptr);
    EXPECT_EQ(loader.cachedImage(*asset, std::nan("")), nullptr);
    EXPECT_EQ(reads.count(), before);
}

TEST(PhotoThumbnailLoader, KeepsTheMostRecentlyUsed120Images)
{
    CountingFolderReads reads;
    Loader loader(reads.readers());
    std::vector<std::shared_ptr<FolderDedupAsset>> assets;
    // Makes 122 photos, p0 to p121: enough to fill the cache of 120 and push out two more. They
    // share a path, so only the URI separates their keys.
    for (int i = 0; i <= 121; ++i)
        assets.push_back(folderAsset("p" + std::to_string(i), QStringLiteral("/x/p.jpg")));

    for (int i = 0; i < 120; ++i)
        ASSERT_NE(wait(loader.loadImage(assets[i], 200)), nullptr);
    EXPECT_EQ(loader.cachedKeys().size(), 120u);
    // A lookup touches p0, so p1 is the oldest when p120 arrives.
    EXPECT_NE(loader.cachedImage(*assets[0], 200), nullptr);
    ASSERT_NE(wait(loader.loadImage(assets[120], 200)), nullptr);
    EXPECT_EQ(loader.cachedKeys().size(), 120u);
    EXPECT_NE(loader.cachedImage(*assets[0], 200), nullptr);
    EXPECT_EQ(loader.cachedImage(*assets[1], 200), nullptr);
    // This lookup refreshes p2 as well, which leaves p3 and then p4 as the oldest entries for the
    // next step.
    EXPECT_NE(loader.cachedImage(*assets[2], 200), nullptr);
    // A load from memory touches too: p3 survives the next store, p4 goes.
    const std::size_t before = reads.count();
    ASSERT_NE(wait(loader.loadImage(assets[3], 200)), nullptr);
    EXPECT_EQ(reads.count(), before);
    // The keys run from the least to the most recently used, so the last one is the entry touched
    // last.
    EXPECT_EQ(loader.cachedKeys().back(), "p3-200");
    ASSERT_NE(wait(loader.loadImage(assets[121], 200)), nullptr);
    EXPECT_NE(loader.cachedImage(*assets[3], 200), nullptr);
    EXPECT_EQ(loader.cachedImage(*assets[4], 200), nullptr);
    // Storing p121 put it at the end, and the lookup of p3 then moved p3 behind it. The miss on p4
    // changes nothing.
    EXPECT_EQ(loader.cachedKeys().back(), "p3-200");
}

TEST(PhotoThumbnailLoader, EvictsEverySizeOfOnePhotoAndNothingElse)
{
    CountingFolderReads reads;
    Loader loader(reads.readers());
    const auto a = folderAsset("a", QStringLiteral("/x/a.jpg"));
    const auto ab = folderAsset("a-b", QStringLiteral("/x/ab.jpg"));
    const auto c = folderAsset("c", QStringLiteral("/x/c.jpg"));
    for (const auto& asset : {a, ab, c})
        for (double size : {100.0, 200.0, 320.0})
            ASSERT_NE(wait(loader.loadImage(asset, size)), nullptr);

    // The key "a-b-100" also begins with "a-", so matching by prefix alone would remove the second
    // photo too. The id has to match as a whole, and the six remaining keys keep their order.
    loader.evictImages("a");
    EXPECT_EQ(loader.cachedKeys(), (std::vector<std::string>{"a-b-100", "a-b-200", "a-b-320", "c-100", "c-200",
                                                             "c-320"}));
    for (double size : {100.0, 200.0, 320.0}) {
        EXPECT_EQ(loader.cachedImage(*a, size), nullptr);
        EXPECT_NE(loader.cachedImage(*ab, size), nullptr);
    }
    loader.evictImages("unknown");
    EXPECT_EQ(loader.cachedKeys().size(), 6u);
    loader.clearMemoryCache();
    EXPECT_TRUE(loader.cachedKeys().empty());
    EXPECT_EQ(loader.cachedImage(*c, 100), nullptr);
}

TEST(PhotoThumbnailLoader, ConcurrentRequestsForOneImageShareOneRead)
{
    CountingFolderReads reads;
    Loader loader(reads.readers());
    const auto asset = folderAsset("a", QStringLiteral("/x/a.jpg"));
    // A second object with the same URI shows that requests are shared by key and not by asset
    // pointer.
    const auto sameFile = folderAsset("a", QStringLiteral("/x/a.jpg"));

    reads.closeGate();
    // The load starts on the call, before anyone waits for it. With the gate closed it cannot
    // finish, so the second request is certain to find it in flight.
    auto first = loader.loadImage(asset, 200);
    auto second = loader.loadImage(sameFile, 200);
    EXPECT_EQ(loader.loadsInFlight(), 1u);
    reads.openGate();
    const ThumbnailImage one = wait(std::move(first));
    const ThumbnailImage two = wait(std::move(second));
    EXPECT_EQ(reads.count(), 1u);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one, two);
    EXPECT_EQ(loader.loadsInFlight(), 0u);

    // Direct requests share by size and quality; they never join a memory load.
    reads.closeGate();
    auto hq1 = loader.requestImage(asset, 512, true);
    // 512.5 is truncated to 512 in the request key, so this joins the request before it. Together
    // with the ordinary 512 and the ordinary 200 that makes three loads under way.
    auto hq2 = loader.requestImage(asset, 512.5, true);
    auto ui = loader.requestImage(asset, 512, false);
    auto cachedSize = loader.requestImage(asset, 200, false);
    EXPECT_EQ(loader.loadsInFlight(), 3u);
    reads.openGate();
    EXPECT_EQ(wait(std::move(hq1)), wait(std::move(hq2)));
    EXPECT_NE(wait(std::move(ui)), nullptr);
    EXPECT_NE(wait(std::move(cachedSize)), nullptr);
    // One read from the first half plus three here. The picture at 200 was already in memory, yet
    // the direct request read it again.
    EXPECT_EQ(reads.count(), 4u);
    EXPECT_EQ(loader.loadsInFlight(), 0u);
}

// A view's own loader can go while its reads are still decoding: the reads
// end without touching it, and whoever waits gets its picture.
TEST(PhotoThumbnailLoader, ALoaderGoneBeforeItsReadsEndLeavesNothingBehind)
{
    CountingFolderReads reads;
    auto loader = std::make_unique<Loader>(reads.readers());
    reads.closeGate();
    auto cached = loader->loadImage(folderAsset("a", QStringLiteral("/x/a.jpg")), 200);
    auto direct = loader->requestImage(folderAsset("b", QStringLiteral("/x/b.jpg")), 512, true);
    // Both reads must have reached the decoder before the loader goes, or the test would not cover
    // destruction in the middle of a read. They are counted before they wait at the gate.
    while (reads.count() < 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    loader.reset();
    reads.openGate();
    EXPECT_NE(wait(std::move(cached)), nullptr);
    EXPECT_NE(wait(std::move(direct)), nullptr);
}

TEST(PhotoThumbnailLoader, ALoadUnderWayStoresItsImageAfterAClearOrEviction)
{
    auto library = std::make_shared<FakeLibraryImages>();
    library->mode = FakeLibraryImages::Mode::keepHandler;
    // Only the image service is supplied, as this test loads no folder photo.
    Loader loader({library, {}, {}});
    const auto asset = libraryAsset("L1");

    for (int round = 0; round < 2; ++round) {
        auto load = loader.loadImage(asset, 160);
        // Handlers pile up over the rounds, so round 1 waits for a second one. The request may
        // reach the service from another thread, and each turn waits at most 10 ms for the pool.
        while (library->keptHandlers().size() < std::size_t(round + 1))
            platform::workerPool(platform::TaskPriority::utility).waitForDone(10);
        if (round == 0)
            loader.clearMemoryCache();
        else
            loader.evictImages("L1");
        const ThumbnailImage image = tinyImage();
        library->keptHandlers()[round](answer(image));
        EXPECT_EQ(wait(std::move(load)), image);
        EXPECT_EQ(loader.cachedImage(*asset, 160), image);
        // Without this the next round would be answered from memory and no new request would reach
        // the service.
        loader.clearMemoryCache();
    }
}

TEST(PhotoThumbnailLoader, LibraryPhotosGoThroughTheImageService)
{
    const ThumbnailImage degraded = tinyImage(1, 1);
    const ThumbnailImage final = tinyImage(4, 3);
    const ThumbnailImage later = tinyImage(8, 6);
    // The cancelled and the failed answer both carry a good picture, so a null result proves that
    // the flags are respected and not just a missing image.
    LibraryImageAnswer cancelled;
    cancelled.cancelled = true;
    cancelled.image = final;
    LibraryImageAnswer failed;
    failed.failed = true;
    failed.image = final;
    const LibraryImageAnswer empty;

    struct Case {
        const char* name;
        bool highQuality;
        std::vector<LibraryImageAnswer> script;
        FakeLibraryImages::Mode mode;
        ThumbnailImage expected;
    };
    // An ordinary load passes over degraded pictures and settles on the first other answer. A
    // cancelled or empty answer ends it even though a good picture follows. A high quality request
    // settles on its first answer, degraded or not. The last rows cover handlers that are never
    // given a usable answer and a service that throws.
    const std::vector<Case> cases = {
        {"opportunistic skips the degraded picture", false, {answer(degraded, true), answer(final)},
         FakeLibraryImages::Mode::answerAtOnce, final},
        {"high quality answers once", true, {answer(final), answer(later)}, FakeLibraryImages::Mode::answerAtOnce,
         final},
        {"high quality takes what comes first", true, {answer(degraded, true), answer(final)},
         FakeLibraryImages::Mode::answerAtOnce, degraded},
        {"cancelled", false, {cancelled, answer(final)}, FakeLibraryImages::Mode::answerAtOnce, nullptr},
        {"error", true, {failed}, FakeLibraryImages::Mode::answerAtOnce, nullptr},
        {"no image", false, {empty, answer(final)}, FakeLibraryImages::Mode::answerAtOnce, nullptr},
        {"only degraded pictures, then the handler is dropped", false, {answer(degraded, true)},
         FakeLibraryImages::Mode::answerAtOnce, nullptr},
        {"handler dropped unanswered", true, {}, FakeLibraryImages::Mode::dropHandler, nullptr},
        {"service throws", true, {}, FakeLibraryImages::Mode::throwError, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto library = std::make_shared<FakeLibraryImages>();
        library->script = c.script;
        library->mode = c.mode;
        Loader loader;
        loader.setLibraryImageService(library);
        const auto asset = libraryAsset("L1/001");
        // High quality cases use a direct request at 512, the others a load at 160, which is small
        // enough to be kept in memory.
        const double size = c.highQuality ? 512.0 : 160.0;
        const ThumbnailImage image = c.highQuality ? wait(loader.requestImage(asset, size, true))
                                                   : wait(loader.loadImage(asset, size));
        EXPECT_EQ(image, c.expected);
        const auto requests = library->requests();
        // One request also in the failing cases: the loader does not retry by itself.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].id, "L1/001");
        EXPECT_EQ(requests[0].targetSize, int(size));
        EXPECT_EQ(requests[0].options.deliveryMode,
                  c.highQuality ? LibraryImageRequestOptions::DeliveryMode::highQualityFormat
                                : LibraryImageRequestOptions::DeliveryMode::opportunistic);
        EXPECT_EQ(requests[0].options.resizeMode, LibraryImageRequestOptions::ResizeMode::fast);
        EXPECT_EQ(requests[0].options.contentMode, LibraryImageRequestOptions::ContentMode::aspectFill);
        EXPECT_TRUE(requests[0].options.networkAccessAllowed);
        // Only an ordinary load that produced a picture leaves a cache entry. Failures and direct
        // requests leave none.
        EXPECT_EQ(loader.cachedImage(*asset, size) != nullptr, !c.highQuality && c.expected != nullptr);
        // The entry for a load under way has to go on failure too, or a later request for the same
        // picture would join one that has already ended.
        EXPECT_EQ(loader.loadsInFlight(), 0u);
    }
}

TEST(PhotoThumbnailLoader, TwoViewsOfOneLibraryPhotoCauseOneRequest)
{
    auto library = std::make_shared<FakeLibraryImages>();
    library->mode = FakeLibraryImages::Mode::keepHandler;
    Loader loader;
    loader.setLibraryImageService(library);
    const auto asset = libraryAsset("L7");

    auto first = loader.loadImage(asset, 320);
    // The first request is still unanswered because its handler is kept, so this one has to join
    // it instead of asking the library again.
    auto second = loader.loadImage(asset, 320);
    while (library->keptHandlers().empty())
        platform::workerPool(platform::TaskPriority::utility).waitForDone(10);
    const ThumbnailImage image = tinyImage();
    // The library answers from its own thread, twice.
    platform::OwnThread([handler = library->keptHandlers()[0], image] {
        handler(answer(image));
        // The second answer brings a different picture and comes after the load is settled. It
        // must change neither what the waiting callers get nor what is cached.
        handler(answer(tinyImage()));
    }).join();
    EXPECT_EQ(wait(std::move(first)), image);
    EXPECT_EQ(wait(std::move(second)), image);
    EXPECT_EQ(library->requests().size(), 1u);
    EXPECT_EQ(loader.cachedImage(*asset, 320), image);
}

TEST(PhotoThumbnailLoader, WithoutALibraryLibraryPhotosGiveNothing)
{
    Loader loader;
    const auto asset = libraryAsset("L1");
    EXPECT_EQ(wait(loader.loadImage(asset, 100)), nullptr);
    EXPECT_EQ(wait(loader.requestImage(asset, 512, true)), nullptr);
    // A null asset is accepted and gives no picture, just like a library photo without an image
    // service.
    EXPECT_EQ(wait(loader.loadImage(nullptr, 100)), nullptr);
    EXPECT_TRUE(loader.cachedKeys().empty());
}

} // namespace
} // namespace pq::sources
