// The photo library's own pictures in the finished window: a library
// stand-in holding real JPEGs (a burst of three frames and two other
// photos), the window of the composition root with its real QML, and the
// pixels it draws in a row's cover, a tile of the review grid and the single
// photo. Each must be a picture, not the grey placeholder or the black pane.
// Everything runs inside the temporary home of tests/support/window_main.cpp.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <QAbstractItemModel>
#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>
#include <vips/vips8>

#include "app/compositionroot.h"
#include "app/contentcontroller.h"
#include "platform/core/defaultsstore.h"
#include "platform/photolibrary/photolibrary.h"
#include "session/pelloquintsession.h"
#include "support/burstphotos.h"
#include "support/qtwait.h"
#include "support/quickobjects.h"
#include "support/windowrig.h"
#include "ui/common/scriptedfolderchooser.h"

namespace fs = std::filesystem;

namespace {

using pq::test::everything;
using pq::test::typeName;

constexpr int kScanLimitMs = 180000;
constexpr int kStepLimitMs = 30000;
constexpr long kFirstCapture = 1719835200; // 2024-07-01T12:00:00Z

bool showsOnScreen(const QQuickItem* item)
{
    if (!item || !item->isVisible() || item->width() < 8 || item->height() < 8)
        return false;
    const QRectF inWindow = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    return inWindow.intersects(QRectF(QPointF(0, 0), item->window()->size()));
}

// The spread of the pixels of the item's rectangle as the window draws it:
// a photograph varies, a placeholder or an empty pane does not.
double pixelSpread(QQuickWindow& window, const QQuickItem& item)
{
    const QImage shot = window.grabWindow();
    const qreal scale = shot.width() / std::max<qreal>(1, window.width());
    const QRect area = item.mapRectToScene(QRectF(0, 0, item.width(), item.height()))
                           .toAlignedRect()
                           .adjusted(4, 4, -4, -4)
                           .intersected(QRect(QPoint(0, 0), window.size()));
    double sum = 0;
    double squares = 0;
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); y += 2) {
        for (int x = area.left(); x <= area.right(); x += 2) {
            const double grey = qGray(shot.pixel(int(x * scale), int(y * scale)));
            sum += grey;
            squares += grey * grey;
            ++count;
        }
    }
    if (count == 0)
        return 0;
    const double mean = sum / count;
    return std::sqrt(std::max(0.0, squares / count - mean * mean));
}

QVariant roleAt(const QAbstractItemModel& model, int row, const QByteArray& role)
{
    const int key = model.roleNames().key(role, -1);
    return key < 0 ? QVariant() : model.data(model.index(row, 0), key);
}

class LibraryPictures : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(VIPS_INIT("pq_e2e_tests"), 0); }

    void SetUp() override
    {
        // A library of its own for this test, holding the photos, its access
        // granted.
        const fs::path home(qgetenv("HOME").toStdString());
        const fs::path originals = home / "LibraryImport";
        fs::create_directories(originals / "trip" / "day1");
        std::vector<fs::path> files = pq::test::writeBurstAndOthers(originals);
        for (std::size_t i = 0; i < files.size(); ++i)
            pq::test::setCaptureDate(files[i], kFirstCapture + pq::test::kBurstAndOtherOffsets[i], "Test Camera");
        m_library = pq::photolibrary::PhotoLibrary::open(home / "Library With Photos",
                                                          pq::photolibrary::PhotoLibrary::Client::owner);
        ASSERT_EQ(m_library->importFiles(files).size(), files.size());
        m_library->setAuthorizationStatus(pq::photolibrary::AuthorizationStatus::authorized);
        m_rig = std::make_unique<pq::test::WindowRig>();
        auto& defaults = m_rig->settings();
        defaults.setBool(QStringLiteral("dedupHelpExplainerCompleted"), true);
        defaults.setBool(QStringLiteral("dedupHelpDestPromptCompleted"), true);
        defaults.sync();
    }

    void TearDown() override
    {
        if (HasFailure() && m_window && qEnvironmentVariableIsSet("PQ_E2E_SHOTS"))
            m_window->grabWindow().save(qEnvironmentVariable("PQ_E2E_SHOTS") + QStringLiteral("/librarypictures-failure.png"));
        m_window = nullptr;
        m_rig.reset();
    }

    void openWindow()
    {
        const fs::path home(qgetenv("HOME").toStdString());
        m_window = m_rig->open(new pq::ui::ScriptedFolderChooser(nullptr), home / "Library With Photos");
        ASSERT_TRUE(m_window) << "the main window could not be made";
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window));
        m_window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window));
    }

    bool wait(const std::function<bool()>& condition, int limitMs = kStepLimitMs)
    {
        return pq::test::processEventsUntil(condition, limitMs);
    }

    // A visible item of that QML type (or object name) that satisfies `also`.
    QQuickItem* shownItem(const QString& typeOrName, const std::function<bool(QQuickItem&)>& also = {})
    {
        for (QObject* object : everything(*m_window)) {
            if (typeName(object) != typeOrName && object->objectName() != typeOrName)
                continue;
            auto* item = qobject_cast<QQuickItem*>(object);
            if (showsOnScreen(item) && (!also || also(*item)))
                return item;
        }
        return nullptr;
    }

    // Waits for a shown item of the type whose picture is loaded, then reads
    // the spread of its pixels.
    double spreadOfLoaded(const QString& typeOrName, const std::function<bool(QQuickItem&)>& loaded)
    {
        QQuickItem* item = nullptr;
        if (!wait([&] { return (item = shownItem(typeOrName, loaded)) != nullptr; }))
            return 0;
        // The grab renders the scene as it stands, the picture included.
        return pixelSpread(*m_window, *item);
    }

    QAbstractItemModel* shownRows()
    {
        QQuickItem* view = shownItem(QStringLiteral("BrowserLevelView"));
        auto* pane = view ? view->property("pane").value<QObject*>() : nullptr;
        return pane ? qobject_cast<QAbstractItemModel*>(pane->property("model").value<QObject*>()) : nullptr;
    }

    std::shared_ptr<pq::photolibrary::PhotoLibrary> m_library;
    std::unique_ptr<pq::test::WindowRig> m_rig;
    QQuickWindow* m_window = nullptr;
};

TEST_F(LibraryPictures, RowCoversGridTilesAndTheSinglePhotoShowTheLibrarysPictures)
{
    ASSERT_NO_FATAL_FAILURE(openWindow());
    const auto isLoaded = [](QQuickItem& item) { return item.property("loaded").toBool(); };

    // ---- The list: the library's groups, their covers drawn.
    ASSERT_TRUE(wait([&] { return shownRows() && shownRows()->rowCount() > 0; }, kScanLimitMs))
        << "the library's photos were not listed";
    const double cover = spreadOfLoaded(QStringLiteral("ListThumbnail"), isLoaded);
    EXPECT_GT(cover, 8.0) << "a row's cover shows no picture";

    // ---- A stack of the burst: its grid of tiles.
    ASSERT_TRUE(wait(
        [&] {
            const auto session = m_rig->root()->content().session();
            return session && !session->scan().isScanning() && session->scan().groupsWithStacksCount() >= 1;
        },
        kScanLimitMs))
        << "the library's burst was not stacked";
    int stackRow = -1;
    ASSERT_TRUE(wait([&] {
        QAbstractItemModel* rows = shownRows();
        for (int row = 0; rows && row < rows->rowCount(); ++row) {
            if (roleAt(*rows, row, "kind").toString() == QStringLiteral("stack"))
                stackRow = row;
        }
        if (stackRow >= 0)
            return true;
        // A group row: open it, one level down.
        for (int row = 0; rows && row < rows->rowCount(); ++row) {
            if (roleAt(*rows, row, "kind").toString() == QStringLiteral("group")) {
                QQuickItem* level = shownItem(QStringLiteral("BrowserLevelView"));
                QObject* model = level ? level->property("level").value<QObject*>() : nullptr;
                QObject* activation = model ? model->property("activation").value<QObject*>() : nullptr;
                if (activation)
                    QMetaObject::invokeMethod(activation, "activateRowID",
                                              Q_ARG(QString, roleAt(*rows, row, "rowId").toString()));
                return false;
            }
        }
        return false;
    })) << "no stack row was listed";
    {
        QQuickItem* level = shownItem(QStringLiteral("BrowserLevelView"));
        QObject* model = level ? level->property("level").value<QObject*>() : nullptr;
        QObject* activation = model ? model->property("activation").value<QObject*>() : nullptr;
        ASSERT_TRUE(activation);
        QMetaObject::invokeMethod(activation, "openStackRowID",
                                  Q_ARG(QString, roleAt(*shownRows(), stackRow, "rowId").toString()));
    }
    const auto tileLoaded = [](QQuickItem& tile) {
        for (QQuickItem* child : tile.childItems()) {
            if (typeName(child) == QStringLiteral("QQuickImage") && child->property("status").toInt() == 1)
                return true;
        }
        return false;
    };
    const double tile = spreadOfLoaded(QStringLiteral("tile"), tileLoaded);
    EXPECT_GT(tile, 8.0) << "a tile of the review grid shows no picture";

    // ---- The single photo.
    QObject* screen = shownItem(QStringLiteral("StackCompareScreen"));
    ASSERT_TRUE(screen);
    auto* controller = screen->property("controller").value<QObject*>();
    ASSERT_TRUE(controller);
    QMetaObject::invokeMethod(controller, "openFocusedPhoto");
    ASSERT_TRUE(wait([&] { return shownItem(QStringLiteral("gridLayer")) == nullptr; })) << "the photo did not open";
    const double single = spreadOfLoaded(QStringLiteral("ZoomablePhotoPane"), isLoaded);
    EXPECT_GT(single, 8.0) << "the single photo shows no picture";
}

} // namespace
