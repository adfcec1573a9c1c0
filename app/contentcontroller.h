// The window's content: it owns the window's library browser model, made
// the first time the view asks for it and kept for the window's life, and
// forwards the application's lifecycle to that model and its session's
// stores (LifecycleForwarder). Before the model exists there is nothing to
// forward: no event makes it.
//
// The model comes from a factory so that tests and screenshots can put
// their own in its place; the composition root gives the browser's.
//
// Threads: main thread only.
#pragma once

#include <functional>
#include <memory>

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "app/lifecycleclient.h"
#include "app/lifecycleforwarder.h"
#include "app/rootlist.h"
#include "ui/browser/browserwindowcontroller.h"

class QGuiApplication;

namespace pq::session {
class PelloquintSession;
}

namespace pq::stats {
class CleanupStatsStore;
}

namespace pq::app {

class ContentController : public QObject, private LifecycleClient {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the composition root")

    // The browser model; made on first read and the same on every read after
    // (null when the factory made none).
    Q_PROPERTY(QObject* model READ model CONSTANT FINAL)
    // The library browser window's controller over that model; made with
    // it (null when the factory made none).
    Q_PROPERTY(pq::ui::browser::BrowserWindowController* browserWindow READ browserWindow CONSTANT FINAL)
    // The root level of the group list over that model and what its levels
    // share; made with it (null when the factory made none).
    Q_PROPERTY(pq::app::RootList* rootList READ rootList CONSTANT FINAL)

public:
    // The window's model as the content uses it.
    struct Model {
        // What the view shows (the LibraryBrowserModel); it owns the session.
        std::shared_ptr<QObject> object;
        // The application is active again, or the power state changed.
        std::function<void()> handleAppBecameActive;
        std::shared_ptr<session::PelloquintSession> session;
        // The window's flows over the model; goes before the model.
        std::shared_ptr<ui::browser::BrowserWindowController> window;
        // The window's one alert for commits that failed; goes before the
        // model.
        std::shared_ptr<QObject> commitErrors;
        // The group list's root level; goes before the model.
        std::shared_ptr<RootList> rootList;
        // Stops watching the sources and scanning before the model goes.
        std::function<void()> teardown;
        // Where the model's commits are counted, when they are: its saves
        // are flushed with the session's.
        stats::CleanupStatsStore* statistics = nullptr;
    };
    using ModelFactory = std::function<Model()>;

    explicit ContentController(ModelFactory factory, QObject* parent = nullptr);
    ~ContentController() override;

    QObject* model();
    ui::browser::BrowserWindowController* browserWindow();
    RootList* rootList();
    // The model's session once the model exists.
    const std::shared_ptr<session::PelloquintSession>& session() const { return m_model.session; }
    bool hasModel() const { return m_made && m_model.object; }

    LifecycleForwarder& lifecycle() { return m_lifecycle; }
    // Follows the application's state and quit from now on.
    void attachToApplication(QGuiApplication& application) { m_lifecycle.attachToApplication(application); }

private:
    // LifecycleClient.
    void handleAppBecameActive() override;
    std::vector<FlushStep> flushSteps() override;

    ModelFactory m_factory;
    Model m_model;
    bool m_made = false;
    LifecycleForwarder m_lifecycle{*this};
};

} // namespace pq::app
