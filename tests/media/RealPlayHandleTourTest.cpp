// A monitoring plan's tour on the live handle: the runner's turns open their channels in the tour's
// panes through the handle, and a tour pane that anything else closed (a double-click in the device
// tree closes the channel in every pane, the pane's close button, a channel event, an open that
// failed) comes back: a window of one channel at the end of its stay, a window of several channels
// at its next turn. No tour window stays blank for longer than its stay.
#include "RealPlayHandleFixture.h"
#include "app/CAppContext.h"
#include "app/CPlayWndInfo.h"
#include "data/MonitorSchemeItems.h"
#include "device/CProcessMonitorProject.h"
#include "device/CProjectCommandHandler.h"
#include "device/CRealPlayHandle.h"
#include "device/bus/AppMessage.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace
{
constexpr qint64 kStart = 1700000000;
constexpr int kSinglePane = 0; // window 1: the Gate's channel 0 alone
constexpr int kTourPane = 1;   // window 2: the Gate's channels 1 and 2 in turn
constexpr int kSingleStay = 8;
constexpr int kTurn = 6;
constexpr int kClosedAt = 2; // seconds into the tour

struct CloseCase
{
    const char* name;
    // Closes the Gate's channel shown in the pane by one of the roads that close a pane.
    std::function<void(CRealPlayHandle&, int pane, int channel)> close;
};

void PrintTo(const CloseCase& c, std::ostream* out)
{
    *out << c.name;
}

void OpenFailed(CRealPlayHandle& handle, int pane, int channel, int result)
{
    AppMessage m;
    m.nCode = UI_OPEN_VIDEO_RESULT;
    m.nDeviceId = 5;
    m.nParam1 = channel;
    m.nParam2 = result;
    m.nParam4 = pane;
    m.nParam7 = CRealPlayHandle::kPlanPurpose;
    handle.OnDeviceMessage(m);
}

const CloseCase kCloses[] = {
    {"tree_double_click", [](CRealPlayHandle& h, int, int channel) { h.CloseVideoByChannel(5, channel); }},
    {"pane_close_button", [](CRealPlayHandle& h, int pane, int) { h.CloseVideoByWnd(pane, 1); }},
    {"channel_event",
     [](CRealPlayHandle& h, int, int channel)
     {
         AppMessage m;
         m.nCode = UI_CHANNEL_EVENT;
         m.nDeviceId = 5;
         m.nParam7 = channel;
         m.nParam2 = -1;
         h.OnDeviceMessage(m);
     }},
    {"open_failed", [](CRealPlayHandle& h, int pane, int channel) { OpenFailed(h, pane, channel, -5); }},
};
} // namespace

class RealPlayHandleTour : public RealPlayHandle, public ::testing::WithParamInterface<CloseCase>
{
protected:
    void SetUp() override
    {
        RealPlayHandle::SetUp();
        Online(kGate, 77);
        tours = std::make_unique<CProjectCommandHandler>();
        tours->SetLiveOperations([this](int dev, int channel, int stream, int pane, int purpose, int follows)
                                 { handle->OpenVideo(dev, channel, stream, pane, purpose, follows); },
                                 [this](int pane, int purpose, bool reused)
                                 { handle->CloseVideoByWnd(pane, purpose, reused); });
        task = std::make_unique<XMLTask>(1, "Gate", 2);
        task->CreateWindows(2);
        task->GetWindow(kSinglePane)->AddChannel(kGate, 0, 2, kSingleStay, -1);
        task->GetWindow(kTourPane)->AddChannel(kGate, 1, 2, kTurn, -1);
        task->GetWindow(kTourPane)->AddChannel(kGate, 2, 2, kTurn, -1);
        tours->Runner()->SetProject(*task, true);
    }
    void TearDown() override
    {
        tours.reset();
        RealPlayHandle::TearDown();
    }
    // The channel the pane shows for the tour, -1 when it shows nothing.
    static int Shown(int pane)
    {
        const CPlayWndInfo* p = CAppContext::GetInstance()->LivePane(pane);
        if (p->nPlayType != 1 || p->nOpenType != CRealPlayHandle::kPlanPurpose || p->nDevID != kGate)
            return -1;
        return p->nChannel;
    }
    // What each pane shows over the seconds [0, seconds), the pane closed at kClosedAt.
    std::vector<int> Run(int pane, int seconds)
    {
        std::vector<int> shown;
        for (int s = 0; s < seconds; ++s)
        {
            if (s == kClosedAt)
                GetParam().close(*handle, pane, Shown(pane));
            tours->Runner()->Step(kStart + s);
            shown.push_back(Shown(pane));
        }
        return shown;
    }

    std::unique_ptr<CProjectCommandHandler> tours;
    std::unique_ptr<XMLTask> task;
};

TEST_P(RealPlayHandleTour, WindowOfOneChannelOpensItAgainAtTheEndOfItsStay)
{
    const std::vector<int> shown = Run(kSinglePane, 2 * kSingleStay + 1);
    for (int s = 0; s < int(shown.size()); ++s)
    {
        const int expected = s >= kClosedAt && s < kSingleStay ? -1 : 0;
        EXPECT_EQ(shown[s], expected) << "second " << s;
    }
    // Once per stay at the most: the pane that shows its channel is not opened again.
    int opens = 0;
    for (const AppMessage& m : posted)
        opens += m.nCode == MSG_OPEN_VIDEO && m.nParam8 == kSinglePane;
    EXPECT_EQ(opens, 2);
}

TEST_P(RealPlayHandleTour, WindowOfSeveralChannelsOpensItsNextChannelAtItsNextTurn)
{
    const std::vector<int> shown = Run(kTourPane, 3 * kTurn + 1);
    for (int s = 0; s < int(shown.size()); ++s)
    {
        const int turn = s / kTurn;
        const int expected = s >= kClosedAt && s < kTurn ? -1 : 1 + turn % 2;
        EXPECT_EQ(shown[s], expected) << "second " << s;
    }
}

INSTANTIATE_TEST_SUITE_P(ClosedBy, RealPlayHandleTour, ::testing::ValuesIn(kCloses),
                         [](const ::testing::TestParamInfo<CloseCase>& info)
                         { return std::string(info.param.name); });

// A tour pane whose open was refused is tried again after its stay, not before: a device that
// refuses is asked once per stay.
TEST_F(RealPlayHandle, RefusedTourOpenIsTriedAgainOncePerStay)
{
    Online(kGate, 77);
    CProjectCommandHandler tours;
    tours.SetLiveOperations([this](int dev, int channel, int stream, int pane, int purpose, int follows)
                            { handle->OpenVideo(dev, channel, stream, pane, purpose, follows); },
                            [this](int pane, int purpose, bool reused)
                            { handle->CloseVideoByWnd(pane, purpose, reused); });
    XMLTask task(1, "Gate", 1);
    task.CreateWindows(1);
    task.GetWindow(0)->AddChannel(kGate, 0, 2, 5, -1);
    tours.Runner()->SetProject(task, false);
    std::vector<int> opensAt;
    for (int s = 0; s < 16; ++s)
    {
        tours.Runner()->Step(kStart + s);
        for (const AppMessage& m : Take())
        {
            if (m.nCode != MSG_OPEN_VIDEO)
                continue;
            opensAt.push_back(s);
            OpenFailed(*handle, 0, 0, -5);
        }
    }
    EXPECT_EQ(opensAt, (std::vector<int>{0, 5, 10, 15}));
}
