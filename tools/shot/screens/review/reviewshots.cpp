// Screens of the review screen: its unavailable state, a rejected photo
// halfway through its decision slide, the compare screen's controls one
// photo at a time (after an undo), the same with What's-This on and a
// tooltip showing, its "More actions" menu, a grid whose focused photo is
// the recommended one, and a grid with photos on both decision rails. Every compare screen stands over a session
// of its own, so its rails show.
#include <memory>
#include <optional>

#include <QObject>
#include <QVariant>

#include "platform/core/manualclock.h"
#include "session/pelloquintsession.h"
#include "tests/ui/common/fixtures/fixturephotos.h"
#include "tests/ui/common/fixtures/shotregistry.h"
#include "tools/shot/screens/rails/railshostworld.h"
#include "ui/common/commonservices.h"
#include "ui/common/defaults.h"
#include "ui/common/helpstate.h"
#include "ui/common/thumbnailimageprovider.h"
#include "ui/review/stackreviewcontroller.h"

namespace pq::ui::review {

namespace {

// The clock and the review of one screen over a session of its own, alive
// until the picture is taken.
class ReviewShotFixture : public QObject {
public:
    ReviewShotFixture(ShotContext& context, std::vector<StackQueueItem> items,
                      StackReviewController::ResolveStack resolveStack)
        : ReviewShotFixture(context, rails::shots::makeShotSession(context), std::move(items), std::move(resolveStack))
    {
    }

    ReviewShotFixture(ShotContext& context, const rails::shots::ShotSession& shot, std::vector<StackQueueItem> items,
                      StackReviewController::ResolveStack resolveStack)
        : QObject(shot.owner)
    {
        review::ReviewServices services;
        services.defaults = &context.services.defaults().store();
        services.clock = &m_clock;
        services.session = shot.session;
        services.decisions = shot.session->decisions().store();
        services.statistics = shot.statistics;
        services.folderChooser = &context.services.folderChooser();
        controller = new StackReviewController(std::make_unique<StackReviewQueue>(std::move(items)),
                                               std::move(services), std::move(resolveStack), [] {},
                                               kit::BrowserListFilter::everything, nullptr, this);
    }

    StackReviewController* controller = nullptr;

private:
    platform::ManualClock m_clock;
};

QVariantMap unavailableFixture(ShotContext& context)
{
    auto* fixture = new ReviewShotFixture(context, {}, nullptr);
    return QVariantMap{{QStringLiteral("controller"), QVariant::fromValue(fixture->controller)}};
}

QVariantMap slideFixture(ShotContext& context)
{
    sources::DedupAssetList photos;
    StackQueueItem item{"stack-1", {}, false, std::nullopt};
    for (int number : {4, 5, 6}) {
        const QString uri = context.photos.add(number);
        photos.push_back(context.photos.asset(uri));
        item.memberURIs.push_back(uri.toStdString());
    }
    auto resolve = [photos](const StackQueueItem&) -> std::optional<kit::DuplicateStack> {
        return kit::DuplicateStack(kit::AssetList(photos.begin(), photos.end()), {photos.front()},
                                   kit::DuplicateStackKind::burstIdentifier);
    };
    auto* fixture = new ReviewShotFixture(context, {item}, resolve);
    review::StackCompareController* compare = fixture->controller->compare();
    compare->model().setCenterMode(review::StackCenterMode::flip);
    // The pane had loaded the photo: the slide carries that picture.
    const QString focused = compare->model().rail()->focusedMemberURI();
    compare->presentation()->setFocusImage(focused, ThumbnailImageProvider::sourceUrl(focused, 1024));
    compare->rateFocusedPhoto(decisions::Rating::Reject);
    compare->presentation()->setDecisionSlideProgress(0.5);
    return QVariantMap{{QStringLiteral("controller"), QVariant::fromValue(fixture->controller)}};
}

// A burst of four photos, the first one rejected and kept back again: one
// photo at a time, the status pill says "Undone".
QVariantMap controlsFixture(ShotContext& context)
{
    sources::DedupAssetList photos;
    StackQueueItem item{"stack-1", {}, false, std::string("Harbour walk")};
    for (int number : {7, 8, 9, 10}) {
        const QString uri = context.photos.add(number);
        photos.push_back(context.photos.asset(uri));
        item.memberURIs.push_back(uri.toStdString());
    }
    StackQueueItem next{"stack-2", {item.memberURIs.front()}, false, std::nullopt};
    auto resolve = [photos](const StackQueueItem&) -> std::optional<kit::DuplicateStack> {
        return kit::DuplicateStack(kit::AssetList(photos.begin(), photos.end()), {photos.front()},
                                   kit::DuplicateStackKind::burstIdentifier);
    };
    auto* fixture = new ReviewShotFixture(context, {item, next}, resolve);
    review::StackCompareController* compare = fixture->controller->compare();
    compare->model().setCenterMode(review::StackCenterMode::grid);
    compare->rateFocusedPhoto(decisions::Rating::Keep);
    compare->undoLastRating();
    compare->model().setCenterMode(review::StackCenterMode::flip);
    return QVariantMap{{QStringLiteral("controller"), QVariant::fromValue(fixture->controller)}};
}

QVariantMap moreActionsFixture(ShotContext& context)
{
    sources::DedupAssetList photos;
    StackQueueItem item{"stack-1", {}, false, std::nullopt};
    for (int number : {11, 12, 13}) {
        const QString uri = context.photos.add(number);
        photos.push_back(context.photos.asset(uri));
        item.memberURIs.push_back(uri.toStdString());
    }
    auto resolve = [photos](const StackQueueItem&) -> std::optional<kit::DuplicateStack> {
        return kit::DuplicateStack(kit::AssetList(photos.begin(), photos.end()), {photos.front()},
                                   kit::DuplicateStackKind::nearDuplicate);
    };
    auto* fixture = new ReviewShotFixture(context, {item}, resolve);
    return QVariantMap{{QStringLiteral("controller"), QVariant::fromValue(fixture->controller)}};
}

// A burst of four in the grid, its recommended photo focused: the focus
// outline and the star together.
QVariantMap focusFixture(ShotContext& context)
{
    sources::DedupAssetList photos;
    StackQueueItem item{"stack-1", {}, false, std::nullopt};
    for (int number : {20, 21, 22, 23}) {
        const QString uri = context.photos.add(number);
        photos.push_back(context.photos.asset(uri));
        item.memberURIs.push_back(uri.toStdString());
    }
    auto resolve = [photos](const StackQueueItem&) -> std::optional<kit::DuplicateStack> {
        return kit::DuplicateStack(kit::AssetList(photos.begin(), photos.end()), {photos.front()},
                                   kit::DuplicateStackKind::burstIdentifier);
    };
    auto* fixture = new ReviewShotFixture(context, {item}, resolve);
    fixture->controller->compare()->model().setCenterMode(review::StackCenterMode::grid);
    return QVariantMap{{QStringLiteral("controller"), QVariant::fromValue(fixture->controller)}};
}

// A near-duplicate stack of six in the grid: two kept (one a favourite) on
// the Kept rail, two rejected on the Rejected rail, two still to decide.
QVariantMap railsFixture(ShotContext& context)
{
    sources::DedupAssetList photos;
    StackQueueItem item{"stack-1", {}, false, std::string("Lakeside")};
    for (int number : {14, 15, 16, 17, 18, 19}) {
        const QString uri = context.photos.add(number, number != 16);
        photos.push_back(context.photos.asset(uri));
        item.memberURIs.push_back(uri.toStdString());
    }
    StackQueueItem next{"stack-2", {item.memberURIs.front()}, false, std::nullopt};
    auto resolve = [photos](const StackQueueItem&) -> std::optional<kit::DuplicateStack> {
        return kit::DuplicateStack(kit::AssetList(photos.begin(), photos.end()), {photos.front()},
                                   kit::DuplicateStackKind::nearDuplicate);
    };
    auto* fixture = new ReviewShotFixture(context, {item, next}, resolve);
    review::StackCompareController* compare = fixture->controller->compare();
    compare->model().setCenterMode(review::StackCenterMode::grid);
    using R = decisions::Rating;
    const std::vector<std::pair<int, R>> ratings{{0, R::Favorite}, {1, R::Reject}, {2, R::Keep}, {3, R::Reject}};
    for (const auto& [index, rating] : ratings) {
        compare->model().rail()->focus(photos[index]->uri(), false);
        compare->rateFocusedPhoto(rating);
    }
    compare->model().rail()->focus(photos[4]->uri(), false);
    return QVariantMap{{QStringLiteral("controller"), QVariant::fromValue(fixture->controller)}};
}

} // namespace

// The centre area's screens (centershots.cpp).
void addReviewCenterShots(ShotRegistry& shots);

void addReviewShots(ShotRegistry& shots)
{
    addReviewCenterShots(shots);
    shots.add({QStringLiteral("review.unavailable"), QSize(960, 600),
               QUrl(QStringLiteral("qrc:/shots/ui_review_shots/Review.qml")), unavailableFixture});
    shots.add({QStringLiteral("review.slide"), QSize(960, 600),
               QUrl(QStringLiteral("qrc:/shots/ui_review_shots/Review.qml")), slideFixture});
    shots.add({QStringLiteral("review.controls"), QSize(1100, 720),
               QUrl(QStringLiteral("qrc:/shots/ui_review_shots/Review.qml")), controlsFixture});
    // The controls one photo at a time with What's-This on (the toolbar's
    // titles, the labels) and the grid toggle's tooltip.
    shots.add({QStringLiteral("review.controls-whatsthis"), QSize(1100, 720),
               QUrl(QStringLiteral("qrc:/shots/ui_review_shots/ReviewTips.qml")), [](ShotContext& context) {
                   context.services.helpState().setWhatsThisModeActive(true);
                   QVariantMap properties = controlsFixture(context);
                   properties.insert(QStringLiteral("tooltipOf"), QStringLiteral("gridToggle"));
                   return properties;
               }});
    shots.add({QStringLiteral("review.more-actions"), QSize(1100, 720),
               QUrl(QStringLiteral("qrc:/shots/ui_review_shots/MoreActions.qml")), moreActionsFixture});
    shots.add({QStringLiteral("review.focus"), QSize(1100, 720),
               QUrl(QStringLiteral("qrc:/shots/ui_review_shots/Review.qml")), focusFixture});
    shots.add({QStringLiteral("review.rails"), QSize(1100, 800),
               QUrl(QStringLiteral("qrc:/shots/ui_review_shots/Review.qml")), railsFixture});
}

} // namespace pq::ui::review
