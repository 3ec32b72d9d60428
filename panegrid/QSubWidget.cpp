/*
 * Turns mouse and wheel input on a pane's label into PTZ commands or a selected rectangle. The
 * label covers the frame, so its events are caught in eventFilter, and the mode set by
 * SetFunctionParam decides what a press, move or release means. Commands go out as a code with 0
 * for start and 1 for stop; m_nCurSector is the sector under the pointer and m_nLastSent the one
 * last started, which is the one to stop. Wheel zoom and the live rectangle run on timers handled
 * in timerEvent.
 */
#include "QSubWidget.h"

#include "CSkinReader.h"
#include "QMyLabel.h"
#include "TesselLog.h"

#include <QDateTime>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include <cmath>
#include <cstdlib>

namespace
{
constexpr int kRegionTimerMs = 10;
constexpr int kZoomInTimerMs = 10;
constexpr int kZoomOutTimerMs = 1000;
constexpr int kZoomIdleMs = 10;
// Zoom shares one number range with sectors 1 to 8; 11 and 12 choose a cursor in SetPtzSector.
constexpr int kZoomIn = 9;
constexpr int kZoomOut = 10;
constexpr int kCursorDrag = 11;
constexpr int kCursorDragEnd = 12;

// Indexed by sector code, so the order has to match what SectorOf returns: 1 up, 2 down, 3 left, 4
// right, then the diagonals.
const char* const kSectorCursor[] = {"ptzcenter", "ptzup",       "ptzdown",    "ptzleft",     "ptzright",
                                     "ptzleftup", "ptzleftdown", "ptzrightup", "ptzrightdown"};
} // namespace

QSubWidget::QSubWidget(QWidget* parent, int number) : QFrame(parent), m_nNumber(number)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetMaximumSize);

    m_pLabel = new QMyLabel(this);
    m_pLabel->setAlignment(Qt::AlignCenter);
    CSkinReader* skin = CSkinReader::GetInstance();
    if (!QMyLabel::BackgroundTried())
        QMyLabel::LoadBackground(skin->ResourcesDir() + QStringLiteral("/wndBackGround.png"));
    QPalette pal = m_pLabel->palette();
    pal.setBrush(m_pLabel->backgroundRole(), QBrush(skin->FlushColour()));
    m_pLabel->setPalette(pal);
    m_pLabel->setAutoFillBackground(true);
    layout->addWidget(m_pLabel);
    m_pLabel->installEventFilter(this);
}

QSubWidget::~QSubWidget() = default;

// 0 and -1 switch both modes off, 1 selects PTZ and 2 region selection, never both at once; other
// values leave the mode as it is.
void QSubWidget::SetFunctionParam(int mode)
{
    switch (mode)
    {
    case 0:
    case -1:
        m_bPtzMode = false;
        m_bRegionMode = false;
        break;
    case 1:
        m_bPtzMode = true;
        m_bRegionMode = false;
        break;
    case 2:
        m_bRegionMode = true;
        m_bPtzMode = false;
        break;
    default:
        break;
    }
}

void QSubWidget::SetPtzSector(int code)
{
    // Stored before the early return, because m_nCurSector can change without the cursor code, as
    // when the pointer leaves the label.
    m_nCurSector = code;
    // Mouse moves repeat the same sector; the cursor picture is read only when it changes.
    if (code == m_nCursorCode)
        return;
    m_nCursorCode = code;
    if (code == kCursorDragEnd)
    {
        m_pLabel->setCursor(Qt::PointingHandCursor);
        return;
    }
    QString name;
    if (code >= 0 && code <= 8)
        name = QLatin1String(kSectorCursor[code]);
    else if (code == kCursorDrag)
        name = QStringLiteral("window_Drag");
    if (name.isEmpty())
    {
        m_pLabel->setCursor(Qt::ArrowCursor);
        return;
    }
    QPixmap picture(CSkinReader::GetInstance()->PtzIconPath(name));
    if (picture.isNull())
    {
        // A missing picture gives an empty (transparent) cursor rather than no cursor change.
        picture = QPixmap(16, 16);
        picture.fill(Qt::transparent);
    }
    m_pLabel->setCursor(QCursor(picture, picture.width() / 2, picture.height() / 2));
}

int QSubWidget::SectorOf(const QPoint& pos) const
{
    const int dx = pos.x() - m_nHalfWidth;
    const int dy = pos.y() - m_nHalfHeight;
    if (std::abs(dx) <= m_nDeadHalfWidth && std::abs(dy) <= m_nDeadHalfHeight)
        return 0;
    if (dx == 0)
        return dy > 0 ? 2 : 1;
    if (dy == 0)
        return dx > 0 ? 4 : 3;
    const double pi = 3.1415926;
    const double k1 = std::tan(pi / 8);
    const double k2 = std::tan(3 * pi / 8);
    const double a = std::abs(dx);
    const double b = std::abs(dy);
    enum
    {
        Flat,
        Diagonal,
        Steep
    } slope = a * k1 > b ? Flat : (b > a * k2 ? Steep : Diagonal);
    if (slope == Flat)
        return dx > 0 ? 4 : 3;
    if (slope == Steep)
        return dy > 0 ? 2 : 1;
    if (dx > 0)
        return dy > 0 ? 8 : 7;
    return dy > 0 ? 6 : 5;
}

void QSubWidget::UpdateHalfSize(const QSize& size)
{
    m_nHalfWidth = size.width() / 2;
    m_nHalfHeight = size.height() / 2;
    // The dead zone is a fifth of each half, so for a width of 400 it reaches 40 pixels either
    // side of the centre.
    m_nDeadHalfWidth = m_nHalfWidth / 5;
    m_nDeadHalfHeight = m_nHalfHeight / 5;
}

bool QSubWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_pLabel)
        return QFrame::eventFilter(watched, event);
    switch (event->type())
    {
    case QEvent::Enter:
        m_pLabel->setMouseTracking(true);
        m_pLabel->setCursor(Qt::PointingHandCursor);
        // Noting the hand makes the next sector load its picture even when it is the one shown
        // before leaving.
        m_nCursorCode = kCursorDragEnd; // the same pointing hand
        break;
    case QEvent::Leave:
        m_pLabel->setMouseTracking(false);
        break;
    case QEvent::Resize:
        UpdateHalfSize(static_cast<QResizeEvent*>(event)->size());
        break;
    case QEvent::MouseButtonPress:
    {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton)
        {
            m_bLeftDown = true;
            emit action(this);
            if (m_bPtzMode)
            {
                // The press computes no sector; it uses the one from the last move.
                m_nLastSent = m_nCurSector;
                emit sig_sendPtzCommand(m_nCurSector, 0);
            }
            else if (m_bRegionMode)
            {
                m_regionStart = me->position().toPoint();
                // No end point yet: timerEvent sends nothing until a move sets one, and a click
                // without a move reports (-1, -1) on release.
                m_regionEnd = QPoint(-1, -1);
                if (m_nRegionTimer)
                    killTimer(m_nRegionTimer);
                m_nRegionTimer = startTimer(kRegionTimerMs);
            }
        }
        else if (me->button() == Qt::RightButton)
        {
            emit sig_rightBtnClick();
        }
        break;
    }
    case QEvent::MouseMove:
        OnMouseMove(static_cast<QMouseEvent*>(event)->position().toPoint());
        break;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            OnLeftRelease();
        break;
    case QEvent::Wheel:
        if (m_bPtzMode)
            OnWheel(static_cast<QWheelEvent*>(event)->angleDelta().y());
        break;
    default:
        break;
    }
    return QFrame::eventFilter(watched, event);
}

void QSubWidget::OnMouseMove(const QPoint& pos)
{
    if (m_bPtzMode)
    {
        if (pos.x() < 0 || pos.y() < 0 || pos.x() > 2 * m_nHalfWidth || pos.y() > 2 * m_nHalfHeight)
        {
            SetPtzSector(-1);
            emit sig_sendPtzCommand(m_nLastSent, 1);
            // With nothing marked as running, coming back with the button held starts a new
            // command.
            m_nLastSent = 0;
            m_nCurSector = 0;
            return;
        }
        SetPtzSector(SectorOf(pos));
        // Dragging from sector 4 to 8 sends stop 4 and start 8; entering the dead zone sends only
        // the stop. Without the button only the cursor follows.
        if ((m_nCurSector == m_nLastSent && m_nLastSent != 0) || !m_bLeftDown)
            return;
        if (m_nLastSent > 0)
            emit sig_sendPtzCommand(m_nLastSent, 1);
        m_nLastSent = m_nCurSector;
        if (m_nCurSector > 0)
            emit sig_sendPtzCommand(m_nCurSector, 0);
    }
    else if (m_bRegionMode && m_bLeftDown)
    {
        m_regionEnd = QPoint(qBound(0, pos.x(), 2 * m_nHalfWidth), qBound(0, pos.y(), 2 * m_nHalfHeight));
    }
}

void QSubWidget::OnLeftRelease()
{
    m_bLeftDown = false;
    if (m_nRegionTimer)
    {
        killTimer(m_nRegionTimer);
        m_nRegionTimer = 0;
    }
    if (m_bPtzMode)
    {
        emit sig_sendPtzCommand(m_nLastSent, 1);
        m_nLastSent = 0;
    }
    else if (m_bRegionMode)
    {
        // The zero rectangle sent below follows the selection and replaces the last live one from
        // the timer.
        emit sig_selectRegion(m_nNumber, m_regionStart, m_regionEnd);
        m_regionStart = QPoint(0, 0);
        m_regionEnd = QPoint(0, 0);
        emit sig_RectanglePoint(m_nNumber, QPoint(0, 0), QPoint(0, 0));
    }
    else
    {
        emit sig_mouseRelease();
    }
}

// A wheel has no release, so the first step starts the zoom and a timer ends it; further steps the
// same way only renew m_nLastWheelMs. A reversal stops the old direction before starting the new
// one and keeps the running timer.
void QSubWidget::OnWheel(int delta)
{
    m_nLastWheelMs = QDateTime::currentMSecsSinceEpoch();
    qCDebug(lcTessel) << "mousewheel" << delta << m_nLastWheelMs;
    if (delta > 0)
    {
        if (!m_nZoomTimer)
        {
            emit sig_sendPtzCommand(kZoomIn, 0);
            qCDebug(lcTessel) << "gozoomin";
            m_nLastZoom = kZoomIn;
            m_nZoomTimer = startTimer(kZoomInTimerMs);
        }
        else if (m_nLastZoom == kZoomOut)
        {
            emit sig_sendPtzCommand(kZoomOut, 1);
            emit sig_sendPtzCommand(kZoomIn, 0);
            m_nLastZoom = kZoomIn;
        }
    }
    else
    {
        if (!m_nZoomTimer)
        {
            emit sig_sendPtzCommand(kZoomOut, 0);
            m_nLastZoom = kZoomOut;
            qCDebug(lcTessel) << "gozoomout";
            m_nZoomTimer = startTimer(kZoomOutTimerMs);
        }
        else if (m_nLastZoom == kZoomIn)
        {
            emit sig_sendPtzCommand(kZoomIn, 1);
            emit sig_sendPtzCommand(kZoomOut, 0);
            m_nLastZoom = kZoomOut;
        }
    }
}

void QSubWidget::timerEvent(QTimerEvent* e)
{
    if (e->timerId() == m_nRegionTimer)
    {
        if (m_bLeftDown && m_regionEnd.x() > 0 && m_regionEnd.y() > 0)
            emit sig_RectanglePoint(m_nNumber, m_regionStart, m_regionEnd);
        return;
    }
    if (m_nZoomTimer && e->timerId() == m_nZoomTimer)
    {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        qCDebug(lcTessel) << "timerEvent" << now;
        // The zoom ends at the first tick at least 10 ms after the last wheel step. Ticks come
        // every 10 ms for a zoom begun inwards and every 1000 ms for one begun outwards, so the
        // latter runs for about a second or longer.
        if (now - m_nLastWheelMs >= kZoomIdleMs)
        {
            qCDebug(lcTessel) << "zoom stop" << m_nLastZoom;
            emit sig_sendPtzCommand(m_nLastZoom, 1);
            killTimer(m_nZoomTimer);
            m_nZoomTimer = 0;
            m_nLastZoom = 0;
        }
        return;
    }
    QFrame::timerEvent(e);
}

// A label without interactive text ignores double clicks, so they reach this frame as its parent.
void QSubWidget::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        emit DoubleClickVideoWidget(m_nNumber, m_bRegionMode ? 1 : 0);
    QFrame::mouseDoubleClickEvent(e);
}

void QSubWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!m_ownImage.isNull())
        painter.drawImage(rect().adjusted(2, 2, -2, -2), m_ownImage);
    painter.setPen(QPen(m_bActive ? QColor(Qt::cyan) : QColor(Qt::gray), 2));
    const int w = width();
    const int h = height();
    painter.drawLine(1, 0, 1, h);
    painter.drawLine(w - 1, 0, w - 1, h);
    painter.drawLine(0, 1, w, 1);
    painter.drawLine(0, h - 1, w, h - 1);
}

void QSubWidget::resizeEvent(QResizeEvent* e)
{
    UpdateHalfSize(e->size());
    QFrame::resizeEvent(e);
}

void QSubWidget::slot_BufferChange(ulong address, int width, int height)
{
    if (address == 0 || width <= 0 || height <= 0)
        return;
    // Wraps the caller's packed RGB888 rows without copying, so the buffer has to stay valid as
    // long as this image is in use.
    m_ownImage = QImage(reinterpret_cast<const uchar*>(address), width, height, qsizetype(width) * 3,
                        QImage::Format_RGB888);
    update();
}
