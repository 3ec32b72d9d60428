// Quillon through the host's eyes: exports, start-up, login, live streams, PTZ and its configuration
// gateway, talk, clock, messages, disconnects and the LAN search.
#include "QuillonHost.h"

#include <cstring>
#include <set>

namespace
{

// Collects what OnData receives. Both handles and blocks are guarded by the waiter's mutex, and
// handles is a set so that a stream reporting under two different handles would be noticed.
struct StreamSink
{
    Waiter waiter;
    std::set<int> handles;
    int blocks = 0;
};

int OnData(int handle, int dataType, const char* data, int length, void* user)
{
    auto* s = static_cast<StreamSink*>(user);
    {
        std::lock_guard<std::mutex> lock(s->waiter.mutex);
        s->handles.insert(handle);
        ++s->blocks;
        // Notify takes the held lock, so the count is already updated when a waiting test checks
        // its condition.
        s->waiter.Notify(lock);
    }
    return 0;
}

// Shared by OnMessage and OnDisconnect; each callback appends one row of its arguments under the
// mutex.
struct MessageSink
{
    std::mutex mutex;
    std::vector<std::vector<int>> messages; // login, type, length, first state byte
    std::vector<std::vector<int>> disconnects;
};

// Reads the first byte of data without looking at length, so it needs a message of at least one
// byte.
void OnMessage(int login, int type, const void* data, int length, void* user)
{
    auto* s = static_cast<MessageSink*>(user);
    std::lock_guard<std::mutex> lock(s->mutex);
    s->messages.push_back({login, type, length, static_cast<const uint8_t*>(data)[0]});
}

void OnDisconnect(int login, int value1, int value2, void* user)
{
    auto* s = static_cast<MessageSink*>(user);
    std::lock_guard<std::mutex> lock(s->mutex);
    s->disconnects.push_back({login, value1, value2});
}

// Keeps the talk handle of each callback, guarded by the waiter's mutex; the audio itself is
// dropped.
struct TalkSink
{
    Waiter waiter;
    std::vector<int> handles;
};

void OnTalk(int talk, const char*, int, int, void* user)
{
    auto* s = static_cast<TalkSink*>(user);
    {
        std::lock_guard<std::mutex> lock(s->waiter.mutex);
        s->handles.push_back(talk);
        s->waiter.Notify(lock);
    }
}

// Reads a 32-bit value from the data recorded with a call. The index counts words, not bytes:
// index 4 reads bytes 16 to 19. The data must be long enough, so tests assert its size first.
int32_t Word(const simdev::SimCall& call, int index)
{
    int32_t v = 0;
    memcpy(&v, call.data.data() + 4 * index, 4);
    return v;
}

} // namespace

TEST_F(QuillonTest, ExportsTheConfigurationCallsUnderTheirPlainNames)
{
    // Pins the number of resolved exports, so adding or removing one in the plugin means updating
    // this value.
    EXPECT_EQ(api.resolved, 29);
    EXPECT_NE(api.Kavo_GetDevConfig, nullptr);
    EXPECT_NE(api.Kavo_SetDevConfig, nullptr);
    EXPECT_EQ(api.KAVO_DownLoadByTime, nullptr);
    // These four calls are made without start-up or login. They must answer with fixed results on
    // their own, which the empty call list at the end confirms.
    EXPECT_FALSE(api.KAVO_InitP2PServerAddress("s", 1, "u", "p", KAVO_P2P_STORAGE_SERVER));
    EXPECT_EQ(api.KAVO_SetConfigOverNet(1, -1, nullptr, 0, 0), 0);
    EXPECT_TRUE(api.KAVO_AudioEnableSend(5, true));
    EXPECT_FALSE(api.Kavo_IoControl(1, 1, nullptr, 0));
    EXPECT_TRUE(hub.Calls().empty());
}

TEST_F(QuillonTest, StartUpRegistersTheAdaptersAndNetworkParameters)
{
    ASSERT_TRUE(api.Kavo_InitSDK(kFac));
    EXPECT_EQ(Last("LM_Init").ints[0], 1);
    EXPECT_EQ(Last("LM_SetMessageCallback").ints[0], 1);
    const auto params = Last("LM_SetNetParams");
    // 52 bytes are 13 words: the first five carry values and words 5 to 12 must be zero.
    ASSERT_EQ(params.data.size(), 52u);
    EXPECT_EQ(Word(params, 0), 5000);
    EXPECT_EQ(Word(params, 1), 1000);
    EXPECT_EQ(Word(params, 2), 1);
    EXPECT_EQ(Word(params, 3), 0);
    EXPECT_EQ(Word(params, 4), 3000);
    for (int i = 5; i < 13; ++i)
        EXPECT_EQ(Word(params, i), 0);
    // Start-up has already succeeded once, so this shows that a later library failure is still
    // passed back to the host.
    hub.ForceResult("LM_Init", 0);
    EXPECT_FALSE(api.Kavo_InitSDK(kFac));
}

// One row holds the device to simulate and the type and channel counts that login must report for
// it.
struct LoginCase
{
    simdev::DeviceKind kind;
    int analog, ip;
    int devType, total, digit;
};

class QuillonLoginTest : public QuillonTest, public ::testing::WithParamInterface<LoginCase>
{
};

TEST_P(QuillonLoginTest, DeviceInformationAndIpChannelsFillTheRecord)
{
    const LoginCase c = GetParam();
    auto dev = MakeDevice("10.0.0.9", c.kind, c.analog, c.ip);
    // Only the NVR row turns this on, so the flag is checked both set and clear.
    dev.p2pConfig = c.kind == simdev::DeviceKind::Nvr;
    hub.AddDevice(dev);
    Dev_Login_Info info{};
    // A value set beforehand shows that login leaves this field alone: it must still be 6
    // afterwards.
    info.TalkChannel = 6;
    ASSERT_NE(Login("10.0.0.9", "pw", &info), 0);
    EXPECT_EQ(info.DevType, c.devType);
    EXPECT_EQ(info.TotalChannel, c.total);
    EXPECT_EQ(info.DigitChannel, c.digit);
    EXPECT_EQ(info.AudioChannel, c.total);
    EXPECT_EQ(info.AlarmChannel, 4);
    EXPECT_EQ(info.AlarmOutChannel, 2);
    EXPECT_EQ(info.TalkChannel, 6);
    EXPECT_EQ(info.P2PConfigFlag, dev.p2pConfig ? 1 : 0);
    EXPECT_EQ(Calls("LM_LoginAttach").size(), 1u);
    const auto reads = Calls("LM_GetShortConfig");
    // Exactly two configuration reads are allowed, IP channels first and P2P second. An extra read
    // in the login path, or a changed order, fails here.
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0].ints[1], LM_CMD_IP_CHANNELS);
    EXPECT_EQ(reads[0].ints[3], 1000);
    EXPECT_EQ(reads[1].ints[1], LM_CMD_P2P);
}

// The total is analog plus IP channels: the hybrid has 4 + 4 = 8, of which 4 are digital.
INSTANTIATE_TEST_SUITE_P(Kinds, QuillonLoginTest,
                         ::testing::Values(LoginCase{simdev::DeviceKind::Dvr, 4, 0, KAVO_DEVTYPE_DVR, 4, 0},
                                           LoginCase{simdev::DeviceKind::Ipc, 1, 0, KAVO_DEVTYPE_IPC, 1, 0},
                                           LoginCase{simdev::DeviceKind::Nvr, 0, 8, KAVO_DEVTYPE_NVR, 8, 8},
                                           LoginCase{simdev::DeviceKind::Hybrid, 4, 4, KAVO_DEVTYPE_HVR, 8,
                                                     4}));

TEST_F(QuillonTest, FailedLoginReadsTheErrorAndLeavesTheRecord)
{
    Dev_Login_Info info{};
    // The 9 must survive, which shows that a refused login does not touch the caller's record.
    info.TotalChannel = 9;
    EXPECT_EQ(Login("10.0.0.1", "bad", &info), 0);
    EXPECT_EQ(info.TotalChannel, 9);
    EXPECT_EQ(Calls("LM_GetLastError").size(), 1u);
    EXPECT_TRUE(Calls("LM_LoginAttach").empty());
}

TEST_F(QuillonTest, LogoutReleasesTheLoginFirst)
{
    const int login = LoginDvr();
    ASSERT_NE(login, 0);
    // Drops the calls made by the login, so the two left are those of the logout, in order.
    hub.ClearCalls();
    api.Kavo_Logout(login);
    const auto calls = hub.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].function, "LM_LoginRelease");
    EXPECT_EQ(calls[1].function, "LM_Logout");
    EXPECT_EQ(calls[1].ints[0], login);
    EXPECT_EQ(hub.ActiveSessions(), 0);
}

// Pairs the host's stream type with the code that the library must be given.
struct StreamCase
{
    int streamType;
    int code;
};

class QuillonStreamCodeTest : public QuillonTest, public ::testing::WithParamInterface<StreamCase>
{
};

TEST_P(QuillonStreamCodeTest, StreamTypeBecomesTheStreamCode)
{
    const int login = LoginDvr();
    StreamSink sink;
    int error = 0;
    const int stream = api.Kavo_StartRealPlay(login, 2, GetParam().streamType, 0, OnData, &sink, &error);
    ASSERT_NE(stream, 0);
    // The whole argument list is compared, so channel 2 and the two fixed zeros are pinned along
    // with the code.
    EXPECT_EQ(Last("LM_StartStream").ints, (std::vector<int64_t>{login, 2, 0, GetParam().code, 0}));
    EXPECT_EQ(api.Kavo_StopRealPlay(stream, login, 2), 1);
}

// Types 0 and 1 both give code 2, types 2 to 4 give the type plus one, and the unknown type 9
// falls back to 2.
INSTANTIATE_TEST_SUITE_P(Types, QuillonStreamCodeTest,
                         ::testing::Values(StreamCase{0, 2}, StreamCase{1, 2}, StreamCase{2, 3},
                                           StreamCase{3, 4}, StreamCase{4, 5}, StreamCase{9, 2}));

TEST_F(QuillonTest, LiveDataArrivesUnderTheLibraryHandle)
{
    const int login = LoginDvr();
    StreamSink sink;
    int error = 0;
    const int stream = api.Kavo_StartRealPlay(login, 0, 0, 0, OnData, &sink, &error);
    ASSERT_NE(stream, 0);
    // Waits for three blocks, so the handle check below covers repeated callbacks rather than a
    // single one.
    ASSERT_TRUE(sink.waiter.WaitFor([&] { return sink.blocks >= 3; }));
    // Login and channel are passed as 0: the stream handle alone must be enough to stop the
    // stream.
    EXPECT_EQ(api.Kavo_StopRealPlay(stream, 0, 0), 1);
    std::lock_guard<std::mutex> lock(sink.waiter.mutex);
    EXPECT_EQ(sink.handles, std::set<int>{stream});
    EXPECT_EQ(hub.ActiveStreams(), 0);
}

TEST_F(QuillonTest, FailedDataRegistrationReportsTheErrorAndClosesTheStream)
{
    const int login = LoginDvr();
    // The stream has already started when this step fails, so the plugin must stop it again before
    // returning 0, or it would stay open with no handle for the host to close.
    hub.ForceResult("LM_SetDataCallback", 0);
    int error = 0;
    EXPECT_EQ(api.Kavo_StartRealPlay(login, 0, 0, 0, OnData, nullptr, &error), 0);
    EXPECT_EQ(error, -10009);
    EXPECT_EQ(Calls("LM_StopStream").size(), 1u);
    EXPECT_EQ(hub.ActiveStreams(), 0);
    // The other failure path: when the stream does not start at all, the call also returns 0 but
    // leaves the error at 0.
    hub.ForceResult("LM_StartStream", 0);
    error = 0;
    EXPECT_EQ(api.Kavo_StartRealPlay(login, 0, 0, 0, OnData, nullptr, &error), 0);
    EXPECT_EQ(error, 0);
}

TEST_F(QuillonTest, KeyFrameAndClockReachTheLibrary)
{
    const int login = LoginDvr();
    EXPECT_TRUE(api.Kavo_MakeKeyFrame(login, 1, 3));
    EXPECT_EQ(Last("LM_MakeKeyFrame").ints, (std::vector<int64_t>{login, 1, 3}));
    // Puts the device clock far in the past, so it can only be near the present time if the
    // synchronisation really wrote it. Two seconds are allowed for the time between the write and
    // the check.
    hub.SetClock("10.0.0.1", 1000);
    ASSERT_TRUE(api.Kavo_SynDeviceTime(login));
    EXPECT_EQ(Last("LM_SetConfig").ints, (std::vector<int64_t>{login, LM_CMD_CLOCK, 0, 24, -1}));
    EXPECT_NEAR(static_cast<double>(hub.DeviceTime("10.0.0.1")), static_cast<double>(time(nullptr)), 2.0);
}

// p3Sent is the value expected in place of P2, and stopSent the stop flag expected at the library.
struct PtzCase
{
    int code;
    uint8_t stop;
    int64_t p3Sent;
    int64_t stopSent;
};

class QuillonPtzTest : public QuillonTest, public ::testing::WithParamInterface<PtzCase>
{
};

TEST_P(QuillonPtzTest, CodesPassUnchangedAndCruiseCarriesItsRunValue)
{
    const PtzCase c = GetParam();
    const int login = LoginDvr();
    Ptz_Ctrl_Param p{};
    // 0x102 must arrive as 2, the value of its lowest byte.
    p.P0 = 0x102; // low bytes only
    p.P1 = 3;
    p.P2 = 5;
    p.stop = c.stop;
    api.Kavo_SendPtzCtrl(login, 1, c.code, &p, nullptr, 0, false);
    EXPECT_EQ(Last("LM_PtzControl").ints,
              (std::vector<int64_t>{login, 1, c.code, 2, 3, c.p3Sent, c.stopSent}));
    // The replaced value is also written back into the caller's structure: after starting a
    // cruise, P2 holds 76 instead of 5.
    EXPECT_EQ(p.P2, c.p3Sent);
}

// Running a cruise is the special case. Its stop flag is turned into the value 76 (run) or 96
// (stop) and the flag itself is sent as 0. The other codes keep P2 and the flag, and even the
// unlisted code 99 is passed on.
INSTANTIATE_TEST_SUITE_P(
    Codes, QuillonPtzTest,
    ::testing::Values(PtzCase{KAVO_PTZ_TILT_UP, 0, 5, 0}, PtzCase{KAVO_PTZ_TILT_UP, 1, 5, 1},
                      PtzCase{KAVO_PTZ_ZOOM_OUT, 0, 5, 0}, PtzCase{KAVO_PTZ_GOTO_PRESET, 0, 5, 0},
                      PtzCase{KAVO_PTZ_RUN_CRUISE, 0, 76, 0}, PtzCase{KAVO_PTZ_RUN_CRUISE, 1, 96, 0},
                      PtzCase{KAVO_PTZ_AUX_ON, 0, 5, 0}, PtzCase{99, 0, 5, 0}));

TEST_F(QuillonTest, PresetRequestsGoThroughTheConfigurationGateway)
{
    const int login = LoginDvr();
    Ptz_Ctrl_Param p{};
    // The bytes run from 1 to 40, so the comparison shows which part of the buffer was sent.
    uint8_t preset[40];
    for (int i = 0; i < 40; ++i)
        preset[i] = static_cast<uint8_t>(i + 1);
    ASSERT_TRUE(api.Kavo_SendPtzCtrl(login, 2, KAVO_PTZ_SET_PRESET, &p, preset, 1, false));
    const auto write = Last("LM_SetConfig");
    // Setting a preset sends command 93 with the first 36 bytes only, while clearing one sends all
    // 40. The caller's buffer must therefore hold 40 bytes.
    EXPECT_EQ(write.ints, (std::vector<int64_t>{login, 93, 2, 36, -1}));
    EXPECT_EQ(write.data, std::vector<uint8_t>(preset, preset + 36));
    ASSERT_TRUE(api.Kavo_SendPtzCtrl(login, 2, KAVO_PTZ_CLEAR_PRESET, &p, preset, 1, false));
    EXPECT_EQ(Last("LM_SetConfig").ints[3], 40);
    EXPECT_TRUE(Calls("LM_PtzControl").empty());

    // Starts from an empty list so that the last check proves the refused requests never reached
    // the library. The reserved byte stays set for the two read requests as well.
    hub.ClearCalls();
    p.reserved[0] = 1; // byte 21 set: not a write
    EXPECT_FALSE(api.Kavo_SendPtzCtrl(login, 2, KAVO_PTZ_SET_PRESET, &p, preset, 1, false));
    EXPECT_FALSE(api.Kavo_SendPtzCtrl(login, 2, KAVO_PTZ_READ_PRESETS, &p, preset, 1, false));
    EXPECT_FALSE(api.Kavo_SendPtzCtrl(login, 2, KAVO_PTZ_READ_CRUISES, &p, preset, 1, false));
    EXPECT_TRUE(hub.Calls().empty());
}

TEST_F(QuillonTest, TalkSetsItsFormatAndHandsTheLibraryHandleOn)
{
    const int login = LoginDvr();
    TalkSink sink;
    // Without a format the call gives up before starting a talk, so it returns 0 and the library
    // sees no start.
    EXPECT_EQ(api.Kavo_StartTalk(login, nullptr, OnTalk, &sink), 0);
    EXPECT_TRUE(Calls("LM_StartTalk").empty());
    const TalkParam param{14, 16, 8000, 3};
    const int talk = api.Kavo_StartTalk(login, &param, OnTalk, &sink);
    ASSERT_NE(talk, 0);
    const auto format = Last("LM_SetTalkFormat");
    EXPECT_EQ(format.ints[1], 1);
    ASSERT_EQ(format.data.size(), 76u);
    // The fields are reordered on the way: the first, last and third members of the TalkParam
    // above become words 0, 1 and 2.
    EXPECT_EQ(Word(format, 0), 14);
    EXPECT_EQ(Word(format, 1), 3);
    EXPECT_EQ(Word(format, 2), 8000);
    ASSERT_TRUE(sink.waiter.WaitFor([&] { return !sink.handles.empty(); }));
    {
        std::lock_guard<std::mutex> lock(sink.waiter.mutex);
        EXPECT_EQ(sink.handles[0], talk);
    }
    const char frame[80] = {};
    // The return value is the number of bytes accepted, and the device's own counter confirms that
    // all 80 arrived.
    EXPECT_EQ(api.Kavo_SendTalkData(talk, frame, sizeof frame), 80);
    EXPECT_TRUE(api.Kavo_StopTalk(talk, 0));
    EXPECT_EQ(hub.TalkBytesReceived("10.0.0.1"), 80);
}

// Pairs a library message number with the type that the host must receive.
struct MessageCase
{
    int number;
    int type;
};

class QuillonMessageTest : public QuillonTest, public ::testing::WithParamInterface<MessageCase>
{
};

TEST_P(QuillonMessageTest, LibraryMessagesBecomeHostMessageTypes)
{
    MessageSink sink;
    // The callback travels as a plain pointer, so the compiler cannot check its signature.
    // OnMessage must keep the parameters that the plugin calls it with.
    api.Kavo_SetMessageCallback(KAVO_CALLBACK_DEVICE_MESSAGE, reinterpret_cast<void*>(&OnMessage), &sink);
    const int login = LoginDvr();
    simdev::DeviceEvent e;
    e.rawKind = GetParam().number;
    e.channel = 0;
    ASSERT_TRUE(hub.RaiseEvent("10.0.0.1", e));
    // Read at once and without the mutex: the test relies on the message having been delivered by
    // the time RaiseEvent returns.
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0], (std::vector<int>{login, GetParam().type, 32, 1}));
}

// The numbers do not map in order: 0x2103 gives 3 and 0x2104 gives 2. Number 7, which lies outside
// the range, becomes type 0, as do 0x2101 and 0x2105.
INSTANTIATE_TEST_SUITE_P(Numbers, QuillonMessageTest,
                         ::testing::Values(MessageCase{0x2101, 0}, MessageCase{0x2102, 1},
                                           MessageCase{0x2103, 3}, MessageCase{0x2104, 2},
                                           MessageCase{0x2105, 0}, MessageCase{0x2106, 4},
                                           MessageCase{0x2107, 5}, MessageCase{7, 0}));

TEST_F(QuillonTest, DisconnectPassesTheLibraryValuesOn)
{
    MessageSink sink;
    api.Kavo_SetMessageCallback(KAVO_CALLBACK_DISCONNECT, reinterpret_cast<void*>(&OnDisconnect), &sink);
    const int login = LoginDvr();
    ASSERT_TRUE(hub.RaiseEvent("10.0.0.1", simdev::DeviceEvent{true}));
    ASSERT_EQ(sink.disconnects.size(), 1u);
    EXPECT_EQ(sink.disconnects[0], (std::vector<int>{login, 1, 0}));
    // With the callback removed, a second disconnect must leave the sink at one entry. The device
    // is added again first so that there is a new login to lose.
    api.Kavo_SetMessageCallback(KAVO_CALLBACK_DISCONNECT, nullptr, nullptr);
    hub.AddDevice(MakeDevice("10.0.0.1", simdev::DeviceKind::Dvr, 4, 0));
    LoginDvr();
    ASSERT_TRUE(hub.RaiseEvent("10.0.0.1", simdev::DeviceEvent{true}));
    EXPECT_EQ(sink.disconnects.size(), 1u);
}

TEST_F(QuillonTest, LanSearchFillsWholeRecordsAndIgnoresTheCallersTimeOut)
{
    // Removes the standard DVR, which would otherwise take part in the search.
    hub.ClearDevices();
    for (int i = 0; i < 120; ++i)
    {
        auto c = MakeDevice("10.2." + std::to_string(i / 100) + "." + std::to_string(100 + i % 100),
                            i == 1 ? simdev::DeviceKind::Nvr
                                   : (i == 2 ? simdev::DeviceKind::Ipc : simdev::DeviceKind::Dvr),
                            1, 0);
        c.port = 7000 + i;
        hub.AddDevice(c);
    }
    std::vector<Search_Dev_Info> out(KAVO_SEARCH_MAX);
    // Fills the records with a non-zero pattern, so the zeros expected in netBlock must have been
    // written by the search.
    memset(out.data(), 0xAB, out.size() * sizeof(Search_Dev_Info));
    int count = 0;
    ASSERT_TRUE(api.Kavo_SearchDevice(out.data(), &count, 50));
    // 120 devices exist but only 100 are reported, so the result is capped.
    ASSERT_EQ(count, 100);
    // The caller asked for 50, yet the library must be given 3000.
    EXPECT_EQ(Last("SDK_SearchDevices").ints, (std::vector<int64_t>{15600, 3000}));
    const Search_Dev_Info& d = out[0];
    EXPECT_STREQ(d.name, "10.2.0.100");
    EXPECT_STREQ(d.ip, "10.2.0.100");
    EXPECT_STREQ(d.user, "admin");
    EXPECT_STREQ(d.password, "");
    EXPECT_EQ(d.port, 7000);
    EXPECT_STREQ(d.mac, "00:11:22:33:44:00");
    EXPECT_EQ(d.fac, kFac);
    for (uint8_t b : d.netBlock)
        EXPECT_EQ(b, 0);
    EXPECT_EQ(out[0].devClass, KAVO_DEVTYPE_DVR);
    EXPECT_EQ(out[1].devClass, KAVO_DEVTYPE_NVR);
    EXPECT_EQ(out[2].devClass, KAVO_DEVTYPE_IPC);

    hub.ClearDevices();
    // When nothing is found the call fails and the caller's count keeps its old value instead of
    // becoming 0.
    count = 7;
    EXPECT_FALSE(api.Kavo_SearchDevice(out.data(), &count, 50));
    EXPECT_EQ(count, 7);
}
