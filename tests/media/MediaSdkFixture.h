// The media pipeline with its real parts: the hub with the login, live and playback modules, the
// Nauvo plugin and our play library loaded from a plugin list written in a temporary folder, and
// the simulated devices behind the plugin.
#pragma once

#include "CDataCenter.h"
#include "CDecodeChannel.h"
#include "CDecodeChannelPool.h"
#include "CDevTalkMdl.h"
#include "CPlayBackMdl.h"
#include "CRealPlayMdl.h"
#include "MediaModules.h"
#include "MediaTestEnv.h"
#include "SimHub.h"
#include "device/bus/CLogicMdl.h"
#include "device/bus/CSdkManager.h"
#include "tests/common/StoreFixture.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace media_test
{
constexpr int kGate = 5;    // online once logged in, 4 channels
constexpr int kOffline = 7; // never logged in

inline simdev::DeviceConfig GateDevice()
{
    simdev::DeviceConfig c;
    c.name = "Gate";
    c.address = "127.0.0.1";
    c.port = 8000;
    c.password = "pw5";
    c.model = "NR4104";
    c.firmware = "V2.63.R08";
    c.analogChannels = 4;
    c.mac = "00:1A:2B:3C:4D:00";
    return c;
}
} // namespace media_test
using namespace media_test;

class LiveModule : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_sdk = new QTemporaryDir;
        const QString sdk = s_sdk->path() + QStringLiteral("/SDK");
        ASSERT_TRUE(MakeSdkFolder(sdk, QStringLiteral(NAUVO_DIR), QStringLiteral(PLAYSDK_DIR)));
        CSdkManager::GetInstance()->LoadAllSdkFrom(sdk);
        ASSERT_NE(CSdkManager::GetInstance()->GetNetSdk(1), nullptr);
        ASSERT_NE(CSdkManager::GetInstance()->GetPlaySdk(0), nullptr);
        ASSERT_TRUE(CDecodeChannelPool::GetInstance()->CreateChannels(CDecodeChannelPool::kMaxChannels));
        RegisterMediaModules();
    }
    static void TearDownTestSuite()
    {
        CDecodeChannelPool::ReleaseInstance();
        delete s_sdk;
        s_sdk = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(m_users.isValid());
        ASSERT_TRUE(StoreFixture::Load(QStringLiteral(VISTREL_TEST_FIXTURES "/media/users"), m_users.path()));
        store = CDataCenter::GetInstance();
        store->Settings().Storage.HandleRecordPath = m_users.path() + QStringLiteral("/rec");
        store->Settings().Storage.PicturePath = m_users.path() + QStringLiteral("/pic");
        store->Settings().Storage.PicBMP = 0;

        simdev::SimHub& sim = simdev::SimHub::Instance();
        sim.ClearDevices();
        sim.ClearCalls();
        sim.AddDevice(GateDevice());

        hub = std::make_unique<CLogicMdl>();
        hub->SetUiCallback(&UiRecords::Callback, &ui);
        live = dynamic_cast<CRealPlayMdl*>(hub->RealPlayModule());
        ASSERT_NE(live, nullptr);
    }
    void TearDown() override
    {
        hub.reset();
        CDataCenter::ReleaseInstance();
    }

    void Login(int devId)
    {
        AppMessage m;
        m.nCode = MSG_QUEUE_LOGIN;
        m.nKind = MSG_KIND_NOTIFY;
        m.nDeviceId = devId;
        hub->PostCommand(m);
        ASSERT_TRUE(WaitFor([&] { return store->GetDeviceStatus(devId) == 2; }));
    }
    // Posts an open (161) and returns the answer's result.
    int Open(int devId, int channel, int purpose, PaneSurface* pane, int paneIndex, int snapshot = 0)
    {
        AppMessage m;
        m.nCode = MSG_OPEN_VIDEO;
        m.nKind = MSG_KIND_NOTIFY;
        m.nDeviceId = devId;
        m.nParam1 = channel;
        m.nParam2 = 1;
        m.nParam3 = purpose;
        m.nParam4 = 14;
        m.nParam5 = qintptr(pane);
        m.nParam7 = snapshot;
        m.nParam8 = paneIndex;
        m.nParam9 = 1;
        hub->PostCommand(m);
        AppMessage answer;
        if (!ui.Wait(
                [&](const AppMessage& a)
                { return a.nCode == UI_OPEN_VIDEO_RESULT && a.nParam4 == paneIndex && a.nDeviceId == devId; },
                &answer))
            return 1;
        return answer.nParam2;
    }
    // Posts a request and returns the result of its response.
    int Request(AppMessage m)
    {
        m.nKind = MSG_KIND_REQUEST;
        m.nSeq = ++m_seq;
        hub->PostCommand(m);
        AppMessage answer;
        const int seq = m.nSeq;
        if (!ui.Wait([&](const AppMessage& a) { return a.nKind == MSG_KIND_RESPONSE && a.nSeq == seq; },
                     &answer))
            return 1;
        return answer.nResult;
    }
    int Close(int devId, int channel, int purpose, PaneSurface* pane, int stopRecording = 0)
    {
        AppMessage m;
        m.nCode = MSG_CLOSE_VIDEO_BY_WND;
        m.nDeviceId = devId;
        m.nParam1 = channel;
        m.nParam3 = stopRecording;
        m.nParam4 = purpose;
        m.nParam5 = qintptr(pane);
        return Request(m);
    }
    // Posts the operator's snapshot (163) of a channel; notification 14 answers it.
    void PostSnapshot(int devId, int channel)
    {
        AppMessage snap = Code(MSG_CAPTURE_PICTURE, devId, channel);
        snap.nKind = MSG_KIND_NOTIFY;
        snap.nParam2 = CRealPlayMdl::kManualSnapshot;
        hub->PostCommand(snap);
    }
    // Waits, within the bound, for the next snapshot's result (notification 14) into `shot`.
    bool WaitSnapshotResult(AppMessage* shot)
    {
        return ui.Wait([](const AppMessage& a) { return a.nCode == UI_SNAPSHOT_RESULT; }, shot);
    }
    // Opens a channel in the first alarm pane, as an alarm that asks for its picture does, and
    // waits for the picture's result: false when the open or the wait fails.
    bool OpenForAlarmPicture(int devId, int channel, PaneSurface* popUp, AppMessage* shot)
    {
        return Open(devId, channel, 2, popUp, 0, 1) == 0 && WaitSnapshotResult(shot);
    }
    static AppMessage Code(int code, int devId, int channel)
    {
        AppMessage m;
        m.nCode = code;
        m.nDeviceId = devId;
        m.nParam1 = channel;
        return m;
    }
    OpenChannelRecord RecordOf(int devId, int channel)
    {
        OpenChannelRecord rec;
        store->GetStringKeyedRecord(QStringLiteral("%1:%2").arg(devId).arg(channel), rec);
        return rec;
    }
    int IndexOf(const std::function<bool(const AppMessage&)>& match)
    {
        const auto all = ui.All();
        for (size_t i = 0; i < all.size(); ++i)
            if (match(all[i]))
                return int(i);
        return -1;
    }

    static inline QTemporaryDir* s_sdk = nullptr;
    QTemporaryDir m_users;
    CDataCenter* store = nullptr;
    UiRecords ui;
    std::unique_ptr<CLogicMdl> hub;
    CRealPlayMdl* live = nullptr;
    int m_seq = 0;
};
