// What the operator is to hear of once: notices noted on whatever thread finds them (a file kept
// aside, entries left out, settings not written) wait here until the main window takes them and
// tells each one. A key noted again while its notice waits is no news; once told, it is no news
// until it is forgotten, unless the record lets go of the keys it hands out. One lock guards the
// record; the listener is called under it after each piece of news, so that it may only hand over
// (a queued call) and must not call back into the record.
#pragma once

#include <QHash>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

#include <functional>
#include <optional>
#include <utility>

template <class Key, class Notice> class ToldOnce
{
public:
    // What becomes of a key once its notice is handed out. Remembered: it stays told, no news until
    // forgotten (a file's entries are told once a run). Released: news again when next noted; for
    // keys that never come back (each move of a file is its own), which kept would grow the record
    // by one for every notice.
    enum class TakenKeys
    {
        Remembered,
        Released
    };

    // maxUntold bounds the notices waiting: past it, news is only counted (TakeNotListed), so that a
    // fault repeated without end (a broken disk) cannot grow the record.
    explicit ToldOnce(int maxUntold = -1, TakenKeys taken = TakenKeys::Remembered)
        : m_maxUntold(maxUntold), m_taken(taken)
    {
    }

    // Notes notice under key. News when key neither waits nor counts as told: the notice waits to be
    // told, the listener is called, and the result is true. Otherwise, while the notice of key still
    // waits, join is called on it under the lock (to add to it), and the result is false.
    template <class Join> bool Note(const Key& key, Notice notice, Join&& join)
    {
        QMutexLocker lock(&m_mutex);
        if (const auto waiting = m_untoldAt.constFind(key); waiting != m_untoldAt.cend())
        {
            join(m_untold[*waiting].second);
            return false;
        }
        if (m_told.contains(key))
            return false;
        if (m_maxUntold >= 0 && m_untold.size() >= m_maxUntold)
        {
            ++m_notListed; // told as a count
            toldLocked(key);
        }
        else
        {
            m_untoldAt.insert(key, m_untold.size());
            m_untold.append({key, std::move(notice)});
        }
        if (m_listener)
            m_listener();
        return true;
    }
    bool Note(const Key& key, Notice notice)
    {
        return Note(key, std::move(notice), [](Notice&) {});
    }

    // The notices waiting, oldest first; each is handed out once, and its key counts as told.
    QList<Notice> TakeUntold()
    {
        QMutexLocker lock(&m_mutex);
        QList<Notice> notices;
        notices.reserve(m_untold.size());
        for (auto& [key, notice] : m_untold)
        {
            toldLocked(key);
            notices.append(std::move(notice));
        }
        m_untold.clear();
        m_untoldAt.clear();
        return notices;
    }
    // The oldest notice waiting that matches, handed out alone; the others wait on.
    template <class Match> std::optional<Notice> TakeUntoldIf(Match&& match)
    {
        QMutexLocker lock(&m_mutex);
        for (qsizetype i = 0; i < m_untold.size(); ++i)
        {
            if (match(std::as_const(m_untold[i].second)))
            {
                std::pair<Key, Notice> taken = m_untold.takeAt(i);
                toldLocked(taken.first);
                reindexLocked();
                return std::move(taken.second);
            }
        }
        return std::nullopt;
    }
    // How much news came past the bound since the last call.
    int TakeNotListed()
    {
        QMutexLocker lock(&m_mutex);
        return std::exchange(m_notListed, 0);
    }

    // Key is news again when next noted; its notice, if still waiting, is dropped.
    void Forget(const Key& key)
    {
        QMutexLocker lock(&m_mutex);
        m_told.remove(key);
        if (const auto waiting = m_untoldAt.constFind(key); waiting != m_untoldAt.cend())
        {
            m_untold.removeAt(*waiting);
            reindexLocked();
        }
    }

    // Called after each piece of news, on the thread that noted it, under the lock. Empty clears it;
    // once set again or cleared, the old one is never called.
    void SetListener(std::function<void()> listener)
    {
        QMutexLocker lock(&m_mutex);
        m_listener = std::move(listener);
    }

private:
    void toldLocked(const Key& key)
    {
        if (m_taken == TakenKeys::Remembered)
            m_told.insert(key);
    }
    void reindexLocked()
    {
        m_untoldAt.clear();
        for (qsizetype i = 0; i < m_untold.size(); ++i)
            m_untoldAt.insert(m_untold.at(i).first, i);
    }

    QMutex m_mutex; // guards everything below
    const int m_maxUntold;
    const TakenKeys m_taken;
    QList<std::pair<Key, Notice>> m_untold;
    QHash<Key, qsizetype> m_untoldAt; // where each key's notice waits in m_untold
    QSet<Key> m_told;                 // handed out or counted since last forgotten, when Remembered
    int m_notListed = 0;
    std::function<void()> m_listener;
};
