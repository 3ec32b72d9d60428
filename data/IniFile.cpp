#include "IniFile.h"

#include "XmlFile.h"
#include "core/OutsideFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace IniFile
{
namespace
{
// How long a lock file may stay empty while its owner is alive: the owner creates it, takes its
// advisory lock and writes its process id within microseconds.
constexpr qint64 kEmptyLockGraceMs = 1000;

enum class LockState
{
    None,    // no lock file, or one that holds an owner the lock itself judges
    Held,    // an owner has it open under its advisory lock
    Young,   // empty and not held yet, but young enough to be in the making
    Dead,    // removed: empty or unreadable, not held, and past the grace
};

LockState ProbeLock(const QString& lockPath)
{
    const QByteArray name = QFile::encodeName(lockPath);
    {
        // A readable lock names its owner; QLockFile takes one over at once when that process is gone.
        QLockFile probe(lockPath);
        qint64 pid = 0;
        QString host, app;
        if (probe.getLockInfo(&pid, &host, &app))
            return LockState::None;
    }
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return LockState::None;
    LockState state = LockState::Held;
    struct stat opened = {};
    struct stat named = {};
    // The owner holds its lock file under flock from creation to removal. Holding it ourselves,
    // the name still being this file, nobody can be between its check and its removal either.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
    {
        if (::fstat(fd, &opened) != 0 || ::lstat(name.constData(), &named) != 0 ||
            opened.st_ino != named.st_ino || opened.st_dev != named.st_dev)
        {
            state = LockState::None; // replaced or gone meanwhile: its new owner decides
        }
        else
        {
            QLockFile probe(lockPath);
            qint64 pid = 0;
            QString host, app;
            const qint64 ageMs = QFileInfo(lockPath).lastModified().msecsTo(QDateTime::currentDateTime());
            if (probe.getLockInfo(&pid, &host, &app))
                state = LockState::None; // written meanwhile: a named owner
            else if (ageMs >= 0 && ageMs < kEmptyLockGraceMs)
                state = LockState::Young;
            else if (::unlink(name.constData()) == 0)
                state = LockState::Dead;
            else
                state = LockState::None;
        }
    }
    ::close(fd);
    return state;
}
} // namespace

void TakeOverDeadLock(const QString& path)
{
    // What is in the file's place or the lock's must be something QSettings and QLockFile can take
    // without waiting: a FIFO, a folder or a link to nothing is kept aside first.
    OutsideFile::PrepareSettingsFile(path);
    const QString lockPath = path + QStringLiteral(".lock");
    for (qint64 waited = 0; waited <= kEmptyLockGraceMs; waited += 20)
    {
        const LockState state = ProbeLock(lockPath);
        if (state == LockState::Dead)
            qCWarning(lcData) << "took over the lock of a settings save that did not finish:" << lockPath;
        if (state != LockState::Young)
            return;
        QThread::msleep(20);
    }
}

std::unique_ptr<QSettings> Open(const QString& path)
{
    TakeOverDeadLock(path);
    auto ini = std::make_unique<QSettings>(path, QSettings::IniFormat);
    if (ini->status() == QSettings::FormatError)
    {
        ini.reset();
        OutsideFile::KeepAside(path);
        ini = std::make_unique<QSettings>(path, QSettings::IniFormat);
    }
    ini->setAtomicSyncRequired(true);
    return ini;
}

int Number(const QSettings& ini, const QString& key, int min, int max, int fallback)
{
    const QVariant v = ini.value(key);
    if (!v.isValid())
        return fallback;
    bool ok = false;
    const qlonglong n = v.toString().trimmed().toLongLong(&ok);
    if (!ok || n < min || n > max)
    {
        if (!v.toString().isEmpty())
            qCWarning(lcData) << "setting out of range, default used:" << key;
        return fallback;
    }
    return int(n);
}

void MergeGroup(QSettings& ini, const QString& old, const QString& group)
{
    if (old == group || !ini.childGroups().contains(old))
        return;
    ini.beginGroup(old);
    const QStringList keys = ini.allKeys();
    QList<QVariant> values;
    for (const QString& key : keys)
        values.append(ini.value(key));
    ini.endGroup();
    ini.remove(old);
    for (qsizetype i = 0; i < keys.size(); ++i)
    {
        const QString key = group + QLatin1Char('/') + keys.at(i);
        if (!ini.contains(key))
            ini.setValue(key, values.at(i));
    }
}

bool Finish(QSettings& ini, bool ownerOnly)
{
    TakeOverDeadLock(ini.fileName());
    ini.sync();
    if (ownerOnly && QFile::exists(ini.fileName()))
        QFile::setPermissions(ini.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return ini.status() == QSettings::NoError;
}
} // namespace IniFile
