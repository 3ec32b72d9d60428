// The files of local live recordings as rows of the recording index. A recording's file is indexed
// when the live module closes it; a kill or a power cut keeps that close from happening, and the next
// start finds the file in the record folder by its name and gives it the row its close would have.
#pragma once

#include "Kavo.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

struct DEVICE_INFO;

// Recording files this small hold no picture: a closed one is deleted rather than indexed.
constexpr qint64 kSmallestLiveRecordBytes = 1025;

// The index entry of a file of a device's channel: times in seconds since 1970, the size counted in
// KiB, the device's address beside it. Kind and record type are the caller's.
Record_File_Info LiveIndexEntry(const DEVICE_INFO& dev, int channel, qint64 startSecs, qint64 endSecs,
                                const QString& path, qint64 sizeBytes);

struct LiveRecordSearch
{
    QString folder; // the record folder (Storage/HandleRecordPath)
    // The folders of downloads and backups, whose files are named as recordings are: a record folder
    // that is one of them is not searched.
    QStringList otherFolders;
    // A file changed at or after this (ms since 1970) may be one this process writes.
    qint64 writtenBeforeMs = 0;
};

// The manual recordings in the record folder (not below it) that the live module named, of a device the
// store holds under that name and family and no other, last changed before writtenBeforeMs: channel and
// start from the name, end from the file's last change. A file that cannot be read, or holds no picture,
// is left where it is and named in the log; so are files no device can be told for. stopped() ends the
// walk early.
QList<Record_File_Info> FindLiveRecordFiles(const LiveRecordSearch& search,
                                            const std::function<bool()>& stopped);
