/*
 * Bundles the objects the user interface shares and makes them reachable from a QML engine.
 * install() equips an engine with image providers and records the bundle in a registry keyed by
 * engine, where of() finds it again for QML singletons and key hosts. A thumbnail source has to be
 * set before install(), which reads it only once. inMemory() builds a bundle that owns its parts,
 * while the constructor alone just stores the pointers it is given.
 */
#include "ui/common/commonservices.h"

#include <QHash>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>

#include "platform/core/clock.h"
#include "platform/core/defaultsstore.h"
#include "platform/core/notificationcenter.h"
#include "ui/common/defaults.h"
#include "ui/common/helpstate.h"
#include "ui/common/notifications.h"
#include "ui/common/qmlsetup.h"
#include "ui/common/scriptedalertpresenter.h"
#include "ui/common/scriptedfolderchooser.h"
#include "ui/common/settings.h"
#include "ui/common/symbolimageprovider.h"
#include "ui/common/symboltable.h"
#include "ui/common/theme.h"
#include "ui/common/windowkeymonitor.h"

namespace pq::ui {

namespace {

// The services of each engine; entries leave with their engine.
QHash<const QQmlEngine*, QPointer<CommonServices>>& registry()
{
    // QPointer turns null when the services are destroyed, so an engine that outlives them looks
    // up null and not a dangling pointer.
    static QHash<const QQmlEngine*, QPointer<CommonServices>> engines;
    return engines;
}

} // namespace

CommonServices::CommonServices(Parts parts, QObject* parent)
    : QObject(parent)
    , m_parts(parts)
{
    Q_ASSERT(parts.theme && parts.defaults && parts.notifications && parts.folderChooser && parts.alertPresenter
             && parts.helpState && parts.symbols && parts.keyMonitor && parts.settings);
}

CommonServices::~CommonServices() = default;

std::unique_ptr<CommonServices> CommonServices::inMemory(platform::Clock& clock, QObject* parent)
{
    auto store = platform::DefaultsStore::inMemory();
    auto* centre = new platform::NotificationCenter;
    Parts parts;
    parts.theme = new Theme(nullptr);
    parts.defaults = new Defaults(*store);
    parts.notifications = new Notifications(*centre);
    parts.folderChooser = new ScriptedFolderChooser(nullptr);
    parts.alertPresenter = new ScriptedAlertPresenter(nullptr);
    parts.helpState = new HelpState(*centre);
    auto symbols = std::make_unique<SymbolTable>(SymbolTable::bundled());
    parts.symbols = symbols.get();
    parts.keyMonitor = new WindowKeyMonitor(nullptr);
    parts.settings = new Settings(*store, clock);
    auto services = std::make_unique<CommonServices>(parts, parent);
    // Parenting hands these objects to the services, which delete them as children. The
    // notification centre is listed although it is not in Parts, because nothing else here would
    // own it.
    for (QObject* part : {static_cast<QObject*>(centre), static_cast<QObject*>(parts.theme), static_cast<QObject*>(parts.defaults),
                          static_cast<QObject*>(parts.notifications), static_cast<QObject*>(parts.folderChooser),
                          static_cast<QObject*>(parts.alertPresenter), static_cast<QObject*>(parts.helpState),
                          static_cast<QObject*>(parts.keyMonitor), static_cast<QObject*>(parts.settings)})
        part->setParent(services.get());
    // The store and the symbol table are kept by unique_ptr instead. Moving the pointers leaves
    // the objects at the same address, so the references and the raw pointer taken above stay
    // valid.
    services->m_ownedStore = std::move(store);
    services->m_ownedSymbols = std::move(symbols);
    return services;
}

void CommonServices::setThumbnailSource(sources::PhotoThumbnailLoader& loader, ThumbnailImageProvider::AssetResolver resolver)
{
    // Only the address is kept, so the loader must outlive its use here.
    m_loader = &loader;
    m_resolver = std::move(resolver);
}

void CommonServices::install(QQmlEngine& engine)
{
    prepareQmlEngine(engine);
    engine.addImageProvider(QLatin1String(SymbolImageProvider::providerId), new SymbolImageProvider(*m_parts.symbols));
    if (m_loader)
        engine.addImageProvider(QLatin1String(ThumbnailImageProvider::providerId), new ThumbnailImageProvider(*m_loader, m_resolver));
    registry().insert(&engine, this);
    const QQmlEngine* key = &engine;
    // The lambda uses the address purely as a key and does not capture the services, so the entry
    // is removed even if they went first. Otherwise a new engine at the same address could find a
    // stale entry.
    connect(&engine, &QObject::destroyed, [key] { registry().remove(key); });
}

CommonServices* CommonServices::of(const QQmlEngine* engine)
{
    if (!engine)
        return nullptr;
    return registry().value(engine).data();
}

WindowKeyMonitor::Registration CommonServices::addKeyHost(QQuickItem* host, const char* what,
                                                          WindowKeyMonitor::Handler handler)
{
    // An item that belongs to no QML engine gives null here, which of() accepts; it then gets the
    // same warning and empty registration as one whose engine was never installed.
    auto* services = of(qmlEngine(host));
    if (!services) {
        qWarning("%s: no services installed on this QML engine; it takes no keys", what);
        return {};
    }
    return services->keyMonitor().add(host, std::move(handler));
}

} // namespace pq::ui
