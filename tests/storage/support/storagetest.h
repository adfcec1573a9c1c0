// Helpers of the storage tests: a temporary cloud container, tasks run to
// their end with their outcome, and plain file reads and writes.
#pragma once

#include <exception>
#include <optional>
#include <ostream>
#include <string>
#include <type_traits>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include "platform/core/kepttask.h"
#include "storage/cloud/syncedfolder.h"
#include "support/qtwait.h"

// Readable QStrings in failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace pq::test {

// The message of an error, for failure output.
inline std::string describe(const std::exception_ptr& error)
{
    if (!error)
        return "no error";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an exception that is not a std::exception";
    }
}

// A fresh folder, removed with the value, that a test hands to what it
// builds as its synced folder (folder()).
class CloudFolder {
public:
    QString root() const { return QDir::cleanPath(m_dir.path()); }
    QString applicationFolder() const { return root() + QStringLiteral("/Pelloquintar"); }
    QString path(const QString& relative) const { return root() + u'/' + relative; }
    storage::SyncedFolder folder() const { return storage::SyncedFolder(root()); }
    // Moves the folder aside until bringBack(): it is named but not there,
    // as before a sync client has made it.
    bool takeAway() const { return QDir().rename(root(), aside()); }
    bool bringBack() const { return QDir().rename(aside(), root()); }

private:
    QString aside() const { return root() + QStringLiteral(".away"); }

    QTemporaryDir m_dir;
};

template <class T>
struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
    bool finished = false;

    bool failed() const { return error != nullptr; }
    // Rethrows the error as its own type.
    void rethrow() const { std::rethrow_exception(error); }
    std::string message() const { return describe(error); }
    // Finished with a value that is an empty optional.
    bool gaveNothing() const
    {
        if constexpr (requires(const T& t) { t.has_value(); })
            return finished && !error && value && !value->has_value();
        else
            return false;
    }
};

template <>
struct Outcome<void> {
    std::exception_ptr error;
    bool finished = false;

    bool failed() const { return error != nullptr; }
    void rethrow() const { std::rethrow_exception(error); }
    std::string message() const { return describe(error); }
};

namespace detail {

template <class T>
QCoro::Task<> capture(QCoro::Task<T> task, Outcome<T>& outcome)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            outcome.value.emplace(co_await std::move(task));
    } catch (...) {
        outcome.error = std::current_exception();
    }
    outcome.finished = true;
}

} // namespace detail

// Starts the task and keeps its outcome; `finished` tells when it is there.
// The outcome must stay where it is until then.
template <class T>
void start(QCoro::Task<T> task, Outcome<T>& outcome)
{
    detail::capture(std::move(task), outcome);
}

// Runs the task to its end on this thread's event loop.
template <class T>
Outcome<T> run(QCoro::Task<T> task)
{
    Outcome<T> outcome;
    start(std::move(task), outcome);
    processEventsUntil([&] { return outcome.finished; }, 30000);
    return outcome;
}

// A member coroutine's kept task, the same ways.
template <class T>
void start(platform::KeptTask<T> task, Outcome<T>& outcome)
{
    start(QCoro::Task<T>(std::move(task)), outcome);
}

template <class T>
Outcome<T> run(platform::KeptTask<T> task)
{
    return run(QCoro::Task<T>(std::move(task)));
}

inline bool writeBytes(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(data) == data.size();
}

inline QByteArray readBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return f.readAll();
}

// Lets queued events and finished futures run.
inline void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace pq::test
