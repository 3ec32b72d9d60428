// Brontel through the host's eyes: login, plugin handles, channel mapping, live streams, device messages
// and disconnects.
#include "BrontelHost.h"

#include <atomic>
#include <cstring>
#include <set>

namespace
{

// Filled by OnData under the waiter's mutex. The set keeps each different handle seen, so a single
// block under a wrong handle still shows.
struct StreamSink
{
    Waiter waiter;
    std::set<int> handles;
    int blocks = 0;
    int headers = 0;
};

// Only counts; the data itself is not looked at. The lock is needed because blocks can arrive
// while the test waits on the same sink. The comparison adds 1 for a stream header and 0 for other
// blocks.
int OnData(int handle, int dataType, const char* data, int length, void* user)
{
    auto* s = static_cast<StreamSink*>(user);
    {
        std::lock_guard<std::mutex> lock(s->waiter.mutex);
        s->handles.insert(handle);
        ++s->blocks;
        s->headers += dataType == KAVO_DATA_STREAM_HEADER;
        s->waiter.Notify(lock);
    }
    return 0;
}

// Serves both OnMessage and OnDisconnect, which share the one waiter.
struct MessageSink
{
    Waiter waiter;
    struct Message
    {
        int login, type, length;
        std::vector<uint8_t> data;
    };
    std::vector<Message> messages;
    std::vector<std::vector<int>> disconnects;
};

void OnMessage(int login, int type, const void* data, int length, void* user)
{
    auto* s = static_cast<MessageSink*>(user);
    {
        std::lock_guard<std::mutex> lock(s->waiter.mutex);
        const auto* p = static_cast<const uint8_t*>(data);
        // Copies the bytes, so that a test can look at them after the callback has returned.
        s->messages.push_back({login, type, length, std::vector<uint8_t>(p, p + length)});
        s->waiter.Notify(lock);
    }
}

// Stores the three numbers in argument order, so index 0 is the login and index 1 the first value.
void OnDisconnect(int login, int value1, int value2, void* user)
{
    auto* s = static_cast<MessageSink*>(user);
    {
        std::lock_guard<std::mutex> lock(s->waiter.mutex);
        s->disconnects.push_back({login, value1, value2});
        s->waiter.Notify(lock);
    }
}

} // namespace

TEST_F(BrontelTest, ExportsTheInterfaceButTheOptionalCalls)
{
    // A change to the exported functions has to change this count too. The optional calls below
    // resolve to null, while the last two exist but answer false.
    EXPECT_EQ(api.resolved, 27);
    EXPECT_EQ(api.KAVO_SetConfigOverNet, nullptr);
    EXPECT_EQ(api.KAVO_AudioEnableSend, nullptr);
    EXPECT_EQ(api.KAVO_DownLoadByTime, nullptr);
    EXPECT_FALSE(api.Kavo_GetDevConfig(1000, 1, -1, nullptr, nullptr, 0, 0, false));
    EXPECT_FALSE(api.KAVO_InitP2PServerAddress("server", 1, "u", "p", KAVO_P2P_PORT_MAPPING));
}

TEST_F(BrontelTest, StartUpSetsTheConnectionTimesAndHooksDisconnects)
{
    ASSERT_TRUE(api.Kavo_InitSDK(kFac));
    EXPECT_EQ(Last("NET_DVR_SetConnectTime").ints, (std::vector<int64_t>{2000, 1}));
    EXPECT_EQ(Last("NET_DVR_SetReconnect").ints, (std::vector<int64_t>{30000, 1}));
    EXPECT_EQ(Last("NET_DVR_SetExceptionCallBack_V30").ints[2], 1);
    // The second start runs with a failing NET_DVR_Init, which must reach the host as false.
    hub.ForceResult("NET_DVR_Init", 0);
    EXPECT_FALSE(api.Kavo_InitSDK(kFac));
}

TEST_F(BrontelTest, LoginFillsTheDeviceRecordAndHandsOutAPluginHandle)
{
    Dev_Login_Info info{};
    info.DigitChannel = 77; // the plugin leaves fields it does not know alone
    info.TalkChannel = 5;
    const int login = LoginDvr(&info);
    ASSERT_GE(login, 1000);
    ASSERT_LT(login, 2000);
    // The total is 4 analog plus 8 IP channels. The 3 audio channels come from MakeDevice.
    EXPECT_EQ(info.TotalChannel, 12);
    EXPECT_EQ(info.AlarmChannel, 4);
    EXPECT_EQ(info.AlarmOutChannel, 2);
    EXPECT_EQ(info.AudioChannel, 3);
    EXPECT_EQ(info.DevType, KAVO_DEVTYPE_DVR);
    EXPECT_EQ(info.DigitChannel, 77);
    EXPECT_EQ(info.TalkChannel, 5);
    EXPECT_EQ(Calls("NET_DVR_SetupAlarmChan").size(), 1u);
    EXPECT_EQ(Calls("NET_DVR_SetDVRMessageCallBack").size(), 1u);

    // The plugin's handle is not the SDK's login id. The id is read from the alarm call, and
    // logout must pass that same id to the SDK.
    const int sdkLogin = static_cast<int>(Last("NET_DVR_SetupAlarmChan").ints[0]);
    api.Kavo_Logout(login);
    EXPECT_EQ(Last("NET_DVR_Logout").ints[0], sdkLogin);
    EXPECT_EQ(Calls("NET_DVR_CloseAlarmChan").size(), 1u);
    // The handle went back to the pool: the next login gets the same lowest slot.
    const int again = LoginDvr();
    EXPECT_EQ(again, login);
    api.Kavo_Logout(again);
}

// Covers a wrong password and an address without a device. Both give 0, write nothing to the
// record and set up no alarm channel.
TEST_F(BrontelTest, FailedLoginLeavesTheRecordAsTheHostFilledIt)
{
    Dev_Login_Info info{};
    info.TotalChannel = 3;
    info.DevType = -1;
    EXPECT_EQ(Login("10.0.0.1", "wrong", &info), 0);
    EXPECT_EQ(Login("10.9.9.9", "pw", &info), 0);
    EXPECT_EQ(info.TotalChannel, 3);
    EXPECT_EQ(info.DevType, -1);
    EXPECT_FALSE(Calls("NET_DVR_GetLastError").empty());
    EXPECT_TRUE(Calls("NET_DVR_SetupAlarmChan").empty());
}

struct KindCase
{
    simdev::DeviceKind kind;
    int devType;
};

class BrontelKindTest : public BrontelTest, public ::testing::WithParamInterface<KindCase>
{
};

TEST_P(BrontelKindTest, DeviceTypeByteGivesTheDeviceKind)
{
    // The device gets an address of its own, so the DVR from SetUp stays as it is.
    hub.AddDevice(MakeDevice("10.0.0.7", GetParam().kind, 2, 0));
    Dev_Login_Info info{};
    ASSERT_NE(Login("10.0.0.7", "pw", &info), 0);
    EXPECT_EQ(info.DevType, GetParam().devType);
}

// Five simulated kinds fold into three device types: a hybrid counts as an NVR and an Mvr as a
// DVR.
INSTANTIATE_TEST_SUITE_P(Kinds, BrontelKindTest,
                         ::testing::Values(KindCase{simdev::DeviceKind::Dvr, KAVO_DEVTYPE_DVR},
                                           KindCase{simdev::DeviceKind::Nvr, KAVO_DEVTYPE_NVR},
                                           KindCase{simdev::DeviceKind::Hybrid, KAVO_DEVTYPE_NVR},
                                           KindCase{simdev::DeviceKind::Ipc, KAVO_DEVTYPE_IPC},
                                           KindCase{simdev::DeviceKind::Mvr, KAVO_DEVTYPE_DVR}));

// The pool holds 1000 handles, 1000 to 1999. One login more still succeeds at the SDK but finds no
// handle, so the plugin has to close the alarm channel and log out again; otherwise the device
// would keep a session that the host cannot end.
TEST_F(BrontelTest, FullPoolRefusesTheLoginAndLogsTheDeviceOutAgain)
{
    std::vector<int> logins;
    for (int i = 0; i < 1000; ++i)
    {
        const int h = LoginDvr();
        ASSERT_EQ(h, 1000 + i);
        logins.push_back(h);
    }
    hub.ClearCalls();
    EXPECT_EQ(LoginDvr(), 0);
    ASSERT_EQ(Calls("NET_DVR_Login_V30").size(), 1u);
    EXPECT_EQ(Calls("NET_DVR_Logout").size(), 1u);
    EXPECT_EQ(Calls("NET_DVR_CloseAlarmChan").size(), 1u);
    EXPECT_EQ(hub.ActiveSessions(), 1000);

    api.Kavo_Logout(logins[500]);
    // The freed slot 500 is the only one open, so the new login gets 1500. The list of logins
    // therefore still names every open handle, and the loop below closes them all.
    EXPECT_EQ(LoginDvr(), 1500);
    for (int h : logins)
        api.Kavo_Logout(h);
    EXPECT_EQ(hub.ActiveSessions(), 0);
}

struct ChannelCase
{
    int hostChannel;
    int sdkChannel;
};

class BrontelChannelTest : public BrontelTest, public ::testing::WithParamInterface<ChannelCase>
{
};

TEST_P(BrontelChannelTest, HostChannelsMapToAnalogThenIpChannels)
{
    const int login = LoginDvr();
    StreamSink sink;
    int error = 0;
    const int stream = api.Kavo_StartRealPlay(login, GetParam().hostChannel, 0, 0, OnData, &sink, &error);
    EXPECT_EQ(Last("NET_DVR_RealPlay_V30").ints[1], GetParam().sdkChannel);
    // A channel the device refuses gives no stream, and its error must then be -10009. The SDK
    // channel above is checked in both cases.
    if (stream)
        EXPECT_EQ(api.Kavo_StopRealPlay(stream, login, GetParam().hostChannel), 1);
    else
        EXPECT_EQ(error, -10009);
}

// Host channels count from 0. The analog ones, 0 to 3, become 1 to 4; the IP ones start at 33, so
// 11 becomes 33 + (11 - 4) = 40. Channel 12 lies past the last one and is handed on unchanged.
INSTANTIATE_TEST_SUITE_P(FourAnalogEightIp, BrontelChannelTest,
                         ::testing::Values(ChannelCase{0, 1}, ChannelCase{3, 4}, ChannelCase{4, 33},
                                           ChannelCase{11, 40}, ChannelCase{12, 12}));

TEST_F(BrontelTest, UnknownLoginHandleStartsNothing)
{
    // A login handle the plugin never gave out reaches nothing.
    int error = 0;
    EXPECT_EQ(api.Kavo_StartRealPlay(1999, 0, 0, 0, OnData, nullptr, &error), 0);
    // The error keeps its start value because the plugin stops before it calls the SDK. A start
    // that fails in the SDK sets -10009 instead.
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(Calls("NET_DVR_RealPlay_V30").empty());
}

struct StreamTypeCase
{
    int streamType;
    int64_t linkMode;
};

class BrontelStreamTypeTest : public BrontelTest, public ::testing::WithParamInterface<StreamTypeCase>
{
};

TEST_P(BrontelStreamTypeTest, StreamTypeChoosesTheLinkMode)
{
    const int login = LoginDvr();
    StreamSink sink;
    int error = 0;
    const int stream = api.Kavo_StartRealPlay(login, 1, GetParam().streamType, 0, OnData, &sink, &error);
    ASSERT_NE(stream, 0);
    EXPECT_EQ(Last("NET_DVR_RealPlay_V30").ints[2], GetParam().linkMode);
    api.Kavo_StopRealPlay(stream, login, 1);
}

// Types 2 to 4 ask for the sub stream. Types 0 and 1 use link mode 0, and so does 5, which lies
// past that range.
INSTANTIATE_TEST_SUITE_P(Types, BrontelStreamTypeTest,
                         ::testing::Values(StreamTypeCase{0, 0}, StreamTypeCase{1, 0},
                                           StreamTypeCase{2, HC_LINK_SUB_STREAM},
                                           StreamTypeCase{3, HC_LINK_SUB_STREAM},
                                           StreamTypeCase{4, HC_LINK_SUB_STREAM}, StreamTypeCase{5, 0}));

TEST_F(BrontelTest, LiveDataArrivesUnderThePluginHandleAndStopsWithTheStream)
{
    const int login = LoginDvr();
    StreamSink sink;
    int error = 0;
    const int stream = api.Kavo_StartRealPlay(login, 0, 0, 0, OnData, &sink, &error);
    ASSERT_GE(stream, 1000);
    EXPECT_NE(stream, login);
    ASSERT_TRUE(sink.waiter.WaitFor([&] { return sink.blocks >= 5; }));
    // Login and channel are passed as 0: the stream handle alone must be enough to find the
    // stream.
    EXPECT_EQ(api.Kavo_StopRealPlay(stream, 0, 0), 1);
    {
        std::lock_guard<std::mutex> lock(sink.waiter.mutex);
        EXPECT_EQ(sink.handles, std::set<int>{stream});
    }
    const int after = sink.blocks;
    EXPECT_EQ(hub.ActiveStreams(), 0);
    EXPECT_EQ(sink.blocks, after);
    // The stop gave the handle back and a second stop finds nothing.
    EXPECT_EQ(api.Kavo_StopRealPlay(stream, 0, 0), 0);
    // The freed handle is given out again, so a host must not keep using a handle after it has
    // stopped the stream.
    const int again = api.Kavo_StartRealPlay(login, 0, 0, 0, OnData, &sink, &error);
    EXPECT_EQ(again, stream);
    api.Kavo_StopRealPlay(again, 0, 0);
}

// The SDK call is forced to return -1, which the host sees as handle 0 with error -10009. The null
// user pointer works here only because no stream starts; OnData would dereference it.
TEST_F(BrontelTest, FailedLiveStartReportsItsError)
{
    const int login = LoginDvr();
    hub.ForceResult("NET_DVR_RealPlay_V30", -1);
    int error = 0;
    EXPECT_EQ(api.Kavo_StartRealPlay(login, 0, 0, 0, OnData, nullptr, &error), 0);
    EXPECT_EQ(error, -10009);
}

// Type 1 goes to the main stream's call and type 3 to the sub stream's, in line with the link
// modes of live streams. The channel is passed on as given: 2 stays 2, whereas a live start adds 1
// to analog channels.
TEST_F(BrontelTest, KeyFrameRequestPicksTheStreamByType)
{
    const int login = LoginDvr();
    EXPECT_TRUE(api.Kavo_MakeKeyFrame(login, 2, 1));
    EXPECT_EQ(Last("NET_DVR_MakeKeyFrame").ints[1], 2);
    api.Kavo_MakeKeyFrame(login, 2, 3);
    EXPECT_EQ(Calls("NET_DVR_MakeKeyFrameSub").size(), 1u);
    EXPECT_FALSE(api.Kavo_MakeKeyFrame(1998, 2, 0));
}

TEST_F(BrontelTest, ClockIsSetToThisComputersLocalTime)
{
    const int login = LoginDvr();
    // Moves the device clock far into the past, so that the check below can pass only if the
    // plugin really sets it.
    hub.SetClock("10.0.0.1", 1000);
    const int64_t before = time(nullptr);
    ASSERT_TRUE(api.Kavo_SynDeviceTime(login));
    const auto call = Last("NET_DVR_SetDVRConfig");
    EXPECT_EQ(call.ints[1], HC_SET_TIMECFG);
    EXPECT_EQ(call.ints[3], 24);
    // Two seconds leave room for the time that passes between reading the clock and setting it.
    EXPECT_NEAR(static_cast<double>(hub.DeviceTime("10.0.0.1")), static_cast<double>(before), 2.0);
    EXPECT_FALSE(api.Kavo_SynDeviceTime(1997));
}

TEST_F(BrontelTest, DisconnectOfALoggedInDeviceReachesTheHost)
{
    MessageSink sink;
    // The callback travels as a void pointer, so the compiler cannot check its signature; it has
    // to match what the plugin calls for this kind of message. The sink lives on the stack and
    // must outlast the login that reports to it.
    api.Kavo_SetMessageCallback(KAVO_CALLBACK_DISCONNECT, reinterpret_cast<void*>(&OnDisconnect), &sink);
    const int login = LoginDvr();
    ASSERT_TRUE(hub.RaiseEvent("10.0.0.1", simdev::DeviceEvent{true}));
    // The disconnect is waited for, while the alarm tests read their messages straight after
    // RaiseEvent.
    ASSERT_TRUE(sink.waiter.WaitFor([&] { return !sink.disconnects.empty(); }));
    EXPECT_EQ(sink.disconnects[0][0], login);
    EXPECT_EQ(sink.disconnects[0][1], HC_EXCEPTION_EXCHANGE);
    api.Kavo_Logout(login);
}

struct AlarmCase
{
    int command;
    int rawType;
    int channel;
    int messageType;
};

class BrontelAlarmTest : public BrontelTest, public ::testing::WithParamInterface<AlarmCase>
{
};

TEST_P(BrontelAlarmTest, AlarmTypeAndChannelReachTheHost)
{
    const AlarmCase c = GetParam();
    MessageSink sink;
    api.Kavo_SetMessageCallback(KAVO_CALLBACK_DEVICE_MESSAGE, reinterpret_cast<void*>(&OnMessage), &sink);
    HCNetSDK_TestSetAlarmCommand(c.command);
    const int login = LoginDvr();
    simdev::DeviceEvent e;
    // Sets the type number the SDK reports directly, so that a case can use values of its own
    // instead of an AlarmKind.
    e.rawKind = c.rawType;
    e.channel = c.channel;
    ASSERT_TRUE(hub.RaiseEvent("10.0.0.1", e));
    ASSERT_EQ(sink.messages.size(), 1u);
    const auto& m = sink.messages[0];
    EXPECT_EQ(m.login, login);
    EXPECT_EQ(m.type, c.messageType);
    ASSERT_EQ(m.length, 32);
    // The message is a table of 32 bytes, one per channel, with 1 for the channel that raised the
    // alarm: for channel 3 only byte 3 is set.
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(m.data[i], i == c.channel ? 1 : 0) << i;
    api.Kavo_Logout(login);
}

// Types 0 and 1 both arrive as alarm input, 2 as video loss, 3 as motion and 6 as tampering.
// Channels 0 and 31 are the two ends of the table. The HC_COMM_ALARM cases show that the other
// command gives the same message types.
INSTANTIATE_TEST_SUITE_P(Types, BrontelAlarmTest,
                         ::testing::Values(AlarmCase{HC_COMM_ALARM_V30, 0, 3, KAVO_MSG_ALARM_INPUT},
                                           AlarmCase{HC_COMM_ALARM_V30, 3, 31, KAVO_MSG_MOTION},
                                           AlarmCase{HC_COMM_ALARM_V30, 6, 0, KAVO_MSG_TAMPERING},
                                           AlarmCase{HC_COMM_ALARM_V30, 2, 7, KAVO_MSG_VIDEO_LOSS},
                                           AlarmCase{HC_COMM_ALARM_V30, 1, 2, KAVO_MSG_ALARM_INPUT},
                                           AlarmCase{HC_COMM_ALARM, 3, 15, KAVO_MSG_MOTION},
                                           AlarmCase{HC_COMM_ALARM, 2, 0, KAVO_MSG_VIDEO_LOSS}));

TEST_F(BrontelTest, AlarmsAreMatchedByLoginNotByAddressText)
{
    MessageSink sink;
    api.Kavo_SetMessageCallback(KAVO_CALLBACK_DEVICE_MESSAGE, reinterpret_cast<void*>(&OnMessage), &sink);
    // Two logins to the same device: each alarm reaches the host once per login, under that login.
    const int first = LoginDvr();
    const int second = LoginDvr();
    simdev::DeviceEvent e;
    e.kind = simdev::AlarmKind::Motion;
    ASSERT_TRUE(hub.RaiseEvent("10.0.0.1", e));
    ASSERT_EQ(sink.messages.size(), 2u);
    // A set is compared because the order in which the two logins are told does not matter. Having
    // exactly two messages also rules out one login being told twice.
    std::set<int> logins{sink.messages[0].login, sink.messages[1].login};
    EXPECT_EQ(logins, (std::set<int>{first, second}));
    api.Kavo_Logout(first);
    api.Kavo_Logout(second);
}

TEST_F(BrontelTest, AlarmWithoutLoginFallsBackToTheExactAddressText)
{
    MessageSink sink;
    api.Kavo_SetMessageCallback(KAVO_CALLBACK_DEVICE_MESSAGE, reinterpret_cast<void*>(&OnMessage), &sink);
    const int login = LoginDvr();
    HCNetSDK_TestSetAlarmAddress("10.0.0.1");
    ASSERT_TRUE(hub.RaiseEvent("10.0.0.1", simdev::DeviceEvent{}));
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].login, login);
    // Reported under a text other than the one the login was made with: dropped.
    HCNetSDK_TestSetAlarmAddress("dvr.example");
    // The event still counts as raised, but the plugin finds no login for this text and passes
    // nothing on, so the count stays at 1. The check needs no wait because alarms arrive before
    // RaiseEvent returns, as the first half shows.
    ASSERT_TRUE(hub.RaiseEvent("10.0.0.1", simdev::DeviceEvent{}));
    EXPECT_EQ(sink.messages.size(), 1u);
    api.Kavo_Logout(login);
}

TEST_F(BrontelTest, ClearingTheMessageCallbackUnhooksTheSdk)
{
    api.Kavo_SetMessageCallback(KAVO_CALLBACK_DEVICE_MESSAGE, nullptr, nullptr);
    const auto call = Last("NET_DVR_SetDVRMessageCallBack");
    // SetUp cleared the call log, so this entry comes from the call above. The 0 means that the
    // SDK was given no callback.
    EXPECT_EQ(call.ints[0], 0);
}
