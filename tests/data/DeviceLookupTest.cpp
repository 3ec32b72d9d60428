// Lookups by id and by key in the device file and the device map answer as a walk of the same
// items would, after every kind of change: add, delete, rename, a new address, a move between
// groups, a new id, video-group entries, groups added and removed, a reload and a copy.
#include "CDataCenter.h"
#include "DataTestUtil.h"
#include "XMLDeviceInfo.h"

#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <tinyxml.h>

#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <tuple>

using namespace DataTest;

namespace
{
// Groups 0 > (1 > 2), 3 and an unreadable group (no "OrgID") hiding group 6 below it; device 12
// twice, the first copy unreadable (no "Port"); a video entry twice.
const char kDeviceFile[] = R"(<?xml version="1.0" encoding="UTF-8" ?>
<GlobalID ID="30" />
<OrgInfo>
    <Org ID="0" OrgID="0" OrgName="Root" OrgType="0">
        <Org ID="1" OrgID="0" OrgName="North" OrgType="0">
            <Org ID="2" OrgID="1" OrgName="North gate" OrgType="0" />
        </Org>
        <Org ID="3" OrgID="0" OrgName="Wall" OrgType="1" />
        <Org ID="5" OrgName="Broken" OrgType="0">
            <Org ID="6" OrgID="5" OrgName="Hidden" OrgType="0" />
        </Org>
    </Org>
</OrgInfo>
<DeviceInfo>
    <Device ID="10" bIp="0" MAC="00:00:00:00:00:10" DevName="Ten" Adress="10.0.0.10" Port="8000" UserName="a" PassWord="b" TotalChannel="4" DigitChannel="0" AlarmChannel="0" DevFac="1" DevType="1" OrgID="1" />
    <Device ID="11" bIp="2" MAC="SN11" DevName="Eleven" Adress="" Port="0" UserName="a" PassWord="b" TotalChannel="8" DigitChannel="0" AlarmChannel="0" DevFac="3" DevType="1" OrgID="2" />
    <Device ID="12" bIp="0" MAC="00:00:00:00:00:12" DevName="Twelve old" Adress="10.0.0.12" UserName="a" PassWord="b" TotalChannel="4" DigitChannel="0" AlarmChannel="0" DevFac="1" DevType="1" OrgID="1" />
    <Device ID="12" bIp="0" MAC="00:00:00:00:00:12" DevName="Twelve" Adress="10.0.0.12" Port="8000" UserName="a" PassWord="b" TotalChannel="4" DigitChannel="0" AlarmChannel="0" DevFac="1" DevType="1" OrgID="2" />
    <Device ID="13" bIp="3" MAC="" DevName="Thirteen" Adress="CLOUD13" Port="0" UserName="a" PassWord="b" TotalChannel="1" DigitChannel="0" AlarmChannel="0" DevFac="4" DevType="2" OrgID="6" />
</DeviceInfo>
<VideoChannelInfo>
    <Video ID="10" ChannelNo="0" OrgID="3" />
    <Video ID="11" ChannelNo="2" OrgID="3" />
    <Video ID="10" ChannelNo="0" OrgID="3" />
</VideoChannelInfo>
)";

// Builds a device record for the steps. The login type, user and password are not arguments and
// stay as DEVICE_INFO constructs them, so a step that needs a login by serial sets bIp itself
// afterwards. An id of 0 is how the steps ask an add to choose the id.
DEVICE_INFO Device(qint32 id, const char* address, qint32 port, const char* mac, const char* name,
                   qint32 group)
{
    DEVICE_INFO d;
    d.ID = id;
    // qstrncpy cuts a text longer than its field and still ends it with a null, so the compares of
    // these fields as C strings stay within the array.
    qstrncpy(d.Adress, address, sizeof d.Adress);
    qstrncpy(d.MAC, mac, sizeof d.MAC);
    qstrncpy(d.DevName, name, sizeof d.DevName);
    d.Port = port;
    d.OrgID = group;
    d.TotalChannel = 4;
    d.DevFac = 1;
    d.DevType = 1;
    return d;
}

// What a walk of the file finds: every device element in order (First/NextDevice), whether it
// reads in the file's mode, its video entries (First/NextVideoChannel) and, from the document
// itself, the group a walk from the top reaches first for each id.
struct FileWalk
{
    QList<DEVICE_INFO> all;                // one record per element, in the file's order
    QList<DEVICE_INFO> readable;           // those whose every attribute the mode reads is there
    std::map<qint32, DEVICE_INFO> devices; // the first readable one of each id
    QList<Video_Channel> videos;
    std::map<qint32, GroupInfo> groups;
    std::map<qint32, QList<qint32>> subGroups;

    // Works in three passes: the file's own First/Next calls collect devices and video entries, a
    // second parse of the document text tells which device elements are readable, and a descent
    // through the Org elements collects groups. None of them uses the lookups under test, so the
    // result can serve as the expected answer.
    explicit FileWalk(XMLDeviceInfo& file)
    {
        DEVICE_INFO d;
        for (int rc = file.FirstDevice(d); rc == 0; rc = file.NextDevice(d))
        {
            all.append(d);
            // Empties the record before the next read, so that an element lacking an attribute
            // cannot show the value of the device before it.
            d.Clear();
        }
        Video_Channel v;
        for (int rc = file.FirstVideoChannel(v); rc == 0; rc = file.NextVideoChannel(v))
            videos.append(v);
        TiXmlDocument doc;
        doc.Parse(file.DocumentText().c_str());
        const TiXmlElement* s = doc.FirstChildElement("DeviceInfo");
        int index = 0;
        // Pairs the nth Device element with the nth record of the first pass. This holds only
        // because that pass gives one record for each element, unreadable ones included; the index
        // moves on for skipped elements too.
        for (const TiXmlElement* e = s ? s->FirstChildElement("Device") : nullptr; e && index < all.size();
             e = e->NextSiblingElement("Device"), ++index)
        {
            if (!Reads(e, file.IsFullMode()))
                continue;
            readable.append(all[index]);
            // try_emplace keeps the record already there, so the first readable copy of an id
            // wins. In full mode the first device 12 of kDeviceFile has no Port and is skipped
            // above, which leaves "Twelve" in group 2 as the record of id 12.
            devices.try_emplace(all[index].ID, all[index]);
        }
        // A std::function rather than a plain lambda, because the body calls itself by name to go
        // down a level.
        std::function<void(const TiXmlElement*)> reach = [&](const TiXmlElement* parent)
        {
            for (const TiXmlElement* e = parent ? parent->FirstChildElement("Org") : nullptr; e;
                 e = e->NextSiblingElement("Org"))
            {
                GroupInfo g;
                // Skipping the element skips its subtree as well, since the descent comes further
                // down in the loop. In kDeviceFile group 5 has no OrgID, so group 6 below it is
                // never reached, although device 13 names 6 as its group.
                if (e->QueryIntAttribute("ID", &g.ID) != TIXML_SUCCESS ||
                    e->QueryIntAttribute("OrgID", &g.ParentID) != TIXML_SUCCESS)
                    continue;
                // The descent takes a group before its children and those before its next sibling;
                // the first element reached with an id is kept and later ones with the same id are
                // ignored.
                if (!groups.count(g.ID))
                {
                    qstrncpy(g.Name, e->Attribute("OrgName") ? e->Attribute("OrgName") : "", sizeof g.Name);
                    e->QueryIntAttribute("OrgType", &g.Type);
                    groups[g.ID] = g;
                    QList<qint32>& subs = subGroups[g.ID];
                    for (const TiXmlElement* c = e->FirstChildElement("Org"); c;
                         c = c->NextSiblingElement("Org"))
                    {
                        // Direct children are listed whether or not they are readable themselves:
                        // group 0 of kDeviceFile gets 1, 3 and 5, though 5 has no entry of its own
                        // in groups. A child without an ID counts as 0.
                        int sub = 0;
                        c->QueryIntAttribute("ID", &sub);
                        subs.append(sub);
                    }
                }
                // Goes down even when this id was met before, so groups below a repeated one are
                // still found.
                reach(e);
            }
        };
        // Without an OrgInfo element the pointer is null, the loop does not start and both group
        // maps stay empty.
        reach(doc.FirstChildElement("OrgInfo"));
    }

    // Tells whether an element counts in the given mode. By id alone, a numeric ID is enough; in
    // full mode nine attributes must be there and hold integers, while missing texts such as
    // DevName do not matter. The first device 12 of kDeviceFile, without a Port, therefore fails
    // in full mode and passes by id alone.
    static bool Reads(const TiXmlElement* e, bool full)
    {
        int value = 0;
        if (!full)
            return e->QueryIntAttribute("ID", &value) == TIXML_SUCCESS;
        for (const char* name : {"ID", "bIp", "Port", "TotalChannel", "DigitChannel", "AlarmChannel",
                                 "DevFac", "DevType", "OrgID"})
            if (e->QueryIntAttribute(name, &value) != TIXML_SUCCESS)
                return false;
        return true;
    }
};

// Every id, entry and value that any step uses, found or not.
struct Probes
{
    std::set<qint32> ids;
    // The order is device, group, channel, the same as in Video_Channel and in the arguments of
    // FindVideoChannel; the check below unpacks it by position.
    std::set<std::tuple<qint32, qint32, qint32>> videos;
    std::set<std::pair<std::string, qint32>> addresses;
    std::set<std::string> macs;
    std::set<std::string> names;

    void Add(const DEVICE_INFO& d)
    {
        ids.insert(d.ID);
        addresses.insert({d.Adress, d.Port});
        macs.insert(d.MAC);
        names.insert(d.DevName);
    }
    void Add(const FileWalk& walk)
    {
        // Takes the unreadable devices too, so that their values are asked as well. In full mode
        // "Twelve old" must not be found by name, as only an unreadable element holds it.
        for (const DEVICE_INFO& d : walk.all)
            Add(d);
        for (const Video_Channel& v : walk.videos)
            videos.insert({v.DevID, v.GroupID, v.Channel});
        for (const auto& [id, g] : walk.groups)
            ids.insert(id);
    }
};

// The file's lookups, each against the walk.
void ExpectFileLookupsMatchWalk(XMLDeviceInfo& file, Probes probes)
{
    const FileWalk walk(file);
    // The probes come by value and now gain what the file holds after the change, so old and new
    // keys are both asked. After the Rename step "Ten" must be gone and "Ten renamed" must be
    // found.
    probes.Add(walk);
    // Adds ids that may have no match: in kDeviceFile 5 and 6 are the groups a walk does not
    // reach, and -1, 4, 7 and 99 name nothing.
    for (qint32 id : {-1, 0, 1, 2, 3, 4, 5, 6, 7, 99})
        probes.ids.insert(id);
    for (const auto& [dev, group, channel] : probes.videos)
    {
        // Only presence is compared, not how often an entry occurs: while one copy of a repeated
        // entry is left, the lookup has to find it.
        const bool walked = walk.videos.contains(Video_Channel{dev, group, channel});
        EXPECT_EQ(file.FindVideoChannel(dev, group, channel), walked)
            << "video " << dev << "/" << group << "/" << channel;
    }
    // The values of every readable device, whatever its place.
    auto anyReadable = [&](const std::function<bool(const DEVICE_INFO&)>& match)
    {
        for (const DEVICE_INFO& d : walk.readable)
            if (match(d))
                return true;
        return false;
    };
    for (const auto& entry : probes.addresses)
    {
        const std::string& address = entry.first;
        const qint32 port = entry.second;
        EXPECT_EQ(file.FindDeviceEx(address.c_str(), port),
                  anyReadable([&](const DEVICE_INFO& d) { return address == d.Adress && d.Port == port; }))
            << address << ":" << port;
        EXPECT_EQ(file.FindDeviceByAddress(address.c_str()),
                  anyReadable([&](const DEVICE_INFO& d) { return address == d.Adress; }))
            << address;
    }
    for (const std::string& mac : probes.macs)
        EXPECT_EQ(file.FindDevice(mac.c_str()),
                  anyReadable([&](const DEVICE_INFO& d) { return mac == d.MAC; }))
            << mac;
    for (const std::string& name : probes.names)
        EXPECT_EQ(file.HasDeviceName(name.c_str()),
                  anyReadable([&](const DEVICE_INFO& d) { return name == d.DevName; }))
            << name;
    // Last: a device's own record written back under its id re-keys it.
    for (qint32 id : probes.ids)
    {
        // A device found by id takes its own record back unchanged; one not found is not written.
        const auto found = walk.devices.find(id);
        // For an id the walk did not find, a made-up record is passed; the call is expected to
        // refuse it, so its values should never reach the file.
        const DEVICE_INFO same =
            found != walk.devices.end() ? found->second : Device(id, "x", 1, "x", "x", 0);
        EXPECT_EQ(file.ModifyDevice(id, same), found != walk.devices.end()) << "device " << id;
        const auto group = walk.groups.find(id);
        // A group that was not reached is sent with nothing but its id set, and ModifyOrg has to
        // refuse it, as it must for the hidden group 6.
        GroupInfo g = group != walk.groups.end() ? group->second : GroupInfo{};
        g.ID = id;
        EXPECT_EQ(file.ModifyOrg(g), group != walk.groups.end()) << "group " << id;
        QList<GroupInfo> subs;
        file.GetSubOrgList(id, subs, false);
        QList<qint32> subIds;
        for (const GroupInfo& s : subs)
            subIds.append(s.ID);
        // Compares the order too, which is the document's, and direct children only: for group 0
        // as loaded that is 1, 3, 5 without the 2 that lies below 1. The at() cannot throw here,
        // because the walk fills subGroups together with groups.
        EXPECT_EQ(subIds, group != walk.groups.end() ? walk.subGroups.at(id) : QList<qint32>{})
            << "sub-groups of " << id;
    }
}

// The lookups by value are kept from their first question of each kind on: one of each, so that
// a step's change has to keep them.
void AskEveryValueKind(XMLDeviceInfo& file)
{
    file.FindDeviceEx("", 0);
    file.FindDeviceByAddress("");
    file.FindDevice("");
    file.HasDeviceName("");
}

// One change to the loaded file, run as a test of its own. The name becomes part of the test's
// name, so it has to be unique and made of letters, digits and underscores; folder is the
// fixture's temporary directory, for steps that need another file.
struct FileStep
{
    const char* name;
    std::function<void(XMLDeviceInfo& file, const QString& folder)> change;
};

// Gives each step a fresh copy of kDeviceFile, loaded in full mode, whose value lookups have
// already been asked once. A step therefore works on lookups that are in use, not on ones that
// would first be built after its change.
class DeviceFileLookupTest : public ::testing::TestWithParam<FileStep>
{
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running on a file that was never loaded.
        ASSERT_TRUE(m_dir.isValid());
        path = m_dir.filePath(QStringLiteral("data.xml"));
        ASSERT_TRUE(WriteFile(path, kDeviceFile));
        file.SetFullMode(true);
        ASSERT_EQ(file.Load(path.toUtf8().constData()), 0);
        AskEveryValueKind(file);
    }

    // Declared before the file object and so destroyed after it: the folder is still there for as
    // long as the file object lives.
    QTemporaryDir m_dir;
    QString path;
    XMLDeviceInfo file;
};

// Collects the probes before the step runs, since afterwards the old values could no longer be
// read from the file. An ASSERT that fails inside a step leaves only the step's function; the
// comparison with the walk still follows.
TEST_P(DeviceFileLookupTest, AnswersAsAWalk)
{
    Probes before;
    before.Add(FileWalk(file));
    GetParam().change(file, m_dir.path());
    ExpectFileLookupsMatchWalk(file, before);
}

const FileStep kFileSteps[] = {
    {"Loaded", [](XMLDeviceInfo&, const QString&) {}},
    {"AddDevice",
     [](XMLDeviceInfo& file, const QString&)
     {
         DEVICE_INFO d = Device(0, "10.0.0.40", 9000, "00:00:00:00:00:40", "Forty", 2);
         ASSERT_TRUE(file.AddDevice(d));
         // The id is read back from the record that was passed in: AddDevice has to replace the 0
         // with the id it gave.
         ASSERT_NE(d.ID, 0);
     }},
    {"AddDeviceWithAnIdInUse",
     [](XMLDeviceInfo& file, const QString&)
     {
         DEVICE_INFO d = Device(10, "10.0.0.41", 9000, "00:00:00:00:00:41", "Ten again", 2);
         // Only the success of the add is asserted. What id 10 answers, and under which id the new
         // device stands, is left to the walk.
         ASSERT_TRUE(file.AddDevice(d));
     }},
    {"AddDeviceWithAnIdInUseThenDeleteTheFirst",
     [](XMLDeviceInfo& file, const QString&)
     {
         DEVICE_INFO d = Device(10, "10.0.0.41", 9000, "00:00:00:00:00:41", "Ten again", 2);
         ASSERT_TRUE(file.AddDevice(d));
         // Removes what id 10 finds while the added device is in the file. Whatever is left under
         // that id, the lookups by id and by value have to agree with the walk on it.
         ASSERT_EQ(file.RemoveDevice(10), 0);
     }},
    {"DeleteDevice", [](XMLDeviceInfo& file, const QString&) { ASSERT_EQ(file.RemoveDevice(10), 0); }},
    {"DeleteADeviceWhoseIdRepeats",
     [](XMLDeviceInfo& file, const QString&) { ASSERT_EQ(file.RemoveDevice(12), 0); }},
    {"Rename",
     [](XMLDeviceInfo& file, const QString&)
     {
         ASSERT_TRUE(
             file.ModifyDevice(10, Device(10, "10.0.0.10", 8000, "00:00:00:00:00:10", "Ten renamed", 1)));
     }},
    {"NewAddressAndMac", [](XMLDeviceInfo& file, const QString&)
     { ASSERT_TRUE(file.ModifyDevice(10, Device(10, "10.0.9.10", 8001, "00:00:00:00:09:10", "Ten", 1))); }},
    {"MoveToAnotherGroup", [](XMLDeviceInfo& file, const QString&)
     { ASSERT_TRUE(file.ModifyDevice(11, Device(11, "", 0, "SN11", "Eleven", 3))); }},
    {"NewId", [](XMLDeviceInfo& file, const QString&)
     { ASSERT_TRUE(file.ModifyDevice(10, Device(20, "10.0.0.10", 8000, "00:00:00:00:00:10", "Ten", 1))); }},
    {"VideoEntryAdded",
     [](XMLDeviceInfo& file, const QString&) {
         // A null neighbour means that no place is asked for, in contrast to the next step.
         ASSERT_TRUE(file.SetVideoChannel(Video_Channel{11, 3, 5}, nullptr, false));
     }},
    {"VideoEntryInsertedAfterANeighbour",
     [](XMLDeviceInfo& file, const QString&)
     {
         // The neighbour is the middle one of the three entries in kDeviceFile, so a place beside
         // it is neither the first nor the last of the list.
         const Video_Channel neighbour{11, 3, 2};
         ASSERT_TRUE(file.SetVideoChannel(Video_Channel{12, 3, 1}, &neighbour, true));
     }},
    {"VideoEntryRemoved",
     [](XMLDeviceInfo& file, const QString&) { ASSERT_EQ(file.RemoveVideoChannel(11, 3, 2), 0); }},
    {"RepeatedVideoEntryRemovedOnce",
     [](XMLDeviceInfo& file, const QString&) { ASSERT_EQ(file.RemoveVideoChannel(10, 3, 0), 0); }},
    {"GroupAdded",
     [](XMLDeviceInfo& file, const QString&)
     {
         // Gives only the parent and the name. The parent is group 2, the deepest readable one, so
         // the new group is found only by a descent through all levels, and its id becomes known
         // from the walk afterwards.
         GroupInfo g;
         g.ParentID = 2;
         qstrncpy(g.Name, "Gate booth", sizeof g.Name);
         ASSERT_TRUE(file.AddOrg(g));
     }},
    {"GroupRemovedWithItsDevices", [](XMLDeviceInfo& file, const QString&) { file.RemoveOrg(1, true); }},
    {"GroupEmptied", [](XMLDeviceInfo& file, const QString&) { file.RemoveOrg(0, false); }},
    {"Reloaded",
     [](XMLDeviceInfo& file, const QString&)
     {
         // Adds and deletes before the save, so the reload has to bring back a different set of
         // devices than SetUp loaded. Loading into the same object also means that nothing kept
         // for the earlier document may answer any more.
         DEVICE_INFO d = Device(0, "10.0.0.42", 9000, "00:00:00:00:00:42", "Forty-two", 1);
         ASSERT_TRUE(file.AddDevice(d));
         ASSERT_EQ(file.RemoveDevice(11), 0);
         ASSERT_EQ(file.Save(), 0);
         ASSERT_EQ(file.Load(file.FilePath().constData()), 0);
     }},
    {"CopiedFromAnotherFile",
     [](XMLDeviceInfo& file, const QString& folder)
     {
         // The other file has one device and neither groups nor video entries, so every group and
         // entry probed from kDeviceFile has to be gone after the copy.
         const QString other = folder + QStringLiteral("/other.xml");
         ASSERT_TRUE(WriteFile(other,
                               "<?xml version=\"1.0\" ?>\n<GlobalID ID=\"5\" />\n<DeviceInfo>\n"
                               "<Device ID=\"3\" bIp=\"0\" MAC=\"M3\" DevName=\"Three\" Adress=\"10.3.3.3\" "
                               "Port=\"1\" UserName=\"\" PassWord=\"\" TotalChannel=\"1\" DigitChannel=\"0\" "
                               "AlarmChannel=\"0\" DevFac=\"1\" DevType=\"1\" OrgID=\"0\" />\n"
                               "</DeviceInfo>\n"));
         // The source lives only until the end of this step, while the lookups are asked after it.
         // The copy must therefore stand on its own and keep no pointer into the source's
         // document.
         XMLDeviceInfo source;
         source.SetFullMode(true);
         ASSERT_EQ(source.Load(other.toUtf8().constData()), 0);
         ASSERT_EQ(file.CopyFrom(source), 0);
     }},
    {"ReadByIdAlone", [](XMLDeviceInfo& file, const QString&) { file.SetFullMode(false); }},
    {"Closed", [](XMLDeviceInfo& file, const QString&) { file.Close(); }},
    {"EmptiedToItsSkeleton", [](XMLDeviceInfo& file, const QString&) { file.ResetToSkeleton(); }},
};

INSTANTIATE_TEST_SUITE_P(Changes, DeviceFileLookupTest, ::testing::ValuesIn(kFileSteps),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The device map ----------------------------------------------------------------------------

class StoreLookupTest
    : public ::testing::TestWithParam<std::pair<const char*, std::function<void(CDataCenter*)>>>
{
protected:
    // Loads the fixture's store for admin and asks each text lookup once, in the map and in the
    // user's device file, before the step changes anything. The device that a lookup returns is
    // held for the caller and has to be released, even when only the question mattered.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        dc = StoreOfFixtureUser(m_dir.path(), QStringLiteral("admin"));
        ASSERT_NE(dc, nullptr);
        // The lookups by text are kept from their first question on.
        if (DEVICE_INFO* dev = dc->GetDeviceByAddress(QString()))
            dev->Release();
        AskEveryValueKind(*dc->UserDeviceFile());
    }
    // The store is one instance shared by the whole process; without this release the next test
    // would meet the devices and handles of this one. It also runs when SetUp failed, and before
    // the temporary folder is removed.
    void TearDown() override { CDataCenter::ReleaseInstance(); }

    QTemporaryDir m_dir;
    CDataCenter* dc = nullptr;
};

// Every lookup of the map against a walk of it in id order (FirstDevice/NextDevice).
void ExpectStoreLookupsMatchWalk(CDataCenter* dc)
{
    // Copies each record and releases it at once, so the expected answers hold no reference to the
    // store's devices while the lookups run.
    QList<DEVICE_INFO> walk;
    for (DEVICE_INFO* d = dc->FirstDevice(); d; d = dc->NextDevice())
    {
        walk.append(*d);
        d->Release();
    }
    // Gives the id of the first match in id order, or 0 for none. When two devices share a key,
    // the lookup has to choose the one with the lower id, as the walk does.
    auto firstOf = [&](const std::function<bool(const DEVICE_INFO&)>& match)
    {
        for (const DEVICE_INFO& d : walk)
            if (match(d))
                return d.ID;
        return 0;
    };
    // Builds the text form that GetDeviceByAddress is asked with, address and port joined by a
    // colon. A device with an empty address and port 0 gives ":0", which is among the fixed probes
    // below.
    auto keyOf = [](const DEVICE_INFO& d)
    { return QStringLiteral("%1:%2").arg(QString::fromUtf8(d.Adress)).arg(d.Port); };
    // Turns a lookup's result into an id comparable with firstOf, 0 standing for null. The id is
    // read before the release, after which the pointer must not be used.
    auto idOf = [](DEVICE_INFO* d)
    {
        const qint32 id = d ? d->ID : 0;
        if (d)
            d->Release();
        return id;
    };
    QSet<QString> addresses{QStringLiteral("192.168.1.10:8000"), QStringLiteral("10.1.1.1:80"),
                            QStringLiteral("10.2.2.2:81"), QStringLiteral(":0")};
    QSet<QByteArray> serials{"SER123", "SER999", ""};
    QSet<QByteArray> clouds{"CLOUD-7", "CLOUD-8", ""};
    // 41, 42 and 43 are the handles the steps set. 0 is asked like any other value: the answer has
    // to be the first device whose handle is 0.
    QSet<qint32> handles{0, 1, 41, 42, 43};
    QSet<qint32> groups{0, 2, 3, 4, 10, 99};
    for (const DEVICE_INFO& d : walk)
    {
        addresses.insert(keyOf(d));
        serials.insert(QByteArray(d.MAC));
        clouds.insert(QByteArray(d.Adress));
        handles.insert(d.LoginHandle);
        handles.insert(d.ConfigHandle);
        groups.insert(d.OrgID);
    }
    for (const QString& a : addresses)
        EXPECT_EQ(idOf(dc->GetDeviceByAddress(a)),
                  firstOf([&](const DEVICE_INFO& d) { return keyOf(d) == a; }))
            << qPrintable(a);
    // A serial counts only for a device whose bIp is 2. The LoginTypeChanged step sets bIp of
    // device 6 to 0 without touching its MAC, and from then on the device may not answer to it.
    for (const QByteArray& s : serials)
        EXPECT_EQ(idOf(dc->GetDeviceBySerial(s.constData())),
                  firstOf([&](const DEVICE_INFO& d) { return d.bIp == 2 && s == d.MAC; }))
            << s.constData();
    // For a device with bIp 3 the cloud id is kept in the address field, so an edit of Adress
    // changes the key of this lookup as well.
    for (const QByteArray& c : clouds)
        EXPECT_EQ(idOf(dc->GetDeviceByCloudId(c.constData())),
                  firstOf([&](const DEVICE_INFO& d) { return d.bIp == 3 && c == d.Adress; }))
            << c.constData();
    for (qint32 h : handles)
    {
        EXPECT_EQ(idOf(dc->GetDeviceByLoginHandle(h)),
                  firstOf([&](const DEVICE_INFO& d) { return d.LoginHandle == h; }))
            << "login handle " << h;
        EXPECT_EQ(idOf(dc->GetDeviceBySecondHandle(h)),
                  firstOf([&](const DEVICE_INFO& d) { return d.ConfigHandle == h; }))
            << "configuration handle " << h;
    }
    for (qint32 g : groups)
    {
        QList<qint32> expected;
        for (const DEVICE_INFO& d : walk)
            if (d.OrgID == g)
                expected.append(d.ID);
        QList<qint32> ids;
        // A group without devices has to return -1 and leave the list empty; otherwise the result
        // is 0 and the ids come in the order of the walk.
        EXPECT_EQ(dc->DevicesOfGroup(g, ids), expected.isEmpty() ? -1 : 0);
        EXPECT_EQ(ids, expected) << "group " << g;
    }
    // Checks the user's device file as well, with only the walk's own values and the fixed ids as
    // probes. It comes last because that check writes records back into the file.
    ExpectFileLookupsMatchWalk(*dc->UserDeviceFile(), Probes{});
}

// A change of the stored record in place, as the login and configuration modules make it.
void WriteStored(CDataCenter* dc, qint32 id, const std::function<void(DEVICE_INFO&)>& change)
{
    DEVICE_INFO* dev = dc->GetDevice(id);
    ASSERT_NE(dev, nullptr);
    // Hands the change to the store as a function instead of writing through the pointer, so that
    // the store carries out the write and can keep its lookups in step with the new values.
    dc->WriteDevice(dev, change);
    dev->Release();
}

void SetHandles(CDataCenter* dc, qint32 id, qint32 login, qint32 config)
{
    WriteStored(dc, id,
                [&](DEVICE_INFO& d)
                {
                    d.LoginHandle = login;
                    d.ConfigHandle = config;
                });
}

// The device page's edit: the stored record with a change, through the uniqueness check.
void ExpectEdit(CDataCenter* dc, qint32 id, const std::function<void(DEVICE_INFO&)>& edit)
{
    // The edit is made on a copy and the stored record is released unchanged, so the store still
    // has the old values to compare with when it takes the copy. A result of 0 means the edit was
    // accepted.
    DEVICE_INFO copy;
    DEVICE_INFO* dev = dc->GetDevice(id);
    ASSERT_NE(dev, nullptr);
    copy.CopyFrom(*dev);
    dev->Release();
    edit(copy);
    EXPECT_EQ(dc->CheckDeviceUnique(id, &copy), 0);
}

// Walks the map only after the step, so the expected answers always follow from what the store
// then holds, not from what a step was meant to do.
TEST_P(StoreLookupTest, AnswersAsAWalk)
{
    GetParam().second(dc);
    ExpectStoreLookupsMatchWalk(dc);
}

const std::pair<const char*, std::function<void(CDataCenter*)>> kStoreSteps[] = {
    {"Loaded", [](CDataCenter*) {}},
    {"Added",
     [](CDataCenter* dc)
     {
         DEVICE_INFO d = Device(0, "10.1.1.1", 80, "00:00:00:00:01:01", "Added", 4);
         ASSERT_GT(dc->AddDevice(&d), 0);
         // A second device with an empty address and port 0, found by its serial once bIp is 2,
         // and also a candidate for the key ":0".
         DEVICE_INFO s = Device(0, "", 0, "SER999", "Added by serial", 2);
         s.bIp = 2;
         ASSERT_GT(dc->AddDevice(&s), 0);
     }},
    {"Deleted", [](CDataCenter* dc) { dc->RemoveDevice(6); }},
    {"Renamed",
     [](CDataCenter* dc) { ExpectEdit(dc, 5, [](DEVICE_INFO& d) { qstrncpy(d.DevName, "Gate", 64); }); }},
    {"NewAddress",
     [](CDataCenter* dc)
     {
         ExpectEdit(dc, 5,
                    [](DEVICE_INFO& d)
                    {
                        qstrncpy(d.Adress, "10.2.2.2", sizeof d.Adress);
                        d.Port = 81;
                    });
     }},
    {"NewSerialAndCloudId",
     [](CDataCenter* dc)
     {
         // Replaces the key of each kind. The values SER123 and CLOUD-7 stay among the fixed
         // probes, so an entry left behind under an old key would show.
         ExpectEdit(dc, 6, [](DEVICE_INFO& d) { qstrncpy(d.MAC, "SER999", 40); });
         ExpectEdit(dc, 7, [](DEVICE_INFO& d) { qstrncpy(d.Adress, "CLOUD-8", 256); });
     }},
    {"LoginTypeChanged", [](CDataCenter* dc) { ExpectEdit(dc, 6, [](DEVICE_INFO& d) { d.bIp = 0; }); }},
    {"MovedToAnotherGroup", [](CDataCenter* dc) { ExpectEdit(dc, 5, [](DEVICE_INFO& d) { d.OrgID = 4; }); }},
    {"LoggedInAndOut",
     [](CDataCenter* dc)
     {
         // Ends with login handle 0 and second handle 42 on device 5, and login handle 43 on
         // device 6. Handle 41 has left device 5 and must no longer lead to it, while 42 still has
         // to.
         SetHandles(dc, 5, 41, 42);
         SetHandles(dc, 6, 43, 0);
         SetHandles(dc, 5, 0, 42);
     }},
    {"RecordWrittenInPlace",
     [](CDataCenter* dc)
     {
         // Changes two keys in a single write, the group and the port within the address key,
         // without passing through the uniqueness check.
         WriteStored(dc, 5,
                     [](DEVICE_INFO& d)
                     {
                         d.OrgID = 10;
                         d.Port = 8001;
                     });
     }},
    {"PluginChangedWhileLoggedIn",
     [](CDataCenter* dc)
     {
         // Sets handles first, so the change of DevFac meets a device with sessions. Whether the
         // handles outlast the edit is not asserted here, only that the lookups agree with the
         // record.
         SetHandles(dc, 7, 41, 42);
         ExpectEdit(dc, 7, [](DEVICE_INFO& d) { d.DevFac = 1; });
     }},
    {"VideoGroupEntries",
     [](CDataCenter* dc)
     {
         // The last call takes out the entries of device 5, among them the {5, 3, 0} that the
         // insert before it names, so the order of these calls matters.
         ASSERT_EQ(dc->AddVideoGroupChannel(Video_Channel{7, 3, 0}), 0);
         ASSERT_EQ(dc->InsertVideoGroupChannel(Video_Channel{6, 3, 1}, Video_Channel{5, 3, 0}), 0);
         ASSERT_EQ(dc->RemoveDeviceFromVideoGroups(5), 0);
     }},
    {"GroupDeleted", [](CDataCenter* dc) { ASSERT_EQ(dc->DeleteGroup(2, true), 0); }},
    {"LoggedOutAndInAgain",
     [](CDataCenter* dc)
     {
         // The added device has to come back from the file after the unload, and lookups kept from
         // before it must not answer with records that are gone. The handles were set on the old
         // records; the walk decides what the reloaded ones hold.
         DEVICE_INFO d = Device(0, "10.1.1.1", 80, "00:00:00:00:01:01", "Added", 4);
         ASSERT_GT(dc->AddDevice(&d), 0);
         SetHandles(dc, 5, 41, 42);
         dc->UnloadAll();
         ASSERT_EQ(dc->LoadAll(), CDataCenter::LoadOk);
     }},
    {"AnotherUserLoggedIn",
     [](CDataCenter* dc)
     {
         // Gives device 6 of the first user handles, then changes the user between unload and
         // load. The new user has device 5 alone, so neither 41 and 42 nor the serial of device 6
         // may still lead to the old record. The id list, not the result of LoadAll, is what is
         // asserted.
         SetHandles(dc, 6, 41, 42);
         dc->UnloadAll();
         ASSERT_TRUE(dc->SetCurrentUser(QStringLiteral("bob")));
         dc->LoadAll();
         ASSERT_EQ(dc->DeviceIds(), QList<qint32>{5});
     }},
};

INSTANTIATE_TEST_SUITE_P(Changes, StoreLookupTest, ::testing::ValuesIn(kStoreSteps),
                         [](const auto& info) { return std::string(info.param.first); });
} // namespace
