// Where the monitors of the TV wall lie, for the overlap check of every placement: a grid of square
// buckets, each listing the monitors whose rectangle reaches into it, so that a check looks at the
// monitors near the rectangle only and loading a wall stays linear in its monitors.
#pragma once

#include <QHash>
#include <QRect>
#include <QVector>

class WallIndex
{
public:
    // Adds (or moves) a monitor.
    void Insert(const void* item, const QRect& rect);
    void Remove(const void* item);
    void Clear();
    // True when rect overlaps a monitor other than `except` by more than a shared one-pixel line.
    bool Overlaps(const QRect& rect, const void* except = nullptr) const;

    // Bucket side in pixels (12 grid cells), and how many buckets each way from the origin are told
    // apart: a monitor beyond lands in the edge buckets, which keeps the index of a hand-edited file
    // with far-out or huge monitors small (checks there only grow slower).
    static constexpr int kBucketPixels = 240;
    static constexpr int kBucketReach = 64;

private:
    // The buckets a rectangle reaches into, as a rectangle of bucket coordinates.
    static QRect BucketSpan(const QRect& rect);
    static quint64 Key(int x, int y);
    template <typename F> void ForEachBucket(const QRect& span, F&& f) const;

    QHash<quint64, QVector<const void*>> m_buckets;
    QHash<const void*, QRect> m_rects;
};
