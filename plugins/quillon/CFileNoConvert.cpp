/*
 * Stores a download's bytes in a local file as they arrive. inputData and writeFrame both go
 * through Write, which takes up to two pieces, counts its calls and flushes at intervals. open has
 * to succeed first, and after close data is refused until the next open.
 */
#include "CFileNoConvert.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

CFileNoConvert::~CFileNoConvert()
{
    m_file.close();
}

int CFileNoConvert::open(const char* path, bool)
{
    if (!path || !*path)
        return -1;
    m_file.close();
    m_file.setFileName(QString::fromUtf8(path));
    QDir().mkpath(QFileInfo(m_file).absolutePath());
    if (!m_file.open(QIODevice::ReadWrite | QIODevice::Truncate))
        return -1;
    m_writeCount = 0;
    m_state = StateOpen;
    return 0;
}

int CFileNoConvert::close()
{
    m_state = StateClosed;
    if (m_file.isOpen())
    {
        m_file.flush();
        m_file.close();
    }
    return 0;
}

int CFileNoConvert::Write(const char* a, int aLength, const char* b, int bLength, qint64* bytes)
{
    *bytes = 0;
    if (m_state == StateClosed)
        close();
    if (m_state != StateOpen || !m_file.isOpen())
        return -1;
    qint64 n = 0;
    bool full = false;
    for (const auto& [data, length] : {std::pair{a, aLength}, std::pair{b, bLength}})
    {
        if (!data || length <= 0)
            continue;
        // Cleared so that an ENOSPC left by an earlier call is not taken for this write's.
        errno = 0;
        const qint64 w = m_file.write(data, length);
        if (w > 0)
            n += w;
        if (w < length && (errno == ENOSPC || m_file.error() == QFileDevice::ResourceError))
            full = true;
    }
    *bytes = n;
    if (++m_writeCount % kFlushEvery == 0)
    {
        // Writes land in the file's buffer first; a full disk shows when the buffer goes out.
        errno = 0;
        if (!m_file.flush() && (errno == ENOSPC || m_file.error() == QFileDevice::ResourceError))
            return -2;
    }
    // A call that stored part of its bytes still returns 0; the shortfall shows in *bytes.
    return n == 0 && full ? -2 : 0;
}

// `data` goes out first and the frame's own bytes follow; without a frame only `data` is written.
int CFileNoConvert::writeFrame(const char* data, int length, int, int, int, const STREAM_FRAME* frame)
{
    qint64 bytes = 0;
    return Write(data, length, frame ? frame->data : nullptr, frame ? static_cast<int>(frame->length) : 0,
                 &bytes);
}

int CFileNoConvert::inputData(const char* data, int length, int* written)
{
    qint64 bytes = 0;
    const int r = Write(data, length, nullptr, 0, &bytes);
    if (written)
        *written = r == 0 ? static_cast<int>(bytes) : 0;
    return r;
}
