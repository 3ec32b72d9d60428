// The live handle without the modules: the PTZ pad's codes, the voice talk and the live sound,
// and what a refused talk or sound does to the panes and the operator.
#include "RealPlayHandleFixture.h"
#include "app/CAppContext.h"
#include "app/CPlayWndInfo.h"
#include "data/DataRecords.h"
#include "device/CRealPlayHandle.h"
#include "device/bus/AppMessage.h"

#include <QString>

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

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
