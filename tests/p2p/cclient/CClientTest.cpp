// The flat C interface through the shared library, driven by scenarios and callbacks written in C
// (CClientRecorder.c) against a scripted device on 127.0.0.1.
#include "CClientRecorder.h"

#include "p2p/transport/SCglobal.h"
#include "tests/p2p/service/KwmpScriptedDevice.h"
#include "tests/p2p/transport/LoopTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/resource.h>
#include <thread>
#include "core/SanitizerBuild.h"

using zelktest::Bytes;
using zelktest::KwmpScriptedDevice;

namespace
{
// Positions in the callback table, which have to agree with the private enum in CClientRecorder.c.
// Nothing checks this at compile time, so a change there must be repeated here.
enum Entry
{
    kConnecting = 0,
    kConnected = 1,
    kDisconnected = 3,
    kAuthorized = 5,
    kVideo = 8,
    kIOCtrl = 10,
    kChangeStream = 21,
};

bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 10000)
{
    return looptest::waitFor(condition, timeoutMs);
}

// Finds out whether the engine is up by opening a socket, with 0 taken to mean that it is not. The
// probe socket is closed again so that asking leaves nothing behind.
bool engineRuns()
{
    int socket = SCTOpen();
    if (socket == 0)
        return false;
    SCTClose(&socket);
    return true;
}

// Gives each test a fresh recorder and client. No recorder is handed over at create; tests that
// look at device status attach theirs with setStatusChangedListener before the start.
class CClient : public ::testing::Test
{
protected:
    void SetUp() override
    {
        crecorder_init(&recorder);
        statusTable = crecorder_status_table();
        ASSERT_EQ(zelk_cclient_create(&client, &statusTable, nullptr), 0);
        ASSERT_NE(client, nullptr);
    }
    void TearDown() override
    {
        // The client is null when create failed in SetUp or when a test released it itself and
        // cleared the member.
        if (client != nullptr)
            EXPECT_EQ(zelk_cclient_release(client), 0);
    }
    int calls(int entry) { return crecorder_calls(&recorder, entry); }

    CRecorder recorder;
    DeviceStatusChangedCListener statusTable;
    zelk_cclient* client = nullptr;
};

// Runs in a child process: with no file descriptor left, the service's event loop cannot be made.
void createWithoutDescriptors()
{
    int highest = 0;
    for (int fd = 0; fd < 4096; ++fd)
        if (fcntl(fd, F_GETFD) != -1)
            highest = fd;
    // The limit is one above the highest open descriptor: if that is 10, the limit is 11 and the
    // numbers 0 to 10 remain. Some of those may be free, and the loop below fills them, so the
    // next request for a descriptor must fail.
    const rlimit limit{rlim_t(highest + 1), rlim_t(highest + 1)};
    setrlimit(RLIMIT_NOFILE, &limit);
    while (open("/dev/null", O_RDONLY) >= 0) // takes the free numbers below the limit too
    {
    }
    DeviceStatusChangedCListener table = crecorder_status_table();
    // Starts as a pointer that is not null, so the test notices if create leaves the handle
    // untouched.
    zelk_cclient* client = reinterpret_cast<zelk_cclient*>(&table);
    const int result = zelk_cclient_create(&client, &table, nullptr);
    // The exit code tells the cases apart: 0 is the expected outcome, 10 means create reported
    // success, and 9 means it gave -1 but left a handle. _Exit skips the exit handlers, which
    // would otherwise run in a process without free descriptors.
    std::_Exit(result == -1 && client == nullptr ? 0 : 10 + result);
}

// A service that cannot be made gives -1 and no handle, not a hollow handle that every later call would
// have to survive.
TEST(CClientCreate, AFailedServiceGivesMinusOneAndNoHandle)
{
#if defined(VISTREL_ASAN_BUILD)
    GTEST_SKIP()
        << "the undefined-behaviour checker of this build needs a file descriptor for its type checks";
#endif
    // In this style the child starts the test binary afresh instead of carrying on from a fork of
    // a process that may have threads. The lowered limit dies with the child, so later tests keep
    // their descriptors.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(createWithoutDescriptors(), ::testing::ExitedWithCode(0), "");
}

TEST(CClientNull, EveryFunctionRefusesANullHandle)
{
    EXPECT_EQ(cclient_null_handles_refused(), 0);
}

// Walks through the return codes: 0 for done, 1 for a listener that replaces another or a start
// that is repeated, and -1 for a refusal. ZELK_CCLIENT_NET_GUARD itself is refused as a network
// while the number after it is accepted, and a GID of 33 characters is too long.
TEST_F(CClient, ServiceLifecycle)
{
    EXPECT_EQ(zelk_cclient_init(), 0);
    EXPECT_GE(zelk_cclient_setStatusChangedListener(client, &recorder), 0);
    CRecorder other;
    EXPECT_EQ(zelk_cclient_setStatusChangedListener(client, &other), 1);
    EXPECT_EQ(zelk_cclient_setLocalIP(client, ZELK_CCLIENT_NET_GUARD + 1, "10.1.2.3"), 0);
    EXPECT_EQ(zelk_cclient_setNetworkType(client, ZELK_CCLIENT_NET_GUARD + 1, -1, 0), 0);
    EXPECT_EQ(zelk_cclient_setNetworkType(client, ZELK_CCLIENT_NET_GUARD, -1, 0), -1);
    EXPECT_EQ(zelk_cclient_setStatusAutoUpdate(client, 0), 0);
    EXPECT_EQ(zelk_cclient_start(client), 0);
    EXPECT_EQ(zelk_cclient_start(client), 1);
    EXPECT_EQ(zelk_cclient_addGID(client, std::string(33, 'A').c_str()), -1);
    EXPECT_NE(std::strstr(zelk_cclient_getZelkCVersion(), "4.1.55"), nullptr);
    EXPECT_STREQ(zelk_cclient_getZelkBuildDate(), "Tue Dec  6 18:21:48     2016");
}

TEST_F(CClient, DeviceStatusReachesTheCTableWithTheGid)
{
    ASSERT_GE(zelk_cclient_setStatusChangedListener(client, &recorder), 0);
    ASSERT_EQ(zelk_cclient_start(client), 0);
    ASSERT_EQ(zelk_cclient_addGID(client, "CCLIENTDEV01"), 0);
    ASSERT_EQ(zelk_cclient_addGID(client, "CCLIENTDEV01"), 1); // a known GID reports its status again
    ASSERT_TRUE(waitUntil(
        [&]
        {
            // The lock is taken by hand because calls() covers only the channel entries, and the
            // count and the GID must be read as one consistent pair.
            pthread_mutex_lock(&recorder.lock);
            const bool seen = recorder.statusCalls > 0 && std::strcmp(recorder.lastGid, "CCLIENTDEV01") == 0;
            pthread_mutex_unlock(&recorder.lock);
            return seen;
        }));
}

TEST_F(CClient, AStatusCallbackMayCallBackIntoTheService)
{
    ASSERT_GE(zelk_cclient_setStatusChangedListener(client, &recorder), 0);
    ASSERT_EQ(zelk_cclient_start(client), 0);
    ASSERT_EQ(zelk_cclient_addGID(client, "CCLIENTDEV02"), 0);
    // Armed only after the GID is known, and under the lock, since callbacks may already be
    // running. Adding the same GID again then triggers the status report that runs the nested
    // call. 99 is a value addGID is not expected to return, so any change from it means the nested
    // call has finished.
    pthread_mutex_lock(&recorder.lock);
    recorder.reenterClient = client;
    recorder.reenterGid = "CCLIENTDEV03";
    recorder.reenterResult = 99;
    pthread_mutex_unlock(&recorder.lock);
    ASSERT_EQ(zelk_cclient_addGID(client, "CCLIENTDEV02"), 1);
    ASSERT_TRUE(waitUntil(
        [&]
        {
            pthread_mutex_lock(&recorder.lock);
            const int result = recorder.reenterResult;
            pthread_mutex_unlock(&recorder.lock);
            return result != 99;
        }));
    // Can be read without the lock, as the callback disarms itself and writes this field just
    // once. The 1 on the next line confirms that the nested call really registered the GID.
    EXPECT_EQ(recorder.reenterResult, 0);
    EXPECT_EQ(zelk_cclient_addGID(client, "CCLIENTDEV03"), 1);
}

class CClientIncompleteTable : public CClient, public ::testing::WithParamInterface<int>
{
};

// Every entry is called unchecked from the channel's thread: a table with a hole is refused at create.
TEST_P(CClientIncompleteTable, IsRefusedAtCreate)
{
    EXPECT_EQ(cclient_incomplete_table_refused(client, &recorder, GetParam()), 1);
}

// Covers the first and last entries and two in between, so a check that stops short of either end
// of the table is noticed.
INSTANTIATE_TEST_SUITE_P(Entries, CClientIncompleteTable, ::testing::Values(0, 10, 21, 32));

// Adds a scripted device and a started client. The device is a member, so it is destroyed after
// TearDown and outlives both the channel and the client.
class CClientChannel : public CClient
{
protected:
    void SetUp() override
    {
        CClient::SetUp();
        // If the base SetUp fails, only that function returns early; start then gives -1 for the
        // null client and this assertion stops the test as well.
        ASSERT_EQ(zelk_cclient_start(client), 0);
    }
    void TearDown() override
    {
        if (channel != nullptr)
        {
            // The channel goes before the client it was created on, which the base TearDown
            // releases.
            zelk_cclient_zelkchannel_stop(channel);
            zelk_cclient_zelkchannel_release(channel);
        }
        CClient::TearDown();
    }
    void openAndLogIn()
    {
        ASSERT_EQ(cclient_open_fixed(client, &recorder, "127.0.0.1", device.port(), &channel), 0);
        // The callback stores the login result before it is counted, so after this wait the tests
        // can read the recorder's login fields directly.
        ASSERT_TRUE(waitUntil([&] { return calls(kAuthorized) == 1; }));
    }

    KwmpScriptedDevice device;
    zelk_channel* channel = nullptr;
};

TEST_F(CClientChannel, DeviceInformationOnlyAfterTheLogin)
{
    DataSourceCListener table = crecorder_table();
    zelk_channel* idle = nullptr;
    ASSERT_EQ(zelk_cclient_zelkchannel_create(&idle, client, &table, &recorder), 0);
    _TLV_V_DeviceInfo info;
    // The filler shows whether the refused call touched the caller's buffer: the first byte must
    // still be 0xAB afterwards.
    std::memset(&info, 0xAB, sizeof info);
    EXPECT_EQ(zelk_cclient_zelkchannel_getDeviceInfo(idle, &info), -1);
    EXPECT_EQ(info.bytes[0], 0xAB);
    zelk_cclient_zelkchannel_release(idle);

    openAndLogIn();
    ASSERT_EQ(zelk_cclient_zelkchannel_getDeviceInfo(channel, &info), 0);
    EXPECT_EQ(Bytes(info.bytes, info.bytes + 72), KwmpScriptedDevice::deviceInfo());
    // The idle channel used the same recorder, so exact counts of 1 also show that it never
    // reported a connection of its own.
    EXPECT_EQ(calls(kConnecting), 1);
    EXPECT_EQ(calls(kConnected), 1);
    EXPECT_EQ(recorder.lastConnectedMode, 1);
    EXPECT_EQ(recorder.lastAuthResult, 1);
    EXPECT_EQ(recorder.lastAuthPermit, 7);
}

TEST_F(CClientChannel, TheChangeStreamModeAnswerGoesToItsOwnEntry)
{
    openAndLogIn();
    device.send(zelktest::videoPacket(Bytes(100, 1), true));
    const Bytes word = zelkpeers::kwmp::le32(7);
    device.send(zelkpeers::kwmp::packet({zelkpeers::kwmp::tlv(1072, word)}));
    device.send(zelkpeers::kwmp::packet({zelkpeers::kwmp::tlv(5000, word)}));
    // The video packet was sent first and is not waited for; the check on kVideo below relies on
    // packets being delivered in the order they were sent.
    ASSERT_TRUE(waitUntil([&] { return calls(kChangeStream) == 1 && calls(kIOCtrl) == 1; }));
    EXPECT_EQ(recorder.changeStream[0], 1);
    EXPECT_EQ(recorder.changeStream[1], 7);
    EXPECT_EQ(recorder.changeStream[2], 0);
    EXPECT_EQ(calls(kVideo), 1);
    // The request that asks for it: TLV 1071 with the two words.
    zelk_cclient_zelkchannel_operatorChangeStreamMode(channel, 2, 3);
    ASSERT_TRUE(device.waitFor([&] { return device.received().size() >= 20; }));
    const Bytes got = device.received();
    // The length 16 is stored high byte first and leaves out its own four bytes of the 20. The TLV
    // is low byte first: 0x2F, 0x04 is 0x042F, or 1071, followed by the length 8 and the words 2
    // and 3.
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 20),
              (Bytes{0, 0, 0, 16, 0, 0, 0, 0, 0x2F, 0x04, 8, 0, 2, 0, 0, 0, 3, 0, 0, 0}));
}

TEST_F(CClientChannel, AValueTooLongForItsTlvIsRefusedNotSentCut)
{
    openAndLogIn();
    // 65540 bytes do not fit a 16-bit length, which would wrap round to 4 and announce a tiny
    // value in front of a large body.
    const Bytes tooLong(0x10000 + 4, 0x5A);
    EXPECT_EQ(zelk_cclient_zelkchannel_sendData2(channel, 437, tooLong.data(), int(tooLong.size())), -1);
    EXPECT_EQ(zelk_cclient_zelkchannel_sendManuData(channel, tooLong.data(), int(tooLong.size())), -1);
    // The next packet is the first the device sees.
    const Bytes value = {1, 2, 3, 4};
    ASSERT_EQ(zelk_cclient_zelkchannel_sendManuData(channel, value.data(), int(value.size())), 0);
    ASSERT_TRUE(device.waitFor([&] { return device.received().size() >= 16; }));
    const Bytes got = device.received();
    // 0xB5, 0x01 read low byte first is 437, the type passed to sendData2 above, so both functions
    // are tested on the same TLV. The leading 12 is the 16 bytes less the length field.
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 16),
              (Bytes{0, 0, 0, 12, 0, 0, 0, 0, 0xB5, 0x01, 4, 0, 1, 2, 3, 4}));
}

// Releasing a running channel stops it first: the device sees the connection end and no callback
// comes after the release.
TEST_F(CClientChannel, ReleasingARunningChannelStopsItFirst)
{
    openAndLogIn();
    zelk_cclient_zelkchannel_release(channel);
    // Cleared so that TearDown does not stop and release the channel a second time.
    channel = nullptr;
    const int after = calls(kVideo);
    device.send(zelktest::videoPacket(Bytes(100, 1), true));
    EXPECT_TRUE(device.waitFor([&] { return device.closedConnections() == 1; }));
    EXPECT_EQ(device.connections(), 1);
    // A callback that must not come cannot be waited for, so the test leaves time for a late one
    // before comparing. The count of disconnects stays 0 because the channel was ended from this
    // side.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(calls(kVideo), after);
    EXPECT_EQ(calls(kDisconnected), 0);
}

// The reliable-UDP engine is shared: releasing one client leaves it running for the other; it stops
// with the last.
TEST_F(CClientChannel, ReleasingOneOfTwoClientsKeepsTheEngineForTheOther)
{
    zelk_cclient* second = nullptr;
    ASSERT_EQ(zelk_cclient_create(&second, &statusTable, nullptr), 0);
    ASSERT_TRUE(engineRuns());
    ASSERT_EQ(zelk_cclient_release(second), 0);
    EXPECT_TRUE(engineRuns());
    // A full login on the first client shows that it still works after the second one is gone, not
    // merely that the engine answers.
    openAndLogIn();
    zelk_cclient_zelkchannel_release(channel);
    channel = nullptr;
    ASSERT_EQ(zelk_cclient_release(client), 0);
    client = nullptr;
    // Holds only if no other client is alive in the process, so a test that leaks one would make
    // this fail.
    EXPECT_FALSE(engineRuns());
}

TEST(CClientSymbols, TheLibraryShowsOnlyItsCFunctions)
{
    const std::string command = std::string("nm -D --defined-only '") + ZELKCCLIENT_LIBRARY + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> names;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe))
    {
        char address[64], type[8], name[512];
        // The widths are one less than each array, which leaves room for the terminator. Only
        // lines of type T, global functions, are kept; exported data and weak symbols are not
        // checked.
        if (std::sscanf(line, "%63s %7s %511s", address, type, name) == 3 && std::strcmp(type, "T") == 0)
            names.insert(name);
    }
    pclose(pipe);
    // Errors from nm are discarded, so this is what catches a failed run: with an empty set the
    // loop below would pass without checking a single name.
    ASSERT_GT(names.size(), 40u);
    for (const std::string& name : names)
        if (name != "_init" && name != "_fini")
            EXPECT_EQ(name.rfind("zelk_cclient_", 0), 0u) << name;
    EXPECT_TRUE(names.count("zelk_cclient_create"));
    EXPECT_TRUE(names.count("zelk_cclient_zelkchannel_switchStream"));
}
} // namespace
