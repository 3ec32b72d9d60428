// The live handle without the modules: what it posts for each operation, and what the answers
// and notifications do to the pane records, the data store, the index and the main window.
#include "CAppContext.h"
#include "CDataCenter.h"
#include "CInitLanguage.h"
#include "CPlayWndInfo.h"
#include "CRealPlayHandle.h"
#include "IRealPlayUi.h"
#include "MediaTestEnv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <ostream>
#include <tuple>

namespace
{
constexpr int kGate = 5;
constexpr int kOther = 7;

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

// A language whose texts show what fills them.
bool LoadShowingLanguage(const QTemporaryDir& root)
{
    QDir(root.path()).mkpath(QStringLiteral("bin"));
    QDir(root.path()).mkpath(QStringLiteral("Language"));
    QFile language(root.filePath(QStringLiteral("Language/Test.ini")));
    if (!language.open(QIODevice::WriteOnly))
        return false;
    language.write("[Info]\nLanguage=Test\n[String]\nTip.Record write failed=write|%1|%2\n"
                   "Tip.Record next file failed=next|%1|%2\nTip.Record disk full=full|%1|%2\n");
    language.close();
    QFile config(root.filePath(QStringLiteral("Config.ini")));
    if (!config.open(QIODevice::WriteOnly))
        return false;
    config.write("[Basic]\nLanguage=Test\n");
    config.close();
    CInitLanguage::GetInstance()->Init(root.filePath(QStringLiteral("bin")));
    return CInitLanguage::GetInstance()->LoadLanguage(config.fileName());
}
} // namespace

class RealPlayHandle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(CopyTree(QStringLiteral(VISTREL_TEST_FIXTURES "/media/users"), m_users.path()));
        store = CDataCenter::GetInstance();
        store->SetUserRoot(m_users.path());
        ASSERT_TRUE(store->SetCurrentUser(QStringLiteral("admin")));
        store->LoadAll();
        store->Settings().Storage.HandleRecordPath = m_users.path() + QStringLiteral("/rec");
        QDir().mkpath(store->Settings().Storage.HandleRecordPath);
        handle = std::make_unique<CRealPlayHandle>();
        handle->SetPoster([this](AppMessage& m) { posted.push_back(m); });
        handle->SetUi(&ui);
        handle->SetStorageHooks([this](const Record_File_Info& info) { indexed.push_back(info); },
                                [this](bool) { ++cleanups; });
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

    QTemporaryDir m_users;
    CDataCenter* store = nullptr;
    std::unique_ptr<CRealPlayHandle> handle;
    std::vector<AppMessage> posted;
    std::vector<Record_File_Info> indexed;
    int cleanups = 0;
    UiCalls ui;
};

// A device that is not logged in is logged in first; the open waits for the answer and is
// replayed by it (also by answer 1, "already online"); a refused login drops it and is logged.
TEST_F(RealPlayHandle, OpenOfAnOfflineDeviceWaitsForItsLogin)
{
    handle->OpenVideo(kGate, 1, 2, 4, 1, 1);
    auto sent = Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].nCode, MSG_LOGIN_DEVICE);
    EXPECT_EQ(sent[0].nParam1, 0);
    EXPECT_EQ(CAppContext::GetInstance()->LivePane(4)->nPlayType, 0) << "the pane stays untouched";
    AppMessage stored;
    ASSERT_EQ(handle->TakePendingOpen(sent[0].nSaveKey, stored), 0);
    EXPECT_EQ(stored.nCode, MSG_OPEN_VIDEO);
    EXPECT_EQ(stored.nParam8, 4);
    const int key = handle->AddPendingOpen(stored);
    AppMessage login = sent[0];
    login.nSaveKey = key;

    Online(kGate, 77);
    AppMessage answer = login;
    answer.nResult = 1;
    handle->OnResponse(login, answer);
    sent = Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].nCode, MSG_OPEN_VIDEO);
    EXPECT_EQ(sent[0].nParam1, 1);
    EXPECT_EQ(sent[0].nParam2, 2);
    EXPECT_EQ(CAppContext::GetInstance()->LivePane(4)->nPlayType, 1);
    EXPECT_EQ(handle->PendingOpenCount(), 0u);
    EXPECT_TRUE(ui.operatorLog.empty()) << "answer 1: the device was online already, nothing to log";

    // A refused login of a tour open is quiet; of a live-view open it is logged.
    Online(kGate, 0);
    for (int quiet : {1, 0})
    {
        AppMessage request = login;
        request.nParam1 = quiet;
        request.nSaveKey = handle->AddPendingOpen(stored);
        AppMessage refused = request;
        refused.nResult = -1;
        ui.operatorLog.clear();
        handle->OnResponse(request, refused);
        EXPECT_TRUE(Take().empty());
        EXPECT_EQ(handle->PendingOpenCount(), 0u);
        ASSERT_EQ(ui.operatorLog.size(), quiet ? 0u : 1u);
        if (!quiet)
        {
            EXPECT_TRUE(QString::fromUtf8(ui.operatorLog[0].szText1)
                            .startsWith(QStringLiteral("[Gate: north/east]")));
        }
    }
}

// A channel opened for the live view is not sent again while that open is unanswered, nor once
// it runs with the same stream; the pop-up is sent.
TEST_F(RealPlayHandle, RepeatedOpensOfAChannel)
{
    Online(kGate, 77);
    handle->OpenVideo(kGate, 0, 1, 0, 1, 1);
    ASSERT_EQ(Take().size(), 1u);
    EXPECT_EQ(RecordOf(kGate, 0).Word[3], 0);
    handle->OpenVideo(kGate, 0, 1, 1, 1, 1);
    EXPECT_TRUE(Take().empty()) << "the first live-view open is still unanswered";
    handle->OpenVideo(kGate, 0, 1, 2, 2, 1);
    EXPECT_EQ(Take().size(), 1u) << "the alarm pop-up is sent";

    store->SetStringKeyedRecord(QStringLiteral("5:0"), OpenChannelRecord(1, 1, 3, 1, 1, 1));
    handle->OpenVideo(kGate, 0, 1, 3, 1, 1);
    EXPECT_TRUE(Take().empty()) << "already open with the same stream";
    handle->OpenVideo(kGate, 0, 2, 3, 1, 1);
    EXPECT_EQ(Take().size(), 1u) << "another stream is sent";

    // Offline but logged in, or disconnected: nothing.
    store->SetDeviceStatus(kGate, 3);
    handle->OpenVideo(kGate, 1, 1, 5, 1, 1);
    EXPECT_TRUE(Take().empty());
    handle->OpenVideo(99, 1, 1, 5, 1, 1);
    EXPECT_TRUE(Take().empty());
}

// The device tree asks whether a channel is open: not while the close of its last pane is on its
// way to the live module (the record still says open then), again once another pane shows it.
TEST_F(RealPlayHandle, ChannelWhoseLastPaneCloseIsUnansweredIsNotOpen)
{
    Online(kGate, 77);
    handle->OpenVideo(kGate, 0, 2, 1, 1, 1);
    ASSERT_EQ(Take().size(), 1u);
    store->SetStringKeyedRecord(QStringLiteral("5:0"), OpenChannelRecord(1, 2, 1, 1, 1, 1));
    OpenChannelRecord rec;
    EXPECT_TRUE(handle->ChannelOpen(kGate, 0, rec));
    EXPECT_EQ(rec.Word[1], 2);
    EXPECT_FALSE(handle->ChannelOpen(kGate, 1, rec)) << "no record";
    EXPECT_EQ(rec, OpenChannelRecord());

    handle->CloseVideoByWnd(1, 1);
    ASSERT_EQ(Take().size(), 1u);
    EXPECT_FALSE(handle->ChannelOpen(kGate, 0, rec)) << "its stream is going away";
    EXPECT_EQ(rec.Word[1], 2) << "the record is still handed back";

    handle->OpenVideo(kGate, 0, 2, 3, 1, 1);
    ASSERT_EQ(Take().size(), 1u) << "the open is sent behind the close";
    store->SetStringKeyedRecord(QStringLiteral("5:0"), OpenChannelRecord(1, 2, 1, 1, 1, 1));
    EXPECT_TRUE(handle->ChannelOpen(kGate, 0, rec)) << "a pane shows it again";
}

TEST_F(RealPlayHandle, StreamFollowsTheLayoutOnlyWhenAskedTo)
{
    Online(kGate, 77);
    CPlayWndInfo* pane = CAppContext::GetInstance()->LivePane(0);
    pane->nPlayType = 1;
    pane->nDevID = kGate;
    pane->nChannel = 0;
    CAppContext::GetInstance()->m_showMode = 1;
    store->SetStringKeyedRecord(QStringLiteral("5:0"), OpenChannelRecord(1, 2, 1, 1, 0, 1));
    handle->CheckStreamType(0);
    EXPECT_TRUE(Take().empty()) << "opened with follows-layout 0";
    store->SetStringKeyedRecord(QStringLiteral("5:0"), OpenChannelRecord(1, 2, 1, 1, 1, 1));
    handle->CheckStreamType(0);
    const auto sent = Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].nCode, MSG_SWITCH_STREAM);
    EXPECT_EQ(RecordOf(kGate, 0).Word[5], 0);
    handle->CheckStreamType(0);
    EXPECT_TRUE(Take().empty()) << "the switch is not answered yet";
    CAppContext::GetInstance()->m_showMode = 0;
}

struct PtzCase
{
    int pad;
    int stop;
    int speed;
    int state;
    int code; // 0: nothing posted
    int p2;
    int p3;
    int p8;
};

class RealPlayHandlePtz : public RealPlayHandle, public ::testing::WithParamInterface<PtzCase>
{
};

TEST_P(RealPlayHandlePtz, PadCodesBecomeRequests)
{
    const PtzCase c = GetParam();
    CPlayWndInfo* pane = CAppContext::GetInstance()->LivePane(0);
    pane->nPlayType = 1;
    pane->nDevID = kGate;
    pane->nChannel = 2;
    CAppContext::GetInstance()->m_ptzPreset = 6;
    CAppContext::GetInstance()->m_ptzCruise = 3;
    ChannelPtzParams ptz;
    ptz.Activity = c.state;
    store->SetChannelPtzParams(QStringLiteral("5:2"), ptz);
    handle->SendPtzCtrl(c.pad, c.stop, c.speed);
    const auto sent = Take();
    if (c.code == 0)
    {
        EXPECT_TRUE(sent.empty());
        return;
    }
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].nCode, c.code);
    EXPECT_EQ(sent[0].nDeviceId, kGate);
    EXPECT_EQ(sent[0].nParam1, 2);
    EXPECT_EQ(sent[0].nParam2, c.p2);
    EXPECT_EQ(sent[0].nParam3, c.p3);
    EXPECT_EQ(sent[0].nParam8, c.p8);
}

INSTANTIATE_TEST_SUITE_P(
    Pad, RealPlayHandlePtz,
    ::testing::Values(
        PtzCase{0, 0, 5, 0, MSG_PTZ_DIRECTION, 0, 5, 0}, PtzCase{34, 1, 0, 0, MSG_PTZ_DIRECTION, 34, 8, 1},
        PtzCase{7, 0, 3, 0, MSG_PTZ_COMMAND, 7, 3, 0}, PtzCase{11, 1, 0, 0, 0, 0, 0, 0},
        PtzCase{11, 0, 0, 0, MSG_PTZ_SEQUENCE, 11, 6, 0}, PtzCase{14, 1, 0, 0, MSG_PTZ_SEQUENCE, 14, 3, 1},
        PtzCase{40, 0, 0, 4, MSG_PTZ_SEQUENCE, 41, 0, 0}, PtzCase{44, 0, 0, 1, MSG_PTZ_SEQUENCE, 45, 1, 0},
        PtzCase{48, 0, 0, 0, MSG_PTZ_SEQUENCE, 48, 1, 0}, PtzCase{16, 1, 0, 0, MSG_PTZ_SEQUENCE, 54, 2, 0},
        PtzCase{10, 0, 0, 0, 0, 0, 0, 0}, PtzCase{55, 0, 0, 0, 0, 0, 0, 0}));

TEST_F(RealPlayHandle, RecordingStartsAreCheckedAndToggled)
{
    CPlayWndInfo* pane = CAppContext::GetInstance()->LivePane(3);
    pane->nPlayType = 1;
    pane->nDevID = kGate;
    pane->nChannel = 1;
    store->Settings().Storage.RecordType = 1;
    EXPECT_EQ(handle->StartRecord(3), 0);
    auto sent = Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].nCode, MSG_START_RECORD);
    EXPECT_EQ(sent[0].nParam2, 1);
    EXPECT_EQ(sent[0].nSaveKey, 3);
    // The answer lights the pane's recording mark once the channel records, and puts it out after.
    store->SetChannelRecording(QStringLiteral("5:1"), true);
    AppMessage done;
    handle->OnResponse(sent[0], done);
    ASSERT_EQ(ui.buttons.size(), 1u);
    EXPECT_EQ(ui.buttons[0], std::make_tuple(3, int(CRealPlayHandle::kRecordButton), 1));
    store->SetChannelRecording(QStringLiteral("5:1"), false);
    handle->OnResponse(sent[0], done);
    EXPECT_EQ(ui.buttons.back(), std::make_tuple(3, int(CRealPlayHandle::kRecordButton), 0));

    store->SetChannelRecording(QStringLiteral("5:1"), true);
    EXPECT_EQ(handle->StartRecord(3), 0);
    sent = Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].nCode, MSG_STOP_RECORD) << "the record button toggles";
    EXPECT_EQ(handle->StartRecord(9), 0) << "a pane that is not open";
    EXPECT_TRUE(Take().empty());

    store->SetChannelRecording(QStringLiteral("5:1"), false);
    store->Settings().Storage.HandleRecordPath.clear();
    EXPECT_EQ(handle->StartRecordAll(), CRealPlayHandle::kRecordNoFolder);
    EXPECT_TRUE(Take().empty());
}

// A recording that could not start: when the live module names the folder the file could not be
// made in, the operator is told with that folder; any other refusal says nothing.
TEST_F(RealPlayHandle, RecordStartThatCouldNotMakeItsFileTellsTheOperator)
{
    CPlayWndInfo* pane = CAppContext::GetInstance()->LivePane(3);
    pane->nPlayType = 1;
    pane->nDevID = kGate;
    pane->nChannel = 1;
    EXPECT_EQ(handle->StartRecord(3), 0);
    const auto sent = Take();
    ASSERT_EQ(sent.size(), 1u);
    AppMessage refused = sent[0];
    refused.nKind = MSG_KIND_RESPONSE;
    refused.nResult = -1;
    handle->OnResponse(sent[0], refused);
    EXPECT_TRUE(ui.textWarnings.empty()) << "a refusal that names no folder";

    strcpy(refused.szText2, "/srv/plain/rec");
    handle->OnResponse(sent[0], refused);
    ASSERT_EQ(ui.textWarnings.size(), 1u);
    EXPECT_EQ(ui.textWarnings[0].first, QStringLiteral("Tip.Record start failed"));
    EXPECT_FALSE(pane->bRecording);
    EXPECT_EQ(ui.buttons.back(), std::make_tuple(3, int(CRealPlayHandle::kRecordButton), 0));
}

// A record file that stopped because it could not be written, or after which no next file could
// be made, ends the recording like any stop (mark out, flag cleared, file indexed) and tells the
// operator which file and, for a next file, which folder; other stops tell nothing. A closed file
// that lay outside the folder the next file could not be made in comes with its whole path.
TEST_F(RealPlayHandle, RecordingStoppedByAFailedFileTellsTheOperator)
{
    struct Case
    {
        int reason;
        int error;
        bool closedElsewhere;
        const char* warning; // text key, or none
    };
    const Case cases[] = {
        {0, 0, false, nullptr},
        {2, 0, false, nullptr},
        {CRealPlayHandle::kRecordWriteFailed, EFBIG, false, "Tip.Record write failed"},
        {CRealPlayHandle::kRecordNextFileFailed, 0, false, "Tip.Record next file failed"},
        {CRealPlayHandle::kRecordNextFileFailed, 0, true, "Tip.Record next file failed"},
    };
    QTemporaryDir languageRoot;
    ASSERT_TRUE(LoadShowingLanguage(languageRoot));
    const auto unload = qScopeGuard([] { CInitLanguage::ReleaseInstance(); });

    CPlayWndInfo* pane = CAppContext::GetInstance()->LivePane(2);
    pane->nPlayType = 1;
    pane->nDevID = kGate;
    pane->nChannel = 0;
    const QString folder = store->Settings().Storage.HandleRecordPath;
    const QString blocked = QStringLiteral("/srv/plain/rec");
    int row = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(row);
        pane->bRecording = true;
        store->SetChannelRecording(QStringLiteral("5:0"), true);
        const QString name = QStringLiteral("01_Gate_1_%1.h264").arg(row++);
        const QString path = folder + QLatin1Char('/') + name;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
        f.close();
        AppMessage m;
        m.nCode = UI_RECORD_FILE_CLOSED;
        m.nDeviceId = kGate;
        m.nParam2 = c.reason;
        m.nParam3 = c.error;
        strcpy(m.szText1, (c.closedElsewhere ? path : name).toUtf8().constData());
        strcpy(m.szText2, (c.closedElsewhere ? blocked : folder).toUtf8().constData());
        indexed.clear();
        ui.textWarnings.clear();
        handle->OnDeviceMessage(m);
        EXPECT_FALSE(pane->bRecording);
        EXPECT_FALSE(store->IsChannelRecording(QStringLiteral("5:0")));
        EXPECT_EQ(ui.buttons.back(), std::make_tuple(2, int(CRealPlayHandle::kRecordButton), 0));
        ASSERT_EQ(indexed.size(), 1u);
        EXPECT_EQ(QString::fromUtf8(indexed[0].fileName), path);
        EXPECT_EQ(indexed[0].fileSize, 4);
        if (!c.warning)
        {
            EXPECT_TRUE(ui.textWarnings.empty());
            continue;
        }
        ASSERT_EQ(ui.textWarnings.size(), 1u);
        EXPECT_EQ(ui.textWarnings[0].first, QString::fromLatin1(c.warning));
        const QString expected =
            c.reason == CRealPlayHandle::kRecordWriteFailed
                ? QStringLiteral("write|%1|%2").arg(path, qt_error_string(EFBIG))
                : QStringLiteral("next|%1|%2").arg(name, c.closedElsewhere ? blocked : folder);
        EXPECT_EQ(ui.textWarnings[0].second, expected);
    }
}

// A full disk ends every recording at once. Each file is settled as any stop (mark out, flag
// cleared, file indexed), and the operator is told once for the whole burst, with the folder and the
// number of channels, in a box and in the operator log; also when the last file's device is gone.
TEST_F(RealPlayHandle, FullDiskIsToldOnceForEveryRecordingItEnded)
{
    QTemporaryDir languageRoot;
    ASSERT_TRUE(LoadShowingLanguage(languageRoot));
    const auto unload = qScopeGuard([] { CInitLanguage::ReleaseInstance(); });
    const QString folder = store->Settings().Storage.HandleRecordPath;
    for (const int lastDevice : {kGate, 999})
    {
        SCOPED_TRACE(lastDevice);
        const int devices[] = {kGate, kGate, kGate, lastDevice};
        const int count = int(std::size(devices));
        for (int channel = 0; channel < count; ++channel)
        {
            CPlayWndInfo* pane = CAppContext::GetInstance()->LivePane(channel);
            pane->nPlayType = 1;
            pane->nDevID = devices[channel];
            pane->nChannel = channel;
            pane->bRecording = true;
            store->SetChannelRecording(QStringLiteral("%1:%2").arg(devices[channel]).arg(channel), true);
        }
        indexed.clear();
        ui.textWarnings.clear();
        ui.operatorLog.clear();
        for (int channel = 0; channel < count; ++channel)
        {
            const QString name = QStringLiteral("01_Gate_%1_full.h264").arg(channel + 1);
            QFile f(folder + QLatin1Char('/') + name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(4096, 'x'));
            f.close();
            AppMessage m;
            m.nCode = UI_RECORD_FILE_CLOSED;
            m.nDeviceId = devices[channel];
            m.nParam1 = channel;
            m.nParam2 = CRealPlayHandle::kRecordDiskFull;
            m.nParam3 = channel + 1 == count ? count : 0;
            strcpy(m.szText1, name.toUtf8().constData());
            strcpy(m.szText2, folder.toUtf8().constData());
            handle->OnDeviceMessage(m);
            if (channel + 1 < count)
            {
                EXPECT_TRUE(ui.textWarnings.empty()) << "not once per channel";
                EXPECT_TRUE(ui.operatorLog.empty());
            }
        }
        EXPECT_EQ(indexed.size(), lastDevice == kGate ? 4u : 3u);
        for (int channel = 0; channel < 3; ++channel)
        {
            EXPECT_FALSE(CAppContext::GetInstance()->LivePane(channel)->bRecording);
            EXPECT_FALSE(store->IsChannelRecording(QStringLiteral("5:%1").arg(channel)));
        }
        const QString told = QStringLiteral("full|%1|4").arg(QDir::toNativeSeparators(folder));
        ASSERT_EQ(ui.textWarnings.size(), 1u);
        EXPECT_EQ(ui.textWarnings[0], std::make_pair(QStringLiteral("Tip.Record disk full"), told));
        ASSERT_EQ(ui.operatorLog.size(), 1u);
        EXPECT_EQ(ui.operatorLog[0].nParam2, 10);
        EXPECT_GT(ui.operatorLog[0].nParam7, 0);
        EXPECT_EQ(QString::fromUtf8(ui.operatorLog[0].szText1), told);
        ResetPanes();
    }
}

// Closed record files: small ones are deleted, others indexed; a rotation keeps the button lit.
TEST_F(RealPlayHandle, ClosedRecordFilesAreIndexedOrDeleted)
{
    CPlayWndInfo* pane = CAppContext::GetInstance()->LivePane(2);
    pane->nPlayType = 1;
    pane->nDevID = kGate;
    pane->nChannel = 0;
    const QString folder = store->Settings().Storage.HandleRecordPath;
    struct Case
    {
        int size;
        int reason;
        bool kept;
    } cases[] = {{1024, 0, false}, {1025, 1, true}, {4096, 3, true}};
    for (const Case& c : cases)
    {
        const QString name = QStringLiteral("01_Gate_1_%1.h264").arg(c.size);
        QFile f(folder + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(c.size, 'x'));
        f.close();
        AppMessage m;
        m.nCode = UI_RECORD_FILE_CLOSED;
        m.nDeviceId = kGate;
        m.nParam2 = c.reason;
        m.nParam7 = 100;
        m.nParam8 = 200;
        strcpy(m.szText1, name.toUtf8().constData());
        strcpy(m.szText2, folder.toUtf8().constData());
        indexed.clear();
        handle->OnDeviceMessage(m);
        EXPECT_EQ(QFile::exists(f.fileName()), c.kept) << c.size;
        ASSERT_EQ(indexed.size(), c.kept ? 1u : 0u) << c.size;
        if (c.kept)
        {
            EXPECT_EQ(indexed[0].fileSize, c.size / 1024);
            EXPECT_EQ(indexed[0].recordType, 4);
            EXPECT_EQ(indexed[0].startTime, 100);
            EXPECT_EQ(indexed[0].endTime, 200);
        }
        EXPECT_EQ(store->IsChannelRecording(QStringLiteral("5:0")), c.reason == 1);
        EXPECT_EQ(pane->bRecording, c.reason == 1);
    }

    // Snapshots: alarm kinds 15 and 16 are indexed as 11.
    QFile picture(folder + QStringLiteral("/snap.jpg"));
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    picture.write("jpg");
    picture.close();
    AppMessage shot;
    shot.nCode = UI_SNAPSHOT_RESULT;
    shot.nDeviceId = kGate;
    shot.nParam2 = 16;
    shot.nParam7 = 300;
    strcpy(shot.szText1, picture.fileName().toUtf8().constData());
    indexed.clear();
    handle->OnDeviceMessage(shot);
    ASSERT_EQ(indexed.size(), 1u);
    EXPECT_EQ(indexed[0].picture, 1);
    EXPECT_EQ(indexed[0].recordType, 11);
    EXPECT_TRUE(ui.notes.empty()) << "an alarm's snapshot is not announced";
    // The operator's own snapshot is indexed and announced with its file's path.
    shot.nParam2 = CRealPlayHandle::kOperatorSnapshot;
    handle->OnDeviceMessage(shot);
    ASSERT_EQ(indexed.size(), 2u);
    EXPECT_EQ(ui.notes, std::vector<QString>{picture.fileName()});
    indexed.resize(1);
    shot.nResult = -1;
    handle->OnDeviceMessage(shot);
    EXPECT_EQ(indexed.size(), 1u) << "a failed snapshot is not indexed";
    EXPECT_EQ(ui.notes.size(), 1u) << "nor announced";
    // One that found no room, the operator's or an alarm's, is told as a full disk.
    for (const int reason : {CRealPlayHandle::kOperatorSnapshot, 12})
    {
        ui.notes.clear();
        shot.nResult = CRealPlayHandle::kSnapshotDiskFull;
        shot.nParam2 = reason;
        handle->OnDeviceMessage(shot);
        EXPECT_EQ(indexed.size(), 1u);
        EXPECT_EQ(ui.notes, std::vector<QString>{CInitLanguage::GetInstance()->GetText(
                                QStringLiteral("Tip.Capture error:Disk full!"))})
            << reason;
    }

    AppMessage low;
    low.nCode = UI_RECORD_DISK_LOW;
    handle->OnDeviceMessage(low);
    EXPECT_EQ(cleanups, 1);
}

namespace
{
// How the handle finds the closed file when it looks.
enum class Sight
{
    Visible,
    FolderMovedAway,    // the folder's path leads nowhere
    FolderReplaced,     // a plain file stands where the folder was
    FolderDeniesAccess, // the folder is there, but this user may not look into it
    FileGone,           // the folder is there and can be read, without the file
};

struct SightCase
{
    const char* name;
    Sight sight;
    qint64 fileBytes;     // what the file on the disk holds
    qint64 reportedBytes; // what the notification says was written (kRecordBytesUnknown: nothing)
    qint64 indexedKiB;    // -1: no index row
    bool kept;            // the file is there once the folder is back
};

constexpr qint64 kGiB = qint64(1) << 30;

const SightCase kSightCases[] = {
    {"VisibleFileIndexedWithItsOwnSize", Sight::Visible, 4096, 545156, 4, true},
    {"VisibleSmallFileRemoved", Sight::Visible, 1024, 545156, -1, false},
    {"FileBehindAMovedFolderIndexedWithTheReportedSize", Sight::FolderMovedAway, 4096, 545156, 532, true},
    {"FileBehindAReplacedFolderIndexedWithTheReportedSize", Sight::FolderReplaced, 4096, 545156, 532, true},
    {"FileBehindAFolderThatDeniesAccessIndexedWithTheReportedSize", Sight::FolderDeniesAccess, 4096, 545156,
     532, true},
    // Both words of the size count, the low one with its top bit set.
    {"HiddenFileOfSixAndAHalfGiBKeepsItsSize", Sight::FolderMovedAway, 4096, 6 * kGiB + kGiB / 2 + 2048,
     6 * 1024 * 1024 + 512 * 1024 + 2, true},
    {"HiddenFileWithTooFewBytesNeitherIndexedNorRemoved", Sight::FolderMovedAway, 4096,
     CRealPlayHandle::kSmallestKeptRecordBytes - 1, -1, true},
    {"HiddenFileOfUnknownSizeNeitherIndexedNorRemoved", Sight::FolderMovedAway, 4096, kRecordBytesUnknown, -1,
     true},
    {"FileGoneFromAReadableFolderNotIndexed", Sight::FileGone, 4096, 545156, -1, false},
};

void PrintTo(const SightCase& c, std::ostream* os)
{
    *os << c.name;
}
} // namespace

class RealPlayHandleClosedFile : public RealPlayHandle, public ::testing::WithParamInterface<SightCase>
{
};

// A closed recording is indexed with its own size when the handle can see it, small ones removed as
// before; one it cannot see because of its folder is indexed with the size the live module reports,
// when that is known and large enough, and is never removed; one missing from a folder that can be
// read is gone, and gets no row.
TEST_P(RealPlayHandleClosedFile, IndexedWithTheSizeItCanBeSeenOrWasWrittenWith)
{
    const SightCase& c = GetParam();
    const QString folder = store->Settings().Storage.HandleRecordPath;
    const QString away = folder + QStringLiteral(".away");
    const QString name = QStringLiteral("01_Gate_1_20240105_093015.h264");
    const QString path = folder + QLatin1Char('/') + name;
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(int(c.fileBytes), 'x'));
    f.close();

    const auto bringBack = [&]
    {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (QFileInfo(away).isDir())
        {
            QFile::remove(folder);
            QDir().rename(away, folder);
        }
    };
    const auto restore = qScopeGuard(bringBack);
    switch (c.sight)
    {
    case Sight::Visible:
        break;
    case Sight::FolderMovedAway:
        ASSERT_TRUE(QDir().rename(folder, away));
        break;
    case Sight::FolderReplaced:
    {
        ASSERT_TRUE(QDir().rename(folder, away));
        QFile plain(folder);
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
        break;
    }
    case Sight::FolderDeniesAccess:
        ASSERT_TRUE(QFile::setPermissions(folder, QFile::Permissions()));
        if (QFileInfo::exists(path))
            GTEST_SKIP() << "this user (root) sees into a folder that denies access, so the file is not "
                            "hidden from it";
        break;
    case Sight::FileGone:
        ASSERT_TRUE(QFile::remove(path));
        break;
    }

    AppMessage m;
    m.nCode = UI_RECORD_FILE_CLOSED;
    m.nDeviceId = kGate;
    m.nParam2 = 0;
    m.nParam7 = 100;
    m.nParam8 = 200;
    SetClosedRecordBytes(m, c.reportedBytes);
    strcpy(m.szText1, name.toUtf8().constData());
    strcpy(m.szText2, folder.toUtf8().constData());
    handle->OnDeviceMessage(m);
    bringBack();

    if (c.indexedKiB < 0)
        EXPECT_TRUE(indexed.empty());
    else
    {
        ASSERT_EQ(indexed.size(), 1u);
        EXPECT_EQ(QString::fromUtf8(indexed[0].fileName), path);
        EXPECT_EQ(indexed[0].fileSize, c.indexedKiB);
        EXPECT_EQ(indexed[0].recordType, 4);
        EXPECT_EQ(indexed[0].startTime, 100);
        EXPECT_EQ(indexed[0].endTime, 200);
    }
    EXPECT_EQ(QFile::exists(path), c.kept);
}

INSTANTIATE_TEST_SUITE_P(Sights, RealPlayHandleClosedFile, ::testing::ValuesIn(kSightCases),
                         [](const ::testing::TestParamInfo<SightCase>& info) { return info.param.name; });

TEST_F(RealPlayHandle, OpenResultsForPanesThatMovedOnOrCollide)
{
    CPlayWndInfo* pane = CAppContext::GetInstance()->LivePane(1);
    pane->nPlayType = 1;
    pane->nDevID = kOther;
    pane->nChannel = 3;
    AppMessage result;
    result.nCode = UI_OPEN_VIDEO_RESULT;
    result.nDeviceId = kGate;
    result.nParam1 = 0;
    result.nParam4 = 1;
    result.nParam7 = 1;
    handle->OnDeviceMessage(result);
    auto sent = Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].nCode, MSG_CLOSE_VIDEO_BY_WND) << "the late stream is closed for that pane";
    EXPECT_EQ(pane->nDevID, kOther) << "the pane keeps its new channel";

    // -14 with the same source already in another live pane empties this pane.
    for (int i : {1, 6})
    {
        CPlayWndInfo* p = CAppContext::GetInstance()->LivePane(i);
        p->nPlayType = 1;
        p->nDevID = kGate;
        p->nChannel = 0;
        p->nRealPlayType = 1;
    }
    result.nParam2 = -14;
    handle->OnDeviceMessage(result);
    EXPECT_EQ(pane->nPlayType, 0);
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_EQ(ui.messages.back(), std::make_pair(1, QStringLiteral("Tip.Camera Is Opened")));

    // Another failure keeps a pane that waits for its device to come back.
    CPlayWndInfo* waiting = CAppContext::GetInstance()->LivePane(6);
    waiting->bReopen = true;
    result.nParam4 = 6;
    result.nParam2 = -3;
    handle->OnDeviceMessage(result);
    EXPECT_EQ(waiting->nPlayType, 1);
}

TEST_F(RealPlayHandle, RemovedDeviceIsLoggedOutWithOrWithoutPanes)
{
    handle->OnDeviceRemoved(kGate, 77, 1);
    auto sent = Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].nCode, MSG_LOGOUT_DEVICE);
    EXPECT_EQ(sent[0].nParam7, 77);
    EXPECT_EQ(sent[0].nParam2, 1);

    CPlayWndInfo* pane = CAppContext::GetInstance()->AlarmPane(2);
    pane->nPlayType = 1;
    pane->nDevID = kGate;
    handle->OnDeviceRemoved(kGate, 77, 1);
    sent = Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].nCode, MSG_CLOSE_DEVICE_VIDEO);
    EXPECT_EQ(sent[0].nParam1, 1);
    EXPECT_EQ(pane->nPlayType, 0);

    // Its answer logs the device out; a failed answer does not.
    AppMessage answer = sent[0];
    answer.nResult = -1;
    handle->OnResponse(sent[0], answer);
    EXPECT_TRUE(Take().empty());
    answer.nResult = 0;
    handle->OnResponse(sent[0], answer);
    sent = Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].nCode, MSG_LOGOUT_DEVICE);
}

// A lost connection logs the lost handle out, drops the device's streams, marks its live-view panes
// for a reconnect and raises a notice; a device that is merely offline only updates the pages.
TEST_F(RealPlayHandle, DeviceStateChanges)
{
    CPlayWndInfo* pane = CAppContext::GetInstance()->LivePane(7);
    pane->nPlayType = 1;
    pane->nOpenType = 1;
    pane->nDevID = kGate;
    AppMessage state;
    state.nCode = UI_DEVICE_STATE;
    state.nDeviceId = kGate;
    state.nParam7 = 0;
    store->SetDeviceStatus(kGate, 0);
    handle->OnDeviceMessage(state);
    EXPECT_TRUE(Take().empty()) << "no handle was lost";
    EXPECT_EQ(ui.cleared, 1);
    EXPECT_EQ(ui.removedFromPlayback, 1);
    EXPECT_EQ(ui.alarmNotices, 0);
    EXPECT_FALSE(pane->bReopen);

    state.nParam7 = 77;
    handle->OnDeviceMessage(state);
    const auto sent = Take();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].nCode, MSG_LOGOUT_DEVICE);
    EXPECT_EQ(sent[0].nParam7, 77);
    EXPECT_EQ(sent[0].nParam2, 15);
    EXPECT_EQ(sent[1].nCode, MSG_DEVICE_GONE);
    EXPECT_TRUE(pane->bReopen);
    EXPECT_EQ(ui.alarmNotices, 1);
}

// A failed stream switch and a channel event empty every pane of the channel with their text.
TEST_F(RealPlayHandle, FailedSwitchAndChannelEventsEmptyThePanes)
{
    for (int i : {2, 3})
    {
        CPlayWndInfo* p = CAppContext::GetInstance()->LivePane(i);
        p->nPlayType = 1;
        p->nDevID = kGate;
        p->nChannel = 1;
    }
    CPlayWndInfo* alarm = CAppContext::GetInstance()->AlarmPane(0);
    alarm->nPlayType = 1;
    alarm->nDevID = kGate;
    alarm->nChannel = 1;
    AppMessage request;
    request.nCode = MSG_SWITCH_STREAM;
    request.nDeviceId = kGate;
    request.nParam1 = 1;
    request.nParam2 = 2;
    AppMessage answer = request;
    answer.nResult = -5;
    handle->OnResponse(request, answer);
    EXPECT_EQ(CAppContext::GetInstance()->LivePane(2)->nPlayType, 0);
    EXPECT_EQ(CAppContext::GetInstance()->LivePane(3)->nPlayType, 0);
    EXPECT_EQ(alarm->nPlayType, 0);
    ASSERT_EQ(ui.messages.size(), 3u);
    EXPECT_EQ(ui.messages[0].second, QStringLiteral("Tip.Network time out"));

    CPlayWndInfo* again = CAppContext::GetInstance()->LivePane(4);
    again->nPlayType = 1;
    again->nDevID = kGate;
    again->nChannel = 2;
    AppMessage event;
    event.nCode = UI_CHANNEL_EVENT;
    event.nDeviceId = kGate;
    event.nParam7 = 2;
    event.nParam2 = -1;
    handle->OnDeviceMessage(event);
    EXPECT_EQ(again->nPlayType, 0);
    EXPECT_EQ(ui.messages.back(), std::make_pair(4, QStringLiteral("Tip.Rtsp error!")));
}

// The live tool bar shows the active live pane: an alarm pane whose number equals it never
// reaches the tool bar, neither when it opens nor when it is emptied.
TEST_F(RealPlayHandle, AlarmPanesNeverRefreshTheLiveToolBar)
{
    CAppContext::GetInstance()->m_activeLivePane = 0;
    CPlayWndInfo* alarm = CAppContext::GetInstance()->AlarmPane(0);
    alarm->nPlayType = 1;
    alarm->nOpenType = 2;
    alarm->nDevID = kGate;
    alarm->nChannel = 1;
    CPlayWndInfo* live = CAppContext::GetInstance()->LivePane(3);
    live->nPlayType = 1;
    live->nDevID = kGate;
    live->nChannel = 1;
    AppMessage opened;
    opened.nCode = UI_OPEN_VIDEO_RESULT;
    opened.nDeviceId = kGate;
    opened.nParam1 = 1;
    opened.nParam4 = 0; // pane 0 of the pop-up
    opened.nParam7 = 2; // alarm purpose
    handle->OnDeviceMessage(opened);
    EXPECT_TRUE(ui.toolBarRefreshes.empty());

    AppMessage event;
    event.nCode = UI_CHANNEL_EVENT;
    event.nDeviceId = kGate;
    event.nParam7 = 1;
    event.nParam2 = -1;
    handle->OnDeviceMessage(event);
    EXPECT_EQ(alarm->nPlayType, 0);
    EXPECT_EQ(live->nPlayType, 0);
    EXPECT_EQ(ui.toolBarRefreshes, std::vector<int>{3}) << "only the live pane";
}

// A talk that does not start (no audio device, a busy or refusing device) leaves the device tree
// offering "Start Talk" and tells the operator; a talk that starts says nothing.
TEST_F(RealPlayHandle, FailedTalkIsToldAndOfferedAgain)
{
    for (int result : {0, -3, -2})
    {
        ui.warnings.clear();
        handle->StartTalk(kGate, 2);
        const auto sent = Take();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(CAppContext::GetInstance()->m_talkDevice.load(), kGate);
        AppMessage answer = sent[0];
        answer.nKind = MSG_KIND_RESPONSE;
        answer.nResult = result;
        handle->OnResponse(sent[0], answer);
        EXPECT_EQ(CAppContext::GetInstance()->m_talkDevice.load(), result == 0 ? kGate : 0) << result;
        EXPECT_EQ(ui.warnings, result == 0 ? std::vector<QString>{} : std::vector<QString>{"Tip.Talk failed"})
            << result;
    }
    CAppContext::GetInstance()->m_talkDevice = 0;
}

// The refusal can be answered on the message thread before the start returns: the tree still
// offers "Start Talk". A late refusal for one device leaves a talk started since on another.
TEST_F(RealPlayHandle, TalkRefusedAtOnceOrLateLeavesTheRightDeviceTalking)
{
    CAppContext* context = CAppContext::GetInstance();
    handle->SetPoster(
        [this](AppMessage& m)
        {
            AppMessage answer = m;
            answer.nKind = MSG_KIND_RESPONSE;
            answer.nResult = -1;
            handle->OnResponse(m, answer);
        });
    handle->StartTalk(kGate, 2);
    EXPECT_EQ(context->m_talkDevice.load(), 0);
    EXPECT_EQ(ui.warnings, std::vector<QString>{"Tip.Talk failed"});

    handle->SetPoster([this](AppMessage& m) { posted.push_back(m); });
    handle->StartTalk(kGate, 2);
    const auto first = Take();
    handle->StopTalk(kGate);
    handle->StartTalk(kOther, 2);
    ASSERT_EQ(first.size(), 1u);
    AppMessage refusal = first[0];
    refusal.nKind = MSG_KIND_RESPONSE;
    refusal.nResult = -3;
    handle->OnResponse(first[0], refusal);
    EXPECT_EQ(context->m_talkDevice.load(), kOther);
    context->m_talkDevice = 0;
}

// Sound that the live module could not switch on is switched off again on the panes that show the
// channel with their sound on (flag and audio button), and the operator is told once.
TEST_F(RealPlayHandle, SoundThatDoesNotStartIsSwitchedOffAndTold)
{
    struct Pane
    {
        int index, device, channel;
        bool sound;
    };
    for (const Pane& p : {Pane{2, kGate, 1, true}, Pane{3, kGate, 2, true}, Pane{4, kOther, 1, true}})
    {
        CPlayWndInfo* pane = CAppContext::GetInstance()->LivePane(p.index);
        pane->nPlayType = 1;
        pane->nDevID = p.device;
        pane->nChannel = p.channel;
        pane->bSound = p.sound;
        pane->bListen = p.sound;
    }
    AppMessage failed;
    failed.nCode = UI_SOUND_FAILED;
    failed.nDeviceId = kGate;
    failed.nParam1 = 1;
    handle->OnDeviceMessage(failed);
    EXPECT_FALSE(CAppContext::GetInstance()->LivePane(2)->bSound);
    EXPECT_FALSE(CAppContext::GetInstance()->LivePane(2)->bListen);
    EXPECT_TRUE(CAppContext::GetInstance()->LivePane(3)->bSound) << "another channel";
    EXPECT_TRUE(CAppContext::GetInstance()->LivePane(4)->bSound) << "another device";
    ASSERT_EQ(ui.buttons.size(), 1u);
    EXPECT_EQ(ui.buttons[0], std::make_tuple(2, int(CRealPlayHandle::kAudioButton), 0));
    EXPECT_EQ(ui.warnings, std::vector<QString>{"Tip.Sound failed"});
    // Nothing on with that channel any more: nothing to say.
    handle->OnDeviceMessage(failed);
    EXPECT_EQ(ui.warnings.size(), 1u);
}

// A logged-in device given another plugin: its streams and talk end, its live panes wait to
// reopen, and the login module is asked to log the old handles (login and configuration) out with
// the old plugin and the device in again.
TEST_F(RealPlayHandle, NewPluginEndsTheOldSessionAndLogsInAgain)
{
    CPlayWndInfo* pane = CAppContext::GetInstance()->LivePane(7);
    pane->nPlayType = 1;
    pane->nOpenType = 1;
    pane->nDevID = kGate;
    CAppContext::GetInstance()->m_talkDevice = kGate;
    handle->OnDevicePluginChanged(kGate, 77, 88, 1);
    const auto sent = Take();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].nCode, MSG_DEVICE_GONE);
    EXPECT_EQ(sent[1].nCode, MSG_LOGOUT_DEVICE);
    EXPECT_EQ(sent[1].nDeviceId, kGate);
    EXPECT_EQ(sent[1].nParam7, 77);
    EXPECT_EQ(sent[1].nParam2, 1);
    EXPECT_EQ(sent[1].nParam3, kLogoutReplug);
    EXPECT_EQ(sent[1].nParam4, 88);
    EXPECT_TRUE(pane->bReopen);
    EXPECT_EQ(ui.reconnectTimers, 1);
    EXPECT_EQ(CAppContext::GetInstance()->m_talkDevice.load(), 0);
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
