/*
 * Checks when the help commands take effect: opening the explainer posts before the call returns,
 * while toggling the mode waits for the event loop. The fixture listens for both notifications and
 * adds each to m_posted, a mode change with the mode at that moment, so one list shows the number,
 * order and state of the posts.
 */
#include <QCoreApplication>

#include <gtest/gtest.h>

#include "app/appcommands.h"
#include "platform/core/notificationcenter.h"
#include "ui/common/firstrunhelp.h"
#include "ui/common/helpstate.h"

namespace {

using pq::app::AppCommands;

class HelpCommands : public ::testing::Test {
protected:
    HelpCommands()
    {
        m_centre.observe(QString(pq::ui::firstRunHelpDidChange), &m_context, [this](const QVariantMap& payload) {
            m_posted.append(QStringLiteral("%1 %2").arg(pq::ui::firstRunHelpDidChange, m_help.whatsThisModeActive() ? QStringLiteral("on") : QStringLiteral("off")));
            EXPECT_TRUE(payload.isEmpty());
        });
        m_centre.observe(QString(pq::ui::firstRunHelpOpenExplainer), &m_context, [this](const QVariantMap& payload) {
            m_posted.append(QString(pq::ui::firstRunHelpOpenExplainer));
            EXPECT_TRUE(payload.isEmpty());
        });
    }

    // The order of declaration matters: the help state is built on the centre, and the commands on
    // the help state.
    pq::platform::NotificationCenter m_centre;
    pq::ui::HelpState m_help{m_centre};
    QObject m_context;
    QStringList m_posted;
    AppCommands m_commands{m_help};
};

TEST_F(HelpCommands, OpeningTheExplainerPostsBeforeItReturnsAndChangesNothingElse)
{
    m_commands.openHelpExplainer();
    EXPECT_EQ(m_posted, QStringList{QStringLiteral("FirstRunHelpOpenExplainer")});
    EXPECT_FALSE(m_help.whatsThisModeActive());
    // Nobody listening: the post still happens, and nothing fails.
    pq::platform::NotificationCenter alone;
    pq::ui::HelpState help(alone);
    AppCommands commands(help);
    commands.openHelpExplainer();
}

TEST_F(HelpCommands, WhatsThisFlipsTheModeFromTheEventLoopThenPosts)
{
    m_commands.toggleWhatsThisMode();
    // The caller does not wait for it.
    EXPECT_FALSE(m_help.whatsThisModeActive());
    EXPECT_TRUE(m_posted.isEmpty());

    QCoreApplication::processEvents();
    EXPECT_TRUE(m_help.whatsThisModeActive());
    // The change comes first: the observer already sees the mode on.
    EXPECT_EQ(m_posted, QStringList{QStringLiteral("FirstRunHelpDidChange on")});
}

TEST_F(HelpCommands, TwoQuickChoicesFlipTwiceInOrderAndPostTwice)
{
    // Each queued flip must start from the mode it finds when it runs: off to on, then on to off.
    // If both fixed their target here, the list would read "on" twice.
    m_commands.toggleWhatsThisMode();
    m_commands.toggleWhatsThisMode();
    QCoreApplication::processEvents();
    EXPECT_FALSE(m_help.whatsThisModeActive());
    EXPECT_EQ(m_posted, (QStringList{QStringLiteral("FirstRunHelpDidChange on"), QStringLiteral("FirstRunHelpDidChange off")}));
}

TEST_F(HelpCommands, ChoosingItWhileTheModeIsOnTurnsItOffAndStillPosts)
{
    m_help.setWhatsThisModeActive(true);
    // Drops whatever the setup line posted, so that the list holds the toggle's post alone.
    m_posted.clear();
    m_commands.toggleWhatsThisMode();
    QCoreApplication::processEvents();
    EXPECT_FALSE(m_help.whatsThisModeActive());
    EXPECT_EQ(m_posted, QStringList{QStringLiteral("FirstRunHelpDidChange off")});
}

TEST_F(HelpCommands, AToggleQueuedByCommandsThatAreGoneDoesNothing)
{
    {
        AppCommands commands(m_help);
        commands.toggleWhatsThisMode();
    }
    // The commands were destroyed with the block while their toggle was still queued; running the
    // queue now shows that it went with them.
    QCoreApplication::processEvents();
    EXPECT_FALSE(m_help.whatsThisModeActive());
    EXPECT_TRUE(m_posted.isEmpty());
}

} // namespace
