#include "app/compositionroot.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include "app/browsermodelfactory.h"
#include "app/contentcontroller.h"
#include "platform/core/clock.h"
#include "platform/core/defaultsstore.h"
#include "platform/power/systempowermonitor.h"
#include "storage/cloud/ubiquitouscachemonitor.h"
#include "ui/browser/groupbypreferences.h"
#include "platform/core/notificationcenter.h"
#include "sources/thumbnails/photothumbnailloader.h"
#include "ui/common/alertpresenter.h"
#include "ui/common/commonservices.h"
#include "ui/common/defaults.h"
#include "ui/common/desktopappearance.h"
#include "ui/common/folderchooser.h"
#include "ui/common/notifications.h"
#include "ui/common/theme.h"

namespace pq::app {

CompositionRoot::CompositionRoot(QObject* parent)
    : QObject(parent)
{
    ui::CommonServices::Parts parts;
    parts.theme = new ui::Theme(this);
    parts.defaults = new ui::Defaults(platform::DefaultsStore::standard(), this);
    parts.notifications = new ui::Notifications(platform::NotificationCenter::shared(), this);
    parts.folderChooser = new ui::FolderChooser(this);
    parts.alertPresenter = new ui::AlertPresenter(this);
    m_services = std::make_unique<ui::CommonServices>(parts);

    // The browser's model will resolve its assets here; until it exists no
    // photo is shown.
    m_services->setThumbnailSource(sources::PhotoThumbnailLoader::shared(),
                                   [](const QString&) -> std::shared_ptr<sources::DedupAsset> { return nullptr; });

    m_appearance = new ui::DesktopAppearance(*parts.theme, this);
    m_appearance->start();

    platform::DefaultsStore& defaults = platform::DefaultsStore::standard();
    m_power = std::make_unique<platform::SystemPowerMonitor>();
    m_groupBy = std::make_unique<ui::browser::GroupByPreferences>(defaults, platform::Clock::system());
    m_content = new ContentController(browserModelFactory({.defaults = defaults,
                                                           .power = *m_power,
                                                           .clock = platform::Clock::system(),
                                                           .containerMonitor = storage::UbiquitousCacheMonitor::shared(),
                                                           .groupBy = *m_groupBy}),
                                      this);
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        m_content->attachToApplication(*application);
}

CompositionRoot::~CompositionRoot()
{
    // The model's session uses the power monitor and the preferences below.
    delete m_content;
    m_content = nullptr;
}

QQuickWindow* CompositionRoot::openWindow(QQmlEngine& engine)
{
    m_services->install(engine);
    const QVariantMap properties{{QStringLiteral("content"), QVariant::fromValue(m_content)}};
    return createMainWindow(engine, *m_services, properties);
}

QQuickWindow* createMainWindow(QQmlEngine& engine, ui::CommonServices& services, const QVariantMap& properties)
{
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Pelloquintar/App/Main.qml")));
    QObject* object = component.createWithInitialProperties(properties);
    if (!object) {
        for (const QQmlError& error : component.errors())
            qWarning("%s", qPrintable(error.toString()));
        return nullptr;
    }
    auto* window = qobject_cast<QQuickWindow*>(object);
    if (!window) {
        qWarning("Main.qml does not make a window");
        delete object;
        return nullptr;
    }
    QQmlEngine::setObjectOwnership(window, QQmlEngine::JavaScriptOwnership);
    services.theme().applyPalette(window);
    return window;
}

} // namespace pq::app
