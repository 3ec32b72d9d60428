#include "MediaFileNames.h"

#include "core/ShownText.h"
#include "data/DataRecords.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstring>

namespace
{
const QString kRecordTimeFormat = QStringLiteral("yyyyMMdd_HHmmss");
} // namespace

QString FileNameSafe(const QString& part)
{
    static const QString reserved = QStringLiteral("/\\:*?\"<>|");
    QString out;
    out.reserve(part.size());
    int marks = 0; // on the letter before
    for (qsizetype i = 0; i < part.size();)
    {
        const bool pair =
            part.at(i).isHighSurrogate() && i + 1 < part.size() && part.at(i + 1).isLowSurrogate();
        const char32_t c = pair ? QChar::surrogateToUcs4(part.at(i), part.at(i + 1)) : part.at(i).unicode();
        const qsizetype length = pair ? 2 : 1;
        if (QChar::isMark(c))
        {
            if (++marks > kFileNameMarksPerLetter)
            {
                i += length;
                continue;
            }
        }
        if (!pair && (ShownText::IsControl(char16_t(c)) || reserved.contains(QChar(char16_t(c)))))
        {
            out += QLatin1Char('_');
            marks = 0;
        }
        else
        {
            out += QStringView(part).mid(i, length);
            // A joiner between two marks stacks them on the same letter.
            if (!QChar::isMark(c) && QChar::category(c) != QChar::Other_Format)
                marks = 0;
        }
        i += length;
    }
    return out;
}

QString LiveRecordFileName(int fac, const QString& devName, int channel, qint64 startSecs, int recordFileType)
{
    const QDateTime t = QDateTime::fromSecsSinceEpoch(startSecs);
    return QString::asprintf("%02d_", fac) + FileNameSafe(devName) + QLatin1Char('_') +
           QString::number(channel + 1) + QLatin1Char('_') + t.toString(kRecordTimeFormat) +
           (recordFileType == 1 ? QStringLiteral(".avi") : QStringLiteral(".h264"));
}

bool ParseLiveRecordFileName(const QString& name, LiveRecordName& out)
{
    // The device part may hold "_" and digits itself: the channel and the time are taken from the end.
    // A recording that began in the second its channel's last one began carries the number that kept
    // the two apart (CreateFreshFile).
    static const QRegularExpression shape(QRegularExpression::anchoredPattern(
        QStringLiteral("(\\d{2,3})_(.*)_([1-9]\\d{0,2})_(\\d{8}_\\d{6})(?:_([1-9]\\d{0,3}))?\\.(h264|avi)")));
    const QRegularExpressionMatch m = shape.match(name);
    if (!m.hasMatch())
        return false;
    if (m.hasCaptured(5))
    {
        const int number = m.captured(5).toInt();
        if (number < 2 || number > kMostFreshNumbers)
            return false;
    }
    const int channel = m.captured(3).toInt() - 1;
    if (channel >= kMaxChannelsPerDevice)
        return false;
    const QString stamp = m.captured(4);
    const QDateTime start = QDateTime::fromString(stamp, kRecordTimeFormat);
    // A local time that the clock skipped, or no date at all, was not written by a recording.
    if (!start.isValid() || start.toString(kRecordTimeFormat) != stamp)
        return false;
    out.fac = m.captured(1).toInt();
    out.device = m.captured(2);
    out.channel = channel;
    out.startSecs = start.toSecsSinceEpoch();
    out.avi = m.captured(6) == QLatin1String("avi");
    return true;
}

bool CopyPathBuffer(const QString& path, char* buffer, size_t size)
{
    if (!buffer || size == 0)
        return false;
    buffer[0] = '\0';
    const QByteArray utf8 = path.toUtf8();
    if (utf8.isEmpty() || size_t(utf8.size()) >= size || utf8.contains('\0'))
        return false;
    std::memcpy(buffer, utf8.constData(), size_t(utf8.size()) + 1);
    return true;
}

QString CreateFreshFile(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot <= slash)
        dot = path.size();
    for (int number = 1; number <= kMostFreshNumbers; ++number)
    {
        const QString name =
            number == 1 ? path : path.left(dot) + QLatin1Char('_') + QString::number(number) + path.mid(dot);
        QFile file(name);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return name;
        // Only a taken name (a dangling link included) is worth another number.
        const QFileInfo taken(name);
        if (!taken.exists() && !taken.isSymLink())
            return QString();
    }
    return QString();
}
