// The objects of one class that are still alive, for callbacks that plugin and capture threads make
// with a raw pointer: a callback holds a Reader while it uses the object, and an object leaves the set
// under the write lock before it goes, so a late callback never reaches a deleted one. The lock is
// the standard library's, which the thread checker sees taken (Qt's read-write lock takes itself
// inside Qt, where the checker does not look).
#pragma once

#include <QSet>

#include <mutex>
#include <shared_mutex>

template <class T> class LiveObjects
{
public:
    void Add(const T* object)
    {
        std::unique_lock lock(m_lock);
        m_live.insert(object);
    }
    void Remove(const T* object)
    {
        std::unique_lock lock(m_lock);
        m_live.remove(object);
    }

    // Keeps every object that it finds alive from leaving the set for its scope.
    class Reader
    {
    public:
        explicit Reader(LiveObjects& objects) : m_objects(objects), m_lock(objects.m_lock) {}
        bool Contains(const T* object) const { return object && m_objects.m_live.contains(object); }

    private:
        LiveObjects& m_objects;
        std::shared_lock<std::shared_mutex> m_lock;
    };

private:
    std::shared_mutex m_lock;
    QSet<const T*> m_live;
};
