#include "CRollingSubtitles.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QTimerEvent>

CRollingSubtitles::CRollingSubtitles(QWidget* parent) : QWidget(parent)
{
    m_label = new QLabel(QString(112, QLatin1Char(' ')), this);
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

void CRollingSubtitles::start()
{
    m_animation->stop();
    m_animation->start();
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
    m_animation->stop();
    m_animation->start();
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
