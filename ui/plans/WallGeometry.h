// The rules of the TV wall's layout, kept apart from the widgets so that they can be checked on
// their own: monitors live on a grid of 20-pixel cells, a drawn monitor spans at least 4 x 4 cells,
// and two monitors may share a one-pixel line but never overlap by more.
#pragma once

#include <QPoint>
#include <QRect>

namespace WallGeometry
{
constexpr int kCell = 20;    // pixels per grid cell
constexpr int kMinCells = 4; // smallest drawn monitor, in cells each way

// The cell under a panel position (integer division, as the panel's press and move use it).
inline QPoint CellOf(const QPoint& pos)
{
    return QPoint(pos.x() / kCell, pos.y() / kCell);
}

// The rubber band from the pressed cell to the cell under the mouse: its right and bottom edges
// lie on the grid line of the current cell and are inclusive, so 4 cells draw 61 pixels.
// Dragging left or upwards gives an empty rectangle.
inline QRect RubberBand(const QPoint& pressCell, const QPoint& currentCell)
{
    QRect band(pressCell.x() * kCell, pressCell.y() * kCell, kCell, kCell);
    band.setRight(currentCell.x() * kCell);
    band.setBottom(currentCell.y() * kCell);
    return band;
}

// The same span counted in cells.
inline QRect CellRect(const QPoint& pressCell, const QPoint& currentCell)
{
    QRect cells(pressCell.x(), pressCell.y(), 1, 1);
    cells.setRight(currentCell.x());
    cells.setBottom(currentCell.y());
    return cells;
}

// Whether a drawn span is big enough to become a monitor.
inline bool LargeEnough(const QRect& cells)
{
    return cells.width() >= kMinCells && cells.height() >= kMinCells;
}

// True when two rectangles overlap by more than a shared one-pixel line. An empty (or inverted)
// rectangle overlaps nothing.
inline bool OverlapsRect(const QRect& placed, const QRect& rect)
{
    if (placed.isEmpty() || rect.isEmpty())
    {
        return false;
    }
    const QRect common = placed.intersected(rect);
    if (common.isEmpty())
    {
        return false;
    }
    return common.width() != 1 && common.height() != 1;
}

// Grid value of one coordinate: integer division by the cell, truncating toward zero (-25 -> -20).
inline int Snap(int value)
{
    return value / kCell * kCell;
}

// A moved monitor keeps its size; only its corner goes to the grid.
inline QRect SnapMoved(const QRect& rect)
{
    return QRect(Snap(rect.left()), Snap(rect.top()), rect.width(), rect.height());
}

// A resized monitor goes to the grid with its corner and its size.
inline QRect SnapResized(const QRect& rect)
{
    return QRect(Snap(rect.left()), Snap(rect.top()), Snap(rect.width()), Snap(rect.height()));
}
} // namespace WallGeometry
