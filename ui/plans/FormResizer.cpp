/*
 * Lets the operator drag a widget to a new size by grips placed around its frame. A left press on
 * a grip records the target's size and the mouse position, moves turn the travel since then into a
 * size within the target's limits, and the target's resizeEvent carries the grips along. The
 * release reports the two mouse positions, which the resizer passes on as formWindowSizeChanged.
 * The grips are built once, when first needed, and their list index is their direction.
 */
#include "FormResizer.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

SizeHandleRect::SizeHandleRect(QWidget* parent, int direction, QWidget* resizable)
    : QWidget(parent), m_dir(direction), m_resizable(resizable)
{
    setBackgroundRole(QPalette::Text);
    setAutoFillBackground(true);
    setFixedSize(kSize, kSize);
    setMouseTracking(false);
    // The cursors match DeltaFor: a grip that changes one side shows that axis, and the three that
    // resize nothing keep the arrow.
    switch (direction)
    {
    case RightTop:
    case Right:
        setCursor(Qt::SizeHorCursor);
        break;
    case RightBottom:
        setCursor(Qt::SizeFDiagCursor);
        break;
    case Bottom:
    case LeftBottom:
        setCursor(Qt::SizeVerCursor);
        break;
    default:
        setCursor(Qt::ArrowCursor);
        break;
    }
}

void SizeHandleRect::setState(int state)
{
    // A new grip already counts as off, so switching it off returns here without hiding it;
    // makeHandles hides it for that reason.
    if (state == m_state)
    {
        return;
    }
    if (state == SelectionHandleOff)
    {
        hide();
    }
    else
    {
        show();
        raise();
    }
    m_state = state;
}

// A travel of (30, 12) gives (30, 12) at RightBottom, (0, 12) at Bottom and (30, 0) at Right.
QSize SizeHandleRect::DeltaFor(int direction, const QSize& travel)
{
    switch (direction)
    {
    case RightBottom:
        return travel;
    case Bottom:
    case LeftBottom:
        return QSize(0, travel.height());
    case RightTop:
    case Right:
        return QSize(travel.width(), 0);
    default:
        return QSize(0, 0);
    }
}

bool SizeHandleRect::tryResize(const QSize& delta)
{
    // Delta is the whole travel since the press, so clamped steps do not add up. The maximum is
    // applied last and wins over both minimums. From 200 x 100, a delta of (-190, 0) with a
    // minimum of 80 x 60 gives 80 x 100.
    QSize size = m_startSize + delta;
    size = size.expandedTo(m_resizable->minimumSizeHint());
    size = size.expandedTo(m_resizable->minimumSize());
    size = size.boundedTo(m_resizable->maximumSize());
    if (size == m_resizable->size())
    {
        return false;
    }
    m_resizable->resize(size);
    m_curSize = m_resizable->size();
    return true;
}

void SizeHandleRect::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
    {
        return;
    }
    m_startSize = m_curSize = m_resizable->size();
    // Measured in the target's coordinates, because the grip itself moves during the drag while
    // the target's top-left corner stays put.
    m_startPos = m_curPos = m_resizable->mapFromGlobal(event->globalPosition().toPoint());
}

void SizeHandleRect::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
    {
        return;
    }
    m_curPos = m_resizable->mapFromGlobal(event->globalPosition().toPoint());
    const QPoint travel = m_curPos - m_startPos;
    const QSize delta = DeltaFor(m_dir, QSize(travel.x(), travel.y()));
    if (delta != QSize(0, 0))
    {
        tryResize(delta);
    }
}

void SizeHandleRect::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
    {
        return;
    }
    event->accept();
    // The press sets both sizes equal, so a click, or a drag that ends at the starting size,
    // reports nothing.
    if (m_startSize != m_curSize)
    {
        emit mouseButtonReleased(QRect(0, 0, m_startPos.x(), m_startPos.y()),
                                 QRect(0, 0, m_curPos.x(), m_curPos.y()));
    }
}

void SizeHandleRect::paintEvent(QPaintEvent*)
{
    if (m_state == SelectionHandleOff)
    {
        return;
    }
    QPainter painter(this);
    painter.setPen(m_state == SelectionHandleInactive ? QColor(0xe8, 0x4a, 0x4f) : QColor(0x5f, 0xe3, 0xff));
    // The outline covers one pixel more than the given size, hence the minus one to keep it inside
    // the grip.
    painter.drawRect(0, 0, width() - 1, height() - 1);
}

// The delegated constructor must run first: making the grips reads the geometry of the frame it
// creates.
FormResizer::FormResizer(QWidget* parent) : FormResizer(parent, GripsOff{})
{
    setState(SizeHandleRect::SelectionHandleActive);
}

FormResizer::FormResizer(QWidget* parent, GripsOff) : QWidget(parent)
{
    setWindowFlags(windowFlags() | Qt::SubWindow);
    setBackgroundRole(QPalette::Base);
    m_frame = new QFrame(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    auto* frameLayout = new QVBoxLayout(m_frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
}

void FormResizer::makeHandles()
{
    if (!m_handles.isEmpty())
    {
        return;
    }
    // Made in direction order, since handle() and updateGeometry() use the direction as list
    // index.
    for (int d = SizeHandleRect::LeftTop; d <= SizeHandleRect::Left; ++d)
    {
        auto* handle = new SizeHandleRect(this, d, this);
        // Off until given a state, also when the resizer is shown later.
        handle->hide();
        connect(handle, &SizeHandleRect::mouseButtonReleased, this, &FormResizer::formWindowSizeChanged);
        m_handles.append(handle);
    }
    updateGeometry();
}

SizeHandleRect* FormResizer::handle(int direction)
{
    if (direction < SizeHandleRect::LeftTop || direction > SizeHandleRect::Left)
    {
        return nullptr;
    }
    makeHandles();
    return m_handles.at(direction);
}

// Replaces the framed widget; null just empties the frame.
void FormResizer::setFormWindow(QWidget* form)
{
    QLayout* layout = m_frame->layout();
    if (layout->count() > 0)
    {
        // The widget stays alive: only its place in the frame goes.
        delete layout->takeAt(0);
    }
    m_formWindow = form;
    if (form)
    {
        layout->addWidget(form);
    }
}

void FormResizer::setState(int state)
{
    // Switching off makes no grips: with none made yet, the loop below has nothing to do.
    if (state != SizeHandleRect::SelectionHandleOff)
    {
        makeHandles();
    }
    for (SizeHandleRect* handle : std::as_const(m_handles))
    {
        handle->setState(state);
    }
}

// Centres each grip on its point, listed in Direction order. For a 200 x 100 frame at the origin
// the RightBottom grip goes to (195, 95). Does nothing until the grips exist.
void FormResizer::updateGeometry()
{
    const QRect g = m_frame->geometry();
    const int half = SizeHandleRect::kSize / 2;
    const QPoint points[8] = {
        {g.x(), g.y()},
        {g.x() + g.width() / 2, g.y()},
        {g.x() + g.width(), g.y()},
        {g.x() + g.width(), g.y() + g.height() / 2},
        {g.x() + g.width(), g.y() + g.height()},
        {g.x() + g.width() / 2, g.y() + g.height()},
        {g.x(), g.y() + g.height()},
        {g.x(), g.y() + g.height() / 2},
    };
    for (int d = 0; d < m_handles.size(); ++d)
    {
        m_handles[d]->move(points[d] - QPoint(half, half));
    }
}

void FormResizer::resizeEvent(QResizeEvent* event)
{
    // The frame follows the layout on the same resize: place it first so the grips follow it.
    if (QLayout* layout = this->layout())
    {
        layout->setGeometry(rect());
    }
    updateGeometry();
    QWidget::resizeEvent(event);
}
