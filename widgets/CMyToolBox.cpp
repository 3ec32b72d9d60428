/*
 * Stacks items and their pages in one column and keeps one item current. A press on an item or a
 * call by index ends in the same setCurrentItem(), which unchecks the old item and checks the new
 * one, with signals before and after the swap.
 */
#include "CMyToolBox.h"

#include "CToolBoxItem.h"

#include <QVBoxLayout>

CMyToolBox::CMyToolBox(QWidget* parent) : QFrame(parent)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setAlignment(Qt::AlignTop);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

void CMyToolBox::addItem(const QString& title, QWidget* page, int type)
{
    auto* item = new CToolBoxItem(title, page, type);
    item->setPage(page);
    m_layout->addWidget(item);
    if (page)
        m_layout->addWidget(page);
    // Both lists grow together, even for a null page, so one index serves both.
    m_items.append(item);
    m_pages.append(page);
    connect(item, &CToolBoxItem::pressed, this, qOverload<QWidget*>(&CMyToolBox::setCurrentItem));
}

int CMyToolBox::currentIndex() const
{
    return m_currentItem ? m_items.indexOf(m_currentItem) : -1;
}

QWidget* CMyToolBox::currentPage()
{
    if (m_currentItem)
        m_currentPage = m_pages.value(m_items.indexOf(m_currentItem));
    return m_currentPage;
}

void CMyToolBox::setCurrentItem(QWidget* item)
{
    // Only items of this box can become current.
    const int index = m_items.indexOf(qobject_cast<CToolBoxItem*>(item));
    if (index < 0)
        return;

    // These carry the page and index being left: null and -1 at the first selection.
    emit currentItemChanging(m_currentPage);
    emit currentItemChanging(currentIndex());
    // When the item is already current it is unchecked and checked again, which reopens a page
    // closed by a negative index.
    if (m_currentItem)
        m_currentItem->setChecked(false);
    m_currentItem = m_items.at(index);
    m_currentPage = m_pages.at(index);
    m_currentItem->setChecked(true);
    emit currentItemChanged(m_currentPage);
    emit currentItemChanged(index);
}

void CMyToolBox::setCurrentItem(int index)
{
    if (index < 0)
    {
        // Closes the open page; the item stays current, so pressing it opens the page again.
        if (m_currentItem)
            m_currentItem->setChecked(false);
        return;
    }
    if (index < m_items.size())
        setCurrentItem(static_cast<QWidget*>(m_items.at(index)));
}
