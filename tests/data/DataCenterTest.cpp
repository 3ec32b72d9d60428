// The data centre after an administrator's login: devices, groups, video groups and the caches.
#include "CDataCenter.h"
#include "DataTestUtil.h"
#include "XMLDeviceInfo.h"
#include "core/TextField.h"
#include "data/DataRecords.h"
#include "data/sqlite/CProcessInfoDb.h"
#include "tests/FileSizeLimit.h"
#include "tests/common/DeviceLogin.h"
#include "tests/common/StoreFixture.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

using namespace DataTest;

namespace
{
class DataCenterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        dc = StoreOfFixtureUser(m_dir.path(), QStringLiteral("Admin"));
        ASSERT_NE(dc, nullptr);
    }
    // Runs before m_dir is destroyed, so the store is let go while its folder still exists, and
    // the next test starts from a new login.
    void TearDown() override { CDataCenter::ReleaseInstance(); }

    QString adminFile(const char* name) const
    {
        return m_dir.path() + QStringLiteral("/admin/") + QLatin1String(name);
    }
    // Walks the video groups until the id matches and packs each entry as device * 100 + channel,
    // so device 6 channel 2 reads 602. An unknown group and a group without entries both give an
    // empty list.
    QList<qint32> videoGroup(qint32 id)
    {
        qint32 gid = 0;
        QList<Video_Channel> list;
        for (int rc = dc->FirstVideoGroup(gid, list); rc == 0; rc = dc->NextVideoGroup(gid, list))
            if (gid == id)
            {
                QList<qint32> devs;
                for (const Video_Channel& v : list)
                    devs.append(v.DevID * 100 + v.Channel);
                return devs;
            }
        return {};
    }

    QTemporaryDir m_dir;
    // Points at the one store instance. A test that releases the instance and logs in again has to
    // fetch the pointer anew.
    CDataCenter* dc = nullptr;
};

// ID keeps its default. Which field identifies the device depends on bIp: the cases below put a
// serial number in mac for bIp 2 and a cloud id in address for bIp 3, while 0 and 1 go by address
// and port.
DEVICE_INFO makeDevice(qint32 bIp, const char* address, qint32 port, const char* mac, qint32 org)
{
    DEVICE_INFO d;
    d.bIp = bIp;
    qstrncpy(d.Adress, address, sizeof d.Adress);
    qstrncpy(d.MAC, mac, sizeof d.MAC);
    d.Port = port;
    d.OrgID = org;
    return d;
}
} // namespace

TEST_F(DataCenterTest, AdministratorLoadsFirstTopGroupAndEveryDevice)
{
    EXPECT_EQ(dc->DeviceIds(), (QList<qint32>{5, 6, 7}));
    QList<qint32> groups;
    GroupInfo g;
    for (int rc = dc->FirstGroup(g); rc == 0; rc = dc->NextGroup(g))
        groups.append(g.ID);
    // The walk goes by rising id and includes video group 3 among the ordinary groups.
    EXPECT_EQ(groups, (QList<qint32>{0, 2, 3, 4}));
    ASSERT_EQ(dc->GetGroup(0, g), 0);
    EXPECT_EQ(g.Members, (QList<qint32>{2, 3}));
    ASSERT_EQ(dc->GetGroup(2, g), 0);
    // Only direct children are members: group 4 is listed here and not under the root.
    EXPECT_EQ(g.Members, (QList<qint32>{4}));
    // A group that was not loaded gives -1.
    EXPECT_EQ(dc->GetGroup(10, g), -1);
    // The entry naming device 99 is not loaded.
    EXPECT_EQ(videoGroup(3), (QList<qint32>{500, 602}));
}

// One attempt to add a device. Besides 1 for success, expected is the return code itself: 0 when
// another device already has the identity, -1 when the group does not exist.
struct AddCase
{
    const char* name;
    qint32 bIp;
    const char* address;
    qint32 port;
    const char* mac;
    qint32 org;
    int expected; // 1: a new id
};

class AddDeviceTest : public DataCenterTest, public ::testing::WithParamInterface<AddCase>
{
};

TEST_P(AddDeviceTest, ResultCodes)
{
    const AddCase& c = GetParam();
    DEVICE_INFO d = makeDevice(c.bIp, c.address, c.port, c.mac, c.org);
    const int rc = dc->AddDevice(&d, 1);
    if (c.expected == 1)
    {
        // On success the return value is the new id, which is written into the caller's record as
        // well.
        EXPECT_EQ(rc, 20);
        EXPECT_EQ(d.ID, 20);
        DEVICE_INFO* stored = dc->GetDevice(20);
        ASSERT_NE(stored, nullptr);
        EXPECT_STREQ(stored->Adress, c.address);
        // GetDevice hands out a counted reference, so each successful call is paired with a
        // Release.
        stored->Release();
        // The device has to be in the XML document too, not just in memory.
        EXPECT_TRUE(dc->UserDeviceFile()->FindDeviceEx(c.address, c.port));
    }
    else
    {
        EXPECT_EQ(rc, c.expected);
        // A refused device gets no id and leaves the three fixture devices as they were.
        EXPECT_EQ(d.ID, 0);
        EXPECT_EQ(dc->DeviceIds().size(), 3);
    }
}

// The last two cases mark the limits of a clash. With bIp 2 the address and port of device 5 do
// not matter as long as the serial is new, and with bIp 0 an equal port does not matter as long as
// the address differs. A MAC in use clashes even when the address is new.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddDeviceTest,
    ::testing::Values(AddCase{"MissingGroup", 0, "10.0.0.1", 80, "", 55, -1},
                      AddCase{"SameAddressAndPort", 0, "192.168.1.10", 8000, "", 2, 0},
                      AddCase{"SameMac", 0, "10.0.0.2", 80, "00:11:22:33:44:55", 2, 0},
                      AddCase{"SerialInUse", 2, "10.0.0.3", 80, "SER123", 2, 0},
                      AddCase{"SerialDeviceIgnoresAddress", 2, "192.168.1.10", 8000, "NEW1", 2, 1},
                      AddCase{"SamePortOtherAddress", 0, "192.168.1.11", 8000, "", 4, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// An edit of device id, given as the identity fields it would have afterwards. expected is 0 when
// the edit is taken and -1 when another device has that identity.
struct UniqueCase
{
    const char* name;
    qint32 id;
    qint32 bIp;
    const char* address;
    qint32 port;
    const char* mac;
    int expected;
};

class CheckUniqueTest : public DataCenterTest, public ::testing::WithParamInterface<UniqueCase>
{
};

TEST_P(CheckUniqueTest, ClashesAndTakeOver)
{
    const UniqueCase& c = GetParam();
    DEVICE_INFO* stored = dc->GetDevice(c.id);
    ASSERT_NE(stored, nullptr);
    // Starts from the stored record so that the fields a case does not name keep their values.
    DEVICE_INFO data(*stored);
    data.bIp = c.bIp;
    qstrncpy(data.Adress, c.address, sizeof data.Adress);
    qstrncpy(data.MAC, c.mac, sizeof data.MAC);
    data.Port = c.port;
    qstrncpy(data.DevName, "Edited", sizeof data.DevName);
    EXPECT_EQ(dc->CheckDeviceUnique(c.id, &data), c.expected);
    // A successful check also copies the new data into the stored record; a clash leaves the
    // record untouched, down to fields that had no part in the clash.
    EXPECT_STREQ(stored->DevName, c.expected == 0 ? "Edited" : "Gate camera");
    // One reference is the store's and one is this test's. Taking over the edited fields must not
    // disturb the count, or the record would be destroyed too early or not at all.
    EXPECT_EQ(stored->RefCount.load(), 2);
    stored->Release();
}

// Device 5 does not clash with itself when it keeps its address. The text CLOUD-7 belongs to
// device 7 as a cloud id, so it clashes for bIp 3 but not for bIp 0, where it is read as an
// address.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckUniqueTest,
    ::testing::Values(UniqueCase{"KeepsOwnAddress", 5, 0, "192.168.1.10", 8000, "00:11:22:33:44:55", 0},
                      UniqueCase{"IpBesideCloudIdDoesNotClash", 5, 0, "CLOUD-7", 0, "", 0},
                      UniqueCase{"CloudIdInUse", 5, 3, "CLOUD-7", 0, "", -1},
                      UniqueCase{"SerialInUse", 5, 2, "", 0, "SER123", -1}),
    [](const auto& info) { return std::string(info.param.name); });

// Address devices of both kinds are compared with each other: the stored one gets bIp 0 and the
// edit has bIp 1, and they still clash on the same address and port.
TEST_F(DataCenterTest, CheckUniqueOfAnAddressInUseChangesNothing)
{
    DEVICE_INFO* cloud = dc->GetDevice(7);
    ASSERT_NE(cloud, nullptr);
    // GetDevice returns the store's own record rather than a copy, so this write changes what the
    // next check compares against.
    cloud->bIp = 0; // device 7 now an address device at CLOUD-7:0
    DEVICE_INFO data = makeDevice(1, "CLOUD-7", 0, "", 2);
    EXPECT_EQ(dc->CheckDeviceUnique(5, &data), -1);
    cloud->Release();
    DEVICE_INFO* five = dc->GetDevice(5);
    EXPECT_STREQ(five->Adress, "192.168.1.10");
    five->Release();
}

// A device given another plugin keeps none of the old plugin's handles from the update that names
// the new plugin on, so nothing hands them to the new one; with the same plugin they stay. The caller
// learns the handles the update took out.
TEST_F(DataCenterTest, PluginChangeTakesTheOldHandlesOutOfTheRecord)
{
    // The order matters: the pass with the same plugin runs first and renames the device, and the
    // second pass starts from that name.
    for (const bool newPlugin : {false, true})
    {
        DEVICE_INFO* stored = dc->GetDevice(5);
        ASSERT_NE(stored, nullptr);
        DeviceLogin::GiveSessions(dc, stored);
        // Copied after the sessions are given, so the edit itself carries the old handles. With a
        // new plugin they must still not reach the record.
        DEVICE_INFO data(*stored);
        data.DevFac = newPlugin ? stored->DevFac + 1 : stored->DevFac;
        qstrncpy(data.DevName, "Edited", sizeof data.DevName);
        DEVICE_INFO replaced;
        EXPECT_EQ(dc->CheckDeviceUnique(5, &data, &replaced), 0);
        EXPECT_EQ(stored->DevFac, data.DevFac) << newPlugin;
        EXPECT_STREQ(stored->DevName, "Edited");
        EXPECT_EQ(stored->LoginHandle, newPlugin ? 0 : DeviceLogin::kLoginSession) << newPlugin;
        EXPECT_EQ(stored->ConfigHandle, newPlugin ? 0 : DeviceLogin::kConfigSession) << newPlugin;
        // The record as it was before the update comes back in both passes, whether or not the
        // handles were taken out of the store.
        EXPECT_EQ(replaced.LoginHandle, DeviceLogin::kLoginSession);
        EXPECT_EQ(replaced.ConfigHandle, DeviceLogin::kConfigSession);
        // Shows that replaced holds the state before the update: "Gate camera" in the first pass,
        // and in the second the "Edited" which the first pass wrote.
        EXPECT_STREQ(replaced.DevName, newPlugin ? "Edited" : "Gate camera") << newPlugin;
        stored->Release();
    }
}

// A change applied to a copy of a stored device, and how CompareDevices rates it: 0 when the login
// is not affected, 1 when login data changed, 2 when the plugin changed.
struct CompareCase
{
    const char* name;
    qint32 bIp;
    std::function<void(DEVICE_INFO&)> change;
    int expected;
};

class CompareDevicesTest : public ::testing::TestWithParam<CompareCase>
{
};

TEST_P(CompareDevicesTest, Result)
{
    DEVICE_INFO stored = makeDevice(GetParam().bIp, "10.0.0.1", 80, "SER", 0);
    qstrncpy(stored.PassWord, "pw", sizeof stored.PassWord);
    DEVICE_INFO changed(stored);
    GetParam().change(changed);
    // The argument order is the changed record first, then the stored one.
    EXPECT_EQ(CDataCenter::CompareDevices(changed, stored), GetParam().expected);
}

// A plugin change outranks the rest: with a new password as well the result is 2, not 1. What
// counts as login data depends on the login type, so a new port gives 1 for an address device and
// 0 for a cloud device.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompareDevicesTest,
    ::testing::Values(CompareCase{"NameOnly", 0, [](DEVICE_INFO& d) { qstrncpy(d.DevName, "x", 64); }, 0},
                      CompareCase{"FacAndPassword", 0,
                                  [](DEVICE_INFO& d)
                                  {
                                      d.DevFac = 9;
                                      qstrncpy(d.PassWord, "x", 64);
                                  },
                                  2},
                      CompareCase{"Password", 0, [](DEVICE_INFO& d) { qstrncpy(d.PassWord, "x", 64); }, 1},
                      CompareCase{"PortOfAddressDevice", 1, [](DEVICE_INFO& d) { d.Port = 81; }, 1},
                      CompareCase{"PortOfCloudDevice", 3, [](DEVICE_INFO& d) { d.Port = 81; }, 0},
                      CompareCase{"SerialOfSerialDevice", 2,
                                  [](DEVICE_INFO& d) { qstrncpy(d.MAC, "S2", 40); }, 1},
                      CompareCase{"LoginType", 0, [](DEVICE_INFO& d) { d.bIp = 1; }, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The fixture devices all have login handle 0, so looking for 0 matches each of them and the
// lowest id, 5, is returned. Serial numbers are compared with case: "ser123" finds nothing.
TEST_F(DataCenterTest, LookupsFindTheFirstMatchInIdOrder)
{
    struct Lookup
    {
        DEVICE_INFO* dev;
        qint32 id;
    };
    // Every lookup runs while this array is built, and each device found holds a reference until
    // the loop below releases it. An id of 0 stands for no device.
    const Lookup lookups[] = {
        {dc->GetDeviceByAddress(QStringLiteral("192.168.1.10:8000")), 5},
        {dc->GetDeviceBySerial("SER123"), 6},
        {dc->GetDeviceBySerial("ser123"), 0},
        {dc->GetDeviceByCloudId("CLOUD-7"), 7},
        {dc->GetDeviceByLoginHandle(0), 5},
        {dc->GetDeviceBySecondHandle(1), 0},
        {dc->GetDevice(99), 0},
    };
    for (const Lookup& l : lookups)
    {
        EXPECT_EQ(l.dev ? l.dev->ID : 0, l.id);
        if (l.dev)
            l.dev->Release();
    }
}

// Removal takes the device out of the store at once, along with its status, its channel records
// and its entry in the XML document. The record itself stays readable for a holder until the last
// Release.
TEST_F(DataCenterTest, RemovedDeviceLivesUntilItsLastHolderReleasesIt)
{
    dc->SetDeviceStatus(5, 2);
    dc->SetStringKeyedRecord(QStringLiteral("5:0"), OpenChannelRecord(1, 1, 1, 1, 0, 1));
    DEVICE_INFO* held = dc->GetDevice(5);
    ASSERT_NE(held, nullptr);
    int tree = 0;
    // The address of a local serves as a tree item that is not null, so that the reset to null on
    // removal can be seen.
    held->TreeItem = &tree;
    EXPECT_FALSE(dc->RemoveDevice(5));
    EXPECT_EQ(held->TreeItem, nullptr);
    EXPECT_STREQ(held->Adress, "192.168.1.10");
    // The store's reference is gone and the one taken above is what remains.
    EXPECT_EQ(held->RefCount.load(), 1);
    EXPECT_EQ(dc->GetDevice(5), nullptr);
    // An unknown device has status 0, so the 2 set at the start is gone and would not be passed on
    // to a later user of the id.
    EXPECT_EQ(dc->GetDeviceStatus(5), 0);
    OpenChannelRecord rec(9, 9, 9, 9, 9, 9);
    EXPECT_FALSE(dc->GetStringKeyedRecord(QStringLiteral("5:0"), rec));
    EXPECT_FALSE(dc->UserDeviceFile()->FindDeviceEx("192.168.1.10", 8000));
    EXPECT_EQ(held->Release(), 0); // destroyed here; ASan reports any later use
}

// A walk is FirstDevice followed by NextDevice until null, with the position kept by the store.
// The first half removes the device that would come next; the second half runs walks in parallel
// to show that each thread has a position of its own.
TEST_F(DataCenterTest, WalksSurviveRemovalAndDoNotShareCursorsAcrossThreads)
{
    DEVICE_INFO* first = dc->FirstDevice();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->ID, 5);
    first->Release();
    dc->RemoveDevice(6);
    DEVICE_INFO* next = dc->NextDevice();
    ASSERT_NE(next, nullptr);
    // The walk stood at 5 and continues with the next id still present, so it steps over the
    // removed 6.
    EXPECT_EQ(next->ID, 7);
    next->Release();
    EXPECT_EQ(dc->NextDevice(), nullptr);

    std::vector<std::thread> walkers;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        walkers.emplace_back(
            [&]
            {
                for (int round = 0; round < 200; ++round)
                {
                    QList<qint32> seen;
                    // With one position shared by the threads, a walk would skip or repeat
                    // devices, and seen would differ from 5, 7 in some round.
                    for (DEVICE_INFO* d = dc->FirstDevice(); d; d = dc->NextDevice())
                    {
                        seen.append(d->ID);
                        d->Release();
                    }
                    if (seen != QList<qint32>{5, 7})
                        ++wrong;
                }
            });
    for (auto& w : walkers)
        w.join();
    EXPECT_EQ(wrong.load(), 0);
}

// Four threads take and return 8000 references in total. If the counter were not atomic, lost
// updates would leave it off its resting value.
TEST_F(DataCenterTest, ReferencesCountedFromManyThreads)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < 2000; ++i)
                    if (DEVICE_INFO* d = dc->GetDevice(5))
                        d->Release();
            });
    for (auto& t : threads)
        t.join();
    DEVICE_INFO* d = dc->GetDevice(5);
    // One for the store and one for d; nothing is left over from the threads.
    EXPECT_EQ(d->RefCount.load(), 2);
    d->Release();
}

// The first step of each walk has to report the end on an empty store: null for devices, -1 for
// groups and video groups.
TEST_F(DataCenterTest, EmptyStoreWalksNothing)
{
    dc->UnloadAll();
    EXPECT_EQ(dc->FirstDevice(), nullptr);
    GroupInfo g;
    EXPECT_EQ(dc->FirstGroup(g), -1);
    qint32 id = 0;
    QList<Video_Channel> list;
    EXPECT_EQ(dc->FirstVideoGroup(id, list), -1);
}

TEST_F(DataCenterTest, GroupsAddUpdateAndRecursiveDevices)
{
    GroupInfo orphan;
    // A parent that does not exist is no obstacle for a group, while AddDevice refuses a missing
    // group with -1.
    orphan.ParentID = 555;
    qstrncpy(orphan.Name, "Orphan", sizeof orphan.Name);
    EXPECT_EQ(dc->AddGroup(orphan), 20);
    GroupInfo g;
    EXPECT_EQ(dc->GetGroup(20, g), 0);
    EXPECT_EQ(dc->GroupNameExists("Orphan"), 1);
    // Group names are compared with case.
    EXPECT_EQ(dc->GroupNameExists("orphan"), 0);

    GroupInfo child;
    child.ParentID = 2;
    qstrncpy(child.Name, "Child", sizeof child.Name);
    // Groups draw their ids from one running number: 20 went to the orphan, so this one gets 21.
    // The id is written into child as well, which the copy for the rename below relies on.
    ASSERT_EQ(dc->AddGroup(child), 21);
    ASSERT_EQ(dc->GetGroup(2, g), 0);
    // The new group goes to the end of its parent's member list.
    EXPECT_EQ(g.Members, (QList<qint32>{4, 21}));

    GroupInfo renamed = child;
    qstrncpy(renamed.Name, "Renamed", sizeof renamed.Name);
    // Asks for a move together with the rename, to show that UpdateGroup takes the name and
    // ignores the parent.
    renamed.ParentID = 0;
    EXPECT_EQ(dc->UpdateGroup(renamed), 0);
    ASSERT_EQ(dc->GetGroup(21, g), 0);
    EXPECT_STREQ(g.Name, "Renamed");
    EXPECT_EQ(g.ParentID, 2); // parent stays

    dc->SetDeviceStatus(6, 2);
    QList<GroupDeviceEntry> entries;
    // Collects the devices of the group and of the groups below it. Device 5 comes from group 2
    // and device 6 from group 4, two levels down; device 7 belongs to neither and is left out.
    ASSERT_EQ(dc->GroupDevicesRecursive(0, entries), 0);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].DevID, 5);
    EXPECT_EQ(entries[0].GroupID, 2);
    EXPECT_EQ(entries[1].DevID, 6);
    EXPECT_EQ(entries[1].GroupID, 4);
    // Entries carry the current status along, here the 2 set just above.
    EXPECT_EQ(entries[1].Status, 2);
    EXPECT_EQ(entries[1].DevFac, 3);
    EXPECT_EQ(dc->GroupDevicesRecursive(77, entries), -1);

    GroupInfo video;
    qstrncpy(video.Name, "Entrances", sizeof video.Name);
    // The name is the search key, and the id is filled in on a match.
    EXPECT_TRUE(dc->FindVideoGroupByName(video));
    EXPECT_EQ(video.ID, 3);
}

// Deleting the root clears the groups below it and their devices but leaves the root in place.
// Device 7 is not in that tree and stays.
TEST_F(DataCenterTest, DeletingRootKeepsItAndEmptiesItsTree)
{
    EXPECT_EQ(dc->DeleteGroup(0, true), 0);
    GroupInfo g;
    ASSERT_EQ(dc->GetGroup(0, g), 0);
    // The root's member list is not rewritten: it still names 2 and 3, although GetGroup gives -1
    // for both. Code that goes through Members has to expect ids that no longer resolve.
    EXPECT_EQ(g.Members, (QList<qint32>{2, 3}));
    EXPECT_EQ(dc->GetGroup(2, g), -1);
    EXPECT_EQ(dc->GetGroup(4, g), -1);
    EXPECT_EQ(dc->GetGroup(3, g), -1);
    EXPECT_EQ(dc->DeviceIds(), (QList<qint32>{7}));
    // The file is read back with a parser of its own, so the checks see what was written and not
    // what the store has in memory.
    ASSERT_EQ(dc->SaveDeviceFile(), 0);
    XMLDeviceInfo file;
    file.SetFullMode(true);
    ASSERT_EQ(file.Load(adminFile("data.xml").toUtf8().constData()), 0);
    GroupInfo top;
    ASSERT_EQ(file.FirstOrg(top), 0);
    EXPECT_EQ(top.ID, 0);
    QList<GroupInfo> subs;
    file.GetSubOrgList(0, subs, true);
    EXPECT_TRUE(subs.isEmpty());
    // Devices that went with the groups are in no video group, in memory or in the file.
    EXPECT_FALSE(file.FindVideoChannel(5, 3, 0));
    EXPECT_FALSE(file.FindVideoChannel(6, 3, 2));
}

// Device 6 stands in two video groups, and neither lies below the deleted group 4. Its entries
// have to leave both, while 500 of device 5 stays in group 3.
TEST_F(DataCenterTest, DeletedDevicesLeaveOtherVideoGroups)
{
    GroupInfo video;
    video.ParentID = 0;
    video.Type = 1;
    qstrncpy(video.Name, "Lobby", sizeof video.Name);
    const qint32 lobby = dc->AddGroup(video);
    // The braces give device, group and channel, in that order.
    ASSERT_EQ(dc->AddVideoGroupChannel({6, lobby, 1}), 0);
    dc->DeleteGroup(4, true);
    EXPECT_TRUE(videoGroup(lobby).isEmpty());
    EXPECT_FALSE(dc->UserDeviceFile()->FindVideoChannel(6, lobby, 1));
    EXPECT_EQ(videoGroup(3), (QList<qint32>{500}));
}

// Group 3 starts as 500, 602. Appending 7:0 gives 500, 602, 700; inserting 7:1 at 5:0 gives 500,
// 701, 602, 700; inserting 7:2 without an anchor gives 702, 500, 701, 602, 700.
TEST_F(DataCenterTest, VideoGroupEditsKeepMemoryAndFileInStep)
{
    EXPECT_EQ(dc->AddVideoGroupChannel({7, 3, 0}), 0);
    // The same device and channel cannot stand twice in a group, and group 88 on the next line
    // does not exist; both give -1.
    EXPECT_EQ(dc->AddVideoGroupChannel({7, 3, 0}), -1);
    EXPECT_EQ(dc->AddVideoGroupChannel({7, 88, 0}), -1);
    // The second argument is the anchor, and the new entry goes directly behind it.
    EXPECT_EQ(dc->InsertVideoGroupChannel({7, 3, 1}, {5, 3, 0}), 0);
    // An anchor with device -1 means the front of the group.
    EXPECT_EQ(dc->InsertVideoGroupChannel({7, 3, 2}, {-1, 0, 0}), 0);
    const QList<qint32> expected{702, 500, 701, 602, 700};
    EXPECT_EQ(videoGroup(3), expected);
    // Group 2 is an ordinary group: the call succeeds and the entries of group 3 are not affected,
    // as the list read back below shows.
    EXPECT_EQ(dc->ClearVideoGroup(2), 0);
    EXPECT_EQ(dc->RemoveVideoGroupChannel({7, 3, 0}), 0);
    // The entry went with the call before, so a second removal reports -1.
    EXPECT_EQ(dc->RemoveVideoGroupChannel({7, 3, 0}), -1);

    // The next login reads the same order back; the entry of device 99 stayed in the file.
    ASSERT_EQ(dc->SaveDeviceFile(), 0);
    dc->LoadAll();
    EXPECT_EQ(videoGroup(3), (QList<qint32>{702, 500, 701, 602}));
    EXPECT_TRUE(dc->UserDeviceFile()->FindVideoChannel(99, 3, 1));
}

// Keys have the form device:channel and must be matched on the whole device number. The keys 10:0
// and 12:1 begin with the same digit as device 1 and catch a match by mere prefix.
TEST_F(DataCenterTest, ChannelCachesByDevicePartOfTheKey)
{
    for (const char* key : {"1:0", "1:3", "10:0", "12:1"})
        dc->SetStringKeyedRecord(QString::fromLatin1(key), OpenChannelRecord(1, 2, 4, 0, 1, 0));
    dc->UpdateStringKeyedRecords(1, OpenChannelRecord());
    // Filled with sevens, a value no stored record has, so a lookup that reported success without
    // filling the record would show.
    OpenChannelRecord rec(7, 7, 7, 7, 7, 7);
    ASSERT_TRUE(dc->GetStringKeyedRecord(QStringLiteral("1:3"), rec));
    EXPECT_EQ(rec, OpenChannelRecord(0, 0, 0, 1, 0, 1));
    ASSERT_TRUE(dc->GetStringKeyedRecord(QStringLiteral("10:0"), rec));
    EXPECT_EQ(rec, OpenChannelRecord(1, 2, 4, 0, 1, 0));

    dc->PurgeDeviceCaches(1);
    // A lookup that fails leaves the caller's record as it was, so a default given beforehand
    // survives.
    OpenChannelRecord untouched;
    EXPECT_FALSE(dc->GetStringKeyedRecord(QStringLiteral("1:0"), untouched));
    EXPECT_EQ(untouched, OpenChannelRecord());
    EXPECT_TRUE(dc->GetStringKeyedRecord(QStringLiteral("10:0"), rec));
    EXPECT_TRUE(dc->GetStringKeyedRecord(QStringLiteral("12:1"), rec));

    dc->SetChannelRecording(QStringLiteral("5:1"), true);
    // Stored after 5:1 but walked first, since the walk goes by key. A channel set to false stays
    // in the table and is reported with its value, not skipped.
    dc->SetChannelRecording(QStringLiteral("5:0"), false);
    bool on = false;
    QString key;
    ASSERT_EQ(dc->FirstRecordingChannel(on, key), 0);
    EXPECT_EQ(key, QStringLiteral("5:0"));
    EXPECT_FALSE(on);
    ASSERT_EQ(dc->NextRecordingChannel(on, key), 0);
    EXPECT_TRUE(on);
    EXPECT_EQ(dc->NextRecordingChannel(on, key), -1);
}

// Two lookups with a fallback: talk formats fall back to the device's first format, and channel
// names to a numbered default when the device gave none.
TEST_F(DataCenterTest, TalkFormatsAndChannelNames)
{
    Kavo_TalkFormatTable table{};
    table.count = 2;
    table.formats[0] = {7, 16, 8000, 0};
    table.formats[1] = {9, 8, 16000, 0};
    dc->SetTalkFormats(5, table);
    TalkParam p{};
    ASSERT_EQ(dc->GetTalkParam(5, 9, &p), 0);
    EXPECT_EQ(p.sampleRate, 16000);
    // The device has no format 42, so it gets the first in its table, encode type 7.
    ASSERT_EQ(dc->GetTalkParam(5, 42, &p), 0);
    EXPECT_EQ(p.encodeType, 7);
    table.count = 0;
    dc->SetTalkFormats(6, table);
    // With an empty table there is nothing to fall back to. The next line gives the same result
    // for a device whose formats were never set.
    EXPECT_EQ(dc->GetTalkParam(6, 7, &p), -1);
    EXPECT_EQ(dc->GetTalkParam(8, 7, &p), -1);
    table.count = 5000; // a device's count beyond the table is cut to the table
    dc->SetTalkFormats(7, table);
    Kavo_TalkFormatTable back{};
    ASSERT_EQ(dc->GetTalkFormats(7, back), 0);
    EXPECT_EQ(back.count, KAVO_TALK_FORMAT_MAX);

    // Channels count from 0 and the default name from 1, so channel 0 reads as 1.
    EXPECT_EQ(dc->ChannelDisplayName(5, 0), QStringLiteral("Playback.Channel1"));
    auto block = std::make_unique<RZ_CHANNELNAME_CFG>();
    std::memset(block.get(), 0, sizeof *block);
    qstrncpy(block->entries[2].name, "Door", sizeof block->entries[2].name);
    dc->SetChannelConfig(5, block.get());
    EXPECT_EQ(dc->ChannelDisplayName(5, 2), QStringLiteral("Door"));
    // The configuration is there, but this channel's name is empty, so the default is used.
    EXPECT_EQ(dc->ChannelDisplayName(5, 1), QStringLiteral("Playback.Channel2"));
    EXPECT_EQ(dc->ChannelDisplayName(5, 40), QStringLiteral("Playback.Channel41"));
    // A negative channel must not be used as an index into the names. It gets the default name by
    // the same sum: -3 + 1 = -2.
    EXPECT_EQ(dc->ChannelDisplayName(5, -3), QStringLiteral("Playback.Channel-2"));
    EXPECT_EQ(dc->ChannelFullName(5, 2), QStringLiteral("Gate camera:Door"));
    // Device 7 is shown by its address text, since it has no name to put in front of the channel.
    EXPECT_EQ(dc->ChannelFullName(7, 0), QStringLiteral("CLOUD-7:Playback.Channel1"));
    // An unknown device gives an empty text rather than a bare channel name.
    EXPECT_EQ(dc->ChannelFullName(99, 0), QString());
}

namespace
{
// The number is stored in 8 bits, so values above 255 would wrap. The rest of the record is zero.
PtzPresetInfo preset(int number, const char* name)
{
    PtzPresetInfo p{};
    p.preset = static_cast<uint8_t>(number);
    qstrncpy(p.name, name, sizeof p.name);
    return p;
}

// Returns the preset numbers in stored order. The single value -1 means the key has no list at
// all, as opposed to a list that is known to be empty.
QList<int> presetNumbers(CDataCenter* dc, const QString& key)
{
    auto list = std::make_unique<PtzPresetList>();
    std::memset(list.get(), 0, sizeof *list);
    if (!dc->GetPtzPresetList(key, *list))
        return {-1};
    QList<int> out;
    for (int i = 0; i < list->count; ++i)
        out.append(list->presets[i].preset);
    return out;
}
} // namespace

// A list from the device is merged by number into what is stored: a known number takes the new
// entry in its old place and an unknown one goes to the end. With 1 to 5 stored, 2, 9, 5 arrive
// and the order becomes 1, 2, 3, 4, 5, 9.
TEST_F(DataCenterTest, PresetsMergeAndStayWithinTheirList)
{
    const QString key = QStringLiteral("5:0");
    for (int i = 1; i <= 5; ++i)
        dc->SetPtzPreset(key, preset(i, "old"));
    auto list = std::make_unique<PtzPresetList>();
    std::memset(list.get(), 0, sizeof *list);
    list->count = 3;
    list->presets[0] = preset(2, "new");
    list->presets[1] = preset(9, "new");
    list->presets[2] = preset(5, "new");
    dc->SetPtzPresets(key, *list);
    EXPECT_EQ(presetNumbers(dc, key), (QList<int>{1, 2, 3, 4, 5, 9}));
    PtzPresetInfo got{};
    ASSERT_TRUE(dc->GetPtzPreset(key, 2, got));
    EXPECT_STREQ(got.name, "new");
    EXPECT_FALSE(dc->GetPtzPreset(QStringLiteral("9:9"), 1, got));

    list->count = 0;
    dc->SetPtzPresets(QStringLiteral("6:0"), *list);
    // An empty list is remembered as an answer, so 6:0 counts as having presets loaded while 7:0,
    // which was never set, does not.
    EXPECT_TRUE(dc->HasPtzPresets(QStringLiteral("6:0")));
    EXPECT_EQ(presetNumbers(dc, QStringLiteral("6:0")), QList<int>{});
    EXPECT_EQ(presetNumbers(dc, QStringLiteral("7:0")), QList<int>{-1});

    list->count = 100000; // beyond the list: only what the record holds
    // Fills the whole array with different numbers, so that the merge by number joins none of them
    // and the size shows exactly how many entries were read.
    for (int i = 0; i < KAVO_MAX_PRESETS; ++i)
        list->presets[i] = preset(i, "many");
    dc->SetPtzPresets(QStringLiteral("8:0"), *list);
    EXPECT_EQ(presetNumbers(dc, QStringLiteral("8:0")).size(), KAVO_MAX_PRESETS);

    // The preset to remove is found by its number; the empty name plays no part.
    dc->RemovePtzPreset(key, preset(9, ""));
    EXPECT_EQ(presetNumbers(dc, key), (QList<int>{1, 2, 3, 4, 5}));
}

// Tours are kept per channel key and looked up by route number, not by position. GetPtzTourInfo
// returns the number of points, which the checks follow from edit to edit.
TEST_F(DataCenterTest, ToursLoadEditAndClamp)
{
    const QString key = QStringLiteral("5:0");
    auto list = std::make_unique<PtzCruiseList>();
    std::memset(list.get(), 0, sizeof *list);
    list->count = 2;
    list->routes[0].route = 1;
    list->routes[0].count = 2;
    list->routes[0].points[0] = preset(7, "a");
    list->routes[0].points[1] = preset(3, "b");
    list->routes[1].route = 2;
    list->routes[1].count = 200; // beyond a route's room
    // The numbers run 0 to 7 over and over, so preset 7 comes once in every eight points. That is
    // what the removal further down counts on.
    for (int i = 0; i < KAVO_MAX_CRUISE_POINTS; ++i)
        list->routes[1].points[i] = preset(i % 8, "c");
    dc->LoadPtzTours(key, *list);
    QList<PtzPresetInfo> points;
    EXPECT_EQ(dc->GetPtzTourInfo(key, 1, points), 2);
    EXPECT_EQ(dc->GetPtzTourInfo(key, 2, points), KAVO_MAX_CRUISE_POINTS);

    PtzCruisePoint request{};
    request.RouteNo = 1;
    dc->RemovePtzTourPoint(key, request, 2); // no third point: nothing changes
    EXPECT_EQ(dc->GetPtzTourInfo(key, 1, points), 2);
    // Takes the preset out of every route of the channel. Route 1 had points 7 and 3 and keeps
    // one; route 2 loses the eight points with number 7.
    dc->RemovePresetFromTours(key, preset(7, ""));
    EXPECT_EQ(dc->GetPtzTourInfo(key, 1, points), 1);
    EXPECT_EQ(dc->GetPtzTourInfo(key, 2, points), KAVO_MAX_CRUISE_POINTS - 8);
    request.Point = preset(4, "added");
    // The point goes to the end of the route: 3 is left from before, so 4 lands at index 1.
    dc->AddPtzTourPoint(key, request);
    auto route = std::make_unique<PtzCruiseRoute>();
    std::memset(route.get(), 0, sizeof *route);
    dc->GetPtzTour(key, 1, *route);
    ASSERT_EQ(route->count, 2);
    EXPECT_EQ(route->points[1].preset, 4);
    // Index -1 names no position, yet one point is removed, and the route goes from 2 to 1. The
    // request still carries the point added above.
    dc->RemovePtzTourPoint(key, request, -1);
    EXPECT_EQ(dc->GetPtzTourInfo(key, 1, points), 1);
    dc->RemovePtzTour(key, 1);
    // A route that is gone reports 0 points, not an error.
    EXPECT_EQ(dc->GetPtzTourInfo(key, 1, points), 0);

    std::memset(list.get(), 0, sizeof *list);
    dc->LoadPtzTours(QStringLiteral("6:0"), *list);
    // An answer without routes counts as tours loaded, while a list whose one route has no points
    // does not.
    EXPECT_TRUE(dc->HasPtzTours(QStringLiteral("6:0")));
    list->count = 1;
    dc->LoadPtzTours(QStringLiteral("7:0"), *list); // one route without points
    EXPECT_FALSE(dc->HasPtzTours(QStringLiteral("7:0")));
}

namespace
{
Search_Dev_Info found(int fac, const char* ip, const char* name)
{
    Search_Dev_Info r{};
    r.fac = fac;
    qstrncpy(r.ip, ip, sizeof r.ip);
    qstrncpy(r.name, name, sizeof r.name);
    r.port = 37777;
    return r;
}

// Collects the names of one family's results, in the order the store walks them.
QStringList family(CDataCenter* dc, int fac)
{
    QStringList names;
    Search_Dev_Info r{};
    for (int rc = dc->FirstSearchResult(r, fac); rc == 0; rc = dc->NextSearchResult(r, fac))
        names.append(QString::fromLatin1(r.name));
    return names;
}
} // namespace

// Results in order of arrival, and for each family the names that must be left afterwards. An
// empty list states that the family got nothing.
struct SearchCase
{
    const char* name;
    std::vector<Search_Dev_Info> arrivals;
    std::map<int, QStringList> families;
};

class SearchResultsTest : public DataCenterTest, public ::testing::WithParamInterface<SearchCase>
{
};

TEST_P(SearchResultsTest, FamiliesByOrderOfArrival)
{
    for (const Search_Dev_Info& r : GetParam().arrivals)
        dc->StoreSearchResults(r);
    for (const auto& [fac, names] : GetParam().families)
        EXPECT_EQ(family(dc, fac), names) << fac;
}

// All results share one address, so just the family and the order decide. A result of family 1 is
// dropped when family 5 already has the address, but one that came earlier stays beside it; 3 and
// 11 behave the same way. Within a family, a second result for the address is ignored for 0 and
// replaces the first for 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, SearchResultsTest,
    ::testing::Values(
        SearchCase{"FiveBeforeOne",
                   {found(5, "1.1.1.1", "five"), found(1, "1.1.1.1", "one")},
                   {{5, {"five"}}, {1, {}}}},
        SearchCase{"OneBeforeFive",
                   {found(1, "1.1.1.1", "one"), found(5, "1.1.1.1", "five")},
                   {{5, {"five"}}, {1, {"one"}}}},
        SearchCase{
            "FamilyZeroKeepsFirst", {found(0, "1.1.1.1", "a"), found(0, "1.1.1.1", "b")}, {{0, {"a"}}}},
        SearchCase{"FamilyFiveReplaces", {found(5, "1.1.1.1", "a"), found(5, "1.1.1.1", "b")}, {{5, {"b"}}}},
        SearchCase{"ThreeAfterEleven",
                   {found(11, "1.1.1.1", "eleven"), found(3, "1.1.1.1", "three")},
                   {{11, {"eleven"}}, {3, {}}}},
        SearchCase{"ThreeBeforeEleven",
                   {found(3, "1.1.1.1", "three"), found(11, "1.1.1.1", "eleven")},
                   {{11, {"eleven"}}, {3, {"three"}}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Follows one result from its arrival through two changes of address. After each change it has to
// be found under the new address.
TEST_F(DataCenterTest, SearchResultsFillDevicesAndFollowAddressChanges)
{
    Search_Dev_Info r = found(4, "192.168.1.50", "Found cam");
    qstrncpy(r.mac, "AA:BB", sizeof r.mac);
    r.devClass = 2;
    dc->StoreSearchResults(r);
    Search_Dev_Info out{};
    ASSERT_EQ(dc->FirstSearchResult(out, 4), 0);
    EXPECT_EQ(dc->NextSearchResult(out, 4), -1);

    DEVICE_INFO d;
    qstrncpy(d.Adress, "cam.example.org", sizeof d.Adress);
    // Results are matched by the address text, so a host name that no result carries gives -1.
    EXPECT_EQ(dc->FillDeviceFromSearch(d), -1);
    qstrncpy(d.Adress, "192.168.1.50", sizeof d.Adress);
    ASSERT_EQ(dc->FillDeviceFromSearch(d), 0);
    EXPECT_STREQ(d.DevName, "Found cam");
    EXPECT_STREQ(d.MAC, "AA:BB");
    EXPECT_EQ(d.Port, 37777);
    // The device type comes from the result's devClass and the plugin number from its fac.
    EXPECT_EQ(d.DevType, 2);
    EXPECT_EQ(d.DevFac, 4);

    RZ_NET_CONFIGURE net{};
    qstrncpy(net.ip, "10.1.2.3", sizeof net.ip);
    net.port = 9000;
    // The first argument is the address the result had before the change; with none stored there,
    // nothing is updated.
    EXPECT_EQ(dc->UpdateSearchResultNet("192.168.9.9", net), -1);
    ASSERT_EQ(dc->UpdateSearchResultNet("192.168.1.50", net), 0);
    Search_Dev_Info byIp{};
    // The ip field is the search key, and the match fills in the rest of the record.
    qstrncpy(byIp.ip, "10.1.2.3", sizeof byIp.ip);
    ASSERT_EQ(dc->FindSearchResultByIp(byIp), 0);
    EXPECT_EQ(byIp.port, 9000);
    const uint8_t* block = byIp.netBlock;
    EXPECT_EQ(block[RZ_CONFIG_NET_COMMON_IPV4_OFFSET], 10);
    EXPECT_EQ(block[RZ_CONFIG_NET_COMMON_IPV4_OFFSET + 3], 3);
    int32_t port = 0;
    // Copied out byte by byte, since the offset into a byte array promises no alignment for a
    // 32-bit read.
    std::memcpy(&port, block + RZ_CONFIG_NET_COMMON_PORT_OFFSET, 4);
    EXPECT_EQ(port, 9000);

    uint8_t newBlock[RZ_CONFIG_NET_COMMON_SIZE] = {};
    const uint8_t address[4] = {172, 16, 0, 7};
    std::memcpy(newBlock + RZ_CONFIG_NET_COMMON_IPV4_OFFSET, address, 4);
    // This variant gets the new address from the raw block instead of a structure: the bytes 172,
    // 16, 0, 7 make the result known as 172.16.0.7.
    ASSERT_EQ(dc->UpdateSearchResultNetOverNet("10.1.2.3", newBlock), 0);
    qstrncpy(byIp.ip, "172.16.0.7", sizeof byIp.ip);
    EXPECT_EQ(dc->FindSearchResultByIp(byIp), 0);
    dc->ClearSearchResults();
    EXPECT_EQ(dc->FirstSearchResult(out, 4), -1);
}

// Registering a number twice keeps the later entry. The walk goes by plugin number, so 1 comes
// before 3 although 3 was registered first, and the unused number 2 gives -1.
TEST_F(DataCenterTest, PluginTypesInFacOrder)
{
    SdkTypeInfo t;
    qstrncpy(t.Info, "Brontel", sizeof t.Info);
    dc->RegisterSdkType(3, t);
    qstrncpy(t.Info, "Nauvo", sizeof t.Info);
    dc->RegisterSdkType(1, t);
    qstrncpy(t.Info, "Nauvo 2", sizeof t.Info);
    dc->RegisterSdkType(1, t);
    SdkTypeInfo out;
    QStringList infos;
    for (int rc = dc->FirstSdkType(out); rc == 0; rc = dc->NextSdkType(out))
        infos.append(QString::fromLatin1(out.Info));
    EXPECT_EQ(infos, (QStringList{"Nauvo 2", "Brontel"}));
    EXPECT_EQ(dc->GetSdkType(2, out), -1);
}

// Three threads work on the store at once: one walks devices and groups, one saves, and this one
// adds and removes. Afterwards the file has to contain exactly the devices that were not removed.
TEST_F(DataCenterTest, StoreChangesWhileOtherThreadsReadAndTheWriterSaves)
{
    std::atomic<bool> done{false};
    std::atomic<int> walks{0};
    std::thread reader(
        [&]
        {
            while (!done)
            {
                for (DEVICE_INFO* d = dc->FirstDevice(); d; d = dc->NextDevice())
                {
                    dc->GetDeviceStatus(d->ID);
                    d->Release();
                }
                GroupInfo g;
                for (int rc = dc->FirstGroup(g); rc == 0; rc = dc->NextGroup(g))
                {
                }
                ++walks;
            }
        });
    std::thread saver(
        [&]
        {
            while (!done)
            {
                dc->SaveDevice(5);
                dc->SaveDeviceFile();
            }
        });
    // Edit until the reader has walked a few times while edits went on (bounded).
    int added = 0, kept = 0;
    QDeadlineTimer deadline(20000);
    // At least 60 devices are added in any case. The deadline limits just the wait for three
    // complete walks, so a slow reader cannot hold the loop for ever.
    while (added < 60 || (walks.load() < 3 && !deadline.hasExpired()))
    {
        // The port makes each address unique; with a fixed one the second device would be refused
        // as a duplicate.
        DEVICE_INFO d = makeDevice(0, "10.9.0.1", 1000 + added, "", 2);
        ASSERT_GT(dc->AddDevice(&d, 1), 0);
        // Every fourth device goes again, starting with the first. If the loop ends after 60, then
        // 15 were removed and 45 kept, and the file must hold 48 with the three from the fixture.
        if (added % 4 == 0)
            dc->RemoveDevice(d.ID);
        else
            ++kept;
        // Also called for a device that has just been removed, so the status of an unknown id is
        // set while the other threads run.
        dc->SetDeviceStatus(d.ID, 2);
        ++added;
    }
    done = true;
    reader.join();
    saver.join();
    EXPECT_GT(walks.load(), 0);
    // Saved once more after both threads have ended, so the file reflects the last edit and not a
    // state in between.
    ASSERT_EQ(dc->SaveDeviceFile(), 0);
    XMLDeviceInfo file;
    file.SetFullMode(true);
    ASSERT_EQ(file.Load(adminFile("data.xml").toUtf8().constData()), 0);
    int count = 0;
    DEVICE_INFO d;
    for (int rc = file.FirstDevice(d); rc == 0; rc = file.NextDevice(d))
        ++count;
    EXPECT_EQ(count, 3 + kept);
}

// Nothing here asks for a save: adding the device has to be enough for the store's own thread to
// write it. The wait ends as soon as the address shows up, or after ten seconds.
TEST_F(DataCenterTest, WriterThreadWritesAnAddedDeviceSoon)
{
    DEVICE_INFO d = makeDevice(0, "10.8.0.1", 80, "", 2);
    ASSERT_EQ(dc->AddDevice(&d, 1), 20);
    QDeadlineTimer deadline(10000);
    while (!ReadFile(adminFile("data.xml")).contains("10.8.0.1") && !deadline.hasExpired())
        QThread::msleep(5);
    EXPECT_TRUE(ReadFile(adminFile("data.xml")).contains("Adress=\"10.8.0.1\""));
    // The mask picks the read bits of group and others, and neither may be set on the written
    // file.
    EXPECT_EQ(QFileInfo(adminFile("data.xml")).permissions() &
                  (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions());
}

TEST_F(DataCenterTest, SettingsWrittenUnderTheLockAreReadWholeByOtherThreads)
{
    // Builds a change that sets both folders to the same text, such as /srv/7 for 7. Equal folders
    // are the invariant the reader checks.
    const auto sameFolders = [](int i)
    {
        return [i](SystemSettings& s)
        {
            s.Storage.PicturePath = QStringLiteral("/srv/%1").arg(i);
            s.Storage.BackupRecordPath = s.Storage.PicturePath;
        };
    };
    // The loaded settings hold two different folders: the reader starts once they are equal.
    dc->ApplySettings(sameFolders(-1));
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::thread reader(
        [&]
        {
            while (!stop.load())
            {
                // The writer keeps the two folders equal: a copy never shows half a change.
                const SystemSettings s = dc->SettingsCopy();
                StorageSettings storage;
                dc->GetStorageSettings(storage);
                // Each copy is compared only within itself. The two are taken one after the other,
                // so a change may fall between them and they may rightly differ from each other.
                if (s.Storage.PicturePath != s.Storage.BackupRecordPath ||
                    storage.PicturePath != storage.BackupRecordPath)
                    ++torn;
            }
        });
    for (int i = 0; i < 2000; ++i)
        dc->ApplySettings(sameFolders(i));
    stop = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(dc->SettingsCopy().Storage.PicturePath, QStringLiteral("/srv/1999"));
}

// The log purge runs on a worker of its own and asks for the retention days while the settings page
// may be changing them (the thread-sanitizer build reports an unlocked read).
TEST_F(DataCenterTest, RetentionChangedWhileThePurgeWorkerReadsIt)
{
    CProcessInfoDb* db = dc->LogDatabase();
    // The worker is stopped while its clock and pause are exchanged and started again afterwards.
    db->StopThreads();
    std::atomic<qint64> now{0};
    // Every check finds a day gone by, so every check purges.
    db->SetClock([&now] { return now.fetch_add(CProcessInfoDb::kPurgeIntervalSecs + 1); });
    db->SetPassPauseMs(0);
    // The count belongs to the database and may already be above zero, so the checks look at the
    // difference.
    const int before = db->PurgeCount();
    db->StartThreads();
    // The settings change while the worker purges, with nothing else between the two threads.
    const QDeadlineTimer deadline(10000);
    for (int i = 0; db->PurgeCount() < before + 3 && !deadline.hasExpired(); ++i)
        dc->ApplySettings(
            [i](SystemSettings& s)
            {
                // The days stay in range and are never 0: 1 + i % 30 runs from 1 to 30 and starts
                // over, and the system log goes from 1 to 60.
                s.LogRetention.AlarmLogSaveTime = 1 + i % 30;
                s.LogRetention.SystemLogSaveTime = 1 + i % 60;
            });
    EXPECT_GE(db->PurgeCount(), before + 3);
    // The clock function refers to the local variable now, so the worker has to be stopped and the
    // clock replaced before the test returns.
    db->StopThreads();
    // The store outlives the test: its worker goes on with the real clock.
    db->SetClock({});
    db->SetPassPauseMs(1000);
    db->StartThreads();
}

TEST_F(DataCenterTest, UserListAndSettingsSavesReportFailure)
{
    EXPECT_EQ(dc->SaveUserList(), 0);
    EXPECT_TRUE(dc->SaveConfig());
    // A folder where the user list would go: the write cannot succeed.
    ASSERT_TRUE(QFile::remove(adminFile("userlist.xml")) || !QFile::exists(adminFile("userlist.xml")));
    // The subfolder keeps the folder from being empty, so it can be neither deleted as an empty
    // folder nor replaced by a rename.
    ASSERT_TRUE(QDir().mkpath(adminFile("userlist.xml") + QStringLiteral("/x")));
    EXPECT_NE(dc->SaveUserList(), 0);
    // A folder where a settings file would go is kept aside before QSettings sees it, and the save
    // writes the file in its place.
    ASSERT_TRUE(QFile::remove(adminFile("Config.ini")));
    ASSERT_TRUE(QDir().mkpath(adminFile("Config.ini") + QStringLiteral("/x")));
    EXPECT_TRUE(dc->SaveConfig());
    EXPECT_TRUE(QFileInfo(adminFile("Config.ini")).isFile());
    // A disk that is full: neither settings file can be written.
    const FileSizeLimit full(1);
    EXPECT_FALSE(dc->SaveConfig());
}

// Names in data.xml longer than a record holds: the record takes what fits, every view of the device
// reads it cut, so that names that part past the record never read as one (a letter cut from its
// marks would read as another letter: the cut shows before it), and the file keeps the whole name
// through changes of the device's other fields. A name given anew is whole again.
TEST_F(DataCenterTest, NameLongerThanItsRecordReadsCutAndStaysWholeInTheFile)
{
    const QString ellipsis(QChar(0x2026));
    const QString acute(QChar(0x0301));
    // The first two names are 65 bytes long and differ in the last one. The record holds 63, which
    // ends just before the number, so both would read the same without the mark for a cut. In the
    // third, 16 bytes up to the e leave 47, room for 23 marks of two bytes.
    const struct
    {
        qint32 id;
        QString whole;
        QString shown;
    } cases[] = {
        {5, QStringLiteral("North entrance camera facing the loading bays, east side, pole 12"),
         QStringLiteral("North entrance camera facing the loading bays, east side, pole ") + ellipsis},
        {6, QStringLiteral("North entrance camera facing the loading bays, east side, pole 13"),
         QStringLiteral("North entrance camera facing the loading bays, east side, pole ") + ellipsis},
        // 46 bytes of marks fit after the e.
        {7, QStringLiteral("Stair camera 2 e") + acute.repeated(29) + QStringLiteral(" west"),
         QStringLiteral("Stair camera 2 ") + ellipsis},
    };
    // The store is released before the file is edited, so that it neither writes over the edit nor
    // goes on with the old contents. dc is not valid again until the new login below.
    CDataCenter::ReleaseInstance();
    QByteArray xml = ReadFile(adminFile("data.xml"));
    for (const auto& c : cases)
    {
        const QByteArray element = "<Device ID=\"" + QByteArray::number(c.id) + '"';
        // Finds the name attribute behind the start of this device's element; 9 is the length of
        // DevName=" and leads to the first character of the value.
        const qsizetype at = xml.indexOf("DevName=\"", xml.indexOf(element)) + 9;
        // Replaces up to the closing quote. The names contain no quotes, ampersands or angle
        // brackets, so they go into the XML without escaping.
        xml.replace(at, xml.indexOf('"', at) - at, c.whole.toUtf8());
    }
    ASSERT_TRUE(WriteFile(adminFile("data.xml"), xml));
    ASSERT_TRUE(StoreFixture::LogIn(m_dir.path(), QStringLiteral("Admin")));
    dc = CDataCenter::GetInstance();

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        DEVICE_INFO* dev = dc->GetDevice(c.id);
        ASSERT_NE(dev, nullptr);
        EXPECT_EQ(DeviceDisplayName(*dev), c.shown);
        // The raw field differs from the shown text: it is cut at the last whole UTF-8 character
        // that fits and has no ellipsis. For device 7 it keeps the e with 23 of its marks, while
        // the display stops before the e.
        EXPECT_EQ(TextOfField(dev->DevName, sizeof dev->DevName),
                  QString::fromUtf8(CutUtf8(c.whole.toUtf8(), sizeof dev->DevName - 1)));
        dev->Release();
        EXPECT_EQ(dc->ChannelFullName(c.id, 0), c.shown + QStringLiteral(":Playback.Channel1"));

        // Changes a field other than the name. The record's cut name must not be written over the
        // whole one in the document by such a change.
        ASSERT_TRUE(dc->ChangeDevice(c.id, [](DEVICE_INFO& d) { d.Port = 8100; }));
        dev = dc->GetDevice(c.id);
        EXPECT_EQ(DeviceDisplayName(*dev), c.shown);
        dev->Release();
        EXPECT_EQ(dc->StoredDeviceText(c.id, "DevName"), c.whole.toUtf8());
    }
    EXPECT_EQ(dc->SaveDeviceFile(), 0);
    EXPECT_TRUE(ReadFile(adminFile("data.xml")).contains("DevName=\"" + cases[2].whole.toUtf8() + '"'));

    // The editor gives a new name: the device reads it whole.
    DEVICE_INFO edited;
    SetDeviceName(edited, QStringLiteral("Gate"));
    // Only the field named by the flag is taken from edited, so its other fields, still at their
    // defaults, do not overwrite the device.
    ASSERT_TRUE(dc->ChangeDevice(5, [&](DEVICE_INFO& d) { TakeEditedFields(d, edited, EditDevName); }));
    DEVICE_INFO* dev = dc->GetDevice(5);
    EXPECT_EQ(DeviceDisplayName(*dev), QStringLiteral("Gate"));
    dev->Release();
    // A name given anew replaces the long one in the document as well, with no remainder of it.
    EXPECT_EQ(dc->StoredDeviceText(5, "DevName"), QByteArray("Gate"));
}

// Group and video-group names in data.xml longer than a record holds: the record takes what fits and
// reads cut, two names that part past the record read as cut rather than as a name that fits, the
// file keeps them whole through changes of the tree and a save, and a name given whole in place of
// one cut is a new name even where it reads as the part the record held.
TEST_F(DataCenterTest, GroupNameLongerThanItsRecordReadsCutAndStaysWholeInTheFile)
{
    const QString ellipsis(QChar(0x2026));
    const QString acute(QChar(0x0301));
    // 63 bytes: what the record holds of the first two.
    const QString part = QStringLiteral("Loading bays at the north entrance of the east warehouse, floor");
    const struct
    {
        qint32 id;
        // The fixture's name, by which the element is found in the file. The closing quote is part
        // of the search, so a longer name that begins the same way is not touched.
        const char* was;
        QString whole;
        QString shown;
    } cases[] = {
        {2, "Area A", part + QStringLiteral(" 2 east"), part + ellipsis},
        {4, "Sub A1", part + QStringLiteral(" 3 west"), part + ellipsis},
        // A video group; 26 of the e's marks fit.
        {3, "Entrances", QStringLiteral("Entrances e") + acute.repeated(29) + QStringLiteral(" west"),
         QStringLiteral("Entrances ") + ellipsis},
    };
    // As with the devices, the store is released before its file is edited, and dc is fetched
    // again after the login.
    CDataCenter::ReleaseInstance();
    QByteArray xml = ReadFile(adminFile("data.xml"));
    for (const auto& c : cases)
        xml.replace("OrgName=\"" + QByteArray(c.was) + '"', "OrgName=\"" + c.whole.toUtf8() + '"');
    ASSERT_TRUE(WriteFile(adminFile("data.xml"), xml));
    ASSERT_TRUE(StoreFixture::LogIn(m_dir.path(), QStringLiteral("Admin")));
    dc = CDataCenter::GetInstance();

    // Reads the saved file afresh on each call and looks for the name with both quotes, so a cut
    // name does not pass for the whole one. A file that cannot be loaded counts as not holding it.
    const auto fileHolds = [this](const QString& name)
    {
        XMLDeviceInfo file;
        file.SetFullMode(true);
        return file.Load(adminFile("data.xml").toUtf8().constData()) == 0 &&
               QString::fromStdString(file.DocumentText())
                   .contains(QStringLiteral("OrgName=\"%1\"").arg(name));
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        GroupInfo g;
        ASSERT_EQ(dc->GetGroup(c.id, g), 0);
        EXPECT_EQ(GroupDisplayName(g), c.shown);
        EXPECT_EQ(TextOfField(g.Name, sizeof g.Name),
                  QString::fromUtf8(CutUtf8(c.whole.toUtf8(), sizeof g.Name - 1)));
        // What the record holds is no group's name.
        const QByteArray held = QByteArray(g.Name);
        EXPECT_EQ(dc->GroupNameExists(held.constData()), 0);
        GroupInfo typed;
        // Set this way, the same bytes count as a complete name and not as the beginning of a
        // longer one, so they must not match the group whose name was cut.
        SetGroupName(typed, QString::fromUtf8(held));
        EXPECT_FALSE(dc->FindVideoGroupByName(typed));
        // The tree takes its item into the record.
        g.TreeItem = &g;
        // g still carries the cut name. The update has to recognise it as unchanged and leave the
        // whole name in the document, which the checks after the save confirm.
        EXPECT_EQ(dc->UpdateGroup(g), 0);
    }
    GroupInfo video;
    ASSERT_EQ(dc->GetGroup(3, video), 0);
    // Here the record comes from the store and still counts as cut, so it finds its own group,
    // unlike the typed text above.
    EXPECT_TRUE(dc->FindVideoGroupByName(video));
    EXPECT_EQ(video.ID, 3);
    ASSERT_EQ(dc->SaveDeviceFile(), 0);
    for (const auto& c : cases)
        EXPECT_TRUE(fileHolds(c.whole)) << c.id;

    // A new name the same as the part the record held: the group is named so, in the file too.
    GroupInfo renamed;
    ASSERT_EQ(dc->GetGroup(2, renamed), 0);
    // The bytes in the field stay the same; what changes is that the name now counts as whole. The
    // update therefore has to treat it as a rename, and the ellipsis goes away.
    SetGroupName(renamed, QString::fromUtf8(QByteArray(renamed.Name)));
    EXPECT_EQ(dc->UpdateGroup(renamed), 0);
    ASSERT_EQ(dc->GetGroup(2, renamed), 0);
    EXPECT_EQ(GroupDisplayName(renamed), part);
    ASSERT_EQ(dc->SaveDeviceFile(), 0);
    EXPECT_TRUE(fileHolds(part));
    // Group 4 had the same 63 bytes in its record, and renaming group 2 must not shorten its name
    // in the file.
    EXPECT_TRUE(fileHolds(cases[1].whole));

    // The next start reads them as before.
    CDataCenter::ReleaseInstance();
    ASSERT_TRUE(StoreFixture::LogIn(m_dir.path(), QStringLiteral("Admin")));
    dc = CDataCenter::GetInstance();
    // Group 2 is left out, since its name was replaced above and is no longer cut.
    for (const auto& c : {cases[1], cases[2]})
    {
        GroupInfo g;
        ASSERT_EQ(dc->GetGroup(c.id, g), 0);
        EXPECT_EQ(GroupDisplayName(g), c.shown) << c.id;
    }
}

TEST(DeviceDisplayNameTest, NameElseAddressBothReadWithinTheirFields)
{
    struct Case
    {
        QByteArray name;
        QByteArray address;
        QString shown;
    };
    // As long as the field itself, which leaves no room for a terminator.
    const QByteArray fullName(int(sizeof DeviceFields::DevName), 'n');
    const QByteArray fullAddress(int(sizeof DeviceFields::Adress), 'a');
    const Case cases[] = {
        {"Gate", "10.0.0.5", QStringLiteral("Gate")},
        {"", "10.0.0.5", QStringLiteral("10.0.0.5")},
        {"", "", QString()},
        // Fields filled to the last byte, with no terminator: the address after the name is not read
        // as part of it.
        {fullName, "10.0.0.5", QString::fromLatin1(fullName)},
        {"", fullAddress, QString::fromLatin1(fullAddress)},
    };
    for (const Case& c : cases)
    {
        // The copies below bring no terminator, so the shorter texts rely on the fields starting
        // out as zeros.
        DeviceFields dev;
        // memcpy is used because qstrncpy would put a terminator in the last byte, and the case of
        // a completely filled field would be lost.
        std::memcpy(dev.DevName, c.name.constData(), size_t(c.name.size()));
        std::memcpy(dev.Adress, c.address.constData(), size_t(c.address.size()));
        EXPECT_EQ(DeviceDisplayName(dev), c.shown) << c.name.constData();
    }
}
