#include "app/compositionroot.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include "platform/core/clock.h"
#include "platform/core/defaultsstore.h"
#include "platform/core/notificationcenter.h"
#include "platform/desktop/desktopservices.h"
#include "platform/photolibrary/personnames.h"
#include "platform/photolibrary/photolibrary.h"
#include "session/pelloquintsession.h"
#include "stats/store/cleanupstatsstore.h"
#include "stats/store/deletedpersonstatsstore.h"
#include "sources/thumbnails/photothumbnailloader.h"
#include "ui/common/alertpresenter.h"
#include "ui/common/commonservices.h"
#include "ui/common/defaults.h"
#include "ui/common/desktopappearance.h"
#include "ui/common/folderchooser.h"
#include "ui/common/notifications.h"
#include "ui/common/theme.h"
#include "ui/browser/groupbypreferences.h"
#include "ui/settings/settingscontroller.h"
#include "ui/stats/statsscreenmodel.h"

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

    // The settings and statistics screens.
    m_groupBy = std::make_unique<ui::browser::GroupByPreferences>(platform::DefaultsStore::standard(),
                                                                  platform::Clock::system());
    settings::SettingsController::Services settingsServices;
    settingsServices.defaults = &platform::DefaultsStore::standard();
    settingsServices.folderChooser = parts.folderChooser;
    settingsServices.groupBy = m_groupBy.get();
    settingsServices.centre = &platform::NotificationCenter::shared();
    settingsServices.session = [this] { return currentSession(); };
    // Asked for once a session exists: the session's set-up makes the counts
    // first, with the photo library's people albums, which a store made
    // earlier would lack.
    settingsServices.deletedPeople = [this]() -> stats::DeletedPersonStatsStore* {
        return currentSession() ? &stats::DeletedPersonStatsStore::shared() : nullptr;
    };
    settingsServices.personNames = [] {
        const auto library = photolibrary::PhotoLibrary::shared();
        return library ? photolibrary::personNames(*library) : statsui::PersonNames{};
    };
    m_settings = new settings::SettingsController(std::move(settingsServices), this);
    m_statistics = new statsui::StatsScreenModel(stats::CleanupStatsStore::shared(), platform::DesktopServices::shared(),
                                                 platform::Clock::system(), statsui::defaultWebDomain(), this);
}

std::shared_ptr<session::PelloquintSession> CompositionRoot::currentSession() const
{
    // No browser model yet: the screen shows no sources and leaves the
    // analysis power and the catalog alone.
    return nullptr;
}

CompositionRoot::~CompositionRoot() = default;

QQuickWindow* CompositionRoot::openWindow(QQmlEngine& engine)
{
    m_services->install(engine);
    QQuickWindow* window = createMainWindow(engine, *m_services);
    if (window) {
        window->setProperty("settings", QVariant::fromValue(m_settings));
        window->setProperty("statistics", QVariant::fromValue(m_statistics));
    }
    return window;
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
