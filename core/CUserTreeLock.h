// Tells a start whether any other running instance uses the same user tree. The instance lock is
// per installation, yet installations the user may not write share one tree in the user's data
// folder: every running instance holds this lock, shared, on a file in the tree's root, and only a
// start that holds it alone may take what it finds in the tree for leftovers of ended instances.
// The kernel drops the lock when its holder's file is closed, so a crashed instance never keeps it.
#pragma once

#include <QString>

class CUserTreeLock
{
public:
    // The lock of the user tree at root; nothing is taken yet.
    explicit CUserTreeLock(const QString& root);
    ~CUserTreeLock();
    CUserTreeLock(const CUserTreeLock&) = delete;
    CUserTreeLock& operator=(const CUserTreeLock&) = delete;

    // Takes the tree alone when no other holder has it at all; true when this object holds it alone
    // afterwards. When not, a shared hold this object had stays; it cannot be had while another
    // holds the tree, or where the lock file cannot be made (a missing or read-only tree, a link or
    // other than a regular file in its place).
    bool TryLockAlone();
    // Holds the tree together with its other holders: a hold alone turns shared without being let
    // go in between. Waits at most timeoutMs while another start holds it alone. True when held.
    bool LockShared(int timeoutMs);
    void Unlock();
    bool IsHeld() const { return m_fd >= 0; }
    bool IsAlone() const { return m_fd >= 0 && m_alone; }
    QString Root() const { return m_root; }
    QString FilePath() const;

    // Name of the lock file in the root.
    static constexpr char kFileName[] = "UserTree.lock";

private:
    // Opens the lock file, made when missing; false when it cannot be.
    bool Open();
    // Sets this object's lock on the whole file to type without waiting: 0, EAGAIN when another
    // holder's lock stands in the way, else the error of the call.
    int SetLock(short type);
    void Close();

    QString m_root;
    int m_fd = -1;        // open while this object holds the tree
    bool m_alone = false; // the hold is exclusive
};
