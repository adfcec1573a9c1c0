// Screens of the compare screen's centre area: the grid of a stack's
// undecided photos, one photo with its rating badge, and a finished stack
// waiting to move on.
#include <memory>
#include <optional>

#include <QCoreApplication>
#include <QObject>
#include <QVariant>

#include "decisions/reviewdecisionstore.h"
#include "platform/core/manualclock.h"
#include "tests/ui/common/fixtures/fixturephotos.h"
#include "tests/ui/common/fixtures/shotregistry.h"
#include "ui/common/commonservices.h"
#include "ui/common/defaults.h"
#include "ui/review/stackreviewcontroller.h"

namespace pq::ui::review {

namespace {

// One stack of three fixture photos (the first recommended) in a review of
// its own with a decision store of its own, on a clock that never moves,
// alive until the picture is taken.
class CenterShotFixture : public QObject {
public:
    // What the second photo gives.
    enum class Second { picture, damagedFile, goneFile };

    explicit CenterShotFixture(ShotContext& context, Second second = Second::picture)
        : QObject(&context.owner)
    {
        sources::DedupAssetList photos;
        StackQueueItem item{"stack-1", {}, false, std::nullopt};
        auto uriOf = [&](int number) {
            if (number != 8 || second == Second::picture)
                return context.photos.add(number);
            return second == Second::damagedFile ? context.photos.addDamaged() : context.photos.addGone();
        };
        for (int number : {7, 8, 9}) {
            const QString uri = uriOf(number);
            photos.push_back(context.photos.asset(uri));
            item.memberURIs.push_back(uri.toStdString());
        }
        auto resolve = [photos](const StackQueueItem&) -> std::optional<kit::DuplicateStack> {
            return kit::DuplicateStack(kit::AssetList(photos.begin(), photos.end()), {photos.front()},
                                       kit::DuplicateStackKind::burstIdentifier);
        };
        review::ReviewServices services;
        services.defaults = &context.services.defaults().store();
        services.clock = &m_clock;
        services.decisions = &m_decisions;
        m_review = new StackReviewController(std::make_unique<StackReviewQueue>(std::vector<StackQueueItem>{item}),
                                             std::move(services), std::move(resolve), [] {},
                                             kit::BrowserListFilter::everything, nullptr, this);
    }

    StackCompareController& compare() const { return *m_review->compare(); }
    // The keep of the focused photo comes from elsewhere: it stays in view.
    void keepFocusedPhotoElsewhere()
    {
        m_decisions.rate(compare().model().rail()->focusedMember(), decisions::Rating::Keep);
        QCoreApplication::processEvents();
    }
    QVariantMap properties() const
    {
        return QVariantMap{{QStringLiteral("controller"), QVariant::fromValue(m_review->compare())}};
    }

private:
    platform::ManualClock m_clock;
    decisions::ReviewDecisionStore m_decisions{"shot", m_clock};
    StackReviewController* m_review = nullptr;
};

QVariantMap gridFixture(ShotContext& context)
{
    auto* fixture = new CenterShotFixture(context);
    StackCompareController& compare = fixture->compare();
    compare.model().setCenterMode(StackCenterMode::grid);
    // The second photo focused: the first shows the recommendation's lighter
    // outline.
    compare.model().rail()->stepFocus(1, false);
    return fixture->properties();
}

QVariantMap singleFixture(ShotContext& context)
{
    auto* fixture = new CenterShotFixture(context);
    StackCompareController& compare = fixture->compare();
    compare.model().setCenterMode(StackCenterMode::flip);
    compare.model().rail()->stepFocus(1, false);
    // A keep lands on the photo while it is shown.
    fixture->keepFocusedPhotoElsewhere();
    return fixture->properties();
}

QVariantMap unreadableGridFixture(ShotContext& context, CenterShotFixture::Second second)
{
    auto* fixture = new CenterShotFixture(context, second);
    fixture->compare().model().setCenterMode(StackCenterMode::grid);
    return fixture->properties();
}

QVariantMap unreadableSingleFixture(ShotContext& context, CenterShotFixture::Second second)
{
    auto* fixture = new CenterShotFixture(context, second);
    StackCompareController& compare = fixture->compare();
    compare.model().setCenterMode(StackCenterMode::flip);
    compare.model().rail()->stepFocus(1, false);
    // Kept as it is: the pane says what it cannot show, under the badge.
    fixture->keepFocusedPhotoElsewhere();
    return fixture->properties();
}

QVariantMap allDecidedFixture(ShotContext& context)
{
    auto* fixture = new CenterShotFixture(context);
    StackCompareController& compare = fixture->compare();
    compare.model().setCenterMode(StackCenterMode::grid);
    compare.rateFocusedPhoto(decisions::Rating::Keep);
    compare.rateFocusedPhoto(decisions::Rating::Reject);
    compare.rateFocusedPhoto(decisions::Rating::Favorite);
    return fixture->properties();
}

} // namespace

void addReviewCenterShots(ShotRegistry& shots)
{
    const QUrl source(QStringLiteral("qrc:/shots/ui_review_shots/CenterArea.qml"));
    shots.add({QStringLiteral("review.grid"), QSize(960, 600), source, gridFixture});
    shots.add({QStringLiteral("review.single"), QSize(960, 600), source, singleFixture});
    shots.add({QStringLiteral("review.all-decided"), QSize(960, 600), source, allDecidedFixture});
    using Second = CenterShotFixture::Second;
    for (const auto& [name, second] : {std::pair{"unreadable", Second::damagedFile}, std::pair{"gone", Second::goneFile}}) {
        shots.add({QStringLiteral("review.grid-") + QLatin1String(name), QSize(960, 600), source,
                   [second](ShotContext& context) { return unreadableGridFixture(context, second); }});
        shots.add({QStringLiteral("review.single-") + QLatin1String(name), QSize(960, 600), source,
                   [second](ShotContext& context) { return unreadableSingleFixture(context, second); }});
    }
}

} // namespace pq::ui::review
