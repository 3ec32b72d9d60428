// Runs a test's code as an ordinary user where the test process is root, which ignores the
// permissions of files and folders: while the object lives, the whole process (every thread, the
// code's own included) has the ids of the user nobody, with the supplementary groups given, and
// root's ids come back when it goes. A process that is not root runs as it is: it is an ordinary
// user already, with its own groups. Give the user the files it must own with Own, before.
#pragma once

#include <QDirIterator>
#include <QFile>
#include <QString>

#include <vector>

#include <grp.h>
#include <sys/types.h>
#include <unistd.h>

class OrdinaryUser
{
public:
    static constexpr uid_t kUid = 65534;
    static constexpr gid_t kGid = 65534;

    explicit OrdinaryUser(const std::vector<gid_t>& groups = {})
    {
        if (::geteuid() != 0)
            return;
        m_root = true;
        const int count = ::getgroups(0, nullptr);
        m_groups.resize(size_t(count > 0 ? count : 0));
        if (count > 0 && ::getgroups(count, m_groups.data()) != count)
            m_groups.clear();
        // The saved ids stay root's: that is how they come back.
        m_dropped = ::setgroups(groups.size(), groups.data()) == 0 && ::setresgid(kGid, kGid, 0) == 0 &&
                    ::setresuid(kUid, kUid, 0) == 0;
    }
    ~OrdinaryUser()
    {
        if (!m_root)
            return;
        (void)!::setresuid(0, 0, 0);
        (void)!::setresgid(0, 0, 0);
        (void)!::setgroups(m_groups.size(), m_groups.data());
    }
    OrdinaryUser(const OrdinaryUser&) = delete;
    OrdinaryUser& operator=(const OrdinaryUser&) = delete;

    // False when root could not give up its ids: the test cannot show what it is for.
    bool IsReady() const { return !m_root || m_dropped; }
    // True when the process runs as nobody for the object's life (it was root).
    bool Dropped() const { return m_dropped; }

    // Gives path and everything below it to the user nobody, where the process is root.
    static bool Own(const QString& path)
    {
        if (::geteuid() != 0)
            return true;
        bool owned = ::chown(QFile::encodeName(path).constData(), kUid, kGid) == 0;
        QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            owned = ::lchown(QFile::encodeName(it.next()).constData(), kUid, kGid) == 0 && owned;
        return owned;
    }

private:
    bool m_root = false;
    bool m_dropped = false;
    std::vector<gid_t> m_groups;
};
