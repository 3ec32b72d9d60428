// A data store loaded from the device fixtures and a plugin host with the fake plugin as
// family 1, shared by the login and configuration module tests.
#pragma once

#include "CDataCenter.h"
#include "FakePlugin.h"
#include "SdkFixture.h"
#include "device/bus/CProcessBase.h"
#include "device/bus/CSdkManager.h"
#include "tests/common/FixtureTree.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// A hub stand-in that only keeps what modules send it; driven by the test thread.
class CCollector : public CProcessBase
{
public:
    CCollector() : CProcessBase(nullptr, true) {}
    int HandleMessage(const ModuleMessage& msg) override
    {
        // Kept in the order the queue hands them over, so a test can check sequence as well as
        // content.
        got.push_back(msg);
        return 0;
    }
    // Takes everything queued so far.
    std::vector<ModuleMessage> Drain()
    {
        // Emptied first, so each call returns only what came since the last one. ProcessOne passes
        // queued messages to HandleMessage, and the loop ends when it returns false.
        got.clear();
        while (ProcessOne())
        {
        }
        return got;
    }
    std::vector<ModuleMessage> got;
};

class DeviceEnvTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_users.isValid());
        // The tests work on a copy, so what the store writes there never reaches the fixtures
        // themselves.
        ASSERT_TRUE(
            FixtureTree::CopyTree(QStringLiteral(VISTREL_TEST_FIXTURES "/device/users"), m_users.path()));
        store = CDataCenter::GetInstance();
        store->SetUserRoot(m_users.path());
        ASSERT_TRUE(store->SetCurrentUser(QStringLiteral("admin")));
        store->LoadAll();
        ASSERT_EQ(store->DeviceIds().size(), 5);

        // The library and its entry must be in the folder before LoadAllSdkFrom reads it.
        ASSERT_TRUE(m_sdk.AddPlugin("fake/libFake.so"));
        ASSERT_TRUE(m_sdk.WriteEntries(
            R"(<NetSDKName path="fake/Fake.dll" fac="1" Dirpath="fake" Info="Fake" decode="-1"/>)", 1));
        sdk.LoadAllSdkFrom(m_sdk.Path());
        plugin = sdk.GetNetSdk(1);
        ASSERT_NE(plugin, nullptr);
        // Runs after the load, so calls recorded while the plugin loaded don't count in a test,
        // and before the two devices are added, as it empties their table.
        Control<void (*)()>("FakePlugin_Reset")();
        AddFakeDevice("127.0.0.1", 8000, "admin", "pw5", 4, 2);
        AddFakeDevice("127.0.0.1", 8009, "admin", "pw9", 16, 0);
    }
    // The store is released here, while the folder it was loaded from still exists, and the next
    // SetUp starts from its own copy.
    void TearDown() override { CDataCenter::ReleaseInstance(); }

    // Fn must match the exported function's signature exactly: the cast is unchecked.
    template <typename Fn> Fn Control(const char* name)
    {
        return reinterpret_cast<Fn>(dlsym(plugin->Library(), name));
    }
    void AddFakeDevice(const char* address, int port, const char* user, const char* password, int channels,
                       int alarms)
    {
        Control<int (*)(const char*, int, const char*, const char*, int, int)>("FakePlugin_AddDevice")(
            address, port, user, password, channels, alarms);
    }
    int Calls(const char* name) { return Control<int (*)(const char*)>("FakePlugin_CountCalls")(name); }
    std::vector<FakeCall> CallList()
    {
        std::vector<FakeCall> calls(512);
        // The return value is the total recorded, which can exceed the buffer: with 600 calls the
        // first 512 are copied and the list stays at 512.
        const int n = Control<int (*)(FakeCall*, int)>("FakePlugin_Calls")(calls.data(), int(calls.size()));
        calls.resize(size_t(std::min<int>(n, int(calls.size()))));
        return calls;
    }
    FakeCall LastCall(const char* name)
    {
        // Stays zeroed, with an empty name, when no such call was recorded.
        FakeCall last{};
        for (const FakeCall& c : CallList())
            if (std::string(c.name) == name)
                last = c;
        return last;
    }
    int LoginHandleOf(int id)
    {
        DEVICE_INFO* d = store->GetDevice(id);
        // Read before Release, after which the pointer must not be used. An unknown device gives
        // -1.
        const int h = d ? d->LoginHandle : -1;
        if (d)
            d->Release();
        return h;
    }

    static AppMessage Msg(int code, int kind, int device)
    {
        AppMessage m;
        m.nCode = code;
        m.nKind = kind;
        m.nDeviceId = device;
        return m;
    }
    static std::vector<ModuleMessage> OfCode(const std::vector<ModuleMessage>& all, int code)
    {
        std::vector<ModuleMessage> out;
        for (const ModuleMessage& m : all)
            if (m.msg.nCode == code)
                out.push_back(m);
        return out;
    }

    QTemporaryDir m_users;
    // Members are destroyed in reverse order, so the plugin host below goes before the folder it
    // loaded from.
    SdkFolder m_sdk;
    CDataCenter* store = nullptr;
    CSdkManager sdk;
    CNetSdkInterface* plugin = nullptr;
    CCollector hub;
};
