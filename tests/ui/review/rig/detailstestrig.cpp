/*
 * Feeds the photo-details QML with a compare model over invented photos and with services that
 * record calls instead of acting on them. makeStack() builds in a fixed order: the photos, the
 * model over them, the details that refer to that model, and last the change signals. Until its
 * first call there is no model, and focus(), rail() and status() answer false or empty.
 */
#include "detailstestrig.h"

#include <QTimeZone>

#include "platform/desktop/recordingdesktopservices.h"
#include "sources/contracts/photosdedupasset.h"
#include "sources/photos/photosasseteditingservice.h"
#include "ui/review/reviewfixtures.h"
#include "ui/review/stackcomparemodel.h"

namespace pq::ui::review::testing {

class RecordingEditing final : public sources::AssetEditingService {
public:
    bool canOpen(const sources::DedupAssetRef&) const override { return true; }
    // The failure handler goes unused, so opening here never reports a failure.
    void openInPhotos(const sources::DedupAssetRef& asset, FailureHandler) override
    {
        opened << QString::fromStdString(asset->uri());
    }
    QStringList opened;
};

DetailsTestRig::DetailsTestRig(QObject* parent)
    : QObject(parent)
    , m_desktop(std::make_unique<platform::RecordingDesktopServices>())
    , m_editing(std::make_unique<RecordingEditing>())
{
}

// Left to declaration order, m_model would be destroyed before m_details, since members go in
// reverse.
DetailsTestRig::~DetailsTestRig()
{
    // The details watch the model: they go first.
    m_details.reset();
}

void DetailsTestRig::makeStack(int count, bool library)
{
    // Shared by all rigs in the process, so no two stacks have a URI in common: the first holds
    // details-1-0, details-1-1 and so on.
    static int stacks = 0;
    ++stacks;
    sources::DedupAssetList photos;
    for (int i = 0; i < count; ++i) {
        const std::string uri = "details-" + std::to_string(stacks) + "-" + std::to_string(i);
        // One minute apart, so capture order follows the index: photo 12 comes 720 seconds after
        // photo 0.
        const double seconds = 1767225600.0 + 60.0 * i;
        if (library) {
            sources::PhotoLibraryAsset a;
            a.localIdentifier = uri;
            a.creationDate = kit::Date{seconds};
            a.pixelWidth = 4000;
            a.pixelHeight = 3000;
            auto asset = sources::PhotosDedupAsset::make(std::move(a));
            asset->setLocationCity("Lisbon");
            asset->setLocationCountry("Portugal");
            photos.push_back(asset);
        } else {
            // Files that are nowhere: revealing them fails.
            photos.push_back(photo(uri, seconds));
        }
    }
    // The old details refer to the old model, which the next assignment destroys.
    m_details.reset();
    m_model = StackCompareModel::make(stackOf(photos, {}, kit::DuplicateStackKind::burstIdentifier),
                                      kit::BrowserListFilter::unranked, nullptr);
    CompareDetails::Services services;
    services.desktop = m_desktop.get();
    services.editing = m_editing.get();
    services.locale = QLocale(QStringLiteral("en_US"));
    services.timeZone = QTimeZone(QByteArrayLiteral("UTC"));
    m_details = std::make_unique<CompareDetails>(*m_model, services);
    // A connection ends with its sender, so each new model has to be connected again.
    connect(m_model.get(), &StackCompareModel::statusMessageChanged, this, &DetailsTestRig::statusChanged);
    Q_EMIT detailsChanged();
    Q_EMIT statusChanged();
}

bool DetailsTestRig::focus(const QString& uri)
{
    return m_model && m_model->rail()->focus(uri.toStdString(), false);
}

QStringList DetailsTestRig::rail() const
{
    return m_model ? m_model->rail()->railMemberURIs() : QStringList();
}

QString DetailsTestRig::status() const
{
    return m_model ? m_model->statusMessageText() : QString();
}

QStringList DetailsTestRig::revealed() const
{
    return m_desktop->revealedFiles();
}

QStringList DetailsTestRig::edited() const
{
    return m_editing->opened;
}

} // namespace pq::ui::review::testing
