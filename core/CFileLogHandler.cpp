/*
 * Formats each record that passes the threshold, copies it into the buffer and flushes it to the
 * open file at once, so the buffer is empty again after each successful flush. Publish starts a
 * new file when the size limit is reached, and Flush does so when a write fails for a reason other
 * than a full disk. In stderr mode there is neither file nor buffer, and records are written
 * directly.
 */
#include "CFileLogHandler.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

CFileLogHandler::CFileLogHandler(int threshold, const QString& baseName, qint64 sizeLimitBytes, bool toStdErr,
                                 bool detailed, Clock clock)
    : CLogHandler(threshold, detailed), m_baseName(baseName), m_toStdErr(toStdErr), m_clock(clock),
      m_sizeLimit(sizeLimitBytes)
{
    if (m_toStdErr)
    {
        m_fd = STDERR_FILENO;
        return;
    }
    if (m_threshold != LOG_OFF)
    {
        const QString folder = QFileInfo(m_baseName).path();
        if (folder.isEmpty() || QDir().mkpath(folder))
            OpenNewFile();
    }
    m_buffer = new char[kBufferBytes];
    m_capacity = kBufferBytes;
}

CFileLogHandler::~CFileLogHandler()
{
    if (!m_toStdErr)
    {
        Flush();
        CloseFile();
    }
    delete[] m_buffer;
}

QString CFileLogHandler::FileNameFor(const QString& baseName, const QDateTime& t)
{
    return QString::asprintf("%s_%04d_%02d_%02d_%02d_%02d_%02d.log", baseName.toUtf8().constData(),
                             t.date().year(), t.date().month(), t.date().day(), t.time().hour(),
                             t.time().minute(), t.time().second());
}

bool CFileLogHandler::OpenNewFile()
{
    CloseFile();
    const QString name = FileNameFor(m_baseName, m_clock ? m_clock() : QDateTime::currentDateTime());
    // Names change once a second, so two openings within one second can give the same file;
    // O_APPEND then adds to its end instead of overwriting it.
    const int fd = ::open(QFile::encodeName(name).constData(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    m_fd = fd;
    m_fileName = name;
    return true;
}

void CFileLogHandler::CloseFile()
{
    if (m_fd >= 0 && !m_toStdErr)
        ::close(m_fd);
    if (!m_toStdErr)
        m_fd = -1;
}

qint64 CFileLogHandler::CurrentFileSize() const
{
    struct stat st;
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
        return 0;
    return static_cast<qint64>(st.st_size);
}

int CFileLogHandler::Flush()
{
    if (m_fd < 0 || !m_buffer)
        return -1;
    int retries = 0;
    size_t done = 0;
    while (done < m_used)
    {
        const ssize_t n = ::write(m_fd, m_buffer + done, m_used - done);
        if (n > 0)
        {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // A write that takes nothing counts as a full disk: no new file is tried and the unwritten
        // rest is dropped.
        const bool diskFull = (n < 0 && errno == ENOSPC) || n == 0;
        // Keep what was not written at the front so nothing is lost if a retry succeeds.
        std::memmove(m_buffer, m_buffer + done, m_used - done);
        m_used -= done;
        done = 0;
        CloseFile();
        if (diskFull)
        {
            m_used = 0;
            return -2;
        }
        // The count covers the whole call: up to three failures each lead to a reopened file, and
        // the fourth gives up with the file closed.
        if (++retries > kWriteRetries || !OpenNewFile())
            return -1;
    }
    m_used = 0;
    return 0;
}

int CFileLogHandler::Publish(LogRecord& record)
{
    if (m_threshold == LOG_OFF || record.level < m_threshold)
        return 1;
    // Only records that pass the threshold take a number, so skipped ones leave no gap.
    record.sequence = m_sequence++;
    const QByteArray text = FormatRecord(record, m_detailed);

    if (m_toStdErr)
    {
        const ssize_t n = ::write(STDERR_FILENO, text.constData(), static_cast<size_t>(text.size()));
        return n == text.size() ? 1 : 0;
    }
    if (m_fd < 0 || !m_buffer)
        return 1; // no file: the record is dropped

    // Text longer than the buffer goes out in pieces: 250000 bytes become 102400, 102400 and
    // 45200.
    size_t offset = 0;
    const size_t total = static_cast<size_t>(text.size());
    while (offset < total)
    {
        const size_t chunk = qMin(m_capacity - m_used, total - offset);
        std::memcpy(m_buffer + m_used, text.constData() + offset, chunk);
        m_used += chunk;
        offset += chunk;
        if (Flush() != 0)
            return 0;
        // Checked after the write, so a file can pass the limit by up to one piece, and a long
        // record can continue in the next file. A limit of 0 turns this off.
        if (m_sizeLimit > 0 && CurrentFileSize() >= m_sizeLimit)
        {
            if (!OpenNewFile())
                return 0;
        }
    }
    return 1;
}
