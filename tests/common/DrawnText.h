// The text a widget draws when it paints itself, as its paint engine receives it: what a person reads
// of the widget, not what it holds. A label that holds "<b></b>FR&#x202E;exe" and reads it as markup
// holds the escape and draws the mark it stands for; one that shows a mark as plain text draws the
// mark. Its children are left out: each draws its own.
#pragma once

#include <QImage>
#include <QLabel>
#include <QLine>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QString>
#include <QTextDocument>
#include <QTextItem>
#include <QWidget>

namespace DrawnText
{
// Takes the text of every text item drawn, in the order drawn, and nothing else.
class TextEngine final : public QPaintEngine
{
public:
    TextEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawTextItem(const QPointF&, const QTextItem& item) override { text += item.text(); }
    Type type() const override { return QPaintEngine::User; }
    // Everything else is drawn nowhere (the engine's own fallbacks of these call one another).
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
    void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
    void drawRects(const QRect*, int) override {}
    void drawRects(const QRectF*, int) override {}
    void drawLines(const QLine*, int) override {}
    void drawLines(const QLineF*, int) override {}
    void drawEllipse(const QRectF&) override {}
    void drawEllipse(const QRect&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPoints(const QPointF*, int) override {}
    void drawPoints(const QPoint*, int) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}

    QString text;
};

// A surface of a widget's size at the screen's usual resolution, painted by a TextEngine.
class TextDevice final : public QPaintDevice
{
public:
    explicit TextDevice(const QSize& size) : m_size(size) {}
    ~TextDevice() override = default;

    QPaintEngine* paintEngine() const override { return &m_engine; }
    QString Text() const { return m_engine.text; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric)
        {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmWidthMM:
            return m_size.width() * 254 / 960;
        case PdmHeightMM:
            return m_size.height() * 254 / 960;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return 0x7FFFFFFF;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    QSize m_size;
    mutable TextEngine m_engine;
};

inline QString Of(QWidget* widget)
{
    TextDevice device(widget->size().expandedTo(QSize(1, 1)));
    widget->render(&device, QPoint(), QRegion(), QWidget::RenderFlags());
    return device.Text();
}

// What a tool tip of that text draws: Qt shows it in a label of automatic format, which reads the
// text as markup when it looks like it, wrapping it then.
inline QString OfToolTip(const QString& tip)
{
    if (tip.isEmpty())
        return QString();
    QLabel label(tip);
    label.setWordWrap(Qt::mightBeRichText(tip));
    label.resize(label.sizeHint());
    return Of(&label);
}
} // namespace DrawnText
