/*
 * Keeps a cell's text both as given and as painted, and draws the painted form on one line inside
 * the frame.
 */
#include "CMyHeaderLabel.h"

#include "core/ShownText.h"

#include <QPainter>

CMyHeaderLabel::CMyHeaderLabel(const QString& text, QWidget* parent)
    : QFrame(parent), m_text(text), m_shownText(ShownText::Line(text))
{
}

void CMyHeaderLabel::setText(const QString& text)
{
    m_text = text;
    m_shownText = ShownText::Line(text);
}

void CMyHeaderLabel::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    // Text starts three pixels in; what is wider than the cell is cut at its edge.
    const QRect r = rect().adjusted(3, 0, 0, 0);
    painter.setClipRect(r);
    painter.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, shownText());
}
