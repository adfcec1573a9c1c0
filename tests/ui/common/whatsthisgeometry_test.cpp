// The callout's outline: the arrow tip for each anchor, on top and at the
// bottom, kept clear of the corners, and the path drawn by an SVG renderer.
#include "ui/common/whatsthisgeometry.h"

#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>

#include <gtest/gtest.h>

namespace pq::ui {
namespace {

struct Command {
    QChar letter;
    std::vector<double> numbers;
};

std::vector<Command> parse(const QString& path)
{
    std::vector<Command> commands;
    const QStringList tokens = path.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& token : tokens) {
        if (token.size() == 1 && token.at(0).isLetter()) {
            commands.push_back({token.at(0), {}});
        } else {
            bool ok = false;
            const double value = token.toDouble(&ok);
            EXPECT_TRUE(ok) << token.toStdString();
            EXPECT_FALSE(commands.empty());
            if (!commands.empty())
                commands.back().numbers.push_back(value);
        }
    }
    return commands;
}

// The end points of the path's commands, in order.
std::vector<QPointF> vertices(const QString& path)
{
    std::vector<QPointF> points;
    for (const Command& command : parse(path)) {
        if (command.numbers.size() >= 2)
            points.emplace_back(command.numbers[command.numbers.size() - 2], command.numbers.back());
    }
    return points;
}

bool hasVertex(const std::vector<QPointF>& points, QPointF point)
{
    return std::any_of(points.begin(), points.end(), [&](QPointF p) {
        return std::abs(p.x() - point.x()) < 1e-9 && std::abs(p.y() - point.y()) < 1e-9;
    });
}

struct TipCase {
    const char* name;
    QRectF rect;
    Qt::Edge edge;
    double arrowX;
    QPointF tip;
};

class BubbleTip : public ::testing::TestWithParam<TipCase> {};

TEST_P(BubbleTip, SitsWhereTheAnchorSays)
{
    const TipCase& c = GetParam();
    const WhatsThisBubbleOutline outline = whatsThisBubblePath(c.rect, c.edge, c.arrowX, 14, 9);
    EXPECT_DOUBLE_EQ(outline.tip.x(), c.tip.x());
    EXPECT_DOUBLE_EQ(outline.tip.y(), c.tip.y());
    const auto points = vertices(outline.svgPath);
    EXPECT_TRUE(hasVertex(points, c.tip));
    // The arrow's base: 7 either side of the tip, 6 from the rectangle's edge.
    const double baseY = c.edge == Qt::TopEdge ? c.rect.top() + 6 : c.rect.bottom() - 6;
    EXPECT_TRUE(hasVertex(points, QPointF(c.tip.x() - 7, baseY)));
    EXPECT_TRUE(hasVertex(points, QPointF(c.tip.x() + 7, baseY)));
}

INSTANTIATE_TEST_SUITE_P(
    Anchors, BubbleTip,
    ::testing::Values(
        // 200 wide: 15 %, 50 % and 85 % are all clear of the corners.
        TipCase{"LeadingBelow", QRectF(0, 0, 200, 30), Qt::BottomEdge, 0.15, QPointF(30, 30)},
        TipCase{"CentreBelow", QRectF(0, 0, 200, 30), Qt::BottomEdge, 0.5, QPointF(100, 30)},
        TipCase{"TrailingBelow", QRectF(0, 0, 200, 30), Qt::BottomEdge, 0.85, QPointF(170, 30)},
        TipCase{"LeadingOnTop", QRectF(10, 20, 200, 30), Qt::TopEdge, 0.15, QPointF(40, 20)},
        TipCase{"CentreOnTop", QRectF(10, 20, 200, 30), Qt::TopEdge, 0.5, QPointF(110, 20)},
        TipCase{"TrailingOnTop", QRectF(10, 20, 200, 30), Qt::TopEdge, 0.85, QPointF(180, 20)},
        // 80 wide: 15 % is 12, nearer the side than the radius 9 plus 7.
        TipCase{"LeadingKeptClearOfTheCorner", QRectF(0, 0, 80, 30), Qt::BottomEdge, 0.15, QPointF(16, 30)},
        TipCase{"TrailingKeptClearOfTheCorner", QRectF(0, 0, 80, 30), Qt::TopEdge, 0.85, QPointF(64, 0)},
        TipCase{"FarLeft", QRectF(5, 0, 120, 30), Qt::BottomEdge, 0.0, QPointF(21, 30)},
        TipCase{"FarRight", QRectF(5, 0, 120, 30), Qt::BottomEdge, 1.0, QPointF(109, 30)},
        // 30 wide: 16 from the left and 14 from the right cannot both hold;
        // the bound from the right wins.
        TipCase{"TooNarrowUpperBoundWins", QRectF(0, 0, 30, 30), Qt::BottomEdge, 0.15, QPointF(14, 30)}),
    [](const ::testing::TestParamInfo<TipCase>& info) { return std::string(info.param.name); });

TEST(BubbleOutline, RunsClockwiseFromTheTopLeftAndCloses)
{
    const QString path = whatsThisBubblePath(QRectF(0, 0, 100, 40), Qt::BottomEdge, 0.5, 14, 9).svgPath;
    const auto commands = parse(path);
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.front().letter, u'M');
    EXPECT_EQ(commands.front().numbers, (std::vector<double>{9, 0}));
    EXPECT_EQ(commands.back().letter, u'Z');
    // Four clockwise corner arcs of radius 9.
    int arcs = 0;
    for (const Command& command : commands) {
        if (command.letter == u'A') {
            ++arcs;
            ASSERT_EQ(command.numbers.size(), 7u);
            EXPECT_EQ(command.numbers[0], 9);
            EXPECT_EQ(command.numbers[4], 1);
        }
    }
    EXPECT_EQ(arcs, 4);
    const auto points = vertices(path);
    // The body is 34 high, at the top of the rectangle, with its corners.
    EXPECT_TRUE(hasVertex(points, QPointF(100, 9)));
    EXPECT_TRUE(hasVertex(points, QPointF(91, 34)));
    EXPECT_TRUE(hasVertex(points, QPointF(0, 25)));
}

TEST(BubbleOutline, TheRadiusShrinksToHalfTheBodysSmallerSide)
{
    // Body 10 high under a top arrow: the radius is 5.
    const QString path = whatsThisBubblePath(QRectF(0, 0, 100, 16), Qt::TopEdge, 0.5, 14, 9).svgPath;
    const auto commands = parse(path);
    EXPECT_EQ(commands.front().numbers, (std::vector<double>{5, 6}));
    for (const Command& command : commands) {
        if (command.letter == u'A') {
            EXPECT_EQ(command.numbers[0], 5);
        }
    }
}

TEST(BubbleOutline, NumbersIgnoreTheLocale)
{
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German));
    const QString path = whatsThisBubblePath(QRectF(0.5, 0.5, 100.25, 30), Qt::BottomEdge, 0.5, 14, 9).svgPath;
    QLocale::setDefault(previous);
    EXPECT_TRUE(path.contains(QLatin1String("0.5 ")));
    EXPECT_FALSE(path.contains(QLatin1Char(',')));
}

// The path as a renderer draws it: the body and the arrow are filled, the
// rounded-off corners and the sides of the arrow are not.
TEST(BubbleOutline, DrawsTheBubbleWithItsArrow)
{
    for (const Qt::Edge edge : {Qt::TopEdge, Qt::BottomEdge}) {
        const WhatsThisBubbleOutline outline = whatsThisBubblePath(QRectF(0, 0, 120, 40), edge, 0.15, 14, 9);
        const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='120' height='40' viewBox='0 0 120 40'>"
                               "<path fill='black' d='"
                               + outline.svgPath.toLatin1() + "'/></svg>";
        QSvgRenderer renderer(svg);
        ASSERT_TRUE(renderer.isValid());
        QImage image(120, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();

        const auto filled = [&image](int x, int y) { return qAlpha(image.pixel(x, y)) > 128; };
        const int tipX = qRound(outline.tip.x());
        const bool top = edge == Qt::TopEdge;
        const int nearTip = top ? 2 : 37;
        EXPECT_TRUE(filled(60, 20));
        EXPECT_TRUE(filled(tipX, nearTip)) << "arrow near its tip";
        EXPECT_FALSE(filled(tipX - 8, nearTip)) << "beside the arrow";
        EXPECT_FALSE(filled(tipX + 8, nearTip)) << "beside the arrow";
        // The body's corners are rounded outwards with radius 9: a pixel
        // 1 in from the corner is outside, one 3 in is inside.
        const int bodyTop = top ? 6 : 0;
        const int bodyBottom = top ? 39 : 33;
        EXPECT_FALSE(filled(1, bodyTop + 1));
        EXPECT_FALSE(filled(118, bodyBottom - 1));
        EXPECT_TRUE(filled(3, bodyTop + 3));
        EXPECT_TRUE(filled(116, bodyBottom - 3));
        EXPECT_TRUE(filled(10, bodyTop + 1));
        EXPECT_TRUE(filled(110, bodyBottom - 1));
    }
}

TEST(BubbleOutline, QmlGetsTheSamePath)
{
    const WhatsThisGeometry geometry;
    const QRectF rect(0, 0, 150, 30);
    EXPECT_EQ(geometry.bubblePath(rect, Qt::TopEdge, 0.85, 14, 9),
              whatsThisBubblePath(rect, Qt::TopEdge, 0.85, 14, 9).svgPath);
    EXPECT_EQ(geometry.bubblePath(rect, Qt::BottomEdge, 0.85, 14, 9),
              whatsThisBubblePath(rect, Qt::BottomEdge, 0.85, 14, 9).svgPath);
}

} // namespace
} // namespace pq::ui
