// The geometry and the layering of the compare screen's centre area: the
// adaptive columns of its photo grid, and which photo layer stands over the
// grid in each state of the screen. QML reads the columns through the
// singleton CompareCenterLayout.
//
// Threads: any (pure functions); the singleton on the main thread.
#pragma once

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace pq::ui::review {

// As many columns as fit at their minimum width, each as wide as the space
// shared out allows, up to the maximum; a grid of capped columns is
// centred by its view.
struct GridColumns {
    int count = 1;
    double width = 0.0;

    bool operator==(const GridColumns&) const = default;
};

inline constexpr double gridColumnMinimum = 130.0;
inline constexpr double gridColumnMaximum = 220.0;
inline constexpr double gridSpacing = 8.0;

// At least one column, as wide as the space when that is narrower than the
// minimum (never negative).
GridColumns adaptiveGridColumns(double availableWidth, double minimum = gridColumnMinimum,
                                double maximum = gridColumnMaximum, double spacing = gridSpacing);

// The layer drawn over the grid.
enum class CenterPhotoLayer {
    // The focused photo's pane (hidden, without hits, in grid mode); during
    // a slide, the photo coming next.
    pane,
    // "All photos decided" while a finished stack waits.
    statusPanel,
    // Nothing: the grid shows alone.
    none,
    // A plain fill; also what stands behind a decision slide.
    canvas,
};

struct CenterState {
    bool slideRunning = false;
    bool hasFocusedPhoto = false;
    bool finished = false;
    bool hasMembers = false;
    bool gridMode = false;
    bool hasUndecided = false;
    // A photo of the stack shows behind the running slide.
    bool slideHasUpcoming = false;
};

CenterPhotoLayer centerPhotoLayer(const CenterState& state);
// The grid shows in grid mode while a photo is undecided.
bool centerGridLayerShown(const CenterState& state);
// The rating plate under the single photo.
bool singlePhotoPlateShown(const CenterState& state);
const char* centerPhotoLayerName(CenterPhotoLayer layer);

class CompareCenterLayout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(double spacing READ spacing CONSTANT FINAL)

public:
    explicit CompareCenterLayout(QObject* parent = nullptr);

    double spacing() const { return gridSpacing; }
    // {count, width} for a grid of that inner width.
    Q_INVOKABLE QVariantMap gridColumns(double availableWidth) const;
};

} // namespace pq::ui::review
