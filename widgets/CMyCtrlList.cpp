/*
 * Keeps a scrolling column of button rows and tracks which one is current. A row sits in the
 * layout, in m_items and in an exclusive button group; detach undoes the first and last, while its
 * callers take the row out of m_items. A click travels from the group to buttonClicked, which
 * reports it and lets setCurrentIndex move the mark. currentItem and currentIndex ask the group,
 * whereas m_currentIndex is a stored position that must be shifted whenever an earlier row leaves
 * m_items.
 */
#include "CMyCtrlList.h"

#include "CMyListItem.h"

#include <QButtonGroup>
#include <QVBoxLayout>

CMyCtrlList::CMyCtrlList(QWidget* parent) : QScrollArea(parent)
{
    auto* inner = new QWidget(this);
    inner->setObjectName(QStringLiteral("widget"));
    inner->setStyleSheet(QStringLiteral("QWidget#widget{border:0px;background-color:transparent;}"));
    setWidget(inner);
    setWidgetResizable(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    m_layout = new QVBoxLayout(inner);
    m_layout->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    m_layout->setSizeConstraint(QLayout::SetMaximumSize);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(1);

    m_currentIndex = -1;
    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);
    connect(m_group, &QButtonGroup::idClicked, this, &CMyCtrlList::buttonClicked);
}

CMyCtrlList::~CMyCtrlList() = default;

int CMyCtrlList::addItem(CMyListItem* item)
{
    if (!item)
        return -1;
    m_layout->addWidget(item);
    m_items.append(item);
    // Added without an id, the button gets a negative one from the group, so the id that
    // buttonClicked receives is not a row position and has to be looked up.
    m_group->addButton(item);
    // Connected by name so that a list that declares its own removeItem(CMyListItem*) slot gets it.
    connect(item, SIGNAL(close(CMyListItem*)), this, SLOT(removeItem(CMyListItem*)));
    return m_items.size() - 1;
}

CMyListItem* CMyCtrlList::addItemWithTitle(const QString& title)
{
    auto* item = new CMyListItem(title);
    addItem(item);
    return item;
}

void CMyCtrlList::detach(CMyListItem* item)
{
    m_layout->removeWidget(item);
    m_group->removeButton(item);
    // The null slot drops whichever slot of this list the connect by name found.
    disconnect(item, &CMyListItem::close, this, nullptr);
}

void CMyCtrlList::removeItem(int index)
{
    if (index < 0 || index >= m_items.size())
        return;
    CMyListItem* item = m_items.takeAt(index);
    detach(item);
    // The row may be the sender of the close that brought us here: it goes once control is back
    // in the event loop (or with the list, whichever comes first).
    item->hide();
    item->deleteLater();

    const bool wasCurrent = index == m_currentIndex;
    // Keep the stored index on the same row so that the right row loses its checked look.
    if (wasCurrent)
        m_currentIndex = -1;
    else if (index < m_currentIndex)
        --m_currentIndex;

    if (wasCurrent)
        emit currentItemRemoved(index);
    emit itemRemoved(index);
    // The row that moved into the gap becomes current even if another one was: with A, B, C and C
    // current, removing A makes B current. Removing the last position steps back by one.
    setCurrentIndex(index == m_items.size() ? index - 1 : index);
}

void CMyCtrlList::removeItem(CMyListItem* item)
{
    const int index = m_items.indexOf(item);
    if (index >= 0)
        removeItem(index);
}

// Sends no itemRemoved, unlike removeItem. The row is left without a parent, so the caller must
// already hold its pointer and now owns it.
int CMyCtrlList::takeItem(int index)
{
    if (index < 0 || index >= m_items.size())
        return index;
    CMyListItem* item = m_items.takeAt(index);
    detach(item);
    item->setParent(nullptr);
    const bool wasCurrent = index == m_currentIndex;
    if (wasCurrent)
        m_currentIndex = -1;
    else if (index < m_currentIndex)
        --m_currentIndex;
    if (wasCurrent)
        emit currentItemRemoved(index);
    setCurrentIndex(index == m_items.size() ? index - 1 : index);
    return index;
}

// Hands the row to the caller without any signal and without choosing a new current row, even when
// the current one was taken.
CMyListItem* CMyCtrlList::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    CMyListItem* item = m_items.takeAt(index);
    detach(item);
    item->setParent(nullptr);
    if (index == m_currentIndex)
        m_currentIndex = -1;
    else if (index < m_currentIndex)
        --m_currentIndex;
    return item;
}

void CMyCtrlList::clear()
{
    // Works on a copy, so that m_items is already empty while the rows are being hidden.
    const QList<CMyListItem*> items = m_items;
    m_items.clear();
    for (CMyListItem* item : items)
    {
        detach(item);
        item->hide();
        item->deleteLater();
    }
    m_currentIndex = -1;
}

void CMyCtrlList::setCurrentIndex(int index)
{
    if (m_items.isEmpty())
    {
        m_currentIndex = -1;
        emit currentItemChanged(static_cast<CMyListItem*>(nullptr));
        emit currentItemChanged(-1);
        return;
    }
    // Out-of-range positions are clamped, not refused: with five rows, 9 selects row 4 and -1
    // selects row 0. Only an empty list ends up without a current row here.
    index = qBound(0, index, static_cast<int>(m_items.size()) - 1);
    if (m_currentIndex >= 0 && m_currentIndex < m_items.size())
        m_items.at(m_currentIndex)->setChecked(false);
    CMyListItem* item = m_items.at(index);
    item->setChecked(true);
    m_currentIndex = index;
    emit currentItemChanged(item);
    emit currentItemChanged(index);
}

void CMyCtrlList::setCurrentItem(QWidget* widget, bool notify)
{
    auto* item = qobject_cast<CMyListItem*>(widget);
    if (item && m_items.contains(item))
    {
        if (m_currentIndex >= 0 && m_currentIndex < m_items.size())
            m_items.at(m_currentIndex)->setChecked(false);
        item->setChecked(true);
        m_currentIndex = m_items.indexOf(qobject_cast<CMyListItem*>(m_group->checkedButton()));
    }
    if (notify)
    {
        emit currentItemChanged(item);
        emit currentItemChanged(m_currentIndex);
    }
}

CMyListItem* CMyCtrlList::currentItem() const
{
    return qobject_cast<CMyListItem*>(m_group->checkedButton());
}

int CMyCtrlList::currentIndex() const
{
    return m_items.indexOf(currentItem());
}

CMyListItem* CMyCtrlList::itemAt(int index) const
{
    return m_items.value(index, nullptr);
}

int CMyCtrlList::indexOf(CMyListItem* item) const
{
    return m_items.indexOf(item);
}

void CMyCtrlList::buttonClicked(int id)
{
    auto* item = qobject_cast<CMyListItem*>(m_group->button(id));
    const int index = m_items.indexOf(item);
    // The click has already moved the group's check mark, so currentIndex() would name the new
    // row; only m_currentIndex still tells a change from a second click on the current row.
    if (index < 0 || index == m_currentIndex)
        return;
    emit itemClicked(item);
    emit itemClicked(index);
    setCurrentIndex(index);
}
