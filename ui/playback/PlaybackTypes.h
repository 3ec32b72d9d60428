// Records that the playback page's panels, its result frame, its download queue and the playback
// window hand among themselves, and the names under which the queued signals carry them.
#pragma once

#include "media/PlaybackRecords.h"

#include <QMetaType>
#include <QString>
#include <QVector>

// One download of the queue. Its creator fills it and hands it to the queue, which owns it from
// then on. It holds copies of the record files, never an address of another's buffer.
struct Download_Task_Info
{
    bool byFile = false; // true: found record files; false: a time range
    qint32 deviceId = 0;
    qint32 channel = 0;   // 0-based
    qint32 startTime = 0; // seconds since 1970 (time-range tasks)
    qint32 endTime = 0;
    qint32 kind = 0;   // 2 download by file, 3 download by time
    qint32 playId = 0; // of the running download, 0 before the first start
    QVector<Record_File_Info> files;
    qint32 state = 0;      // 0 waiting, 1 loading, 2 stopped, 3 finished, 4 failed
    qint32 paneIndex = -1; // a download plays in no pane
    qint32 refusals = 0;   // starts refused in a row since the last start or resume
    // Where the running download writes: the file of a by-file task, the folder of a time range
    // (whose files the device layer names), and when it started (seconds since 1970).
    QString target;
    qint64 startedAt = 0;
};

// States of a download task.
enum DownloadState
{
    DOWNLOAD_WAITING = 0,
    DOWNLOAD_LOADING = 1,
    DOWNLOAD_STOPPED = 2,
    DOWNLOAD_FINISHED = 3,
    DOWNLOAD_FAILED = 4,
};

Q_DECLARE_METATYPE(RZ_Record_Result_Info)
Q_DECLARE_METATYPE(Series_Play_Info_t)
