#include "CRollingSubtitles.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>
#include <QTimerEvent>

namespace
{
// A change of the look of a widget: what was drawn of it before no longer holds.
bool ChangesTheLook(QEvent::Type type)
{
    switch (type)
    {
    case QEvent::FontChange:
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
    case QEvent::EnabledChange:
    case QEvent::LayoutDirectionChange:
    case QEvent::ContentsRectChange:
        return true;
    default:
        return false;
    }
}

// The steady clock passes are timed by (SetPassClock), in milliseconds.
std::function<qint64()>& PassClock()
{
    static std::function<qint64()> clock;
    if (!clock)
    {
        static QElapsedTimer steady;
        if (!steady.isValid())
            steady.start();
        clock = [] { return steady.elapsed(); };
    }
    return clock;
}
} // namespace

CRollingSubtitles::CRollingSubtitles(QWidget* parent) : QWidget(parent)
{
    // Every pixel is painted here (the backgrounds behind from a picture), so a frame repaints
    // neither the parents nor their other children.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_label = new CNameLabel(QString(112, QLatin1Char(' ')), this);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_label->adjustSize();
    m_label->hide();
    m_label->installEventFilter(this);
    m_frames = new QTimer(this);
    // Evenly spaced frames: each moves the text by one step.
    m_frames->setTimerType(Qt::PreciseTimer);
    m_frames->setInterval(kStepPx * kMsPerPixel);
    connect(m_frames, &QTimer::timeout, this, &CRollingSubtitles::showFrame);
    updateAnimation();
    connect(this, &CRollingSubtitles::sig_nextItem, this, &CRollingSubtitles::slot_nextItem);
}

CRollingSubtitles::~CRollingSubtitles()
{
    if (m_passTimer)
        killTimer(m_passTimer);
    stopFrames();
}

void CRollingSubtitles::SetPassClock(std::function<qint64()> clockMs)
{
    PassClock() = std::move(clockMs);
}

void CRollingSubtitles::slot_nextItem()
{
}

void CRollingSubtitles::start()
{
    startPass();
    if (m_passTimer)
        killTimer(m_passTimer);
    m_passTimer = startTimer(passPeriodMs());
}

void CRollingSubtitles::setText(const QString& text)
{
    const QSize laidOut = m_label->size();
    const QString before = m_label->text();
    m_label->setText(text);
    const bool same = m_label->text() == before;
    m_label->adjustSize();
    // The same text in the same size: the pass and the line as painted hold (an owner that has
    // nothing new to show repaints nothing at each pass).
    if (same && m_label->size() == laidOut)
        return;
    updateAnimation();
    update();
}

void CRollingSubtitles::stop()
{
    stopFrames();
    if (m_passTimer)
        killTimer(m_passTimer);
    m_passTimer = 0;
}

QRect CRollingSubtitles::textRect() const
{
    return QRect(QPoint(m_offset, (height() - m_label->height()) / 2), m_label->size());
}

void CRollingSubtitles::setOffset(int x)
{
    if (x == m_offset)
        return;
    const QRect before = textRect();
    m_offset = x;
    // Painted within this call: a frame costs one pass of the event loop, not a second one for a
    // posted update.
    const QRect area = (before | textRect()) & rect();
    if (isVisible() && !area.isEmpty())
        repaint(area);
}

void CRollingSubtitles::showFrame()
{
    if (!m_moving)
        return;
    const qint64 elapsedMs = qMax<qint64>(0, PassClock()() - m_passStartMs);
    const bool ended = elapsedMs >= passDurationMs();
    const int x = ended ? m_endX : m_startX - int(elapsedMs / kMsPerPixel);
    if (ended)
        stopFrames();
    else if (qAbs(x - m_offset) < kStepPx)
        return;
    setOffset(x);
}

void CRollingSubtitles::stopFrames()
{
    m_frames->stop();
    m_moving = false;
}

bool CRollingSubtitles::framesRun() const
{
    return m_frames->isActive();
}

bool CRollingSubtitles::isSeen() const
{
    return isVisible() && !(window()->windowState() & Qt::WindowMinimized);
}

void CRollingSubtitles::followSight()
{
    if (!m_moving || !isSeen())
    {
        m_frames->stop();
        return;
    }
    if (m_frames->isActive())
        return;
    m_frames->start();
    // Where the pass has brought the text while it was out of sight.
    showFrame();
}

bool CRollingSubtitles::textIsBlank() const
{
    return m_label->text().trimmed().isEmpty();
}

void CRollingSubtitles::startPass()
{
    stopFrames();
    setOffset(m_startX);
    // Nothing to show: the frames of a pass would move blank space and repaint the line for it.
    if (textIsBlank())
        return;
    m_moving = true;
    m_passStartMs = PassClock()();
    followSight();
}

void CRollingSubtitles::updateAnimation()
{
    m_travel = width() + m_label->width();
    m_startX = width();
    m_endX = width() - m_travel;
    if (m_passTimer)
    {
        stop();
        start();
    }
}

const QPixmap& CRollingSubtitles::backPicture()
{
    const qreal ratio = devicePixelRatioF();
    const QPoint at = mapTo(window(), QPoint(0, 0));
    if (!m_backStale && m_backAt == at && m_back.size() == size() * ratio)
        return m_back;
    m_backStale = false;
    m_backAt = at;
    m_back = QPixmap(size() * ratio);
    m_back.setDevicePixelRatio(ratio);
    m_back.fill(palette().color(QPalette::Window));
    if (size().isEmpty())
        return m_back;
    QPainter painter(&m_back);
    // The widgets behind, from the window down, each without its children: what the line lies on.
    QList<QWidget*> behind;
    if (!isWindow())
    {
        for (QWidget* w = parentWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget())
            behind.prepend(w);
    }
    for (QWidget* w : behind)
    {
        const QRect area(mapTo(w, QPoint(0, 0)), size());
        w->render(&painter, QPoint(), QRegion(area),
                  w->isWindow() ? QWidget::DrawWindowBackground : QWidget::RenderFlags());
    }
    if (isWindow() || autoFillBackground())
        painter.fillRect(rect(), palette().brush(backgroundRole()));
    if (testAttribute(Qt::WA_StyledBackground))
    {
        QStyleOption option;
        option.initFrom(this);
        style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    }
    return m_back;
}

const QPixmap& CRollingSubtitles::textPicture()
{
    const qreal ratio = devicePixelRatioF();
    if (!m_textStale && m_textOf == m_label->text() && m_text.size() == m_label->size() * ratio)
        return m_text;
    m_textStale = false;
    m_textOf = m_label->text();
    m_text = QPixmap(m_label->size() * ratio);
    m_text.setDevicePixelRatio(ratio);
    m_text.fill(Qt::transparent);
    if (!m_label->size().isEmpty())
    {
        // The label draws itself as it would where it stands: frame, margin, alignment, palette.
        QPainter painter(&m_text);
        m_label->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    ++m_pictures;
    return m_text;
}

void CRollingSubtitles::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, backPicture());
    if (textIsBlank())
        return;
    const QRect text = textRect();
    if (text.intersects(rect()))
        painter.drawPixmap(text.topLeft(), textPicture());
}

void CRollingSubtitles::changeEvent(QEvent* event)
{
    if (ChangesTheLook(event->type()))
        m_backStale = true;
    // The line as its own window.
    if (event->type() == QEvent::WindowStateChange)
        followSight();
    QWidget::changeEvent(event);
}

void CRollingSubtitles::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_window != window())
    {
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = window();
        if (m_window != this)
            m_window->installEventFilter(this);
    }
    followSight();
}

void CRollingSubtitles::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Also when the window system hides the window (minimised), which leaves the line "visible".
    m_frames->stop();
}

bool CRollingSubtitles::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::WindowStateChange)
        followSight();
    if (watched == m_label && ChangesTheLook(event->type()))
    {
        m_textStale = true;
        update();
    }
    return QWidget::eventFilter(watched, event);
}

void CRollingSubtitles::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_passTimer)
    {
        QWidget::timerEvent(event);
        return;
    }
    emit sig_nextItem();
    startPass();
}

void CRollingSubtitles::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit sig_mousePress();
    QWidget::mousePressEvent(event);
}

void CRollingSubtitles::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateAnimation();
}
