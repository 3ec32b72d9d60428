/*
 * Builds the printable form of log records. StampNow takes the clock and the zone offset into the
 * record, and CLogHandler::FormatRecord later turns those fields back into local time, so the text
 * depends on the record alone.
 */
#include "LogRecord.h"

#include "CLogHandler.h"
#include "ShownText.h"

#include <QDateTime>
#include <QTimeZone>

const char* LogLevelName(int level)
{
    static const char* const names[] = {"ALL",  "FINEST",  "FINER",  "FINE", "CONFIG",
                                        "INFO", "WARNING", "SEVERE", "OFF"};
    // Checked before the table is indexed: 8 gives "OFF", while 9 or -1 gives an empty text.
    if (level < LOG_ALL || level > LOG_OFF)
        return "";
    return names[level];
}

void LogRecord::StampNow()
{
    // The clock is read once, so that seconds, milliseconds and offset describe the same moment:
    // 1700000000123 ms becomes second 1700000000 and 123 ms.
    const QDateTime now = QDateTime::currentDateTime();
    const qint64 ms = now.toMSecsSinceEpoch();
    timeSec = ms / 1000;
    timeMs = static_cast<quint16>(ms % 1000);
    timeZoneMin = now.offsetFromUtc() / 60;
    daylight = now.isDaylightTime();
}

QByteArray CLogHandler::FormatRecord(const LogRecord& r, bool detailed)
{
    // One record, one line of message: a message carrying outside text must not make more.
    const QByteArray message = ShownText::Line(r.message).toUtf8();
    if (!detailed)
        return message + '\n';
    // The record's own offset is used, not the zone in force now.
    const QDateTime local = QDateTime::fromSecsSinceEpoch(r.timeSec, Qt::OffsetFromUTC, r.timeZoneMin * 60);
    QByteArray text;
    text += "Logger name: " + r.loggerName.toUtf8() + '\n';
    text += QByteArray("Level: ") + LogLevelName(r.level) + '\n';
    text += "Time: " + local.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss.")).toUtf8() +
            QByteArray::number(r.timeMs) + '\n';
    text += "Sequence: " + QByteArray::number(r.sequence) + '\n';
    text += "Source file: " + r.sourceFile.toUtf8() + '\n';
    text += "Source line: " + QByteArray::number(r.sourceLine) + '\n';
    text += "Message: " + message + '\n';
    text += '\n';
    return text;
}
