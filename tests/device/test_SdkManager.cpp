/*
 * Checks how a plugin list on disk turns into loaded, usable plugins. A test fills an SdkFolder
 * with copies of a fake library and an SDKInfo.xml, has CSdkManager read it, and compares the
 * tables, wrappers and return codes with what the list said. The fake library exports control
 * functions, reached through dlsym, that report the calls it received and make a chosen call fail
 * or wait. The folder, the type registrar and the NAT provider must be ready before the load,
 * because the load uses them.
 */
#include "BusTestUtil.h"
#include "FakePlugin.h"
#include "SdkFixture.h"
#include "core/LeftThreads.h"
#include "device/bus/CSdkManager.h"
#include "tests/common/XmlFileEdits.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Finds a control function in the library that this wrapper has loaded, so two copies of the fake
// plugin are asked separately. The cast is unchecked: Fn must match the exported function's
// signature exactly, and an unknown name gives a null pointer that must not be called.
template <typename Fn> Fn Control(CNetSdkInterface* sdk, const char* name)
{
    return reinterpret_cast<Fn>(dlsym(sdk->Library(), name));
}
} // namespace

struct LibraryNameCase
{
    const char* in;
    const char* out;
};

class LibraryName : public ::testing::TestWithParam<LibraryNameCase>
{
};

TEST_P(LibraryName, DllNamesMapToSharedObjectsInTheSameFolder)
{
    EXPECT_EQ(CSdkInfoReader::PlatformLibraryName(QString::fromUtf8(GetParam().in)),
              QString::fromUtf8(GetParam().out));
}

// The .dll ending is matched in either case and becomes .so, and the file name gains "lib" unless
// it already starts with it: "Nauvo/Nauvo.DLL" gives "Nauvo/libNauvo.so", while "play/libPlay.dll"
// gives "play/libPlay.so". The folder part stays, and names with other endings pass through
// unchanged.
INSTANTIATE_TEST_SUITE_P(Names, LibraryName,
                         ::testing::Values(LibraryNameCase{"Nauvo.dll", "libNauvo.so"},
                                           LibraryNameCase{"Nauvo/Nauvo.DLL", "Nauvo/libNauvo.so"},
                                           LibraryNameCase{"play/libPlay.dll", "play/libPlay.so"},
                                           LibraryNameCase{"x/libY.so", "x/libY.so"},
                                           LibraryNameCase{"readme.txt", "readme.txt"}));

// One NetSDKName element and whether it must be accepted.
struct EntryCase
{
    const char* name;
    const char* element;
    bool accepted;
};

class SdkInfoEntry : public ::testing::TestWithParam<EntryCase>
{
};

TEST_P(SdkInfoEntry, EntryIsAcceptedOnlyWhenComplete)
{
    SdkFolder sdk;
    // The only library in the folder is a/libA.so, so an entry naming b/B.dll stands for a plugin
    // that is not installed.
    ASSERT_TRUE(sdk.AddPlugin("a/libA.so"));
    ASSERT_TRUE(sdk.WriteEntries(GetParam().element, 1));
    std::vector<int> registered;
    CSdkManager manager;
    // The registrar is called during the load, once for an accepted entry and not at all for a
    // refused one, so it must be set first.
    manager.SetTypeRegistrar([&](int fac, const char*) { registered.push_back(fac); });
    manager.LoadAllSdkFrom(sdk.Path());
    EXPECT_EQ(manager.AllEntriesValid(), GetParam().accepted);
    EXPECT_EQ(manager.NetTable().size(), GetParam().accepted ? 1u : 0u);
    EXPECT_EQ(registered.size(), GetParam().accepted ? 1u : 0u);
    if (!GetParam().accepted)
    {
        // A refused entry must leave nothing behind under any key, not just under the one it
        // named, since some cases name no usable key at all.
        for (int fac = 0; fac < CSdkInfoReader::kMaxFac; ++fac)
        {
            EXPECT_EQ(manager.GetDecodeType(fac), -1);
            EXPECT_EQ(manager.GetNetSdk(fac), nullptr);
        }
    }
}

// Info may be left out, but path, fac and decode may not, and fac must be a number in range: -1
// and 10 are both refused. A path must stay inside the folder. Dependencies count only when the
// library itself is there: b/B.dll is absent, so its missing gone.dll does no harm, whereas
// a/A.dll exists and its missing a/dep.dll makes the entry invalid.
INSTANTIATE_TEST_SUITE_P(
    Entries, SdkInfoEntry,
    ::testing::Values(
        EntryCase{"complete",
                  R"(<NetSDKName path="a/A.dll" fac="3" Dirpath="a" Info="Recorder" decode="-1"/>)", true},
        EntryCase{"no_info", R"(<NetSDKName path="a/A.dll" fac="3" Dirpath="a" decode="0"/>)", true},
        EntryCase{
            "library_missing_skips_deps",
            R"(<NetSDKName path="b/B.dll" fac="3" Dirpath="b" decode="0"><Filepath path="gone.dll"/></NetSDKName>)",
            true},
        EntryCase{"no_decode", R"(<NetSDKName path="a/A.dll" fac="3" Dirpath="a" Info="x"/>)", false},
        EntryCase{"no_path", R"(<NetSDKName fac="3" Dirpath="a" Info="x" decode="0"/>)", false},
        EntryCase{"no_fac", R"(<NetSDKName path="a/A.dll" Dirpath="a" Info="x" decode="0"/>)", false},
        EntryCase{"fac_10", R"(<NetSDKName path="a/A.dll" fac="10" Dirpath="a" decode="0"/>)", false},
        EntryCase{"fac_negative", R"(<NetSDKName path="a/A.dll" fac="-1" Dirpath="a" decode="0"/>)", false},
        EntryCase{"fac_not_a_number", R"(<NetSDKName path="a/A.dll" fac="three" Dirpath="a" decode="0"/>)",
                  false},
        EntryCase{"path_leaves_folder", R"(<NetSDKName path="../a/A.dll" fac="3" Dirpath="a" decode="0"/>)",
                  false},
        EntryCase{"absolute_path", R"(<NetSDKName path="/lib/A.dll" fac="3" Dirpath="a" decode="0"/>)",
                  false},
        EntryCase{
            "dependency_missing",
            R"(<NetSDKName path="a/A.dll" fac="3" Dirpath="a" decode="0"><Filepath path="a/dep.dll"/></NetSDKName>)",
            false},
        EntryCase{"dependency_without_path",
                  R"(<NetSDKName path="a/A.dll" fac="3" Dirpath="a" decode="0"><Filepath/></NetSDKName>)",
                  false}),
    [](const ::testing::TestParamInfo<EntryCase>& info) { return std::string(info.param.name); });

TEST(SdkManager, LoadsPluginsInitialisesThemAndMapsDecodeTypes)
{
    SdkFolder sdk;
    ASSERT_TRUE(sdk.AddPlugin("a/libA.so"));
    ASSERT_TRUE(sdk.AddPlugin("b/libB.so"));
    ASSERT_TRUE(sdk.AddFile("b/dep.dat"));
    ASSERT_TRUE(sdk.AddPlugin("play/libPlay.so"));
    // Keys 0 and 3 have their libraries in the folder and key 5 does not, which separates what
    // depends on the list from what depends on a loaded library. The single play library has key
    // 3.
    ASSERT_TRUE(sdk.WriteEntries(R"(<NetSDKName path="a/A.dll" fac="0" Dirpath="a" Info="First" decode="4"/>
<NetSDKName path="b/B.dll" fac="3" Dirpath="b" Info="Second" decode="-1"><Filepath path="b/dep.dat"/></NetSDKName>
<NetSDKName path="c/C.dll" fac="5" Dirpath="c" Info="Absent" decode="2"/>)",
                                 3, R"(<PlaySDKName path="play/Play.dll" fac="3" Dirpath="play"/>)", 1));
    CSdkManager manager;
    std::vector<std::pair<int, std::string>> types;
    manager.SetTypeRegistrar([&](int fac, const char* info) { types.emplace_back(fac, info); });
    // The port is an arbitrary marker: reading 8123 back from the plugin further down shows that
    // the provider's settings reached it during initialisation.
    manager.SetNatProvider(
        []
        {
            PluginNatSettings nat;
            nat.serverPort = 8123;
            return nat;
        });
    manager.LoadAllSdkFrom(sdk.Path());

    EXPECT_TRUE(manager.AllEntriesValid());
    ASSERT_EQ(types.size(), 3u); // the absent library's type is still offered
    EXPECT_EQ(types[2], (std::pair<int, std::string>{5, "Absent"}));
    ASSERT_NE(manager.GetNetSdk(0), nullptr);
    ASSERT_NE(manager.GetNetSdk(3), nullptr);
    // An entry without its library keeps its type and its decode value 2, but has no wrapper and
    // is left out of NetSdkList, which therefore holds two.
    EXPECT_EQ(manager.GetNetSdk(5), nullptr);
    EXPECT_EQ(manager.NetSdkList().size(), 2u);
    EXPECT_EQ(manager.GetDecodeType(0), 4);
    EXPECT_EQ(manager.GetDecodeType(3), -1);
    EXPECT_EQ(manager.GetDecodeType(5), 2);
    // Keys outside the table answer -1 rather than reading past it.
    EXPECT_EQ(manager.GetDecodeType(10), -1);
    EXPECT_EQ(manager.GetDecodeType(-3), -1);
    // decode -1: the play library whose key equals the family's own key
    EXPECT_EQ(manager.PlaySdkForFac(3), manager.GetPlaySdk(3));
    // Family 0 has decode 4, and no play library is listed under key 4, so the lookup gives null
    // instead of falling back to another one.
    EXPECT_EQ(manager.PlaySdkForFac(0), nullptr);

    CNetSdkInterface* b = manager.GetNetSdk(3);
    EXPECT_TRUE(b->IsInitialised());
    EXPECT_EQ(Control<int (*)()>(b, "FakePlugin_InitFac")(), 3);
    EXPECT_EQ(Control<int (*)()>(b, "FakePlugin_NatPort")(), 8123);
    // Each copy of the library is its own plugin.
    EXPECT_EQ(Control<int (*)()>(manager.GetNetSdk(0), "FakePlugin_InitFac")(), 0);

    // Iteration in ascending key order.
    EXPECT_EQ(manager.FirstNetSdk(), manager.GetNetSdk(0));
    // The manager remembers the position between calls: FirstNetSdk starts it, NextNetSdk moves it
    // on and skips keys without a plugin, here from 0 to 3. Past the end it keeps answering null.
    EXPECT_EQ(manager.NextNetSdk(), manager.GetNetSdk(3));
    EXPECT_EQ(manager.NextNetSdk(), nullptr);
    EXPECT_EQ(manager.NextNetSdk(), nullptr);
}

TEST(SdkManager, MissingExportsFailWithTheFailureValue)
{
    SdkFolder sdk;
    ASSERT_TRUE(sdk.AddPlugin("a/libA.so"));
    // Both sections name the same file, so one fake library serves as device plugin and as play
    // library, and the missing exports of both wrappers can be tested on it.
    ASSERT_TRUE(sdk.WriteEntries(R"(<NetSDKName path="a/A.dll" fac="1" Dirpath="a" decode="1"/>)", 1,
                                 R"(<PlaySDKName path="a/A.dll" fac="1" Dirpath="a"/>)", 1));
    CSdkManager manager;
    manager.LoadAllSdkFrom(sdk.Path());
    CNetSdkInterface* net = manager.GetNetSdk(1);
    ASSERT_NE(net, nullptr);
    int error = 0;
    // Each wrapper call answers with its own kind of failure when the export is absent: 0 for a
    // handle, false for a yes or no, 0 for a volume or position.
    EXPECT_EQ(net->StartRealPlay(1, 0, 1, nullptr, nullptr, &error), 0);
    EXPECT_FALSE(net->StopTalk(1));
    EXPECT_FALSE(net->HasExport("Kavo_StartRealPlay"));
    EXPECT_TRUE(net->HasExport("KAVO_SetConfigOverNet"));
    CPlaySdkInterface* play = manager.GetPlaySdk(1);
    ASSERT_NE(play, nullptr);
    EXPECT_FALSE(play->OpenStreamEx(0, 7680000, 0, nullptr, 1, nullptr));
    EXPECT_EQ(play->GetVolume(0), 0);
    EXPECT_EQ(play->GetPlayPos(0), 0.0f);
    EXPECT_FALSE(play->CatchPic(0, "x.jpg", 0));
    // A wrapper without a library fails every call.
    CNetSdkInterface none(2, nullptr);
    EXPECT_EQ(none.LoginDevice("a", 1, "u", "p", nullptr, 0), 0);
    EXPECT_FALSE(none.IsInitialised() && none.HasExport("Kavo_InitSDK"));
}

// For a record search 0 means "started, the answer follows", and for a write over the LAN "written":
// a plugin without the export (one without record search) must not read as either.
TEST(SdkManager, AMissingExportWhoseZeroMeansSuccessAnswersRefused)
{
    SdkFolder sdk;
    ASSERT_TRUE(sdk.AddPlugin("a/libA.so"));
    ASSERT_TRUE(sdk.WriteEntries(R"(<NetSDKName path="a/A.dll" fac="1" Dirpath="a" decode="1"/>)", 1));
    CSdkManager manager;
    manager.LoadAllSdkFrom(sdk.Path());
    CNetSdkInterface* net = manager.GetNetSdk(1);
    ASSERT_NE(net, nullptr);
    // This guards the premise: if the fake library had the export, the answer below would come
    // from the plugin and say nothing about the wrapper.
    ASSERT_FALSE(net->HasExport("Kavo_QueryRecrodFile"));
    Record_Query_Cond cond{};
    EXPECT_EQ(net->QueryRecrodFile(&cond, nullptr, nullptr), -1);
    CNetSdkInterface none(2, nullptr);
    EXPECT_EQ(none.QueryRecrodFile(&cond, nullptr, nullptr), -1);
    unsigned char block[144] = {};
    EXPECT_EQ(none.SetConfigOverNet(1, -1, block, int(sizeof block), 10000), -1);
}

TEST(SdkManager, LaterEntryWithTheSameKeyWinsAndNumberLimitsTheEntries)
{
    SdkFolder sdk;
    ASSERT_TRUE(sdk.AddPlugin("a/libA.so"));
    ASSERT_TRUE(sdk.AddPlugin("b/libB.so"));
    // The count given here is 2 although three elements follow, so the third, with fac 4, must not
    // be read. The first two share fac 2, and the second replaces the first in the table along
    // with its Info and decode.
    ASSERT_TRUE(sdk.WriteEntries(R"(<NetSDKName path="a/A.dll" fac="2" Dirpath="a" Info="one" decode="0"/>
<NetSDKName path="b/B.dll" fac="2" Dirpath="b" Info="two" decode="1"/>
<NetSDKName path="a/A.dll" fac="4" Dirpath="a" Info="ignored" decode="0"/>)",
                                 2));
    CSdkManager manager;
    manager.LoadAllSdkFrom(sdk.Path());
    ASSERT_EQ(manager.NetTable().size(), 1u);
    EXPECT_STREQ(manager.NetTable().at(2).Info, "two");
    EXPECT_EQ(manager.GetDecodeType(2), 1);
    EXPECT_EQ(manager.GetNetSdk(4), nullptr);
    // Only the winning entry's plugin is listed; the one it replaced must not linger there.
    EXPECT_EQ(manager.NetSdkList().size(), 1u);
}

// A null content means that no file is written at all; result is the code ReadFile must return.
struct BrokenFileCase
{
    const char* name;
    const char* content;
    int result;
};

class SdkInfoBrokenFile : public ::testing::TestWithParam<BrokenFileCase>
{
};

TEST_P(SdkInfoBrokenFile, LeavesTheTablesEmpty)
{
    SdkFolder sdk;
    ASSERT_TRUE(sdk.AddPlugin("a/libA.so"));
    if (GetParam().content)
        ASSERT_TRUE(sdk.WriteInfo(GetParam().content));
    CSdkManager manager;
    manager.LoadAllSdkFrom(sdk.Path());
    // LoadAllSdkFrom has already met the same file; reading it again directly is what exposes the
    // code, and the tables must still be empty after both attempts.
    EXPECT_EQ(manager.ReadFile(sdk.Path() + "/SDKInfo.xml"), GetParam().result);
    EXPECT_TRUE(manager.NetTable().empty());
    EXPECT_TRUE(manager.NetSdkList().empty());
}

// A missing file and one that does not parse share -102. A file that parses but lacks the play
// section gives -201, and even its valid NetSDKName entry is not kept.
INSTANTIATE_TEST_SUITE_P(
    Files, SdkInfoBrokenFile,
    ::testing::Values(
        BrokenFileCase{"missing", nullptr, -102}, BrokenFileCase{"not_xml", "<NetSDK><Total", -102},
        BrokenFileCase{
            "no_play_section",
            R"(<NetSDK><Total Number="1"><NetSDKName path="a/A.dll" fac="1" Dirpath="a" decode="0"/></Total></NetSDK>)",
            -201}),
    [](const ::testing::TestParamInfo<BrokenFileCase>& info) { return std::string(info.param.name); });

namespace
{
// The edits a plugin list can hold; its two sections stand side by side at its top.
std::vector<XmlFileEdits::Edit> PluginListEdits()
{
    std::vector<XmlFileEdits::Edit> edits;
    for (const XmlFileEdits::Edit& edit : XmlFileEdits::Edits())
    {
        // Edits that cannot be made to a file of this shape are dropped here, so they never become
        // test cases. The shape must stay the same as the one in the test body, or the expected
        // outcomes would no longer fit the list.
        if (XmlFileEdits::OutcomeOf(edit, {"NetSDK", true}) != XmlFileEdits::Outcome::DoesNotApply)
            edits.push_back(edit);
    }
    return edits;
}

class SdkInfoEdits : public ::testing::TestWithParam<XmlFileEdits::Edit>
{
};
} // namespace

// A plugin list with a document type, comments or instructions loads every plugin it names; one the
// parser would not read to its end is refused as one that does not parse, not read in part.
TEST_P(SdkInfoEdits, IsReadWholeOrRefused)
{
    const XmlFileEdits::FileShape shape{"NetSDK", true};
    // One valid entry in each section, so a whole read gives exactly one row per table, and a read
    // that stopped between the sections would show up as 1 and 0.
    const QByteArray list =
        "<?xml version=\"1.0\"?>\n<NetSDK><Total Number=\"1\">"
        "<NetSDKName path=\"a/A.dll\" fac=\"3\" Dirpath=\"a\" Info=\"Recorder\" decode=\"-1\"/>"
        "</Total></NetSDK>\n<PlaySDK><Total Number=\"1\">"
        "<PlaySDKName path=\"a/A.dll\" fac=\"3\" Dirpath=\"a\"/></Total></PlaySDK>\n";
    SdkFolder sdk;
    ASSERT_TRUE(sdk.AddPlugin("a/libA.so"));
    ASSERT_TRUE(sdk.WriteInfo(GetParam().make(list, shape)));
    CSdkManager manager;
    // The expected result is derived from the edit itself: a whole read returns 0 and fills both
    // tables, any other outcome returns -102 and leaves both empty.
    const bool whole = XmlFileEdits::OutcomeOf(GetParam(), shape) == XmlFileEdits::Outcome::Whole;
    EXPECT_EQ(manager.ReadFile(sdk.Path() + "/SDKInfo.xml"), whole ? 0 : -102);
    EXPECT_EQ(manager.NetTable().size(), whole ? 1u : 0u);
    EXPECT_EQ(manager.PlayTable().size(), whole ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Edits, SdkInfoEdits, ::testing::ValuesIn(PluginListEdits()),
                         [](const ::testing::TestParamInfo<XmlFileEdits::Edit>& info)
                         {
                             std::string name = info.param.name;
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter name, so other characters are replaced. The cast is
                             // needed because isalnum is undefined for negative char values. Two
                             // edits whose names differ only in replaced characters would end up
                             // with the same test name.
                             std::replace_if(
                                 name.begin(), name.end(),
                                 [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
                             return name;
                         });

namespace
{
// Runs the talk-port open with one play call failing; returns the play calls made, in order.
std::vector<std::string> TalkOpenCalls(const char* failing, bool* opened)
{
    SdkFolder sdk;
    EXPECT_TRUE(sdk.AddPlugin("p/libP.so"));
    EXPECT_TRUE(sdk.WriteEntries("", 0, R"(<PlaySDKName path="p/P.dll" fac="0" Dirpath="p"/>)", 1));
    CSdkManager manager;
    manager.LoadAllSdkFrom(sdk.Path());
    CPlaySdkInterface* play = manager.GetPlaySdk(0);
    // The ASSERT macros need a function returning void, so this helper records the failure and
    // returns early by hand.
    EXPECT_NE(play, nullptr);
    if (!play)
        return {};
    // The failing call must be chosen before the port is opened. A null name makes none fail.
    reinterpret_cast<void (*)(const char*)>(dlsym(play->Library(), "FakePlay_FailCall"))(failing);
    *opened = play->OpenTalkPort(99);
    // The log is copied into room for 64 records. The loop below is capped at 64 as well, so a
    // larger returned count cannot lead it past the buffer.
    std::vector<FakeCall> calls(64);
    const int n = reinterpret_cast<int (*)(FakeCall*, int)>(dlsym(play->Library(), "FakePlugin_Calls"))(
        calls.data(), int(calls.size()));
    std::vector<std::string> names;
    for (int i = 0; i < std::min(n, 64); ++i)
        if (std::string(calls[size_t(i)].name).rfind("PlayApi_", 0) == 0)
            names.push_back(calls[size_t(i)].name + 8);
    return names;
}
} // namespace

// The calls list includes the failing call itself and whatever is called afterwards to undo the
// earlier steps, in order.
struct TalkOpenCase
{
    const char* failing;
    bool opened;
    std::vector<std::string> calls;
};

class TalkPortOpen : public ::testing::TestWithParam<TalkOpenCase>
{
};

TEST_P(TalkPortOpen, AFailedStepUndoesWhatWasDone)
{
    bool opened = false;
    const auto calls = TalkOpenCalls(GetParam().failing, &opened);
    EXPECT_EQ(opened, GetParam().opened);
    EXPECT_EQ(calls, GetParam().calls);
}

// The undoing runs backwards and covers only what had succeeded. If PlaySound fails, StopPlay and
// then CloseStream follow; if StartPlay fails, there is nothing to stop and only CloseStream
// follows; if OpenStream fails, nothing is undone. On success the port stays open and no closing
// call appears.
INSTANTIATE_TEST_SUITE_P(
    Steps, TalkPortOpen,
    ::testing::Values(
        TalkOpenCase{
            nullptr, true, {"OpenStream", "SetStreamOpenMode", "SetDisplayBuf", "StartPlay", "PlaySound"}},
        TalkOpenCase{"PlayApi_OpenStream", false, {"OpenStream"}},
        TalkOpenCase{"PlayApi_SetDisplayBuf",
                     false,
                     {"OpenStream", "SetStreamOpenMode", "SetDisplayBuf", "CloseStream"}},
        TalkOpenCase{"PlayApi_StartPlay",
                     false,
                     {"OpenStream", "SetStreamOpenMode", "SetDisplayBuf", "StartPlay", "CloseStream"}},
        TalkOpenCase{"PlayApi_PlaySound",
                     false,
                     {"OpenStream", "SetStreamOpenMode", "SetDisplayBuf", "StartPlay", "PlaySound",
                      "StopPlay", "CloseStream"}}));

namespace
{
struct CloseCase
{
    int inside; // logins held inside the plugin as it is closed
};

class PluginClose : public ::testing::TestWithParam<CloseCase>
{
};
} // namespace

// The client's close: a device plugin takes no call any more, and its own clean-up runs once, where no
// call is inside it: at the close when none is, else as the last one still inside leaves, however many
// hang there; what hangs is noted as left for the process's end. A main window made again in the same
// process opens it again, initialised afresh.
TEST_P(PluginClose, CleansThePluginUpWhereNoCallIsInsideIt)
{
    const int inside = GetParam().inside;
    SdkFolder folder;
    ASSERT_TRUE(folder.AddPlugin("fake/libFake.so"));
    ASSERT_TRUE(folder.WriteEntries(
        R"(<NetSDKName path="fake/Fake.dll" fac="1" Dirpath="fake" Info="Fake" decode="-1"/>)", 1));
    CSdkManager manager;
    manager.LoadAllSdkFrom(folder.Path());
    CNetSdkInterface* sdk = manager.GetNetSdk(1);
    ASSERT_NE(sdk, nullptr);
    // Clears what the load recorded, so that the counts below start from zero and the single
    // Kavo_InitSDK at the end belongs to the reopening.
    Control<void (*)()>(sdk, "FakePlugin_Reset")();
    Control<int (*)(const char*, int, const char*, const char*, int, int)>(sdk, "FakePlugin_AddDevice")(
        "127.0.0.1", 8000, "admin", "pw", 4, 0);
    const auto count = Control<int (*)(const char*)>(sdk, "FakePlugin_CountCalls");
    const auto hold = Control<void (*)(int)>(sdk, "FakePlugin_HoldLogins");
    const auto waiting = Control<int (*)()>(sdk, "FakePlugin_LoginsWaiting");

    // From here on logins wait inside the plugin until hold(0). It has to be set before the
    // threads start, or they could pass through before the close.
    hold(1);
    std::vector<std::thread> logins;
    std::atomic<int> handles{0};
    for (int i = 0; i < inside; ++i)
        logins.emplace_back(
            [&]
            {
                Dev_Login_Info info{};
                if (sdk->LoginDevice("127.0.0.1", 8000, "admin", "pw", &info, 0) != 0)
                    ++handles;
            });
    // The close must find every login already inside. One that arrived later would be refused at
    // the wrapper and the counts below would not add up.
    ASSERT_TRUE(WaitFor([&] { return waiting() == inside; }, 20000));
    // The count of left threads is shared by the whole process, so the test compares the growth
    // and not the absolute value.
    const int noted = LeftThreads::InsidePlugins();
    // The close counts plugins still busy, not calls: three waiting logins in one plugin give 1
    // here, while the count of left threads grows by 3.
    EXPECT_EQ(manager.CloseNetSdks(), inside > 0 ? 1 : 0);
    EXPECT_EQ(LeftThreads::InsidePlugins() - noted, inside);
    // With a login still inside, the clean-up has to be put off; with none, it has already run by
    // the time the close returns.
    EXPECT_EQ(count("Kavo_UnInitSDK"), inside > 0 ? 0 : 1);
    // Nothing goes in any more.
    Dev_Login_Info info{};
    EXPECT_EQ(sdk->LoginDevice("127.0.0.1", 8000, "admin", "pw", &info, 0), 0);
    sdk->Logout(7);
    EXPECT_EQ(count("Kavo_Logout"), 0);
    // The count still equals the logins made before the close, so the refused login was answered
    // by the wrapper and never reached the plugin.
    EXPECT_EQ(count("Kavo_LoginDevice"), inside);
    // Lets the waiting logins finish. They must be joined before the checks, because the postponed
    // clean-up runs as the last of them leaves the plugin.
    hold(0);
    for (std::thread& t : logins)
        t.join();
    // The logins inside went through; the last to leave cleaned the plugin up.
    EXPECT_EQ(handles.load(), inside);
    EXPECT_EQ(count("Kavo_UnInitSDK"), 1);
    const auto calls = Control<int (*)(FakeCall*, int)>(sdk, "FakePlugin_Calls");
    std::vector<FakeCall> all(64);
    // Shrinks the buffer to the records really filled in, so the search below does not run over
    // blank ones.
    all.resize(size_t(std::min(64, calls(all.data(), 64))));
    const auto uninit = std::find_if(
        all.begin(), all.end(), [](const FakeCall& c) { return std::string(c.name) == "Kavo_UnInitSDK"; });
    ASSERT_NE(uninit, all.end());
    // The fake plugin stores the number of logins inside it with this call, so 0 proves that the
    // clean-up did not overlap with any of them.
    EXPECT_EQ(uninit->value, 0) << "logins inside as it was cleaned up";
    EXPECT_TRUE(sdk->IsCleanedUp());
    EXPECT_EQ(manager.CloseNetSdks(), 0) << "closed once";
    EXPECT_EQ(count("Kavo_UnInitSDK"), 1);

    // Opened again: initialised afresh, and in use.
    manager.LoadAllSdkFrom(folder.Path());
    // Reopening reuses the same wrapper object, so a pointer taken before the close works again
    // afterwards.
    EXPECT_EQ(manager.GetNetSdk(1), sdk);
    EXPECT_EQ(count("Kavo_InitSDK"), 1);
    EXPECT_FALSE(sdk->IsClosed());
    // The device added at the start is still known to the fake plugin, so a login through the
    // reopened wrapper gets a real handle again.
    EXPECT_NE(sdk->LoginDevice("127.0.0.1", 8000, "admin", "pw", &info, 0), 0);
}

// With 0 the close cleans up itself, with 1 the only login does so on leaving, and with 3 the
// first two to leave must not, as others are still inside.
INSTANTIATE_TEST_SUITE_P(Close, PluginClose, ::testing::Values(CloseCase{0}, CloseCase{1}, CloseCase{3}),
                         [](const ::testing::TestParamInfo<CloseCase>& info)
                         { return std::to_string(info.param.inside) + "_logins_inside"; });
