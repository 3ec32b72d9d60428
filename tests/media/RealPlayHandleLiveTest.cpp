// The live handle on the real live module and the simulated device: a channel that is closed and
// opened again at once, as the device tree's open-all items and a reopen in another pane do,
// ends up in its new pane with one stream, whatever the handle's open record said of the stream
// that was going away; neither the alarm pop-up's own closes nor a close that is never answered
// upsets what the handle knows of the closes it is waiting for.
#include "CAppContext.h"
#include "CPlayWndInfo.h"
#include "CRealPlayHandle.h"
#include "IRealPlayUi.h"
#include "MediaSdkFixture.h"

#include <QMutex>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <vector>

namespace
{
constexpr int kChannel = 1;
constexpr int kPanes = 6;

struct ReopenCase
{
    const char* name;
    int firstStream;
    int reopenStream;
    bool firstAnswered; // the first open's answer reached the handle before the reopen
    int oldPane;
    int newPane;
};

const ReopenCase kReopenCases[] = {
    {"SameStreamInAnotherPane", 2, 2, true, 1, 2},
    {"OtherStreamInAnotherPane", 2, 1, true, 1, 2},
    {"SameStreamWhileTheFirstOpenIsUnanswered", 2, 2, false, 1, 2},
    {"OtherStreamWhileTheFirstOpenIsUnanswered", 1, 2, false, 1, 2},
    {"SameStreamInTheSamePane", 2, 2, true, 4, 4},
};

void PrintTo(const ReopenCase& c, std::ostream* os)
{
    *os << c.name;
}
} // namespace

class LiveHandle : public LiveModule
{
protected:
    void SetUp() override
    {
        LiveModule::SetUp();
        handle = std::make_unique<CRealPlayHandle>();
        handle->SetUi(&m_noUi);
        handle->SetPoster([this](AppMessage& m) { Bus(m); });
        CAppContext* context = CAppContext::GetInstance();
        QMutexLocker lock(&context->PaneMutex());
        for (int i = 0; i < kPanes; ++i)
        {
            CPlayWndInfo* pane = context->LivePane(i);
            pane->Reset();
            // The handle only passes the pane's address on; the live module paints into any
            // object that takes pictures.
            pane->Bind(reinterpret_cast<QWidget*>(&m_surfaces[i]), 0);
        }
        context->AlarmPane(kAlarmPane)->Reset();
        context->AlarmPane(kAlarmPane)->Bind(reinterpret_cast<QWidget*>(&m_alarmSurface), 0);
    }
    void TearDown() override
    {
        hub.reset();
        {
            CAppContext* context = CAppContext::GetInstance();
            QMutexLocker lock(&context->PaneMutex());
            for (int i = 0; i < kPanes; ++i)
            {
                context->LivePane(i)->Reset();
                context->LivePane(i)->Bind(nullptr, 0);
            }
            context->AlarmPane(kAlarmPane)->Reset();
            context->AlarmPane(kAlarmPane)->Bind(nullptr, 0);
        }
        handle.reset();
        LiveModule::TearDown();
    }

    // The main window's road to the hub, for the handle and the alarm pop-up alike: requests are
    // numbered and kept until answered, as the application context keeps them for the main
    // window's message thread. While held, records wait in order, as behind a busy hub.
    void Bus(AppMessage& m)
    {
        QMutexLocker lock(&m_postMutex);
        if (m.nKind == MSG_KIND_REQUEST)
        {
            m.nSeq = ++m_lastSeq;
            m_unanswered[m.nSeq] = m;
        }
        else if (m.nCode == MSG_OPEN_VIDEO)
        {
            ++m_opensPosted;
        }
        if (m_holding)
            m_held.push_back(m);
        else
            hub->PostCommand(m);
    }
    void Hold()
    {
        QMutexLocker lock(&m_postMutex);
        m_holding = true;
    }
    void Release()
    {
        QMutexLocker lock(&m_postMutex);
        m_holding = false;
        for (const AppMessage& m : m_held)
            hub->PostCommand(m);
        m_held.clear();
    }
    // The hub goes with its modules before it takes what waits for it, and the program starts a
    // new one, as a new main window does: the device is logged in again and its streams start
    // afresh. What was held is never answered.
    void HubGoneAndNewOne()
    {
        hub.reset();
        {
            QMutexLocker lock(&m_postMutex);
            for (const AppMessage& m : m_held)
            {
                if (m.nKind == MSG_KIND_REQUEST)
                    m_unanswered.erase(m.nSeq);
                else if (m.nCode == MSG_OPEN_VIDEO)
                    --m_opensPosted;
            }
            m_held.clear();
            m_holding = false;
        }
        DEVICE_INFO* dev = store->GetDevice(kGate);
        ASSERT_NE(dev, nullptr);
        dev->LoginHandle = 0;
        dev->Release();
        store->SetDeviceStatus(kGate, 0);
        hub = std::make_unique<CLogicMdl>();
        hub->SetUiCallback(&UiRecords::Callback, &ui);
        live = dynamic_cast<CRealPlayMdl*>(hub->RealPlayModule());
        ASSERT_NE(live, nullptr);
        Login(kGate);
    }

    // The alarm pop-up's own open and close of one of its panes, posted as it posts them.
    void PopUpOpen(int channel, int stream)
    {
        AppMessage open;
        {
            CAppContext* context = CAppContext::GetInstance();
            QMutexLocker lock(&context->PaneMutex());
            CPlayWndInfo* rec = context->AlarmPane(kAlarmPane);
            open.nCode = MSG_OPEN_VIDEO;
            open.nKind = MSG_KIND_NOTIFY;
            open.nDeviceId = kGate;
            open.nParam1 = channel;
            open.nParam2 = stream;
            open.nParam3 = 2;
            open.nParam4 = 12; // motion detection
            open.nParam5 = qintptr(rec->pWnd);
            open.nParam8 = kAlarmPane;
            rec->nDevID = kGate;
            rec->nChannel = channel;
            rec->nRealPlayType = stream;
            rec->nPlayStatus = 1;
            rec->nPlayType = 1;
            rec->nOpenType = 2;
            rec->nAlarmShowTime = 10;
        }
        Bus(open);
    }
    // Returns the close's request number.
    int PopUpClose()
    {
        CAppContext* context = CAppContext::GetInstance();
        QMutexLocker lock(&context->PaneMutex());
        CPlayWndInfo* rec = context->AlarmPane(kAlarmPane);
        AppMessage close;
        close.nCode = MSG_CLOSE_VIDEO_BY_WND;
        close.nKind = MSG_KIND_REQUEST;
        close.nDeviceId = rec->nDevID;
        close.nParam1 = rec->nChannel;
        close.nParam2 = kAlarmPane;
        close.nParam4 = 2;
        close.nParam5 = qintptr(rec->pWnd);
        Bus(close);
        rec->Reset();
        return close.nSeq;
    }

    // Hands what came back to the handle in its order, one record at a time, as the main
    // window's message thread does; true once every request and open posted so far is answered.
    bool Settled()
    {
        const std::vector<AppMessage> all = ui.All();
        while (m_handed < all.size())
            Hand(all[m_handed++]);
        QMutexLocker lock(&m_postMutex);
        return m_unanswered.empty() && m_openAnswers == m_opensPosted;
    }
    // Hands records on in their order up to the first that matches, once it has come.
    bool HandUntil(const std::function<bool(const AppMessage&)>& match)
    {
        return WaitFor(
            [&]
            {
                const std::vector<AppMessage> all = ui.All();
                while (m_handed < all.size())
                {
                    const AppMessage& m = all[m_handed++];
                    Hand(m);
                    if (match(m))
                        return true;
                }
                return false;
            });
    }

    // Live channels that run without a pane record showing them.
    int StreamsWithoutPane()
    {
        CAppContext* context = CAppContext::GetInstance();
        QMutexLocker lock(&context->PaneMutex());
        int orphans = 0;
        for (int channel = 0; channel < GateDevice().analogChannels; ++channel)
        {
            if (live->RealHandleOf(kGate, channel) == 0)
                continue;
            bool shown = context->AlarmPane(kAlarmPane)->nPlayType != 0 &&
                         context->AlarmPane(kAlarmPane)->Shows(kGate, channel);
            for (int i = 0; i < kPanes; ++i)
                shown = shown ||
                        (context->LivePane(i)->nPlayType != 0 && context->LivePane(i)->Shows(kGate, channel));
            orphans += shown ? 0 : 1;
        }
        return orphans;
    }

    static constexpr int kAlarmPane = 0;
    std::unique_ptr<CRealPlayHandle> handle;
    std::array<PaneSurface, kPanes> m_surfaces;
    PaneSurface m_alarmSurface;

private:
    void Hand(const AppMessage& m)
    {
        if (m.nKind == MSG_KIND_RESPONSE)
        {
            AppMessage request;
            {
                QMutexLocker lock(&m_postMutex);
                auto it = m_unanswered.find(m.nSeq);
                if (it == m_unanswered.end())
                    return;
                request = it->second;
                m_unanswered.erase(it);
            }
            handle->OnResponse(request, m);
        }
        else
        {
            m_openAnswers += m.nCode == UI_OPEN_VIDEO_RESULT;
            handle->OnDeviceMessage(m);
        }
    }

    IRealPlayUi m_noUi;
    QMutex m_postMutex; // guards m_lastSeq, m_unanswered, m_opensPosted, m_holding and m_held
    int m_lastSeq = 0;
    std::map<int, AppMessage> m_unanswered;
    int m_opensPosted = 0;
    bool m_holding = false;
    std::vector<AppMessage> m_held;
    int m_openAnswers = 0;
    size_t m_handed = 0;
};

class RealPlayHandleLive : public LiveHandle, public ::testing::WithParamInterface<ReopenCase>
{
};

TEST_P(RealPlayHandleLive, ChannelClosedAndOpenedAgainPlaysInItsNewPane)
{
    const ReopenCase& c = GetParam();
    Login(kGate);
    handle->OpenVideo(kGate, kChannel, c.firstStream, c.oldPane, 1, 1);
    if (c.firstAnswered)
    {
        ASSERT_TRUE(WaitFor([&] { return Settled(); }));
        ASSERT_TRUE(WaitFor([&] { return m_surfaces[c.oldPane].Pictures() > 0; }));
        ASSERT_EQ(RecordOf(kGate, kChannel), OpenChannelRecord(1, c.firstStream, 1, 1, 1, 1));
    }

    handle->CloseVideoByChannel(kGate, kChannel);
    handle->OpenVideo(kGate, kChannel, c.reopenStream, c.newPane, 1, 1);
    ASSERT_TRUE(WaitFor([&] { return Settled(); }));

    CAppContext* context = CAppContext::GetInstance();
    {
        QMutexLocker lock(&context->PaneMutex());
        const CPlayWndInfo* now = context->LivePane(c.newPane);
        EXPECT_EQ(now->nPlayType, 1);
        EXPECT_TRUE(now->Shows(kGate, kChannel));
        EXPECT_EQ(now->nRealPlayType, c.reopenStream);
        if (c.oldPane != c.newPane)
            EXPECT_EQ(context->LivePane(c.oldPane)->nPlayType, 0) << "the old pane is empty";
    }
    ASSERT_TRUE(live->HasChannel(kGate, kChannel));
    CDecodeChannel* decoder = CDecodeChannelPool::GetInstance()->GetChannel(live->PortOf(kGate, kChannel));
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(decoder->GetRenderTargetCount(), 1);
    EXPECT_TRUE(decoder->HasRenderTarget(&m_surfaces[c.newPane]));
    EXPECT_EQ(RecordOf(kGate, kChannel), OpenChannelRecord(1, c.reopenStream, 1, 1, 1, 1))
        << "open on the stream asked for, shown by the live view alone";
    EXPECT_EQ(simdev::SimHub::Instance().ActiveStreams(), 1) << "one stream of the channel";
    int busy = 0;
    for (int port = 0; port < CDecodeChannelPool::kLivePorts; ++port)
        busy += !CDecodeChannelPool::GetInstance()->IsPortFree(port);
    EXPECT_EQ(busy, 1);
    const int seen = m_surfaces[c.newPane].Pictures();
    EXPECT_TRUE(WaitFor([&] { return m_surfaces[c.newPane].Pictures() > seen; })) << "pictures reach it";
}

INSTANTIATE_TEST_SUITE_P(Reopen, RealPlayHandleLive, ::testing::ValuesIn(kReopenCases),
                         [](const ::testing::TestParamInfo<ReopenCase>& info) { return info.param.name; });

// An alarm shows the channel in the pop-up; the pop-up closes it when its stay ends and a new
// alarm opens it again. "Open All Channel" then closes it in the pop-up and opens it in a live
// pane, while the answer to the pop-up's own close reaches the handle: that answer is not the
// answer to the handle's close, and the channel opens in its live pane with one stream.
TEST_F(LiveHandle, ChannelOfTheAlarmPopUpClosedAndOpenedAgainByOpenAllPlaysInItsLivePane)
{
    constexpr int kLivePane = 2;
    auto popUpOpens = [&]
    {
        int n = 0;
        for (const AppMessage& a : ui.All())
            n += a.nCode == UI_OPEN_VIDEO_RESULT && a.nParam7 == 2;
        return n;
    };
    Login(kGate);
    PopUpOpen(kChannel, 1);
    ASSERT_TRUE(WaitFor([&] { return Settled(); }));
    ASSERT_TRUE(WaitFor([&] { return m_alarmSurface.Pictures() > 0; }));

    const int popUpClose = PopUpClose();
    PopUpOpen(kChannel, 1);
    ASSERT_TRUE(WaitFor([&] { return popUpOpens() == 2; })) << "the live module took both";

    // The live module is still busy with what came before when "Open All Channel" runs, and the
    // main window's message thread hands the pop-up's answer on in between.
    Hold();
    handle->CloseVideoByChannel(kGate, kChannel);
    ASSERT_TRUE(
        HandUntil([&](const AppMessage& m) { return m.nKind == MSG_KIND_RESPONSE && m.nSeq == popUpClose; }));
    handle->OpenVideo(kGate, kChannel, 1, kLivePane, 1, 1);
    Release();
    ASSERT_TRUE(WaitFor([&] { return Settled(); }));

    CAppContext* context = CAppContext::GetInstance();
    {
        QMutexLocker lock(&context->PaneMutex());
        const CPlayWndInfo* pane = context->LivePane(kLivePane);
        EXPECT_EQ(pane->nPlayType, 1);
        EXPECT_TRUE(pane->Shows(kGate, kChannel));
        EXPECT_EQ(context->AlarmPane(kAlarmPane)->nPlayType, 0) << "taken from the pop-up";
    }
    EXPECT_EQ(RecordOf(kGate, kChannel), OpenChannelRecord(1, 1, 1, 1, 1, 1))
        << "open, shown by the live view alone";
    CDecodeChannel* decoder = CDecodeChannelPool::GetInstance()->GetChannel(live->PortOf(kGate, kChannel));
    ASSERT_NE(decoder, nullptr) << "the channel runs";
    EXPECT_EQ(decoder->GetRenderTargetCount(), 1);
    EXPECT_TRUE(decoder->HasRenderTarget(&m_surfaces[kLivePane]));
    EXPECT_EQ(simdev::SimHub::Instance().ActiveStreams(), 1);
    const int seen = m_surfaces[kLivePane].Pictures();
    EXPECT_TRUE(WaitFor([&] { return m_surfaces[kLivePane].Pictures() > seen; })) << "pictures reach it";
}

namespace
{
struct LostCloseCase
{
    const char* name;
    int lostPane; // the pane whose close the hub took away with it
    int playPane; // where the channel plays afterwards
};

const LostCloseCase kLostCloseCases[] = {
    {"ReopenedInThePaneItPlaysIn", 1, 1},
    {"ReopenedInAnotherPaneWhileItPlays", 2, 1},
};

void PrintTo(const LostCloseCase& c, std::ostream* os)
{
    *os << c.name;
}
} // namespace

class RealPlayHandleLostClose : public LiveHandle, public ::testing::WithParamInterface<LostCloseCase>
{
};

// A pane close that the hub took away with it is never answered. Later the device breaks the
// channel's stream: the live module closes it and tells the handle, and before the handle has
// heard of it, the operator opens the channel again in the pane of the lost close. The news of
// the broken stream empties that pane, so its open, which the live module carries out, is closed
// again when it is answered: no stream stays open without a pane.
TEST_P(RealPlayHandleLostClose, CloseNeverAnsweredLeavesNoStreamWithoutPane)
{
    const LostCloseCase& c = GetParam();
    Login(kGate);
    handle->OpenVideo(kGate, kChannel, 2, c.lostPane, 1, 1);
    ASSERT_TRUE(WaitFor([&] { return Settled(); }));
    Hold();
    handle->CloseVideoByWnd(c.lostPane, 1);
    ASSERT_NO_FATAL_FAILURE(HubGoneAndNewOne());

    const int seen = m_surfaces[c.playPane].Pictures();
    handle->OpenVideo(kGate, kChannel, 2, c.playPane, 1, 1);
    ASSERT_TRUE(WaitFor([&] { return Settled(); }));
    ASSERT_TRUE(WaitFor([&] { return m_surfaces[c.playPane].Pictures() > seen; }));
    const int realHandle = live->RealHandleOf(kGate, kChannel);
    ASSERT_NE(realHandle, 0);

    CRealPlayMdl::ChannelEventCallback(realHandle, 3, live);
    ASSERT_TRUE(ui.Wait([](const AppMessage& a) { return a.nCode == UI_CHANNEL_EVENT; }));
    handle->OpenVideo(kGate, kChannel, 2, c.lostPane, 1, 1);
    ASSERT_TRUE(WaitFor([&] { return Settled(); }));

    EXPECT_EQ(StreamsWithoutPane(), 0);
    EXPECT_EQ(live->RealHandleOf(kGate, kChannel), 0);
    EXPECT_EQ(simdev::SimHub::Instance().ActiveStreams(), 0);
    int busy = 0;
    for (int port = 0; port < CDecodeChannelPool::kLivePorts; ++port)
        busy += !CDecodeChannelPool::GetInstance()->IsPortFree(port);
    EXPECT_EQ(busy, 0);
}

INSTANTIATE_TEST_SUITE_P(LostClose, RealPlayHandleLostClose, ::testing::ValuesIn(kLostCloseCases),
                         [](const ::testing::TestParamInfo<LostCloseCase>& info) { return info.param.name; });
