/*
 * Uploads pending removal events to the statistics server and fetches the community summary. Each
 * operation first asks endpoint for a URL and gives up without one, then passes it to send, the
 * one place that touches the network. send reduces an exchange to an Answer, whose status is empty
 * when the exchange failed and whose body is filled just for the summary. The coroutines go back
 * to the client's members after waiting, so the client has to outlive a task in flight.
 */
#include "stats/upload/cleanupstatsclient.h"

#include <memory>
#include <unordered_set>

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <qcoro/qcorosignal.h>

#include "platform/core/defaultsstore.h"
#include "stats/cleanupstatscodec.h"

namespace pq::stats {

namespace {

// A summary is a few numbers; anything much larger is not one.
constexpr qint64 maximumSummaryBytes = 64 * 1024;

// No status counts as failure, and so does a redirect such as 302, since it lies outside 200–299.
bool isSuccess(const std::optional<int>& status)
{
    return status && *status >= 200 && *status <= 299;
}

// Qt wants a reply released with deleteLater: the coroutine may resume from inside the reply's own
// finished signal, where a plain delete would destroy the object that is still emitting.
struct ReplyDeleter {
    void operator()(QNetworkReply* reply) const
    {
        if (reply)
            reply->deleteLater();
    }
};

} // namespace

CleanupStatsClient::CleanupStatsClient(platform::DefaultsStore& defaults)
    : CleanupStatsClient(defaults, Options{})
{
}

CleanupStatsClient::CleanupStatsClient(platform::DefaultsStore& defaults, Options options)
    : m_defaults(defaults)
    , m_options(std::move(options))
{
    m_network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

std::optional<QUrl> CleanupStatsClient::endpoint(const QString& path) const
{
    const std::optional<QString> base = m_defaults.string(QString::fromLatin1(baseAddressKey));
    // Exactly "https": QUrl would lower-case another spelling.
    if (!base || !base->trimmed().startsWith(QLatin1String("https://")))
        return std::nullopt;
    QUrl url(base->trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() || url.hasQuery()
        || url.hasFragment() || !url.userInfo().isEmpty())
        return std::nullopt;
    QString basePath = url.path();
    // Strips the trailing slashes so that the join has no double one: base path "/a//" and
    // "/api/v1/stats" give "/a/api/v1/stats". The path passed in therefore has to begin with a
    // slash.
    while (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    url.setPath(basePath + path);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

bool CleanupStatsClient::isConfigured() const
{
    return endpoint(QStringLiteral("/api/v1/stats")).has_value();
}

QCoro::Task<std::vector<std::string>> CleanupStatsClient::uploadPendingEvents(CleanupStatsEnvelope envelope)
{
    std::vector<std::string> accepted;
    if (!envelope.shareOptIn)
        co_return accepted;
    const std::unordered_set<std::string> pending(envelope.pendingShareEventIds.begin(),
                                                  envelope.pendingShareEventIds.end());
    for (const CleanupEvent& event : envelope.events) {
        // An event that is pending but is not a removal is passed over, and its id is not in the
        // answer.
        if (!pending.contains(event.eventId) || !isRemoval(event.disposition))
            continue;
        // One request at a time: the next starts when this one is answered.
        const bool ok = co_await post(makeSharePayload(envelope.contributorId, event));
        // A failure does not end the loop: later events are still tried, and the answer may have
        // gaps.
        if (ok)
            accepted.push_back(event.eventId);
    }
    co_return accepted;
}

QCoro::Task<bool> CleanupStatsClient::post(CleanupSharePayload payload)
{
    const std::optional<QUrl> url = endpoint(QStringLiteral("/api/v1/stats"));
    if (!url)
        co_return false;
    QByteArray body;
    try {
        body = QByteArray::fromStdString(encodeSharePayload(payload));
    } catch (const CleanupStatsCodingError&) {
        // A record that cannot be written as JSON counts as not accepted, and no request is made
        // for it.
        co_return false;
    }
    const Answer answer = co_await send(*url, std::move(body), false);
    co_return isSuccess(answer.status);
}

QCoro::Task<std::optional<CleanupCommunitySummary>> CleanupStatsClient::fetchCommunitySummary()
{
    const std::optional<QUrl> url = endpoint(QStringLiteral("/api/v1/stats/summary"));
    if (!url)
        co_return std::nullopt;
    const Answer answer = co_await send(*url, std::nullopt, true);
    if (!isSuccess(answer.status))
        co_return std::nullopt;
    co_return decodeCommunitySummary(std::string_view(answer.body.constData(), answer.body.size()));
}

QCoro::Task<CleanupStatsClient::Answer> CleanupStatsClient::send(QUrl url, std::optional<QByteArray> body,
                                                                 bool readBody)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferNetwork);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The same value feeds Qt's transfer limit and the timer below. It has to be positive: zero
    // switches Qt's limit off but makes the timer abort almost at once.
    request.setTransferTimeout(static_cast<int>(m_options.timeout.count()));
    if (m_options.tls)
        request.setSslConfiguration(*m_options.tls);

    std::unique_ptr<QNetworkReply, ReplyDeleter> reply;
    if (body) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        reply.reset(m_network.post(request, *body));
    } else {
        reply.reset(m_network.get(request));
    }

    // The transfer time-out restarts with every byte; this one bounds the
    // whole exchange. It belongs to the reply and ends with it; the abort is
    // queued so that the awaiting task never resumes inside the timer.
    QNetworkReply* const raw = reply.get();
    QTimer::singleShot(m_options.timeout, raw, [raw] {
        QMetaObject::invokeMethod(raw, &QNetworkReply::abort, Qt::QueuedConnection);
    });
    // Certificate errors are left unanswered, so the handshake fails.
    if (!reply->isFinished())
        co_await qCoro(raw, &QNetworkReply::finished);

    Answer answer;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Qt also sets an error for HTTP refusals such as 404, so an error alone does not mean that
    // the transport failed; a missing status does.
    const bool transportFailed = reply->error() != QNetworkReply::NoError && !status.isValid();
    // An exchange aborted by the timer may already have a 200 from its headers with part of the
    // body still to come, so a cancelled reply is dropped whatever its status.
    if (transportFailed || reply->error() == QNetworkReply::OperationCanceledError
        || reply->error() == QNetworkReply::SslHandshakeFailedError || !status.isValid())
        co_return answer;
    answer.status = status.toInt();
    if (readBody && isSuccess(answer.status)) {
        // The reply is finished, so this is the size of the whole body. 65536 bytes pass; 65537
        // clear the status, which fetchCommunitySummary treats as a failed request.
        if (reply->bytesAvailable() > maximumSummaryBytes) {
            answer.status.reset();
            co_return answer;
        }
        answer.body = reply->readAll();
    }
    co_return answer;
}

} // namespace pq::stats
