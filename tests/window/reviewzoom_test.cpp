// The review a photographer lives in, in the window of the composition root
// with real key, wheel and mouse events: a burst of 4,000-pixel photos of a
// folder and of the photo library is opened one photo at a time; the wheel
// with Ctrl zooms to actual size keeping the photo's pixel under the
// pointer, the pane then draws the photo's own pixels, a drag pans it,
// Ctrl+0 fits, a double-click and Z go to actual size and back; "1" pressed
// in rhythm rejects every photo shown at its press; and the keys' focus
// ring goes from the sidebar to the list with a click and a Tab. At
// actual size a block of the window holds the file's own upright pixels,
// at device pixel ratio 1 and (a second run) 2.
#include <cmath>
#include <map>
#include <set>

#include <QImageReader>
#include <QWheelEvent>

#include <exiv2/exiv2.hpp>

#include "platform/photolibrary/photolibrary.h"
#include "tests/window/windowfixture.h"
#include "ui/review/photodetaillayer.h"

namespace pq::test::window {
namespace {

constexpr long kBurstTaken = 1719835200; // 2024-07-01T12:00:00Z
constexpr int kPhotoWidth = 4000;

class ReviewZoom : public WindowTest, public ::testing::WithParamInterface<const char*> {
protected:
    bool library() const { return std::string(GetParam()) == "library"; }

    // A burst of `frames` photos of `width` by three quarters of it, stored
    // with `m_orientation` (an EXIF orientation, none when 0).
    std::vector<fs::path> writeLargeBurst(const fs::path& folder, int frames, int width)
    {
        fs::create_directories(folder);
        const vips::VImage burst = scene(11, {1.0, 0.85, 0.7}, width + 200, width * 3 / 4 + 150);
        std::vector<fs::path> files;
        for (int i = 0; i < frames; ++i) {
            const fs::path file = folder / ("BIG_" + std::to_string(i + 1) + ".jpg");
            writeFrame(burst, 6 * i, 3 * i, 1100 + i, file);
            if (m_orientation != 0) {
                auto image = Exiv2::ImageFactory::open(file.string());
                image->readMetadata();
                image->exifData()["Exif.Image.Orientation"] = uint16_t(m_orientation);
                image->writeMetadata();
            }
            setCaptureDate(file, kBurstTaken + i, "Pelloquintar Test Camera");
            setModificationTime(file, kBurstTaken + i);
            files.push_back(file);
        }
        return files;
    }

    // The burst in a folder added through the sidebar, or in a photo
    // library whose access is granted; the window shows it once scanned.
    void openBurst(int frames, int width = kPhotoWidth)
    {
        configureFolderRejects();
        defaults().setBool(QStringLiteral("rejectDestination.apple.photos.configured"), true);
        defaults().sync();
        if (library()) {
            const fs::path folder = m_home / ("Library-" + std::to_string(frames));
            const std::vector<fs::path> files = writeLargeBurst(m_photos / "import", frames, width);
            m_files = files;
            auto owner = photolibrary::PhotoLibrary::open(folder, photolibrary::PhotoLibrary::Client::owner);
            ASSERT_EQ(owner->importFiles(files).size(), files.size());
            owner->setAuthorizationStatus(photolibrary::AuthorizationStatus::authorized);
            ASSERT_NO_FATAL_FAILURE(openWindow(false, folder));
        } else {
            const fs::path folder = m_photos / "Big";
            m_files = writeLargeBurst(folder, frames, width);
            ASSERT_NO_FATAL_FAILURE(openWindow());
            ASSERT_NO_FATAL_FAILURE(addFolder(folder));
            ASSERT_NO_FATAL_FAILURE(showScope(QStringLiteral("Big")));
        }
        ASSERT_NO_FATAL_FAILURE(waitForScan(1));
    }

    // Opens the first stack and its recommended photo alone, fitted and
    // loaded.
    void openSinglePhoto()
    {
        QQuickItem* view = clickDownToAStack();
        ASSERT_TRUE(view);
        const QString stack = firstRowIdOfKind(view, QStringLiteral("stack"));
        QQuickItem* row = rowItem(view, stack);
        ASSERT_TRUE(row);
        click(*row);
        ASSERT_TRUE(wait([&] { return compareController() != nullptr; })) << "the stack did not open";
        key(Qt::Key_Return);
        ASSERT_TRUE(wait([&] {
            return modelOf(compareController())->property("centerMode").toString() == QStringLiteral("flip")
                && pane() && pane()->property("loaded").toBool();
        })) << "the photo did not open alone";
    }

    QQuickItem* pane() const { return shownByName(QStringLiteral("focusedPane")); }
    QQuickItem* magnified() const { return shownByName(QStringLiteral("magnifiedContent")); }
    QObject* zoom() const { return modelOf(compareController())->property("zoom").value<QObject*>(); }
    double scale() const { return zoom()->property("scale").toDouble(); }
    double actualScale() const
    {
        double value = 0;
        QMetaObject::invokeMethod(zoom(), "actualScale", Q_RETURN_ARG(double, value));
        return value;
    }
    bool atActualSize() const { return std::abs(scale() - actualScale()) <= 0.005 * actualScale(); }

    // The photo point under a point of the magnified content, in fitted
    // coordinates from the photo's centre.
    QPointF photoPointAt(QPointF local) const
    {
        const QQuickItem* m = magnified();
        const QPointF fromCentre = local - QPointF(m->width() / 2, m->height() / 2);
        const QSizeF offset = zoom()->property("offset").toSizeF();
        return QPointF((fromCentre.x() - offset.width()) / scale(), (fromCentre.y() - offset.height()) / scale());
    }

    // A point of the shown picture, as fractions of it, in the magnified
    // content's coordinates.
    QPointF pictureAt(double fx, double fy) const
    {
        const QRectF painted = pane()->property("paintedRect").toRectF();
        return QPointF(painted.x() + fx * painted.width(), painted.y() + fy * painted.height());
    }

    void ctrlWheel(QPointF local, int angle)
    {
        const QPointF scene = magnified()->mapToScene(local);
        QWheelEvent event(scene, m_window->mapToGlobal(scene), QPoint(), QPoint(0, angle), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QGuiApplication::sendEvent(m_window, &event);
        settle();
    }

    void doubleClick(QPointF local)
    {
        QTest::mouseDClick(m_window, Qt::LeftButton, Qt::NoModifier, magnified()->mapToScene(local).toPoint());
        settle();
    }

    ui::review::PhotoDetailLayer* detail() const { return qobject_cast<ui::review::PhotoDetailLayer*>(find([](QObject* o) { return o->objectName() == QStringLiteral("detail"); }, pane())); }

    int m_orientation = 0;
    std::vector<fs::path> m_files;
};

// How a block of the screen compares with the photo's own pixels at the
// best whole-pixel alignment near the expected one.
struct PixelMatch {
    double meanError = 1e9;
    int maxError = 1 << 20;
    QPoint shift;
};

// The block `block` of the grabbed window against the upright photo, whose
// pixel (x, y) is expected under the device pixel (block.x() + x - origin.x(), …);
// every whole-pixel shift within 3 pixels of that is tried.
PixelMatch comparePixels(const QImage& shown, QRect block, const QImage& photo, QPoint origin)
{
    PixelMatch best;
    for (int dy = -3; dy <= 3; ++dy) {
        for (int dx = -3; dx <= 3; ++dx) {
            long sum = 0;
            int worst = 0;
            bool inside = true;
            for (int y = block.top(); y <= block.bottom() && inside; ++y) {
                const int py = y - block.top() + origin.y() + dy;
                if (py < 0 || py >= photo.height()) {
                    inside = false;
                    break;
                }
                const auto* screenRow = reinterpret_cast<const QRgb*>(shown.constScanLine(y));
                const auto* photoRow = reinterpret_cast<const QRgb*>(photo.constScanLine(py));
                for (int x = block.left(); x <= block.right(); ++x) {
                    const int px = x - block.left() + origin.x() + dx;
                    if (px < 0 || px >= photo.width()) {
                        inside = false;
                        break;
                    }
                    const QRgb a = screenRow[x];
                    const QRgb b = photoRow[px];
                    const int e = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                            std::abs(qBlue(a) - qBlue(b))});
                    sum += e;
                    worst = std::max(worst, e);
                }
            }
            if (!inside)
                continue;
            const double mean = double(sum) / (block.width() * block.height());
            if (mean < best.meanError)
                best = PixelMatch{mean, worst, QPoint(dx, dy)};
        }
    }
    return best;
}

// Actual size is pixel for pixel: a block of the window, grabbed as the
// screen shows it, holds the photo file's own pixels (upright, as its EXIF
// orientation has it), neither shifted by a fraction of a pixel nor
// resampled. The window runs at the device pixel ratio of the platform
// (QT_SCALE_FACTOR=2 for the second run).
TEST_P(ReviewZoom, AtActualSizeThePaneShowsThePhotosOwnPixels)
{
    m_orientation = 6;
    // No coach card over the photo.
    defaults().setBool(QStringLiteral("dedupHelpCoachRankDismissed"), true);
    ASSERT_NO_FATAL_FAILURE(openBurst(2));
    ASSERT_NO_FATAL_FAILURE(openSinglePhoto());
    const double ratio = m_window->effectiveDevicePixelRatio();
    if (const QByteArray expected = qgetenv("PQ_EXPECT_DEVICE_PIXEL_RATIO"); !expected.isEmpty()) {
        ASSERT_EQ(ratio, expected.toDouble()) << "the window does not run at the device pixel ratio asked for";
    }

    key(Qt::Key_Z);
    ASSERT_TRUE(atActualSize()) << "Z did not zoom to actual size";
    ui::review::PhotoDetailLayer* layer = detail();
    ASSERT_TRUE(layer);
    ASSERT_TRUE(wait([&] { return layer->effectiveWidth() > 0 && !layer->loading(); }))
        << "no detail of the " << GetParam() << " photo at actual size";
    // The zoom's animation ends.
    QTest::qWait(600);
    settle();
    const QImage shown = m_window->grabWindow().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(shown.isNull());

    // A block of 160 device pixels square round the middle of the pane, and
    // the photo pixel the zoom puts at its corner.
    const QQuickItem* m = magnified();
    const QPointF middle = m->mapToScene(QPointF(m->width() / 2, m->height() / 2)) * ratio;
    const QRect block(int(middle.x()) - 80, int(middle.y()) - 80, 160, 160);
    const QRectF painted = pane()->property("paintedRect").toRectF();
    const QPointF corner = photoPointAt(m->mapFromScene(QPointF(block.x() + 0.5, block.y() + 0.5) / ratio));

    std::string seen;
    PixelMatch best;
    for (const fs::path& file : m_files) {
        QImageReader reader(QString::fromStdString(file.string()));
        reader.setAutoTransform(true);
        const QImage photo = reader.read().convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(photo.isNull()) << file;
        ASSERT_EQ(photo.width(), kPhotoWidth * 3 / 4) << "the photo is not upright as its orientation says";
        const QPoint origin(int(std::floor(photo.width() / 2.0 + corner.x() * photo.width() / painted.width())),
                            int(std::floor(photo.height() / 2.0 + corner.y() * photo.height() / painted.height())));
        const PixelMatch match = comparePixels(shown, block, photo, origin);
        seen += " " + file.filename().string() + ": mean " + std::to_string(match.meanError) + ", worst "
            + std::to_string(match.maxError) + " at (" + std::to_string(match.shift.x()) + ", "
            + std::to_string(match.shift.y()) + ");";
        if (match.meanError < best.meanError)
            best = match;
    }
    RecordProperty("pixels", seen);
    // Two decoders of one JPEG differ by a rounding step at most.
    EXPECT_LE(best.meanError, 0.25) << "the pane does not show the photo's own pixels at ratio " << ratio << ":" << seen;
    EXPECT_LE(best.maxError, 3) << seen;
}

TEST_P(ReviewZoom, TheMouseAndTheKeysZoomToActualSizeAndBack)
{
    ASSERT_NO_FATAL_FAILURE(openBurst(3));
    ASSERT_NO_FATAL_FAILURE(openSinglePhoto());
    ASSERT_EQ(scale(), 1.0);
    ASSERT_GT(actualScale(), 2.0) << "a 4,000-pixel photo fits this window at less than half its size";

    // The wheel with Ctrl over a point right of and above the middle.
    const QPointF pointer = pictureAt(0.62, 0.4);
    const QPointF under = photoPointAt(pointer);
    // One pixel of the photo, in fitted coordinates.
    const double photoPixel = pane()->property("paintedRect").toRectF().width() / kPhotoWidth;
    int notches = 0;
    while (!atActualSize() && notches < 30) {
        ctrlWheel(pointer, 120);
        ++notches;
    }
    ASSERT_TRUE(atActualSize()) << "the wheel never stopped at actual size: " << scale() << " of " << actualScale();
    const QPointF now = photoPointAt(pointer);
    EXPECT_NEAR(now.x(), under.x(), photoPixel) << "the pixel under the pointer moved across";
    EXPECT_NEAR(now.y(), under.y(), photoPixel) << "the pixel under the pointer moved up or down";

    // At actual size the pane draws the photo's own pixels.
    ui::review::PhotoDetailLayer* layer = detail();
    ASSERT_TRUE(layer);
    ASSERT_TRUE(wait([&] { return layer->effectiveWidth() > 0 && !layer->loading(); }))
        << "no detail of the " << GetParam() << " photo at actual size";
    EXPECT_GE(layer->effectiveWidth(), 0.99 * kPhotoWidth);

    // A drag pans the zoomed photo, and neither steps nor rates.
    const QSizeF before = zoom()->property("offset").toSizeF();
    const QPoint from = magnified()->mapToScene(pictureAt(0.5, 0.5)).toPoint();
    QTest::mousePress(m_window, Qt::LeftButton, Qt::NoModifier, from);
    for (int step = 1; step <= 8; ++step)
        QTest::mouseMove(m_window, from + QPoint(-15 * step, -10 * step), 10);
    QTest::mouseRelease(m_window, Qt::LeftButton, Qt::NoModifier, from + QPoint(-120, -80), 10);
    settle();
    const QSizeF after = zoom()->property("offset").toSizeF();
    EXPECT_LT(after.width(), before.width() - 60) << "the drag did not pan across";
    EXPECT_LT(after.height(), before.height() - 40) << "the drag did not pan up";
    EXPECT_TRUE(atActualSize());
    EXPECT_TRUE(stagedDecisions().empty());

    // Swipes and scrolls are off while zoomed; Ctrl+0 fits.
    EXPECT_FALSE(compareController()->property("screen").value<QObject*>()->property("rateSwipeEnabled").toBool());
    key(Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(scale(), 1.0);

    // A double-click goes to actual size with the clicked point in the
    // middle, another one back to the fit.
    // The mouse clicks on whole pixels of the window.
    const QPointF click = magnified()->mapFromScene(magnified()->mapToScene(pictureAt(0.3, 0.65)).toPoint());
    const QPointF clicked = photoPointAt(click);
    doubleClick(click);
    ASSERT_TRUE(atActualSize()) << "the double-click did not zoom to actual size";
    const QQuickItem* m = magnified();
    const QPointF middle = photoPointAt(QPointF(m->width() / 2, m->height() / 2));
    EXPECT_NEAR(middle.x(), clicked.x(), photoPixel);
    EXPECT_NEAR(middle.y(), clicked.y(), photoPixel);
    doubleClick(click);
    EXPECT_EQ(scale(), 1.0);

    // Z toggles too; Ctrl+= and Ctrl+- step.
    key(Qt::Key_Z);
    EXPECT_TRUE(atActualSize());
    key(Qt::Key_Z);
    EXPECT_EQ(scale(), 1.0);
    key(Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(scale(), 1.25);
    key(Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(scale(), 1.0);
    // No rating key was spent on any of it.
    EXPECT_TRUE(stagedDecisions().empty());
}

INSTANTIATE_TEST_SUITE_P(Sources, ReviewZoom, ::testing::Values("folder", "library"));

using ReviewRhythm = ReviewZoom;

// "1" pressed ten times in rhythm, one photo at a time over a stack of ten:
// ten rejections, in order, each of the photo shown at its press.
TEST_P(ReviewRhythm, TenPressesRejectTheTenPhotosShownInOrder)
{
    ASSERT_NO_FATAL_FAILURE(openBurst(10, 1200));
    ASSERT_NO_FATAL_FAILURE(openSinglePhoto());
    QObject* compare = compareController();
    ASSERT_EQ(modelOf(compare)->property("members").toStringList().size(), 10) << "the burst is not one stack of ten";
    const int spacing = std::string(GetParam()) == "60ms" ? 60 : 100;
    std::vector<std::string> shownAtPress;
    std::vector<std::string> rejected;
    for (int press = 0; press < 10; ++press) {
        const QString shown = compare->property("center").value<QObject*>()->property("shownPhotoURI").toString();
        shownAtPress.push_back(shown.toStdString());
        const std::map<std::string, std::string> before = stagedDecisions();
        QTest::keyClick(m_window, Qt::Key_1);
        for (const auto& [uri, decision] : stagedDecisions()) {
            if (!before.count(uri) && decision == "rejected")
                rejected.push_back(uri);
        }
        ASSERT_EQ(rejected.size(), std::size_t(press + 1)) << "press " << press << " was lost";
        EXPECT_EQ(rejected.back(), shownAtPress.back()) << "press " << press << " rejected a photo not shown";
        // The rhythm of the hand; the screen's own steps run on meanwhile.
        QTest::qWait(spacing);
    }
    EXPECT_EQ(rejected, shownAtPress);
    EXPECT_EQ(std::set<std::string>(rejected.begin(), rejected.end()).size(), 10u);
}

INSTANTIATE_TEST_SUITE_P(Spacing, ReviewRhythm, ::testing::Values("100ms", "60ms"),
                         [](const auto& info) { return std::string(info.param); });

using FocusRing = WindowTest;

// After a click in the sidebar the ring shows where the keys go: a click on
// another source hands them to its list, a click on the selected source
// keeps them in the sidebar, and one Tab takes them to the list.
TEST_F(FocusRing, TheRingFollowsTheKeysFromTheSidebarToTheList)
{
    ASSERT_NO_FATAL_FAILURE(openLibrary());
    ASSERT_NO_FATAL_FAILURE(showScope(QStringLiteral("Trip")));
    ASSERT_NO_FATAL_FAILURE(waitForScan(2));
    QQuickItem* sidebar = shownByName(QStringLiteral("librarySidebar"));
    ASSERT_TRUE(sidebar);
    const auto listHasKeys = [&] {
        QQuickItem* view = currentLevelView();
        QObject* pane = view ? view->property("pane").value<QObject*>() : nullptr;
        return pane && pane->property("hasKeys").toBool();
    };
    ASSERT_TRUE(wait(listHasKeys)) << "the list shows no ring after a source was chosen";
    EXPECT_FALSE(sidebar->property("hasKeys").toBool());
    // The level opens with its first row selected: the ring is round it.
    QQuickItem* first = nullptr;
    EXPECT_TRUE(wait([&] {
        const QString id = selectedIn(currentLevelView());
        first = id.isEmpty() ? nullptr : rowItem(currentLevelView(), id);
        return first && first->property("focusRing").toBool();
    })) << "no ring round the first row";

    QQuickItem* trip = sidebarRow(QStringLiteral("Trip"));
    ASSERT_TRUE(trip);
    click(*trip);
    ASSERT_TRUE(wait([&] { return sidebar->property("hasKeys").toBool(); })) << "the sidebar did not take the keys";
    EXPECT_TRUE(trip->property("focusRingShown").toBool());
    EXPECT_FALSE(listHasKeys());

    key(Qt::Key_Tab);
    ASSERT_TRUE(wait(listHasKeys)) << "one Tab did not take the keys to the list";
    EXPECT_FALSE(trip->property("focusRingShown").toBool());
    const QString before = selectedIn(currentLevelView());
    key(Qt::Key_Down);
    QString selected;
    ASSERT_TRUE(wait([&] { return !(selected = selectedIn(currentLevelView())).isEmpty() && selected != before; }))
        << "Down selected no row";
    QQuickItem* row = nullptr;
    ASSERT_TRUE(wait([&] { return (row = rowItem(currentLevelView(), selected)) != nullptr; }));
    EXPECT_TRUE(wait([&] { return row->property("focusRing").toBool(); })) << "the selected row carries no ring";
}

} // namespace
} // namespace pq::test::window
