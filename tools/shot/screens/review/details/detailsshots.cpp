// Screens of the compare screen's photo details over a photo on the stage:
// a library photo with the position dots, its time and place shown and the
// Edit capsule; a folder photo in a stack of 14 ("4 of 14"), its time and
// place folded into the clock, and the file-manager capsule.
#include <memory>

#include <QObject>
#include <QTimeZone>
#include <QVariant>

#include "kit/reviewplan.h"
#include "sources/contracts/photosdedupasset.h"
#include "tests/ui/common/fixtures/fixturephotos.h"
#include "tests/ui/common/fixtures/shotregistry.h"
#include "ui/common/commonservices.h"
#include "ui/common/helpstate.h"
#include "ui/common/thumbnailimageprovider.h"
#include "ui/review/comparedetails.h"
#include "ui/review/stackcomparemodel.h"

namespace pq::ui::review {

namespace {

// The compare model and its details, alive until the picture is taken.
class DetailsShotFixture : public QObject {
public:
    DetailsShotFixture(ShotContext& context, const sources::DedupAssetList& photos, const std::string& focusURI)
        : QObject(&context.owner)
    {
        model = StackCompareModel::make(
            kit::DuplicateStack(kit::AssetList(photos.begin(), photos.end()), {}, kit::DuplicateStackKind::burstIdentifier),
            kit::BrowserListFilter::unranked, nullptr, focusURI);
        CompareDetails::Services services;
        // Fixed, so that the picture does not depend on the machine.
        services.locale = QLocale(QStringLiteral("en_US"));
        services.timeZone = QTimeZone(QByteArrayLiteral("UTC"));
        details = new CompareDetails(*model, services, this);
    }

    std::unique_ptr<StackCompareModel> model;
    CompareDetails* details = nullptr;
};

QVariantMap properties(DetailsShotFixture* fixture, const QString& pictureURI)
{
    return {{QStringLiteral("details"), QVariant::fromValue(fixture->details)},
            {QStringLiteral("picture"), ThumbnailImageProvider::sourceUrl(pictureURI, 1024)}};
}

QVariantMap libraryPhotoFixture(ShotContext& context)
{
    sources::DedupAssetList photos;
    for (int number : {21, 22, 23, 24})
        photos.push_back(context.photos.asset(context.photos.add(number)));
    sources::PhotoLibraryAsset description;
    description.localIdentifier = "library-photo-1";
    description.creationDate = kit::Date{1767265530.0};
    description.location = kit::GeoLocation{38.71, -9.14, 10};
    description.pixelWidth = 4032;
    description.pixelHeight = 3024;
    auto libraryPhoto = sources::PhotosDedupAsset::make(description);
    libraryPhoto->setLocationCity("Lisbon");
    libraryPhoto->setLocationCountry("Portugal");
    photos.insert(photos.begin() + 1, libraryPhoto);

    auto* fixture = new DetailsShotFixture(context, photos, libraryPhoto->uri());
    if (!fixture->details->metadataVisible())
        fixture->details->toggleMetadata();
    return properties(fixture, context.photos.add(22));
}

QVariantMap folderPhotoFixture(ShotContext& context)
{
    sources::DedupAssetList photos;
    for (int number = 30; number < 44; ++number)
        photos.push_back(context.photos.asset(context.photos.add(number)));
    photos[2]->setLocationCity("Reykjavík");
    photos[2]->setLocationCountry("Iceland");
    auto* fixture = new DetailsShotFixture(context, photos, photos[2]->uri());
    // Leaves the shown-details choice as the previous screen left it.
    if (fixture->details->metadataVisible())
        fixture->details->toggleMetadata();
    return properties(fixture, QString::fromStdString(photos[2]->uri()));
}

} // namespace

void addReviewDetailsShots(ShotRegistry& shots)
{
    const QUrl source(QStringLiteral("qrc:/shots/ui_review_details_shots/Details.qml"));
    shots.add({QStringLiteral("review.details"), QSize(960, 600), source, libraryPhotoFixture});
    shots.add({QStringLiteral("review.details-folder"), QSize(960, 600), source, folderPhotoFixture});
    // With What's-This on (the details carry no labels of their own) and the
    // date chip's tooltip showing.
    shots.add({QStringLiteral("review.details-whatsthis"), QSize(960, 600), source, [](ShotContext& context) {
                   context.services.helpState().setWhatsThisModeActive(true);
                   QVariantMap properties = libraryPhotoFixture(context);
                   properties.insert(QStringLiteral("tooltipOf"), QStringLiteral("detailChip"));
                   return properties;
               }});
}

} // namespace pq::ui::review
