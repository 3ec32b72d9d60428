/*
 * Puts each text through ShownText::Line before QLabel stores it, then keeps the painting and the
 * tool tip in step with the label's width. Both ask isElidedNow(), so the ellipsis and the
 * whole-text tool tip appear under one condition. A new text, a change of elide mode and a resize
 * each refresh the tool tip.
 */
#include "CNameLabel.h"

#include "ShownToolTip.h"

#include "core/ShownText.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

CNameLabel::CNameLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

CNameLabel::CNameLabel(const QString& text, QWidget* parent) : CNameLabel(parent)
{
    setText(text);
}

void CNameLabel::setText(const QString& text)
{
    QLabel::setText(ShownText::Line(text));
    ShowWholeInToolTip();
}

void CNameLabel::setElided(bool elided)
{
    m_elided = elided;
    ShowWholeInToolTip();
    update();
}

bool CNameLabel::isElidedNow() const
{
    // A text exactly as wide as the room still counts as fitting.
    const int room = contentsRect().width() - 2 * margin();
    return m_elided && !wordWrap() && fontMetrics().horizontalAdvance(text()) > room;
}

void CNameLabel::ShowWholeInToolTip()
{
    // Outside elide mode the tool tip is left untouched for the owner.
    if (m_elided)
        setToolTip(isElidedNow() ? ShownToolTip(text()) : QString());
}

void CNameLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    ShowWholeInToolTip();
}

void CNameLabel::paintEvent(QPaintEvent* event)
{
    if (!isElidedNow())
    {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    style()->drawItemText(&painter, room, int(QStyle::visualAlignment(layoutDirection(), alignment())),
                          palette(), isEnabled(),
                          fontMetrics().elidedText(text(), Qt::ElideRight, room.width()), foregroundRole());
}
