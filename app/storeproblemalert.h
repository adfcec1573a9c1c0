// Tells the user in the window what went wrong with the application's
// stored files: each problem on the stores' board (a file that could not be
// read, a damaged file moved aside with what was kept of it, a save that
// failed) becomes one alert of StoreProblemDialog.qml, one at a time, in the
// order they came. The alert shows the problem as it stands when it shows
// (a problem told again with new words shows the new ones; one resolved
// meanwhile is not shown): a title, what happened in the user's words, the
// files and reasons behind "Show Details", and the button that acknowledges
// it, named for what it acknowledges. Acknowledging tells the board the
// problem was seen, which is the go-ahead that decisions salvaged from a
// damaged file wait for; "Not Now" (and Escape) close the alert without it.
//
// Made once the window exists: problems reported earlier are shown then.
//
// Threads: main thread only.
#pragma once

#include <deque>
#include <utility>

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "storage/stores/storeproblems.h"

namespace pq::app {

class StoreProblemAlert : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application over its store problem board")

    Q_PROPERTY(bool showing READ isShowing NOTIFY currentChanged FINAL)
    Q_PROPERTY(QString title READ title NOTIFY currentChanged FINAL)
    Q_PROPERTY(QString text READ text NOTIFY currentChanged FINAL)
    Q_PROPERTY(QString details READ details NOTIFY currentChanged FINAL)
    Q_PROPERTY(QString acknowledgeText READ acknowledgeText NOTIFY currentChanged FINAL)
    // A problem that waits for the user's go-ahead can be closed without it.
    Q_PROPERTY(bool canCancel READ canCancel NOTIFY currentChanged FINAL)

public:
    static const QString okText;
    static const QString cancelText;

    // The board must outlive the object.
    explicit StoreProblemAlert(storage::StoreProblems& problems, QObject* parent = nullptr);
    ~StoreProblemAlert() override;

    // Alerts waiting to be closed, the one shown among them.
    int showing() const;
    bool isShowing() const { return showing() > 0; }
    QString title() const;
    QString text() const;
    QString details() const;
    QString acknowledgeText() const;
    bool canCancel() const;

    // The alert's button that acknowledges.
    Q_INVOKABLE void acknowledge();
    // "Not Now" and Escape: closed, not acknowledged.
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void currentChanged();

private:
    using Key = std::pair<QString, storage::StoreProblems::Kind>;

    void enqueue(int index);
    // Drops the alerts whose problem is no longer on the board.
    void prune();
    const storage::StoreProblems::Problem* current() const;

    storage::StoreProblems& m_problems;
    std::deque<Key> m_queue;
};

} // namespace pq::app
