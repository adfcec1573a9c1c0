/*
 * Works out, from plain numbers and state flags, how wide the photo grid's columns are and which
 * layer covers the grid. Each function depends on its arguments alone, so no order of calls is
 * needed; the QObject hands the default sizes to QML.
 */
#include "ui/review/comparecenterlayout.h"

#include <algorithm>
#include <cmath>

namespace pq::ui::review {

GridColumns adaptiveGridColumns(double availableWidth, double minimum, double maximum, double spacing)
{
    const double width = std::max(0.0, availableWidth);
    // n columns need n * minimum + (n - 1) * spacing, hence the spacing added above and below the
    // division. With the defaults, 700 gives floor(708 / 138) = 5 columns of (700 - 32) / 5 =
    // 133.6; 260 gives one column, capped at 220.
    const int count = std::max(1, static_cast<int>(std::floor((width + spacing) / (minimum + spacing))));
    const double shared = (width - spacing * (count - 1)) / count;
    return GridColumns{count, std::max(0.0, std::min(shared, maximum))};
}

CenterPhotoLayer centerPhotoLayer(const CenterState& state)
{
    // The order of the tests matters: a focused photo wins over a finished stack and over the
    // grid, so pane is the answer in grid mode too.
    if (!state.slideRunning && state.hasFocusedPhoto)
        return CenterPhotoLayer::pane;
    // The next photo comes into view as the rated one slides away.
    if (state.slideRunning && state.slideHasUpcoming && !state.gridMode)
        return CenterPhotoLayer::pane;
    if (!state.slideRunning && state.finished && state.hasMembers)
        return CenterPhotoLayer::statusPanel;
    if (state.gridMode && state.hasUndecided)
        return CenterPhotoLayer::none;
    return CenterPhotoLayer::canvas;
}

bool centerGridLayerShown(const CenterState& state)
{
    return state.gridMode && state.hasUndecided;
}

bool singlePhotoPlateShown(const CenterState& state)
{
    return !state.gridMode && !state.slideRunning && state.hasFocusedPhoto;
}

const char* centerPhotoLayerName(CenterPhotoLayer layer)
{
    switch (layer) {
    case CenterPhotoLayer::pane:
        return "pane";
    case CenterPhotoLayer::statusPanel:
        return "statusPanel";
    case CenterPhotoLayer::none:
        return "none";
    case CenterPhotoLayer::canvas:
        break;
    }
    return "canvas";
}

CompareCenterLayout::CompareCenterLayout(QObject* parent)
    : QObject(parent)
{
}

QVariantMap CompareCenterLayout::gridColumns(double availableWidth) const
{
    const GridColumns columns = adaptiveGridColumns(availableWidth);
    return QVariantMap{{QStringLiteral("count"), columns.count}, {QStringLiteral("width"), columns.width}};
}

} // namespace pq::ui::review
