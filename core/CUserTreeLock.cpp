#include "core/CUserTreeLock.h"

#include "core/CoreLog.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr int kPollMs = 50; // re-try period while another start holds the tree alone
}

CUserTreeLock::CUserTreeLock(const QString& root) : m_root(QDir::cleanPath(root))
{
}

CUserTreeLock::~CUserTreeLock()
{
    Unlock();
}

QString CUserTreeLock::FilePath() const
{
    return m_root + QLatin1Char('/') + QLatin1String(kFileName);
}

bool CUserTreeLock::Open()
{
    if (m_fd >= 0)
        return true;
    // No link is followed out of the tree; O_NONBLOCK: a FIFO in the file's place must not hold the
    // start up. O_CLOEXEC: a restarted copy started from this process must not inherit the hold.
    const int fd = ::open(QFile::encodeName(FilePath()).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0)
    {
        qCWarning(lcCore) << "cannot open the user tree lock" << FilePath() << strerror(errno);
        return false;
    }
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    {
        qCWarning(lcCore) << "the user tree lock" << FilePath() << "is not a regular file";
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

int CUserTreeLock::SetLock(short type)
{
    // A lock of the open file description, not of the process: two holders in one process exclude
    // each other as two processes do, and a change of type replaces the lock at once.
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0; // the whole file
    int rc;
    do
    {
        rc = ::fcntl(m_fd, F_OFD_SETLK, &lock);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0)
        return 0;
    const int error = errno == EACCES ? EAGAIN : errno; // both say another holder is in the way
    if (error != EAGAIN)
        qCWarning(lcCore) << "cannot lock the user tree" << FilePath() << strerror(error);
    return error;
}

void CUserTreeLock::Close()
{
    if (m_fd >= 0)
    {
        ::close(m_fd); // drops the lock with the description
        m_fd = -1;
    }
    m_alone = false;
}

bool CUserTreeLock::TryLockAlone()
{
    if (IsAlone())
        return true;
    const bool shared = IsHeld();
    if (!Open())
        return false;
    if (SetLock(F_WRLCK) == 0)
    {
        m_alone = true;
        return true;
    }
    if (!shared)
        Close();
    return false;
}

bool CUserTreeLock::LockShared(int timeoutMs)
{
    if (IsHeld() && !m_alone)
        return true;
    if (!Open())
        return false;
    QDeadlineTimer deadline(timeoutMs);
    for (int error = SetLock(F_RDLCK); error != 0; error = SetLock(F_RDLCK))
    {
        if (error != EAGAIN || deadline.hasExpired())
        {
            Close();
            return false;
        }
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(kPollMs, deadline.remainingTime() + 1)));
    }
    m_alone = false;
    return true;
}

void CUserTreeLock::Unlock()
{
    Close();
}
