// The window's own line while this process waits for another Pelloquintar
// process to let the stored decisions go (a command-line commit, another
// window, one stopped part way): who holds them, by process id, and that
// what the user decides meanwhile is kept safe (journalled beside the
// decisions file) and saved once it is done. The wait itself
// runs off the main thread; the line follows it as it begins and ends.
//
// Threads: main thread only.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "storage/stores/storefolderlock.h"

namespace pq::app {

class StoreWaitNotice : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application over the store lock")

    Q_PROPERTY(bool waiting READ isWaiting NOTIFY changed FINAL)
    Q_PROPERTY(QString text READ text NOTIFY changed FINAL)

public:
    explicit StoreWaitNotice(QObject* parent = nullptr);
    ~StoreWaitNotice() override;

    bool isWaiting() const { return !m_text.isEmpty(); }
    QString text() const { return m_text; }

    // The line's words for the holder ("another Pelloquintar process
    // (process 1234)").
    static QString textFor(const QString& holder);
    // The line as it reads while waiting for `holder`, until the next wait
    // begins or ends (for a screenshot).
    void showWaitingFor(const QString& holder);

Q_SIGNALS:
    void changed();

private:
    void refresh();

    QString m_text;
    storage::StoreFolderLock::WaitObservation m_observation;
};

} // namespace pq::app
