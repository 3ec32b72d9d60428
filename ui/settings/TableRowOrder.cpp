/*
 * Gives each appended id the next slot and finds its row by counting the live slots before it; a
 * removal lowers counts and moves nothing.
 */
#include "ui/settings/TableRowOrder.h"

void TableRowOrder::Clear()
{
    m_slotOf.clear();
    m_idOfSlot.clear();
    m_tree.clear();
}

int TableRowOrder::Present(int first) const
{
    int n = 0;
    for (int i = first; i > 0; i -= i & -i)
        n += m_tree[size_t(i - 1)];
    return n;
}

void TableRowOrder::Append(int id)
{
    const int slot = int(m_idOfSlot.size()) + 1;
    // The new node counts the slots (slot - low, slot]: those before it still present, and itself.
    const int low = slot & -slot;
    // Slot 3 has low 1 and counts itself alone; slot 4 has low 4 and counts the live rows of slots
    // 1 to 3 plus itself.
    m_tree.push_back(Present(slot - 1) - Present(slot - low) + 1);
    m_idOfSlot.push_back(id);
    m_slotOf.insert(id, slot);
}

int TableRowOrder::Row(int id) const
{
    const int slot = m_slotOf.value(id, 0);
    return slot > 0 ? Present(slot - 1) : -1;
}

void TableRowOrder::Remove(int id)
{
    const int slot = m_slotOf.take(id);
    for (int i = slot; i > 0 && i <= int(m_tree.size()); i += i & -i)
        --m_tree[size_t(i - 1)];
}

QList<int> TableRowOrder::Ids() const
{
    QList<int> ids;
    for (size_t i = 0; i < m_idOfSlot.size(); ++i)
        if (m_slotOf.value(m_idOfSlot[i]) == int(i) + 1)
            ids << m_idOfSlot[i];
    return ids;
}
