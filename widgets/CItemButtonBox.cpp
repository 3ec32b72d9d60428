/*
 * Keeps a column of buttons with at most one current. A press on an added button leads to
 * setCurrentItem, which moves the check from the old button to the new. Listeners hear of it
 * before and after.
 */
#include "CItemButtonBox.h"

#include "CItemButton.h"

#include <QVBoxLayout>

CItemButtonBox::CItemButtonBox(QWidget* parent) : QFrame(parent)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setAlignment(Qt::AlignTop);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

CItemButton* CItemButtonBox::addItem(const QString& text)
{
    return addItem(new CItemButton(text));
}

CItemButton* CItemButtonBox::addItem(CItemButton* button)
{
    // A button added twice would be connected twice and report each change double.
    if (!button || m_items.contains(button))
        return button;
    m_layout->addWidget(button);
    m_items.append(button);
    connect(button, &CItemButton::pressed, this, &CItemButtonBox::setCurrentItem);
    return button;
}

int CItemButtonBox::currentIndex() const
{
    return m_current ? m_items.indexOf(m_current) : -1;
}

void CItemButtonBox::setCurrentItem(QWidget* item)
{
    const int index = m_items.indexOf(qobject_cast<CItemButton*>(item));
    if (index < 0)
        return;
    // Carries the old index, -1 at first. Pressing the current button 2 again emits both signals
    // with 2.
    emit currentItemChanging(currentIndex());
    if (m_current)
        m_current->setChecked(false);
    m_current = m_items.at(index);
    m_current->setChecked(true);
    emit currentItemChanged(index);
}
