// Helpers of the playback page's widget tests: a data store loaded from a small fixture, the
// playback handle's requests caught instead of posted, questions answered and noted, and found
// record files made to measure.
#pragma once

#include "app/CAppContext.h"
#include "app/CPlayWndInfo.h"
#include "data/CDataCenter.h"
#include "device/CPlaybackHandle.h"
#include "media/CPlaybackRegistry.h"
#include "tests/common/FixtureTree.h"
#include "tests/common/StoreFixture.h"
#include "ui/mainwindow/UiSeams.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QTemporaryDir>

#include <cstring>
#include <memory>

namespace PlaybackTest
{
using FixtureTree::CopyTree;

// The fixture users folder loaded as "admin"; downloads go below the temporary folder.
inline bool LoadStore(const QTemporaryDir& dir)
{
    if (!StoreFixture::Load(QStringLiteral(VISTREL_TEST_FIXTURES "/playback/users"), dir.path()))
    {
        return false;
    }
    CDataCenter* data = CDataCenter::GetInstance();
    data->Settings().Storage.RemoteRecordPath = dir.filePath(QStringLiteral("downloads"));
    return true;
}

// Changes a field of the stored device record.
template <typename F> void EditDevice(int id, F change)
{
    if (DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(id))
    {
        change(*dev);
        dev->Release();
    }
}

inline void SetOnline(int id, bool online)
{
    EditDevice(id, [online](DEVICE_INFO& d) { d.LoginHandle = online ? 100 + d.ID : 0; });
}

inline void ResetPanes()
{
    CAppContext* context = CAppContext::GetInstance();
    QMutexLocker lock(&context->PaneMutex());
    for (int i = 0; i < CAppContext::kPlaybackPaneCount; ++i)
    {
        context->PlaybackPane(i)->Reset();
    }
    context->m_activePlaybackPane = 0;
    context->m_talkDevice = 0;
}

// What the playback handle would have posted, kept in order; questions answered with OK.
struct Catcher
{
    QList<AppMessage> posted;
    QStringList asked;
    QStringList informed; // the notices among them that tell of a success
    QMutex mutex;         // the handle may post from the test's worker thread

    Catcher()
    {
        CPlaybackHandle::GetInstance()->SetPoster(
            [this](AppMessage& m)
            {
                QMutexLocker lock(&mutex);
                m.nSeq = int(posted.size()) + 1;
                posted << m;
            });
        UiSeams::SetAskHook(
            [this](const UiSeams::Question& q)
            {
                asked << q.textKey;
                if (q.information)
                {
                    informed << q.textKey;
                }
                return 1;
            });
    }
    ~Catcher()
    {
        CPlaybackHandle::GetInstance()->SetPoster({});
        UiSeams::ResetHooks();
    }
    QList<AppMessage> Of(int code)
    {
        QMutexLocker lock(&mutex);
        QList<AppMessage> out;
        for (const AppMessage& m : posted)
        {
            if (m.nCode == code)
            {
                out << m;
            }
        }
        return out;
    }
    void Clear()
    {
        QMutexLocker lock(&mutex);
        posted.clear();
        asked.clear();
        informed.clear();
    }
};

inline Record_File_Info File(int devId, int channel, const QDateTime& start, int seconds, int type,
                             bool picture = false)
{
    Record_File_Info f;
    std::memset(&f, 0, sizeof f);
    f.deviceId = devId;
    f.channel = quint8(channel);
    f.recordType = quint8(type);
    f.picture = picture ? 1 : 0;
    f.startTime = qint32(start.toSecsSinceEpoch());
    f.endTime = f.startTime + seconds;
    f.fileSize = seconds * 1000;
    std::snprintf(f.fileName, sizeof f.fileName, "ch%02d_%d.h264", channel + 1, f.startTime);
    return f;
}

inline RZ_Record_Result_Info Result(const QVector<Record_File_Info>& files)
{
    RZ_Record_Result_Info r;
    r.entries = files;
    r.totalCount = int(files.size());
    r.batchCount = int(files.size());
    return r;
}

inline AppMessage Answer(const AppMessage& request, int result)
{
    AppMessage a = request;
    a.nKind = MSG_KIND_RESPONSE;
    a.nResult = result;
    return a;
}

inline AppMessage Event(int kind, int type, int playId, int value)
{
    AppMessage e;
    e.nCode = UI_PLAYBACK_EVENT;
    e.nKind = MSG_KIND_NOTIFY;
    e.nParam1 = kind;
    e.nParam2 = type;
    e.nDeviceId = playId;
    e.nParam7 = value;
    return e;
}
} // namespace PlaybackTest
