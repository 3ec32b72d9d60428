// A receiver of log records; the logger offers every record to each registered handler.
#pragma once

#include "LogRecord.h"

#include <QByteArray>

class CLogHandler
{
public:
    CLogHandler(int threshold, bool detailed) : m_detailed(detailed), m_threshold(threshold) {}
    virtual ~CLogHandler() = default;

    // Returns 1 when the record was taken or filtered out, 0 when writing it failed.
    virtual int Publish(LogRecord& record) = 0;

    int Threshold() const { return m_threshold; }
    bool Detailed() const { return m_detailed; }

    // The text of a record: the full multi-line form when detailed, else message and "\n".
    static QByteArray FormatRecord(const LogRecord& record, bool detailed);

protected:
    bool m_detailed = false;
    quint32 m_sequence = 0;
    int m_threshold = LOG_ALL;
};
