/*
 * Queues alerts and holds each caller until its own is dismissed. present() appends an entry with
 * a promise and awaits its future; the front entry is the one on show, and dismiss() removes it
 * and finishes its promise.
 */
#include "ui/common/alertpresenter.h"

#include <QQmlEngine>

#include <qcoro/qcorofuture.h>

#include "ui/common/commonservices.h"

namespace pq::ui {

AlertPresenter::AlertPresenter(QObject* parent)
    : QObject(parent)
{
}

AlertPresenter::~AlertPresenter()
{
    for (Pending& pending : m_queue)
        pending.done->finish();
}

AlertPresenter* AlertPresenter::create(QQmlEngine* qmlEngine, QJSEngine*)
{
    if (auto* services = CommonServices::of(qmlEngine)) {
        QJSEngine::setObjectOwnership(&services->alertPresenter(), QJSEngine::CppOwnership);
        return &services->alertPresenter();
    }
    qWarning("AlertPresenter: no services installed on this QML engine");
    return nullptr;
}

QCoro::Task<void> AlertPresenter::present(QString title, QString message)
{
    // With nothing connected, no dialog would call dismiss() and the caller would wait for good.
    if (!isSignalConnected(QMetaMethod::fromSignal(&AlertPresenter::currentChanged))) {
        qWarning("AlertPresenter: no alert dialog in the window: %s: %s", qPrintable(title), qPrintable(message));
        co_return;
    }
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> future = done->future();
    m_queue.push_back(Pending{title, message, std::move(done)});
    // A later alert leaves the shown one as it is; dismiss() announces it once it reaches the
    // front.
    if (m_queue.size() == 1)
        Q_EMIT currentChanged();
    co_await future;
}

void AlertPresenter::dismiss()
{
    if (m_queue.empty())
        return;
    // Popped before finish(), so a resumed caller finds the queue already moved on.
    const Pending dismissed = std::move(m_queue.front());
    m_queue.pop_front();
    Q_EMIT currentChanged();
    dismissed.done->finish();
}

} // namespace pq::ui
