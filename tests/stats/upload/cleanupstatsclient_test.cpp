// The statistics client against a real HTTPS server on 127.0.0.1.
#include <gtest/gtest.h>

#include <QSslConfiguration>
#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include "platform/core/defaultsstore.h"
#include "stats/cleanupstatscodec.h"
#include "stats/upload/cleanupstatsclient.h"
#include "support/loopbackhttpserver.h"
#include "support/testcertificates.h"

namespace pq::stats {
namespace {

using pq::test::LoopbackAnswer;
using pq::test::LoopbackHttpServer;
using pq::test::RecordedRequest;
using pq::test::TestCertificates;

// Text that does not parse makes value() throw, which fails the test at once instead of letting it
// go on with a default date.
kit::Date at(const char* iso)
{
    return kit::Date::fromIso8601(iso).value();
}

// The fixed figures appear again in the JSON text that the first test expects, so change both
// together. The count argument alters the total only; the breakdown by day keeps its 2. The one
// unknown byte count is there so that a test can show it is not sent.
CleanupEvent event(std::string id, CleanupDisposition disposition, std::int64_t count = 2)
{
    CleanupEvent e;
    e.eventId = std::move(id);
    e.committedAt = at("2026-03-10T09:30:00Z");
    e.disposition = disposition;
    e.sourceKind = CleanupSourceKind::localFolders;
    e.count = count;
    e.bytes = 1000;
    e.unknownByteCount = 1;
    e.byCaptureDay = {{"2026-03-01", {2, 1000}}};
    e.byCountry = {{"France", {1, 600}}};
    e.byCity = {{"Lyon, France", {1, 600}}};
    return e;
}

// Opted in, with every given event listed as pending. The ids are sorted while the events keep the
// caller's order, so the two lists can differ in order. The ids are copied before the events are
// moved away.
CleanupStatsEnvelope sharedEnvelope(std::vector<CleanupEvent> events)
{
    CleanupStatsEnvelope envelope = CleanupStatsEnvelope::fresh(at("2026-01-01T00:00:00Z"));
    envelope.contributorId = "C0FFEE00-0000-4000-8000-000000000001";
    envelope.shareOptIn = true;
    for (const CleanupEvent& e : events)
        envelope.pendingShareEventIds.push_back(e.eventId);
    std::sort(envelope.pendingShareEventIds.begin(), envelope.pendingShareEventIds.end());
    envelope.events = std::move(events);
    return envelope;
}

class CleanupStatsClientTest : public ::testing::Test {
protected:
    // A fatal failure here keeps GoogleTest from running the test body, so a machine on which the
    // certificates cannot be made reports that reason instead of a row of failed requests. The
    // server's port is known only at run time, hence the address is stored here.
    void SetUp() override
    {
        const TestCertificates& certificates = TestCertificates::shared();
        if (!certificates.error.isEmpty())
            GTEST_FAIL() << certificates.error.toStdString();
        ASSERT_TRUE(server.isListening());
        defaults->setString(QString::fromLatin1(CleanupStatsClient::baseAddressKey), server.baseAddress());
    }

    // Options whose TLS configuration comes from the test certificates, which the system does not
    // know. Tests pass a timeout only when they want to reach it.
    CleanupStatsClient::Options trusting(std::chrono::milliseconds timeout = CleanupStatsClient::defaultTimeout)
    {
        return {TestCertificates::shared().clientConfiguration(), timeout};
    }

    std::unique_ptr<platform::DefaultsStore> defaults = platform::DefaultsStore::inMemory();
    LoopbackHttpServer server{LoopbackHttpServer::Transport::tls, LoopbackHttpServer::Connection::close};
};

TEST_F(CleanupStatsClientTest, PostsOneSortedRecordPerRemovedPendingEventAndNoUnknownCount)
{
    CleanupStatsClient client(*defaults, trusting());
    // The order B, A, C is deliberately not the order of the ids. The accepted list comes back as
    // B, C: it follows the events, and the album event makes no request although its id is
    // pending.
    const CleanupStatsEnvelope envelope = sharedEnvelope({event("B-TRASHED", CleanupDisposition::trashed),
                                                          event("A-ALBUM", CleanupDisposition::album),
                                                          event("C-DELETED", CleanupDisposition::deleted)});

    const auto accepted = QCoro::waitFor(client.uploadPendingEvents(envelope));

    EXPECT_EQ(accepted, (std::vector<std::string>{"B-TRASHED", "C-DELETED"}));
    ASSERT_EQ(server.requests().size(), 2u);
    const RecordedRequest& first = server.requests()[0];
    EXPECT_EQ(first.method, "POST");
    EXPECT_EQ(first.path, "/api/v1/stats");
    EXPECT_EQ(first.headers.at("content-type"), "application/json");
    // Compared as raw text, which pins the alphabetical order of the keys, the absence of spaces
    // and the form of the date, none of which a comparison of parsed values would notice.
    EXPECT_EQ(first.body.toStdString(),
              R"({"byCaptureDay":{"2026-03-01":{"bytes":1000,"count":2}},"byCity":{"Lyon, France":{"bytes":600,"count":1}},)"
              R"("byCountry":{"France":{"bytes":600,"count":1}},"bytes":1000,"committedAt":"2026-03-10T09:30:00Z",)"
              R"("contributorId":"C0FFEE00-0000-4000-8000-000000000001","count":2,"disposition":"trashed",)"
              R"("eventId":"B-TRASHED","schemaVersion":1,"sourceKind":"local.folders"})");
    EXPECT_EQ(first.body.indexOf("unknownByteCount"), -1);
    const auto second = decodeSharePayload(server.requests()[1].body.toStdString());
    ASSERT_TRUE(second.has_value());
    // Index 2 is C-DELETED; the album event at index 1 was passed over, so the second request
    // belongs to the third event.
    EXPECT_EQ(*second, makeSharePayload(envelope.contributorId, envelope.events[2]));
}

TEST_F(CleanupStatsClientTest, AcceptsExactlyTheTwoHundredStatuses)
{
    // 200 and 299 are the two ends of the accepted range, and 301 is the nearest refused status in
    // the table. 204 is accepted although it has no body.
    const std::vector<std::pair<int, bool>> cases{{200, true}, {201, true}, {204, true}, {299, true},
                                                  {301, false}, {304, false}, {400, false}, {404, false},
                                                  {500, false}, {503, false}};
    CleanupStatsClient client(*defaults, trusting());
    for (const auto& [status, expected] : cases) {
        server.respond = [status](const RecordedRequest&) {
            LoopbackAnswer answer{status, {}};
            if (status == 301)
                answer.body = "moved";
            return answer;
        };
        const bool ok = QCoro::waitFor(client.post(makeSharePayload("C", event("E", CleanupDisposition::deleted))));
        EXPECT_EQ(ok, expected) << "status " << status;
    }
    // Exactly one request for each status: neither the redirect nor the server errors lead to a
    // second attempt.
    EXPECT_EQ(server.requests().size(), cases.size());
}

TEST_F(CleanupStatsClientTest, ARefusedEventDoesNotStopThePass)
{
    server.respond = [](const RecordedRequest& request) {
        // The quotes are part of the search, so only the request whose JSON holds the string "E2"
        // gets the 500.
        return LoopbackAnswer{request.body.contains("\"E2\"") ? 500 : 201, {}};
    };
    CleanupStatsClient client(*defaults, trusting());
    const auto accepted = QCoro::waitFor(client.uploadPendingEvents(sharedEnvelope(
        {event("E1", CleanupDisposition::deleted), event("E2", CleanupDisposition::deleted),
         event("E3", CleanupDisposition::trashed)})));
    // E3 comes after the refused E2 and is still accepted, and the three requests show that E2 was
    // tried once.
    EXPECT_EQ(accepted, (std::vector<std::string>{"E1", "E3"}));
    EXPECT_EQ(server.requests().size(), 3u);
}

TEST_F(CleanupStatsClientTest, NotSharedOrUnlistedEventsMakeNoRequest)
{
    CleanupStatsClient client(*defaults, trusting());
    // The event is there and listed as pending, which leaves the missing consent as the only thing
    // that can hold it back.
    CleanupStatsEnvelope optedOut = sharedEnvelope({event("E1", CleanupDisposition::deleted)});
    optedOut.shareOptIn = false;
    EXPECT_TRUE(QCoro::waitFor(client.uploadPendingEvents(optedOut)).empty());

    CleanupStatsEnvelope stale = sharedEnvelope({event("E1", CleanupDisposition::deleted)});
    // The list names an event that the envelope does not hold, and leaves out the one it does.
    // Neither side alone may cause a request.
    stale.pendingShareEventIds = {"GONE"};
    EXPECT_TRUE(QCoro::waitFor(client.uploadPendingEvents(stale)).empty());

    // Runs the event loop a little longer, so that a connection begun late would still reach the
    // server. Connections are counted rather than requests, since one that breaks off early would
    // never become a request.
    QCoro::waitFor(QCoro::sleepFor(std::chrono::milliseconds(50)));
    EXPECT_EQ(server.connectionCount(), 0);
}

TEST_F(CleanupStatsClientTest, WithoutAnHttpsBaseAddressNoRequestIsMade)
{
    const QString key = QString::fromLatin1(CleanupStatsClient::baseAddressKey);
    const QString plain = server.baseAddress().replace(QStringLiteral("https://"), QStringLiteral("http://"));
    // The plain row names the real server's own port, so a client that accepted http would connect
    // to it. The upper-case scheme is refused too, although QUrl itself would turn it into lower
    // case. The last row has the right scheme but no host.
    const std::vector<std::optional<QString>> bases{std::nullopt, QString(), plain, QStringLiteral("ftp://127.0.0.1"),
                                                    QStringLiteral("not an address"),
                                                    QStringLiteral("HTTPS://127.0.0.1:1"), QStringLiteral("https://")};
    // One client serves all rows while the stored address changes under it, so the address has to
    // be looked up at each call and not kept from construction.
    CleanupStatsClient client(*defaults, trusting());
    for (const auto& base : bases) {
        if (base)
            defaults->setString(key, *base);
        else
            defaults->remove(key);
        EXPECT_FALSE(client.endpoint(QStringLiteral("/api/v1/stats")).has_value()) << base.value_or("none").toStdString();
        EXPECT_FALSE(QCoro::waitFor(client.post(makeSharePayload("C", event("E", CleanupDisposition::deleted)))));
        EXPECT_FALSE(QCoro::waitFor(client.fetchCommunitySummary()).has_value());
    }
    QCoro::waitFor(QCoro::sleepFor(std::chrono::milliseconds(50)));
    EXPECT_EQ(server.connectionCount(), 0);
}

TEST_F(CleanupStatsClientTest, EndpointsFollowTheBaseAddress)
{
    CleanupStatsClient client(*defaults, trusting());
    // The base ends in a slash and the path begins with one; the result must have a single slash
    // between host and path.
    defaults->setString(QString::fromLatin1(CleanupStatsClient::baseAddressKey), QStringLiteral("https://stats.example/"));
    EXPECT_EQ(client.endpoint(QStringLiteral("/api/v1/stats/summary")),
              QUrl(QStringLiteral("https://stats.example/api/v1/stats/summary")));
}

TEST_F(CleanupStatsClientTest, AnUntrustedCertificateIsRefused)
{
    // The system's trust store does not know the test CA.
    CleanupStatsClient client(*defaults);
    // The answer would be a complete, valid summary, so both calls can fail only because of the
    // certificate.
    server.respond = [](const RecordedRequest&) { return LoopbackAnswer{200, R"({"photosRemoved":1,"bytesSaved":2})"}; };
    EXPECT_FALSE(QCoro::waitFor(client.post(makeSharePayload("C", event("E", CleanupDisposition::deleted)))));
    EXPECT_FALSE(QCoro::waitFor(client.fetchCommunitySummary()).has_value());
    EXPECT_TRUE(server.requests().empty());
    // The client did reach the server. Together with the empty request list this places the
    // refusal in the handshake, before any statistics were sent.
    EXPECT_GT(server.connectionCount(), 0);
}

TEST_F(CleanupStatsClientTest, AServerThatNeverAnswersIsAFailure)
{
    server.respond = [](const RecordedRequest&) { return LoopbackAnswer{200, {}, true}; };
    // A short limit stands in for the 15 s one; long enough for the TLS
    // handshake of a sanitizer build on a busy machine to reach the server.
    CleanupStatsClient client(*defaults, trusting(std::chrono::milliseconds(1500)));
    EXPECT_FALSE(QCoro::waitFor(client.post(makeSharePayload("C", event("E", CleanupDisposition::deleted)))));
    EXPECT_FALSE(QCoro::waitFor(client.fetchCommunitySummary()).has_value());
    // Both requests arrived, so the two failures come from waiting for an answer and not from a
    // connection that was never made.
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(CleanupStatsClientTest, SummaryDecodeCases)
{
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        std::optional<CleanupCommunitySummary> expected;
    };
    // 3400000000 does not fit in 32 bits, so the first row also checks the width of the byte
    // total. The date may be missing, but one that is present and wrong spoils the whole summary.
    // The last two rows carry a valid body, so that the status alone decides.
    const std::vector<Case> cases{
        {"full", 200, R"({"photosRemoved":12,"bytesSaved":3400000000,"updatedAt":"2026-03-10T09:30:00Z"})",
         CleanupCommunitySummary{12, 3400000000, at("2026-03-10T09:30:00Z")}},
        {"no date", 200, R"({"photosRemoved":12,"bytesSaved":34})", CleanupCommunitySummary{12, 34, std::nullopt}},
        {"extra key", 200, R"({"photosRemoved":1,"bytesSaved":2,"contributors":9})", CleanupCommunitySummary{1, 2, {}}},
        {"no bytesSaved", 200, R"({"photosRemoved":12})", std::nullopt},
        {"no photosRemoved", 200, R"({"bytesSaved":12})", std::nullopt},
        {"text count", 200, R"({"photosRemoved":"12","bytesSaved":2})", std::nullopt},
        {"fraction", 200, R"({"photosRemoved":1.5,"bytesSaved":2})", std::nullopt},
        {"date as number", 200, R"({"photosRemoved":1,"bytesSaved":2,"updatedAt":12})", std::nullopt},
        {"date not ISO", 200, R"({"photosRemoved":1,"bytesSaved":2,"updatedAt":"10 March 2026"})", std::nullopt},
        {"not JSON", 200, "<html>", std::nullopt},
        {"array", 200, "[1,2]", std::nullopt},
        {"server error", 500, R"({"photosRemoved":1,"bytesSaved":2})", std::nullopt},
        {"not found", 404, R"({"photosRemoved":1,"bytesSaved":2})", std::nullopt},
    };
    CleanupStatsClient client(*defaults, trusting());
    for (const Case& c : cases) {
        // The reference to c holds because waitFor finishes the request within the same turn of
        // the loop, and the next turn replaces the handler.
        server.respond = [&c](const RecordedRequest&) { return LoopbackAnswer{c.status, c.body}; };
        EXPECT_EQ(QCoro::waitFor(client.fetchCommunitySummary()), c.expected) << c.name;
        ASSERT_FALSE(server.requests().empty());
        EXPECT_EQ(server.requests().back().method, "GET") << c.name;
        EXPECT_EQ(server.requests().back().path, "/api/v1/stats/summary") << c.name;
        EXPECT_TRUE(server.requests().back().body.isEmpty()) << c.name;
    }
}

TEST(CleanupSharePayloadTest, RoundTripsAndRequiresEveryKey)
{
    const CleanupSharePayload payload = makeSharePayload("C", event("E", CleanupDisposition::trashed));
    const std::string text = encodeSharePayload(payload);
    EXPECT_EQ(decodeSharePayload(text), payload);
    // Position 1 is right behind the opening brace, so byCaptureDay is the first key. The next
    // check puts sourceKind last: its 29 characters, closing brace included, must end the text.
    EXPECT_EQ(text.find("\"byCaptureDay\""), 1u);
    EXPECT_EQ(text.rfind("\"sourceKind\""), text.size() - std::string(R"("sourceKind":"local.folders"})").size());
    for (const char* key : {"schemaVersion", "contributorId", "eventId", "committedAt", "disposition", "sourceKind",
                            "count", "bytes", "byCaptureDay", "byCountry", "byCity"}) {
        // Parsed anew for each key, so that exactly one is missing at a time and every refusal can
        // be put down to that key.
        auto object = nlohmann::json::parse(text);
        object.erase(key);
        EXPECT_FALSE(decodeSharePayload(object.dump()).has_value()) << key;
    }
}

} // namespace
} // namespace pq::stats
