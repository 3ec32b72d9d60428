/*
 * Drives the plugin's exported calls against the simulated hub and checks both what the host gets
 * back and which SDK calls were recorded on the way. The usual path is to add a device, log in for
 * a handle, use that handle for a stream or for device events, and log out. Stream data and
 * messages come back through StreamSink and MessageSink, which the plugin receives as user
 * pointers and which guard their lists with the waiter's mutex. Call counts run from the last
 * ClearCalls, so the place where a test clears the log decides what it counts.
 */
#include "NauvoHost.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

using simdev::DeviceKind;
using simdev::SimCall;

namespace
{

// ---- login -------------------------------------------------------------------------------------------

struct DeviceCase
{
    const char* name;
    DeviceKind kind;
    // The device reports analog plus ip as its channels: the Hybrid row has 4 and 4, giving a
    // total of 8 with 4 of them digital. An alarmIn of 255 is the row where the count is not taken
    // over.
    int analog, ip, alarmIn;
    const char* model;
    int restriction;
    bool p2pConfig;
    // expected
    int devType, total, digit, audio, alarmChannel;
};

class NauvoLoginInfoTest : public NauvoTest, public ::testing::WithParamInterface<DeviceCase>
{
};

TEST_P(NauvoLoginInfoTest, FillsTheLoginRecordFromTheDevice)
{
    const DeviceCase& c = GetParam();
    // MakeDevice sets three audio channels, so the rows expect 3 there, except the Nvr row, which
    // expects its 8 IP channels instead.
    simdev::DeviceConfig d = MakeDevice("10.0.0.2", c.kind, c.analog, c.ip);
    d.alarmInputs = c.alarmIn;
    d.model = c.model;
    d.restriction = c.restriction;
    d.p2pConfig = c.p2pConfig;
    hub.AddDevice(d);
    Dev_Login_Info info{};
    // The preset shows whether the plugin wrote the field. With 4 alarm inputs the record must
    // change from 99 to 4; with 255 it must still hold 99.
    info.AlarmChannel = 99; // as the host filled it
    const int login = api.Kavo_LoginDevice("10.0.0.2", 8000, "admin", "pw", &info, KAVO_LOGIN_DIRECT);
    ASSERT_GT(login, 0);
    EXPECT_EQ(info.DevType, c.devType);
    EXPECT_EQ(info.TotalChannel, c.total);
    EXPECT_EQ(info.DigitChannel, c.digit);
    EXPECT_EQ(info.AudioChannel, c.audio);
    EXPECT_EQ(info.AlarmChannel, c.alarmChannel);
    // The alarm outputs and talk channels are the same for each row, so they are fixed here and
    // not part of DeviceCase.
    EXPECT_EQ(info.AlarmOutChannel, 2);
    EXPECT_EQ(info.TalkChannel, 1);
    EXPECT_EQ(info.LimitFlag, c.restriction);
    EXPECT_EQ(info.P2PConfigFlag, c.p2pConfig ? 1 : 0);
    const SimCall call = Last("NET_SDK_Login");
    EXPECT_EQ(call.texts[0], "10.0.0.2");
    EXPECT_EQ(call.ints, (std::vector<int64_t>{8000, 0, 0, 0})); // port, flags, time-out, connection kind
    // The login itself opens the alarm channel, exactly once, without a separate request from the
    // host.
    EXPECT_EQ(Calls("NET_SDK_SetupAlarmChan").size(), 1u);
    api.Kavo_Logout(login);
}

// The device type depends on more than the kind: the first row and ZtModelLine are both
// four-channel DVRs, yet the model AB-ZT-9 turns type 1 into 3. An Ivr is reported as type 1, like
// a Dvr.
INSTANTIATE_TEST_SUITE_P(
    Kinds, NauvoLoginInfoTest,
    ::testing::Values(DeviceCase{"Dvr", DeviceKind::Dvr, 4, 0, 4, "NR-100", 0, false, 1, 4, 0, 3, 4},
                      DeviceCase{"NvrAudioIsIpCount", DeviceKind::Nvr, 0, 8, 4, "NV", 0, true, 4, 8, 8, 8, 4},
                      DeviceCase{"Ipc", DeviceKind::Ipc, 1, 0, 1, "IPC", 3, false, 2, 1, 0, 3, 1},
                      DeviceCase{"Hybrid", DeviceKind::Hybrid, 4, 4, 4, "HV", 0, false, 5, 8, 4, 3, 4},
                      DeviceCase{"IvrIsDvr", DeviceKind::Ivr, 2, 0, 4, "IV", 0, false, 1, 2, 0, 3, 4},
                      DeviceCase{"ZtModelLine", DeviceKind::Dvr, 4, 0, 4, "AB-ZT-9", 0, false, 3, 4, 0, 3, 4},
                      DeviceCase{"AlarmInputsNotReported", DeviceKind::Dvr, 4, 0, 255, "X", 0, false, 1, 4, 0,
                                 3, 99}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NauvoTest, LoginFailureLeavesTheRecordAsFilled)
{
    Dev_Login_Info info{};
    // Non-zero values are needed here, because a record cleared by a failed login would look
    // untouched if it had started at zero.
    info.TotalChannel = 5;
    info.DevType = 4;
    EXPECT_EQ(api.Kavo_LoginDevice("10.0.0.1", 8000, "admin", "wrong", &info, KAVO_LOGIN_DIRECT), 0);
    // The first attempt fails on the password and this one on an address with no device behind it.
    // Both must return 0 and leave the record alone.
    EXPECT_EQ(api.Kavo_LoginDevice("10.0.0.99", 8000, "admin", "pw", &info, KAVO_LOGIN_DIRECT), 0);
    EXPECT_EQ(info.TotalChannel, 5);
    EXPECT_EQ(info.DevType, 4);
    EXPECT_TRUE(Calls("NET_SDK_SetupAlarmChan").empty());
}

TEST_F(NauvoTest, DeviceWithoutChannelsIsLoggedOutAgain)
{
    hub.AddDevice(MakeDevice("10.0.0.3", DeviceKind::Dvr, 0, 0));
    Dev_Login_Info info{};
    EXPECT_EQ(api.Kavo_LoginDevice("10.0.0.3", 8000, "admin", "pw", &info, KAVO_LOGIN_DIRECT), 0);
    // The SDK login succeeds before the channel count turns out to be zero, so the plugin has to
    // close that session itself; the host gets 0 and has no handle to log out with.
    EXPECT_EQ(Calls("NET_SDK_Logout").size(), 1u);
    EXPECT_EQ(hub.ActiveSessions(), 0);
}

struct P2PCase
{
    const char* name;
    // State 0 with mode 1 and state 3 with mode 0x10001 lead to a login. Of the two failing
    // states, -10000 must also release the peer-to-peer side, while -5 must not.
    int state;
    int mode;
    bool loggedIn;
    bool released;
    // The flags expected in the SDK login. Mode 1 becomes 0x100, and the extra 0x10000 bit is
    // carried through, so 0x10001 becomes 0x10100. Rows that do not log in never read this field.
    int flags;
};

class NauvoP2PLoginTest : public NauvoTest, public ::testing::WithParamInterface<P2PCase>
{
};

TEST_P(NauvoP2PLoginTest, AsksThePeerToPeerStateFirst)
{
    const P2PCase& c = GetParam();
    simdev::DeviceConfig d = MakeDevice("10.0.0.4", DeviceKind::Ipc, 1, 0);
    d.cloudId = "CLOUD4";
    d.p2pState = c.state;
    hub.AddDevice(d);
    Dev_Login_Info info{};
    const int login = api.Kavo_LoginDevice("CLOUD4", 0, "admin", "pw", &info, c.mode);
    EXPECT_EQ(login != 0, c.loggedIn);
    EXPECT_EQ(Last("NET_SDK_GetP2PState").texts[0], "CLOUD4");
    EXPECT_EQ(!Calls("NET_SDK_P2PRelease").empty(), c.released);
    if (c.loggedIn)
    {
        const SimCall call = Last("NET_SDK_Login");
        EXPECT_EQ(call.texts[0], "CLOUD4");
        EXPECT_EQ(call.ints[1], c.flags);
        // A peer-to-peer login passes a time-out of 20000, where the direct login test expects 0.
        EXPECT_EQ(call.ints[2], 20000);
        api.Kavo_Logout(login);
    }
    else
    {
        // A bad state ends the attempt before the SDK login, so no session can be left open.
        EXPECT_TRUE(Calls("NET_SDK_Login").empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, NauvoP2PLoginTest,
                         ::testing::Values(P2PCase{"Reachable", 0, 1, true, false, 0x100},
                                           P2PCase{"TemporaryLogin", 3, 0x10001, true, false, 0x10100},
                                           P2PCase{"Released", -10000, 1, false, true, 0},
                                           P2PCase{"Unreachable", -5, 1, false, false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

class NauvoPortMapTest : public NauvoTest
{
protected:
    void SetUp() override
    {
        // The base set-up has to come first: it resets the hub, and the mapped device is then
        // added beside the standard DVR.
        NauvoTest::SetUp();
        simdev::DeviceConfig d = MakeDevice("10.0.0.5", DeviceKind::Ipc, 1, 0);
        d.cloudId = "MAP5";
        hub.AddDevice(d);
        ASSERT_TRUE(
            api.KAVO_InitP2PServerAddress("relay.example", 7000, "svc", "svcpw", KAVO_P2P_PORT_MAPPING));
        // Setting up the mapping service records SDK calls of its own; clearing them lets the
        // tests count only what their logins cause.
        hub.ClearCalls();
    }
};

TEST_F(NauvoPortMapTest, MapsALocalPortAndLogsInOnLoopback)
{
    Dev_Login_Info info{};
    const int login = api.Kavo_LoginDevice("MAP5", 0, "admin", "pw", &info, KAVO_LOGIN_PORT_MAPPED);
    ASSERT_GT(login, 0);
    const SimCall add = Last("ORV_F_MPI_MON_DNP_AddPortByChNo");
    EXPECT_EQ(add.texts[0], "MAP5");
    EXPECT_EQ(add.ints[1], 1);
    EXPECT_EQ(add.ints[2], 20000);
    const SimCall call = Last("NET_SDK_Login");
    EXPECT_EQ(call.texts[0], "127.0.0.1");
    // The host passed port 0 and the mapping supplies the real one, so the test can only require a
    // positive number here and compares the exact value at logout.
    EXPECT_GT(call.ints[0], 0);
    EXPECT_EQ(call.ints[2], 10000);
    // The connection kind is 1 for a mapped login; a direct login passes 0.
    EXPECT_EQ(call.ints[3], 1);
    const int64_t mappedPort = call.ints[0];

    // Live streams of a mapped login wait longer for the device.
    int error = 0;
    // The callback discards its data because only the arguments of the stream start matter here.
    const int stream = api.Kavo_StartRealPlay(
        login, 0, 0, 0, [](int, int, const char*, int, void*) { return 0; }, this, &error);
    ASSERT_GT(stream, 0);
    EXPECT_EQ(Last("NET_SDK_StartRealPlay").ints[3], 10000);
    EXPECT_EQ(api.Kavo_StopRealPlay(stream, login, 0), 1);

    // The same user again shares the standing login; no second mapping or login is made.
    EXPECT_EQ(api.Kavo_LoginDevice("MAP5", 0, "admin", "pw", &info, KAVO_LOGIN_PORT_MAPPED), login);
    EXPECT_EQ(Calls("NET_SDK_Login").size(), 1u);
    EXPECT_EQ(Calls("ORV_F_MPI_MON_DNP_AddPortByChNo").size(), 1u);

    // Two successful logins returned this one handle, and a single logout is enough to remove the
    // mapping. A host that shares the handle must therefore log out only when its last user is
    // done.
    api.Kavo_Logout(login);
    EXPECT_EQ(Last("ORV_F_MPI_MON_DNP_DelPort").ints[1], mappedPort);
}

TEST_F(NauvoPortMapTest, OtherCredentialsNeverShareAStandingLogin)
{
    simdev::DeviceConfig d;
    // Confirms that the device is registered, so the refusal below comes from the password and not
    // from a missing device.
    ASSERT_TRUE(hub.FindDevice("10.0.0.5", &d));
    Dev_Login_Info info{};
    const int first = api.Kavo_LoginDevice("MAP5", 0, "admin", "pw", &info, KAVO_LOGIN_PORT_MAPPED);
    ASSERT_GT(first, 0);
    // A wrong password must not be handed the first login's handle.
    EXPECT_EQ(api.Kavo_LoginDevice("MAP5", 0, "admin", "guess", &info, KAVO_LOGIN_PORT_MAPPED), 0);
    // The second attempt really went to the device: the plugin does not settle it from the
    // standing login.
    EXPECT_EQ(Calls("NET_SDK_Login").size(), 2u);
    // Its failure leaves the first login's mapping in place.
    EXPECT_TRUE(Calls("ORV_F_MPI_MON_DNP_DelPort").empty());
    api.Kavo_Logout(first);
    // The mapping goes away with the login that owns it, and only once, even though a second login
    // attempt used the same cloud id.
    EXPECT_EQ(Calls("ORV_F_MPI_MON_DNP_DelPort").size(), 1u);
}

TEST_F(NauvoPortMapTest, FailedLoginReleasesTheMappingAndTemporaryBitMeansDirect)
{
    Dev_Login_Info info{};
    EXPECT_EQ(api.Kavo_LoginDevice("MAP5", 0, "admin", "bad", &info, KAVO_LOGIN_PORT_MAPPED), 0);
    // The port is mapped before the SDK login is tried, so a refused password must undo it or the
    // local port would stay taken.
    EXPECT_EQ(Calls("ORV_F_MPI_MON_DNP_DelPort").size(), 1u);
    // Without this the AddPort call of the failed login would still be in the log and break the
    // check for an empty list below.
    hub.ClearCalls();
    // 0x10003 is not exactly 3: it takes the direct path with the address as given.
    EXPECT_GT(api.Kavo_LoginDevice("10.0.0.5", 8000, "admin", "pw", &info, 0x10003), 0);
    EXPECT_TRUE(Calls("ORV_F_MPI_MON_DNP_AddPortByChNo").empty());
    EXPECT_EQ(Last("NET_SDK_Login").texts[0], "10.0.0.5");
}

TEST_F(NauvoTest, UnreachableMappingServiceFailsAndIsTriedAgainAtLogin)
{
    hub.SetServiceReachable(false);
    EXPECT_FALSE(api.KAVO_InitP2PServerAddress("relay.example", 7000, "svc", "pw", KAVO_P2P_PORT_MAPPING));
    simdev::DeviceConfig d = MakeDevice("10.0.0.6", DeviceKind::Ipc, 1, 0);
    d.cloudId = "MAP6";
    hub.AddDevice(d);
    Dev_Login_Info info{};
    EXPECT_EQ(api.Kavo_LoginDevice("MAP6", 0, "admin", "pw", &info, KAVO_LOGIN_PORT_MAPPED), 0);
    // One attempt comes from the address set-up and the second from the login, which tries the
    // service again before giving up.
    EXPECT_EQ(Calls("ORV_F_MPI_MON_DNP_CreateDevNetPortServer").size(), 2u);
    hub.SetServiceReachable(true);
    // The address is not set again: the plugin kept it from the call that failed, so the login
    // works as soon as the service answers.
    const int login = api.Kavo_LoginDevice("MAP6", 0, "admin", "pw", &info, KAVO_LOGIN_PORT_MAPPED);
    EXPECT_GT(login, 0);
    api.Kavo_Logout(login);
    // Storage-server settings: an empty server changes nothing; every other type is accepted.
    EXPECT_TRUE(api.KAVO_InitP2PServerAddress("", 1, "a", "b", KAVO_P2P_STORAGE_SERVER));
    EXPECT_TRUE(api.KAVO_InitP2PServerAddress("store.example", 1, "a", "b", KAVO_P2P_STORAGE_SERVER));
    EXPECT_TRUE(api.KAVO_InitP2PServerAddress("x", 1, "a", "b", 9));
}

// ---- live video ------------------------------------------------------------------------------------

struct StreamSink
{
    // Its mutex guards the other members, since the plugin's stream worker writes them while the
    // test thread reads them.
    Waiter waiter;
    std::vector<int> types;
    // Gets an entry only for video frames long enough to hold a header, so it can be shorter than
    // types.
    std::vector<int64_t> wallClock;
    int handle = 0;

    // Static because the plugin takes a plain function pointer; the sink itself travels in user.
    static int Callback(int handle, int dataType, const char* data, int length, void* user)
    {
        auto* self = static_cast<StreamSink*>(user);
        std::lock_guard<std::mutex> lock(self->waiter.mutex);
        self->handle = handle;
        self->types.push_back(dataType);
        // The length is checked before the header is read, so a shorter frame is still listed in
        // types but adds no time.
        if (dataType == KAVO_DATA_VIDEO_FRAME && length >= static_cast<int>(sizeof(Kavo_Frame_Header)))
        {
            Kavo_Frame_Header h;
            // Copied instead of cast, as a char pointer gives no promise of the alignment the
            // header needs.
            memcpy(&h, data, sizeof h);
            self->wallClock.push_back(h.wallClockMs);
            // Only video frames signal the waiter; a stream header or an audio frame is just added
            // to types.
            self->waiter.Notify(lock);
        }
        return 0;
    }
    size_t Count()
    {
        // Count takes the lock itself, so calling it with the mutex already held would deadlock.
        std::lock_guard<std::mutex> lock(waiter.mutex);
        return types.size();
    }
};

// The first number is the stream type the host asks for, the second the one the SDK must receive.
class NauvoStreamTypeTest : public NauvoTest, public ::testing::WithParamInterface<std::pair<int, int>>
{
};

TEST_P(NauvoStreamTypeTest, MapsTheStreamTypeAndDeliversTheStream)
{
    const int login = LoginDvr();
    ASSERT_GT(login, 0);
    StreamSink sink;
    int error = -1;
    const int stream =
        api.Kavo_StartRealPlay(login, 2, GetParam().first, 0, &StreamSink::Callback, &sink, &error);
    ASSERT_GT(stream, 0);
    const SimCall start = Last("NET_SDK_StartRealPlay");
    EXPECT_EQ(start.ints, (std::vector<int64_t>{login, 2, GetParam().second, 0}));
    // Two frames are needed because their times are compared further down.
    ASSERT_TRUE(sink.waiter.WaitFor([&] { return sink.wallClock.size() >= 2; }));
    // The stop must run without the sink's mutex held: it joins the worker, and a worker waiting
    // for that mutex in the callback would never finish.
    EXPECT_EQ(api.Kavo_StopRealPlay(stream, login, 2), 1);
    {
        std::lock_guard<std::mutex> lock(sink.waiter.mutex);
        EXPECT_EQ(sink.types.front(), KAVO_DATA_STREAM_HEADER);
        EXPECT_EQ(sink.handle, stream);
        // Equal times are allowed, as two frames may carry the same millisecond.
        EXPECT_LE(sink.wallClock[0], sink.wallClock[1]);
    }
    const size_t after = sink.Count();
    EXPECT_EQ(hub.ActiveStreams(), 0);
    EXPECT_EQ(sink.Count(), after); // nothing arrives once stopped (the worker is joined)
    // Key frames take every type but 0 and 1 as the sub stream, unlike the stream start.
    EXPECT_TRUE(api.Kavo_MakeKeyFrame(login, 2, GetParam().first));
    // Type 9 shows the difference: the stream start maps it to 0, while the key frame request maps
    // it to 1.
    EXPECT_EQ(Last("NET_SDK_MakeKeyFrame").ints[2], GetParam().first <= 1 ? 0 : 1);
    api.Kavo_Logout(login);
}

INSTANTIATE_TEST_SUITE_P(Types, NauvoStreamTypeTest,
                         ::testing::Values(std::make_pair(0, 0), std::make_pair(1, 0), std::make_pair(2, 1),
                                           std::make_pair(3, 1), std::make_pair(4, 1), std::make_pair(9, 0)));

TEST_F(NauvoTest, StreamStartFailureReportsTheSdkError)
{
    const int login = LoginDvr();
    int error = 0;
    StreamSink sink;
    // The DVR has four channels, numbered from 0, so channel 7 cannot be started. The call returns
    // 0 and the SDK's error comes back through the last argument.
    EXPECT_EQ(api.Kavo_StartRealPlay(login, 7, 0, 0, &StreamSink::Callback, &sink, &error), 0);
    EXPECT_EQ(error, 23);
    api.Kavo_Logout(login);
}

TEST_F(NauvoTest, StreamWhoseCallbackCannotBeRegisteredIsStoppedAndFails)
{
    const int login = LoginDvr();
    // The stream has already started in the SDK when this step fails, so the plugin must stop it
    // again; otherwise it would run on with no handle in the host's hands.
    hub.ForceResult("NET_SDK_SetRealDataCallback", 0);
    int error = 0;
    StreamSink sink;
    EXPECT_EQ(api.Kavo_StartRealPlay(login, 0, 0, 0, &StreamSink::Callback, &sink, &error), 0);
    EXPECT_NE(error, 0);
    EXPECT_EQ(Calls("NET_SDK_StopRealPlay").size(), 1u);
    EXPECT_EQ(hub.ActiveStreams(), 0);
    api.Kavo_Logout(login);
}

TEST_F(NauvoTest, StopStillStopsAStreamWhoseCallbackRemovalFails)
{
    const int login = LoginDvr();
    StreamSink sink;
    int error = 0;
    const int stream = api.Kavo_StartRealPlay(login, 0, 0, 0, &StreamSink::Callback, &sink, &error);
    ASSERT_GT(stream, 0);
    hub.ForceResult("NET_SDK_RemoveRealDataCallback", 0);
    // The result is still 1: a failed callback removal must not keep the SDK stream open.
    EXPECT_EQ(api.Kavo_StopRealPlay(stream, login, 0), 1);
    EXPECT_EQ(Last("NET_SDK_StopRealPlay").ints[0], stream);
    EXPECT_EQ(hub.ActiveStreams(), 0);
    // The stream is gone from the plugin's table too: a second stop finds nothing to stop.
    EXPECT_EQ(api.Kavo_StopRealPlay(stream, login, 0), 0);
    api.Kavo_Logout(login);
}

TEST_F(NauvoTest, AudioSwitchReachesTheStream)
{
    const int login = LoginDvr();
    StreamSink sink;
    int error = 0;
    const int stream = api.Kavo_StartRealPlay(login, 0, 0, 0, &StreamSink::Callback, &sink, &error);
    ASSERT_TRUE(api.KAVO_AudioEnableSend(stream, true));
    ASSERT_TRUE(sink.waiter.WaitFor(
        [&] {
            // Searches the whole list because video frames may arrive before the first audio
            // frame.
            return std::find(sink.types.begin(), sink.types.end(), KAVO_DATA_AUDIO_FRAME) != sink.types.end();
        }));
    EXPECT_EQ(Last("NET_SDK_EnableAudio").ints, (std::vector<int64_t>{stream, 1}));
    // A handle that belongs to no stream is refused.
    EXPECT_FALSE(api.KAVO_AudioEnableSend(999999, true));
    api.Kavo_StopRealPlay(stream, login, 0);
    api.Kavo_Logout(login);
}

// ---- device messages -------------------------------------------------------------------------------

struct MessageSink
{
    // Its mutex guards both lists below.
    Waiter waiter;
    struct Message
    {
        int login, type, length;
        // A copy of the bytes, so each message keeps the state as it was at delivery and later
        // events cannot change it.
        std::vector<uint8_t> state;
    };
    std::vector<Message> messages;
    std::vector<int> disconnects;

    // The address is passed on as void*, so the compiler cannot check this signature against the
    // one the plugin calls; the two have to be kept in step by hand.
    static void OnMessage(int login, int type, const void* data, int length, void* user)
    {
        auto* self = static_cast<MessageSink*>(user);
        std::lock_guard<std::mutex> lock(self->waiter.mutex);
        const auto* p = static_cast<const uint8_t*>(data);
        self->messages.push_back({login, type, length, std::vector<uint8_t>(p, p + length)});
        self->waiter.Notify(lock);
    }
    static void OnDisconnect(int login, int, int, void* user)
    {
        auto* self = static_cast<MessageSink*>(user);
        std::lock_guard<std::mutex> lock(self->waiter.mutex);
        self->disconnects.push_back(login);
        self->waiter.Notify(lock);
    }
};

struct AlarmCase
{
    const char* name;
    // The kind number as the device sends it, before the plugin turns it into a message type.
    int rawKind;
    int channel;
    bool active;
    bool delivered;
    // Read only when the message is delivered, so the ignored rows just hold 0.
    int type;
};

class NauvoAlarmTest : public NauvoTest, public ::testing::WithParamInterface<AlarmCase>
{
};

TEST_P(NauvoAlarmTest, MapsDeviceMessages)
{
    const AlarmCase& c = GetParam();
    MessageSink sink;
    api.Kavo_SetMessageCallback(KAVO_CALLBACK_DEVICE_MESSAGE,
                                reinterpret_cast<void*>(&MessageSink::OnMessage), &sink);
    const int login = LoginDvr();
    simdev::DeviceEvent e;
    e.rawKind = c.rawKind;
    e.channel = c.channel;
    e.active = c.active;
    ASSERT_TRUE(hub.RaiseEvent("10.0.0.1", e)); // delivered synchronously on this thread
    // Locked only after the event is raised: OnMessage runs on this same thread and takes the same
    // mutex, so locking earlier would deadlock.
    std::lock_guard<std::mutex> lock(sink.waiter.mutex);
    ASSERT_EQ(sink.messages.size(), c.delivered ? 1u : 0u);
    if (c.delivered)
    {
        const auto& m = sink.messages[0];
        EXPECT_EQ(m.login, login);
        EXPECT_EQ(m.type, c.type);
        EXPECT_EQ(m.length, 32);
        // The state has one byte for each of 32 channels. Motion on channel 31 sets the last byte,
        // and the Cleared row leaves the whole array at zero.
        std::vector<uint8_t> expected(32, 0);
        expected[static_cast<size_t>(c.channel)] = c.active ? 1 : 0;
        EXPECT_EQ(m.state, expected);
    }
}

// Raw kinds 1 and 2 both become an alarm input, while 3 and 9 produce no message. Channels 31 and
// 32 mark the edge: the first fills the last byte, the second is dropped.
INSTANTIATE_TEST_SUITE_P(Kinds, NauvoAlarmTest,
                         ::testing::Values(AlarmCase{"AlarmInput1", 1, 0, true, true, KAVO_MSG_ALARM_INPUT},
                                           AlarmCase{"AlarmInput2", 2, 3, true, true, KAVO_MSG_ALARM_INPUT},
                                           AlarmCase{"Motion", 4, 31, true, true, KAVO_MSG_MOTION},
                                           AlarmCase{"VideoLoss", 5, 2, true, true, KAVO_MSG_VIDEO_LOSS},
                                           AlarmCase{"Tampering", 6, 1, true, true, KAVO_MSG_TAMPERING},
                                           AlarmCase{"Cleared", 4, 5, false, true, KAVO_MSG_MOTION},
                                           AlarmCase{"KindThreeIgnored", 3, 1, true, false, 0},
                                           AlarmCase{"UnknownKindIgnored", 9, 1, true, false, 0},
                                           AlarmCase{"ChannelOutOfRange", 4, 32, true, false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NauvoTest, AlarmStateAccumulatesPerLoginUntilLogout)
{
    MessageSink sink;
    api.Kavo_SetMessageCallback(KAVO_CALLBACK_DEVICE_MESSAGE,
                                reinterpret_cast<void*>(&MessageSink::OnMessage), &sink);
    const int login = LoginDvr();
    simdev::DeviceEvent e;
    e.kind = simdev::AlarmKind::Motion;
    e.channel = 1;
    hub.RaiseEvent("10.0.0.1", e);
    // The event is reused with only the channel changed and channel 1 is never cleared, so the
    // second message must show channels 1 and 3 together.
    e.channel = 3;
    hub.RaiseEvent("10.0.0.1", e);
    e.kind = simdev::AlarmKind::VideoLoss; // another array: motion bits are not mixed in
    e.channel = 0;
    hub.RaiseEvent("10.0.0.1", e);
    std::lock_guard<std::mutex> lock(sink.waiter.mutex);
    ASSERT_EQ(sink.messages.size(), 3u);
    EXPECT_EQ(sink.messages[1].state[1], 1);
    EXPECT_EQ(sink.messages[1].state[3], 1);
    // The third message carries the video loss array: channel 0 is set, and channel 1 is 0
    // although motion is still active there.
    EXPECT_EQ(sink.messages[2].state[0], 1);
    EXPECT_EQ(sink.messages[2].state[1], 0);
    api.Kavo_Logout(login);
}

TEST_F(NauvoTest, DisconnectIsPassedOnAndNullCallbacksSilenceMessages)
{
    MessageSink sink;
    api.Kavo_SetMessageCallback(KAVO_CALLBACK_DISCONNECT, reinterpret_cast<void*>(&MessageSink::OnDisconnect),
                                &sink);
    api.Kavo_SetMessageCallback(KAVO_CALLBACK_CHANNEL_EVENT, reinterpret_cast<void*>(&MessageSink::OnMessage),
                                &sink); // not kept
    const int login = LoginDvr();
    simdev::DeviceEvent alarm;
    alarm.kind = simdev::AlarmKind::Motion;
    // The device message callback is null since SetUp, so this alarm has nowhere to go. A message
    // in the sink would mean that the channel event registration had been kept.
    hub.RaiseEvent("10.0.0.1", alarm);
    simdev::DeviceEvent cut;
    cut.disconnect = true;
    hub.RaiseEvent("10.0.0.1", cut);
    std::lock_guard<std::mutex> lock(sink.waiter.mutex);
    EXPECT_TRUE(sink.messages.empty());
    // The sink gets the handle the host knows, and gets it once.
    EXPECT_EQ(sink.disconnects, (std::vector<int>{login}));
}

TEST_F(NauvoTest, LogoutClosesTheAlarmChannelAndIoControlIsRefused)
{
    const int login = LoginDvr();
    api.Kavo_Logout(login);
    EXPECT_EQ(Last("NET_SDK_CloseAlarmChan").ints[0], login);
    EXPECT_EQ(Last("NET_SDK_Logout").ints[0], login);
    char buffer[8] = {};
    // Empties the log after the logout, so the check below proves that the refused call never
    // reached the SDK.
    hub.ClearCalls();
    EXPECT_FALSE(api.Kavo_IoControl(login, 1, buffer, sizeof buffer));
    EXPECT_TRUE(hub.Calls().empty());
}

} // namespace

namespace
{

// The first export calls after a clean-up may come from several host threads at once: they must all
// share one new manager (a second one would leak and split the handle tables).
TEST_F(NauvoTest, ManagerIsCreatedOnceUnderConcurrentFirstUse)
{
    // Drops the manager made by earlier calls, so the threads below really meet a plugin without
    // one.
    api.Kavo_UnInitSDK();
    EXPECT_EQ(Last("NET_SDK_Cleanup").function, "NET_SDK_Cleanup");
    constexpr int kThreads = 8;
    std::vector<std::thread> threads;
    // Sized in advance and written by index: each thread has its own element, so no lock is
    // needed.
    std::vector<int> logins(kThreads, 0);
    std::atomic<int> ready{0};
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back(
            [&, i]
            {
                ++ready;
                // Holds each thread until the eighth has arrived, so the logins start as close
                // together as possible and compete to create the manager.
                while (ready.load() < kThreads)
                    std::this_thread::yield();
                Dev_Login_Info info{};
                logins[static_cast<size_t>(i)] =
                    api.Kavo_LoginDevice("10.0.0.1", 8000, "admin", "pw", &info, KAVO_LOGIN_DIRECT);
            });
    for (auto& t : threads)
        t.join();
    for (int login : logins)
    {
        EXPECT_GT(login, 0);
        api.Kavo_Logout(login);
    }
    // Logouts went through one manager: each login closed its alarm channel once.
    EXPECT_EQ(Calls("NET_SDK_CloseAlarmChan").size(), static_cast<size_t>(kThreads));
    // Brings the SDK back up after the clean-up above, for the tests that follow in this process.
    ASSERT_TRUE(api.Kavo_InitSDK(kFac));
}

TEST_F(NauvoTest, InitFailsWhenTheSdkIsNotReady)
{
    struct Step
    {
        const char* function;
        int64_t result;
    };
    // Each start-up step is made to fail in turn, and one failure is enough for the whole init to
    // return false.
    for (const Step& s :
         {Step{"NET_SDK_Init", 0}, Step{"NET_SDK_SetMessageCallback", 0}, Step{"NET_SDK_SetConnectTime", 0}})
    {
        hub.ForceResult(s.function, s.result);
        EXPECT_FALSE(api.Kavo_InitSDK(kFac)) << s.function;
    }
    // No forced result is cleared by hand, so this success relies on each one having been used up
    // by the init it broke. It also shows that a failed init can be repeated.
    ASSERT_TRUE(api.Kavo_InitSDK(kFac));
    EXPECT_EQ(Last("NET_SDK_SetConnectTime").ints, (std::vector<int64_t>{5000, 1}));
}

} // namespace
