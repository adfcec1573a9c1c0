// What's This as a user meets it, in the list and in the review: turned on
// from the Help menu, the list's View Options or the review's menu, turned
// off by Escape or by the Help menu. Each time the labels show, then go, and
// the window lives on (the window tests draw with Qt Quick's software
// renderer, as the window does where OpenGL draws on the CPU).
#include "tests/window/windowfixture.h"

#include "ui/common/commonservices.h"
#include "ui/common/helpstate.h"

namespace pq::test::window {
namespace {

class WhatsThisWindow : public WindowTest {
protected:
    bool modeOn() const { return root().services().helpState().whatsThisModeActive(); }

    // The callouts made, shown or fading.
    int calloutCount() const
    {
        int count = 0;
        for (QObject* object : everything(*m_window))
            count += typeName(object) == QStringLiteral("WhatsThisCallout") ? 1 : 0;
        return count;
    }

    QQuickItem* shownWithText(const char* className, const QString& text) const
    {
        return qobject_cast<QQuickItem*>(find([&](QObject* o) {
            return o->inherits(className) && o->property("text").toString() == text && shownItem(o);
        }));
    }

    // Help ▸ What's This? with the mouse.
    void chooseFromHelpMenu()
    {
        QQuickItem* help = shownWithText("QQuickMenuBarItem", QStringLiteral("Help"));
        ASSERT_TRUE(help) << "no Help menu in the menu bar";
        click(*help);
        QQuickItem* item = nullptr;
        ASSERT_TRUE(wait([&] { return (item = shownWithText("QQuickMenuItem", QStringLiteral("What's This?"))); }))
            << "the Help menu shows no What's This?";
        click(*item);
    }

    // View Options ▸ What's This? with the mouse.
    void chooseFromViewOptions()
    {
        ASSERT_NO_FATAL_FAILURE(clickWhenShown(QStringLiteral("viewOptionsButton")));
        ASSERT_NO_FATAL_FAILURE(clickWhenShown(QStringLiteral("whatsThis"), shownByName(QStringLiteral("optionsPanel"))));
    }

    // The review's More actions ▸ What's This? with the mouse.
    void chooseFromReviewMenu()
    {
        ASSERT_NO_FATAL_FAILURE(clickWhenShown(QStringLiteral("moreActions"), compareScreen()));
        ASSERT_NO_FATAL_FAILURE(clickWhenShown(QStringLiteral("whatsThisToggle")));
    }

    // Waits for the mode and its labels to have come, or gone and been let go.
    void expectLabels(bool shown, const char* how)
    {
        SCOPED_TRACE(how);
        ASSERT_TRUE(wait([&] { return modeOn() == shown; })) << "the mode did not turn " << (shown ? "on" : "off");
        if (shown) {
            ASSERT_TRUE(wait([&] { return shownByName(QStringLiteral("callout")) != nullptr; })) << "no label shows";
        } else {
            ASSERT_TRUE(wait([&] { return calloutCount() == 0; })) << calloutCount() << " labels stay";
        }
        // A few frames more, drawn without the labels or with them.
        settle();
        ASSERT_TRUE(m_window->isExposed());
    }

    void openReview()
    {
        QQuickItem* view = clickDownToAStack();
        ASSERT_TRUE(view) << "no level lists a stack";
        QQuickItem* row = rowItem(view, firstRowIdOfKind(view, QStringLiteral("stack")));
        ASSERT_TRUE(row);
        click(*row);
        ASSERT_TRUE(wait([&] { return compareController() != nullptr; })) << "clicking the stack row opened no review";
    }
};

TEST_F(WhatsThisWindow, InTheListOnAndOffByEscapeAndByTheMenus)
{
    ASSERT_NO_FATAL_FAILURE(openLibrary());
    ASSERT_NO_FATAL_FAILURE(showScope(QStringLiteral("Trip")));
    ASSERT_NO_FATAL_FAILURE(waitForScan(2));
    ASSERT_TRUE(settledLevelView());

    ASSERT_NO_FATAL_FAILURE(chooseFromHelpMenu());
    ASSERT_NO_FATAL_FAILURE(expectLabels(true, "on from the Help menu"));
    key(Qt::Key_Escape);
    ASSERT_NO_FATAL_FAILURE(expectLabels(false, "off by Escape"));
    EXPECT_TRUE(currentLevelView()) << "Escape left the list as well";

    ASSERT_NO_FATAL_FAILURE(chooseFromViewOptions());
    ASSERT_NO_FATAL_FAILURE(expectLabels(true, "on from View Options"));
    ASSERT_NO_FATAL_FAILURE(chooseFromHelpMenu());
    ASSERT_NO_FATAL_FAILURE(expectLabels(false, "off from the Help menu"));
    EXPECT_TRUE(currentLevelView());
}

TEST_F(WhatsThisWindow, InTheReviewOnAndOffByEscapeAndByTheMenus)
{
    ASSERT_NO_FATAL_FAILURE(openLibrary());
    ASSERT_NO_FATAL_FAILURE(showScope(QStringLiteral("Trip")));
    ASSERT_NO_FATAL_FAILURE(waitForScan(2));
    ASSERT_NO_FATAL_FAILURE(openReview());

    ASSERT_NO_FATAL_FAILURE(chooseFromReviewMenu());
    ASSERT_NO_FATAL_FAILURE(expectLabels(true, "on from the review's menu"));
    key(Qt::Key_Escape);
    ASSERT_NO_FATAL_FAILURE(expectLabels(false, "off by Escape"));
    EXPECT_TRUE(compareController()) << "Escape left the review as well";

    // A click on the review's own controls would end the mode by itself.
    ASSERT_NO_FATAL_FAILURE(chooseFromHelpMenu());
    ASSERT_NO_FATAL_FAILURE(expectLabels(true, "on from the Help menu"));
    ASSERT_NO_FATAL_FAILURE(chooseFromHelpMenu());
    ASSERT_NO_FATAL_FAILURE(expectLabels(false, "off from the Help menu"));
    EXPECT_TRUE(compareController());
}

} // namespace
} // namespace pq::test::window
