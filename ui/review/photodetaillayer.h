// The zoomed photo's detail. The pane first shows a picture of at most 1024
// pixels; once the compare model's zoom shows more of the photo than those
// pixels hold, this layer loads the part of the photo in view (with a
// margin for panning) at the resolution the zoom needs, and draws it over
// the first picture, in the pane's coordinates, so that it zooms and pans
// with it. It loads once the zoom has settled, off the main thread; a new
// photo or a new zoom cancels a load under way, and going back to the fit
// drops the detail.
//
// Folder photos and photos of the photo library alike: the part is read
// from the original file through the thumbnail loader, which keeps only the
// part in memory.
//
// At a whole-number zoom (actual size, twice it, …: one photo pixel on a
// whole number of device pixels) the part is read in whole photo pixels at
// the file's own resolution and drawn unfiltered with its corner on a whole
// device pixel, so that the screen shows the file's pixels as they are; at
// any other zoom it is resampled and drawn smooth.
//
// Threads: main thread; the decoding runs on the user-initiated pool and
// its picture comes back to the main thread, where a stale one is dropped.
#pragma once

#include <optional>

#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include "platform/core/latestwork.h"
#include "ui/review/stackcomparemodel.h"

namespace pq::sources {
class PhotoThumbnailLoader;
}

namespace pq::ui::review {

class PhotoDetailLayer : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT

    // The zoom (scale and offset) and the photos of the screen.
    Q_PROPERTY(pq::ui::review::StackCompareModel* model READ model WRITE setModel NOTIFY inputsChanged FINAL)
    Q_PROPERTY(QString uri READ uri WRITE setUri NOTIFY inputsChanged FINAL)
    // The pane's size (the zoomed view's), and where the fitted picture lies
    // in it.
    Q_PROPERTY(QSizeF viewSize READ viewSize WRITE setViewSize NOTIFY inputsChanged FINAL)
    Q_PROPERTY(QRectF pictureRect READ pictureRect WRITE setPictureRect NOTIFY inputsChanged FINAL)
    // The first picture's pixels; empty until it has loaded.
    Q_PROPERTY(QSizeF baseImageSize READ baseImageSizeF WRITE setBaseImageSizeF NOTIFY inputsChanged FINAL)
    // How long the zoom must rest before a load starts.
    Q_PROPERTY(int settleMs READ settleMs WRITE setSettleMs NOTIFY inputsChanged FINAL)

    // The part of the photo the detail shows (fractions of the upright
    // photo) and its pixels; empty while there is none.
    Q_PROPERTY(QRectF region READ region NOTIFY detailChanged FINAL)
    Q_PROPERTY(QSize detailPixelSize READ detailPixelSize NOTIFY detailChanged FINAL)
    // The detail's pixels across the whole photo's width: what the zoomed
    // view draws from.
    Q_PROPERTY(double effectiveWidth READ effectiveWidth NOTIFY detailChanged FINAL)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged FINAL)

public:
    // What the zoom needs: the part of the photo (fractions) and where it
    // is drawn in the pane, with the long side wanted in pixels.
    struct Request {
        QRectF region;
        QRectF paneRect;
        int maxPixelSize = 0;
        // At a whole-number zoom: the part in pixels of the upright photo,
        // read at the file's own resolution; empty otherwise.
        QRect pixels{};

        bool operator==(const Request&) const = default;
    };

    // The detail a zoom needs: none while fitted (scale at or below 1.02),
    // when nothing of the picture is in view, or when the first picture
    // already holds the pixels the view draws. The view is the pane scaled
    // about its centre by `scale` and moved by `offset`; the part in view
    // gets a margin of a fifth of its size on each side, within the picture.
    // Given the photo's upright pixels, a whole-number zoom asks for whole
    // pixels at their own resolution, even where the first picture would do.
    static std::optional<Request> requestFor(QSizeF view, QRectF picture, double scale, QSizeF offset,
                                             QSize baseImage, double devicePixelRatio, QSize photoPixels = {});
    // The whole number of device pixels a photo pixel covers when `pixels`
    // (device pixels per photo pixel) is within a hair of one; 0 otherwise.
    static int wholeZoom(double pixels);

    explicit PhotoDetailLayer(QQuickItem* parent = nullptr);
    ~PhotoDetailLayer() override;

    StackCompareModel* model() const { return m_model; }
    void setModel(StackCompareModel* model);
    QString uri() const { return m_uri; }
    void setUri(const QString& uri);
    QSizeF viewSize() const { return m_viewSize; }
    void setViewSize(QSizeF size);
    QRectF pictureRect() const { return m_pictureRect; }
    void setPictureRect(QRectF rect);
    QSize baseImageSize() const { return m_baseImageSize; }
    void setBaseImageSize(QSize size);
    QSizeF baseImageSizeF() const { return QSizeF(m_baseImageSize); }
    void setBaseImageSizeF(QSizeF size) { setBaseImageSize(size.toSize()); }
    int settleMs() const { return m_settle.interval(); }
    void setSettleMs(int ms);
    // Where the detail is read; none: the loader of the engine's services.
    void setThumbnailLoader(sources::PhotoThumbnailLoader* loader) { m_loader = loader; }

    QRectF region() const { return m_shown ? m_shown->region : QRectF(); }
    QSize detailPixelSize() const { return m_image.size(); }
    double effectiveWidth() const;
    bool loading() const { return m_load.isBusy(); }
    // The detail is drawn pixel for pixel now: unfiltered, on whole device
    // pixels.
    bool pixelAligned() const { return m_aligned.has_value(); }

Q_SIGNALS:
    void inputsChanged();
    void detailChanged();
    void loadingChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* node, UpdatePaintNodeData* data) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    // The zoom or the photo changed: what is under way is cancelled and,
    // once the zoom rests, the detail it needs is loaded.
    void zoomChanged();
    void photoChanged();
    void startLoad();
    void cancelLoad();
    void dropDetail();
    void place();
    // Before each frame: where the detail lands on the screen now that the
    // items' transforms have moved, snapped to device pixels at a
    // whole-number zoom.
    void alignToDevicePixels();
    void watchFrames(QQuickWindow* window);

    QPointer<StackCompareModel> m_model;
    QString m_uri;
    QSizeF m_viewSize;
    QRectF m_pictureRect;
    QSize m_baseImageSize;
    QTimer m_settle;
    QMetaObject::Connection m_scaleConnection;
    QMetaObject::Connection m_offsetConnection;

    // What the load under way asked for.
    std::optional<Request> m_pending;

    std::optional<Request> m_shown;
    QImage m_image;
    bool m_imageChanged = false;
    // Where the detail is drawn in the item's coordinates while it lands on
    // whole device pixels; none: over the whole item, smooth.
    std::optional<QRectF> m_aligned;
    QMetaObject::Connection m_frameConnection;
    sources::PhotoThumbnailLoader* m_loader = nullptr;
    // The load under way; last, so that it goes before what its answer uses.
    platform::LatestWork m_load;
};

} // namespace pq::ui::review
