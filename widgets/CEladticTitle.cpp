/*
 * Draws a section title and keeps its open or closed state. A left press goes through setChecked,
 * which stores the state, emits checked and schedules a repaint, and clicked follows. The text
 * sits in a child label, so the title's own label stays empty and paintEvent is free to draw the
 * arrow beside it.
 */
#include "CEladticTitle.h"

#include "KitSkin.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

CEladticTitle::CEladticTitle(QWidget*) : QLabel(nullptr)
{
    m_mode = 1;
    m_clickable = true;
    setStyleSheet(QStringLiteral("QLabel#title{font-size:12;color:#FFFFFF;}"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(&m_titleText);
}

CEladticTitle::CEladticTitle(const QString& text, int mode) : QLabel(nullptr), m_mode(mode)
{
    setObjectName(QStringLiteral("title"));
    m_titleText.setText(text);
    int height = 20;
    if (mode != 0)
    {
        setStyleSheet(QStringLiteral("QFrame#title{font-size:12;color:#FFFFFF;}"));
    }
    else
    {
        // A missing picture gives a title of height 0.
        height = QPixmap(KitSkin::iconPath(QStringLiteral("MainWnd"), QStringLiteral("eladtic"))).height();
    }
    setMinimumHeight(height);
    setMaximumHeight(height);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 0, 0, 0);
    layout->addWidget(&m_titleText);
    m_clickable = true;
}

// Moves the title to the arrow look, even one built with mode 0.
void CEladticTitle::setText(const QString& text)
{
    m_mode = 1;
    QFont f = m_titleText.font();
    f.setBold(true);
    m_titleText.setFont(f);
    m_titleText.setText(text);
    // The label must take its new size before its width is read below. With a left margin of 10
    // and a text 60 wide, the title becomes 10 + 60 + 18 = 88 wide.
    m_titleText.adjustSize();
    // Room after the text for the open/closed arrow, which is drawn at the right end.
    setFixedWidth(layout()->contentsMargins().left() + m_titleText.width() + kArrowRoom);
    update();
}

// Emits checked even when the state does not change, but never clicked, which is kept for the
// mouse.
void CEladticTitle::setChecked(bool on)
{
    m_checked = on;
    emit checked(on);
    if (m_mode == 0)
    {
        const QString picture = KitSkin::iconPath(QStringLiteral("MainWnd"), on ? QStringLiteral("eladticck")
                                                                                : QStringLiteral("eladtic"));
        setStyleSheet(
            QStringLiteral("QFrame#title{background-image:url(%1);} QLabel{font-size:12;color:#FFFFFF;}")
                .arg(picture));
    }
    update();
}

void CEladticTitle::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_clickable)
        return;
    setChecked(!m_checked);
    emit clicked();
}

void CEladticTitle::paintEvent(QPaintEvent* event)
{
    if (m_mode != 0)
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette().color(QPalette::WindowText));
        const int w = width();
        QPolygon arrow;
        // At width 88 the open arrow points down from (72, 8) and (79, 8) to (75, 12); the closed
        // one points right to (78, 9).
        if (m_checked)
            arrow << QPoint(w - 16, 8) << QPoint(w - 9, 8) << QPoint(w - 13, 12);
        else
            arrow << QPoint(w - 10, 9) << QPoint(w - 14, 5) << QPoint(w - 14, 13);
        painter.drawPolygon(arrow);
    }
    QLabel::paintEvent(event);
}
