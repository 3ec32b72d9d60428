/*
 * Sets up a checkable button that takes no focus and announces a left press before the standard
 * handling, so a listener acts on the press, not the release.
 */
#include "CItemButton.h"

#include <QMouseEvent>

CItemButton::CItemButton(const QString& text, QWidget* parent) : QToolButton(parent)
{
    setText(text);
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void CItemButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit pressed(this);
    QToolButton::mousePressEvent(event);
}
