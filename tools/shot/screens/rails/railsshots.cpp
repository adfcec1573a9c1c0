// Screens of the decision rails: both rails with photos, marks and the
// commit coach, drawn light and drawn dark; the Rejected sheet with its
// footer and commit button; the Kept sheet with no photos over empty rails.
#include <QObject>
#include <QVariant>

#include "platform/core/defaultsstore.h"
#include "tests/ui/common/fixtures/fixturephotos.h"
#include "tests/ui/common/fixtures/shotregistry.h"
#include "tools/shot/screens/rails/railshostworld.h"
#include "ui/common/commonservices.h"
#include "ui/common/defaults.h"
#include "ui/common/firstrunhelp.h"
#include "ui/rails/decisionassetlistmodel.h"
#include "ui/rails/rejectdestinationtexts.h"

namespace pq::ui::rails {

namespace {

// Five kept photos (the second and fourth favourites) and five rejected
// ones, with the photo library's destination set to Recently Deleted and
// the explainer done, so that the commit coach shows.
QVariantMap filledRails(ShotContext& context, bool withPhotos)
{
    // These settings go into the same store that RejectDestinationTexts is given below, so they
    // are written before it is made.
    platform::DefaultsStore& defaults = context.services.defaults().store();
    defaults.setBool(explainerCompletedKey, true);
    defaults.setBool(QStringLiteral("rejectDestination.apple.photos.configured"), true);
    defaults.setString(QStringLiteral("rejectDestination.apple.photos.kind"), QStringLiteral("recoverableDelete"));

    // Both models belong to the context's owner and so outlive this function. Without photos they
    // stay empty, but the page still gets them.
    auto* kept = new DecisionAssetListModel(&context.owner);
    auto* rejected = new DecisionAssetListModel(&context.owner);
    if (withPhotos) {
        sources::DedupAssetList keptAssets;
        sources::DedupAssetList rejectedAssets;
        for (int i = 1; i <= 5; ++i) {
            // Kept photos take the numbers 1 to 5 and rejected ones 11 to 15, so no number is on
            // both rails. The second argument is false for 3 and 12 alone.
            keptAssets.push_back(context.photos.asset(context.photos.add(i, i != 3)));
            rejectedAssets.push_back(context.photos.asset(context.photos.add(10 + i, i != 2)));
        }
        // Indexes 1 and 3 are the photos numbered 2 and 4: they get 1, which marks a favourite
        // here, and the others get 0. The match is by URI, the one thing the callback is given.
        kept->setAssets(keptAssets, [&keptAssets](const std::string& uri) -> std::optional<int> {
            return uri == keptAssets[1]->uri() || uri == keptAssets[3]->uri() ? 1 : 0;
        });
        rejected->setAssets(rejectedAssets);
    }
    auto* texts = new RejectDestinationTexts(defaults, &context.owner);
    // Comes after the rejected model is filled; for the screen without photos the texts get an
    // empty model.
    texts->setAssets(rejected);
    return {{QStringLiteral("kept"), QVariant::fromValue(kept)},
            {QStringLiteral("rejected"), QVariant::fromValue(rejected)},
            {QStringLiteral("texts"), QVariant::fromValue(texts)}};
}

} // namespace

// The fixtures are functions without captures: each builds its models anew from the context it is
// given, so no list is carried over from one screen to the next. Four screens share Rails.qml and
// three share RailsHost.qml, told apart by their properties or by the state of their controller.
void addRailsShots(ShotRegistry& shots)
{
    const QUrl rails(QStringLiteral("qrc:/shots/ui_rails_shots/Rails.qml"));
    // railsDark is a constant here and in the dark screen below, so this pair does not follow
    // context.dark.
    shots.add({QStringLiteral("rails.light"), QSize(900, 460), rails, [](ShotContext& context) {
                   QVariantMap properties = filledRails(context, true);
                   properties.insert(QStringLiteral("railsDark"), false);
                   return properties;
               }});
    shots.add({QStringLiteral("rails.dark"), QSize(900, 460), rails, [](ShotContext& context) {
                   QVariantMap properties = filledRails(context, true);
                   properties.insert(QStringLiteral("railsDark"), true);
                   return properties;
               }});
    // Here the rails do follow context.dark, and openSheet names the sheet to show.
    shots.add({QStringLiteral("rails.rejected-sheet"), QSize(900, 640), rails, [](ShotContext& context) {
                   QVariantMap properties = filledRails(context, true);
                   properties.insert(QStringLiteral("railsDark"), context.dark);
                   properties.insert(QStringLiteral("openSheet"), QStringLiteral("rejected"));
                   return properties;
               }});
    // Passing false empties the rejected list too, not just the kept one whose sheet is open.
    shots.add({QStringLiteral("rails.kept-empty"), QSize(900, 640), rails, [](ShotContext& context) {
                   QVariantMap properties = filledRails(context, false);
                   properties.insert(QStringLiteral("railsDark"), context.dark);
                   properties.insert(QStringLiteral("openSheet"), QStringLiteral("kept"));
                   return properties;
               }});

    // The host with both rails filled: the confirmation, the summary, and
    // the review screen's dark rails in a light window.
    const QUrl host(QStringLiteral("qrc:/shots/ui_rails_shots/RailsHost.qml"));
    shots.add({QStringLiteral("rails.list-confirm"), QSize(900, 560), host, [](ShotContext& context) {
                   // Kept photos 1 to 6, with 2, 4 and 6 as favourites, and rejected photos 21 to
                   // 25.
                   DecisionRailsController* controller = rails::shots::makeShotController(context, 6, 5);
                   context.services.defaults().store().setBool(explainerCompletedKey, true);
                   // Only the beginning of the commit: without a call to commit() the flow stays
                   // at the confirmation.
                   controller->commitFlow()->beginCommit();
                   return QVariantMap{{QStringLiteral("controller"), QVariant::fromValue(controller)}};
               }});
    shots.add({QStringLiteral("rails.list-summary"), QSize(900, 560), host, [](ShotContext& context) {
                   DecisionRailsController* controller = rails::shots::makeShotController(context, 6, 5);
                   // The flow is begun first, then commitForShot() commits and waits, so this
                   // fixture can block for about ten seconds before it hands over the controller.
                   controller->commitFlow()->beginCommit();
                   rails::shots::commitForShot(*controller);
                   return QVariantMap{{QStringLiteral("controller"), QVariant::fromValue(controller)}};
               }});
    shots.add({QStringLiteral("rails.review-dark"), QSize(900, 560), host, [](ShotContext& context) {
                   // Zero counts give a controller with an empty scope and no stored decisions;
                   // the rails are filled from the live lists below instead.
                   DecisionRailsController* controller = rails::shots::makeShotController(context, 0, 0);
                   sources::DedupAssetList kept;
                   sources::DedupAssetList rejected;
                   DecisionRailsController::RatingMap ratings;
                   for (int i = 1; i <= 3; ++i) {
                       kept.push_back(context.photos.asset(context.photos.add(40 + i)));
                       // The key is the URI of the photo just appended, so this must follow the
                       // push. Photos 41 and 43 become plain keeps and 42 a favourite.
                       ratings[kept.back()->uri()] = i == 2 ? decisions::Rating::Favorite : decisions::Rating::Keep;
                   }
                   // Photos 51 to 54, clear of the kept 41 to 43.
                   for (int i = 1; i <= 4; ++i)
                       rejected.push_back(context.photos.asset(context.photos.add(50 + i, i != 3)));
                   controller->setLiveKept(kept);
                   controller->setLiveKeptRatings(ratings);
                   controller->setLiveRejected(rejected);
                   // Set whatever context.dark says, so the rails are dark in a light window too.
                   controller->setDarkRails(true);
                   return QVariantMap{{QStringLiteral("controller"), QVariant::fromValue(controller)},
                                      {QStringLiteral("contentText"), QStringLiteral("Stack review")}};
               }});
}

} // namespace pq::ui::rails
