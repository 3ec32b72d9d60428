#include "OutsideFile.h"

#include "KeptAsideFiles.h"
#include "UnreadFiles.h"

#include <QDateTime>
#include <QFile>
#include <QLoggingCategory>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
Q_LOGGING_CATEGORY(lcFiles, "vistrel.files")

// Read step for files whose size said nothing (those of /proc, or one that grew).
constexpr qint64 kReadStepBytes = 64 * 1024;

OutsideFile::Status StatusOfErrno(int error)
{
    return error == ENOENT || error == ENOTDIR || error == ELOOP ? OutsideFile::Status::Missing
                                                                 : OutsideFile::Status::Unreadable;
}

// One read(2) of at most bytes, again where a signal cut it short; -1 with errno on failure.
qint64 ReadSome(int fd, char* into, qint64 bytes)
{
    for (;;)
    {
        const ssize_t n = ::read(fd, into, size_t(bytes));
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

OutsideFile::Status StatusOfStat(const struct stat& st, qint64 maxBytes)
{
    if (!S_ISREG(st.st_mode))
        return OutsideFile::Status::NotRegular;
    return qint64(st.st_size) > maxBytes ? OutsideFile::Status::TooLarge : OutsideFile::Status::Ok;
}
} // namespace

namespace OutsideFile
{
const char* Describe(Status status)
{
    switch (status)
    {
    case Status::Ok:
        return "readable";
    case Status::Missing:
        return "missing";
    case Status::NotRegular:
        return "not a regular file";
    case Status::TooLarge:
        return "larger than any file of its kind";
    case Status::Unreadable:
        break;
    }
    return "unreadable";
}

std::unique_ptr<QFile> Open(const QString& path, qint64 maxBytes, Status* status, int* error)
{
    Status ignored = Status::Ok;
    Status& result = status ? *status : ignored;
    int noError = 0;
    int& failure = error ? *error : noError;
    result = Status::Missing;
    failure = ENOENT;
    if (path.isEmpty())
        return nullptr;
    failure = 0;
    const QByteArray name = QFile::encodeName(path);
    // A device or FIFO is not opened at all: opening some devices acts on them.
    struct stat named = {};
    if (::stat(name.constData(), &named) != 0)
    {
        failure = errno;
        result = StatusOfErrno(failure);
        return nullptr;
    }
    result = StatusOfStat(named, maxBytes);
    if (result != Status::Ok)
        return nullptr;
    // O_NONBLOCK: should the name have become a FIFO since, the open still returns at once.
    int fd = -1;
    do
    {
        fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
    {
        failure = errno;
        result = StatusOfErrno(failure);
        return nullptr;
    }
    struct stat opened = {};
    result = ::fstat(fd, &opened) == 0 ? StatusOfStat(opened, maxBytes) : Status::Unreadable;
    if (result == Status::Unreadable)
        failure = errno;
    const int flags = ::fcntl(fd, F_GETFL);
    // A regular file never waits; reads go back to the usual blocking mode QFile expects.
    if (result == Status::Ok && (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0))
    {
        failure = errno;
        result = Status::Unreadable;
    }
    auto file = std::make_unique<QFile>();
    if (result != Status::Ok || !file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
    {
        if (result == Status::Ok)
        {
            failure = EIO;
            result = Status::Unreadable;
        }
        ::close(fd);
        return nullptr;
    }
    return file;
}

Status Read(const QString& path, qint64 maxBytes, QByteArray& out, int* error)
{
    out.clear();
    Status status = Status::Ok;
    int noError = 0;
    int& failure = error ? *error : noError;
    const std::unique_ptr<QFile> file = Open(path, maxBytes, &status, &failure);
    if (!file)
        return status;
    // One byte past the bound tells a file that grew while it was read.
    const qint64 cap = maxBytes + 1;
    QByteArray bytes(qMin(cap, file->size() + 1), Qt::Uninitialized);
    qint64 used = 0;
    for (;;)
    {
        if (used == bytes.size())
        {
            if (used >= cap)
                break;
            bytes.resize(qMin(cap, used + qMax(used, kReadStepBytes)));
        }
        // QFile keeps no errno: the read is made on its descriptor, so that the reason is the system's.
        const qint64 n = ReadSome(file->handle(), bytes.data() + used, bytes.size() - used);
        if (n < 0)
        {
            failure = errno;
            return Status::Unreadable;
        }
        if (n == 0)
            break;
        used += n;
    }
    if (used > maxBytes)
        return Status::TooLarge;
    bytes.truncate(used);
    out = std::move(bytes);
    return Status::Ok;
}

Status Check(const QString& path, qint64 maxBytes)
{
    Status status = Status::Ok;
    Open(path, maxBytes, &status);
    return status;
}

bool KeepAside(const QString& path, KeptAsideFiles::Reason reason)
{
    const QString aside = path + QStringLiteral(".broken-") +
                          QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss-zzz"));
    const QByteArray name = QFile::encodeName(path);
    // What a file that takes its place is given: the name's own mode, owner and group, not those of
    // a file a link there names.
    struct stat was = {};
    std::optional<KeptAsideFiles::Origin> origin;
    if (::lstat(name.constData(), &was) == 0)
        origin = KeptAsideFiles::Origin{was.st_mode, was.st_uid, was.st_gid};
    // A plain rename: it moves a FIFO, a folder or a link as well as a file.
    if (std::rename(name.constData(), QFile::encodeName(aside).constData()) == 0)
    {
        qCWarning(lcFiles) << "kept unreadable file aside as" << aside;
        KeptAsideFiles::Note(path, aside, reason, origin);
        return true;
    }
    qCWarning(lcFiles) << "could not keep unreadable file aside:" << path;
    return false;
}

Status ReadOrKeepAside(const QString& path, qint64 maxBytes, QByteArray& out)
{
    int error = 0;
    const Status status = Read(path, maxBytes, out, &error);
    if (status == Status::NotRegular || status == Status::TooLarge)
    {
        qCWarning(lcFiles) << "refused" << path << "as" << Describe(status);
        if (!KeepAside(path))
            UnreadFiles::Note(path, QString::fromLatin1(Describe(status)));
    }
    else if (status == Status::Unreadable)
    {
        UnreadFiles::Note(path, error);
    }
    return status;
}

void PrepareSettingsFile(const QString& path)
{
    if (path.isEmpty())
        return;
    const Status status = Check(path, kTextBytes);
    if (status == Status::NotRegular || status == Status::TooLarge)
    {
        qCWarning(lcFiles) << "refused settings file" << path << "as" << Describe(status);
        if (!KeepAside(path))
            UnreadFiles::Note(path, QString::fromLatin1(Describe(status)));
    }
    // QLockFile makes its locks as regular files; anything else in that place it would wait on for
    // ever, unable either to take it or to judge it stale.
    const QString lock = path + QStringLiteral(".lock");
    struct stat st = {};
    if (::lstat(QFile::encodeName(lock).constData(), &st) == 0 && !S_ISREG(st.st_mode))
    {
        qCWarning(lcFiles) << "refused settings lock" << lock << "as not a regular file";
        KeepAside(lock);
    }
}
} // namespace OutsideFile
