#include "CPushButton.h"

CPushButton::CPushButton(QWidget* parent) : QToolButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    connect(this, &CPushButton::sig_btnChecked, this, &CPushButton::setChecked);
}

void CPushButton::setState(int value)
{
    m_value = value;
    m_valueSet = true;
}

void CPushButton::emitChecked(bool checked)
{
    emit sig_btnChecked(checked);
}

void CPushButton::setChecked(bool checked)
{
    setBold(checked);
    QToolButton::setChecked(checked);
}

void CPushButton::setBold(bool bold)
{
    QFont f = font();
    f.setBold(bold);
    setFont(f);
}

void CPushButton::mousePressEvent(QMouseEvent* event)
{
    QToolButton::mousePressEvent(event);
    setBold(true);
    if (m_valueSet && !m_toggleMode)
        emit sig_btnClick(m_value, 0);
}

void CPushButton::mouseReleaseEvent(QMouseEvent* event)
{
    QToolButton::mouseReleaseEvent(event);
    setBold(false);
    if (!m_valueSet)
        return;
    if (m_toggleMode)
        emit sig_btnClick(m_value, isChecked() ? 0 : 1);
    else
        emit sig_btnClick(m_value, 1);
}

// Enter and leave stay here: the tool button's own hover handling would fight the masks of the
// PTZ pad, and the style sheet's hover state follows the mouse anyway.
void CPushButton::enterEvent(QEnterEvent*)
{
}

void CPushButton::leaveEvent(QEvent*)
{
}
