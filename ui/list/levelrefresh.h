// The refresh actions of a browser level: after a commit the rails host
// waits until the photos it moved have left the scope (refreshAction, the
// library model's refreshAfterCommit), and at the root the user reloads the
// library with F5 or Ctrl+R (paneRefreshAction, the library model's reload:
// albums, folders and then the photos of the scope).
//
// The actions come from the composition root, so the list never links the
// library model. One reload of the pane at a time: a key press while one
// runs is ignored, as a pull on a list that is already refreshing would be.
//
// Threads: main thread only; the actions run as main-thread tasks.
#pragma once

#include <functional>

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include "platform/core/maintask.h"

namespace pq::ui::list {

class LevelRefresh : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application makes the refresh actions.")

    // A reload of the pane runs.
    Q_PROPERTY(bool isRefreshing READ isRefreshing NOTIFY isRefreshingChanged FINAL)

public:
    using Action = std::function<QCoro::Task<>()>;

    // `loadAssets`: the scope's photos after a commit; `reload`: reload the
    // library. An empty action does nothing.
    LevelRefresh(Action loadAssets, Action reload, QObject* parent = nullptr);
    ~LevelRefresh() override;

    // Awaitable forms, for the rails host's onCommitted and for tests.
    QCoro::Task<> refreshAction();
    QCoro::Task<> paneRefreshAction();

    // Starts refreshAction from the event loop.
    Q_INVOKABLE void refresh();
    // Starts paneRefreshAction unless one runs; whether it started.
    Q_INVOKABLE bool paneRefresh();

    bool isRefreshing() const { return m_refreshing; }

Q_SIGNALS:
    void isRefreshingChanged();
    // A reload of the pane ended.
    void paneRefreshed();

private:
    void setRefreshing(bool value);

    Action m_loadAssets;
    Action m_reload;
    bool m_refreshing = false;
    platform::TaskHandle m_refreshTask;
    platform::TaskHandle m_paneTask;
};

} // namespace pq::ui::list
