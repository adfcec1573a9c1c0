// Telling the user something that needs an acknowledgement (a folder that
// cannot be added, a failed commit): an alert with the title, the message
// and one button "OK". C++ callers await present(); AlertDialog.qml, placed
// once in the window, shows the current alert and calls dismiss(). Alerts
// wait in line: one shows at a time. Tests put a ScriptedAlertPresenter
// (scriptedalertpresenter.h) in its place.
//
// Threads: main thread only.
#pragma once

#include <deque>
#include <memory>

#include <QObject>
#include <QPromise>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

class QJSEngine;
class QQmlEngine;

namespace pq::ui {

class AlertPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(bool showing READ showing NOTIFY currentChanged FINAL)
    Q_PROPERTY(QString title READ title NOTIFY currentChanged FINAL)
    Q_PROPERTY(QString message READ message NOTIFY currentChanged FINAL)

public:
    // No default argument: Qt 6.4 makes a QML singleton with the default
    // constructor when there is one, and would never call create().
    explicit AlertPresenter(QObject* parent);
    ~AlertPresenter() override;

    static AlertPresenter* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    // Shows the alert and returns when the user dismissed it; at once when
    // no dialog is there to show it.
    virtual QCoro::Task<void> present(QString title, QString message);

    bool showing() const { return !m_queue.empty(); }
    QString title() const { return showing() ? m_queue.front().title : QString(); }
    QString message() const { return showing() ? m_queue.front().message : QString(); }

    // The dialog's report that the current alert was dismissed.
    Q_INVOKABLE void dismiss();

Q_SIGNALS:
    void currentChanged();

private:
    struct Pending {
        QString title;
        QString message;
        std::shared_ptr<QPromise<void>> done;
    };

    std::deque<Pending> m_queue;
};

} // namespace pq::ui
