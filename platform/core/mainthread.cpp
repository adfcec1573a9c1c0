#include "platform/core/mainthread.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <set>
#include <string>

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <QtDebug>

#include "platform/core/handoff.h"
#include "platform/core/worknames.h"

namespace pq::platform {

namespace {

// Work posted to the main thread, as an event of our own rather than a
// queued call, so that its receiver can mark the hand-off before it reads
// the work.
class PostedWork : public QEvent {
public:
    explicit PostedWork(std::function<void()> work)
        : QEvent(type())
        , m_work(std::move(work))
        , m_name(currentWorkName())
    {
    }

    static QEvent::Type type()
    {
        static const auto registered = QEvent::Type(QEvent::registerEventType());
        return registered;
    }

    void run()
    {
        nameWork(m_name ? m_name : "posted work");
        m_work();
    }

private:
    std::function<void()> m_work;
    // The work it continues.
    const char* m_name;
};

class PostedWorkReceiver : public QObject {
public:
    bool event(QEvent* event) override
    {
        if (event->type() != PostedWork::type())
            return QObject::event(event);
        handOffAcquire(event);
        static_cast<PostedWork*>(event)->run();
        return true;
    }
};

// Lives on the main thread for the rest of the process; only events reach
// it.
QObject* postedWorkReceiver(QCoreApplication* app)
{
    static QObject* const receiver = [app] {
        auto* made = new PostedWorkReceiver;
        made->moveToThread(app->thread());
        return made;
    }();
    return receiver;
}

} // namespace

bool isMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

namespace {

#ifdef NDEBUG
std::atomic<bool> checksFatal{false};
#else
std::atomic<bool> checksFatal{true};
#endif

} // namespace

void setMainThreadChecksFatal(bool fatal)
{
    checksFatal = fatal;
}

void checkMainThread(const char* where)
{
    if (isMainThread() || !QCoreApplication::instance())
        return;
    if (checksFatal)
        qFatal("%s was called off the main thread", where);
    // Once per place: a loop on a worker would flood the log.
    static std::mutex mutex;
    static auto* const told = new std::set<std::string>;
    std::lock_guard lock(mutex);
    if (told->insert(where).second)
        qCritical("%s was called off the main thread", where);
}

void postToMainThread(std::function<void()> work)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        qCritical("postToMainThread: no application object; the work is dropped");
        return;
    }
    auto* event = new PostedWork(std::move(work));
    handOffRelease(event);
    QCoreApplication::postEvent(postedWorkReceiver(app), event);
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
