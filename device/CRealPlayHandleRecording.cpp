// The live handle's local recording: the checks of a Record press, the starts that wait for the
// clean-up to make room, and stopping.
#include "CAppContext.h"
#include "CDataCenter.h"
#include "CPlayWndInfo.h"
#include "CRealPlayHandle.h"
#include "CStorageIndex.h"
#include "IRealPlayUi.h"
#include "Utility.h"
#include "data/DataRecords.h"

#include <QMutexLocker>

// 0 posted, or waiting for room (added to awaitingRoom); kRecordNoFolder, kRecordDiskError;
// kRecordDiskSkipped when a full disk without overwrite skipped the pane.
int CRealPlayHandle::StartRecordCheck(const CPlayWndInfo& pane, std::vector<StartAwaitingRoom>& awaitingRoom,
                                      bool resume)
{
    StorageSettings storage;
    CDataCenter::GetInstance()->GetStorageSettings(storage);
    if (storage.HandleRecordPath.isEmpty())
        return kRecordNoFolder;
    const int r = DiskFreeOfPath(storage.HandleRecordPath, 1);
    if (r == -1)
        return kRecordDiskError;
    if (r == -2)
    {
        if (!storage.isCover)
            return kRecordDiskSkipped;
        awaitingRoom.push_back({pane.nDevID, pane.nChannel, pane.nWndNo, resume});
        return 0;
    }
    PostStartRecord(pane.nDevID, pane.nChannel, pane.nWndNo, resume);
    return 0;
}

void CRealPlayHandle::StartWhenRoomIsMade(std::vector<StartAwaitingRoom> starts)
{
    if (starts.empty())
        return;
    // The clean-up runs on a thread of its own and may take long (its first pass waits for the
    // start-up scan of recordings): the window does not wait for it, the recordings start when it
    // answers. Meanwhile the starts count as recordings that want room.
    ++m_startsAwaitingRoom;
    RunCleanup(CLEANUP_RECORD_DRIVE, 0,
               OnAnswer([starts = std::move(starts)](CRealPlayHandle& handle, bool)
                        { handle.StartAfterRoom(starts); }));
}

void CRealPlayHandle::StartAfterRoom(const std::vector<StartAwaitingRoom>& starts)
{
    StorageSettings storage;
    CDataCenter::GetInstance()->GetStorageSettings(storage);
    const bool room = DiskFreeOfPath(storage.HandleRecordPath, 1) == 0;
    bool pressed = false;
    std::vector<std::pair<int, ResumeOutcome>> settled;
    {
        // A pane that shows another channel by now is left; so is one whose channel records
        // already, which a resume counts as going on.
        CAppContext* context = CAppContext::GetInstance();
        QMutexLocker lock(&context->PaneMutex());
        for (const StartAwaitingRoom& start : starts)
        {
            pressed = pressed || !start.resume;
            CPlayWndInfo* pane = context->LivePane(start.paneIndex);
            if (!pane || pane->nPlayType != 1 || pane->nDevID != start.devId ||
                pane->nChannel != start.channel || (start.resume && !pane->bResumeRecording))
                continue;
            const bool recording =
                CDataCenter::GetInstance()->IsChannelRecording(ChannelKey(start.devId, start.channel));
            if (room && !recording)
                PostStartRecord(start.devId, start.channel, start.paneIndex, start.resume);
            else if (start.resume)
                settled.emplace_back(
                    start.devId,
                    ResumeSettled(*pane, room ? QString() : RecordCheckCause(kRecordDiskSkipped)));
        }
    }
    --m_startsAwaitingRoom;
    for (const auto& [devId, outcome] : settled)
        TellResumed(devId, outcome);
    if (!room && pressed)
        Ui()->WarnOperator(QStringLiteral("Tip.There is no enough disk space!"));
}

int CRealPlayHandle::StartRecordAll()
{
    CAppContext* context = CAppContext::GetInstance();
    std::vector<StartAwaitingRoom> awaitingRoom;
    int result = 0;
    {
        QMutexLocker lock(&context->PaneMutex());
        int skipped = 0;
        for (int i = 0; i < CAppContext::kLivePaneCount && result == 0; ++i)
        {
            CPlayWndInfo* pane = context->LivePane(i);
            if (!pane || pane->nPlayType != 1 ||
                CDataCenter::GetInstance()->IsChannelRecording(ChannelKey(pane->nDevID, pane->nChannel)))
                continue;
            const int r = StartRecordCheck(*pane, awaitingRoom);
            if (r == kRecordDiskSkipped)
                ++skipped;
            else if (r != 0)
                result = r;
        }
        // A pane skipped for a full disk did not start: the caller is told rather than shown success.
        if (result == 0 && skipped)
            result = kRecordDiskSkipped;
    }
    StartWhenRoomIsMade(std::move(awaitingRoom));
    return result;
}

int CRealPlayHandle::StartRecord(int paneIndex)
{
    CAppContext* context = CAppContext::GetInstance();
    std::vector<StartAwaitingRoom> awaitingRoom;
    int result = 0;
    {
        QMutexLocker lock(&context->PaneMutex());
        CPlayWndInfo* pane = context->LivePane(paneIndex);
        if (!pane || pane->nPlayType != 1)
            return 0;
        if (CDataCenter::GetInstance()->IsChannelRecording(ChannelKey(pane->nDevID, pane->nChannel)))
        {
            StopRecord(*pane);
            return 0;
        }
        result = StartRecordCheck(*pane, awaitingRoom);
    }
    StartWhenRoomIsMade(std::move(awaitingRoom));
    return result;
}

void CRealPlayHandle::PostStartRecord(int devId, int channel, int paneIndex, bool resume)
{
    AppMessage m = Record(MSG_START_RECORD, MSG_KIND_REQUEST, devId);
    m.nParam1 = channel;
    m.nParam9 = resume ? kResumedStart : 0;
    StorageSettings storage;
    CDataCenter::GetInstance()->GetStorageSettings(storage);
    m.nParam2 = storage.RecordType;
    m.nSaveKey = paneIndex;
    Post(m);
}

void CRealPlayHandle::StopRecordAll()
{
    CAppContext* context = CAppContext::GetInstance();
    {
        QMutexLocker lock(&context->PaneMutex());
        for (int i = 0; i < CAppContext::kLivePaneCount; ++i)
        {
            CPlayWndInfo* pane = context->LivePane(i);
            // A recording its device's drop ended is stopped too: it does not resume.
            if (pane)
                pane->bResumeRecording = false;
            if (pane && pane->nPlayType == 1 &&
                CDataCenter::GetInstance()->IsChannelRecording(ChannelKey(pane->nDevID, pane->nChannel)))
                StopRecord(*pane);
        }
    }
    TellResumesNoPaneWaitsFor();
}

bool CRealPlayHandle::RecordingWantsRoom() const
{
    if (CAppContext::GetInstance()->m_closing.load())
        return false;
    return m_startsAwaitingRoom.load() > 0 || CDataCenter::GetInstance()->AnyChannelRecording();
}

void CRealPlayHandle::StopRecord(const CPlayWndInfo& pane)
{
    AppMessage m = Record(MSG_STOP_RECORD, MSG_KIND_REQUEST, pane.nDevID);
    m.nParam1 = pane.nChannel;
    m.nSaveKey = pane.nWndNo;
    Post(m);
}
