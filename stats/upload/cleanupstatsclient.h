// The HTTPS client of the statistics server: posts one record per pending
// removed event to "/api/v1/stats" and fetches "/api/v1/stats/summary".
//
// The server's base address ("https://host", no path) is a user default
// with no built-in value: without one, or with any scheme but https, no
// request is ever made. Certificate errors are failures and are never
// ignored; redirects are not followed (a 3xx answer is a refusal). Every
// request has a 15 s limit. No operation reports an error: a failed upload
// is a missing id in the answer, a failed summary is none.
//
// Threads: made and used on the main thread (its network manager lives
// there); the operations wait for the network without blocking it.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include "stats/upload/cleanupsharepayload.h"
#include "stats/upload/cleanupsharingservice.h"

namespace pq::platform {
class DefaultsStore;
}

namespace pq::stats {

class CleanupStatsClient final : public CleanupSharingService {
public:
    // User-defaults key of the server's base address.
    static constexpr const char* baseAddressKey = "cleanupStats.serverBaseAddress";
    static constexpr std::chrono::milliseconds defaultTimeout{15000};

    struct Options {
        // The TLS settings of every request (tests give their own CA); the
        // system's defaults when none.
        std::optional<QSslConfiguration> tls;
        std::chrono::milliseconds timeout = defaultTimeout;
    };

    explicit CleanupStatsClient(platform::DefaultsStore& defaults);
    CleanupStatsClient(platform::DefaultsStore& defaults, Options options);
    CleanupStatsClient(const CleanupStatsClient&) = delete;
    CleanupStatsClient& operator=(const CleanupStatsClient&) = delete;

    QCoro::Task<std::vector<std::string>> uploadPendingEvents(CleanupStatsEnvelope envelope) override;
    QCoro::Task<std::optional<CleanupCommunitySummary>> fetchCommunitySummary() override;
    // True exactly when the server answered 200–299.
    QCoro::Task<bool> post(CleanupSharePayload payload);
    // A usable https base address is set.
    bool isConfigured() const override;

    // The base address followed by the path; none without a usable https
    // base address.
    std::optional<QUrl> endpoint(const QString& path) const;

private:
    struct Answer {
        // None when no HTTP answer arrived (transport, TLS, time-out).
        std::optional<int> status;
        QByteArray body;
    };
    QCoro::Task<Answer> send(QUrl url, std::optional<QByteArray> body, bool readBody);

    platform::DefaultsStore& m_defaults;
    Options m_options;
    QNetworkAccessManager m_network;
};

} // namespace pq::stats
