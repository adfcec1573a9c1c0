// The zoomed photo's detail over real JPEG files: what a zoom needs beyond
// the first 1024-pixel picture, the pane's picture at zoom 4 on a
// 4,000-pixel photo, and the memory a zoomed pane takes for a 50-megapixel
// photo.
#include "platform/core/clock.h"
#include "ui/review/photodetaillayer.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <vips/vips8>

#include "kit/reviewplan.h"
#include "platform/photolibrary/photolibrary.h"
#include "sources/contracts/folderdedupasset.h"
#include "sources/contracts/photosdedupasset.h"
#include "sources/photos/photolibraryimageservice.h"
#include "sources/thumbnails/photothumbnailloader.h"
#include "support/qtwait.h"
#include "ui/common/commonservices.h"

namespace pq::ui::review {
namespace {

using Request = PhotoDetailLayer::Request;

// A textured photo of that size, written as a JPEG.
void writePhoto(const QString& file, int width, int height)
{
    // Noise with a wide spread gives the JPEG detail everywhere, unlike a flat colour, so its size
    // and decoding are closer to a real photo's.
    vips::VImage noise = vips::VImage::gaussnoise(width, height, vips::VImage::option()->set("sigma", 40.0)->set("mean", 128.0));
    // Joining the single band with itself twice gives three bands, and the cast clips the
    // floating-point values to 0 to 255.
    vips::VImage picture = noise.bandjoin({noise, noise}).cast(VIPS_FORMAT_UCHAR);
    // Only the tag changes, not the pixels: the three bands are to be saved as colour.
    picture = picture.copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    // libvips evaluates lazily, so the pixels are computed and written in this call.
    picture.jpegsave(file.toUtf8().constData(), vips::VImage::option()->set("Q", 85));
}

// Describes the file without reading it. The width and height must be those given to writePhoto,
// since the tests work out their expected regions and pixel counts from them.
sources::DedupAssetRef folderPhoto(const QString& file, int width, int height)
{
    sources::FolderDedupAsset::Fields f;
    f.rootId = QStringLiteral("root");
    // The reference contains the full path, so photos of different files stay apart although the
    // file name below is the same for all of them.
    f.fileReferenceURI = "photo:" + file.toStdString();
    f.fileName = QStringLiteral("photo.jpg");
    f.relativePath = f.fileName;
    f.sourceFilePath = file;
    f.capturedDate = kit::Date{1000};
    f.pixelSize = kit::PixelSize{double(width), double(height)};
    return sources::FolderDedupAsset::make(std::move(f));
}

// A stack of one photo, which fills both of its lists. The tests hand the model on as a raw
// pointer, so the returned owner has to outlive the window or layer that uses it; they declare it
// first for that.
std::unique_ptr<StackCompareModel> modelOf(const sources::DedupAssetRef& photo)
{
    const kit::AssetList members{photo};
    auto model = StackCompareModel::make(kit::DuplicateStack(members, members, kit::DuplicateStackKind::singleton),
                                         kit::BrowserListFilter::everything, nullptr);
    model->setCenterMode(StackCenterMode::flip);
    return model;
}

// The process's resident memory and its peak since the last reset, in
// kilobytes.
long statusKilobytes(const char* field)
{
    // Linux lists one field per line here, such as a name, a colon, padding and a number in kB.
    std::ifstream status("/proc/self/status");
    std::string line;
    // With the colon the whole field name has to match, not just its beginning.
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        // stol skips the padding before the number and stops at the unit after it.
        if (line.rfind(prefix, 0) == 0)
            return std::stol(line.substr(prefix.size()));
    }
    // Reached when no line has the field, or when the file could not be opened. A real size is
    // never negative, so a caller can tell the two apart.
    return -1;
}

// Writing 5 to clear_refs makes the kernel set the peak, VmHWM, back to the present resident size.
bool resetPeakMemory()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return bool(clear);
}

class PhotoDetail : public ::testing::Test {
protected:
    // Starts libvips once per suite, before the first photo is written. ActualSizeDetail derives
    // from this class and so gets the same start.
    static void SetUpTestSuite() { ASSERT_EQ(VIPS_INIT("photodetail_test"), 0); }
};

TEST_F(PhotoDetail, AZoomNeedsADetailOnlyPastWhatTheFirstPictureHolds)
{
    // A 1000 x 750 pane fitting a 4:3 photo whose first picture has 1024 x 768 pixels.
    const QSizeF view(1000, 750);
    // The 4:3 picture fills the 4:3 pane with no bars, so fractions of the photo turn into pane
    // points by 1000 and 750.
    const QRectF picture(0, 0, 1000, 750);
    const QSize first(1024, 768);
    struct Case {
        const char* name;
        double scale;
        QSizeF offset;
        QSize base;
        std::optional<Request> expected;
    };
    // Zoom 4 shows 0.25 of the photo, and a fifth of that on each side makes 0.35, starting at 0.5
    // - 0.175 = 0.325. In pixels that is 0.35 * 1000 * 4 = 1400. At the left edge one margin falls
    // away: 0.25 + 0.05 = 0.3, or 1200 pixels. The offset 1500 is half of the 3000 points by which
    // the zoomed picture is wider than the pane, and 5000 pushes it out of view altogether.
    const Case cases[] = {
        {"fitted", 1.0, QSizeF(0, 0), first, std::nullopt},
        {"within the fit's tolerance", 1.02, QSizeF(0, 0), first, std::nullopt},
        // A quarter of the photo in view, a fifth of it more on each side.
        {"zoom 4 in the middle", 4.0, QSizeF(0, 0), first,
         Request{QRectF(0.325, 0.325, 0.35, 0.35), QRectF(325, 243.75, 350, 262.5), 1400}},
        // Panned to the left edge: the margin stops at the photo's edge.
        {"zoom 4 at the left edge", 4.0, QSizeF(1500, 0), first,
         Request{QRectF(0, 0.325, 0.3, 0.35), QRectF(0, 243.75, 300, 262.5), 1200}},
        {"the first picture holds enough", 4.0, QSizeF(0, 0), QSize(4000, 3000), std::nullopt},
        {"nothing of the photo in view", 4.0, QSizeF(5000, 0), first, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Request> got = PhotoDetailLayer::requestFor(view, picture, c.scale, c.offset, c.base, 1.0);
        // Has to hold before either optional is dereferenced below.
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        // A row that expects no request has nothing more to compare.
        if (!got)
            continue;
        // The fractions come out of divisions, so they are compared with a tolerance. QRectF's own
        // comparison, used for paneRect, is already approximate.
        EXPECT_NEAR(got->region.x(), c.expected->region.x(), 1e-9);
        EXPECT_NEAR(got->region.y(), c.expected->region.y(), 1e-9);
        EXPECT_NEAR(got->region.width(), c.expected->region.width(), 1e-9);
        EXPECT_NEAR(got->region.height(), c.expected->region.height(), 1e-9);
        EXPECT_EQ(got->paneRect, c.expected->paneRect);
        EXPECT_EQ(got->maxPixelSize, c.expected->maxPixelSize);
    }
    // Twice the pixels on a screen of device pixel ratio 2.
    EXPECT_EQ(PhotoDetailLayer::requestFor(view, picture, 4.0, QSizeF(0, 0), first, 2.0)->maxPixelSize, 2800);
}

// Passing the photo's size as well lets requestFor recognise zooms at which one photo pixel covers
// a whole number of screen pixels. It then asks for an exact rectangle of photo pixels instead of
// a scaled picture.
TEST_F(PhotoDetail, AWholeNumberZoomAsksForWholePhotoPixelsAtTheirOwnResolution)
{
    // A 4000 x 3000 photo fitted into 1000 x 750: actual size is zoom 4.
    const QSizeF view(1000, 750);
    const QRectF picture(0, 0, 1000, 750);
    const QSize photo(4000, 3000);
    struct Case {
        const char* name;
        double scale;
        double ratio;
        QSize base;
        QRect pixels;
    };
    // At actual size 0.35 * 4000 = 1400 pixels start at 0.325 * 4000 = 1300. Twice that size shows
    // 0.175 of the photo, and its vertical range from 1237.5 to 1762.5 is rounded outwards to 1237
    // and 1763, hence a height of 526. At ratio 2, scale 2 is already actual size, since 1000 * 2
    // * 2 = 4000; half of the photo is in view, and with its margins that makes 0.7 of it, or 2800
    // pixels.
    const Case cases[] = {
        // The part in view and its margin, in whole pixels of the photo.
        {"actual size", 4.0, 1.0, QSize(1024, 768), QRect(1300, 975, 1400, 1050)},
        {"actual size, whatever the first picture holds", 4.0, 1.0, QSize(4000, 3000), QRect(1300, 975, 1400, 1050)},
        {"twice actual size", 8.0, 1.0, QSize(1024, 768), QRect(1650, 1237, 700, 526)},
        {"actual size on a screen of ratio 2", 2.0, 2.0, QSize(1024, 768), QRect(600, 450, 2800, 2100)},
        {"a hair off actual size", 4.0 * 1.0005, 1.0, QSize(1024, 768), QRect(1300, 975, 1400, 1050)},
        {"between whole zooms", 4.4, 1.0, QSize(1024, 768), QRect()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Request> got =
            PhotoDetailLayer::requestFor(view, picture, c.scale, QSizeF(0, 0), c.base, c.ratio, photo);
        ASSERT_TRUE(got.has_value());
        // 4.4 is 1.1 times actual size, so there is still a request, but one without a pixel
        // rectangle.
        if (c.pixels.isEmpty()) {
            EXPECT_TRUE(got->pixels.isEmpty());
            continue;
        }
        EXPECT_EQ(got->pixels, c.pixels);
        // A limit equal to the longer side leaves nothing to scale down while reading.
        EXPECT_EQ(got->maxPixelSize, std::max(c.pixels.width(), c.pixels.height())) << "read at the file's own size";
        EXPECT_DOUBLE_EQ(got->region.x() * photo.width(), c.pixels.x());
        EXPECT_DOUBLE_EQ(got->region.width() * photo.width(), c.pixels.width());
        // The fitted picture shows 4 photo pixels per pane point at every zoom, since paneRect is
        // given in unzoomed points: 1300 / 4 = 325.
        EXPECT_DOUBLE_EQ(got->paneRect.x(), c.pixels.x() / 4.0);
        EXPECT_DOUBLE_EQ(got->paneRect.height(), c.pixels.height() / 4.0);
    }
    // The result is the whole number, or 0 where there is none. 2.0009 is close enough to 2, 1.01
    // is too far from 1, and a zoom below 1 does not count.
    EXPECT_EQ(PhotoDetailLayer::wholeZoom(1.0), 1);
    EXPECT_EQ(PhotoDetailLayer::wholeZoom(2.0009), 2);
    EXPECT_EQ(PhotoDetailLayer::wholeZoom(1.01), 0);
    EXPECT_EQ(PhotoDetailLayer::wholeZoom(0.5), 0);
}

// The window has the photo's 4:3 shape, so the fitted picture fills it. Both required properties
// must be given at creation, and the alias lets a test reach the pane from the window object.
const QByteArray paneWindow = R"(
import QtQuick
import Pelloquintar.Review
Window {
    id: win
    width: 1000; height: 750
    required property StackCompareModel model
    required property string uri
    property alias pane: pane
    ZoomablePhotoPane {
        id: pane
        anchors.fill: parent
        uri: win.uri
        zoomModel: win.model
    }
}
)";

TEST_F(PhotoDetail, AtZoomFourThePaneDrawsA4000PixelPhotoFromAtLeast2000PixelsAcross)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("photo.jpg"));
    writePhoto(file, 4000, 3000);
    const sources::DedupAssetRef photo = folderPhoto(file, 4000, 3000);
    const auto model = modelOf(photo);

    // The first picture comes through the thumbnail loader, as in the window.
    sources::PhotoThumbnailLoader loader;
    auto services = ui::CommonServices::inMemory(platform::Clock::system());
    // The source is asked by URI and knows this one photo; the lambda holds its own reference to
    // it.
    services->setThumbnailSource(loader, [photo](const QString& uri) {
        return uri.toStdString() == photo->uri() ? photo : nullptr;
    });
    QQmlEngine engine;
    // Installed before the window is created, so that the pane finds the services when it starts
    // to load.
    services->install(engine);
    QQmlComponent component(&engine);
    component.setData(paneWindow, QUrl(QStringLiteral("qrc:/test/pane.qml")));
    std::unique_ptr<QObject> window(component.createWithInitialProperties(
        {{QStringLiteral("model"), QVariant::fromValue(model.get())},
         {QStringLiteral("uri"), QString::fromStdString(photo->uri())}}));
    // Creation returns null on a QML error or a missing required property, and the component's
    // error text then says which.
    ASSERT_TRUE(window) << component.errorString().toStdString();
    auto* quickWindow = qobject_cast<QQuickWindow*>(window.get());
    quickWindow->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(quickWindow));
    auto* pane = window->property("pane").value<QQuickItem*>();
    ASSERT_TRUE(pane);
    // The picture is loaded asynchronously, so the event loop has to run. The 30 seconds only
    // bound a hang.
    ASSERT_TRUE(test::processEventsUntil([&] { return pane->property("loaded").toBool(); }, 30000));
    auto* detail = pane->property("detail").value<PhotoDetailLayer*>();
    ASSERT_TRUE(detail);
    // Makes sure that the detail is really needed: a first picture with more pixels could pass the
    // checks below without one.
    EXPECT_LE(std::max(detail->baseImageSize().width(), detail->baseImageSize().height()), 1024)
        << "the first picture is the 1024-pixel load";
    EXPECT_TRUE(detail->region().isEmpty()) << "no detail while fitted";

    // A zero offset keeps the photo centred.
    model->zoom()->setZoom(4.0, QSizeF(0, 0));
    ASSERT_TRUE(test::processEventsUntil([&] { return detail->effectiveWidth() > 0; }, 30000));
    // The effective width is counted across the whole photo, not just the loaded part, so the
    // 1024-pixel first picture could not reach 2000.
    EXPECT_GE(detail->effectiveWidth(), 2000.0);
    // It covers the quarter of the photo in view.
    const QRectF region = detail->region();
    // A centred quarter runs from 0.5 - 0.125 = 0.375 to 0.625. The region may be larger because
    // of its margin, so only its reach is checked.
    EXPECT_LE(region.left(), 0.375);
    EXPECT_GE(region.right(), 0.625);
    EXPECT_LE(region.top(), 0.375);
    EXPECT_GE(region.bottom(), 0.625);
    EXPECT_TRUE(detail->isVisible());

    // Back at the fit the detail goes; another photo would start afresh.
    model->zoom()->setZoom(1.0, QSizeF(0, 0));
    // No events are processed after the zoom changes, so the detail has to go within the call
    // itself.
    EXPECT_TRUE(detail->region().isEmpty());
    EXPECT_FALSE(detail->isVisible());
}

// The pane of a photo at actual size, through the loader the window's
// services give, for a folder photo and for a photo of the photo library.
class ActualSizeDetail : public PhotoDetail, public ::testing::WithParamInterface<const char*> {};

TEST_P(ActualSizeDetail, AtActualSizeThePaneDrawsThePhotosOwnPixels)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("photo.jpg"));
    writePhoto(file, 4000, 3000);
    sources::DedupAssetRef photo;
    std::shared_ptr<photolibrary::PhotoLibrary> library;
    // Kept for the run, as the application keeps its graph's: a read may
    // still be on its way when the test ends.
    static sources::PhotoThumbnailLoader loader;
    // Both branches end with a photo of the same 4000 x 3000 file, so that the steps after them
    // are shared.
    if (std::string(GetParam()) == "folder") {
        photo = folderPhoto(file, 4000, 3000);
    } else {
        // A library of its own in the temporary folder, so each run starts with an empty one.
        library = photolibrary::PhotoLibrary::open(dir.filePath(QStringLiteral("Library")).toStdString(),
                                                   photolibrary::PhotoLibrary::Client::owner);
        const auto imported = library->importFiles({file.toStdString()});
        ASSERT_EQ(imported.size(), 1u);
        sources::PhotoLibraryAsset asset;
        // The identifier given by the import ties the hand-made asset to the imported photo.
        asset.localIdentifier = imported.front().localIdentifier;
        asset.creationDate = kit::Date{1000};
        asset.pixelWidth = 4000;
        asset.pixelHeight = 3000;
        photo = sources::PhotosDedupAsset::make(std::move(asset));
        // Gives the loader the means to read photos from this run's library, which a folder photo
        // does not need.
        loader.setLibraryImageService(std::make_shared<sources::PhotoLibraryImageService>(library));
    }
    const auto model = modelOf(photo);

    auto services = ui::CommonServices::inMemory(platform::Clock::system());
    services->setThumbnailSource(loader, [photo](const QString& uri) {
        return uri.toStdString() == photo->uri() ? photo : nullptr;
    });
    QQmlEngine engine;
    services->install(engine);
    QQmlComponent component(&engine);
    component.setData(paneWindow, QUrl(QStringLiteral("qrc:/test/pane.qml")));
    std::unique_ptr<QObject> window(component.createWithInitialProperties(
        {{QStringLiteral("model"), QVariant::fromValue(model.get())},
         {QStringLiteral("uri"), QString::fromStdString(photo->uri())}}));
    ASSERT_TRUE(window) << component.errorString().toStdString();
    auto* quickWindow = qobject_cast<QQuickWindow*>(window.get());
    quickWindow->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(quickWindow));
    auto* pane = window->property("pane").value<QQuickItem*>();
    ASSERT_TRUE(pane);
    ASSERT_TRUE(test::processEventsUntil([&] { return pane->property("loaded").toBool(); }, 30000));
    auto* detail = pane->property("detail").value<PhotoDetailLayer*>();
    ASSERT_TRUE(detail);

    // The 1000 x 750 window fits the photo at 1000 x 750: actual size is 4.
    model->zoom()->setViewport(QSizeF(1000, 750), QSizeF(pane->property("pictureSize").toSizeF()),
                               quickWindow->effectiveDevicePixelRatio());
    // The point is off the centre, so the zoomed view is not the centred one of the test above.
    model->zoom()->toggleActualSize(QPointF(120, -80));
    ASSERT_TRUE(model->zoom()->isActualSize());
    // The picture the pane loaded may round its aspect by a pixel.
    ASSERT_NEAR(model->zoom()->scale(), 4.0 / quickWindow->effectiveDevicePixelRatio(), 0.01);
    // Waiting for the loading to end as well keeps the width from being read while a request is
    // still running.
    ASSERT_TRUE(test::processEventsUntil([&] { return detail->effectiveWidth() > 0 && !detail->loading(); }, 30000));
    EXPECT_GE(detail->effectiveWidth(), 0.99 * 4000) << "fewer than the photo's own pixels at actual size";
    EXPECT_TRUE(detail->isVisible());
    // The static loader outlives this run, but the service belongs to the run's own library in the
    // temporary folder, so it is taken out again.
    if (library)
        loader.setLibraryImageService(nullptr);
}

// Runs the test once for each kind of source; the strings are what GetParam() returns.
INSTANTIATE_TEST_SUITE_P(Sources, ActualSizeDetail, ::testing::Values("folder", "library"));

// Drives the layer directly, without a window or a pane, so that the measured growth is close to
// what the detail alone takes. The test sets the geometry itself.
TEST_F(PhotoDetail, AZoomedPaneOfA50MegapixelPhotoStaysUnder200Megabytes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("large.jpg"));
    writePhoto(file, 8660, 5774);
    const sources::DedupAssetRef photo = folderPhoto(file, 8660, 5774);
    const auto model = modelOf(photo);

    static sources::PhotoThumbnailLoader loader;
    // Declared after the model and the loader, so it is destroyed before both of them.
    PhotoDetailLayer detail;
    detail.setThumbnailLoader(&loader);
    detail.setSettleMs(0);
    detail.setModel(model.get());
    detail.setUri(QString::fromStdString(photo->uri()));
    detail.setViewSize(QSizeF(1600, 1000));
    // The 3:2 photo fitted into 1600 x 1000 is 1500 wide, which leaves a bar of 50 on either side.
    detail.setPictureRect(QRectF(50, 0, 1500, 1000));
    detail.setBaseImageSize(QSize(1024, 683));

    // Taken after the photo is written and just before zooming, so the cost of making the file
    // does not count as growth.
    const long before = statusKilobytes("VmRSS");
    // Also catches the -1 for a field that was not found.
    ASSERT_GT(before, 0);
    // Without the reset the peak could still be the one from writing the photo or from an earlier
    // test.
    ASSERT_TRUE(resetPeakMemory()) << "the peak of the process's memory cannot be reset here";
    // The part in view (1600 / scale pane points of the picture's 1500) and
    // a fifth of it more on each side.
    for (const double scale : {4.0, 8.0}) {
        model->zoom()->setZoom(scale, QSizeF(0, 0));
        // Zoom 4 gives 1.4 * 1600 / 4 / 1500, about 0.373, and zoom 8 half of that, 0.187. The two
        // differ by far more than the tolerance of 0.01, so the region left from zoom 4 cannot end
        // the wait for zoom 8.
        const double wanted = 1.4 * 1600 / scale / 1500;
        ASSERT_TRUE(test::processEventsUntil([&] { return !detail.loading() && std::abs(detail.region().width() - wanted) < 0.01; }, 60000));
    }
    // The highest value over both zooms, including memory that was freed again before this point.
    const long peak = statusKilobytes("VmHWM");
    // Zoom 8 spreads the photo over 1500 * 8 = 12000 points, more than its 8660 pixels, so nothing
    // less than the full resolution will do.
    EXPECT_GT(detail.effectiveWidth(), 8000.0) << "zoom 8 draws from the file's own pixels";
    // Both values are in kilobytes, so 200 * 1024 is the limit. The whole photo at four bytes a
    // pixel would take 8660 * 5774 * 4 bytes, about 191 megabytes, nearly all of it.
    EXPECT_LT(peak - before, 200 * 1024) << "the zoomed pane took " << (peak - before) / 1024 << " MB";
    // Printed on success too, so that growth below the limit can be seen.
    std::printf("memory of the zoomed pane: %ld MB above %ld MB\n", (peak - before) / 1024, before / 1024);
}

} // namespace
} // namespace pq::ui::review
