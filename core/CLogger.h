// A named logger that stamps records and offers them to up to 128 handlers in slot order.
// The process-wide logger "MulitCLog" writes detailed records to ./log/ClienetLog_*.log.
#pragma once

#include "LogRecord.h"

#include <QMutex>
#include <QString>

class CLogHandler;
class CFileLogHandler;

class CLogger
{
public:
    static constexpr int kMaxHandlers = 128;
    static constexpr size_t kMessageBytes = 1024;

    explicit CLogger(const QString& name);
    virtual ~CLogger();

    CLogger(const CLogger&) = delete;
    CLogger& operator=(const CLogger&) = delete;

    // 1 when the handler is registered (now or before); -1 when all slots are taken.
    // The logger does not own handlers added this way.
    int AddHandler(CLogHandler* handler);
    CLogHandler* GetHandler(int index);
    CLogHandler* RemoveHandler(int index);

    int Log(int level, const char* file, int line, const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 5, 6)))
#endif
        ;
    int LogText(int level, const char* file, int line, const QString& message);

    QString Name() const
    {
        return m_name;
    }

    static CLogger* GetInstance();
    static void ReleaseInstance();

private:
    void Publish(LogRecord& record);

    QString m_name;
    QMutex m_mutex; // guards m_handlers and everything the handlers touch while publishing
    CLogHandler* m_handlers[kMaxHandlers] = {};
    CFileLogHandler* m_ownHandler = nullptr; // the process-wide logger's file handler
};
