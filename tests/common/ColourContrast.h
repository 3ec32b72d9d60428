// Measures of colour in a picture of a widget: contrast as the readability guidelines define it,
// the colour most of a place shows, and how far the most striking pixel of a place stands out.
#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QRect>

#include <cmath>
#include <functional>

namespace colourcontrast
{
inline double Luminance(const QColor& c)
{
    const auto channel = [](double v)
    {
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

inline double Contrast(const QColor& a, const QColor& b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

// The colour most of the pixels of `r` (every `step`-th in both directions) that `counts` takes show.
inline QColor MostCommon(const QImage& image, const QRect& r, int step, const std::function<bool(int, int)>& counts)
{
    QHash<QRgb, int> seen;
    for (int y = r.top(); y <= r.bottom(); y += step)
    {
        for (int x = r.left(); x <= r.right(); x += step)
        {
            if (counts(x, y))
            {
                ++seen[image.pixel(x, y) | 0xFF000000u];
            }
        }
    }
    QRgb best = 0;
    int most = -1;
    for (auto it = seen.cbegin(); it != seen.cend(); ++it)
    {
        if (it.value() > most)
        {
            most = it.value();
            best = it.key();
        }
    }
    return QColor::fromRgb(best);
}

// The colour that covers most of a place of the picture.
inline QColor Dominant(const QImage& image, const QRect& place, int step = 1)
{
    return MostCommon(image, place.intersected(image.rect()), step, [](int, int) { return true; });
}

// The colour most of a thin ring around a place shows: what a mark is drawn on.
inline QColor Around(const QImage& image, const QRect& place)
{
    return MostCommon(image, place.adjusted(-2, -2, 2, 2).intersected(image.rect()), 1,
                      [&place](int x, int y) { return !place.contains(x, y); });
}

// How far the most striking pixel of a place stands out from a colour.
inline double Strongest(const QImage& image, const QRect& place, const QColor& against)
{
    double best = 1.0;
    const QRect r = place.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
    {
        for (int x = r.left(); x <= r.right(); ++x)
        {
            best = qMax(best, Contrast(QColor::fromRgb(image.pixel(x, y)), against));
        }
    }
    return best;
}
} // namespace colourcontrast
