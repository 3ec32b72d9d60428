// The overview in the map view's bottom-right corner: the whole picture scaled down, the visible
// part framed in green and the hot spots as red dots. A click or drag in it centres the view on
// that picture point. It starts collapsed to its toggle button.
#pragma once

#include <QMap>
#include <QPixmap>
#include <QPoint>
#include <QPolygon>
#include <QWidget>

class QGraphicsWidget;
class QToolButton;

class CThumbnail : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kCollapsedSize = 15;

    // A picture coordinate rounded to whole pixels and held within int: a hot spot of the map file
    // may stand at any int, and scaled onto the overview (or read as text) it may lie beyond; a
    // value that is not a number gives 0.
    static int Pixel(double value);

    explicit CThumbnail(QWidget* parent);

    void setPicture(const QPixmap& picture);
    void setItems(const QMap<int, QGraphicsWidget*>& items);
    void setAspect(double ratio);
    QPoint mapFromScene(const QPointF& point) const;
    void reset();

    int overviewWidth() const { return m_width; }
    int overviewHeight() const { return m_height; }
    double scale() const { return m_scale; }
    QPolygon frame() const { return m_frame; }
    QPoint frameOffset() const { return m_offset; }
    const QList<QPoint>& dots() const { return m_dots; }
    bool hasPicture() const { return !m_picture.isNull(); }
    QToolButton* toggleButton() const { return m_toggle; }

signals:
    void translateto(QPoint point);

public slots:
    void scaled(double scale);
    void translate(int x, int y);
    void translate(QPoint point);
    void showHide(bool expanded);
    void updateItems(QMap<int, QGraphicsWidget*>& items);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void emitPoint(const QPoint& pos);

    int m_width = 200;
    int m_height = 150;
    QPixmap m_picture;
    double m_scale = 1;
    double m_ratioX = 1;
    double m_ratioY = 1;
    QPoint m_offset;
    QPolygon m_frame;
    QList<QPoint> m_dots;
    QToolButton* m_toggle = nullptr;
};
