/*
 * Checks the table that maps symbol names to bundled SVG icons, and the provider that draws those
 * icons in requested colours. The table tests look names up, follow each entry to its icon files
 * and parse a small text with faulty lines. The drawing tests render a symbol and judge it by
 * counting pixels, so they hold for any artwork of roughly the right shape. Apart from the parsing
 * test, the cases share one bundled table, built at its first use.
 */
#include "ui/common/symboltable.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QSvgRenderer>

#include <gtest/gtest.h>

#include "ui/common/symbolimageprovider.h"

using pq::ui::SymbolImageProvider;
using pq::ui::SymbolTable;

namespace {

// One table for the whole binary, as the application has one.
const SymbolTable& bundledTable()
{
    static const SymbolTable table = SymbolTable::bundled();
    return table;
}

// matching counts a subset of opaque, so the two being equal means that every opaque pixel has the
// colour.
struct PixelCounts {
    int opaque = 0;
    int matching = 0;
};

// Opaque pixels, and those of them close to the colour.
PixelCounts count(const QImage& image, const QColor& colour)
{
    PixelCounts counts;
    // This format is not premultiplied by alpha, so the channels can be compared with the
    // requested colour as they stand.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            const QColor pixel = argb.pixelColor(x, y);
            // Smoothed edges are partly transparent; leaving out alpha below 250 keeps them from
            // counting as drawn area or as a wrong colour.
            if (pixel.alpha() < 250)
                continue;
            ++counts.opaque;
            // Each channel may differ by up to 7, so a requested red of 220 accepts 213 to 227.
            if (std::abs(pixel.red() - colour.red()) < 8 && std::abs(pixel.green() - colour.green()) < 8
                && std::abs(pixel.blue() - colour.blue()) < 8)
                ++counts.matching;
        }
    }
    return counts;
}

// Counts nearly clear pixels in a disc around the middle, which is how a cut-out glyph shows. The
// radius is a share of the width: 0.3 of a 64 pixel image is 19.2 pixels. Both axes use the centre
// taken from the width, so the image must be square.
int transparentPixelsWithin(const QImage& image, double radiusShare)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    const double centre = argb.width() / 2.0;
    const double radius = argb.width() * radiusShare;
    int transparent = 0;
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            // Adding 0.5 measures from the middle of a pixel: with the centre at 32, pixels 31 and
            // 32 are both half a pixel away, so the disc is symmetrical.
            if (std::hypot(x + 0.5 - centre, y + 0.5 - centre) <= radius && argb.pixelColor(x, y).alpha() < 10)
                ++transparent;
        }
    }
    return transparent;
}

} // namespace

TEST(SymbolTable, EveryNameResolvesToBundledIcons)
{
    const SymbolTable& table = bundledTable();
    const QStringList names = table.names();
    // Without this an empty table would pass, because the loops below would have almost nothing to
    // check.
    ASSERT_GE(names.size(), 60) << "the table did not load";
    // The fallback icon is added by hand, so it is checked even if no name in the table leads to
    // it.
    QStringList icons{SymbolTable::fallbackIcon()};
    for (const QString& name : names) {
        // find() reports a missing name as empty, whereas resolve() would put the neutral icon in
        // its place and hide the gap.
        const auto entry = table.find(name);
        ASSERT_TRUE(entry.has_value()) << name.toStdString();
        icons.append(entry->icon);
        if (entry->isLayered())
            icons.append(entry->glyph);
    }
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/pelloquintar/symbols/LICENSE.bootstrap-icons"))) << "the icons' licence travels with them";
    for (const QString& icon : icons) {
        const QString path = SymbolTable::iconPath(icon);
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
        // A file can exist and still not be readable as SVG, so the renderer has to accept it as
        // well.
        EXPECT_TRUE(QSvgRenderer(path).isValid()) << path.toStdString();
    }
}

TEST(SymbolTable, NamesUsedByTheViewsArePresent)
{
    // A few names of each family the screens rely on: rating, rails, list,
    // settings, help.
    for (const char* name : {"heart.fill", "checkmark", "xmark", "arrow.uturn.backward.circle.fill", "trash.fill",
                             "tray.and.arrow.down.fill", "rectangle.stack.fill", "slider.horizontal.3", "gearshape",
                             "questionmark.circle", "checkmark.seal.fill", "square.dashed"})
        EXPECT_TRUE(bundledTable().find(QString::fromLatin1(name)).has_value()) << name;
}

TEST(SymbolTable, ParsingSkipsMalformedLines)
{
    // Two fields make a plain entry and four a layered one. The line with three fields, the scale
    // of 1.5 and the scale that is no number are each dropped without affecting the good lines
    // around them.
    const SymbolTable table = SymbolTable::parse(QStringLiteral("# comment\n"
                                                                "\n"
                                                                "plain.name   some-icon\n"
                                                                "layered      circle-fill  check-lg  0.6\n"
                                                                "three.fields a b\n"
                                                                "bad.scale    circle-fill  check-lg  1.5\n"
                                                                "not.number   circle-fill  check-lg  big\n"));
    // The names come back sorted: "layered" stands first although its line follows that of
    // "plain.name".
    EXPECT_EQ(table.names(), (QStringList{QStringLiteral("layered"), QStringLiteral("plain.name")}));
    const auto layered = table.find(QStringLiteral("layered"));
    ASSERT_TRUE(layered.has_value());
    EXPECT_EQ(layered->glyph, QStringLiteral("check-lg"));
    EXPECT_DOUBLE_EQ(layered->glyphScale, 0.6);
    EXPECT_TRUE(layered->cutsOutGlyph());
    EXPECT_FALSE(table.find(QStringLiteral("plain.name"))->isLayered());
}

TEST(SymbolTable, AnUnknownNameGivesTheNeutralIconAndIsLoggedOnce)
{
    // Static because a message handler is a plain function pointer: the lambda can capture nothing
    // and could not reach an ordinary local. The reset on the next line lets a repeated run start
    // from zero.
    static int warnings = 0;
    warnings = 0;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtWarningMsg && text.contains(QLatin1String("no.such.symbol")))
            ++warnings;
    });
    const auto first = bundledTable().resolve(QStringLiteral("no.such.symbol"));
    const auto second = bundledTable().resolve(QStringLiteral("no.such.symbol"));
    // The handler is put back before the expectations, so their output and later messages go the
    // usual way; until here the lambda swallows every message it receives.
    qInstallMessageHandler(previous);
    EXPECT_EQ(first.icon, SymbolTable::fallbackIcon());
    EXPECT_EQ(second.icon, SymbolTable::fallbackIcon());
    EXPECT_EQ(warnings, 1);
    const QImage image = SymbolImageProvider::render(bundledTable(), QStringLiteral("no.such.symbol"), QSize(32, 32), Qt::black, {});
    EXPECT_GT(count(image, Qt::black).opaque, 0) << "a neutral icon is drawn, not nothing";
}

TEST(SymbolImageProvider, DrawsInTheRequestedColour)
{
    const QColor red(220, 30, 40);
    const QImage image = SymbolImageProvider::render(bundledTable(), QStringLiteral("trash.fill"), QSize(48, 48), red, {});
    ASSERT_EQ(image.size(), QSize(48, 48));
    const PixelCounts counts = count(image, red);
    EXPECT_GT(counts.opaque, 200);
    // Every opaque pixel has the requested red, so no colour from the SVG file itself shows
    // through.
    EXPECT_EQ(counts.matching, counts.opaque);
}

TEST(SymbolImageProvider, TwoLayersStackTheGlyphOnTheBase)
{
    // With a second colour the base takes the accent and the glyph the first colour. Both are
    // counted in the same image, which shows that neither layer hides the other completely.
    const QColor accent(0, 112, 240);
    const QImage image = SymbolImageProvider::render(bundledTable(), QStringLiteral("arrow.uturn.backward.circle.fill"), QSize(64, 64), Qt::white, accent);
    const PixelCounts white = count(image, Qt::white);
    const PixelCounts disc = count(image, accent);
    EXPECT_GT(white.matching, 50) << "the arrow is white";
    EXPECT_GT(disc.matching, 1000) << "the disc takes the second colour";
    EXPECT_EQ(transparentPixelsWithin(image, 0.3), 0) << "nothing is cut out in two colours";
}

TEST(SymbolImageProvider, OneColourCutsTheGlyphOutOfAFilledBase)
{
    // No second colour is given, so a glyph painted in the base's black would be invisible; it has
    // to appear as clear pixels near the centre.
    const QImage image = SymbolImageProvider::render(bundledTable(), QStringLiteral("checkmark.circle.fill"), QSize(64, 64), Qt::black, {});
    EXPECT_GT(count(image, Qt::black).opaque, 1000);
    EXPECT_GT(transparentPixelsWithin(image, 0.3), 30) << "the check shows as a hole in the disc";
}

TEST(SymbolImageProvider, ReadsColoursAndSizeFromTheRequest)
{
    SymbolImageProvider provider(bundledTable());
    QSize size;
    // The id reads as colour, second colour and name. The colour has alpha first, so ff00ff00 is
    // opaque green, and "none" leaves out the second colour. The requested height of 0 follows the
    // width, giving 20 by 20.
    const QImage image = provider.requestImage(QStringLiteral("ff00ff00/none/xmark"), &size, QSize(20, 0));
    EXPECT_EQ(size, QSize(20, 20));
    const PixelCounts counts = count(image, QColor(0, 255, 0));
    EXPECT_GT(counts.opaque, 0);
    EXPECT_EQ(counts.matching, counts.opaque);

    const QImage fallback = provider.requestImage(QStringLiteral("not-a-symbol-id"), &size, QSize());
    EXPECT_EQ(size, QSize(32, 32)) << "a malformed id still gives an image of the default size";
}
