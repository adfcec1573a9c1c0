#include "ui/review/stackcomparezoom.h"

#include "ui/review/stackcomparechanges.h"
#include "ui/review/stackcomparemodel.h"
#include "ui/review/subjectframing.h"

namespace pq::ui::review {

StackCompareZoom::StackCompareZoom(StackCompareModel& model, StackCompareChanges& changes, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_changes(changes)
{
}

StackCompareZoom::~StackCompareZoom() = default;

void StackCompareZoom::setScale(double scale)
{
    StackCompareChanges::Scope changes(m_changes);
    apply(scale, m_offset);
}

void StackCompareZoom::setOffset(QSizeF offset)
{
    StackCompareChanges::Scope changes(m_changes);
    apply(m_scale, offset);
}

void StackCompareZoom::resetZoom(bool animated)
{
    StackCompareChanges::Scope changes(m_changes);
    if (animated)
        m_changes.mark(StackCompareChanges::ZoomResetHint);
    apply(1.0, QSizeF(0.0, 0.0));
}

void StackCompareZoom::setZoom(double scale, QSizeF offset)
{
    StackCompareChanges::Scope changes(m_changes);
    apply(scale, offset);
}

void StackCompareZoom::apply(double scale, QSizeF offset)
{
    if (m_scale != scale) {
        m_scale = scale;
        m_changes.mark(StackCompareChanges::ScaleDirty);
    }
    if (m_offset != offset) {
        m_offset = offset;
        m_changes.mark(StackCompareChanges::OffsetDirty);
    }
}

void StackCompareZoom::zoomToSubject(QSizeF viewSize)
{
    StackCompareChanges::Scope changes(m_changes);
    const auto photo = m_model.rail()->focusedMember();
    if (!photo)
        return;
    const auto info = photo->imageInfo();
    const auto rect = subjectFramingRect(info.get());
    if (!rect) {
        m_model.setStatusMessage(QStringLiteral("No face or subject regions yet"));
        return;
    }
    const auto pixels = photo->pixelSize();
    const QSizeF imageSize = pixels ? QSizeF(pixels->width, pixels->height) : QSizeF(1000, 1000);
    const SubjectZoom zoom = subjectZoomTransform(*rect, imageSize, viewSize);
    m_changes.mark(StackCompareChanges::ZoomHint);
    apply(zoom.scale, zoom.offset);
    m_model.setStatusMessage(std::nullopt);
}

} // namespace pq::ui::review
