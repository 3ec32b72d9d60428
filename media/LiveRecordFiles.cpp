#include "LiveRecordFiles.h"

#include "MediaFileNames.h"
#include "MediaLog.h"
#include "core/TextField.h"
#include "data/CDataCenter.h"
#include "data/DeviceHold.h"
#include "data/sqlite/CStorageIndexDb.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cstring>
#include <limits>

Record_File_Info LiveIndexEntry(const DEVICE_INFO& dev, int channel, qint64 startSecs, qint64 endSecs,
                                const QString& path, qint64 sizeBytes)
{
    Record_File_Info info;
    std::memset(&info, 0, sizeof info);
    info.deviceId = dev.ID;
    info.channel = quint8(channel);
    info.startTime = qint32(startSecs);
    info.endTime = qint32(endSecs);
    CopyTextField(info.fileName, sizeof info.fileName, path);
    info.fileSize = qint32(sizeBytes / 1024);
    std::memcpy(info.hostAddress, dev.Adress, 64);
    info.hostAddress[63] = '\0';
    return info;
}

namespace
{
constexpr int kDeviceShared = -1;

QString DeviceKey(int fac, const QString& nameInFile)
{
    return QString::number(fac) + QLatin1Char('/') + nameInFile;
}

// The device a recording's name stands for, by family and name as the live module writes them into
// it; kDeviceShared where two devices would give the same name.
QHash<QString, int> DevicesByRecordName()
{
    QHash<QString, int> out;
    CDataCenter* data = CDataCenter::GetInstance();
    for (const qint32 id : data->DeviceIds())
    {
        DeviceHold hold(id);
        if (!hold.dev)
            continue;
        const QString key = DeviceKey(hold.dev->DevFac,
                                      FileNameSafe(TextOfField(hold.dev->DevName, sizeof hold.dev->DevName)));
        const auto it = out.find(key);
        if (it == out.end())
            out.insert(key, id);
        else
            *it = kDeviceShared;
    }
    return out;
}

bool FitsIndexTime(qint64 secs)
{
    return secs >= 0 && secs <= std::numeric_limits<qint32>::max();
}
} // namespace

QList<Record_File_Info> FindLiveRecordFiles(const LiveRecordSearch& search,
                                            const std::function<bool()>& stopped)
{
    QList<Record_File_Info> found;
    const QString root = search.folder.isEmpty() ? QString() : QDir(search.folder).canonicalPath();
    if (root.isEmpty())
        return found; // no folder yet: nothing was recorded into it
    for (const QString& other : search.otherFolders)
    {
        if (!other.isEmpty() && QDir(other).canonicalPath() == root)
        {
            qCInfo(lcMedia) << "the record folder" << search.folder
                            << "also takes downloads or backups: its files are not indexed at start";
            return found;
        }
    }
    const QHash<QString, int> devices = DevicesByRecordName();
    int noDevice = 0;
    int sharedDevice = 0;
    QString sharedExample;
    QDirIterator it(search.folder,
                    QDir::Files | QDir::Dirs | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    while (it.hasNext() && !(stopped && stopped()))
    {
        it.next();
        const QString name = it.fileName();
        LiveRecordName parts;
        if (!ParseLiveRecordFileName(name, parts) || !FitsIndexTime(parts.startSecs))
            continue; // not a recording of ours
        // Named as the live module's close names it, so that the row of a file matches its close's.
        const QString path = search.folder + QLatin1Char('/') + name;
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink() || !info.isFile())
        {
            qCWarning(lcMedia) << "named as a recording but not a file, left where it is:" << path;
            continue;
        }
        const qint64 changedMs = info.lastModified().toMSecsSinceEpoch();
        if (changedMs >= search.writtenBeforeMs)
            continue; // this process may be writing it: its close indexes it
        // A name made before a letter kept fewer marks (FileNameSafe) stands for the device as one made
        // now.
        const auto device = devices.constFind(DeviceKey(parts.fac, FileNameSafe(parts.device)));
        if (device == devices.cend())
        {
            ++noDevice;
            continue;
        }
        if (*device == kDeviceShared)
        {
            if (sharedDevice++ == 0)
                sharedExample = path;
            continue;
        }
        // The walk's own look at the file answers; every file is not opened at every start.
        if (!info.isReadable())
        {
            qCWarning(lcMedia) << "recording cannot be read, left where it is:" << path;
            continue;
        }
        const qint64 size = info.size();
        if (size < kSmallestLiveRecordBytes)
        {
            qCWarning(lcMedia) << "recording holds no picture (" << size
                               << "bytes), left where it is:" << path;
            continue;
        }
        char buffer[kMediaPathBytes];
        if (!CopyPathBuffer(path, buffer))
        {
            qCWarning(lcMedia) << "recording's path is too long for the index, left where it is:" << path;
            continue;
        }
        DeviceHold hold(*device);
        if (!hold.dev)
        {
            ++noDevice;
            continue;
        }
        // The file was last written when the recording ended.
        Record_File_Info entry = LiveIndexEntry(
            *hold.dev, parts.channel, parts.startSecs,
            qBound(parts.startSecs, changedMs / 1000, qint64(std::numeric_limits<qint32>::max())), path,
            size);
        entry.recordType = kRecordTypeManual;
        found.append(entry);
    }
    if (noDevice > 0)
        qCInfo(lcMedia).nospace() << noDevice << " recordings in " << search.folder
                                  << " name no device of the site (renamed or deleted since): not indexed";
    if (sharedDevice > 0)
        qCWarning(lcMedia).nospace() << sharedDevice << " recordings in " << search.folder
                                     << " name a device that several devices share (as " << sharedExample
                                     << "): not indexed, left where they are";
    return found;
}
