#include "app/compositionroot.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include "platform/core/defaultsstore.h"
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
}

CompositionRoot::~CompositionRoot() = default;

QQuickWindow* CompositionRoot::openWindow(QQmlEngine& engine)
{
    m_services->install(engine);
    return createMainWindow(engine, *m_services);
}

QQuickWindow* createMainWindow(QQmlEngine& engine, ui::CommonServices& services)
{
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Pelloquintar/App/Main.qml")));
    QObject* object = component.create();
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
