#include "platform/core/mainthread.h"

#include <exception>
#include <string>

#include <QCoreApplication>
#include <QThread>
#include <QtDebug>

namespace pq::platform {

bool isMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void postToMainThread(std::function<void()> work)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        qCritical("postToMainThread: no application object; the work is dropped");
        return;
    }
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

void MainThreadAwaiter::await_suspend(std::coroutine_handle<> handle) const
{
    postToMainThread([handle] { handle.resume(); });
}

void spawn(QCoro::Task<> task, const char* what)
{
    task.then([] {}, [what = std::string(what)](const std::exception& e) {
        qWarning("%s failed: %s", what.c_str(), e.what());
    });
}

} // namespace pq::platform
