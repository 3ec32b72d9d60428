// The live handle without the modules: what it posts for each operation, and what the answers
// and notifications do to the pane records, the data store, the index and the main window. The
// fixture keeps what the handle posts, what it shows the operator and the files it indexes.
#pragma once

#include "MediaTestEnv.h"
#include "app/CAppContext.h"
#include "app/CPlayWndInfo.h"
#include "core/CInitLanguage.h"
#include "data/CDataCenter.h"
#include "data/DataRecords.h"
#include "data/DeviceHold.h"
#include "device/CRealPlayHandle.h"
#include "device/IRealPlayUi.h"
#include "device/bus/AppMessage.h"
#include "tests/common/StoreFixture.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <utility>
#include <vector>

namespace RealPlayHandleTest
{
// What the handle asks of the main window.
struct UiCalls : IRealPlayUi
{
    std::vector<std::pair<int, QString>> messages;
    std::vector<AppMessage> operatorLog;
    std::vector<int> resets;
    int cleared = 0;
    int removedFromPlayback = 0;
    int alarmNotices = 0;
    std::vector<QString> notes;
    void ShowNote(const QString& text) override { notes.push_back(text); }
    void ClearDeviceAlarm(int, int) override { ++cleared; }
    void DelGroupDevFromPlayback(int, int, int) override { ++removedFromPlayback; }
    void InsertAlarmInfo(const AppMessage&) override { ++alarmNotices; }
    void SetWndMessage(int pane, int, const QString& text) override { messages.emplace_back(pane, text); }
    void InsertOperateInfo(const AppMessage& line) override { operatorLog.push_back(line); }
    void ResetWnd(int pane, int) override { resets.push_back(pane); }
    std::vector<std::tuple<int, int, int>> buttons; // pane, button, state
    void SetWndBtnState(int pane, int button, int state) override
    {
        buttons.emplace_back(pane, button, state);
    }
    std::vector<int> toolBarRefreshes; // panes whose state went to the live tool bar
    void FreshRtMonitor(int pane) override { toolBarRefreshes.push_back(pane); }
    void RefreshWndBtnStatus(CPlayWndInfo* pane) override
    {
        toolBarRefreshes.push_back(pane ? pane->nWndNo : -1);
    }
    std::vector<QString> warnings;
    void WarnOperator(const QString& key) override { warnings.push_back(key); }
    std::vector<std::pair<QString, QString>> textWarnings; // key, text
    void WarnOperatorText(const QString& key, const QString& text) override
    {
        textWarnings.emplace_back(key, text);
    }
    int reconnectTimers = 0;
    void StartReconnectTimer() override { ++reconnectTimers; }
};

// Loads a language whose record texts show what fills them (root: a folder for the language
// tree); unload it with CInitLanguage::ReleaseInstance.
inline bool LoadShowingLanguage(const QTemporaryDir& root)
{
    QDir(root.path()).mkpath(QStringLiteral("bin"));
    QDir(root.path()).mkpath(QStringLiteral("Language"));
    QFile language(root.filePath(QStringLiteral("Language/Test.ini")));
    if (!language.open(QIODevice::WriteOnly))
        return false;
    language.write("[Info]\nLanguage=Test\n[String]\nTip.Record write failed=write|%1|%2|%3\n"
                   "Tip.Record next file failed=next|%1|%2\nTip.Record disk full=full|%1|%2\n"
                   "Tip.Record device gone=gone|%1\nTip.Record resumed=resumed|%1\n"
                   "Tip.Record pane reused=reused|%1\nTip.Record resume failed=unresumed|%1|%2\n"
                   "Tip.Record not started=not started\nTip.Record start failed=no file in %1\n"
                   "Tip.The directory is not exist!=no folder\nTip.There is no enough disk space!=no room\n");
    language.close();
    QFile config(root.filePath(QStringLiteral("Config.ini")));
    if (!config.open(QIODevice::WriteOnly))
        return false;
    config.write("[Basic]\nLanguage=Test\n");
    config.close();
    CInitLanguage::GetInstance()->Init(root.filePath(QStringLiteral("bin")));
    return CInitLanguage::GetInstance()->LoadLanguage(config.fileName());
}
} // namespace RealPlayHandleTest

class RealPlayHandle : public ::testing::Test
{
protected:
    using UiCalls = RealPlayHandleTest::UiCalls;
    static constexpr int kGate = 5;
    static constexpr int kOther = 7;

    void SetUp() override
    {
        ASSERT_TRUE(StoreFixture::Load(QStringLiteral(VISTREL_TEST_FIXTURES "/media/users"), m_users.path()));
        store = CDataCenter::GetInstance();
        store->Settings().Storage.HandleRecordPath = m_users.path() + QStringLiteral("/rec");
        QDir().mkpath(store->Settings().Storage.HandleRecordPath);
        handle = std::make_unique<CRealPlayHandle>();
        handle->SetPoster([this](AppMessage& m) { posted.push_back(m); });
        handle->SetUi(&ui);
        handle->SetStorageHooks([this](const Record_File_Info& info) { indexed.push_back(info); },
                                [this](int which, quint64 reserveMiB, CRealPlayHandle::RoomAnswer answer)
                                {
                                    ++cleanups;
                                    cleanupWhich = which;
                                    cleanupReserveMiB = reserveMiB;
                                    cleanupAnswer = std::move(answer);
                                });
        ResetPanes();
    }
    void TearDown() override
    {
        ResetPanes();
        handle.reset();
        CDataCenter::ReleaseInstance();
    }
    static void ResetPanes()
    {
        for (int i = 0; i < CAppContext::kLivePaneCount; ++i)
            CAppContext::GetInstance()->LivePane(i)->Reset();
        for (int i = 0; i < CAppContext::kAlarmPaneCount; ++i)
            CAppContext::GetInstance()->AlarmPane(i)->Reset();
        CAppContext::GetInstance()->m_activeLivePane = 0;
    }
    void Online(int devId, int loginHandle)
    {
        DEVICE_INFO* dev = store->GetDevice(devId);
        ASSERT_NE(dev, nullptr);
        dev->LoginHandle = loginHandle;
        dev->Release();
        store->SetDeviceStatus(devId, loginHandle ? 2 : 0);
    }
    OpenChannelRecord RecordOf(int devId, int channel)
    {
        OpenChannelRecord rec;
        store->GetStringKeyedRecord(QStringLiteral("%1:%2").arg(devId).arg(channel), rec);
        return rec;
    }
    std::vector<AppMessage> Take()
    {
        auto out = posted;
        posted.clear();
        return out;
    }
    // The live module's note that the channel's file was closed for that reason.
    void FileClosed(int channel, int reason)
    {
        AppMessage m;
        m.nCode = UI_RECORD_FILE_CLOSED;
        m.nDeviceId = kGate;
        m.nParam1 = channel;
        m.nParam2 = reason;
        handle->OnDeviceMessage(m);
    }
    // A live pane that shows the device's channel for the purpose (1 live view, 3 a tour), and
    // records it when asked.
    CPlayWndInfo* ShowLive(int index, int devId, int channel, int purpose = 1, bool recording = false)
    {
        CPlayWndInfo* pane = CAppContext::GetInstance()->LivePane(index);
        pane->nPlayType = 1;
        pane->nPlayStatus = 1;
        pane->nOpenType = purpose;
        pane->nDevID = devId;
        pane->nChannel = channel;
        pane->bRecording = recording;
        if (recording)
            store->SetChannelRecording(QStringLiteral("%1:%2").arg(devId).arg(channel), true);
        return pane;
    }
    // The login module's note that the device, logged in with that handle, went away.
    void DeviceGone(int devId, int loginHandle)
    {
        store->SetDeviceStatus(devId, 0);
        AppMessage state;
        state.nCode = UI_DEVICE_STATE;
        state.nDeviceId = devId;
        state.nParam7 = loginHandle;
        handle->OnDeviceMessage(state);
    }
    // The live module's note that the pane's open of the Gate camera's channel succeeded.
    void VideoBack(int index, int channel, int purpose)
    {
        AppMessage opened;
        opened.nCode = UI_OPEN_VIDEO_RESULT;
        opened.nDeviceId = kGate;
        opened.nParam1 = channel;
        opened.nParam4 = index;
        opened.nParam7 = purpose;
        handle->OnDeviceMessage(opened);
    }
    // What the operator-log rows of a device begin with: its name in brackets.
    static QString RowOf(int devId)
    {
        DeviceHold hold(devId);
        return hold.dev ? QStringLiteral("[%1] ").arg(DeviceDisplayName(*hold.dev)) : QString();
    }
    // The operator-log rows the handle wrote.
    std::vector<QString> LogRows() const
    {
        std::vector<QString> rows;
        for (const AppMessage& line : ui.operatorLog)
            rows.push_back(QString::fromUtf8(line.szText1));
        return rows;
    }

    QTemporaryDir m_users;
    CDataCenter* store = nullptr;
    std::unique_ptr<CRealPlayHandle> handle;
    std::vector<AppMessage> posted;
    std::vector<Record_File_Info> indexed;
    int cleanups = 0;
    // Of the last clean-up asked: its drive, its room and its answer, held until the test gives it.
    int cleanupWhich = -1;
    quint64 cleanupReserveMiB = 0;
    CRealPlayHandle::RoomAnswer cleanupAnswer;
    UiCalls ui;
};
