// Another Pelloquintar process holds the store while the user rates photos
// in the window: a real process (pq_interrupted_commit_helper hold) takes
// the store lock and stops itself (SIGSTOP). The window goes on turning
// meanwhile, shows its own line naming the process it waits for, and once
// that process goes on and ends, the decisions made meanwhile are on disk
// and the line is gone.
#include <csignal>
#include <map>
#include <string>

#include <sys/types.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include "decisions/filereviewdecisionsstore.h"
#include "tests/window/windowfixture.h"
#include "support/childprocess.h"
#include "support/stoppedprocess.h"

namespace pq::test::window {
namespace {

class StoreWaitWindow : public WindowTest {
protected:
    void TearDown() override
    {
        if (m_holder.isRunning()) {
            ::kill(m_holder.processId(), SIGKILL);
            ::kill(m_holder.processId(), SIGCONT);
            m_holder.waitForFinished(10000);
        }
        WindowTest::TearDown();
    }

    // The other process, stopped with the store lock held.
    void startHolder()
    {
        ASSERT_TRUE(m_holder.start(QStringLiteral(PQ_STORE_HOLD_HELPER), {QStringLiteral("hold")}, homeEnvironmentWords()))
            << m_holder.errorString().toStdString();
        QByteArray said;
        while (!said.contains('\n') && m_holder.waitForReadyRead(30000))
            said += m_holder.readAllStandardOutput();
        ASSERT_EQ(said.trimmed(), QByteArray("held")) << m_holder.readAllStandardError().toStdString();
    }

    // The ratings the decisions files on disk hold, by the photo's uri.
    std::map<std::string, int> ratingsOnDisk() const
    {
        std::map<std::string, int> ratings;
        QDirIterator files(QString::fromStdString(applicationSupport().string()),
                           {decisions::FileReviewDecisionsStore::fileName},
                           QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QJsonArray assets =
                QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("assets")).toArray();
            addRatings(assets, ratings);
        }
        return ratings;
    }

    static void addRatings(const QJsonArray& assets, std::map<std::string, int>& ratings)
    {
        for (const QJsonValue& entry : assets) {
            const QJsonObject decision = entry.toObject();
            if (decision.value(QLatin1String("tombstone")).toBool())
                continue;
            for (const QJsonValue& wire : decision.value(QLatin1String("identity")).toObject().value(QLatin1String("wires")).toArray()) {
                const QString text = wire.toString();
                if (text.startsWith(QLatin1String("local:")))
                    ratings[text.mid(6).toStdString()] = decision.value(QLatin1String("rating")).toInt();
            }
        }
    }

    pq::test::ChildProcess m_holder;
};

TEST_F(StoreWaitWindow, DecisionsMadeWhileAnotherProcessHoldsTheStoreAreSavedOnceItLetsGo)
{
    configureFolderRejects();
    ASSERT_NO_FATAL_FAILURE(openLibrary());
    ASSERT_NO_FATAL_FAILURE(showScope(QStringLiteral("Trip")));
    ASSERT_NO_FATAL_FAILURE(waitForScan(2));
    QQuickItem* level = clickDownToAStack();
    ASSERT_TRUE(level);

    ASSERT_NO_FATAL_FAILURE(startHolder());
    const qint64 holderId = m_holder.processId();

    // The window's own timer: it keeps firing while the window waits.
    QElapsedTimer sinceTick;
    sinceTick.start();
    qint64 longestGap = 0;
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, sinceTick.restart());
        ++ticks;
    });
    ticker.start(20);

    // The user opens a stack and rates two photos with the keys.
    const QString stack = firstRowIdOfKind(level, QStringLiteral("stack"));
    ASSERT_FALSE(stack.isEmpty());
    QQuickItem* row = rowItem(level, stack);
    ASSERT_TRUE(row);
    click(*row);
    const auto focused = [&] {
        const QObject* model = modelOf(compareController());
        return model ? model->property("rail").value<QObject*>()->property("focusedMember").toString() : QString();
    };
    ASSERT_TRUE(wait([&] { return !focused().isEmpty(); })) << "no photo in focus";
    const std::string rejected = focused().toStdString();
    key(Qt::Key_1);
    ASSERT_TRUE(wait([&] { return stagedDecisions().count(rejected); })) << "the photo took no reject";
    ASSERT_TRUE(wait([&] { return !focused().isEmpty() && focused().toStdString() != rejected; }))
        << "the next photo did not come into focus";
    const std::string kept = focused().toStdString();
    key(Qt::Key_2);
    ASSERT_TRUE(wait([&] { return stagedDecisions().count(kept); })) << "the photo was not kept";

    // The window's line names the process it waits for.
    QQuickItem* bar = nullptr;
    ASSERT_TRUE(wait([&] { return (bar = shownByName(QStringLiteral("storeWaitBar"))) != nullptr; }))
        << "the window shows no line for the wait";
    QQuickItem* text = shownByName(QStringLiteral("storeWaitText"), bar);
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->property("text").toString().contains(QStringLiteral("(process %1)").arg(holderId)))
        << text->property("text").toString().toStdString();
    wait([] { return false; }, 1500);
    EXPECT_FALSE(ratingsOnDisk().count(rejected)) << "written while another process holds the store";
    EXPECT_GT(ticks, 10);
    EXPECT_LT(longestGap, 5000) << "the window stood still";

    // The other process goes on and ends: the decisions reach the disk and
    // the line goes.
    ASSERT_TRUE(pq::test::continueOnceStopped(pid_t(holderId)));
    ASSERT_TRUE(m_holder.waitForFinished(30000));
    ASSERT_TRUE(wait([&] {
        const auto onDisk = ratingsOnDisk();
        return onDisk.count(rejected) && onDisk.count(kept);
    })) << "the decisions made meanwhile are not on disk";
    const auto onDisk = ratingsOnDisk();
    EXPECT_EQ(onDisk.at(rejected), -1);
    EXPECT_EQ(onDisk.at(kept), 0);
    EXPECT_TRUE(wait([&] { return shownByName(QStringLiteral("storeWaitBar")) == nullptr; }))
        << "the line stays after the wait";
    ticker.stop();
    EXPECT_LT(longestGap, 5000) << "the window stood still";
}

} // namespace
} // namespace pq::test::window
