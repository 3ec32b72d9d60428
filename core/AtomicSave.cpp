#include "core/AtomicSave.h"

#include "core/CoreLog.h"
#include "core/KeptAsideFiles.h"
#include "core/UnreadFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace AtomicSave
{
namespace
{
constexpr char kRandomAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// Names tried before a save gives up: another save of the same file takes one at most.
constexpr int kNameTries = 64;

bool IsRandomChar(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

QString RandomChars()
{
    QString text(kRandomChars, Qt::Uninitialized);
    for (QChar& c : text)
        c = QLatin1Char(
            kRandomAlphabet[QRandomGenerator::global()->bounded(int(sizeof kRandomAlphabet - 1))]);
    return text;
}

bool WriteAll(int fd, QByteArrayView bytes)
{
    const char* data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0)
    {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            errno = ENOSPC; // a write that takes nothing and names no error: no room for it
        if (n <= 0)
            return false;
        data += n;
        left -= n;
    }
    return true;
}

// Gives the temporary open as fd the owner, group and permissions of the file old describes, so that
// the people who shared the file keep it. Root may give any owner; others keep the group where they
// belong to it. A group that cannot be kept gets no more than others had: the file's group rights
// never go to a group its owner did not choose. False, with errno, when the permissions cannot be set.
bool TakeOwnership(int fd, const struct stat& old)
{
    if (::fchown(fd, old.st_uid, old.st_gid) != 0)
        (void)::fchown(fd, uid_t(-1), old.st_gid);
    mode_t mode = old.st_mode & 07777;
    struct stat now = {};
    if (::fstat(fd, &now) == 0 && now.st_gid != old.st_gid)
    {
        mode = (mode & ~mode_t(S_IRWXG | S_ISGID)) | ((mode & S_IRWXO) << 3);
        qCWarning(lcCore) << "a saved file goes to group" << now.st_gid << "in place of" << old.st_gid
                          << ": its owner is not a member of that group";
    }
    return ::fchmod(fd, mode) == 0;
}

// The file a save of path replaces: the one a link there names, else path itself.
QString SavedFile(const QString& path)
{
    const QFileInfo info(path);
    if (info.isSymLink())
    {
        const QString target = info.canonicalFilePath();
        if (!target.isEmpty())
            return target;
    }
    return info.absoluteFilePath();
}

// What a file kept aside from the place was, as the file replaced would be: a regular file's
// permissions, and of anything else (a folder, a FIFO) those to read and write.
std::optional<struct stat> KeptAsideFrom(const QString& path)
{
    const std::optional<KeptAsideFiles::Origin> origin = KeptAsideFiles::OriginOf(path);
    if (!origin)
        return std::nullopt;
    struct stat was = {};
    was.st_mode = S_ISREG(origin->mode) ? (origin->mode & 07777) : (origin->mode & 0666);
    was.st_uid = origin->owner;
    was.st_gid = origin->group;
    return was;
}

// Writes the temporary in the folder open as dirFd and renames it over name; the temporary is gone
// again whatever fails. The rename goes through the folder's descriptor, so a folder moved or
// replaced meanwhile never receives the file. A new file takes after keptAside, the file this run
// moved from its place, when there is one. False with errno set by the step that failed.
bool WriteIn(int dirFd, const QByteArray& name, QByteArrayView bytes, bool ownerOnly,
             const std::optional<struct stat>& keptAside)
{
    struct stat old = {};
    bool replaces =
        ::fstatat(dirFd, name.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode);
    // A file its owner made read-only stays as it is, though the folder would let it be replaced.
    if (replaces && ::faccessat(dirFd, name.constData(), W_OK, 0) != 0)
        return false;
    // In the place of a file kept aside, the file is what that one was: not private where it was
    // shared, whatever a new file of its kind would be.
    const bool takesAfter = !replaces && keptAside;
    if (takesAfter)
        old = *keptAside;
    // Private until its permissions are set: the text may hold passwords. A file replaced keeps the
    // permissions it had, whoever set them; a new one is readable by its owner only where asked,
    // else gets the usual ones under the umask.
    const mode_t createMode = ownerOnly || replaces || takesAfter ? 0600 : 0666;
    replaces = replaces || takesAfter;
    QByteArray temporary;
    int fd = -1;
    for (int i = 0; i < kNameTries && fd < 0; ++i)
    {
        temporary = QFile::encodeName(TemporaryName(QFile::decodeName(name), RandomChars()));
        fd = ::openat(dirFd, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      createMode);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    bool ok = (!replaces || TakeOwnership(fd, old)) && WriteAll(fd, bytes) && ::fsync(fd) == 0;
    int error = ok ? 0 : errno;
    if (::close(fd) != 0 && ok)
    {
        ok = false;
        error = errno;
    }
    if (ok && ::renameat(dirFd, temporary.constData(), dirFd, name.constData()) != 0)
    {
        ok = false;
        error = errno;
    }
    if (!ok)
    {
        ::unlinkat(dirFd, temporary.constData(), 0);
        errno = error;
        return false;
    }
    // The new name survives a power cut only once the folder is on disk too; some file systems
    // cannot sync a folder, and the file is in place all the same.
    ::fsync(dirFd);
    return true;
}
} // namespace

QString TemporaryName(const QString& dataFile, const QString& random)
{
    return QLatin1Char('.') + dataFile + QLatin1String(kMark) + random;
}

bool IsTemporaryOf(const QString& fileName, const QString& dataFile)
{
    const QString prefix = TemporaryName(dataFile, QString());
    if (fileName.size() != prefix.size() + kRandomChars || !fileName.startsWith(prefix))
        return false;
    for (qsizetype i = prefix.size(); i < fileName.size(); ++i)
    {
        if (!IsRandomChar(fileName.at(i).unicode()))
            return false;
    }
    return true;
}

bool Write(const QString& path, QByteArrayView bytes, bool ownerOnly, int* error)
{
    const QFileInfo file(SavedFile(path));
    const QByteArray name = QFile::encodeName(file.fileName());
    if (name.isEmpty())
    {
        if (error)
            *error = EINVAL;
        return false;
    }
    // What this run could not read, it has not read: a save of it would write back nothing of what
    // the file holds.
    if (const std::optional<UnreadFiles::Entry> unread = UnreadFiles::Of(path))
    {
        if (error)
            *error = unread->error ? unread->error : EPERM;
        return false;
    }
    const int dirFd =
        ::open(QFile::encodeName(file.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
    {
        if (error)
            *error = errno;
        return false;
    }
    const bool saved = WriteIn(dirFd, name, bytes, ownerOnly, KeptAsideFrom(file.absoluteFilePath()));
    const int failure = saved ? 0 : errno;
    ::close(dirFd);
    if (error)
        *error = failure;
    return saved;
}
} // namespace AtomicSave
