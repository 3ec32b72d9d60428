// Brontel PTZ (command map, speeds, cruise routes) and voice talk.
#include "BrontelHost.h"

#include <cstring>

namespace
{

// Drives PTZ and voice talk through the plugin's exported api and checks the SDK calls that the
// hub recorded. PTZ needs a running live view, so the fixture logs in, opens channel 1, learns
// that stream's SDK handle with a probe move and then clears the record, leaving each test just
// its own calls. Tables cover the command codes, and single tests cover speeds, cruise routes and
// refusals. The talk tests need a login alone and collect the handle given to the callback in a
// sink.
int Discard(int, int, const char*, int, void*)
{
    return 0;
}

// The callback appends to handles under waiter.mutex, so a test holds the same mutex or waits
// through the waiter before it looks.
struct TalkSink
{
    Waiter waiter;
    std::vector<int> handles;
};

void OnTalk(int talk, const char* data, int length, int dataType, void* user)
{
    // The user pointer is the sink passed to Kavo_StartTalk, so that sink must outlive the talk.
    auto* s = static_cast<TalkSink*>(user);
    {
        std::lock_guard<std::mutex> lock(s->waiter.mutex);
        s->handles.push_back(talk);
        s->waiter.Notify(lock);
    }
}

} // namespace

class BrontelPtzFixture : public BrontelTest
{
protected:
    void SetUp() override
    {
        BrontelTest::SetUp();
        login = LoginDvr();
        int error = 0;
        stream = api.Kavo_StartRealPlay(login, 1, 0, 0, Discard, nullptr, &error);
        ASSERT_NE(stream, 0);
        // The probe has to follow Kavo_StartRealPlay, because PTZ on a channel without a live view
        // is refused.
        sdkLive = LiveHandle();
        // Drops the login, play and probe calls. The refusal test expects an empty record and the
        // cruise test counts calls exactly.
        hub.ClearCalls();
    }
    // Undoes SetUp in reverse: the stream ends while its login still exists, and the base goes
    // last because the calls before it still use the api.
    void TearDown() override
    {
        api.Kavo_StopRealPlay(stream, login, 1);
        api.Kavo_Logout(login);
        BrontelTest::TearDown();
    }
    // The SDK handle of the live stream: the first argument of a PTZ call made on it.
    int LiveHandle()
    {
        // A start and a stop are sent as a pair so that the probe leaves no movement running. Both
        // calls carry the same handle, so reading the last one is enough.
        Ptz_Ctrl_Param p{};
        p.P0 = p.P1 = 4;
        api.Kavo_SendPtzCtrl(login, 1, KAVO_PTZ_TILT_UP, &p, nullptr, 0, false);
        p.stop = 1;
        api.Kavo_SendPtzCtrl(login, 1, KAVO_PTZ_TILT_UP, &p, nullptr, 0, false);
        return static_cast<int>(Last("NET_DVR_PTZControlWithSpeed").ints[0]);
    }
    int login = 0, stream = 0, sdkLive = -1;
};

// One table row: code, p0 and stop go in, the remaining fields are expected back. For example, the
// autopan start row passes stop 1, yet the SDK must get 0 and the caller's block must read 0
// afterwards.
struct PtzCase
{
    int code;
    int p0;
    uint8_t stop;
    const char* function;
    int64_t command;
    // Compared with the third argument whatever that carries: preset rows hold 9 here, which comes
    // from P1, and cruise rows hold 2, the route from P0.
    int64_t stopSent;  // -1: the call carries no stop value
    uint8_t stopAfter; // stop byte of the caller's block after the call
};

class BrontelPtzMapTest : public BrontelPtzFixture, public ::testing::WithParamInterface<PtzCase>
{
};

TEST_P(BrontelPtzMapTest, CodeBecomesTheSdkCall)
{
    const PtzCase c = GetParam();
    Ptz_Ctrl_Param p{};
    p.P0 = c.p0;
    p.P1 = 9;
    p.stop = c.stop;
    api.Kavo_SendPtzCtrl(login, 1, c.code, &p, nullptr, 0, false);
    const auto call = Last(c.function);
    // Stops before the indexing below if the expected function was not called or carries too few
    // arguments.
    ASSERT_GE(call.ints.size(), 2u);
    EXPECT_EQ(call.ints[0], sdkLive);
    EXPECT_EQ(call.ints[1], c.command);
    // Track rows hold -1, so their third argument is not looked at.
    if (c.stopSent >= 0)
    {
        EXPECT_EQ(call.ints[2], c.stopSent);
    }
    // The block is passed by pointer and the plugin may rewrite its stop byte: aux off enters with
    // 0 and comes back with 1.
    EXPECT_EQ(p.stop, c.stopAfter);
}

// Plain moves pass the caller's stop through, while autopan and aux codes impose their own. P0
// picks the aux device: 1 is the wiper, 2 the light. For a cruise, stop selects another command,
// and stopping a track is sent as a tilt with stop 1.
INSTANTIATE_TEST_SUITE_P(
    Table, BrontelPtzMapTest,
    ::testing::Values(PtzCase{KAVO_PTZ_TILT_UP, 0, 0, "NET_DVR_PTZControlWithSpeed", HC_TILT_UP, 0, 0},
                      PtzCase{KAVO_PTZ_PAN_RIGHT, 0, 1, "NET_DVR_PTZControlWithSpeed", HC_PAN_RIGHT, 1, 1},
                      PtzCase{KAVO_PTZ_ZOOM_IN, 0, 0, "NET_DVR_PTZControlWithSpeed", HC_ZOOM_IN, 0, 0},
                      PtzCase{KAVO_PTZ_IRIS_CLOSE, 0, 0, "NET_DVR_PTZControlWithSpeed", HC_IRIS_CLOSE, 0, 0},
                      PtzCase{KAVO_PTZ_DOWN_RIGHT, 0, 0, "NET_DVR_PTZControlWithSpeed", HC_DOWN_RIGHT, 0, 0},
                      PtzCase{KAVO_PTZ_AUTOPAN_START, 0, 1, "NET_DVR_PTZControlWithSpeed", HC_PAN_AUTO, 0, 0},
                      PtzCase{KAVO_PTZ_AUTOPAN_STOP, 0, 0, "NET_DVR_PTZControlWithSpeed", HC_PAN_AUTO, 1, 1},
                      PtzCase{KAVO_PTZ_AUX_ON, 1, 1, "NET_DVR_PTZControlWithSpeed", HC_WIPER_PWRON, 0, 0},
                      PtzCase{KAVO_PTZ_AUX_ON, 2, 0, "NET_DVR_PTZControlWithSpeed", HC_LIGHT_PWRON, 0, 0},
                      PtzCase{KAVO_PTZ_AUX_OFF, 0, 0, "NET_DVR_PTZControlWithSpeed", HC_LIGHT_PWRON, 1, 1},
                      PtzCase{KAVO_PTZ_GOTO_PRESET, 0, 0, "NET_DVR_PTZPreset", HC_GOTO_PRESET, 9, 0},
                      PtzCase{KAVO_PTZ_SET_PRESET, 0, 0, "NET_DVR_PTZPreset", HC_SET_PRESET, 9, 0},
                      PtzCase{KAVO_PTZ_CLEAR_PRESET, 0, 0, "NET_DVR_PTZPreset", HC_CLE_PRESET, 9, 0},
                      PtzCase{KAVO_PTZ_RUN_CRUISE, 2, 0, "NET_DVR_PTZCruise", HC_RUN_SEQ, 2, 0},
                      PtzCase{KAVO_PTZ_RUN_CRUISE, 2, 1, "NET_DVR_PTZCruise", HC_STOP_SEQ, 2, 1},
                      PtzCase{KAVO_PTZ_TRACK_REC_START, 0, 0, "NET_DVR_PTZTrack", HC_STA_MEM_CRUISE, -1, 0},
                      PtzCase{KAVO_PTZ_TRACK_REC_STOP, 0, 0, "NET_DVR_PTZTrack", HC_STO_MEM_CRUISE, -1, 0},
                      PtzCase{KAVO_PTZ_TRACK_RUN, 0, 0, "NET_DVR_PTZTrack", HC_RUN_CRUISE, -1, 0},
                      PtzCase{KAVO_PTZ_TRACK_STOP, 0, 0, "NET_DVR_PTZControl", HC_TILT_UP, 1, 1}));

class BrontelPtzRefusedTest : public BrontelPtzFixture, public ::testing::WithParamInterface<int>
{
};

TEST_P(BrontelPtzRefusedTest, CodeWithoutAnEntrySendsNothing)
{
    Ptz_Ctrl_Param p{};
    EXPECT_FALSE(api.Kavo_SendPtzCtrl(login, 1, GetParam(), &p, nullptr, 0, false));
    // Looks at calls to all SDK functions, so a refused code must not reach the SDK by another
    // route either.
    EXPECT_TRUE(hub.Calls().empty());
}

INSTANTIATE_TEST_SUITE_P(Codes, BrontelPtzRefusedTest, ::testing::Values(10, 39, 42, 43, 44, 45, 50, 99, -1));

// The host's speed is halved in whole numbers and held within 1 to 7: 9 gives 4, 0 is raised to 1,
// and 40 gives 20, which is cut to 7.
TEST_F(BrontelPtzFixture, SpeedIsHalfTheHostsClampedToTheSdkRange)
{
    for (const auto& [given, sent] :
         std::vector<std::pair<int, int>>{{0, 1}, {2, 1}, {9, 4}, {14, 7}, {40, 7}})
    {
        Ptz_Ctrl_Param p{};
        p.P0 = p.P1 = given;
        EXPECT_TRUE(api.Kavo_SendPtzCtrl(login, 1, KAVO_PTZ_PAN_LEFT, &p, nullptr, 0, false));
        EXPECT_EQ(Last("NET_DVR_PTZControlWithSpeed").ints[3], sent) << given;
    }
    // No stop was sent in the loop, so the device is still panning, and left counts as negative.
    EXPECT_LT(hub.GetPtzState("10.0.0.1", 1).pan, 0);
}

// Uses the plain base fixture because PtzFixture would already have opened a live view.
TEST_F(BrontelTest, PtzWithoutALiveViewOfTheChannelFails)
{
    const int login = LoginDvr();
    Ptz_Ctrl_Param p{};
    p.P0 = p.P1 = 4;
    EXPECT_FALSE(api.Kavo_SendPtzCtrl(login, 0, KAVO_PTZ_TILT_UP, &p, nullptr, 0, false));
    EXPECT_FALSE(api.Kavo_SendPtzCtrl(login, 64, KAVO_PTZ_TILT_UP, &p, nullptr, 0, false));
    EXPECT_FALSE(api.Kavo_SendPtzCtrl(1999, 0, KAVO_PTZ_TILT_UP, &p, nullptr, 0, false));
    EXPECT_TRUE(Calls("NET_DVR_PTZControlWithSpeed").empty());
    // Once the view stopped, the channel has no stream to carry PTZ again.
    int error = 0;
    const int stream = api.Kavo_StartRealPlay(login, 0, 0, 0, Discard, nullptr, &error);
    EXPECT_TRUE(api.Kavo_SendPtzCtrl(login, 0, KAVO_PTZ_TILT_UP, &p, nullptr, 0, false));
    api.Kavo_StopRealPlay(stream, login, 0);
    EXPECT_FALSE(api.Kavo_SendPtzCtrl(login, 0, KAVO_PTZ_TILT_UP, &p, nullptr, 0, false));
    // Only the request made while the view ran reached the SDK; the one after the stop was refused
    // inside the plugin.
    EXPECT_EQ(Calls("NET_DVR_PTZControlWithSpeed").size(), 1u);
    api.Kavo_Logout(login);
}

TEST_F(BrontelPtzFixture, CruisePointsAreWrittenAndReadBackInTheHostsRouteLayout)
{
    // Route 3 gets presets 5 and 7, route 1 preset 2.
    const int points[][3] = {{3, 5, 0}, {3, 7, 1}, {1, 2, 0}};
    for (const auto& pt : points)
    {
        Ptz_Ctrl_Param p{};
        p.P0 = pt[0];
        p.P1 = pt[1];
        p.P2 = 10; // dwell
        p.P3 = 3;  // speed
        p.P4 = pt[2];
        ASSERT_TRUE(api.Kavo_SendPtzCtrl(login, 1, KAVO_PTZ_ADD_CRUISE_POINT, &p, nullptr, 1, false));
    }
    const auto cruise = Calls("NET_DVR_PTZCruise");
    // Each point takes three calls, preset, dwell and speed in that order, so three points give
    // nine.
    ASSERT_EQ(cruise.size(), 9u);
    EXPECT_EQ(cruise[0].ints, (std::vector<int64_t>{sdkLive, HC_FILL_PRE_SEQ, 3, 1, 5}));
    EXPECT_EQ(cruise[1].ints, (std::vector<int64_t>{sdkLive, HC_SET_SEQ_DWELL, 3, 1, 10}));
    EXPECT_EQ(cruise[2].ints, (std::vector<int64_t>{sdkLive, HC_SET_SEQ_SPEED, 3, 1, 3}));

    auto list = std::make_unique<Kavo_CruiseList>();
    memset(list.get(), 0, sizeof *list);
    ASSERT_TRUE(api.Kavo_SendPtzCtrl(login, 1, KAVO_PTZ_READ_CRUISES, nullptr, list.get(), 1, false));
    // Every route is read with its own call, including those that hold no points.
    EXPECT_EQ(Calls("NET_DVR_GetPTZCruise").size(), 32u);
    EXPECT_EQ(Last("NET_DVR_GetPTZCruise").ints[1], 2); // the mapped channel
    EXPECT_EQ(list->count, 32);
    const auto* bytes = reinterpret_cast<const uint8_t*>(list.get());
    // Routes sit at their number less one, so route 3 is element 2.
    const Kavo_CruiseRoute& r3 = list->routes[2];
    EXPECT_EQ(bytes[8 + 2 * 2372 + 0], 3); // route number at the route's first byte
    EXPECT_EQ(bytes[8 + 2 * 2372 + 2], 2); // point count at its third
    EXPECT_EQ(r3.points[0].index, 0);
    EXPECT_EQ(r3.points[0].preset, 5);
    EXPECT_EQ(r3.points[1].index, 1);
    EXPECT_EQ(r3.points[1].preset, 7);
    // Checks the packed layout by offset: 8 bytes of list header, two routes of 2372, 4 bytes of
    // route header, one point of 37, then the preset at byte 2, which is offset 4795.
    EXPECT_EQ(bytes[8 + 2 * 2372 + 4 + 37 + 2], 7);
    EXPECT_EQ(list->routes[0].count, 1);
    EXPECT_EQ(list->routes[0].points[0].preset, 2);
    EXPECT_EQ(list->routes[1].count, 0);

    Ptz_Ctrl_Param del{};
    del.P0 = 3;
    del.P1 = 5;
    del.P4 = 0;
    ASSERT_TRUE(api.Kavo_SendPtzCtrl(login, 1, KAVO_PTZ_DEL_CRUISE_POINT, &del, nullptr, 1, false));
    EXPECT_EQ(Last("NET_DVR_PTZCruise").ints, (std::vector<int64_t>{sdkLive, HC_CLE_PRE_SEQ, 3, 1, 5}));
    // Deleting one of route 3's two points leaves the other; cruises is keyed by the route number
    // itself.
    EXPECT_EQ(hub.GetPtzState("10.0.0.1", 1).cruises[3].size(), 1u);
}

TEST_F(BrontelPtzFixture, FailedFirstCruiseCallSkipsTheOthers)
{
    // A result of 0 means failure here. Without the early exit the dwell and speed calls would
    // follow and the count would be 3.
    hub.ForceResult("NET_DVR_PTZCruise", 0);
    Ptz_Ctrl_Param p{};
    p.P0 = 1;
    EXPECT_FALSE(api.Kavo_SendPtzCtrl(login, 1, KAVO_PTZ_ADD_CRUISE_POINT, &p, nullptr, 1, false));
    EXPECT_EQ(Calls("NET_DVR_PTZCruise").size(), 1u);
}

TEST_F(BrontelTest, TalkHandleIsTheSdkHandlePlusOne)
{
    const int login = LoginDvr();
    TalkSink sink;
    TalkParam param{1, 16, 8000, 0};
    const int talk = api.Kavo_StartTalk(login, &param, OnTalk, &sink);
    ASSERT_GT(talk, 0);
    ASSERT_TRUE(sink.waiter.WaitFor([&] { return !sink.handles.empty(); }));
    {
        std::lock_guard<std::mutex> lock(sink.waiter.mutex);
        // The callback must carry the handle the host was given, not the SDK's own, which is one
        // lower.
        EXPECT_EQ(sink.handles[0], talk);
    }
    const char frame[160] = {};
    EXPECT_EQ(api.Kavo_SendTalkData(talk, frame, sizeof frame), 1);
    EXPECT_EQ(Last("NET_DVR_VoiceComSendData").ints[0], talk - 1);
    EXPECT_EQ(hub.TalkBytesReceived("10.0.0.1"), 160);
    EXPECT_TRUE(api.Kavo_StopTalk(talk, 0));
    EXPECT_EQ(Last("NET_DVR_StopVoiceCom").ints[0], talk - 1);
    // The first stop retires the handle, so a second stop finds nothing to end.
    EXPECT_FALSE(api.Kavo_StopTalk(talk, 0));
    api.Kavo_Logout(login);
}

TEST_F(BrontelTest, TalkStartFailureIsZeroAndSdkHandleZeroIsOne)
{
    const int login = LoginDvr();
    TalkSink sink;
    // The SDK reports failure as -1 and may hand out 0 as a real handle. Adding one maps these to
    // 0 and 1, so the host can treat 0 as failure.
    hub.ForceResult("NET_DVR_StartVoiceCom", -1);
    EXPECT_EQ(api.Kavo_StartTalk(login, nullptr, OnTalk, &sink), 0);
    hub.ForceResult("NET_DVR_StartVoiceCom", 0);
    EXPECT_EQ(api.Kavo_StartTalk(login, nullptr, OnTalk, &sink), 1);
    ASSERT_EQ(sink.handles.size(), 1u);
    EXPECT_EQ(sink.handles[0], 1);
    EXPECT_EQ(api.Kavo_StartTalk(1999, nullptr, OnTalk, &sink), 0);
    api.Kavo_Logout(login);
}
