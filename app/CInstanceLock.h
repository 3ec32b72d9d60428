// Tells whether another instance of the same program runs: every instance locks one file named
// after the program's path in the user's runtime folder. The kernel drops the lock when its
// process ends, however it ends, so a crashed instance never blocks the next start.
#pragma once

#include <QString>

class CInstanceLock
{
public:
    // The lock file of the program at programPath, in folder (the user's runtime folder when
    // empty).
    explicit CInstanceLock(const QString& programPath, const QString& folder = QString());
    ~CInstanceLock();
    CInstanceLock(const CInstanceLock&) = delete;
    CInstanceLock& operator=(const CInstanceLock&) = delete;

    // Takes the lock when it is free; true when this object holds it afterwards.
    bool TryLock();
    // Waits at most timeoutMs for the holder to end; true when this object holds the lock.
    bool WaitLock(int timeoutMs);
    void Unlock();
    bool IsLocked() const { return m_fd >= 0; }
    // The last TryLock found the lock held by another instance (not merely unusable: a lock file
    // that cannot be created never makes the program refuse to start).
    bool IsBusy() const { return m_busy; }
    QString FilePath() const { return m_path; }

    static QString LockFilePath(const QString& programPath, const QString& folder = QString());

private:
    QString m_path;
    int m_fd = -1; // open and locked while this object holds the lock
    bool m_busy = false;
};
