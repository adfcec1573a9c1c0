/*
 * Checks the endpoint text and posts queued events to it one after another. Queuing an item starts
 * a send when no reply is pending; the finished reply settles its item and starts the next, so the
 * queue drains itself through the event loop. The pending reply doubles as the busy flag, and the
 * set of file paths covers both waiting items and the one being sent.
 */
#include "platform/crash/eventuploader.h"

#include <utility>

#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace pq::crash {

std::optional<QUrl> uploadEndpoint(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || url.hasFragment())
        return std::nullopt;
    // Exactly these spellings: QUrl lower-cases the scheme it is given.
    if (trimmed.startsWith(QLatin1String("https://")) && url.scheme() == QLatin1String("https"))
        return url;
    // The host is compared as text, so "localhost" is refused over plain http.
    if (trimmed.startsWith(QLatin1String("http://")) && url.scheme() == QLatin1String("http")
        && url.host() == QLatin1String("127.0.0.1"))
        return url;
    return std::nullopt;
}

EventUploader::EventUploader(QUrl endpoint, std::chrono::milliseconds timeout, FileReader readFile,
                             DebugOutput debug, QObject* parent)
    : QObject(parent)
    , m_endpoint(std::move(endpoint))
    , m_timeout(timeout)
    , m_readFile(std::move(readFile))
    , m_debug(std::move(debug))
{
    m_network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

EventUploader::~EventUploader()
{
    if (m_reply) {
        // Aborting emits finished, so without disconnecting first onFinished() would run during
        // destruction and post the next queued item.
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

void EventUploader::enqueue(Item item)
{
    if (!item.file.isEmpty()) {
        if (m_files.contains(item.file))
            return;
        m_files.insert(item.file);
    }
    m_queue.push_back(std::move(item));
    if (!m_reply)
        sendNext();
}

bool EventUploader::isIdle() const
{
    return !m_reply && m_queue.empty();
}

void EventUploader::sendNext()
{
    // Loops only past files that yield no body; once a post sets m_reply the loop ends.
    while (!m_reply && !m_queue.empty()) {
        m_current = std::move(m_queue.front());
        m_queue.pop_front();
        QByteArray body = m_current.body;
        if (!m_current.file.isEmpty()) {
            std::optional<QByteArray> read = m_readFile ? m_readFile(m_current.file) : std::nullopt;
            if (!read) {
                // A file that has vanished is skipped silently; one that exists but cannot be read
                // is deleted, so it isn't retried at every start.
                if (QFileInfo::exists(m_current.file)) {
                    m_debug(QStringLiteral("dropped an unreadable report ") + QFileInfo(m_current.file).fileName());
                    QFile::remove(m_current.file);
                }
                m_files.remove(m_current.file);
                continue;
            }
            body = std::move(*read);
        }

        QNetworkRequest request(m_endpoint);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setTransferTimeout(static_cast<int>(m_timeout.count()));
        m_reply = m_network.post(request, body);
        QNetworkReply* const reply = m_reply;
        // The transfer time-out restarts with every byte; this one bounds
        // the whole exchange.
        QTimer::singleShot(m_timeout, reply, [reply] {
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
        });
        connect(reply, &QNetworkReply::finished, this, &EventUploader::onFinished);
    }
    if (isIdle())
        Q_EMIT idle();
}

void EventUploader::onFinished()
{
    // Clearing m_reply first marks the uploader free, which sendNext() below relies on.
    QNetworkReply* const reply = std::exchange(m_reply, nullptr);
    if (!reply)
        return;
    reply->deleteLater();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int code = status.isValid() ? status.toInt() : 0;
    // Redirects aren't followed, so a 302 can arrive without a network error; the range check
    // still counts it as not delivered. Code 0 means no HTTP status came back.
    const bool accepted = reply->error() == QNetworkReply::NoError && code >= 200 && code < 300;
    if (accepted) {
        m_debug(QStringLiteral("event accepted (%1)").arg(code));
        if (!m_current.file.isEmpty())
            QFile::remove(m_current.file);
    } else {
        m_debug(QStringLiteral("event not delivered: %1").arg(code ? QString::number(code) : reply->errorString()));
    }
    // Forgotten after failure too, so a file left on disk can be queued again.
    if (!m_current.file.isEmpty())
        m_files.remove(m_current.file);
    m_current = Item{};
    sendNext();
}

} // namespace pq::crash
