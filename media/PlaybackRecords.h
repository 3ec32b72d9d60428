// The request records of remote playback and download that the playback pages fill and the
// playback module carries out; they stay inside the process and travel by value.
#pragma once

#include "Kavo.h"

#include <QObject>
#include <QVector>

// The found record files of one record query, in the order the plugin answered them.
struct RZ_Record_Result_Info
{
    qint32 totalCount = 0;
    qint32 batchCount = 0; // entries the most recent plugin answer added
    QVector<Record_File_Info> entries;
    qint32 reserved[2] = {0, 0};
};

// Play or download one file of a list of found record files.
struct Series_Play_Info_t
{
    qint32 requestId = 0;
    qint32 deviceId = 0;
    qint32 channel = 0;
    qint32 paneIndex = -1; // playback pane; its decode channel is 75 + paneIndex
    qint32 reserved = -1;
    QObject* paneSurface = nullptr;
    quintptr paneWindow = 0;
    qint32 fileIndex = 0;
    qint32 decodeType = 0;
    QVector<Record_File_Info> files;
    bool openPicture = false;
    bool secondFlag = false;
};

// Play or download a time range of a device channel.
struct NetPlayInfo
{
    qint32 requestId = 0;
    qint32 reserved0 = 0;
    qint32 rangeStart = 0; // seconds since 1970
    qint32 playStart = 0;  // where playback starts, and the target of a seek by time
    qint32 rangeEnd = 0;
    qint32 reserved1 = 0;
    qint32 deviceId = 0;
    qint32 channel = 0;
    qint32 paneIndex = -1;
    qint32 reserved2 = -1;
    QObject* paneSurface = nullptr;
    quintptr paneWindow = 0;
};
