// Sends the reporter's events to its endpoint, one POST at a time, in the
// order they were queued. An event that waits in the outbox is removed once
// the server accepted it (2xx); one that failed stays there for the next
// start. Only https is used, and plain http to 127.0.0.1 (a server on this
// machine, for tests). Redirects are not followed and certificate errors are
// failures. Every request has a 15 s limit.
//
// Threads: made, used and destroyed on the main thread.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <optional>

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include "platform/crash/crashevent.h"

class QNetworkReply;

namespace pq::crash {

// The endpoint to send to, or none when `text` names no usable one.
std::optional<QUrl> uploadEndpoint(const QString& text);

class EventUploader final : public QObject {
    Q_OBJECT

public:
    using Item = PendingEvent;

    // The body of an outbox file, or none when it holds no event.
    using FileReader = std::function<std::optional<QByteArray>(const QString& path)>;
    using DebugOutput = std::function<void(const QString& text)>;

    EventUploader(QUrl endpoint, std::chrono::milliseconds timeout, FileReader readFile, DebugOutput debug,
                  QObject* parent = nullptr);
    ~EventUploader() override;

    // A file already queued or on its way is not queued twice.
    void enqueue(Item item);
    // Nothing queued and nothing on its way.
    bool isIdle() const;

Q_SIGNALS:
    // The last queued event has been answered or has failed.
    void idle();

private:
    void sendNext();
    void onFinished();

    QUrl m_endpoint;
    std::chrono::milliseconds m_timeout;
    FileReader m_readFile;
    DebugOutput m_debug;
    QNetworkAccessManager m_network;
    std::deque<Item> m_queue;
    QSet<QString> m_files;
    QNetworkReply* m_reply = nullptr;
    Item m_current;
};

} // namespace pq::crash
