#include "ui/common/thumbnailimageprovider.h"

#include <atomic>
#include <mutex>

#include <QImage>
#include <QUrl>

#include "platform/core/executors.h"
#include "platform/core/mainthread.h"
#include "sources/thumbnails/photothumbnailloader.h"

namespace pq::ui {

struct ThumbnailImageProvider::Shared {
    sources::PhotoThumbnailLoader* loader = nullptr;
    AssetResolver resolver;
};

namespace {

class ThumbnailResponse;

// What a response and the work for it share. The work may outlive the
// response (the engine deletes a response once it finished), so it reaches
// the response only through here, under the lock.
struct ResponseState {
    // Recursive: a receiver of finished() on the emitting thread may read
    // the result back at once.
    std::recursive_mutex mutex;
    ThumbnailResponse* response = nullptr;
    bool finished = false;
    std::atomic<bool> cancelled{false};
    QImage image;
    QString error;
};

class ThumbnailResponse final : public QQuickImageResponse {
public:
    ThumbnailResponse()
        : m_state(std::make_shared<ResponseState>())
    {
        m_state->response = this;
    }

    ~ThumbnailResponse() override
    {
        std::lock_guard lock(m_state->mutex);
        m_state->response = nullptr;
    }

    const std::shared_ptr<ResponseState>& state() const { return m_state; }

    QQuickTextureFactory* textureFactory() const override
    {
        std::lock_guard lock(m_state->mutex);
        return QQuickTextureFactory::textureFactoryForImage(m_state->image);
    }

    QString errorString() const override
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->error;
    }

    void cancel() override
    {
        m_state->cancelled = true;
        finish(m_state, {}, QStringLiteral("Cancelled"));
    }

    // Records the result and emits finished(), the first time only and only
    // while the response exists.
    static void finish(const std::shared_ptr<ResponseState>& state, QImage image, QString error)
    {
        std::lock_guard lock(state->mutex);
        if (state->finished || !state->response)
            return;
        state->finished = true;
        state->image = std::move(image);
        state->error = std::move(error);
        Q_EMIT state->response->finished();
    }

private:
    std::shared_ptr<ResponseState> m_state;
};

// One transparent pixel block: the view shows its placeholder.
QImage noPicture()
{
    QImage none(ThumbnailImageProvider::noPictureSize, ThumbnailImageProvider::noPictureSize,
                QImage::Format_ARGB32_Premultiplied);
    none.fill(Qt::transparent);
    return none;
}

QImage toImage(const vision::Bitmap& bitmap)
{
    const QImage view(bitmap.rgb.data(), bitmap.width, bitmap.height, bitmap.width * 3, QImage::Format_RGB888);
    return view.convertToFormat(QImage::Format_RGB32);
}

QCoro::Task<> load(std::shared_ptr<ThumbnailImageProvider::Shared> shared, std::shared_ptr<ResponseState> state,
                   std::shared_ptr<sources::DedupAsset> asset, int pixelSize)
{
    const sources::ThumbnailImage picture = co_await shared->loader->loadImage(asset, pixelSize);
    if (state->cancelled)
        co_return;
    if (!picture || picture->isEmpty()) {
        ThumbnailResponse::finish(state, noPicture(), {});
        co_return;
    }
    platform::runDetached(platform::TaskPriority::userInitiated, [state, picture] {
        if (state->cancelled)
            return;
        ThumbnailResponse::finish(state, toImage(*picture), {});
    });
}

} // namespace

ThumbnailImageProvider::ThumbnailImageProvider(sources::PhotoThumbnailLoader& loader, AssetResolver resolver)
    : m_shared(std::make_shared<Shared>(Shared{&loader, std::move(resolver)}))
{
}

ThumbnailImageProvider::~ThumbnailImageProvider() = default;

QQuickImageResponse* ThumbnailImageProvider::requestImageResponse(const QString& id, const QSize&)
{
    auto* response = new ThumbnailResponse;
    // Even an answer known at once goes through the main thread: the engine
    // connects to finished() only after this returns.
    platform::postToMainThread([shared = m_shared, state = response->state(), request = parseId(id), id] {
        if (state->cancelled)
            return;
        if (!request) {
            ThumbnailResponse::finish(state, {}, QStringLiteral("Not a thumbnail id: %1").arg(id));
            return;
        }
        auto asset = shared->resolver ? shared->resolver(request->uri) : nullptr;
        if (!asset) {
            // The photo left the scope after its tile asked (a commit, the
            // file manager): no fault to log, a picture the view knows as none.
            ThumbnailResponse::finish(state, noPicture(), {});
            return;
        }
        platform::spawn(load(shared, state, std::move(asset), request->pixelSize), "thumbnail");
    });
    return response;
}

QString ThumbnailImageProvider::sourceUrl(const QString& uri, int pixelSize)
{
    // The characters encodeURIComponent leaves alone.
    const QByteArray encoded = QUrl::toPercentEncoding(uri, "!'()*");
    return QStringLiteral("image://%1/%2/%3").arg(QLatin1String(providerId)).arg(pixelSize).arg(QString::fromLatin1(encoded));
}

std::optional<ThumbnailImageProvider::Request> ThumbnailImageProvider::parseId(const QString& id)
{
    const qsizetype slash = id.indexOf(QLatin1Char('/'));
    if (slash <= 0)
        return std::nullopt;
    bool ok = false;
    const int size = id.left(slash).toInt(&ok);
    if (!ok || size <= 0)
        return std::nullopt;
    const QString uri = QUrl::fromPercentEncoding(id.mid(slash + 1).toUtf8());
    if (uri.isEmpty())
        return std::nullopt;
    return Request{size, uri};
}

} // namespace pq::ui
