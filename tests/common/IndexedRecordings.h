// Recordings that a clean-up may delete, as a recording index holds them: files of one channel on
// disk with their index rows, and the folders the clean-up looks in with overwriting on.
#pragma once

#include "core/TextField.h"
#include "data/sqlite/CStorageIndex.h"
#include "data/sqlite/CStorageIndexDb.h"

#include <QFile>
#include <QFileInfo>
#include <QLatin1Char>
#include <QString>
#include <QStringList>

#include <cstring>

namespace IndexedRecordings
{
// The clean-up's folders: the recordings' and the pictures', overwriting on.
inline void OverwriteOn(CStorageIndex& index, const QString& recordings, const QString& pictures)
{
    index.SetFoldersSource(
        [recordings, pictures]
        {
            StorageFolders f;
            f.manualRecordPath = recordings;
            f.picturePath = pictures;
            f.overwrite = true;
            return f;
        });
}

// `count` manual recordings of the channel in `folder`, a minute apart on 5 January 2024, oldest
// first, each of `sizeBytes` and indexed; `stem` begins each file's name (as "05_Hall_1"). Their file
// names, oldest first; empty when a file or its index row could not be made.
inline QStringList Make(CStorageIndex& index, const QString& folder, const QString& stem, int devId,
                        int channel, int count, quint64 sizeBytes)
{
    QStringList made;
    for (int i = 0; i < count; ++i)
    {
        const QString path =
            QStringLiteral("%1/%2_20240105_09%3000.h264").arg(folder, stem).arg(i, 2, 10, QLatin1Char('0'));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(qint64(sizeBytes)))
            return {};
        Record_File_Info info;
        std::memset(&info, 0, sizeof info);
        info.deviceId = devId;
        info.channel = channel;
        info.recordType = kRecordTypeManual;
        info.startTime = 1704445800 + i * 60;
        info.endTime = info.startTime + 60;
        info.fileSize = qint32(sizeBytes);
        CopyTextField(info.fileName, sizeof info.fileName, path);
        if (!index.AddFile(info))
            return {};
        made << QFileInfo(path).fileName();
    }
    return made;
}
} // namespace IndexedRecordings
