/*
 * Keeps the decision slide, the drag and the loaded picture of a compare screen and tells the view
 * of changes through Qt signals. The slide's getters read one optional, so they change together on
 * decisionSlideChanged and give empty, zero or false values while there is no slide. Progress has
 * its own signal, so it can move without the slide's other properties being read again. The
 * setters send nothing when the value is unchanged.
 */
#include "ui/review/stackcomparepresentation.h"

#include "ui/common/thumbnailimageprovider.h"

namespace pq::ui::review {

namespace {

// The size of the thumbnail a slide shows when the pane had no picture yet.
constexpr int slideThumbnailPixels = 320;

} // namespace

StackComparePresentation::StackComparePresentation(QObject* parent)
    : QObject(parent)
{
}

void StackComparePresentation::setReduceMotion(bool reduce)
{
    if (m_reduceMotion == reduce)
        return;
    m_reduceMotion = reduce;
    Q_EMIT reduceMotionChanged();
}

// ---- The decision slide ----

void StackComparePresentation::startDecisionSlide(DecisionSlide slide)
{
    // The slide carries its own startOffset, so resetting the drag does not lose the place it
    // starts from.
    setNavDrag(QSizeF(0, 0));
    m_decisionSlide = std::move(slide);
    // Sent even when one slide replaces another; a directly connected listener still reads the old
    // progress here.
    Q_EMIT decisionSlideChanged();
    setDecisionSlideProgress(0.0);
}

void StackComparePresentation::clearDecisionSlide()
{
    const bool had = m_decisionSlide.has_value();
    m_decisionSlide.reset();
    // The slide goes first, so that a view animating the progress stops
    // before the progress falls back to 0.
    if (had)
        Q_EMIT decisionSlideChanged();
    setDecisionSlideProgress(0.0);
}

QString StackComparePresentation::decisionSlideURI() const
{
    return m_decisionSlide ? QString::fromStdString(m_decisionSlide->asset->uri()) : QString();
}

QString StackComparePresentation::decisionSlideUpcomingURI() const
{
    return m_decisionSlide && m_decisionSlide->upcoming ? QString::fromStdString(m_decisionSlide->upcoming->uri())
                                                        : QString();
}

bool StackComparePresentation::decisionSlideDown() const
{
    return m_decisionSlide && m_decisionSlide->direction == DecisionSlide::Direction::down;
}

QSizeF StackComparePresentation::decisionSlideStartOffset() const
{
    return m_decisionSlide ? m_decisionSlide->startOffset : QSizeF(0, 0);
}

QString StackComparePresentation::decisionSlideImageSource() const
{
    if (!m_decisionSlide)
        return {};
    if (m_decisionSlide->imageSource)
        return *m_decisionSlide->imageSource;
    return ui::ThumbnailImageProvider::sourceUrl(QString::fromStdString(m_decisionSlide->asset->uri()),
                                                 slideThumbnailPixels);
}

void StackComparePresentation::setDecisionSlideProgress(double progress)
{
    if (m_decisionSlideProgress == progress)
        return;
    m_decisionSlideProgress = progress;
    Q_EMIT decisionSlideProgressChanged();
}

double StackComparePresentation::slideOffsetY(double progress, double areaHeight) const
{
    if (!m_decisionSlide)
        return 0.0;
    // Only the height of the start offset goes in; its width plays no part in the vertical path.
    return DecisionSlide::offsetY(m_decisionSlide->startOffset.height(), progress, areaHeight,
                                  m_decisionSlide->direction);
}

// ---- The drag and the focused photo's picture ----

void StackComparePresentation::setNavDrag(QSizeF drag)
{
    if (m_navDrag == drag)
        return;
    m_navDrag = drag;
    Q_EMIT navDragChanged();
}

void StackComparePresentation::springBackNavDrag()
{
    if (m_navDrag.isNull())
        return;
    // Sent while navDrag still holds the released offset, so the view can set up its spring before
    // the value drops to zero.
    Q_EMIT navDragReleased();
    setNavDrag(QSizeF(0, 0));
}

void StackComparePresentation::setFocusImage(const QString& uri, const QString& source)
{
    // The uri and the picture are kept as a pair: when either is empty, both are stored empty.
    const QString newURI = source.isEmpty() ? QString() : uri;
    const QString newSource = uri.isEmpty() ? QString() : source;
    if (newURI == m_focusImageURI && newSource == m_focusImageSource)
        return;
    m_focusImageURI = newURI;
    m_focusImageSource = newSource;
    Q_EMIT focusImageChanged();
}

std::optional<QString> StackComparePresentation::focusImage(const std::string& uri) const
{
    // Without the empty check, an empty uri would match the cleared state and return an empty
    // picture instead of none.
    if (m_focusImageSource.isEmpty() || m_focusImageURI != QString::fromStdString(uri))
        return std::nullopt;
    return m_focusImageSource;
}

} // namespace pq::ui::review
