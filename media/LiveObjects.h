// The objects of one class that are still alive, for callbacks that plugin and capture threads make
// with a raw pointer: a callback holds a Reader while it uses the object, and an object leaves the set
// under the write lock before it goes, so a late callback never reaches a deleted one.
#pragma once

#include <QReadWriteLock>
#include <QSet>

template <class T> class LiveObjects
{
public:
    void Add(const T* object)
    {
        QWriteLocker lock(&m_lock);
        m_live.insert(object);
    }
    void Remove(const T* object)
    {
        QWriteLocker lock(&m_lock);
        m_live.remove(object);
    }

    // Keeps every object that it finds alive from leaving the set for its scope.
    class Reader
    {
    public:
        explicit Reader(LiveObjects& objects) : m_objects(objects), m_lock(&objects.m_lock) {}
        bool Contains(const T* object) const { return object && m_objects.m_live.contains(object); }

    private:
        LiveObjects& m_objects;
        QReadLocker m_lock;
    };

private:
    QReadWriteLock m_lock;
    QSet<const T*> m_live;
};
