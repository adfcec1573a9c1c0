/*
 * Keeps four display values in step with three inputs: the sources among the listed photos, the
 * catalog and the stored preferences. Changes to them lead to refresh(), which works the values
 * out again and emits one signal if something differs. Nothing is worked out until attach() has
 * supplied a defaults store; a list or catalog set earlier is kept and used then.
 */
#include "ui/rails/rejectdestinationtexts.h"

#include <QQmlEngine>

#include "platform/core/defaultsstore.h"
#include "sources/catalog/photosourcecatalog.h"
#include "sources/contracts/sourceids.h"
#include "ui/common/commonservices.h"
#include "ui/common/defaults.h"

namespace pq::ui::rails {

namespace {

// The closing dot is part of the match: a key "rejectDestination.x" causes a refresh,
// "rejectDestinations" does not.
const QLatin1String destinationKeyPrefix("rejectDestination.");

} // namespace

RejectDestinationTexts::RejectDestinationTexts(QObject* parent)
    : QObject(parent)
{
}

RejectDestinationTexts::RejectDestinationTexts(platform::DefaultsStore& defaults, QObject* parent)
    : QObject(parent)
{
    attach(&defaults);
}

RejectDestinationTexts::~RejectDestinationTexts() = default;

void RejectDestinationTexts::componentComplete()
{
    if (m_defaults)
        return;
    auto* services = ui::CommonServices::of(qmlEngine(this));
    if (!services) {
        // Without a store refresh() returns early, so the texts stay empty and isDestructive stays
        // true.
        qWarning("RejectDestinationTexts: no services installed on this QML engine; it shows no destinations");
        return;
    }
    attach(&services->defaults().store());
}

void RejectDestinationTexts::attach(platform::DefaultsStore* defaults)
{
    m_defaults = defaults;
    // Dropping the former connection keeps one written preference from refreshing twice; on the
    // first call the handle is empty and this does nothing.
    QObject::disconnect(m_defaultsConnection);
    m_defaultsConnection = connect(defaults, &platform::DefaultsStore::valueChanged, this, [this](const QString& key) {
        if (key.startsWith(destinationKeyPrefix))
            refresh();
    });
    refresh();
}

void RejectDestinationTexts::setAssets(DecisionAssetListModel* assets)
{
    if (assets == m_assets)
        return;
    QObject::disconnect(m_assetsConnection);
    m_assets = assets;
    if (assets)
        m_assetsConnection = connect(assets, &DecisionAssetListModel::listChanged, this, &RejectDestinationTexts::listChanged);
    Q_EMIT assetsChanged();
    listChanged();
}

void RejectDestinationTexts::setCatalog(std::shared_ptr<sources::PhotoSourceCatalog> catalog)
{
    if (catalog == m_catalog)
        return;
    m_catalog = std::move(catalog);
    refresh();
}

void RejectDestinationTexts::listChanged()
{
    // The list keeps its sources counted: a change of a row costs no walk
    // over the others.
    std::set<QString> ids;
    sources::DedupAssetList samples;
    if (m_assets) {
        for (const auto& [id, source] : m_assets->sourceCounts()) {
            ids.insert(id);
            samples.push_back(source.sample);
        }
    }
    // Only the set of ids decides: when a source goes from 5 photos to 3, the ids are equal, so
    // the texts and the samples held so far stand.
    if (ids == m_sourceIds)
        return;
    m_sourceIds = std::move(ids);
    m_sourceSamples = std::move(samples);
    refresh();
}

pq::destinations::CommitDestinations RejectDestinationTexts::destinations() const
{
    if (!m_catalog)
        return {};
    // Borrowed pointers, used only for this call, while m_catalog holds the catalog.
    pq::destinations::CommitSources sources;
    for (const auto& source : m_catalog->instances())
        sources.push_back(source.get());
    return pq::destinations::rejectDestinations(m_sourceSamples, &sources);
}

void RejectDestinationTexts::refresh()
{
    if (!m_defaults)
        return;
    const pq::destinations::CommitDestinations list = destinations();
    const pq::destinations::SourceRejectDestinationStore photos(QString(sources::photosSourceId), *m_defaults);
    QString verb = pq::destinations::commitVerb(list, photos);
    QString symbolName = pq::destinations::commitSymbolName(list, photos);
    QString statusLine = pq::destinations::destinationStatusLine(list, photos);
    const bool isDestructive = pq::destinations::commitIsDestructive(list, photos);
    if (verb == m_verb && symbolName == m_symbolName && statusLine == m_statusLine && isDestructive == m_isDestructive)
        return;
    // All four values are stored before the signal, so a binding that reads several of them does
    // not see old and new mixed.
    m_verb = std::move(verb);
    m_symbolName = std::move(symbolName);
    m_statusLine = std::move(statusLine);
    m_isDestructive = isDestructive;
    Q_EMIT textsChanged();
}

} // namespace pq::ui::rails
