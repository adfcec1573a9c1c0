#include "ui/common/thumbnailimageprovider.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>

#include <QQuickImageResponse>
#include <QQuickTextureFactory>
#include <QTest>

#include "platform/core/executors.h"
#include "quicktestwindow.h"
#include "sources/contracts/folderdedupasset.h"
#include "sources/thumbnails/photothumbnailloader.h"
#include "support/eventually.h"

using pq::ui::ThumbnailImageProvider;

namespace {

// Folder photos whose pictures a test paints, counts and may hold back.
class Pictures {
public:
    // The loader gets two functions in place of real file access: the path is passed on unchecked
    // and the picture is painted by decode(). The second captures this, so the object must stay at
    // its address while loads can run.
    Pictures()
    {
        pq::sources::PhotoThumbnailLoader::Readers readers;
        readers.resolveFolderFile = [](const pq::sources::FolderDedupAsset& asset) -> std::optional<QString> {
            return asset.sourceFilePath();
        };
        readers.decodeFolderImage = [this](const QString& path, double maxPixelSize) { return decode(path, maxPixelSize); };
        m_loader = std::make_unique<pq::sources::PhotoThumbnailLoader>(std::move(readers));
    }

    // Releasing comes first: a worker still held in decode() would never return, and the wait for
    // the pools would never end. The wait then makes sure that no worker uses the mutex or the
    // condition variable after they are destroyed.
    ~Pictures()
    {
        release();
        pq::platform::waitForWorkerPools();
    }

    // A photo of `uri` whose file decodes to a solid picture, or to none.
    void add(const QString& uri, bool decodable = true)
    {
        pq::sources::FolderDedupAsset::Fields fields;
        fields.rootId = QStringLiteral("root");
        // decode() sees only the path, so the folder name tells it whether to succeed. The running
        // number keeps the paths of different photos apart: "/good/0", then "/good/1".
        fields.sourceFilePath = (decodable ? QStringLiteral("/good/") : QStringLiteral("/bad/")) + QString::number(m_assets.size());
        fields.fileReferenceURI = uri.toStdString();
        fields.fileName = QStringLiteral("photo.jpg");
        fields.pixelSize = {400, 300};
        m_assets[uri] = pq::sources::FolderDedupAsset::make(std::move(fields));
    }

    // Notes each URI before looking it up, so requests for unknown photos are recorded too. The
    // list has no lock, so the resolver must be called on the thread that reads resolved().
    ThumbnailImageProvider::AssetResolver resolver()
    {
        return [this](const QString& uri) -> std::shared_ptr<pq::sources::DedupAsset> {
            m_resolved.append(uri);
            const auto it = m_assets.find(uri);
            return it == m_assets.end() ? nullptr : it->second;
        };
    }
    // The provider uses this object's loader and list of photos, so Pictures has to outlive it;
    // the tests declare it first for that reason.
    ThumbnailImageProvider provider() { return ThumbnailImageProvider(*m_loader, resolver()); }

    // Has to be called before the request it is meant to stop, since a decode already past its
    // wait is not held.
    void hold()
    {
        std::lock_guard lock(m_mutex);
        m_held = true;
    }
    void release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_held = false;
        }
        // Wakes all waiting workers, not one, because several decodes may be held at once.
        m_released.notify_all();
    }

    int decodes() const { return m_decodes; }
    const QStringList& resolved() const { return m_resolved; }
    pq::sources::PhotoThumbnailLoader& loader() { return *m_loader; }

private:
    // Must run off the test's thread: while held it blocks until release(), which the test itself
    // calls.
    pq::sources::ThumbnailImage decode(const QString& path, double maxPixelSize)
    {
        // Counted before the wait, so a count of 1 tells a test that the load has started and, if
        // held, cannot finish yet.
        ++m_decodes;
        std::unique_lock lock(m_mutex);
        // The condition lets an unheld decode pass at once and sends a worker that wakes without a
        // release back to waiting.
        m_released.wait(lock, [this] { return !m_held; });
        if (path.startsWith(QLatin1String("/bad/")))
            return nullptr;
        auto bitmap = std::make_shared<pq::vision::Bitmap>();
        bitmap->width = int(maxPixelSize);
        // Keeps the 4 to 3 shape of the photo: a size of 120 gives 120 by 90, or 32400 bytes of
        // RGB.
        bitmap->height = int(maxPixelSize) * 3 / 4;
        bitmap->rgb.assign(std::size_t(bitmap->width) * bitmap->height * 3, 0);
        for (std::size_t i = 0; i < bitmap->rgb.size(); i += 3) {
            bitmap->rgb[i] = 200;
            bitmap->rgb[i + 1] = 100;
            bitmap->rgb[i + 2] = 50;
        }
        return bitmap;
    }

    std::unique_ptr<pq::sources::PhotoThumbnailLoader> m_loader;
    std::map<QString, std::shared_ptr<pq::sources::DedupAsset>> m_assets;
    QStringList m_resolved;
    // Atomic because workers raise it while the test polls it.
    std::atomic<int> m_decodes{0};
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_held = false;
};

// Long enough for a decode in a sanitizer build on a busy machine; a
// response that finishes returns at once.
constexpr int kFinishWithinMs = 30000;

// Counts a response's finished(), which may come from a worker thread while
// the test reads the count on the main thread.
class FinishCount {
public:
    explicit FinishCount(QQuickImageResponse* response)
    {
        // A direct connection counts inside the emitting call, on whichever thread that is. A
        // queued one would count only once events are processed, and the cancel test expects the
        // count right after cancel(). The lambda keeps this pointer, so the object must not move
        // or die before the response.
        QObject::connect(response, &QQuickImageResponse::finished, response, [this] { ++m_count; },
                         Qt::DirectConnection);
    }
    int size() const { return m_count.load(); }
    // Whether it has finished within the time, processing events meanwhile.
    bool wait(int milliseconds)
    {
        return QTest::qWaitFor([this] { return m_count.load() > 0; }, milliseconds);
    }

private:
    std::atomic<int> m_count{0};
};

// A response as the engine holds one: it watches finished() and deletes the
// response after it.
struct Watched {
    // The count starts only here, so a finished() emitted before the provider returned the
    // response would be missed.
    explicit Watched(QQuickImageResponse* r) : response(r), finished(r) {}
    // The body runs before the members are destroyed, so the response is gone before the counter
    // its signal writes to.
    ~Watched() { delete response; }

    QImage image() const
    {
        // The caller owns the factory. None at all becomes a null image, which is how the cancel
        // test sees that the picture was dropped.
        std::unique_ptr<QQuickTextureFactory> factory(response->textureFactory());
        return factory ? factory->image() : QImage();
    }

    QQuickImageResponse* response;
    FinishCount finished;
};

std::unique_ptr<Watched> request(ThumbnailImageProvider& provider, const QString& uri, int size = 120)
{
    // The engine hands a provider only the part of the URL after its name, so the prefix is cut
    // off here: what remains is the size, a slash and the encoded URI.
    const QString id = ThumbnailImageProvider::sourceUrl(uri, size).mid(QStringLiteral("image://thumbnail/").size());
    return std::make_unique<Watched>(provider.requestImageResponse(id, QSize()));
}

} // namespace

TEST(ThumbnailImageProvider, ParsesTheSizeAndTheEncodedUri)
{
    struct Case {
        const char* id;
        int size;
        const char* uri;
    };
    // The size ends at the first slash and the rest is decoded once, so "100%25%20sure" becomes
    // "100% sure". Later slashes belong to the URI, as the last row shows.
    const Case cases[] = {
        {"120/file%3A%2F%2F%2Fhome%2Fme%2Fa%20b.jpg", 120, "file:///home/me/a b.jpg"},
        {"48/photos%3A%2F%2Fasset%2FABC%2FL0%2F001", 48, "photos://asset/ABC/L0/001"},
        {"320/100%25%20sure%3F%23x%7Cy", 320, "100% sure?#x|y"},
        {"64/already decoded/with slash", 64, "already decoded/with slash"},
    };
    for (const Case& c : cases) {
        const auto request = ThumbnailImageProvider::parseId(QString::fromUtf8(c.id));
        ASSERT_TRUE(request.has_value()) << c.id;
        EXPECT_EQ(request->pixelSize, c.size) << c.id;
        EXPECT_EQ(request->uri, QString::fromUtf8(c.uri)) << c.id;
    }
    // Refused are a missing slash, an empty URI, and a size that is missing, zero, negative or no
    // number.
    for (const char* bad : {"", "120", "120/", "/uri", "0/uri", "-5/uri", "big/uri"})
        EXPECT_FALSE(ThumbnailImageProvider::parseId(QString::fromLatin1(bad)).has_value()) << bad;
}

TEST(ThumbnailImageProvider, SourceUrlsSurviveEveryCharacter)
{
    const QString uri = QStringLiteral("file:///home/me/Ferien 2024/100%/a#b?c=d&e|f/Ünïcødé 📷.jpg");
    // The literal percent sign is the hard part: it must be encoded itself, or decoding would take
    // it and what follows for an escape.
    const QString url = ThumbnailImageProvider::sourceUrl(uri, 240);
    ASSERT_TRUE(url.startsWith(QLatin1String("image://thumbnail/240/")));
    const auto request = ThumbnailImageProvider::parseId(url.mid(QStringLiteral("image://thumbnail/").size()));
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->uri, uri);
    EXPECT_EQ(request->pixelSize, 240);
}

TEST(ThumbnailImageProvider, APhotoFinishesOnceWithItsPicture)
{
    Pictures pictures;
    pictures.add(QStringLiteral("photo:1"));
    ThumbnailImageProvider provider = pictures.provider();
    auto watched = request(provider, QStringLiteral("photo:1"), 120);
    ASSERT_TRUE(watched->finished.wait(kFinishWithinMs));
    const QImage image = watched->image();
    EXPECT_TRUE(watched->response->errorString().isEmpty());
    ASSERT_EQ(image.size(), QSize(120, 90));
    EXPECT_EQ(image.pixelColor(10, 10), QColor(200, 100, 50));
    // Gives a second, queued finished() the chance to arrive before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(watched->finished.size(), 1);
}

// A photo that left the scope between its tile's request and the answer
// (a commit, the file manager) is no fault either: nothing to log, no load.
TEST(ThumbnailImageProvider, APhotoGoneBeforeTheAnswerIsAnsweredWithNoPictureWithoutALoad)
{
    Pictures pictures;
    ThumbnailImageProvider provider = pictures.provider();
    auto watched = request(provider, QStringLiteral("photo:missing"));
    ASSERT_TRUE(watched->finished.wait(kFinishWithinMs));
    EXPECT_TRUE(watched->response->errorString().isEmpty());
    EXPECT_EQ(watched->image().size(), QSize(ThumbnailImageProvider::noPictureSize, ThumbnailImageProvider::noPictureSize));
    EXPECT_EQ(watched->image().pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(pictures.resolved(), QStringList{QStringLiteral("photo:missing")});
    // The resolver was asked once and found nothing, so the answer came without starting a decode.
    EXPECT_EQ(pictures.decodes(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(watched->finished.size(), 1);
}

TEST(ThumbnailImageProvider, AMalformedIdEndsInAnError)
{
    Pictures pictures;
    ThumbnailImageProvider provider = pictures.provider();
    Watched watched(provider.requestImageResponse(QStringLiteral("not-a-size/x"), QSize()));
    ASSERT_TRUE(watched.finished.wait(kFinishWithinMs));
    EXPECT_FALSE(watched.response->errorString().isEmpty());
    // The id is refused while parsing, before a photo is looked up. Unlike a missing photo, this
    // is reported as an error.
    EXPECT_TRUE(pictures.resolved().isEmpty());
}

TEST(ThumbnailImageProvider, APhotoWithoutAPictureIsAnsweredWithOneTransparentPixel)
{
    // A damaged file is no fault of the program: no error (which the view
    // would log), a picture the view knows as none.
    Pictures pictures;
    pictures.add(QStringLiteral("photo:broken"), false);
    ThumbnailImageProvider provider = pictures.provider();
    auto watched = request(provider, QStringLiteral("photo:broken"));
    ASSERT_TRUE(watched->finished.wait(kFinishWithinMs));
    EXPECT_TRUE(watched->response->errorString().isEmpty());
    const QImage image = watched->image();
    ASSERT_EQ(image.size(), QSize(ThumbnailImageProvider::noPictureSize, ThumbnailImageProvider::noPictureSize));
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
    // The decode was really tried and gave nothing; a photo that is gone gives the same
    // transparent picture with no decode at all.
    EXPECT_EQ(pictures.decodes(), 1);
}

TEST(ThumbnailImageProvider, CancelMidLoadFinishesOnceAndDropsThePicture)
{
    Pictures pictures;
    pictures.add(QStringLiteral("photo:1"));
    ThumbnailImageProvider provider = pictures.provider();
    // Held before the request, or the decode might be over before cancel() is reached.
    pictures.hold();
    auto watched = request(provider, QStringLiteral("photo:1"));
    PQ_ASSERT_EVENTUALLY_EQ(pictures.decodes(), 1);
    watched->response->cancel();
    // Cancelling finishes the response at once, while the worker is still held in decode().
    EXPECT_EQ(watched->finished.size(), 1);
    pictures.release();
    // The late result gets every chance to arrive: the load ends, the workers become idle and
    // queued events are delivered. Only then do the unchanged count and the null image mean
    // something.
    PQ_ASSERT_EVENTUALLY_EQ(pictures.loader().loadsInFlight(), std::size_t(0));
    pq::platform::waitForWorkerPools();
    QCoreApplication::processEvents();
    EXPECT_EQ(watched->finished.size(), 1);
    EXPECT_TRUE(watched->image().isNull());
}

TEST(ThumbnailImageProvider, AResponseDeletedMidLoadIsLeftAlone)
{
    Pictures pictures;
    pictures.add(QStringLiteral("photo:1"));
    ThumbnailImageProvider provider = pictures.provider();
    pictures.hold();
    auto watched = request(provider, QStringLiteral("photo:1"));
    PQ_ASSERT_EVENTUALLY_EQ(pictures.decodes(), 1);
    // Deletes the response while its decode is held, so the result arrives for an object that no
    // longer exists. Nothing is left to count afterwards: the test passes by reaching its end, and
    // a use of the deleted response could only show as a crash or a sanitizer report.
    watched.reset();
    pictures.release();
    PQ_ASSERT_EVENTUALLY_EQ(pictures.loader().loadsInFlight(), std::size_t(0));
    pq::platform::waitForWorkerPools();
    QCoreApplication::processEvents();
}

TEST(ThumbnailImageProvider, OneUriAskedTwiceLoadsOnceAndFinishesEachOnce)
{
    Pictures pictures;
    pictures.add(QStringLiteral("photo:1"));
    ThumbnailImageProvider provider = pictures.provider();
    pictures.hold();
    auto first = request(provider, QStringLiteral("photo:1"));
    auto second = request(provider, QStringLiteral("photo:1"));
    // Both requests must have reached the resolver while the first decode is held. Released
    // earlier, the first load could be over before the second request, and the test would no
    // longer show two requests sharing a running load.
    PQ_ASSERT_EVENTUALLY_EQ(pictures.resolved().size(), 2);
    pictures.release();
    PQ_ASSERT_EVENTUALLY_EQ(first->finished.size(), 1);
    PQ_ASSERT_EVENTUALLY_EQ(second->finished.size(), 1);
    pq::platform::waitForWorkerPools();
    QCoreApplication::processEvents();
    EXPECT_EQ(first->finished.size(), 1);
    EXPECT_EQ(second->finished.size(), 1);
    // One decode served both responses, yet each has its own finished() and its own picture.
    EXPECT_EQ(pictures.decodes(), 1);
    EXPECT_EQ(first->image().size(), QSize(120, 90));
    EXPECT_EQ(second->image().size(), QSize(120, 90));
}

class ThumbnailInQml : public pq::test::QmlFixture {};

TEST_F(ThumbnailInQml, AnImageFindsItsPhotoByTheUriItEncoded)
{
    Pictures pictures;
    const QString uri = QStringLiteral("file:///home/me/Ferien 2024/100%/a#b?c|d/Ünï 📷.jpg");
    pictures.add(uri);
    // A separate engine, because the fixture installed the services in its own during SetUp,
    // before a thumbnail source was set. Here the source is set first and the services are
    // installed after it.
    QQmlEngine qml;
    services().setThumbnailSource(pictures.loader(), pictures.resolver());
    services().install(qml);
    QQmlComponent component(&qml);
    component.setData(R"(
import QtQuick
Image {
    required property string uri
    source: "image://thumbnail/120/" + encodeURIComponent(uri)
}
)", QUrl(QStringLiteral("qrc:/test/thumbnail.qml")));
    // The uri property is required, so it has to be given at creation; a plain create() would
    // fail.
    std::unique_ptr<QObject> image(component.createWithInitialProperties({{QStringLiteral("uri"), uri}}));
    ASSERT_TRUE(image) << component.errorString().toStdString();
    // Image.Ready is 1, Image.Error 3.
    PQ_ASSERT_EVENTUALLY(image->property("status").toInt() != 2 && image->property("status").toInt() != 0);
    // The wait above ends at any status other than 0 (no source) and 2 (loading), so a failed load
    // is reported here at once and not as a timeout.
    EXPECT_EQ(image->property("status").toInt(), 1);
    // The URI was encoded by JavaScript's encodeURIComponent and not by sourceUrl(), so this shows
    // that parsing restores that form exactly as well.
    EXPECT_EQ(pictures.resolved(), QStringList{uri});
    EXPECT_EQ(image->property("implicitWidth").toReal(), 120.0);
}
