#include "ui/review/stackcomparecontroller.h"

#include "ui/common/helpstate.h"
#include "ui/common/thumbnailimageprovider.h"
#include "ui/rails/decisionrailscontroller.h"

namespace pq::ui::review {

namespace {

// The size of the thumbnail a slide shows when the pane had no picture yet.
constexpr int slideThumbnailPixels = 320;

// The details' part of the review's services.
CompareDetails::Services detailsServices(const ReviewServices& services)
{
    CompareDetails::Services details;
    details.placeNames = services.placeNames;
    details.desktop = services.desktop;
    details.editing = services.editing;
    details.centre = services.help ? &services.help->centre() : nullptr;
    return details;
}

} // namespace

StackCompareController::StackCompareController(std::unique_ptr<StackCompareModel> model, StackReviewQueue& queue,
                                               std::string itemID, ReviewServices services, ResolveStack resolveStack,
                                               std::function<void()> onFinishedQueue, QObject* parent)
    : QObject(parent)
    , m_model(std::move(model))
    , m_details(std::make_unique<CompareDetails>(*m_model, detailsServices(services)))
    , m_queue(&queue)
    , m_itemID(std::move(itemID))
    , m_services(std::move(services))
    , m_resolveStack(std::move(resolveStack))
    , m_onFinishedQueue(std::move(onFinishedQueue))
    , m_decisionSlideEnd(m_services.clockOrSystem())
    , m_autoAdvance(m_services.clockOrSystem())
{
    connectScreenState();
    makeRails();
}

StackCompareController::~StackCompareController()
{
    retire();
    // The rails call into this controller (undo, after a commit): they go
    // while it is whole.
    delete m_rails;
    m_rails = nullptr;
}

void StackCompareController::retire()
{
    m_retired = true;
    disappear();
    m_decisionSlideEnd.cancel();
    m_autoAdvance.cancel();
}

void StackCompareController::setReduceMotion(bool reduce)
{
    if (m_reduceMotion == reduce)
        return;
    m_reduceMotion = reduce;
    Q_EMIT reduceMotionChanged();
}

// ---- The decision slide ----

QString StackCompareController::decisionSlideURI() const
{
    return m_decisionSlide ? QString::fromStdString(m_decisionSlide->asset->uri()) : QString();
}

bool StackCompareController::decisionSlideDown() const
{
    return m_decisionSlide && m_decisionSlide->direction == DecisionSlide::Direction::down;
}

QSizeF StackCompareController::decisionSlideStartOffset() const
{
    return m_decisionSlide ? m_decisionSlide->startOffset : QSizeF(0, 0);
}

QString StackCompareController::decisionSlideImageSource() const
{
    if (!m_decisionSlide)
        return {};
    if (m_decisionSlide->imageSource)
        return *m_decisionSlide->imageSource;
    return ui::ThumbnailImageProvider::sourceUrl(QString::fromStdString(m_decisionSlide->asset->uri()),
                                                 slideThumbnailPixels);
}

void StackCompareController::setDecisionSlideProgress(double progress)
{
    if (m_decisionSlideProgress == progress)
        return;
    m_decisionSlideProgress = progress;
    Q_EMIT decisionSlideProgressChanged();
}

double StackCompareController::slideOffsetY(double progress, double areaHeight) const
{
    if (!m_decisionSlide)
        return 0.0;
    return DecisionSlide::offsetY(m_decisionSlide->startOffset.height(), progress, areaHeight,
                                  m_decisionSlide->direction);
}

void StackCompareController::startDecisionSlide(const sources::DedupAssetRef& photo, decisions::Rating rating, QSizeF startOffset)
{
    std::optional<QString> image = focusImage(photo->uri());
    setNavDrag(QSizeF(0, 0));
    m_decisionSlideEnd.cancel();
    m_decisionSlide = DecisionSlide{photo, DecisionSlide::directionFor(rating), startOffset, std::move(image)};
    Q_EMIT decisionSlideChanged();
    setDecisionSlideProgress(0.0);
}

void StackCompareController::endDecisionSlide(const std::string& slidURI)
{
    clearDecisionSlide();
    m_model->focusNextUnrated(slidURI);
    m_model->resetZoom(true);
    setFocusImage(QString(), QString());
    scheduleAutoAdvanceIfFinished();
}

void StackCompareController::clearDecisionSlide()
{
    m_decisionSlideEnd.cancel();
    const bool had = m_decisionSlide.has_value();
    m_decisionSlide.reset();
    // The slide goes first, so that a view animating the progress stops
    // before the progress falls back to 0.
    if (had)
        Q_EMIT decisionSlideChanged();
    setDecisionSlideProgress(0.0);
}

void StackCompareController::setNavDrag(QSizeF drag)
{
    if (m_navDrag == drag)
        return;
    m_navDrag = drag;
    Q_EMIT navDragChanged();
}

void StackCompareController::setFocusImage(const QString& uri, const QString& source)
{
    const QString newURI = source.isEmpty() ? QString() : uri;
    const QString newSource = uri.isEmpty() ? QString() : source;
    if (newURI == m_focusImageURI && newSource == m_focusImageSource)
        return;
    m_focusImageURI = newURI;
    m_focusImageSource = newSource;
    Q_EMIT focusImageChanged();
}

std::optional<QString> StackCompareController::focusImage(const std::string& uri) const
{
    if (m_focusImageSource.isEmpty() || m_focusImageURI != QString::fromStdString(uri))
        return std::nullopt;
    return m_focusImageSource;
}

} // namespace pq::ui::review
