#include "CRollingSubtitles.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QStyle>
#include <QStyleOption>
#include <QTextDocument>
#include <QTimerEvent>

namespace
{
// The moving label. A pass moves it at every frame of the animation, and a plain label lays its
// text out at each paint; this one lays its text out once into a picture and then only copies it.
// It draws a line of plain text as a label does (frame, margin, indent, alignment, palette).
class RollingLabel : public QLabel
{
public:
    using QLabel::QLabel;

    int Pictures() const { return m_pictures; }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // Only a line of plain text is kept as a picture; anything else paints as a label does.
        if (text().isEmpty() || wordWrap() || textFormat() == Qt::RichText ||
            (textFormat() == Qt::AutoText && Qt::mightBeRichText(text())))
        {
            QLabel::paintEvent(event);
            return;
        }
        const qreal ratio = devicePixelRatioF();
        if (m_stale || m_pictureText != text() || m_pictureSize != size() || m_pictureRatio != ratio)
        {
            MakePicture(ratio);
        }
        QPainter painter(this);
        drawFrame(&painter);
        if (!m_picture.isNull())
        {
            painter.drawPixmap(0, 0, m_picture);
        }
    }

    void changeEvent(QEvent* event) override
    {
        switch (event->type())
        {
        case QEvent::FontChange:
        case QEvent::PaletteChange:
        case QEvent::StyleChange:
        case QEvent::EnabledChange:
        case QEvent::LayoutDirectionChange:
        case QEvent::ContentsRectChange:
            m_stale = true;
            break;
        default:
            break;
        }
        QLabel::changeEvent(event);
    }

private:
    // Where a plain-text label puts its text: the contents less the margin, and the indent on the
    // side of the alignment (half an "x" when a frame is drawn and no indent is set).
    QRect TextRect(int align) const
    {
        QRect rect = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
        int inset = indent();
        if (inset < 0 && frameWidth() > 0)
        {
            inset = fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 - margin();
        }
        if (inset > 0)
        {
            if (align & Qt::AlignLeft)
                rect.setLeft(rect.left() + inset);
            if (align & Qt::AlignRight)
                rect.setRight(rect.right() - inset);
            if (align & Qt::AlignTop)
                rect.setTop(rect.top() + inset);
            if (align & Qt::AlignBottom)
                rect.setBottom(rect.bottom() - inset);
        }
        return rect;
    }

    void MakePicture(qreal ratio)
    {
        m_pictureText = text();
        m_pictureSize = size();
        m_pictureRatio = ratio;
        m_stale = false;
        m_picture = QPixmap();
        if (size().isEmpty())
        {
            return;
        }
        m_picture = QPixmap(size() * ratio);
        m_picture.setDevicePixelRatio(ratio);
        m_picture.fill(Qt::transparent);
        const bool rightToLeft = m_pictureText.isRightToLeft();
        const int align =
            QStyle::visualAlignment(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight, alignment());
        const int flags = align | (rightToLeft ? Qt::TextForceRightToLeft : Qt::TextForceLeftToRight);
        QStyleOption option;
        option.initFrom(this);
        QPainter painter(&m_picture);
        style()->drawItemText(&painter, TextRect(align), flags, option.palette, isEnabled(), m_pictureText,
                              foregroundRole());
        ++m_pictures;
    }

    QPixmap m_picture;
    QString m_pictureText;
    QSize m_pictureSize;
    qreal m_pictureRatio = 0;
    bool m_stale = true;
    int m_pictures = 0;
};
} // namespace

CRollingSubtitles::CRollingSubtitles(QWidget* parent) : QWidget(parent)
{
    m_label = new RollingLabel(QString(112, QLatin1Char(' ')), this);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_label->adjustSize();
    m_animation = new QPropertyAnimation(m_label, "geometry", this);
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

int CRollingSubtitles::textPictures() const
{
    return static_cast<RollingLabel*>(m_label)->Pictures();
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

void CRollingSubtitles::startPass()
{
    m_animation->stop();
    if (m_label->text().trimmed().isEmpty())
    {
        // Nothing to show: the frames of a pass would move blank space and repaint the bar for it.
        m_label->setGeometry(m_animation->startValue().toRect());
        return;
    }
    m_animation->start();
}

void CRollingSubtitles::updateAnimation()
{
    m_travel = width() + m_label->width();
    m_animation->setDuration(m_travel * 10);
    const QRect from(width(), (height() - m_label->height()) / 2, m_label->width(), m_label->height());
    m_animation->setStartValue(from);
    m_animation->setEndValue(from.translated(-m_travel, 0));
    if (m_passTimer)
    {
        stop();
        start();
    }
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
