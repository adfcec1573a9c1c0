/*
 * Builds up to three kinds of review for QML tests and gives the tests handles to steer them. The
 * main review is made in classBegin() and shares its store, defaults and clock with the
 * single-photo one, while the rails review runs on a scripted session world with its own. Photos
 * come from the QuickTestSupport object that is a direct child of the QML engine; without it no
 * review is made. Wheel and swipe input goes through the item's window, and photo drags are noted
 * by a compare controller that reports to the rig before passing them on.
 */
#include "reviewtestrig.h"

#include <algorithm>
#include <chrono>

#include <QCoreApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QWheelEvent>

#include "decisions/reviewdecisionpersistence.h"
#include "decisions/reviewdecisionstore.h"
#include "platform/core/defaultsstore.h"
#include "platform/core/manualclock.h"
#include "support/quicktestsupport.h"
#include "support/scriptedsession.h"
#include "ui/common/commonservices.h"
#include "ui/common/firstrunhelp.h"
#include "ui/common/folderchooser.h"
#include "ui/review/reviewfakes.h"
#include "ui/review/reviewfixtures.h"

namespace pq::ui::review::testing {

namespace {

QStringList urisOfList(const sources::DedupAssetList& assets)
{
    QStringList out;
    for (const auto& asset : assets)
        out << QString::fromStdString(asset->uri());
    return out;
}

// Tells the rig of the photo drag before handling it.
class RigCompareController final : public StackCompareController {
public:
    // The finishing argument is an empty callback: the factory in classBegin() does not pass on
    // the one it is handed.
    RigCompareController(ReviewTestRig& rig, std::unique_ptr<StackCompareModel> model, StackReviewQueue& queue,
                         const StackQueueItem& item, const ReviewServices& services, const ResolveStack& resolve)
        : StackCompareController(std::move(model), queue, item.id, services, resolve, [] {})
        , m_rig(rig)
    {
    }
    // Recording first means the rig's counters and dragChanged are up to date before the base
    // class reacts, and that a drag is noted whatever the base class makes of it.
    void photoDragChanged(QSizeF translation) override
    {
        m_rig.recordDrag(translation, false);
        StackCompareController::photoDragChanged(translation);
    }
    void photoDragEnded(QSizeF translation) override
    {
        m_rig.recordDrag(translation, true);
        StackCompareController::photoDragEnded(translation);
    }

private:
    // The rig has to outlive this controller; it owns the review that the controller is made for.
    ReviewTestRig& m_rig;
};

} // namespace

// m_store takes the clock by reference, so m_clock must stay declared before it in the header.
// Both reject destinations start out chosen.
ReviewTestRig::ReviewTestRig(QObject* parent)
    : QObject(parent)
    , m_clock(std::make_unique<platform::ManualClock>())
    , m_defaults(platform::DefaultsStore::inMemory())
    , m_store(std::make_unique<decisions::ReviewDecisionStore>("test-device", *m_clock))
    , m_sources(std::make_unique<FakeCatalog>(true, true))
{
}

// The reviews hold plain pointers to the stores, defaults and clocks, so they go before these. The
// rails review was also given the session, so it must be gone before releaseSession() is asked to
// let go of it.
ReviewTestRig::~ReviewTestRig()
{
    m_singleReview.reset();
    m_review.reset();
    m_railsReview.reset();
    if (m_world && !m_world->releaseSession()) {
        qWarning("ReviewTestRig: a task still holds the session");
        // Whatever still holds it reports to the world's board: it stays.
        (void)m_world.release();
    }
}

// Written to the rig's own defaults, which the main and single-photo reviews use; the rails review
// reads the world's and does not see it.
void ReviewTestRig::finishHelpExplainer()
{
    m_defaults->setBool(ui::explainerCompletedKey, true);
}

// Made on the first call and then returned again, so repeated calls share one review and its
// decisions. A call that finds no QuickTestSupport returns null and leaves nothing behind, so a
// later one can still succeed.
StackReviewController* ReviewTestRig::railsReview()
{
    if (m_railsReview)
        return m_railsReview.get();
    QQmlEngine* engine = qmlEngine(this);
    auto* pictures = engine ? engine->findChild<test::QuickTestSupport*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    if (!pictures)
        return nullptr;
    m_world = std::make_unique<test::ScriptedSessionWorld>();
    const auto session = m_world->makeSession();
    m_railsPersistence = session->decisions().persistence();
    m_world->m_folders->destination.configured = true;
    static int railsRigs = 0;
    // The counter spans all rigs in the process: the first takes photos 300 to 302, the second 303
    // to 305. The main reviews count from 100 and the single-photo ones from 200.
    const int first = 300 + 3 * railsRigs++;
    sources::DedupAssetList photos;
    // The session's review rates only photos whose files are there; they
    // are analysed, as the photos of a stack are, so finishing rejects them.
    for (int number = first; number < first + 3; ++number)
        photos.push_back(analysed(pictures->photoAsset(pictures->photoOnDisk(number))));
    // Sorted by capture time so that front(), the recommended photo, is the earliest; equal times
    // keep their number order.
    std::stable_sort(photos.begin(), photos.end(),
                     [](const auto& x, const auto& y) { return x->creationDate() < y->creationDate(); });
    const kit::DuplicateStack stack = stackOf(photos, {photos.front()});
    ReviewServices services;
    services.decisions = session->decisions().store();
    services.defaults = m_world->m_defaults.get();
    services.clock = &m_world->m_clock;
    services.catalog = session->photoSourceCatalog();
    services.folderChooser = &pictures->services().folderChooser();
    services.session = session;
    services.statistics = &m_world->m_stats;
    m_railsReview = std::make_unique<StackReviewController>(
        std::make_unique<StackReviewQueue>(std::vector<StackQueueItem>{{"rig-rails", urisOf(photos), false, std::nullopt}}),
        std::move(services), [stack](const StackQueueItem&) { return std::optional<kit::DuplicateStack>(stack); }, [] {},
        kit::BrowserListFilter::everything);
    // QML takes ownership of a parentless object returned from an invokable method and may
    // garbage-collect it. The unique_ptr owns this one, so that has to be ruled out.
    QQmlEngine::setObjectOwnership(m_railsReview.get(), QQmlEngine::CppOwnership);
    return m_railsReview.get();
}

// Does nothing until railsReview() has made the session. The file name is invented and shows up in
// the message in place of %1.
void ReviewTestRig::holdRailsDecisions()
{
    decisions::ReviewDecisionPersistence* persistence = m_railsPersistence;
    if (!persistence)
        return;
    const QString file = QStringLiteral("/nowhere/review-decisions.json.corrupt-1");
    persistence->holdFor(file, QStringLiteral("Some review decisions were kept aside"),
                         QStringLiteral("Your review decisions in %1 could not be used.").arg(file), false);
}

void ReviewTestRig::seeRailsDecisionProblems()
{
    if (m_railsPersistence)
        m_railsPersistence->goAhead();
}

// Unlike railsReview(), each call makes a new review over a fresh photo and destroys the one
// before, so a pointer from an earlier call must no longer be used. It runs on the services that
// classBegin() stored, so its ratings also show in rejected() and kept(). No compare factory is
// passed, so its drags are not recorded.
StackReviewController* ReviewTestRig::singlePhotoReview()
{
    QQmlEngine* engine = qmlEngine(this);
    auto* pictures = engine ? engine->findChild<test::QuickTestSupport*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    if (!pictures)
        return nullptr;
    static int singles = 0;
    const sources::DedupAssetRef only = pictures->photoAsset(pictures->photo(200 + singles++));
    const kit::DuplicateStack stack = stackOf({only}, {only}, kit::DuplicateStackKind::singleton);
    m_singleReview = std::make_unique<StackReviewController>(
        std::make_unique<StackReviewQueue>(std::vector<StackQueueItem>{{"rig-single", {only->uri()}, false, std::nullopt}}),
        m_services, [stack](const StackQueueItem&) { return std::optional<kit::DuplicateStack>(stack); }, [] {},
        kit::BrowserListFilter::everything);
    QQmlEngine::setObjectOwnership(m_singleReview.get(), QQmlEngine::CppOwnership);
    return m_singleReview.get();
}

void ReviewTestRig::sendWheel(QQuickItem* item, qreal x, qreal y, qreal dx, qreal dy, int phase)
{
    if (!item || !item->window())
        return;
    const QPointF scene = item->mapToScene(QPointF(x, y));
    const QPointF global = item->window()->mapToGlobal(scene);
    // The angle delta is eight times the pixel delta, as Qt counts it in eighths of a degree. Each
    // is rounded by itself: dy = 0.4 gives 0 pixels but an angle delta of 3.
    QWheelEvent event(scene, global, QPoint(qRound(dx), qRound(dy)), QPoint(qRound(dx * 8), qRound(dy * 8)), Qt::NoButton,
                      Qt::NoModifier, static_cast<Qt::ScrollPhase>(phase), false);
    // Sent to the window, so its normal delivery picks the receiving item; sendEvent() returns
    // after the handlers have run, so the local event lives long enough.
    QCoreApplication::sendEvent(item->window(), &event);
}

QStringList ReviewTestRig::rejected() const
{
    return urisOfList(m_store->rejectedAssets());
}

QStringList ReviewTestRig::kept() const
{
    return urisOfList(m_store->keptAssets());
}

// QML calls this before it sets the rig's properties, so values assigned in the test's QML arrive
// after the review is made.
void ReviewTestRig::classBegin()
{
    QQmlEngine* engine = qmlEngine(this);
    auto* pictures = engine ? engine->findChild<test::QuickTestSupport*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    if (!pictures) {
        qWarning("ReviewTestRig: made outside the review's Quick Test runner");
        return;
    }
    // Photos of their own, decided in the rig's own store.
    static int rigs = 0;
    // Each rig takes three new numbers; the third one gets 106 to 108.
    const int first = 100 + 3 * rigs++;
    sources::DedupAssetList photos;
    for (int number = first; number < first + 3; ++number)
        photos.push_back(pictures->photoAsset(pictures->photo(number)));
    std::stable_sort(photos.begin(), photos.end(),
                     [](const auto& x, const auto& y) { return x->creationDate() < y->creationDate(); });
    for (const auto& p : photos)
        m_photos << QString::fromStdString(p->uri());
    const kit::DuplicateStack stack = stackOf(photos, {photos.front()});
    ReviewServices services;
    services.decisions = m_store.get();
    services.defaults = m_defaults.get();
    services.clock = m_clock.get();
    services.catalog = m_sources->catalog;
    services.folderChooser = &pictures->services().folderChooser();
    // Copied before services is moved into the controller below; singlePhotoReview() needs it
    // later.
    m_services = services;
    m_review = std::make_unique<StackReviewController>(
        std::make_unique<StackReviewQueue>(std::vector<StackQueueItem>{{"rig-stack", urisOf(photos), false, std::nullopt}}),
        std::move(services),
        [this, stack](const StackQueueItem&) {
            // Read at every lookup, so the stack can vanish and come back while the review lives.
            // The stack is captured by copy because the lambda outlives this call.
            return m_stackGone ? std::nullopt : std::optional<kit::DuplicateStack>(stack);
        },
        [] {}, kit::BrowserListFilter::everything,
        [this](std::unique_ptr<StackCompareModel> model, StackReviewQueue& queue, const StackQueueItem& item,
               const ReviewServices& services, const StackCompareController::ResolveStack& resolve,
               const std::function<void()>&) -> std::unique_ptr<StackCompareController> {
            // A copy, so that leaving out the folder chooser affects this one compare screen and
            // not the review's services.
            ReviewServices made = services;
            if (!m_sheetContentAvailable)
                made.folderChooser = nullptr;
            return std::make_unique<RigCompareController>(*this, std::move(model), queue, item, made, resolve);
        });
    Q_EMIT reviewChanged();
}

// The flag changes before refresh(), so a lookup made during the refresh already sees the new
// state. Setting the same value again neither signals nor refreshes.
void ReviewTestRig::setStackGone(bool gone)
{
    if (m_stackGone == gone)
        return;
    m_stackGone = gone;
    Q_EMIT stackGoneChanged();
    if (m_review)
        m_review->refresh();
}

// Without effect before railsReview(), which starts with the destination chosen.
void ReviewTestRig::setRailsFoldersConfigured(bool configured)
{
    if (m_world)
        m_world->m_folders->destination.configured = configured;
}

bool ReviewTestRig::foldersConfigured() const
{
    return m_sources->folders->destination.isConfigured();
}

void ReviewTestRig::setFoldersConfigured(bool configured)
{
    if (foldersConfigured() == configured)
        return;
    m_sources->folders->destination.configured = configured;
    Q_EMIT foldersConfiguredChanged();
}

// Changes and ends are kept apart, so an end does not overwrite the last change: two moves and a
// release leave the counts at 2 and 1.
void ReviewTestRig::recordDrag(QSizeF translation, bool ended)
{
    if (ended) {
        m_lastDragEnd = translation;
        ++m_dragEndCount;
    } else {
        m_lastDragChange = translation;
        ++m_dragChangeCount;
    }
    Q_EMIT dragChanged();
}

// Moves the clock of the main and single-photo reviews and their store; the rails review's clock
// stays put.
void ReviewTestRig::advanceClock(int milliseconds)
{
    m_clock->advance(std::chrono::milliseconds(milliseconds));
}

void ReviewTestRig::sendSwipe(QQuickItem* item, qreal x, qreal y, qreal angle)
{
    if (!item || !item->window())
        return;
    const QPointF scene = item->mapToScene(QPointF(x, y));
    const QPointF global = item->window()->mapToGlobal(scene);
    // The scene point is passed twice, as local and as scene position, because the window itself
    // receives the event.
    QNativeGestureEvent event(Qt::SwipeNativeGesture, QPointingDevice::primaryPointingDevice(), 2, scene, scene, global,
                              angle, QPointF());
    QCoreApplication::sendEvent(item->window(), &event);
}

} // namespace pq::ui::review::testing
