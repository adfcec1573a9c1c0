/*
 * Checks that notifications reach the observers of their name, on the main thread and for as long
 * as the observer's context object lives. A post from the main thread runs the callback before it
 * returns, while one from a worker waits for the event loop.
 */
#include "platform/core/notificationcenter.h"

#include <thread>

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include "support/qtwait.h"

namespace pq::platform {
namespace {

TEST(NotificationCenter, DeliversNamedNotificationsWithTheirPayload)
{
    NotificationCenter centre;
    QObject context;
    std::vector<QVariantMap> received;
    centre.observe(QStringLiteral("Pelloquintar.AssetContentDidChange"), &context,
                   [&](const QVariantMap& payload) { received.push_back(payload); });

    centre.post(QStringLiteral("Pelloquintar.AssetContentDidChange"), {{QStringLiteral("assetUri"), QStringLiteral("A1")}});
    // Nobody observes this name, so it must not add to `received`.
    centre.post(QStringLiteral("FirstRunHelpDidChange"));

    // Posted on the main thread: delivered at once, like a direct call.
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].value(QStringLiteral("assetUri")).toString(), QStringLiteral("A1"));
}

TEST(NotificationCenter, PostsFromWorkersArriveOnTheMainThread)
{
    NotificationCenter centre;
    QObject context;
    std::vector<QThread*> threads;
    centre.observe(QStringLiteral("FirstRunHelpDidChange"), &context,
                   [&](const QVariantMap&) { threads.push_back(QThread::currentThread()); });

    std::thread worker([&] { centre.post(QStringLiteral("FirstRunHelpDidChange")); });
    // The worker has ended before any event is processed, so the delivery cannot depend on the
    // posting thread still being there.
    worker.join();

    ASSERT_TRUE(test::processEventsUntil([&] { return threads.size() == 1; }));
    EXPECT_EQ(threads[0], QCoreApplication::instance()->thread());
}

TEST(NotificationCenter, StopsDeliveringWhenTheObserverIsGone)
{
    NotificationCenter centre;
    int calls = 0;
    {
        QObject context;
        centre.observe(QStringLiteral("FirstRunHelpOpenExplainer"), &context, [&](const QVariantMap&) { ++calls; });
        centre.post(QStringLiteral("FirstRunHelpOpenExplainer"));
    }
    // The context has been destroyed, and with it the observation, so this post leaves the count
    // at 1.
    centre.post(QStringLiteral("FirstRunHelpOpenExplainer"));
    EXPECT_EQ(calls, 1);
}

} // namespace
} // namespace pq::platform
