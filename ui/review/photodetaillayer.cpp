#include "ui/review/photodetaillayer.h"

#include <algorithm>
#include <cmath>

#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGImageNode>

#include "sources/thumbnails/photothumbnailloader.h"
#include "ui/common/commonservices.h"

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
// How far from a whole number of device pixels per photo pixel a zoom may
// be and still be drawn pixel for pixel: a thousandth, less than a pixel
// across the part the detail holds.
constexpr double wholeZoomTolerance = 1e-3;

QImage imageOf(const vision::Bitmap& bitmap)
{
    if (bitmap.isEmpty())
        return {};
    return QImage(bitmap.rgb.data(), bitmap.width, bitmap.height, bitmap.width * 3, QImage::Format_RGB888).copy();
}

} // namespace

std::optional<PhotoDetailLayer::Request> PhotoDetailLayer::requestFor(QSizeF view, QRectF picture, double scale,
                                                                       QSizeF offset, QSize baseImage,
                                                                       double devicePixelRatio, QSize photoPixels)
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
    if (photoPixels.width() > 0 && photoPixels.height() > 0) {
        // Device pixels per photo pixel, along the long sides.
        const double pictureLong = std::max(picture.width(), picture.height());
        const double photoLong = std::max(photoPixels.width(), photoPixels.height());
        if (wholeZoom(scale * ratio * pictureLong / photoLong) > 0) {
            // The whole photo pixels the wanted part touches, read as the
            // file has them: the screen then shows those pixels unresampled.
            const double across = picture.width() / photoPixels.width();
            const double down = picture.height() / photoPixels.height();
            const int left = std::clamp(int(std::floor((wanted.left() - picture.x()) / across)), 0, photoPixels.width() - 1);
            const int top = std::clamp(int(std::floor((wanted.top() - picture.y()) / down)), 0, photoPixels.height() - 1);
            const int right = std::clamp(int(std::ceil((wanted.right() - picture.x()) / across)), left + 1, photoPixels.width());
            const int bottom = std::clamp(int(std::ceil((wanted.bottom() - picture.y()) / down)), top + 1, photoPixels.height());
            const QRect pixels(left, top, right - left, bottom - top);
            return Request{QRectF(double(left) / photoPixels.width(), double(top) / photoPixels.height(),
                                  double(pixels.width()) / photoPixels.width(),
                                  double(pixels.height()) / photoPixels.height()),
                           QRectF(picture.x() + left * across, picture.y() + top * down, pixels.width() * across,
                                  pixels.height() * down),
                           std::max(pixels.width(), pixels.height()), pixels};
        }
    }
    if (!baseImage.isEmpty() && baseImage.width() * region.width() >= enoughFraction * drawnWidth
        && baseImage.height() * region.height() >= enoughFraction * drawnHeight)
        return std::nullopt;
    return Request{region, wanted, int(std::ceil(std::max(drawnWidth, drawnHeight))), QRect()};
}

int PhotoDetailLayer::wholeZoom(double pixels)
{
    if (!std::isfinite(pixels) || pixels < 0.5)
        return 0;
    const double whole = std::round(pixels);
    return std::abs(pixels - whole) <= wholeZoomTolerance * whole ? int(whole) : 0;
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
    if (!m_load.isBusy())
        return;
    m_load.drop();
    m_pending.reset();
    Q_EMIT loadingChanged();
}

void PhotoDetailLayer::dropDetail()
{
    if (!m_shown && m_image.isNull())
        return;
    m_shown.reset();
    m_image = QImage();
    m_imageChanged = true;
    m_aligned.reset();
    setVisible(false);
    update();
    Q_EMIT detailChanged();
}

void PhotoDetailLayer::startLoad()
{
    cancelLoad();
    if (!m_model || m_uri.isEmpty())
        return;
    const std::string uri = m_uri.toStdString();
    const auto& members = m_model->members();
    const auto member = std::find_if(members.begin(), members.end(),
                                     [&](const sources::DedupAssetRef& photo) { return photo->uri() == uri; });
    if (member == members.end())
        return;
    // The photo's upright pixels, for a whole-number zoom.
    QSize photoPixels;
    if (const std::optional<kit::PixelSize> pixels = (*member)->pixelSize())
        photoPixels = QSize(int(std::lround(pixels->width)), int(std::lround(pixels->height)));
    const double ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const StackCompareZoom* zoom = m_model->zoom();
    const std::optional<Request> request =
        requestFor(m_viewSize, m_pictureRect, zoom->scale(), zoom->offset(), m_baseImageSize, ratio, photoPixels);
    if (!request) {
        dropDetail();
        return;
    }
    if (m_shown && *m_shown == *request)
        return;
    // The loader of the engine's services: the pictures the screen shows.
    const CommonServices* services = m_loader ? nullptr : CommonServices::of(qmlEngine(this));
    sources::PhotoThumbnailLoader* loader = m_loader ? m_loader : services ? services->thumbnailLoader() : nullptr;
    if (!loader)
        return;
    const QRectF& r = request->region;
    sources::PhotoThumbnailLoader::RegionReader read =
        loader->regionReader(*member, r.x(), r.y(), r.width(), r.height(), request->maxPixelSize);
    if (!read)
        return;

    m_pending = request;
    // A dropped load is not decoded if it has not begun.
    m_load.start(
        platform::TaskPriority::userInitiated,
        [read = std::move(read)] {
            const sources::ThumbnailImage bitmap = read();
            return bitmap ? imageOf(*bitmap) : QImage();
        },
        [this, wanted = *request](QImage image) {
            m_pending.reset();
            if (image.isNull()) {
                Q_EMIT loadingChanged();
                return;
            }
            m_shown = wanted;
            m_image = std::move(image);
            m_imageChanged = true;
            place();
            Q_EMIT loadingChanged();
            Q_EMIT detailChanged();
        },
        "photo detail");
    Q_EMIT loadingChanged();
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
    alignToDevicePixels();
}

void PhotoDetailLayer::alignToDevicePixels()
{
    std::optional<QRectF> aligned;
    QQuickWindow* shownIn = window();
    if (shownIn && isVisible() && m_shown && !m_shown->pixels.isEmpty() && m_image.size() == m_shown->pixels.size()
        && width() > 0 && height() > 0) {
        // Where the item's corners land now, through every transform above
        // it (the zoom's scale and offset, while they animate too).
        const double ratio = shownIn->effectiveDevicePixelRatio();
        const QPointF origin = mapToScene(QPointF(0, 0));
        const QPointF end = mapToScene(QPointF(width(), height()));
        const int across = wholeZoom((end.x() - origin.x()) * ratio / m_image.width());
        const int down = wholeZoom((end.y() - origin.y()) * ratio / m_image.height());
        if (across > 0 && across == down) {
            // Each photo pixel on `across` whole device pixels, the first
            // one's corner on the nearest device pixel's.
            const QPointF corner(std::round(origin.x() * ratio) / ratio, std::round(origin.y() * ratio) / ratio);
            const QPointF far = corner + QPointF(double(m_image.width()) * across / ratio,
                                                 double(m_image.height()) * across / ratio);
            aligned = QRectF(mapFromScene(corner), mapFromScene(far));
        }
    }
    if (aligned == m_aligned)
        return;
    m_aligned = aligned;
    update();
}

void PhotoDetailLayer::watchFrames(QQuickWindow* shownIn)
{
    disconnect(m_frameConnection);
    // Before every frame, on the main thread: the zoom and the layout move
    // the item through the transforms of the items above it, which tell it
    // nothing.
    if (shownIn)
        m_frameConnection = connect(shownIn, &QQuickWindow::afterAnimating, this, [this] {
            if (m_shown)
                alignToDevicePixels();
        });
}

void PhotoDetailLayer::itemChange(ItemChange change, const ItemChangeData& value)
{
    if (change == ItemSceneChange)
        watchFrames(value.window);
    QQuickItem::itemChange(change, value);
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
        m_imageChanged = true;
    }
    if (m_imageChanged) {
        image->setTexture(window()->createTextureFromImage(m_image));
        m_imageChanged = false;
    }
    // Pixel for pixel the photo's own pixels, unfiltered; else smooth.
    image->setFiltering(m_aligned ? QSGTexture::Nearest : QSGTexture::Linear);
    image->setRect(m_aligned ? *m_aligned : boundingRect());
    return image;
}

} // namespace pq::ui::review
