// The live handle without the modules: opening channels into panes, the open results and events
// that empty or keep them, and what a device's state, removal or new plugin does to its panes.
#include "RealPlayHandleFixture.h"
#include "app/CAppContext.h"
#include "app/CPlayWndInfo.h"
#include "core/CInitLanguage.h"
#include "data/DataRecords.h"
#include "device/CRealPlayHandle.h"
#include "device/bus/AppMessage.h"

#include <QCoreApplication>
#include <QString>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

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
            // The device, the word for it and the result stand apart, as words of a line.
            const CInitLanguage* language = CInitLanguage::GetInstance();
            EXPECT_EQ(QString::fromUtf8(ui.operatorLog[0].szText1).toStdString(),
                      QStringLiteral("[Gate: north/east] %1 %2")
                          .arg(language->GetText(QStringLiteral("Oper.Device")),
                               language->GetText(QStringLiteral("Tip.Login error")))
                          .toStdString());
        }
    }
}

// A channel opened for the live view is not sent again while that open is unanswered; the pop-up
// is sent, and so is an open of a channel that runs, which the pane joins on the stream that runs.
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
    for (const auto& [stream, purpose] : {std::pair{1, 3}, std::pair{2, 3}, std::pair{1, 1}})
    {
        handle->OpenVideo(kGate, 0, stream, 3, purpose, 1);
        const auto sent = Take(); // the pane's close of the round before, then the open
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back().nCode, MSG_OPEN_VIDEO)
            << "running on the same stream or another, for a tour or the live view";
        EXPECT_EQ(CAppContext::GetInstance()->LivePane(3)->nRealPlayType, 1) << "the stream that runs";
        EXPECT_EQ(CAppContext::GetInstance()->LivePane(3)->nOpenType, purpose);
    }

    // Offline but logged in, or disconnected: nothing.
    store->SetDeviceStatus(kGate, 3);
    handle->OpenVideo(kGate, 1, 1, 5, 1, 1);
    EXPECT_TRUE(Take().empty());
    handle->OpenVideo(99, 1, 1, 5, 1, 1);
    EXPECT_TRUE(Take().empty());
}

// A tour's turn to a device that dropped (logged in and not online yet, or waiting for its next
// login) posts nothing; the pane waits for the device, as the panes its drop left do, so that the
// reconnect opens it once the device is back. The live view's open leaves its pane empty.
TEST_F(RealPlayHandle, TourTurnToADeviceThatIsAwayWaitsForIt)
{
    for (int loginHandle : {77, 0})
    {
        SCOPED_TRACE(loginHandle);
        ResetPanes();
        ui.reconnectTimers = 0;
        Online(kGate, loginHandle);
        store->SetDeviceStatus(kGate, 3);
        handle->OpenVideo(kGate, 1, 2, 4, 1, 0);
        EXPECT_EQ(CAppContext::GetInstance()->LivePane(4)->nPlayType, 0);
        handle->OpenVideo(kGate, 1, 2, 5, 3, 0);
        EXPECT_TRUE(Take().empty());
        const CPlayWndInfo* pane = CAppContext::GetInstance()->LivePane(5);
        EXPECT_EQ(pane->nPlayType, 1);
        EXPECT_EQ(pane->nPlayStatus, 1);
        EXPECT_EQ(pane->nOpenType, 3);
        EXPECT_TRUE(pane->Shows(kGate, 1));
        EXPECT_EQ(pane->nRealPlayType, 2);
        EXPECT_TRUE(pane->bReopen);
        EXPECT_EQ(ui.reconnectTimers, 1);
    }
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

// A pane that waits for its device has no stream to switch: a layout change or a double-click on
// it asks for nothing, as the live module's refusal would empty every pane of the channel.
TEST_F(RealPlayHandle, PaneWaitingForItsDeviceIsNotSwitched)
{
    Online(kGate, 77);
    CPlayWndInfo* pane = ShowLive(0, kGate, 0);
    pane->nRealPlayType = 2;
    pane->bReopen = true;
    CAppContext::GetInstance()->m_showMode = 1;
    store->SetStringKeyedRecord(QStringLiteral("5:0"), OpenChannelRecord(1, 2, 1, 1, 1, 1));
    handle->CheckStreamType(0);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(RecordOf(kGate, 0).Word[5], 1) << "no switch waits for an answer";
    pane->bReopen = false;
    handle->CheckStreamType(0);
    ASSERT_EQ(Take().size(), 1u) << "back on its stream, it follows the layout again";
    CAppContext::GetInstance()->m_showMode = 0;
}

// One stream runs per channel: every pane that shows it (the live view's, a tour's that joined it,
// the pop-up's, which asks for the main stream) shows the type that runs, also after another pane
// switched it; after a drop each reopens that one, one open of the channel at a time.
TEST_F(RealPlayHandle, EveryPaneOfAChannelShowsTheStreamItRuns)
{
    Online(kGate, 77);
    const QString key = QStringLiteral("5:0");
    store->SetStringKeyedRecord(key, OpenChannelRecord(1, 2, 1, 1, 1, 1));
    ShowLive(0, kGate, 0)->nRealPlayType = 2;
    handle->OpenVideo(kGate, 0, 1, 3, CRealPlayHandle::kPlanPurpose, 0);
    CPlayWndInfo* alarm = CAppContext::GetInstance()->AlarmPane(1);
    alarm->nPlayType = 1;
    alarm->nPlayStatus = 1;
    alarm->nOpenType = 2;
    alarm->nDevID = kGate;
    alarm->nRealPlayType = 1;
    VideoBack(3, 0, CRealPlayHandle::kPlanPurpose);
    VideoBack(1, 0, 2);
    const auto types = [alarm]
    {
        return std::vector<int>{CAppContext::GetInstance()->LivePane(0)->nRealPlayType,
                                CAppContext::GetInstance()->LivePane(3)->nRealPlayType, alarm->nRealPlayType};
    };
    EXPECT_EQ(types(), (std::vector<int>{2, 2, 2})) << "the panes that joined show the sub stream";

    // The live view's pane switches the channel to the main stream.
    AppMessage request;
    request.nCode = MSG_SWITCH_STREAM;
    request.nDeviceId = kGate;
    request.nParam1 = 0;
    request.nParam2 = 0;
    store->SetStringKeyedRecord(key, OpenChannelRecord(1, 1, 7, 1, 1, 1));
    handle->OnResponse(request, request);
    EXPECT_EQ(types(), (std::vector<int>{1, 1, 1}));

    // The device drops and comes back: at its return the first pane reopens the main stream, and
    // each of the others joins it as soon as the open before it is answered.
    Take();
    DeviceGone(kGate, 77);
    CAppContext* context = CAppContext::GetInstance();
    const std::vector<CPlayWndInfo*> panes{context->LivePane(0), context->LivePane(3), alarm};
    for (CPlayWndInfo* pane : panes)
        ASSERT_TRUE(pane->bReopen);
    Take();
    Online(kGate, 78);
    AppMessage back;
    back.nCode = UI_DEVICE_STATE;
    back.nDeviceId = kGate;
    handle->OnDeviceMessage(back);
    for (size_t i = 0; i < panes.size(); ++i)
    {
        const std::vector<AppMessage> sent = Take();
        ASSERT_EQ(sent.size(), 1u) << i;
        const AppMessage& open = sent[0];
        EXPECT_EQ(open.nCode, MSG_OPEN_VIDEO);
        EXPECT_EQ(open.nParam2, 1) << i;
        EXPECT_EQ(open.nParam3, panes[i]->nOpenType);
        EXPECT_EQ(open.nParam8, panes[i]->nWndNo);
        EXPECT_EQ(open.nParam9, 1) << "it follows the layout as the channel did";
        EXPECT_EQ(panes[i]->nRealPlayType, 1);
        // The live module runs the stream again and answers the open.
        store->SetStringKeyedRecord(key, OpenChannelRecord(1, 1, 1, 0, 1, 1));
        VideoBack(panes[i]->nWndNo, 0, panes[i]->nOpenType);
        EXPECT_FALSE(panes[i]->bReopen);
    }
    EXPECT_TRUE(Take().empty());
}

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
    const auto showGate = [](int i, int stream)
    {
        CPlayWndInfo* p = CAppContext::GetInstance()->LivePane(i);
        p->nPlayType = 1;
        p->nDevID = kGate;
        p->nChannel = 0;
        p->nRealPlayType = stream;
    };
    showGate(1, 1);
    showGate(6, 1);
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
    EXPECT_TRUE(waiting->bReopen);
    // -14 while another live pane shows the channel on another stream: the refusal stands, and the
    // pane waits no more, so that its reconnect is not refused again and again.
    showGate(1, 2);
    result.nParam2 = -14;
    handle->OnDeviceMessage(result);
    EXPECT_FALSE(waiting->bReopen);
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
