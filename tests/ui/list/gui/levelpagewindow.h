// A level page in an offscreen window over the level fixture's real levels,
// the window's common services in memory and its help the engine's.
#pragma once

#include <memory>
#include <vector>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSize>
#include <QTest>

#include "platform/core/clock.h"
#include "quickstyle.h"
#include "support/levelfixture.h"
#include "ui/common/commonservices.h"

namespace pq::ui::list::test {

class LevelPageWindow : public LevelFixture {
protected:
    void SetUp() override
    {
        LevelFixture::SetUp();
        styleQuickControlsOnce();
        m_services = ui::CommonServices::inMemory(platform::Clock::system());
        m_engine = std::make_unique<QQmlEngine>();
        m_services->install(*m_engine);
    }

    void TearDown() override
    {
        m_window.reset();
        m_engine.reset();
        m_levels.clear();
        m_services.reset();
        LevelFixture::TearDown();
    }

    // A root over `all` on the year axis, listing `groups` in their order.
    BrowserLevelModel& rootOver(const sources::DedupAssetList& all, std::vector<kit::BrowserAssetGroup> groups)
    {
        m_library.setAssets(all);
        m_library.assignRootAxis(kit::BrowserRegroupAxis::year);
        m_library.publishRootGroups(std::move(groups), kit::BrowserRegroupAxis::year);
        BrowserLevelEnvironment env = environment();
        env.help = &m_services->helpState();
        m_levels.push_back(BrowserLevelModel::makeRoot(env, "Library"));
        BrowserLevelModel& level = *m_levels.back();
        EXPECT_TRUE(patched(level));
        settle();
        return level;
    }

    // The page over the level in an active window of that size.
    QQuickWindow* show(BrowserLevelModel& level, QSize size)
    {
        QQmlComponent component(m_engine.get());
        component.setData(R"(
import QtQuick
import QtQuick.Controls
import Pelloquintar.List
ApplicationWindow {
    id: win
    required property BrowserLevelModel level
    property alias page: page
    BrowserLevelPage { id: page; anchors.fill: parent; level: win.level }
}
)",
                          QUrl(QStringLiteral("qrc:/test/page.qml")));
        QObject* object = component.createWithInitialProperties(
            {{"level", QVariant::fromValue(&level)}, {"width", size.width()}, {"height", size.height()}});
        if (!object) {
            ADD_FAILURE() << component.errorString().toStdString();
            return nullptr;
        }
        m_window.reset(qobject_cast<QQuickWindow*>(object));
        m_window->show();
        if (!QTest::qWaitForWindowExposed(m_window.get()))
            return nullptr;
        m_window->requestActivate();
        return QTest::qWaitForWindowActive(m_window.get()) ? m_window.get() : nullptr;
    }

    QObject* page() const { return m_window->property("page").value<QObject*>(); }
    // The level view on top of the page's stack.
    QQuickItem* currentView() const { return page()->property("currentView").value<QQuickItem*>(); }

    std::unique_ptr<ui::CommonServices> m_services;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
};

} // namespace pq::ui::list::test
