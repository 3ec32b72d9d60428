/*
 * Drives the configuration module one message at a time and checks what it sends back, what it
 * asks of the fake plugin and what it leaves in the device store. The fixture posts a message, has
 * the module process it on the test's own thread and drains the hub, so most answers are there as
 * soon as the call returns. Large data travels beside the message: a block is put into the shared
 * block store and the message carries its id. Searches are the exception to the single thread, so
 * their tests wait for the search to end before they read results.
 */
#include "BusTestUtil.h"
#include "DeviceTestEnv.h"
#include "device/bus/CConfigureMdl.h"
#include "device/bus/ConfigBlockStore.h"
#include "device/bus/ConfigRecords.h"

#include <algorithm>
#include <atomic>
#include <cstring>

using namespace DecoderBlocks;

namespace
{
// Gives each test a fresh module wired to the hub, plugin loader and store of the base
// environment. No message loop runs: the module handles a message when a test calls ProcessOne.
class ConfigureModuleTest : public DeviceEnvTest
{
protected:
    void SetUp() override
    {
        // The base comes first because the module is built from the hub, the SDK and the store
        // that it prepares.
        DeviceEnvTest::SetUp();
        module = std::make_unique<CConfigureMdl>(&hub, &sdk, store);
    }
    void TearDown() override
    {
        // The module holds pointers to the hub and the SDK, so it has to go before the base takes
        // them down.
        module.reset();
        DeviceEnvTest::TearDown();
    }
    // Gives the device a login handle as a login would.
    void LogIn(int id, int handle = 4242)
    {
        // GetDevice hands out a counted record, so each use is paired with Release. The handle
        // alone is not the whole login: status 2 is set as well, through the store.
        DEVICE_INFO* d = store->GetDevice(id);
        d->LoginHandle = handle;
        d->Release();
        store->SetDeviceStatus(id, 2);
    }
    // Returns everything the hub has collected since the last drain, not just the messages of this
    // request. One ProcessOne handles one posted message, so a test that posts two has to process
    // two.
    std::vector<ModuleMessage> Run(const AppMessage& m, int src = MODULE_UI)
    {
        module->PostToQueue(ModuleMessage(m, src, MODULE_CONFIGURE));
        module->ProcessOne();
        return hub.Drain();
    }
    static AppMessage Request(int code, int device, int channel = 0)
    {
        // The sequence number 77 is what ResultOf looks for in the answer, which shows that the
        // module copies it from the request. The channel argument is simply nParam1, and some
        // codes use it for something else, such as the decoder mode.
        AppMessage m = Msg(code, MSG_KIND_REQUEST, device);
        m.nParam1 = channel;
        m.nSeq = 77;
        return m;
    }
    // The one answer of a request: its result.
    static int ResultOf(const std::vector<ModuleMessage>& out)
    {
        // ASSERT cannot be used in a function that returns a value, so a wrong count is recorded
        // here and -999 is returned. That keeps out[0] from being read on an empty list and fails
        // the caller's comparison too.
        EXPECT_EQ(out.size(), 1u);
        if (out.size() != 1)
            return -999;
        EXPECT_EQ(out[0].msg.nKind, MSG_KIND_RESPONSE);
        EXPECT_EQ(out[0].msg.nSeq, 77);
        return out[0].msg.nResult;
    }

    std::unique_ptr<CConfigureMdl> module;
};
} // namespace

TEST_F(ConfigureModuleTest, PtzForDeviceWithoutLoginFailsWithoutAPluginCall)
{
    // Device 5 is known but has no login here, while 99 is not in the store. Both end in -1, and
    // the call count at the end shows that the plugin was not reached.
    for (int code : {252, 253, 254, 255, 256, 257, 258, 259, 260})
        EXPECT_EQ(ResultOf(Run(Request(code, 5, 1))), -1) << code;
    EXPECT_EQ(ResultOf(Run(Request(259, 99, 1))), -1); // unknown device
    EXPECT_EQ(Calls("Kavo_SendPtzCtrl"), 0);
}

TEST_F(ConfigureModuleTest, UnknownCodeAnswersMinusOne)
{
    EXPECT_EQ(ResultOf(Run(Request(266, 5))), -1);
    EXPECT_EQ(ResultOf(Run(Request(300, 5))), -1);
}

TEST_F(ConfigureModuleTest, SequenceForDeviceWithoutStatusLogsInFirst)
{
    // Unlike the codes in the test before, a sequence request does not fail without a login. The
    // module keeps it, sends a login request of its own and waits, so the one message that comes
    // out is that login and not an answer.
    AppMessage req = Request(MSG_PTZ_SEQUENCE, 5, 2);
    req.nParam2 = KAVO_PTZ_AUTOPAN_START;
    auto out = Run(req);
    ASSERT_EQ(out.size(), 1u);
    const ModuleMessage login = out[0];
    EXPECT_EQ(login.msg.nCode, MSG_LOGIN_DEVICE);
    EXPECT_EQ(login.msg.nKind, MSG_KIND_REQUEST);
    EXPECT_EQ(login.nSrcModule, MODULE_CONFIGURE);
    EXPECT_EQ(login.nDstModule, MODULE_LOGIN);
    EXPECT_EQ(login.msg.nSaveKey, 1);
    EXPECT_EQ(module->SavedCount(), 1u);

    // The login succeeds: the saved request runs and is answered.
    LogIn(5);
    // The handle and status must be in the store before the login's answer is processed, because
    // the saved request runs during that very ProcessOne. The answer is made from the login
    // request so that it carries the key 1 by which the module finds what it saved.
    ModuleMessage answer;
    CProcessBase::MakeResponse(login, answer, 0);
    module->PostToQueue(answer);
    module->ProcessOne();
    EXPECT_EQ(ResultOf(hub.Drain()), 0);
    EXPECT_EQ(LastCall("Kavo_SendPtzCtrl").command, KAVO_PTZ_AUTOPAN_START);
    EXPECT_EQ(module->SavedCount(), 0u);
}

TEST_F(ConfigureModuleTest, FailedLoginFollowUpAnswersTheSavedRequestMinusOne)
{
    auto out = Run(Request(MSG_GET_CONFIG_51, 5, 1));
    ASSERT_EQ(out.size(), 1u);
    ModuleMessage answer;
    // The login's own error, -2, does not reach the requester: the saved request is answered with
    // the general -1. That answer also uses up the saved entry, which is why the same message
    // posted again finds nothing.
    CProcessBase::MakeResponse(out[0], answer, -2);
    module->PostToQueue(answer);
    module->ProcessOne();
    EXPECT_EQ(ResultOf(hub.Drain()), -1);
    EXPECT_EQ(Calls("Kavo_GetDevConfig"), 0);
    // A second answer to the same login request is dropped.
    module->PostToQueue(answer);
    module->ProcessOne();
    EXPECT_TRUE(hub.Drain().empty());
}

// One sequence command with the stop flag it is sent with and the Activity expected in the
// channel's record afterwards.
struct ActivityCase
{
    int command;
    int stop;
    int activity; // -1: record not written
};

class PtzActivity : public ConfigureModuleTest, public ::testing::WithParamInterface<ActivityCase>
{
};

TEST_P(PtzActivity, SequenceCommandLeavesTheChannelState)
{
    LogIn(5);
    const QString key = CConfigureMdl::ChannelKey(5, 3);
    ChannelPtzParams before;
    // 7 is none of the values the commands write (0 to 4), so finding it again afterwards proves
    // that the record was not touched.
    before.Activity = 7;
    store->SetChannelPtzParams(key, before);
    AppMessage req = Request(MSG_PTZ_SEQUENCE, 5, 3);
    req.nParam2 = GetParam().command;
    req.nParam3 = 6;
    req.nParam8 = GetParam().stop;
    EXPECT_EQ(ResultOf(Run(req)), 0);
    ChannelPtzParams after;
    ASSERT_EQ(store->GetChannelPtzParams(key, after), 0);
    EXPECT_EQ(after.Activity, GetParam().activity < 0 ? 7 : GetParam().activity);
    const FakeCall call = LastCall("Kavo_SendPtzCtrl");
    // The number 6 sent in nParam3 ends up in a different plugin field depending on the command:
    // P1 when going to a preset, P0 for a cruise and for commands from 42 up. For the other
    // commands its place is not checked.
    EXPECT_EQ(call.channel, 3);
    if (GetParam().command == KAVO_PTZ_GOTO_PRESET)
        EXPECT_EQ(call.ptz.P1, 6);
    else if (GetParam().command == KAVO_PTZ_RUN_CRUISE || GetParam().command >= 42)
        EXPECT_EQ(call.ptz.P0, 6);
    // The stop flag is passed on for a cruise alone; the other commands must reach the plugin with
    // 0.
    EXPECT_EQ(call.ptz.stop, GetParam().command == KAVO_PTZ_RUN_CRUISE ? GetParam().stop : 0);
}

// Command 14 appears twice because its stop flag decides the outcome: 3 when it starts, 0 when it
// stops. 40, 44 and 48 set 4, 1 and 2, and 41, 45 and 49 bring the state back to 0. 11 and 53 are
// expected to leave the 7.
INSTANTIATE_TEST_SUITE_P(Commands, PtzActivity,
                         ::testing::Values(ActivityCase{40, 0, 4}, ActivityCase{41, 0, 0},
                                           ActivityCase{14, 0, 3}, ActivityCase{14, 1, 0},
                                           ActivityCase{44, 0, 1}, ActivityCase{48, 0, 2},
                                           ActivityCase{45, 0, 0}, ActivityCase{49, 0, 0},
                                           ActivityCase{11, 0, -1}, ActivityCase{53, 0, -1}));

struct AuxCase
{
    int command; // 53 on, 54 off
    int aux;     // 1 wiper, 2 light
    bool deviceAccepts;
    int light; // flags afterwards, from light 0 / wiper 1 before
    int wiper;
};

class PtzAuxiliary : public ConfigureModuleTest, public ::testing::WithParamInterface<AuxCase>
{
};

TEST_P(PtzAuxiliary, AnsweredSwitchKeepsLightAndWiperFlags)
{
    LogIn(5);
    const QString key = CConfigureMdl::ChannelKey(5, 2);
    // The wiper starts on and the light off, so that both directions can be seen: row {54, 1} must
    // clear the wiper, and row {53, 2} must set the light without losing the wiper. Activity 3
    // shows that the rest of the record survives the update.
    ChannelPtzParams before;
    before.Activity = 3;
    before.WiperOn = 1;
    store->SetChannelPtzParams(key, before);
    Control<void (*)(int)>("FakePlugin_SetConfigOk")(GetParam().deviceAccepts ? 1 : 0);
    AppMessage req = Request(MSG_PTZ_SEQUENCE, 5, 2);
    req.nParam2 = GetParam().command;
    req.nParam3 = GetParam().aux;
    EXPECT_EQ(ResultOf(Run(req)), GetParam().deviceAccepts ? 0 : -1);
    Control<void (*)(int)>("FakePlugin_SetConfigOk")(1);
    ChannelPtzParams after;
    ASSERT_EQ(store->GetChannelPtzParams(key, after), 0);
    EXPECT_EQ(after.LightOn, GetParam().light);
    EXPECT_EQ(after.WiperOn, GetParam().wiper);
    EXPECT_EQ(after.Activity, 3);
}

// The last row is the refused one: the device says no, the request answers -1 and the flags stay
// at light 0, wiper 1, since they follow what the device accepted and not what was asked.
INSTANTIATE_TEST_SUITE_P(Switches, PtzAuxiliary,
                         ::testing::Values(AuxCase{53, 2, true, 1, 1}, AuxCase{54, 1, true, 0, 0},
                                           AuxCase{54, 2, true, 0, 1}, AuxCase{53, 2, false, 0, 1}));

TEST_F(ConfigureModuleTest, PresetNameIsCutToItsField)
{
    LogIn(5);
    AppMessage req = Request(MSG_PTZ_SET_PRESET, 5, 1);
    req.nParam7 = 9;
    // 200 characters are more than the preset's name field holds. The stored name must be one
    // shorter than the field, leaving room for the terminator, and strnlen stays within the field
    // even if that terminator were missing.
    std::memset(req.szText1, 'n', 200);
    EXPECT_EQ(ResultOf(Run(req)), 0);
    PtzPresetInfo stored{};
    ASSERT_TRUE(store->GetPtzPreset(CConfigureMdl::ChannelKey(5, 1), 9, stored));
    EXPECT_EQ(strnlen(stored.name, sizeof(stored.name)), sizeof(stored.name) - 1);
    EXPECT_EQ(stored.channel, 1);
    EXPECT_EQ(LastCall("Kavo_SendPtzCtrl").ptz.P1, 9);
}

struct MaskCase
{
    int mode;
    int channel;
    int totalChannels;
    quint32 mask;
};

class DecoderMask : public ConfigureModuleTest, public ::testing::WithParamInterface<MaskCase>
{
};

TEST_P(DecoderMask, UpdateWritesTheChannelMask)
{
    LogIn(9);
    DEVICE_INFO* d = store->GetDevice(9);
    d->TotalChannel = GetParam().totalChannels;
    d->Release();
    // For this code the mode goes where other requests have their channel, in nParam1, and the
    // channel itself is in nParam2.
    AppMessage req = Request(MSG_UPDATE_DECODER_CFG, 9, GetParam().mode);
    req.nParam2 = GetParam().channel;
    EXPECT_EQ(ResultOf(Run(req)), 0);
    const FakeCall call = LastCall("Kavo_SetDevConfig");
    EXPECT_EQ(call.command, 5);
    EXPECT_EQ(quint32(call.value), GetParam().mask);
}

// Mode 1 picks a single channel: 3 gives 1 << 3 = 0x8, and 35 lands on the same bit. The other
// modes cover the device's channels: 16 give 0xFFFF. The rows with 32 and 40 matter because
// shifting a 32-bit value by 32 or more is undefined in C++, so the full mask needs its own case;
// no channels give 0.
INSTANTIATE_TEST_SUITE_P(Masks, DecoderMask,
                         ::testing::Values(MaskCase{1, 3, 16, 0x8}, MaskCase{1, 35, 16, 0x8},
                                           MaskCase{0, 0, 16, 0xFFFF}, MaskCase{2, 0, 32, 0xFFFFFFFFu},
                                           MaskCase{0, 0, 40, 0xFFFFFFFFu}, MaskCase{0, 0, 0, 0}));

TEST_F(ConfigureModuleTest, DecoderConfigAnswersOneWithTheModeWord)
{
    LogIn(9);
    const auto out = Run(Request(MSG_GET_DECODER_CFG, 9));
    // Success is 1 for the decoder reads, not 0 as for the PTZ codes.
    EXPECT_EQ(ResultOf(out), 1);
    EXPECT_EQ(out[0].msg.nParam2, 2);
}

TEST_F(ConfigureModuleTest, DigitalChannelEntryCopiesOnlyThatEntryIntoTheSharedBlock)
{
    LogIn(9);
    // The test keeps its own reference to the block, so it can look at the bytes after the module
    // has taken the block out of the store.
    auto block = std::make_shared<QByteArray>(kDigiChTourSize, '\0');
    AppMessage req = Request(MSG_GET_DIGICH_TOUR, 9);
    req.nParam7 = 5;
    req.nParam5 = ConfigBlockStore::GetInstance()->Put(block);
    EXPECT_EQ(ResultOf(Run(req)), 1);
    // Entry 5 starts after the head and five whole entries. Counting non-zero bytes on both sides
    // of these limits works because the block starts as zeros and the fake plugin fills what it
    // reads with non-zero bytes.
    const int from = kDigiChTourHead + kDigiChEntrySize * 5;
    const int to = from + kDigiChEntrySize;
    int changedOutside = 0, changedInside = 0;
    for (int i = 0; i < kDigiChTourSize; ++i)
        (i >= from && i < to ? changedInside : changedOutside) += block->at(i) != 0;
    EXPECT_EQ(changedOutside, 0);
    EXPECT_EQ(changedInside, kDigiChEntrySize);
    EXPECT_EQ(ConfigBlockStore::GetInstance()->Count(), 0u);

    // The page gave up its block before the answer: the module still has a live one.
    auto gone = std::make_shared<QByteArray>(kDigiChTourSize, '\0');
    req.nParam7 = -1;
    // The store holds a shared reference of its own, so dropping the test's one right after Put
    // does not free the memory that the module is about to fill.
    req.nParam5 = ConfigBlockStore::GetInstance()->Put(gone);
    gone.reset();
    EXPECT_EQ(ResultOf(Run(req)), 1);

    // Entry 32 and blocks that are too small fail without a plugin call.
    const int reads = Calls("Kavo_GetDevConfig");
    req.nParam7 = 32;
    req.nParam5 = ConfigBlockStore::GetInstance()->Put(std::make_shared<QByteArray>(kDigiChTourSize, '\0'));
    EXPECT_EQ(ResultOf(Run(req)), -1);
    req.nParam7 = 1;
    req.nParam5 = ConfigBlockStore::GetInstance()->Put(std::make_shared<QByteArray>(100, '\0'));
    EXPECT_EQ(ResultOf(Run(req)), -1);
    req.nParam5 = 0;
    EXPECT_EQ(ResultOf(Run(req)), -1);
    EXPECT_EQ(Calls("Kavo_GetDevConfig"), reads);
}

// A remote-configuration block is the sender's own memory, of a size the module does not know:
// the plugin fills or reads it in place, and only while the sender has not taken it back.
TEST_F(ConfigureModuleTest, RemoteConfigurationUsesTheSendersMemoryOnlyWhileItIsLent)
{
    LogIn(9);
    // The largest block a plugin writes unasked (the IP channels, 678660 bytes), of exactly its size.
    auto buffer = std::make_unique<unsigned char[]>(678660);
    // The zeros make the later count meaningful: all 678660 bytes must read 0xA5, so the plugin
    // wrote the whole buffer in place and not a copy.
    std::memset(buffer.get(), 0, 678660);
    char condition[32] = {};
    // A lent block wraps a bare pointer and owns nothing, so the memory behind it has to stay
    // alive until the block is used up or revoked.
    auto lend = [](void* data) { return std::make_shared<BorrowedBlock>(data); };
    AppMessage req = Request(MSG_GET_REMOTE_CONFIG, 9);
    req.nParam2 = -1;
    req.nParam7 = 49;
    req.nParam5 = ConfigBlockStore::GetInstance()->Put(lend(buffer.get()));
    req.nParam6 = ConfigBlockStore::GetInstance()->Put(lend(condition));
    EXPECT_EQ(ResultOf(Run(req)), 0);
    EXPECT_EQ(std::count(buffer.get(), buffer.get() + 678660, 0xA5), 678660);
    EXPECT_EQ(ConfigBlockStore::GetInstance()->Count(), 0u);

    AppMessage write = Request(MSG_SET_REMOTE_CONFIG, 9);
    write.nParam7 = 1234;
    write.nParam5 = ConfigBlockStore::GetInstance()->Put(lend(buffer.get()));
    EXPECT_EQ(ResultOf(Run(write)), 0);
    EXPECT_EQ(LastCall("Kavo_SetDevConfig").command, 1234);

    // Taken back before the module came to it (the sender stopped waiting): no plugin call.
    const int reads = Calls("Kavo_GetDevConfig");
    const int writes = Calls("Kavo_SetDevConfig");
    // The request lends two blocks, the output and the condition, and losing either one must be
    // enough to stop it. Each round revokes just one of them while the other is still good.
    for (const bool revokeCondition : {false, true})
    {
        auto out = lend(buffer.get());
        auto cond = lend(condition);
        (revokeCondition ? cond : out)->Revoke();
        req.nParam5 = ConfigBlockStore::GetInstance()->Put(out);
        req.nParam6 = ConfigBlockStore::GetInstance()->Put(cond);
        EXPECT_EQ(ResultOf(Run(req)), -1);
    }
    auto in = lend(buffer.get());
    in->Revoke();
    write.nParam5 = ConfigBlockStore::GetInstance()->Put(in);
    EXPECT_EQ(ResultOf(Run(write)), -1);
    // An owned block is not the sender's memory and is not taken for it.
    write.nParam5 = ConfigBlockStore::GetInstance()->Put(std::make_shared<QByteArray>(16, '\0'));
    EXPECT_EQ(ResultOf(Run(write)), -1);
    // The refused owned block is still in the store, so the module left it alone. Taking it out
    // here also keeps the shared store from carrying it into later tests.
    EXPECT_TRUE(ConfigBlockStore::GetInstance()->Take(int(write.nParam5)));
    EXPECT_EQ(Calls("Kavo_GetDevConfig"), reads);
    EXPECT_EQ(Calls("Kavo_SetDevConfig"), writes);
}

TEST_F(ConfigureModuleTest, IoControlOnlySendsCodeOne)
{
    LogIn(5);
    AppMessage req = Request(MSG_IO_CONTROL, 5, 1);
    req.nParam7 = 2;
    EXPECT_EQ(ResultOf(Run(req)), -1);
    EXPECT_EQ(Calls("Kavo_IoControl"), 0);
    req.nParam7 = 1;
    // The & binds before the |, so the expected value below is 0x2345 | 0x10000 = 0x12345: the low
    // 16 bits of nParam2 with bit 16 set. The call is recorded although the request itself answers
    // -1.
    req.nParam2 = 0x12345;
    EXPECT_EQ(ResultOf(Run(req)), -1); // the plugins answer false
    const FakeCall call = LastCall("Kavo_IoControl");
    EXPECT_EQ(call.command, 1);
    EXPECT_EQ(call.value, 0x00012345 & 0xFFFF | (1 << 16));
}

// A read fills the store; a write sends the names its request carries and leaves the store to the
// handle, which takes them once the device did.
TEST_F(ConfigureModuleTest, ChannelNamesAreReadIntoTheStoreAndWrittenFromTheRequest)
{
    LogIn(5);
    EXPECT_EQ(ResultOf(Run(Request(MSG_GET_CHANNEL_NAME, 5))), 0);
    RZ_CHANNELNAME_CFG names{};
    ASSERT_EQ(store->GetChannelConfig(5, &names), 0);
    EXPECT_STREQ(names.entries[0].name, "Camera 1");
    RZ_CHANNELNAME_CFG edited = names;
    std::strcpy(edited.entries[0].name, "Lobby");
    // Puts a new copy of the edited names for each write, because the module takes the block out
    // of the store when it handles the request.
    const auto write = [&]
    {
        AppMessage req = Request(MSG_SET_CHANNEL_NAME, 5);
        req.nParam5 = ConfigBlockStore::GetInstance()->Put(
            std::make_shared<QByteArray>(reinterpret_cast<const char*>(&edited), qsizetype(sizeof edited)));
        return ResultOf(Run(req));
    };
    const int writes = Calls("Kavo_SetDevConfig");
    const size_t blocks = ConfigBlockStore::GetInstance()->Count();
    EXPECT_EQ(write(), 0);
    EXPECT_EQ(LastCall("Kavo_SetDevConfig").command, 1);
    ASSERT_EQ(store->GetChannelConfig(5, &names), 0);
    EXPECT_STREQ(names.entries[0].name, "Camera 1");
    // A write without its names sends nothing.
    EXPECT_EQ(ResultOf(Run(Request(MSG_SET_CHANNEL_NAME, 5))), -1);
    // Two writes were asked for so far, and just the one with names reached the plugin.
    EXPECT_EQ(Calls("Kavo_SetDevConfig"), writes + 1);
    Control<void (*)(int)>("FakePlugin_SetConfigOk")(0);
    EXPECT_EQ(write(), -1);
    // The block is used up whether the device accepts the write or refuses it, so the count is
    // back where it began.
    EXPECT_EQ(ConfigBlockStore::GetInstance()->Count(), blocks);
}

namespace
{
// Builds a request for a device that need not be in the store: the address and login travel as raw
// bytes in szText2 and the new network settings in szText1. Both structures are copied byte by
// byte, so they must stay plain data that fits these fields.
AppMessage NetRequest(int code, int fac, const char* password)
{
    AppMessage m;
    m.nCode = code;
    m.nKind = MSG_KIND_REQUEST;
    m.nSeq = 77;
    LOGININFO login;
    login.tag = 12;
    login.fac = fac;
    std::strcpy(login.ip, "127.0.0.1");
    login.port = 8000;
    std::strcpy(login.user, "admin");
    std::strcpy(login.password, password);
    std::memcpy(m.szText2, &login, sizeof(login));
    RZ_NET_CONFIGURE net{};
    std::strcpy(net.ip, "10.1.1.1");
    std::memcpy(m.szText1, &net, sizeof(net));
    return m;
}
} // namespace

TEST_F(ConfigureModuleTest, NetworkChangeLogsInWritesAndLogsOut)
{
    auto out = Run(NetRequest(MSG_SET_DEVICE_NET, 1, "pw5"));
    EXPECT_EQ(ResultOf(out), 0);
    LOGININFO back;
    // The login record comes back in the answer, so the sender can tell by its tag which of its
    // devices was meant.
    std::memcpy(&back, out[0].msg.szText2, sizeof(back));
    EXPECT_EQ(back.tag, 12);
    EXPECT_EQ(LastCall("Kavo_SetDevConfig").command, 41);
    EXPECT_EQ(Calls("Kavo_Logout"), 1);
    // A wrong password: no write, no logout.
    EXPECT_EQ(ResultOf(Run(NetRequest(MSG_SET_DEVICE_NET, 1, "wrong"))), -1);
    // Still the one logout of the successful change: a login that failed leaves no session to
    // close.
    EXPECT_EQ(Calls("Kavo_Logout"), 1);
    EXPECT_EQ(ResultOf(Run(NetRequest(MSG_SET_DEVICE_NET, 4, "pw5"))), -1); // no plugin
}

struct OverNetCase
{
    int pluginResult;
    int answer;
};

class OverNet : public ConfigureModuleTest, public ::testing::WithParamInterface<OverNetCase>
{
};

TEST_P(OverNet, OnlyAPositiveResultIsASuccess)
{
    Control<void (*)(int)>("FakePlugin_SetOverNetResult")(GetParam().pluginResult);
    EXPECT_EQ(ResultOf(Run(NetRequest(MSG_SET_CONFIG_OVER_NET, 1, "x"))), GetParam().answer);
    EXPECT_EQ(LastCall("KAVO_SetConfigOverNet").value, 144);
    // This way of setting the network goes without a login, which is why the password "x" does no
    // harm here.
    EXPECT_EQ(Calls("Kavo_LoginDevice"), 0);
}

INSTANTIATE_TEST_SUITE_P(Results, OverNet,
                         ::testing::Values(OverNetCase{1, 0}, OverNetCase{2, 0}, OverNetCase{0, -1},
                                           OverNetCase{-1, -1}));

TEST_F(ConfigureModuleTest, TimeSyncUsesTheConfigurationLoginOfCloudDevices)
{
    // 555 is the ordinary login's handle. The time sync must arrive with a different one, from the
    // separate login that the two fields set below call for.
    LogIn(5, 555);
    DEVICE_INFO* d = store->GetDevice(5);
    d->bIp = 3;
    d->P2PConfigFlag = 1;
    d->Release();
    Run(Msg(MSG_SYNC_DEVICE_TIME, MSG_KIND_NOTIFY, 5));
    Run(Msg(MSG_SYNC_DEVICE_TIME, MSG_KIND_NOTIFY, 5));
    EXPECT_EQ(Calls("Kavo_LoginDevice"), 1); // kept after the first
    EXPECT_EQ(LastCall("Kavo_LoginDevice").command, CConfigureMdl::kConfigLoginMode);
    EXPECT_EQ(Calls("Kavo_SynDeviceTime"), 2);
    EXPECT_NE(LastCall("Kavo_SynDeviceTime").login, 555);
    // An unknown device ends the notification without a call.
    Run(Msg(MSG_SYNC_DEVICE_TIME, MSG_KIND_NOTIFY, 99));
    EXPECT_EQ(Calls("Kavo_SynDeviceTime"), 2);
}

TEST_F(ConfigureModuleTest, SearchStoresFoundNamesAsTheDeviceGaveThem)
{
    Control<void (*)(int, int)>("FakePlugin_SetSearchCount")(2, 1);
    store->ClearSearchResults();
    AppMessage search = Msg(MSG_SEARCH_DEVICE, MSG_KIND_NOTIFY, 0);
    search.nParam2 = kSearchAllFamilies;
    module->PostToQueue(ModuleMessage(search, MODULE_UI, MODULE_CONFIGURE));
    module->ProcessOne();
    // The search runs on threads of its own and goes on after ProcessOne has returned, so the
    // results may be read only after this wait.
    ASSERT_TRUE(module->WaitSearchDone(20000));
    Search_Dev_Info rec{};
    ASSERT_EQ(store->FirstSearchResult(rec, 1), 0);
    // The bytes \xc3\xa9 are é in UTF-8: the name has to come through with no conversion and no
    // cut.
    EXPECT_STREQ(rec.name, "Loading bay camera, north side \xc3\xa9 001");
    EXPECT_STREQ(rec.ip, "10.0.0.1");
}

TEST_F(ConfigureModuleTest, SearchKeepsAtMostOneHundredDevicesAndRefusesAnOverlap)
{
    Control<void (*)(int, int)>("FakePlugin_SetSearchCount")(150, 1);
    store->ClearSearchResults();
    AppMessage search = Msg(MSG_SEARCH_DEVICE, MSG_KIND_NOTIFY, 0);
    search.nParam2 = kSearchAllFamilies;
    module->PostToQueue(ModuleMessage(search, MODULE_UI, MODULE_CONFIGURE));
    module->PostToQueue(ModuleMessage(search, MODULE_UI, MODULE_CONFIGURE));
    module->ProcessOne();
    module->ProcessOne(); // the second search finds the first one running... or finished
    ASSERT_TRUE(module->WaitSearchDone(20000));
    const auto out = OfCode(hub.Drain(), UI_SEARCH_RESULT);
    // nParam2 of -1 marks a message about the search as a whole: result 0 announces its start with
    // the number of plugins in nParam1, any other result is a refusal. Otherwise nParam2 is the
    // family that has answered. Timing decides whether the second search overlaps, so the counts
    // are compared with each other: a refused search must bring no family answer.
    int starts = 0, refused = 0, perPlugin = 0;
    for (const ModuleMessage& m : out)
    {
        if (m.msg.nParam2 == -1 && m.msg.nResult == 0)
        {
            ++starts;
            EXPECT_EQ(m.msg.nParam1, 1); // one plugin announced
        }
        else if (m.msg.nParam2 == -1)
            ++refused;
        else
        {
            ++perPlugin;
            EXPECT_EQ(m.msg.nParam2, 1);
            EXPECT_EQ(m.msg.nResult, 0);
        }
    }
    // Either the second search found the first one running and was refused, or it ran after.
    EXPECT_EQ(starts + refused, 2);
    EXPECT_EQ(perPlugin, starts);
    int found = 0;
    Search_Dev_Info rec{};
    for (int rc = store->FirstSearchResult(rec, 1); rc == 0; rc = store->NextSearchResult(rec, 1))
        ++found;
    EXPECT_EQ(found, 100); // addresses are filed once per family
}

namespace
{
// A configuration module whose answering threads stop after each family's answer for as long as
// the module still counts its search as running: the page acts on the last answer while the
// search's threads have not yet wound down.
class HeldAnswersMdl : public CConfigureMdl
{
public:
    using CConfigureMdl::CConfigureMdl;
    // The threads must end here and not in the base's destructor: they run AfterFamilyResult,
    // which reads this class's own members, and those are gone by the time the base is destroyed.
    ~HeldAnswersMdl() override
    {
        released = true;
        WaitSearchDone(20000);
    }
    std::atomic<int> answers{0};
    std::atomic<bool> released{false};

protected:
    void AfterFamilyResult() override
    {
        ++answers;
        // Ends at once if the module has already stopped counting the search as running. If it has
        // not, the thread stays here until released, which would make the second search overlap
        // and be refused.
        WaitFor([this] { return released.load() || !IsSearching(); }, 20000);
    }
};
} // namespace

TEST_F(ConfigureModuleTest, ASearchStartedRightAfterTheLastAnswerRuns)
{
    module.reset();
    auto held = std::make_unique<HeldAnswersMdl>(&hub, &sdk, store);
    Control<void (*)(int, int)>("FakePlugin_SetSearchCount")(2, 1);
    store->ClearSearchResults();
    AppMessage search = Msg(MSG_SEARCH_DEVICE, MSG_KIND_NOTIFY, 0);
    search.nParam2 = kSearchAllFamilies;
    held->PostToQueue(ModuleMessage(search, MODULE_UI, MODULE_CONFIGURE));
    held->ProcessOne();
    // One answer counted means the first family's result is already sent and its thread has
    // reached the hook.
    ASSERT_TRUE(WaitFor([&] { return held->answers.load() == 1; }, 20000));

    // The page has every answer of the first search: it clears the table and searches again.
    store->ClearSearchResults();
    // Three devices in place of two tell the searches apart in the final count.
    Control<void (*)(int, int)>("FakePlugin_SetSearchCount")(3, 1);
    held->PostToQueue(ModuleMessage(search, MODULE_UI, MODULE_CONFIGURE));
    held->ProcessOne();
    // Released only after the second request was processed, so the first search's thread could not
    // slip away beforehand and hide an overlap.
    held->released = true;
    ASSERT_TRUE(held->WaitSearchDone(20000));

    std::vector<std::vector<int>> progress; // (result, count, family)
    for (const ModuleMessage& m : OfCode(hub.Drain(), UI_SEARCH_RESULT))
        progress.push_back({m.msg.nResult, m.msg.nParam1, m.msg.nParam2});
    // Two complete searches in order, each a start announcing one plugin and then family 1's
    // success. A refusal would show as {-1, 0, -1} in place of the second start.
    const std::vector<std::vector<int>> expected{{0, 1, -1}, {0, 0, 1}, {0, 1, -1}, {0, 0, 1}};
    EXPECT_EQ(progress, expected);
    EXPECT_EQ(Calls("Kavo_SearchDevice"), 2);
    // Only the second search's records are kept.
    int found = 0;
    Search_Dev_Info rec{};
    for (int rc = store->FirstSearchResult(rec, 1); rc == 0; rc = store->NextSearchResult(rec, 1))
        ++found;
    EXPECT_EQ(found, 3);
    EXPECT_FALSE(held->IsSearching());
}

namespace
{
// A configuration module that gives up on a plugin's search after a short wait.
class ShortSearchWaitMdl : public CConfigureMdl
{
public:
    using CConfigureMdl::CConfigureMdl;

protected:
    // Short enough to run out while the fake plugin is held, without slowing the test down.
    int SearchWaitMs() const override { return 200; }
};
} // namespace

// A plugin whose search overruns its bound: its family is answered as failed, so that the search
// ends for the page too; a new search is refused while that plugin still searches, and what it
// finds at last is not sent.
TEST_F(ConfigureModuleTest, APluginSearchOverrunningItsBoundIsAnsweredAsFailedOnce)
{
    module.reset();
    auto impatient = std::make_unique<ShortSearchWaitMdl>(&hub, &sdk, store);
    const auto holdSearches = Control<void (*)(int)>("FakePlugin_HoldSearches");
    Control<void (*)(int, int)>("FakePlugin_SetSearchCount")(2, 1);
    store->ClearSearchResults();
    holdSearches(1);
    AppMessage search = Msg(MSG_SEARCH_DEVICE, MSG_KIND_NOTIFY, 0);
    search.nParam2 = kSearchAllFamilies;
    auto progress = [this] // (result, count, family) of each answer sent since the last call
    {
        std::vector<std::vector<int>> out;
        for (const ModuleMessage& m : OfCode(hub.Drain(), UI_SEARCH_RESULT))
            out.push_back({m.msg.nResult, m.msg.nParam1, m.msg.nParam2});
        return out;
    };
    using Progress = std::vector<std::vector<int>>;

    impatient->PostToQueue(ModuleMessage(search, MODULE_UI, MODULE_CONFIGURE));
    impatient->ProcessOne();
    // The search counts as done although the plugin's call has not returned: the bound ended it
    // with -1 for family 1.
    ASSERT_TRUE(impatient->WaitSearchDone(20000));
    EXPECT_EQ(progress(), (Progress{{0, 1, -1}, {-1, 0, 1}}));
    EXPECT_FALSE(impatient->IsSearching());

    impatient->PostToQueue(ModuleMessage(search, MODULE_UI, MODULE_CONFIGURE));
    impatient->ProcessOne();
    EXPECT_EQ(progress(), (Progress{{-1, 0, -1}}));
    // The refusal comes before the plugin is called, so the count stays at the one call that is
    // still held.
    EXPECT_EQ(Calls("Kavo_SearchDevice"), 1);

    // The hold must be lifted before the module is destroyed, since its destructor waits for the
    // thread inside the plugin's call. The helper reads the hub and not the module, so it can
    // still be used afterwards to show that the late result was dropped.
    holdSearches(0);
    impatient.reset(); // waits for the released search's thread
    EXPECT_EQ(progress(), Progress{});
}
