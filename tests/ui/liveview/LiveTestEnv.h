// Helpers of the live-view widget tests: a data store loaded from a fixture copied into a
// temporary folder, and a live-video service that records what the pages ask for.
#pragma once

#include "app/CAppContext.h"
#include "core/TextField.h"
#include "data/CDataCenter.h"
#include "tests/common/FixtureTree.h"
#include "tests/common/StoreFixture.h"
#include "ui/devmanage/CGroupAddDialog.h"
#include "ui/liveview/ILiveVideoService.h"
#include "ui/mainwindow/CVideoGroupAddDialog.h"
#include "ui/mainwindow/UiSeams.h"

#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QList>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

namespace LiveTest
{
using FixtureTree::CopyTree;

// Loads the fixture users folder as user "admin".
inline bool LoadStore(const QTemporaryDir& dir)
{
    return StoreFixture::Load(QStringLiteral(VISTREL_TEST_FIXTURES "/liveview/users"), dir.path());
}

// Adds a user who is not the administrator, with the rights mask `power` and the
// administrator's devices, and makes the store load it.
inline bool LoadOtherUser(const QTemporaryDir& dir, const QString& name, int power)
{
    const QString folder = dir.filePath(name);
    QDir().mkpath(folder);
    QFile info(folder + QStringLiteral("/userinfo.xml"));
    if (!info.open(QIODevice::WriteOnly) ||
        info.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Userinfo UserName=\"%1\" "
                                  "PicturePath=\"\" UserPhone=\"\" UserPassword=\"\" UserID=\"2\" "
                                  "UserType=\"0\" UserPower=\"%2\" />\n")
                       .arg(name)
                       .arg(power)
                       .toUtf8()) < 0)
    {
        return false;
    }
    info.close();
    QFile::remove(folder + QStringLiteral("/data.xml"));
    if (!QFile::copy(dir.filePath(QStringLiteral("admin/data.xml")), folder + QStringLiteral("/data.xml")))
    {
        return false;
    }
    CDataCenter* data = CDataCenter::GetInstance();
    if (!data->SetCurrentUser(name))
    {
        return false;
    }
    data->LoadAll();
    return true;
}

// Back to the administrator of a store loaded by LoadStore.
inline bool LoadAdmin()
{
    CDataCenter* data = CDataCenter::GetInstance();
    if (!data->SetCurrentUser(QStringLiteral("admin")))
    {
        return false;
    }
    data->LoadAll();
    return true;
}

// Changes of the fixture store that the device views are then told about, as the main window
// tells them. A device with `channels` channels filed in the empty group 11; its id.
inline int AddDeviceToEmptyGroup(int channels)
{
    DEVICE_INFO rec;
    CopyTextField(rec.DevName, QStringLiteral("New camera"));
    CopyTextField(rec.Adress, QStringLiteral("10.0.0.40"));
    rec.Port = 8000;
    rec.TotalChannel = channels;
    rec.DevType = channels == 1 ? 2 : 1;
    rec.OrgID = 11;
    return CDataCenter::GetInstance()->AddDevice(&rec);
}

inline void ChangeStoredDevice(int devId, const std::function<void(DEVICE_INFO&)>& change)
{
    CDataCenter* data = CDataCenter::GetInstance();
    DEVICE_INFO* dev = data->GetDevice(devId);
    data->WriteDevice(dev, change);
    if (dev)
    {
        dev->Release();
    }
}

inline bool RenameStoredGroup(int groupId, const QString& name)
{
    CDataCenter* data = CDataCenter::GetInstance();
    GroupInfo group;
    if (data->GetGroup(groupId, group) != 0)
    {
        return false;
    }
    CopyTextField(group.Name, name);
    return data->UpdateGroup(group) == 0;
}

inline void ResetLivePanes()
{
    CAppContext* context = CAppContext::GetInstance();
    QMutexLocker lock(&context->PaneMutex());
    for (int i = 0; i < CAppContext::kLivePaneCount; ++i)
    {
        context->LivePane(i)->Reset();
        context->LivePane(i)->nFunction = -1;
    }
    context->m_activeLivePane = 0;
    context->m_talkDevice = 0;
    context->m_tourRunning = 0;
    context->m_showMode = 0;
}

// Answers every question of the live pages with the current value of `answer`, noting its text
// key in `asked`; both must outlive the hook.
inline void RecordQuestions(QStringList& asked, const int& answer)
{
    UiSeams::SetAskHook(
        [&asked, &answer](const UiSeams::Question& q)
        {
            asked << q.textKey;
            return answer;
        });
}

// Answers the group name boxes (the group box of renaming, the video-group box of the live screen)
// as the operator would: types `name` and presses OK, or cancels when `ok` is false. Every other
// dialog is rejected.
inline void AnswerNameBoxes(const QString& name, bool ok = true)
{
    UiSeams::SetExecHook(
        [name, ok](QDialog* dialog)
        {
            if (auto* group = qobject_cast<CGroupAddDialog*>(dialog); group && ok)
            {
                group->m_edGroupName->setText(name);
                group->slot_btnOk();
            }
            else if (auto* video = qobject_cast<CVideoGroupAddDialog*>(dialog); video && ok)
            {
                video->m_cmb->setEditText(name);
                video->slot_btnOk();
            }
            else
            {
                dialog->reject();
            }
            return dialog->result();
        });
}

// Puts live video of a channel into a pane record, as an answered open leaves it.
inline CPlayWndInfo* OpenPane(int pane, int devId, int channel)
{
    CAppContext* context = CAppContext::GetInstance();
    QMutexLocker lock(&context->PaneMutex());
    CPlayWndInfo* rec = context->LivePane(pane);
    rec->nDevID = devId;
    rec->nChannel = channel;
    rec->nPlayType = 1;
    rec->nPlayStatus = 1;
    rec->nOpenType = 1;
    rec->nRealPlayType = 2;
    return rec;
}

struct Call
{
    QString name;
    QList<qint64> args;
};

class RecordingService : public ILiveVideoService
{
public:
    QList<Call> calls;
    QList<AppMessage> posted;
    int recordResult = 0;
    // Answers an open of the sound at once, as the message thread can before the click returns.
    std::function<void(CPlayWndInfo*)> soundAnswer;

    QStringList names() const
    {
        QStringList out;
        for (const Call& c : calls)
        {
            out << c.name;
        }
        return out;
    }
    int count(const QString& name) const { return names().count(name); }
    const Call* last(const QString& name) const
    {
        for (int i = calls.size() - 1; i >= 0; --i)
        {
            if (calls[i].name == name)
            {
                return &calls[i];
            }
        }
        return nullptr;
    }

    int PostMessage(AppMessage& msg) override
    {
        posted << msg;
        calls << Call{QStringLiteral("Post"), {msg.nCode}};
        return 0;
    }
    void OpenVideo(int devId, int channel, int stream, int pane, int purpose, int follows) override
    {
        calls << Call{QStringLiteral("OpenVideo"), {devId, channel, stream, pane, purpose, follows}};
    }
    void CloseVideoByWnd(int pane, int purpose, bool reused) override
    {
        calls << Call{QStringLiteral("CloseVideoByWnd"), {pane, purpose, reused}};
    }
    void CloseVideoByChannel(int devId, int channel, bool reused) override
    {
        calls << Call{QStringLiteral("CloseVideoByChannel"), {devId, channel, reused}};
    }
    // Channels ("dev:channel") whose stream is going away, as the live handle knows them: their
    // record still says open while the close of their last pane is unanswered.
    QStringList streamsGoingAway;
    bool ChannelOpen(int devId, int channel, OpenChannelRecord& rec) override
    {
        return ILiveVideoService::ChannelOpen(devId, channel, rec) &&
               !streamsGoingAway.contains(ChannelKey(devId, channel));
    }
    void LoginDevice(int devId) override { calls << Call{QStringLiteral("LoginDevice"), {devId}}; }
    void CheckStreamType(int pane) override { calls << Call{QStringLiteral("CheckStreamType"), {pane}}; }
    int StartRecordAll() override
    {
        calls << Call{QStringLiteral("StartRecordAll"), {}};
        return recordResult;
    }
    void StopRecordAll() override { calls << Call{QStringLiteral("StopRecordAll"), {}}; }
    int StartRecord(int pane) override
    {
        calls << Call{QStringLiteral("StartRecord"), {pane}};
        return recordResult;
    }
    bool CapturePicture(int pane, const QString&, int format) override
    {
        calls << Call{QStringLiteral("CapturePicture"), {pane, format}};
        return true;
    }
    void OpenSound(CPlayWndInfo* pane) override
    {
        calls << Call{QStringLiteral("OpenSound"), {pane->nWndNo}};
        if (soundAnswer)
            soundAnswer(pane);
    }
    void CloseSound(CPlayWndInfo* pane) override
    {
        calls << Call{QStringLiteral("CloseSound"), {pane->nWndNo}};
    }
    void GetVolume(CPlayWndInfo* pane) override
    {
        calls << Call{QStringLiteral("GetVolume"), {pane->nWndNo}};
    }
    void StopAllSound() override { calls << Call{QStringLiteral("StopAllSound"), {}}; }
    void SendPtzCtrl(int code, int stop, int speed) override
    {
        calls << Call{QStringLiteral("SendPtzCtrl"), {code, stop, speed}};
    }
    bool SetVideoColor(int brightness, int contrast, int saturation, int hue) override
    {
        calls << Call{QStringLiteral("SetVideoColor"), {brightness, contrast, saturation, hue}};
        return true;
    }
    bool GetVideoColor(const CPlayWndInfo& pane) override
    {
        calls << Call{QStringLiteral("GetVideoColor"), {pane.nDevID, pane.nChannel}};
        return pane.nPlayStatus != 0;
    }
    void StartTalk(int devId, int encodeType) override
    {
        calls << Call{QStringLiteral("StartTalk"), {devId, encodeType}};
        CAppContext::GetInstance()->m_talkDevice = devId;
    }
    void StopTalk(int devId) override
    {
        calls << Call{QStringLiteral("StopTalk"), {devId}};
        CAppContext::GetInstance()->m_talkDevice = 0;
    }
    void GetChannelName(long devId) override { calls << Call{QStringLiteral("GetChannelName"), {devId}}; }
    void ShowRemoteConfigure(int devId) override
    {
        calls << Call{QStringLiteral("ShowRemoteConfigure"), {devId}};
    }
    void PostIoControl(long devId, int output, int type, int value) override
    {
        calls << Call{QStringLiteral("PostIoControl"), {devId, output, type, value}};
    }
};
} // namespace LiveTest
