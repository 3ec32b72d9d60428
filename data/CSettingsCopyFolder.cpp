#include "CSettingsCopyFolder.h"

#include "XmlFile.h"
#include "core/TemporaryFolder.h"

#include <QFile>
#include <QList>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Folders tried before an open goes without a private copy: a start's clean-up can take a new folder
// only in the moment between its making and its lock.
constexpr int kMakeTries = 8;
constexpr mode_t kFolderMode = 0700;

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// name, in the folder open as parentFd (or AT_FDCWD), still names the entry open as fd.
bool StillNamed(int parentFd, const char* name, int fd)
{
    struct stat opened = {};
    struct stat named = {};
    return ::fstat(fd, &opened) == 0 && ::fstatat(parentFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           SameFile(opened, named);
}

bool IsOwnPrivateFolder(const struct stat& st)
{
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 07777) == kFolderMode;
}

bool IsRandomChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsCopyFolderName(const char* name)
{
    const std::size_t prefix = std::strlen(CSettingsCopyFolder::kPrefix);
    if (std::strlen(name) != prefix + CSettingsCopyFolder::kRandomChars ||
        std::strncmp(name, CSettingsCopyFolder::kPrefix, prefix) != 0)
        return false;
    for (const char* c = name + prefix; *c; ++c)
    {
        if (!IsRandomChar(*c))
            return false;
    }
    return true;
}

// The names of the entries of the folder open as fd, but "." and "..".
QList<QByteArray> EntriesOf(int fd)
{
    QList<QByteArray> names;
    const int listFd = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir)
    {
        if (listFd >= 0)
            ::close(listFd);
        return names;
    }
    while (const dirent* entry = ::readdir(dir))
    {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.append(QByteArray(entry->d_name));
    }
    ::closedir(dir);
    return names;
}

// The names a save gives what it leaves in its folder: the copy, and the lock QSettings holds beside
// it while it writes the copy.
bool IsSaveEntry(const QByteArray& name)
{
    const QByteArray inFolder = '/' + name;
    return inFolder == CSettingsCopyFolder::kCopyInFolder ||
           inFolder == CSettingsCopyFolder::kCopyLockInFolder;
}

// The folder open as fd holds nothing but plain files of the names a save gives: a folder made under
// the same form of name by someone else, for files of their own, is not ours to empty.
bool HoldsOnlyWhatASaveLeaves(int fd)
{
    for (const QByteArray& entry : EntriesOf(fd))
    {
        struct stat st = {};
        if (!IsSaveEntry(entry) || ::fstatat(fd, entry.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode))
            return false;
    }
    return true;
}

// Empties the folder open and locked as fd, named name in parentFd, and removes it. Entries are
// unlinked, never followed; a folder inside stays, and with it the folder.
bool RemoveLocked(int parentFd, const char* name, int fd)
{
    for (const QByteArray& entry : EntriesOf(fd))
        ::unlinkat(fd, entry.constData(), 0);
    return ::unlinkat(parentFd, name, AT_REMOVEDIR) == 0;
}

// Removes the folder name of the temporary folder open as tempFd when it is one that nobody holds.
bool RemoveIfLeft(int tempFd, const char* name)
{
    struct stat named = {};
    if (!IsCopyFolderName(name) || ::fstatat(tempFd, name, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !IsOwnPrivateFolder(named))
        return false;
    const int fd = ::openat(tempFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A process holds its folder from its making to its removal, so one nobody holds is a leftover.
    // Holding it now, the name still being this folder, nobody can take it up meanwhile.
    struct stat opened = {};
    const bool removed = ::fstat(fd, &opened) == 0 && SameFile(opened, named) && IsOwnPrivateFolder(opened) &&
                         ::flock(fd, LOCK_EX | LOCK_NB) == 0 && StillNamed(tempFd, name, fd) &&
                         HoldsOnlyWhatASaveLeaves(fd) && RemoveLocked(tempFd, name, fd);
    ::close(fd);
    return removed;
}
} // namespace

CSettingsCopyFolder::CSettingsCopyFolder()
{
    const QString temporary = TemporaryFolder::Usable();
    if (temporary.isEmpty())
    {
        qCWarning(lcData) << "no usable temporary folder (TMPDIR) for private copies of the settings";
        return;
    }
    for (int i = 0; i < kMakeTries && m_fd < 0; ++i)
    {
        QByteArray path = QFile::encodeName(temporary + QLatin1Char('/') + QLatin1String(kPrefix)) +
                          QByteArray(kRandomChars, 'X');
        if (!::mkdtemp(path.data()))
        {
            qCWarning(lcData) << "cannot make a private folder in" << temporary << ":"
                              << qt_error_string(errno);
            return;
        }
        const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
        {
            ::rmdir(path.constData());
            return;
        }
        // Between the making and the lock a start's clean-up may take the folder for a leftover: it is
        // then gone, or about to go, while still empty.
        const int lockError = ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
        if (lockError == EWOULDBLOCK || !StillNamed(AT_FDCWD, path.constData(), fd))
        {
            ::close(fd);
            continue;
        }
        // Where the file system has no such locks, a clean-up cannot lock the folder either and
        // leaves it; only a kill would then leave it for good.
        if (lockError != 0)
            qCWarning(lcData) << "the private folder" << QFile::decodeName(path)
                              << "cannot be locked:" << qt_error_string(lockError);
        m_fd = fd;
        m_path = QFile::decodeName(path);
    }
}

CSettingsCopyFolder::~CSettingsCopyFolder()
{
    Remove();
}

void CSettingsCopyFolder::Remove()
{
    if (m_fd < 0)
        return;
    if (!RemoveLocked(AT_FDCWD, QFile::encodeName(m_path).constData(), m_fd))
        qCWarning(lcData) << "cannot remove the private folder" << m_path;
    ::close(m_fd); // lets the lock go, after the folder
    m_fd = -1;
}

int CSettingsCopyFolder::RemoveLeft()
{
    const QString temporary = TemporaryFolder::Usable();
    if (temporary.isEmpty())
        return 0;
    const int tempFd = ::open(QFile::encodeName(temporary).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (tempFd < 0)
        return 0;
    int removed = 0;
    for (const QByteArray& name : EntriesOf(tempFd))
    {
        if (!RemoveIfLeft(tempFd, name.constData()))
            continue;
        ++removed;
        qCInfo(lcData) << "removed the private settings folder of an ended process:"
                       << temporary + QLatin1Char('/') + QFile::decodeName(name);
    }
    ::close(tempFd);
    return removed;
}
