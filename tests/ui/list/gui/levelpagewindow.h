// A level page in an offscreen window over the level fixture's real levels,
// the window's common services in memory and its help the engine's. Its
// photos' thumbnails come through the window's image://thumbnail provider
// and loader from a stand-in library that paints a small picture for each.
// A warning the QML prints during a test fails it, as in the window's tests.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QColor>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSize>
#include <QTest>

#include "platform/core/clock.h"
#include "quickstyle.h"
#include "support/levelfixture.h"
#include "sources/thumbnails/libraryimageservice.h"
#include "sources/thumbnails/photothumbnailloader.h"
#include "ui/common/commonservices.h"
#include "ui/common/qmlsetup.h"
#include "ui/common/qmlwarnings.h"

namespace pq::ui::list::test {

// The library's pictures: each photo a small picture of a colour of its
// own, answered at once as the library answers a picture it holds.
class PaintedLibrary final : public sources::LibraryImageService {
public:
    void requestImage(const std::string& localIdentifier, int targetSize, const sources::LibraryImageRequestOptions&,
                      ResultHandler handler) override
    {
        const int side = std::clamp(targetSize, 1, 160);
        QImage picture(side, side * 3 / 4 + 1, QImage::Format_RGB888);
        const auto hue = float(std::hash<std::string>{}(localIdentifier) % 360) / 360.0f;
        picture.fill(QColor::fromHsvF(hue, 0.4f, 0.9f));
        auto bitmap = std::make_shared<vision::Bitmap>();
        bitmap->width = picture.width();
        bitmap->height = picture.height();
        bitmap->rgb.resize(std::size_t(picture.width()) * picture.height() * 3);
        for (int y = 0; y < picture.height(); ++y)
            std::copy_n(picture.constScanLine(y), picture.width() * 3,
                        bitmap->rgb.data() + std::size_t(y) * picture.width() * 3);
        handler({.image = std::move(bitmap)});
    }
};

class LevelPageWindow : public LevelFixture {
protected:
    void SetUp() override
    {
        LevelFixture::SetUp();
        styleQuickControlsOnce();
        m_warnings.emplace();
        m_services = ui::CommonServices::inMemory(platform::Clock::system());
        m_services->setThumbnailSource(m_thumbnails, [this](const QString& uri) {
            return m_library.assetForURI(uri.toStdString());
        });
        m_engine = std::make_unique<QQmlEngine>();
        m_services->install(*m_engine);
    }

    void TearDown() override
    {
        m_window.reset();
        // Pictures still loading refer to the loader.
        QDeadlineTimer deadline(10000);
        while (m_thumbnails.loadsInFlight() > 0 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        m_engine.reset();
        m_levels.clear();
        m_services.reset();
        for (const QString& warning : m_warnings->take())
            ADD_FAILURE() << "QML warning: " << warning.toStdString();
        m_warnings.reset();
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
        // As the application's: views asked for asynchronously are made a
        // slice a turn.
        ui::installSlicedIncubation(*m_engine, 12);
        m_window->show();
        if (!QTest::qWaitForWindowExposed(m_window.get()))
            return nullptr;
        m_window->requestActivate();
        if (!QTest::qWaitForWindowActive(m_window.get()))
            return nullptr;
        // The level's view is made between frames and shown once complete.
        QDeadlineTimer deadline(10000);
        while (!currentView() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return currentView() ? m_window.get() : nullptr;
    }

    QObject* page() const { return m_window->property("page").value<QObject*>(); }
    // The level view on top of the page's stack.
    QQuickItem* currentView() const { return page()->property("currentView").value<QQuickItem*>(); }

    std::optional<ui::QmlWarnings> m_warnings;
    sources::PhotoThumbnailLoader m_thumbnails{
        {.library = std::make_shared<PaintedLibrary>(), .resolveFolderFile = {}, .decodeFolderImage = {}}};
    std::unique_ptr<ui::CommonServices> m_services;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
};

} // namespace pq::ui::list::test
