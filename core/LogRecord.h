// Records and levels of the diagnostic logging facility.
#pragma once

#include <QString>
#include <QtGlobal>

enum LogLevel
{
    LOG_ALL = 0,
    LOG_FINEST = 1,
    LOG_FINER = 2,
    LOG_FINE = 3,
    LOG_CONFIG = 4,
    LOG_INFO = 5,
    LOG_WARNING = 6,
    LOG_SEVERE = 7,
    LOG_OFF = 8,
};

// "ALL" ... "OFF"; an empty text outside 0-8.
const char* LogLevelName(int level);

struct LogRecord
{
    qint32 level = LOG_ALL;
    QString loggerName;
    QString message;
    QString sourceFile;
    qint64 timeSec = 0;     // seconds since 1970
    quint16 timeMs = 0;     // milliseconds within that second
    qint32 timeZoneMin = 0; // offset from UTC in minutes at that moment
    bool daylight = false;
    quint32 sequence = 0; // set by the handler that accepts the record
    qint32 sourceLine = 0;

    // Stamps the record with the current time.
    void StampNow();
};
