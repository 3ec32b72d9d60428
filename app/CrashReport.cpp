#include "app/CrashReport.h"

#include "core/AtomicSave.h"
#include "core/CInitLanguage.h"
#include "core/OutsideFile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QLocale>

#include <memory>

namespace
{
// The signal is named in the dump's first lines, before its backtrace; the dump of 128 frames is far
// below the bound.
constexpr qint64 kHeadBytes = 4096;
constexpr qint64 kDumpBytes = qint64(1) << 20;
constexpr qint64 kNoteBytes = 256;

QString NotePath(const QString& dumpPath)
{
    return dumpPath + QStringLiteral(".told");
}

// What tells one dump from the next: a crash replaces the file.
QByteArray Identity(const CrashReport::Dump& dump)
{
    return QByteArray::number(dump.written.toMSecsSinceEpoch()) + ' ' + QByteArray::number(dump.bytes) + '\n';
}

int SignalOf(const QByteArray& head)
{
    for (const QByteArray& line : head.split('\n'))
    {
        if (!line.startsWith("signal "))
            continue;
        bool ok = false;
        const int signal = line.mid(7).trimmed().toInt(&ok);
        return ok && signal > 0 ? signal : 0;
    }
    return 0;
}
} // namespace

bool CrashReport::FindUntold(const QString& path, Dump& dump)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    dump = Dump{};
    dump.path = info.absoluteFilePath();
    dump.written = info.lastModified();
    dump.bytes = info.size();
    QByteArray note;
    if (OutsideFile::Read(NotePath(path), kNoteBytes, note) == OutsideFile::Status::Ok &&
        note == Identity(dump))
        return false;
    // A dump that cannot be read is still told: the run before ended by a failure all the same.
    if (const std::unique_ptr<QFile> file = OutsideFile::Open(path, kDumpBytes))
        dump.signal = SignalOf(file->read(kHeadBytes));
    return true;
}

bool CrashReport::MarkTold(const Dump& dump)
{
    return AtomicSave::Write(NotePath(dump.path), Identity(dump), false);
}

QString CrashReport::Text(const Dump& dump)
{
    return Tr(QStringLiteral("Tip.The last run ended by a crash!"))
        .arg(dump.signal)
        .arg(QLocale().toString(dump.written, QLocale::ShortFormat))
        .arg(QDir::toNativeSeparators(dump.path));
}
