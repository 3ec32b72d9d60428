// The managers of the XML files hand out their owned records one at a time: a stored position walks
// the list, and -1 means the walk is over (or was never started).
#pragma once

#include <QList>

template <typename T> T* WalkFirst(const QList<T*>& list, int& cursor)
{
    cursor = list.isEmpty() ? -1 : 0;
    return cursor < 0 ? nullptr : list[0];
}

template <typename T> T* WalkNext(const QList<T*>& list, int& cursor)
{
    if (cursor < 0 || cursor + 1 >= list.size())
    {
        cursor = -1;
        return nullptr;
    }
    return list[++cursor];
}

// Deletes the owned records and ends any walk over them.
template <typename T> void DeleteAllAndRewind(QList<T*>& list, int& cursor)
{
    qDeleteAll(list);
    list.clear();
    cursor = -1;
}
