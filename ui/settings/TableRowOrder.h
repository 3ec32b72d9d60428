// The rows of a table listed by id, where rows are appended at the end and removed anywhere: the
// row of an id is found without a walk over the rows. A row is the count of the rows still present
// that were appended before it, kept in a Fenwick tree over the order of appending (each append and
// removal costs O(log n)). Slots of removed rows stay until Clear.
#pragma once

#include <QHash>
#include <QList>

#include <vector>

class TableRowOrder
{
public:
    void Clear();
    // Appends a row for an id that has none.
    void Append(int id);
    // -1 for an id without a row.
    int Row(int id) const;
    void Remove(int id);
    // The ids in row order.
    QList<int> Ids() const;

private:
    int Present(int first) const; // rows present among the first `first` appended
    QHash<int, int> m_slotOf;     // id -> its slot, 1-based
    std::vector<int> m_idOfSlot;
    std::vector<int> m_tree;
};
