/*
 * Turns a three-part id into a tinted picture: requestImage() splits off the two colours and the
 * name, and render() looks the name up and composes one or two icons on a transparent image. Each
 * icon is rasterised from its SVG at the final pixel size and then recoloured through its alpha,
 * so the colours inside the SVG do not matter. An id of the wrong shape or an unknown name falls
 * back to the neutral icon.
 */
#include "ui/common/symbolimageprovider.h"

#include <QPainter>
#include <QSvgRenderer>

#include "ui/common/symboltable.h"

namespace pq::ui {

namespace {

constexpr int defaultSize = 32;

// An invalid colour stands for "no colour"; render() reads it that way for the second one. With
// eight digits the first two are the alpha: "80ff0000" is red at about half opacity.
QColor parseColor(const QString& text)
{
    if (text.isEmpty() || text == QLatin1String("none"))
        return {};
    return QColor::fromString(QLatin1Char('#') + text);
}

// The icon filling `side` pixels, in the colour.
QImage layer(const QString& icon, int side, const QColor& color)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, so it is cleared before anything is blended onto
    // it.
    image.fill(Qt::transparent);
    QSvgRenderer renderer(SymbolTable::iconPath(icon));
    if (!renderer.isValid()) {
        qWarning("SymbolImageProvider: cannot read the icon %s", qPrintable(icon));
        return image;
    }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, side, side));
    // SourceIn keeps the drawn icon's alpha and replaces its colour, so the fill tints the shape
    // and its smooth edges but not the empty area around it.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    return image;
}

} // namespace

SymbolImageProvider::SymbolImageProvider(const SymbolTable& table)
    : QQuickImageProvider(QQuickImageProvider::Image)
    , m_table(table)
{
}

QImage SymbolImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    const QStringList parts = id.split(QLatin1Char('/'));
    QSize wanted = requestedSize;
    // A side that is zero or negative counts as not given and copies the other one: 0 x 24 becomes
    // 24 x 24.
    if (wanted.width() <= 0 && wanted.height() <= 0)
        wanted = QSize(defaultSize, defaultSize);
    else if (wanted.width() <= 0)
        wanted.setWidth(wanted.height());
    else if (wanted.height() <= 0)
        wanted.setHeight(wanted.width());
    QImage image;
    if (parts.size() != 3) {
        qWarning("SymbolImageProvider: not a symbol id: %s", qPrintable(id));
        // The empty name gets the neutral icon without a second warning from the table.
        image = render(m_table, QString(), wanted, Qt::gray, {});
    } else {
        QColor color = parseColor(parts[0]);
        if (!color.isValid())
            color = Qt::black;
        image = render(m_table, parts[2], wanted, color, parseColor(parts[1]));
    }
    if (size)
        *size = image.size();
    return image;
}

QImage SymbolImageProvider::render(const SymbolTable& table, const QString& name, const QSize& size, const QColor& color,
                                   const QColor& secondary)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const int side = std::min(size.width(), size.height());
    if (side <= 0)
        return image;
    // Centres the square: 40 x 24 gives a side of 24 and an origin of (8, 0).
    const QPoint origin((size.width() - side) / 2, (size.height() - side) / 2);
    const SymbolTable::Entry entry = table.resolve(name);

    QPainter painter(&image);
    if (!entry.isLayered()) {
        painter.drawImage(origin, layer(entry.icon, side, color));
        return image;
    }
    const bool twoColours = secondary.isValid();
    painter.drawImage(origin, layer(entry.icon, side, twoColours ? secondary : color));
    // At least one pixel, so that a tiny symbol still has a glyph layer. A side of 24 at scale 0.5
    // gives a glyph of 12, set 6 pixels in from the base's corner.
    const int glyphSide = std::max(1, int(std::lround(side * entry.glyphScale)));
    const QPoint glyphOrigin = origin + QPoint((side - glyphSide) / 2, (side - glyphSide) / 2);
    // DestinationOut erases the base where the glyph has alpha, so the background shows through.
    // On an unfilled base the glyph is simply drawn on top.
    if (!twoColours && entry.cutsOutGlyph())
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    painter.drawImage(glyphOrigin, layer(entry.glyph, glyphSide, color));
    return image;
}

} // namespace pq::ui
