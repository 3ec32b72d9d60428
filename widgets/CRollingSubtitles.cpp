#include "CRollingSubtitles.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QStyle>
#include <QStyleOption>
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
} // namespace

CRollingSubtitles::CRollingSubtitles(QWidget* parent) : QWidget(parent)
{
    // Every pixel is painted here (the backgrounds behind from a picture), so a frame repaints
    // neither the parents nor their other children, and a scroll moves pixels in place.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_label = new QLabel(QString(112, QLatin1Char(' ')), this);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_label->adjustSize();
    m_label->hide();
    m_label->installEventFilter(this);
    m_animation = new QPropertyAnimation(this, "offset", this);
    updateAnimation();
    connect(this, &CRollingSubtitles::sig_nextItem, this, &CRollingSubtitles::slot_nextItem);
}

CRollingSubtitles::~CRollingSubtitles()
{
    if (m_passTimer)
        killTimer(m_passTimer);
    m_animation->stop();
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
    m_label->setText(text);
    m_label->adjustSize();
    updateAnimation();
}

void CRollingSubtitles::stop()
{
    m_animation->stop();
    if (m_passTimer)
        killTimer(m_passTimer);
    m_passTimer = 0;
}

QRect CRollingSubtitles::textRect() const
{
    return QRect(QPoint(m_shown, (height() - m_label->height()) / 2), m_label->size());
}

void CRollingSubtitles::setOffset(int x)
{
    if (x == m_offset && x == m_shown)
        return;
    m_offset = x;
    // A pass moves the text a pixel each 10 ms; painting every step would cost a frame at each tick
    // of the animation clock. The text is shown at its place once it has moved kShownStepPx, and
    // at once at the ends of a pass or when the offset is set outside one.
    constexpr int kShownStepPx = 3;
    const bool inPass = m_animation->state() != QAbstractAnimation::Stopped;
    if (inPass && qAbs(x - m_shown) < kShownStepPx && x != m_animation->endValue().toInt())
        return;
    const QRect before = textRect();
    const int dx = x - m_shown;
    m_shown = x;
    if (!isVisible())
        return;
    const QRect area = (before | textRect()) & rect();
    if (area.isEmpty())
        return;
    if (m_textStale || m_label->text() != m_textOf || m_label->size() * devicePixelRatioF() != m_text.size())
    {
        update(area); // another text: what the frame before showed cannot be moved
        return;
    }
    scroll(dx, 0, area);
}

bool CRollingSubtitles::textIsBlank() const
{
    return m_label->text().trimmed().isEmpty();
}

void CRollingSubtitles::startPass()
{
    m_animation->stop();
    if (textIsBlank())
    {
        // Nothing to show: the frames of a pass would move blank space and repaint the line for it.
        setOffset(m_animation->startValue().toInt());
        return;
    }
    m_animation->start();
}

void CRollingSubtitles::updateAnimation()
{
    m_travel = width() + m_label->width();
    m_animation->setDuration(m_travel * 10);
    m_animation->setStartValue(width());
    m_animation->setEndValue(width() - m_travel);
    if (m_passTimer)
    {
        stop();
        start();
    }
    update();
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
    QWidget::changeEvent(event);
}

bool CRollingSubtitles::eventFilter(QObject* watched, QEvent* event)
{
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
