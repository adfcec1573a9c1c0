#include "app/compositionroot.h"

#include <cstdio>

#include <QGuiApplication>
#include <QRegularExpression>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include "app/browsermodelfactory.h"
#include "app/composition/composition.h"
#include "app/contentcontroller.h"
#include "app/quitflow.h"
#include "app/storeproblemalert.h"
#include "app/storewaitnotice.h"
#include "platform/core/defaultsstore.h"
#include "platform/core/heapreleaser.h"
#include "platform/photolibrary/personnames.h"
#include "platform/photolibrary/photolibrary.h"
#include "session/pelloquintsession.h"
#include "sources/thumbnails/photothumbnailloader.h"
#include "stats/store/cleanupstatsstore.h"
#include "stats/store/deletedpersonstatsstore.h"
#include "storage/stores/storeproblems.h"
#include "ui/common/alertpresenter.h"
#include "ui/common/commonservices.h"
#include "ui/common/defaults.h"
#include "ui/common/desktopappearance.h"
#include "ui/common/folderchooser.h"
#include "ui/common/helpstate.h"
#include "ui/common/notifications.h"
#include "ui/common/qmlsetup.h"
#include "ui/common/settings.h"
#include "ui/common/symboltable.h"
#include "ui/common/theme.h"
#include "ui/common/windowkeymonitor.h"
#include "ui/settings/settingscontroller.h"
#include "ui/settings/settingslibrarysection.h"
#include "ui/stats/statsscreenmodel.h"

namespace pq::app {

CompositionRoot::CompositionRoot(Composition& graph, ui::FolderChooser* folderChooser, QObject* parent)
    : QObject(parent)
    , m_graph(graph)
{
    if (folderChooser)
        folderChooser->setParent(this);
    platform::DefaultsStore& defaults = graph.settingsStore();
    ui::CommonServices::Parts parts;
    parts.theme = new ui::Theme(this);
    parts.defaults = new ui::Defaults(defaults, this);
    parts.notifications = new ui::Notifications(graph.notifications(), this);
    parts.folderChooser = folderChooser ? folderChooser : new ui::FolderChooser(this);
    parts.alertPresenter = new ui::AlertPresenter(this);
    // The application's help flags: the window's, the list's and the
    // review's.
    parts.helpState = new ui::HelpState(graph.notifications(), this);
    m_symbols = std::make_unique<ui::SymbolTable>(ui::SymbolTable::bundled());
    parts.symbols = m_symbols.get();
    parts.keyMonitor = new ui::WindowKeyMonitor(this);
    // One instance for the browser, the lists and the settings screen: the
    // Group By choices are kept in memory too.
    parts.settings = new ui::Settings(defaults, graph.clock(), this);
    m_services = std::make_unique<ui::CommonServices>(parts);

    m_appearance = new ui::DesktopAppearance(*parts.theme, this);
    m_appearance->start();
    new platform::HeapReleaser(platform::HeapReleaser::defaultThreshold, this);

    m_content = new ContentController(browserModelFactory({.graph = graph,
                                                           .settings = *parts.settings,
                                                           .chooser = parts.folderChooser,
                                                           .alerts = parts.alertPresenter,
                                                           .help = parts.helpState}),
                                      this);
    // Thumbnails show the photos of the browser's scope, once its model
    // exists (reading the content from here would make it).
    m_services->setThumbnailSource(graph.thumbnails(),
                                   [content = QPointer<ContentController>(m_content)](
                                       const QString& uri) -> std::shared_ptr<sources::DedupAsset> {
                                       if (!content || !content->hasModel() || !content->rootList())
                                           return nullptr;
                                       return content->rootList()->assetForURI(uri);
                                   });
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        m_content->attachToApplication(*application);

    // The settings and statistics screens.
    ui::settings::SettingsController::Services settingsServices;
    settingsServices.defaults = &defaults;
    settingsServices.settings = parts.settings;
    settingsServices.folderChooser = parts.folderChooser;
    settingsServices.centre = &graph.notifications();
    settingsServices.session = [this] { return currentSession(); };
    // Asked for once a session exists: the counts are the session's
    // commits'.
    settingsServices.deletedPeople = [this]() -> stats::DeletedPersonStatsStore* {
        return currentSession() ? &m_graph.deletedPeople() : nullptr;
    };
    settingsServices.personNames = [this] {
        const auto library = m_graph.photoLibrary();
        return library ? photolibrary::personNames(*library) : ui::stats::PersonNames{};
    };
    // Over the settings sheet, which stays open beneath it.
    settingsServices.openPhotoAccess = [this] {
        if (ui::browser::BrowserWindowController* window = m_content ? m_content->browserWindow() : nullptr)
            window->openPhotoAccess();
    };
    m_settings = new ui::settings::SettingsController(std::move(settingsServices), this);
    m_statistics = new ui::stats::StatsScreenModel(graph.statsService(), graph.desktop(), graph.clock(),
                                                 ui::stats::defaultWebDomain(), this);
    // The statistics speak of Recently Deleted only while the library is read.
    m_statistics->setLibraryInUseSource([library = m_settings->library()] { return library->libraryInUse(); });
}

session::GroupByPreferences& CompositionRoot::groupByPreferences() const
{
    return m_services->settings().groupBy();
}

std::shared_ptr<session::PelloquintSession> CompositionRoot::currentSession() const
{
    // The browser model's, once the window's content has made it.
    return m_content ? m_content->session() : nullptr;
}

CompositionRoot::~CompositionRoot()
{
    // It stands on the content's lifecycle.
    delete m_quitFlow;
    m_quitFlow = nullptr;
    // The model's session uses the settings below.
    delete m_content;
    m_content = nullptr;
}

QQuickWindow* CompositionRoot::openWindow(QQmlEngine& engine)
{
    m_services->install(engine);
    const QVariantMap properties{{QStringLiteral("content"), QVariant::fromValue(m_content)}};
    QQuickWindow* window = createMainWindow(engine, *m_services, properties);
    if (window) {
        window->setProperty("settings", QVariant::fromValue(m_settings));
        window->setProperty("statistics", QVariant::fromValue(m_statistics));
        // Its dialog is there now.
        if (!m_storeProblems)
            m_storeProblems = new StoreProblemAlert(m_graph.problems(), this);
        window->setProperty("storeProblems", QVariant::fromValue(m_storeProblems));
        if (!m_storeWait)
            m_storeWait = new StoreWaitNotice(this);
        window->setProperty("storeWait", QVariant::fromValue(m_storeWait));
        // Quitting stops the window's input and waits for the saves, or not
        // when told so.
        if (!m_quitFlow)
            m_quitFlow = new QuitFlow(m_content->lifecycle(), m_graph.clock(), [] { QCoreApplication::quit(); }, this);
        m_quitFlow->gate(window);
        window->setProperty("quitFlow", QVariant::fromValue(m_quitFlow));
    }
    return window;
}

QString windowLoadHint(const QStringList& errors)
{
    // 'module "QtQuick.Dialogs" is not installed': Debian names its package
    // qml6-module-qtquick-dialogs.
    static const QRegularExpression missing(QStringLiteral(R"(module \"([A-Za-z0-9_.]+)\" is not installed)"));
    QStringList packages;
    for (const QString& error : errors) {
        const QRegularExpressionMatch match = missing.match(error);
        if (match.hasMatch()) {
            const QString package
                = QStringLiteral("qml6-module-") + match.captured(1).toLower().replace(u'.', u'-');
            if (!packages.contains(package))
                packages.append(package);
        }
    }
    if (!packages.isEmpty())
        return QStringLiteral("a Qt QML module is missing: install %1 (scripts/setup installs what the window needs)")
            .arg(packages.join(u' '));
    return QStringLiteral("the window's QML could not be loaded (see the errors above)");
}

QQuickWindow* createMainWindow(QQmlEngine& engine, ui::CommonServices& services, const QVariantMap& properties)
{
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Pelloquintar/App/Main.qml")));
    if (!component.isReady()) {
        QStringList errors;
        for (const QQmlError& error : component.errors()) {
            std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
            errors.append(error.toString());
        }
        std::fprintf(stderr, "pelloquintar: %s\n", qPrintable(windowLoadHint(errors)));
        return nullptr;
    }
    QObject* object = component.createWithInitialProperties(properties);
    if (!object) {
        for (const QQmlError& error : component.errors())
            std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
        return nullptr;
    }
    auto* window = qobject_cast<QQuickWindow*>(object);
    if (!window) {
        qWarning("Main.qml does not make a window");
        delete object;
        return nullptr;
    }
    // The engine deletes the window as it goes. Under JavaScript ownership
    // the collector deleted the shown window, which nothing in QML refers to.
    QQmlEngine::setObjectOwnership(window, QQmlEngine::CppOwnership);
    static_cast<QObject*>(window)->setParent(&engine);
    services.theme().applyPalette(window);
    // Without a controller the engine makes everything asked for
    // asynchronously at once: a level's view, or the rows a list keeps
    // ready beyond its edges, in the turn that asks for them. Slices of
    // 12 ms keep each turn short and the view's making to a few frames.
    ui::installSlicedIncubation(engine, 12);
    return window;
}

} // namespace pq::app
