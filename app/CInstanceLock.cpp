/*
 * Holds an exclusive flock on a file named after the program's resolved path, so starts through
 * different links compete for one lock. TryLock makes a single attempt and notes in m_busy whether
 * another holder made it fail; WaitLock repeats it for that reason alone.
 */
#include "app/CInstanceLock.h"

#include "app/AppLog.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace
{
constexpr int kPollMs = 50; // re-try period while waiting for the holder to end
}

QString CInstanceLock::LockFilePath(const QString& programPath, const QString& folder)
{
    QString dir = folder;
    if (dir.isEmpty())
    {
        dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    }
    if (dir.isEmpty())
    {
        dir = QDir::tempPath();
    }
    const QFileInfo program(programPath);
    // canonicalFilePath() is empty for a file that does not exist; the absolute path then stands
    // in.
    const QString canonical =
        program.canonicalFilePath().isEmpty() ? program.absoluteFilePath() : program.canonicalFilePath();
    const QByteArray hash = QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha1).toHex();
    return dir + QStringLiteral("/Vistrel-") + QString::fromLatin1(hash.left(16)) + QStringLiteral(".lock");
}

CInstanceLock::CInstanceLock(const QString& programPath, const QString& folder)
    : m_path(LockFilePath(programPath, folder))
{
}

CInstanceLock::~CInstanceLock()
{
    Unlock();
}

bool CInstanceLock::TryLock()
{
    // Cleared first, so a failed open below does not count as busy.
    m_busy = false;
    // A second open of the file would conflict with the lock this object already holds.
    if (m_fd >= 0)
    {
        return true;
    }
    // O_CLOEXEC: a restarted copy started from this process must not inherit the lock.
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
    {
        qCWarning(lcApp) << "cannot open the instance lock" << m_path << strerror(errno);
        return false;
    }
    int rc;
    do
    {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0)
    {
        // LOCK_NB turns a held lock into EWOULDBLOCK at once; other errors would not pass by
        // waiting.
        m_busy = errno == EWOULDBLOCK;
        if (!m_busy)
        {
            qCWarning(lcApp) << "cannot lock" << m_path << strerror(errno);
        }
        ::close(fd);
        return false;
    }
    // The descriptor must stay open, as closing it drops the lock.
    m_fd = fd;
    return true;
}

bool CInstanceLock::WaitLock(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!TryLock())
    {
        if (!m_busy || deadline.hasExpired())
        {
            return false;
        }
        // With 20 ms left this sleeps 21, not 50; the added 1 avoids zero-length sleeps in the
        // last millisecond.
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(kPollMs, deadline.remainingTime() + 1)));
    }
    return true;
}

void CInstanceLock::Unlock()
{
    // The file stays on disk: were it removed, two instances could lock different files of the
    // same name.
    if (m_fd >= 0)
    {
        ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
        m_fd = -1;
    }
}
