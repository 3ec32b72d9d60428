// Writes log records through a 100 KB buffer into files named from a base name and the local
// time of opening; a file that reached the size limit is replaced by a new one.
#pragma once

#include "CLogHandler.h"

#include <QDateTime>
#include <QString>
#include <cstddef>

class CFileLogHandler : public CLogHandler
{
public:
    static constexpr size_t kBufferBytes = 102400;
    // How often a failed write is retried on a newly opened file before the flush gives up.
    static constexpr int kWriteRetries = 3;

    // The local time that names a newly opened file; replaceable so tests can step the clock.
    using Clock = QDateTime (*)();

    CFileLogHandler(int threshold, const QString& baseName, qint64 sizeLimitBytes, bool toStdErr,
                    bool detailed, Clock clock = nullptr);
    ~CFileLogHandler() override;

    CFileLogHandler(const CFileLogHandler&) = delete;
    CFileLogHandler& operator=(const CFileLogHandler&) = delete;

    int Publish(LogRecord& record) override;
    // 0 on success, -1 without file or buffer, -2 when the disk is full.
    int Flush();

    QString CurrentFileName() const { return m_fileName; }
    bool HasFile() const { return m_fd >= 0; }

    // "<base>_YYYY_MM_DD_hh_mm_ss.log" for the given local time.
    static QString FileNameFor(const QString& baseName, const QDateTime& local);

private:
    bool OpenNewFile();
    void CloseFile();
    qint64 CurrentFileSize() const;

    char* m_buffer = nullptr;
    size_t m_capacity = 0;
    size_t m_used = 0;
    QString m_baseName;
    QString m_fileName;
    int m_fd = -1;
    bool m_toStdErr = false;
    Clock m_clock = nullptr;
    qint64 m_sizeLimit = 0;
};
