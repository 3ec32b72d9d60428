// A text shared between threads: every read takes a copy under the lock, every write replaces
// the whole text under it. It converts to and from QString so that callers keep plain
// assignment syntax.
#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QString>

class CLockedText
{
public:
    CLockedText() = default;
    CLockedText(const CLockedText&) = delete;
    CLockedText& operator=(const CLockedText&) = delete;

    CLockedText& operator=(const QString& text)
    {
        Set(text);
        return *this;
    }
    operator QString() const { return Get(); }

    QString Get() const
    {
        QMutexLocker lock(&m_mutex);
        return m_text;
    }
    void Set(const QString& text)
    {
        QMutexLocker lock(&m_mutex);
        m_text = text;
    }
    bool isEmpty() const
    {
        QMutexLocker lock(&m_mutex);
        return m_text.isEmpty();
    }

private:
    mutable QMutex m_mutex; // guards m_text
    QString m_text;
};
