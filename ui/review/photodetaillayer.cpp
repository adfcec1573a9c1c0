#include "ui/review/photodetaillayer.h"

#include <algorithm>
#include <cmath>

#include <QCoreApplication>
#include <QQuickWindow>
#include <QSGImageNode>

#include "platform/core/executors.h"
#include "sources/thumbnails/photothumbnailloader.h"

namespace pq::ui::review {

namespace {

// At or below it the photo counts as fitted (as the zoom has it).
constexpr double fittedScale = 1.02;
// The first picture holds enough when it gives this much of what the view
// draws.
constexpr double enoughFraction = 0.9;
// The part in view grows by this fraction of its size on each side, so
// that a little panning needs no new load.
constexpr double margin = 0.2;
constexpr int defaultSettleMs = 150;

QImage imageOf(const vision::Bitmap& bitmap)
{
    if (bitmap.isEmpty())
        return {};
    return QImage(bitmap.rgb.data(), bitmap.width, bitmap.height, bitmap.width * 3, QImage::Format_RGB888).copy();
}

} // namespace

std::optional<PhotoDetailLayer::Request> PhotoDetailLayer::requestFor(QSizeF view, QRectF picture, double scale,
                                                                       QSizeF offset, QSize baseImage,
                                                                       double devicePixelRatio)
{
    if (scale <= fittedScale || view.width() <= 1 || view.height() <= 1 || picture.width() <= 0
        || picture.height() <= 0)
        return std::nullopt;
    // The view shows the pane scaled about its centre and moved by the
    // offset: a view point v shows the pane point c + (v - c - offset) / s.
    const double cx = view.width() / 2;
    const double cy = view.height() / 2;
    const QRectF inView(QPointF(cx + (0 - cx - offset.width()) / scale, cy + (0 - cy - offset.height()) / scale),
                        QPointF(cx + (view.width() - cx - offset.width()) / scale,
                                cy + (view.height() - cy - offset.height()) / scale));
    const QRectF seen = inView.intersected(picture);
    if (seen.isEmpty())
        return std::nullopt;
    const QRectF wanted =
        seen.adjusted(-margin * seen.width(), -margin * seen.height(), margin * seen.width(), margin * seen.height())
            .intersected(picture);
    const double ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    const double drawnWidth = wanted.width() * scale * ratio;
    const double drawnHeight = wanted.height() * scale * ratio;
    const QRectF region((wanted.x() - picture.x()) / picture.width(), (wanted.y() - picture.y()) / picture.height(),
                        wanted.width() / picture.width(), wanted.height() / picture.height());
    if (!baseImage.isEmpty() && baseImage.width() * region.width() >= enoughFraction * drawnWidth
        && baseImage.height() * region.height() >= enoughFraction * drawnHeight)
        return std::nullopt;
    return Request{region, wanted, int(std::ceil(std::max(drawnWidth, drawnHeight)))};
}

PhotoDetailLayer::PhotoDetailLayer(QQuickItem* parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
    setAcceptedMouseButtons(Qt::NoButton);
    setVisible(false);
    m_settle.setSingleShot(true);
    m_settle.setInterval(defaultSettleMs);
    connect(&m_settle, &QTimer::timeout, this, &PhotoDetailLayer::startLoad);
}

PhotoDetailLayer::~PhotoDetailLayer()
{
    cancelLoad();
}

void PhotoDetailLayer::setModel(StackCompareModel* model)
{
    if (m_model == model)
        return;
    disconnect(m_scaleConnection);
    disconnect(m_offsetConnection);
    m_model = model;
    if (model) {
        const StackCompareZoom* zoom = model->zoom();
        m_scaleConnection = connect(zoom, &StackCompareZoom::scaleChanged, this, &PhotoDetailLayer::zoomChanged);
        m_offsetConnection = connect(zoom, &StackCompareZoom::offsetChanged, this, &PhotoDetailLayer::zoomChanged);
    }
    Q_EMIT inputsChanged();
    photoChanged();
}

void PhotoDetailLayer::setUri(const QString& uri)
{
    if (m_uri == uri)
        return;
    m_uri = uri;
    Q_EMIT inputsChanged();
    photoChanged();
}

void PhotoDetailLayer::setViewSize(QSizeF size)
{
    if (m_viewSize == size)
        return;
    m_viewSize = size;
    Q_EMIT inputsChanged();
    zoomChanged();
}

void PhotoDetailLayer::setPictureRect(QRectF rect)
{
    if (m_pictureRect == rect)
        return;
    m_pictureRect = rect;
    Q_EMIT inputsChanged();
    // The detail stands where the picture was: a new place needs a new one.
    dropDetail();
    zoomChanged();
}

void PhotoDetailLayer::setBaseImageSize(QSize size)
{
    if (m_baseImageSize == size)
        return;
    m_baseImageSize = size;
    Q_EMIT inputsChanged();
    zoomChanged();
}

void PhotoDetailLayer::setSettleMs(int ms)
{
    ms = std::max(ms, 0);
    if (m_settle.interval() == ms)
        return;
    m_settle.setInterval(ms);
    Q_EMIT inputsChanged();
}

double PhotoDetailLayer::effectiveWidth() const
{
    if (!m_shown || m_image.isNull() || m_shown->region.width() <= 0)
        return 0;
    return m_image.width() / m_shown->region.width();
}

void PhotoDetailLayer::photoChanged()
{
    cancelLoad();
    dropDetail();
    zoomChanged();
}

void PhotoDetailLayer::zoomChanged()
{
    cancelLoad();
    // Back at the fit the first picture is all there is to see.
    if (!m_model || m_model->zoom()->scale() <= fittedScale) {
        m_settle.stop();
        dropDetail();
        return;
    }
    m_settle.start();
}

void PhotoDetailLayer::cancelLoad()
{
    if (!m_loading)
        return;
    m_loading->store(true);
    m_loading.reset();
    m_pending.reset();
    ++m_generation;
    Q_EMIT loadingChanged();
}

void PhotoDetailLayer::dropDetail()
{
    if (!m_shown && m_image.isNull())
        return;
    m_shown.reset();
    m_image = QImage();
    m_imageChanged = true;
    setVisible(false);
    update();
    Q_EMIT detailChanged();
}

void PhotoDetailLayer::startLoad()
{
    cancelLoad();
    if (!m_model || m_uri.isEmpty())
        return;
    const double ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const StackCompareZoom* zoom = m_model->zoom();
    const std::optional<Request> request =
        requestFor(m_viewSize, m_pictureRect, zoom->scale(), zoom->offset(), m_baseImageSize, ratio);
    if (!request) {
        dropDetail();
        return;
    }
    if (m_shown && *m_shown == *request)
        return;
    const std::string uri = m_uri.toStdString();
    const auto& members = m_model->members();
    const auto member = std::find_if(members.begin(), members.end(),
                                     [&](const sources::DedupAssetRef& photo) { return photo->uri() == uri; });
    if (member == members.end())
        return;
    const QRectF& r = request->region;
    sources::PhotoThumbnailLoader::RegionReader read = sources::PhotoThumbnailLoader::shared().regionReader(
        *member, r.x(), r.y(), r.width(), r.height(), request->maxPixelSize);
    if (!read)
        return;

    auto stop = std::make_shared<std::atomic<bool>>(false);
    m_loading = stop;
    m_pending = request;
    const std::uint64_t generation = ++m_generation;
    Q_EMIT loadingChanged();
    const QPointer<PhotoDetailLayer> self(this);
    platform::startOnPool(
        platform::workerPool(platform::TaskPriority::userInitiated),
        [self, read = std::move(read), stop, wanted = *request, generation] {
            if (stop->load())
                return;
            const sources::ThumbnailImage bitmap = read();
            QImage image = bitmap ? imageOf(*bitmap) : QImage();
            if (stop->load())
                return;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, image = std::move(image), wanted, generation] {
                    if (!self || generation != self->m_generation || !self->m_loading)
                        return;
                    self->m_loading.reset();
                    self->m_pending.reset();
                    if (image.isNull()) {
                        Q_EMIT self->loadingChanged();
                        return;
                    }
                    self->m_shown = wanted;
                    self->m_image = image;
                    self->m_imageChanged = true;
                    self->place();
                    Q_EMIT self->loadingChanged();
                    Q_EMIT self->detailChanged();
                },
                Qt::QueuedConnection);
        });
}

void PhotoDetailLayer::place()
{
    if (!m_shown) {
        setVisible(false);
        return;
    }
    setX(m_shown->paneRect.x());
    setY(m_shown->paneRect.y());
    setWidth(m_shown->paneRect.width());
    setHeight(m_shown->paneRect.height());
    setVisible(true);
    update();
}

QSGNode* PhotoDetailLayer::updatePaintNode(QSGNode* node, UpdatePaintNodeData*)
{
    if (m_image.isNull() || !window()) {
        delete node;
        return nullptr;
    }
    auto* image = static_cast<QSGImageNode*>(node);
    if (!image) {
        image = window()->createImageNode();
        image->setOwnsTexture(true);
        image->setFiltering(QSGTexture::Linear);
        m_imageChanged = true;
    }
    if (m_imageChanged) {
        image->setTexture(window()->createTextureFromImage(m_image));
        m_imageChanged = false;
    }
    image->setRect(boundingRect());
    return image;
}

} // namespace pq::ui::review
