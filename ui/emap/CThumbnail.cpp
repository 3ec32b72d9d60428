/*
 * Draws a picture shrunk to the overview's size with a frame and dots over it, and turns clicks
 * back into picture points. What it draws is stored in overview pixels, converted with the two
 * ratios setPicture derives. So the aspect has to be set before the picture, and the picture
 * before the items; likewise scaled sizes the frame that translate then centres.
 */
#include "ui/emap/CThumbnail.h"

#include <QGraphicsWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <limits>

CThumbnail::CThumbnail(QWidget* parent) : QWidget(parent)
{
    reset();
}

void CThumbnail::reset()
{
    setFixedSize(kCollapsedSize, kCollapsedSize);
    m_width = 200;
    m_height = 150;
    m_scale = 1;
    m_ratioX = 1;
    m_ratioY = 1;
    m_picture = QPixmap();
    // The corner order matters: translate reads point 2, the bottom-right one, as the frame's
    // width and height.
    m_frame = QPolygon({QPoint(0, 0), QPoint(200, 0), QPoint(200, 150), QPoint(0, 150)});
    m_offset = QPoint(0, 0);
    m_dots.clear();
    if (!m_toggle)
    {
        m_toggle = new QToolButton(this);
        m_toggle->setCheckable(true);
        m_toggle->setChecked(false);
        m_toggle->setFixedSize(kCollapsedSize, kCollapsedSize);
        m_toggle->move(0, 0);
        m_toggle->setWindowOpacity(0.8);
        m_toggle->setStyleSheet(
            QStringLiteral("QToolButton{border:0px;background-image:url(:/images/topleft.png)}"
                           "QToolButton:checked{background-image:url(:/images/bottomright.png)}"));
        connect(m_toggle, &QToolButton::clicked, this, &CThumbnail::showHide);
    }
    update();
}

void CThumbnail::setPicture(const QPixmap& picture)
{
    if (picture.isNull())
    {
        reset();
        return;
    }
    m_picture = picture.scaled(m_width, m_height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    // One ratio per axis, because the picture is stretched without keeping its proportions. An 800
    // x 600 picture on 200 x 150 gives 0.25 for both.
    m_ratioX = double(m_width) / picture.width();
    m_ratioY = double(m_height) / picture.height();
    update();
}

int CThumbnail::Pixel(double value)
{
    constexpr double kLowest = std::numeric_limits<int>::min();
    constexpr double kHighest = std::numeric_limits<int>::max();
    // NaN compares false with any limit, so without this test it would reach qRound, whose
    // conversion to int is undefined for it.
    if (std::isnan(value))
    {
        return 0;
    }
    if (value >= kHighest)
    {
        return std::numeric_limits<int>::max();
    }
    if (value <= kLowest + 1)
    {
        return std::numeric_limits<int>::min();
    }
    return qRound(value);
}

QPoint CThumbnail::mapFromScene(const QPointF& point) const
{
    return QPoint(Pixel(Pixel(point.x()) * m_ratioX), Pixel(Pixel(point.y()) * m_ratioY));
}

void CThumbnail::setItems(const QMap<int, QGraphicsWidget*>& items)
{
    m_dots.clear();
    for (QGraphicsWidget* item : items)
    {
        if (item)
        {
            m_dots.append(mapFromScene(item->pos()));
        }
    }
}

void CThumbnail::updateItems(QMap<int, QGraphicsWidget*>& items)
{
    setItems(items);
    update();
}

void CThumbnail::setAspect(double ratio)
{
    m_height = int(m_width * ratio);
}

void CThumbnail::scaled(double scale)
{
    if (m_picture.isNull())
    {
        return;
    }
    m_scale = scale;
    if (scale < 1)
    {
        m_frame =
            QPolygon({QPoint(0, 0), QPoint(m_width, 0), QPoint(m_width, m_height), QPoint(0, m_height)});
    }
    else
    {
        const int w = int(m_width / scale);
        const int h = int(m_height / scale);
        m_frame = QPolygon({QPoint(0, 0), QPoint(w, 0), QPoint(w, h), QPoint(0, h)});
    }
    update();
}

void CThumbnail::translate(int x, int y)
{
    if (m_scale < 1 || m_picture.isNull())
    {
        m_offset = QPoint(0, 0);
    }
    else
    {
        const QPoint corner = m_frame.size() > 2 ? m_frame.at(2) : QPoint();
        // A frame moved past the overview's sides is not seen however far: held there.
        const auto held = [](double v, int side) { return std::clamp(Pixel(v), -2 * side, 2 * side); };
        // Puts the frame's middle on the given picture point. With ratios of 0.25 and a 100 x 75
        // frame (scale 2 on 200 x 150), point (400, 300) gives 100 - 50 = 50 and 75 - 37 = 38.
        m_offset = QPoint(held(std::trunc(x * m_ratioX) - corner.x() / 2, m_width),
                          held(std::trunc(y * m_ratioY) - corner.y() / 2, m_height));
    }
    update();
}

void CThumbnail::translate(QPoint point)
{
    translate(point.x(), point.y());
}

void CThumbnail::showHide(bool expanded)
{
    if (expanded)
    {
        // One pixel more each way, because the full frame's right and bottom lines lie at m_width
        // and m_height, just past the picture.
        setFixedSize(m_width + 1, m_height + 1);
    }
    else
    {
        setFixedSize(kCollapsedSize, kCollapsedSize);
        hide();
        show();
    }
}

void CThumbnail::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!m_picture.isNull())
    {
        painter.drawPixmap(QRect(0, 0, m_width, m_height), m_picture);
    }
    painter.setPen(Qt::green);
    painter.drawPolygon(m_frame.translated(m_offset));
    painter.setPen(QPen(Qt::red, 3));
    // A dot centred up to 3 pixels outside still shows part of its circle; farther ones are
    // skipped.
    const QRect seen = rect().adjusted(-3, -3, 3, 3);
    for (const QPoint& dot : std::as_const(m_dots))
    {
        if (seen.contains(dot))
        {
            painter.drawEllipse(dot, 3, 3);
        }
    }
}

// Divides by the ratios to undo mapFromScene. During a drag the position may lie outside the
// overview; it is passed on unclamped.
void CThumbnail::emitPoint(const QPoint& pos)
{
    emit translateto(QPoint(qRound(pos.x() / m_ratioX), qRound(pos.y() / m_ratioY)));
}

void CThumbnail::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
    {
        emitPoint(event->position().toPoint());
    }
}

void CThumbnail::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
    {
        emitPoint(event->position().toPoint());
    }
}

void CThumbnail::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (auto* view = parentWidget())
    {
        // The parent is the map view; its viewport is its first scroll-area child.
        QWidget* area =
            view->findChild<QWidget*>(QStringLiteral("qt_scrollarea_viewport"), Qt::FindDirectChildrenOnly);
        const QRect r = area ? area->geometry() : view->rect();
        // QRect::right() is x + width - 1, hence the + 1. In an 800 x 600 area at (0, 0) the
        // collapsed widget lands at (785, 585).
        move(r.right() + 1 - width(), r.bottom() + 1 - height());
    }
}
