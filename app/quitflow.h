// The window's quit (Ctrl+Q, or closing the window). Input to the window
// stops at once, so that nothing is decided that the quit would not save;
// the flush of the quit runs while the window stays (LifecycleForwarder);
// the application quits when it has ended.
//
// While a save of that flush waits for another Pelloquintar process's hold
// on the store, the flow says so ("waiting", with whom it waits for, by
// process id) and offers to quit now: every wait is then given up
// (StoreFolderLock::giveUpWaits()), nothing is written over that process's
// files and nothing is deleted, so the decisions not yet saved stay in the
// decisions' journal for the next start.
//
// The log tells how the quit went: saved at once, saved after waiting so
// many seconds (on the flow's clock), or quit without waiting.
//
// Threads: main thread only.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

#include "platform/core/clock.h"
#include "storage/stores/storefolderlock.h"

namespace pq::app {

class LifecycleForwarder;

class QuitFlow : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the composition root")

    // Quitting was asked for; input to the gated windows is dropped.
    Q_PROPERTY(bool quitting READ isQuitting NOTIFY changed FINAL)
    // Quitting, and a save waits for another process's hold on the store.
    Q_PROPERTY(bool waiting READ isWaiting NOTIFY changed FINAL)
    // Whom that save waits for ("another Pelloquintar process (process
    // 1234)"); empty when none waits.
    Q_PROPERTY(QString holder READ holder NOTIFY changed FINAL)
    // The words for the wait.
    Q_PROPERTY(QString text READ text NOTIFY changed FINAL)
    // The quit has been let go (saved, or quit now): the window may close.
    Q_PROPERTY(bool finished READ isFinished NOTIFY changed FINAL)

public:
    using Quit = std::function<void()>;

    // `quit` ends the application (QCoreApplication::quit()); the forwarder
    // and the clock must outlive the flow.
    QuitFlow(LifecycleForwarder& lifecycle, platform::Clock& clock, Quit quit, QObject* parent = nullptr);
    ~QuitFlow() override;

    // Input to `window` is dropped once quitting.
    void gate(QWindow* window);

    bool isQuitting() const { return m_quitting; }
    bool isWaiting() const { return m_quitting && !m_finished && !m_holder.isEmpty(); }
    QString holder() const { return m_holder; }
    QString text() const;
    bool isFinished() const { return m_finished; }

    // How long the quit has waited for other processes so far.
    platform::Duration waited() const;
    // The log's line of how the quit ended; empty until it has.
    const QString& outcome() const { return m_outcome; }

    // Stops input and starts the flush of the quit; once.
    Q_INVOKABLE void requestQuit();
    // Quits without waiting for the store, while quitting.
    Q_INVOKABLE void quitNow();

    static QString textFor(const QString& holder);

Q_SIGNALS:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void flushEnded(int failedSteps);
    void finish(QString outcome, bool warn);

    LifecycleForwarder& m_lifecycle;
    platform::Clock& m_clock;
    Quit m_quit;
    std::vector<QPointer<QWindow>> m_gated;
    bool m_quitting = false;
    bool m_finished = false;
    QString m_holder;
    // The last holder waited for, for the log.
    QString m_waitedFor;
    std::optional<platform::Instant> m_waitBegan;
    platform::Duration m_waited{0};
    QString m_outcome;
    storage::StoreFolderLock::WaitObservation m_observation;
};

} // namespace pq::app
