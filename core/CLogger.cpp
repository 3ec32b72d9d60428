#include "CLogger.h"

#include "CFileLogHandler.h"
#include "CLogHandler.h"

#include <cstdarg>
#include <cstdio>

namespace
{
CLogger* g_logger = nullptr;
QMutex g_loggerMutex; // guards g_logger
} // namespace

CLogger::CLogger(const QString& name) : m_name(name)
{
}

CLogger::~CLogger()
{
    delete m_ownHandler;
}

int CLogger::AddHandler(CLogHandler* handler)
{
    if (!handler)
        return -1;
    QMutexLocker lock(&m_mutex);
    int freeSlot = -1;
    for (int i = 0; i < kMaxHandlers; ++i)
    {
        if (m_handlers[i] == handler)
            return 1;
        if (!m_handlers[i] && freeSlot < 0)
            freeSlot = i;
    }
    if (freeSlot < 0)
        return -1;
    m_handlers[freeSlot] = handler;
    return 1;
}

CLogHandler* CLogger::GetHandler(int index)
{
    if (index < 0 || index >= kMaxHandlers)
        return nullptr;
    QMutexLocker lock(&m_mutex);
    return m_handlers[index];
}

CLogHandler* CLogger::RemoveHandler(int index)
{
    if (index < 0 || index >= kMaxHandlers)
        return nullptr;
    QMutexLocker lock(&m_mutex);
    CLogHandler* h = m_handlers[index];
    m_handlers[index] = nullptr;
    return h;
}

int CLogger::Log(int level, const char* file, int line, const char* format, ...)
{
    char buf[kMessageBytes];
    buf[0] = '\0';
    if (format)
    {
        va_list args;
        va_start(args, format);
        std::vsnprintf(buf, sizeof(buf), format, args);
        va_end(args);
    }
    return LogText(level, file, line, QString::fromUtf8(buf));
}

int CLogger::LogText(int level, const char* file, int line, const QString& message)
{
    LogRecord record;
    record.level = level;
    record.loggerName = m_name;
    record.message = message;
    record.sourceFile = QString::fromUtf8(file ? file : "");
    record.sourceLine = line;
    record.StampNow();
    Publish(record);
    return 1;
}

void CLogger::Publish(LogRecord& record)
{
    QMutexLocker lock(&m_mutex);
    for (CLogHandler* h : m_handlers)
    {
        if (h)
            h->Publish(record);
    }
}

CLogger* CLogger::GetInstance()
{
    QMutexLocker lock(&g_loggerMutex);
    if (!g_logger)
    {
        g_logger = new CLogger(QStringLiteral("MulitCLog"));
        g_logger->m_ownHandler =
            new CFileLogHandler(LOG_ALL, QStringLiteral("./log/ClienetLog"), 1048576, false, true);
        g_logger->AddHandler(g_logger->m_ownHandler);
    }
    return g_logger;
}

void CLogger::ReleaseInstance()
{
    QMutexLocker lock(&g_loggerMutex);
    delete g_logger;
    g_logger = nullptr;
}
