// Every number of the device tree file (data.xml) tried with the numbers that break a reader trusting
// it, on the demo's tree with one element changed. Each row logs the administrator in as the login
// dialog does and builds the lists that show devices and channels (the live device tree, the
// playback window's two trees, the alarm linkage page and the add-alarm-source dialog), in a copy of
// the process whose memory is watched: the login finishes within a peak under 1 GB, its thread then
// waits for events, the device is still there, the file keeps the value as it was after a save, and
// a value outside its domain is told once.
#include "CDataCenter.h"
#include "DataTestUtil.h"
#include "XMLDeviceInfo.h"
#include "core/KeptAsideFiles.h"
#include "core/LeftOutEntries.h"
#include "tests/common/PageDeviceLists.h"
#include "tests/common/StoredNumberRows.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidgetItem>
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

using namespace DataTest;
using StoredNumberRows::Row;

namespace
{
// The demo's device tree (DemoTree). The device whose numbers change is the first: "Front Recorder", 4
// channels and 4 alarm inputs in group 1.
constexpr int kDevice = 10;
constexpr int kChannels = 4;
constexpr int kAlarmInputs = 4;
constexpr int kVideoGroup = 3;
const QByteArray kDeviceElement = "<Device ID=\"10\"";
const QByteArray kOrgElement = "<Org ID=\"1\"";
const QByteArray kVideoGroupElement = "<Org ID=\"3\"";
const QByteArray kVideoElement = "<Video ID=\"10\"";
const QByteArray kGlobalElement = "<GlobalID";

// Which element a row changes, and what its value means.
enum class Kind
{
    Count,       // a channel or alarm count: out of its domain, the device is listed but not used
    TotalCount,  // the channel count, which every list expands
    Number,      // port, plugin family, login type: as a count, with nothing to expand
    DeviceKind,  // out of its codes, the kind a plugin does not know
    DeviceGroup, // a group the tree does not hold: the device is in the store, not in the lists, told
    DeviceId,    // the device's own id
    VideoChannel,
    GroupNumber, // the id or parent id of the device's group
    Other,       // ids and types of groups and video entries, the id counter: any value reads
};

struct Case
{
    Row row;
    Kind kind = Kind::Other;
    QByteArray element;
};

void PrintTo(const Case& c, std::ostream* out)
{
    StoredNumberRows::PrintTo(c.row, out);
}

std::vector<Case> Cases()
{
    struct Attribute
    {
        QByteArray element;
        const char* name;
        qint64 top;
        Kind kind;
    };
    const Attribute attributes[] = {
        {kDeviceElement, "TotalChannel", kMaxChannelsPerDevice, Kind::TotalCount},
        {kDeviceElement, "DigitChannel", kMaxChannelsPerDevice, Kind::Count},
        {kDeviceElement, "AlarmChannel", kMaxChannelsPerDevice, Kind::Count},
        {kDeviceElement, "Port", kMaxPort, Kind::Number},
        {kDeviceElement, "DevFac", kPluginFamilies - 1, Kind::Number},
        {kDeviceElement, "bIp", kMaxLoginType, Kind::Number},
        {kDeviceElement, "DevType", kMaxDeviceKind, Kind::DeviceKind},
        {kDeviceElement, "OrgID", kVideoGroup, Kind::DeviceGroup},
        {kDeviceElement, "ID", 20, Kind::DeviceId},
        {kVideoElement, "ChannelNo", kMaxChannelsPerDevice - 1, Kind::VideoChannel},
        {kVideoElement, "OrgID", kVideoGroup, Kind::Other},
        {kVideoElement, "ID", 17, Kind::Other},
        {kOrgElement, "OrgID", kVideoGroup, Kind::GroupNumber},
        {kOrgElement, "ID", kVideoGroup, Kind::Other},
        {kVideoGroupElement, "OrgType", 1, Kind::Other},
        {kGlobalElement, "ID", 20, Kind::Other},
    };
    std::vector<Case> cases;
    for (const Attribute& a : attributes)
    {
        for (const Row& row : StoredNumberRows::Rows({{a.name, a.top}}))
            cases.push_back(Case{row, a.kind, a.element});
    }
    return cases;
}

// "key=value" words of the copy's answer.
QMap<std::string, long long> Words(const std::string& answer)
{
    QMap<std::string, long long> words;
    std::istringstream in(answer);
    std::string word;
    while (in >> word)
    {
        const std::size_t eq = word.find('=');
        if (eq != std::string::npos)
            words.insert(word.substr(0, eq), std::stoll(word.substr(eq + 1)));
    }
    return words;
}

int ChildCount(const QTreeWidgetItem* item)
{
    return item ? item->childCount() : -1;
}

// The administrator's login as the login dialog makes it: the password checked against the user's
// own file, then everything the user owns loaded. Writes "login=<the check's answer>"; false when
// the login was refused.
bool LogInAsAdmin(std::ostringstream& out)
{
    CDataCenter* dc = CDataCenter::GetInstance();
    const int check = dc->CheckLogin(QStringLiteral("admin"), QStringLiteral("admin"));
    out << "login=" << check;
    if (check != CDataCenter::LoginOk || !dc->SetCurrentUser(QStringLiteral("admin")))
        return false;
    dc->LoadAll();
    return true;
}

// " told=<n> kept=<n> bound=<n>": the notices of entries left out of the file, of the file kept
// aside, and of those kept aside for the channels the tree holds.
std::string ToldOf(const QString& dataXml)
{
    int told = 0;
    for (const LeftOutEntries::File& file : LeftOutEntries::TakeUntold())
        told += QFileInfo(file.path) == QFileInfo(dataXml) ? 1 : 0;
    int kept = 0;
    int bound = 0;
    for (const KeptAsideFiles::Entry& entry : KeptAsideFiles::TakeUntold())
    {
        if (QFileInfo(entry.path) != QFileInfo(dataXml))
            continue;
        ++kept;
        bound += entry.reason == KeptAsideFiles::Reason::PastChannelBound ? 1 : 0;
    }
    return " told=" + std::to_string(told) + " kept=" + std::to_string(kept) +
           " bound=" + std::to_string(bound);
}

// The login and the lists, in the copy. The words: the login check, where the device is found, the
// channel items each list made for it, what the store holds of it, what was told, whether the
// thread then ran its events, and the result of a save of the device file.
std::string LogInAndBuildLists(const QString& dataXml, int device)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "numbers";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    std::ostringstream out;
    if (!LogInAsAdmin(out))
        return out.str();
    CDataCenter* dc = CDataCenter::GetInstance();
    PageDeviceLists lists;
    lists.ShowOnline(device);
    QTimer::singleShot(0, &app, [] { QCoreApplication::exit(7); });
    QTimer::singleShot(20000, &app, [] { QCoreApplication::exit(1); });
    const bool eventsRun = QCoreApplication::exec() == 7;

    DEVICE_INFO* dev = dc->GetDevice(device);
    out << " store=" << (dev ? 1 : 0);
    if (dev)
    {
        out << " outOfUse=" << (dev->OutOfDomain ? 1 : 0) << " kind=" << dev->DevType;
        dev->Release();
    }
    // The live tree makes a device's channel items when it is opened: a look-up opens it.
    QTreeWidgetItem* live = lists.live.DeviceItem(device);
    if (live)
        lists.live.MakeChannelItems(live);
    out << " live=" << ChildCount(live);
    out << " local=" << ChildCount(lists.local.FindDeviceItem(device, 0));
    out << " remote=" << ChildCount(lists.remote.FindDeviceItem(device, 0));
    out << " sources=" << lists.source.m_cmbChannel->count();
    qint32 group = 0;
    QList<Video_Channel> entries;
    out << " video=" << (dc->FirstVideoGroup(group, entries) == 0 ? entries.size() : 0);
    out << ToldOf(dataXml) << " events=" << (eventsRun ? 1 : 0);
    out << " saved=" << dc->SaveDeviceFile();
    dc->UnloadAll();
    return out.str();
}

// The demo's users folder in a temporary folder, as the store's root.
class DemoStore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(CopyTree(QStringLiteral(VISTREL_SOURCE_DIR "/demo/User"), m_dir.path()));
        CDataCenter::GetInstance()->SetUserRoot(m_dir.path());
    }
    void TearDown() override { CDataCenter::ReleaseInstance(); }

    QString DataXml() const { return m_dir.path() + QStringLiteral("/admin/data.xml"); }

    QTemporaryDir m_dir;
};

class StoredNumberLogin : public DemoStore, public ::testing::WithParamInterface<Case>
{
};
} // namespace

TEST_P(StoredNumberLogin, LogsInWithinBoundsKeepsTheDeviceAndTheValueAndTellsOnce)
{
    const Case& c = GetParam();
    const Row& row = c.row;
    QByteArray xml = DemoTree();
    ASSERT_TRUE(StoredNumberRows::SetAttribute(xml, c.element, row.attribute, row.value));
    ASSERT_TRUE(WriteFile(DataXml(), xml));
    const int device = c.kind == Kind::DeviceId ? qint32(quint32(row.value)) : kDevice;

    const MemoryBoundedChild::Result run =
        StoredNumberRows::LogIn([&] { return LogInAndBuildLists(DataXml(), device); });
    ASSERT_FALSE(run.overLimit) << "the login grew past 1 GB";
    ASSERT_TRUE(run.answer.has_value()) << "the login crashed or did not finish";
    EXPECT_LT(run.peakAddedKiB, StoredNumberRows::kPeakKiB);
    const QMap<std::string, long long> w = Words(*run.answer);
    SCOPED_TRACE(*run.answer);
    ASSERT_EQ(w.value("login", -1), CDataCenter::LoginOk);
    EXPECT_EQ(w.value("events"), 1);
    EXPECT_EQ(w.value("saved", -1), 0);
    EXPECT_EQ(w.value("kept"), 0);
    EXPECT_LE(w.value("told"), 1);
    EXPECT_EQ(w.value("store"), 1) << "the device was dropped";
    // Saved as it was read.
    const QByteArray saved = ReadFile(DataXml());
    // An element found by its id is found by the id the row gave it.
    QByteArray element = c.element;
    if (std::string(row.attribute) == "ID" && element.contains(" ID=\""))
        element = element.left(element.indexOf(" ID=\"")) + " ID=\"" + QByteArray::number(row.value) + '"';
    const QByteArray stored = StoredNumberRows::AttributeText(saved, element, row.attribute);
    EXPECT_TRUE(stored == QByteArray::number(row.value) ||
                stored == QByteArray::number(quint32(qint32(row.value))))
        << stored.constData();

    switch (c.kind)
    {
    case Kind::TotalCount:
    case Kind::Count:
    case Kind::Number:
    {
        const bool in = row.InDomain();
        EXPECT_EQ(w.value("outOfUse"), in ? 0 : 1);
        EXPECT_EQ(w.value("told"), in ? 0 : 1);
        EXPECT_GE(w.value("live"), 0) << "not in the live device tree";
        EXPECT_GE(w.value("local"), 0) << "not in the playback window's local tree";
        EXPECT_GE(w.value("remote"), 0) << "not in the playback window's device tree";
        if (c.kind == Kind::TotalCount)
        {
            const int channels = in ? int(row.value) : 0;
            EXPECT_EQ(w.value("live"), channels);
            EXPECT_EQ(w.value("local"), channels);
            EXPECT_EQ(w.value("remote"), channels);
            EXPECT_EQ(w.value("sources"), channels + kAlarmInputs);
        }
        else if (std::string(row.attribute) == "AlarmChannel")
        {
            EXPECT_EQ(w.value("sources"), kChannels + (in ? row.value : 0));
        }
        break;
    }
    case Kind::DeviceKind:
        EXPECT_EQ(w.value("outOfUse"), 0);
        EXPECT_EQ(w.value("told"), 0);
        EXPECT_EQ(w.value("kind"), row.InDomain(-1) ? row.value : kUnknownDeviceKind);
        EXPECT_GE(w.value("live"), 0);
        break;
    case Kind::DeviceGroup:
    {
        const bool known = row.InDomain();
        EXPECT_EQ(w.value("outOfUse"), 0);
        EXPECT_EQ(w.value("told"), known ? 0 : 1);
        EXPECT_EQ(w.value("live") >= 0, known);
        break;
    }
    case Kind::VideoChannel:
        EXPECT_EQ(w.value("video"), row.InDomain() ? 1 : 0);
        EXPECT_EQ(w.value("told"), row.InDomain() ? 0 : 1);
        break;
    case Kind::GroupNumber:
        // The group of the device is shown where the file nests it, and the device in it.
        EXPECT_GE(w.value("live"), 0) << "the device is not in the live device tree";
        EXPECT_GE(w.value("local"), 0) << "the device is not in the playback window's local tree";
        break;
    case Kind::DeviceId:
    case Kind::Other:
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(DeviceTree, StoredNumberLogin, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info)
                         {
                             std::string name =
                                 std::string(info.param.element == kDeviceElement   ? "Device"
                                             : info.param.element == kVideoElement  ? "Video"
                                             : info.param.element == kGlobalElement ? "Global"
                                             : info.param.element == kOrgElement    ? "Org"
                                                                                    : "VideoGroup") +
                                 '_' + StoredNumberRows::RowName(info.param.row);
                             return name;
                         });

namespace
{
// A tree of devices of 256 channels, and one of the rest, holding `channels` in all.
QByteArray TreeOfChannels(qint64 channels)
{
    QByteArray xml =
        "<GlobalID ID=\"1\" />\n<OrgInfo><Org ID=\"1\" OrgID=\"0\" OrgName=\"Site\" /></OrgInfo>\n"
        "<DeviceInfo>\n";
    for (int id = 2; channels > 0; ++id)
    {
        const qint64 count = qMin<qint64>(channels, kMaxChannelsPerDevice);
        channels -= count;
        xml += "<Device ID=\"" + QByteArray::number(id) + "\" bIp=\"0\" Adress=\"10.1." +
               QByteArray::number(id / 256) + '.' + QByteArray::number(id % 256) +
               "\" Port=\"8000\" TotalChannel=\"" + QByteArray::number(count) +
               "\" DigitChannel=\"0\" AlarmChannel=\"0\" DevFac=\"1\" DevType=\"4\" OrgID=\"1\" />\n";
    }
    return xml + "</DeviceInfo>\n";
}

// The login alone: the devices the store holds, and what was told of the file.
std::string LogInToTheStore(const QString& dataXml)
{
    std::ostringstream out;
    if (!LogInAsAdmin(out))
        return out.str();
    CDataCenter* dc = CDataCenter::GetInstance();
    out << " devices=" << dc->DeviceIds().size() << ToldOf(dataXml);
    dc->UnloadAll();
    return out.str();
}

class SiteChannelBound : public DemoStore
{
};
} // namespace

// A tree of as many channels as a site may have logs in whole; one of a channel more is kept aside
// as it was, told once by the bound it passed, and the login goes on without devices.
TEST_F(SiteChannelBound, TreePastTheBoundIsKeptAsideAndTold)
{
    for (const qint64 channels : {kMaxChannelsPerTree, kMaxChannelsPerTree + 1})
    {
        SCOPED_TRACE(channels);
        const QByteArray xml = TreeOfChannels(channels);
        ASSERT_TRUE(WriteFile(DataXml(), xml));
        const MemoryBoundedChild::Result run =
            StoredNumberRows::LogIn([&] { return LogInToTheStore(DataXml()); });
        ASSERT_TRUE(run.answer.has_value());
        const QMap<std::string, long long> w = Words(*run.answer);
        SCOPED_TRACE(*run.answer);
        EXPECT_EQ(w.value("login", -1), CDataCenter::LoginOk);
        EXPECT_EQ(w.value("told"), 0);
        const QStringList keptAs =
            QDir(m_dir.path() + QStringLiteral("/admin")).entryList({QStringLiteral("data.xml.broken-*")});
        if (channels <= kMaxChannelsPerTree)
        {
            EXPECT_EQ(w.value("devices"), (channels + kMaxChannelsPerDevice - 1) / kMaxChannelsPerDevice);
            EXPECT_EQ(w.value("kept"), 0);
            EXPECT_TRUE(keptAs.isEmpty());
        }
        else
        {
            EXPECT_EQ(w.value("devices"), 0);
            EXPECT_EQ(w.value("kept"), 1);
            EXPECT_EQ(w.value("bound"), 1) << "told as a file that could not be read";
            ASSERT_EQ(keptAs.size(), 1);
            EXPECT_TRUE(ReadFile(m_dir.path() + QStringLiteral("/admin/") + keptAs.first()) == xml);
        }
    }
}

// A tree at the bound stays within it whatever is added or answered: a device of more channels is
// not added, and a count that would pass the bound is not written, so the next load takes the tree.
TEST_F(SiteChannelBound, NoAddOrEditWritesATreeTheNextLoadRefuses)
{
    ASSERT_TRUE(WriteFile(DataXml(), TreeOfChannels(kMaxChannelsPerTree)));
    const QByteArray path = QFile::encodeName(DataXml());
    const qint32 last =
        2 + qint32(kMaxChannelsPerTree / kMaxChannelsPerDevice); // its 64 channels end the tree
    XMLDeviceInfo file;
    file.SetFullMode(true); // the administrator's tree, whose records are written whole
    ASSERT_EQ(file.Load(path.constData()), 0);
    ASSERT_EQ(file.DeviceAttribute(last, "TotalChannel"), QByteArray("64"));

    DEVICE_INFO dev{};
    ASSERT_EQ(file.FirstDevice(dev), 0);
    DEVICE_INFO added(dev);
    added.TotalChannel = 1;
    EXPECT_FALSE(file.AddDevice(added));
    added.TotalChannel = 0;
    EXPECT_TRUE(file.AddDevice(added));

    DEVICE_INFO answered{};
    for (int more = file.FirstDevice(answered); more == 0 && answered.ID != last;
         more = file.NextDevice(answered))
    {
    }
    ASSERT_EQ(answered.ID, last);
    answered.TotalChannel = 65;
    EXPECT_TRUE(file.ModifyDevice(last, answered));
    EXPECT_EQ(file.DeviceAttribute(last, "TotalChannel"), QByteArray("64"));
    answered.TotalChannel = 32;
    EXPECT_TRUE(file.ModifyDevice(last, answered));
    EXPECT_EQ(file.DeviceAttribute(last, "TotalChannel"), QByteArray("32"));
    answered.TotalChannel = 64; // back to the bound exactly
    EXPECT_TRUE(file.ModifyDevice(last, answered));
    EXPECT_EQ(file.DeviceAttribute(last, "TotalChannel"), QByteArray("64"));
    ASSERT_EQ(file.RemoveDevice(last), 0);
    added.TotalChannel = 65;
    EXPECT_FALSE(file.AddDevice(added));
    added.TotalChannel = 64; // the channels the removal freed
    EXPECT_TRUE(file.AddDevice(added));
    ASSERT_EQ(file.Save(), 0);

    XMLDeviceInfo again;
    EXPECT_EQ(again.Load(path.constData()), 0);
    EXPECT_TRUE(QDir(m_dir.path() + QStringLiteral("/admin"))
                    .entryList({QStringLiteral("data.xml.broken-*")})
                    .isEmpty());
}

// A count that would take a tree at its bound past it is taken by neither the record nor the file;
// one within the bound is taken by both. An edit gives no count: the one a login answered stays.
TEST_F(SiteChannelBound, CountPastTheBoundIsTakenByNeitherRecordNorFile)
{
    ASSERT_TRUE(WriteFile(DataXml(), TreeOfChannels(kMaxChannelsPerTree)));
    const qint32 last = 2 + qint32(kMaxChannelsPerTree / kMaxChannelsPerDevice); // 64 channels
    const QByteArray element = "<Device ID=\"" + QByteArray::number(last) + '"';
    std::ostringstream login;
    ASSERT_TRUE(LogInAsAdmin(login)) << login.str();
    CDataCenter* dc = CDataCenter::GetInstance();
    const auto counts = [&]
    {
        DEVICE_INFO* dev = dc->GetDevice(last);
        const qint32 held = dev ? dev->TotalChannel : -1;
        if (dev)
            dev->Release();
        dc->SaveDeviceFile();
        return std::make_pair(held,
                              StoredNumberRows::AttributeText(ReadFile(DataXml()), element, "TotalChannel"));
    };
    ASSERT_EQ(counts(), std::make_pair(64, QByteArray("64")));
    for (const auto& [answered, taken] :
         {std::make_pair(65, 64), std::make_pair(32, 32), std::make_pair(64, 64)})
    {
        SCOPED_TRACE(answered);
        Dev_Login_Info info{};
        info.TotalChannel = answered;
        bool changed = false;
        ASSERT_TRUE(dc->TakeDeviceLoginAnswer(last, info, changed));
        EXPECT_EQ(counts(), std::make_pair(taken, QByteArray::number(taken)));
        DEVICE_INFO* dev = dc->GetDevice(last);
        ASSERT_NE(dev, nullptr);
        DEVICE_INFO edited(*dev);
        dev->Release();
        edited.TotalChannel = answered + 1;
        ASSERT_EQ(dc->CheckDeviceUnique(last, &edited), 0);
        EXPECT_EQ(counts(), std::make_pair(taken, QByteArray::number(taken)));
    }
    dc->UnloadAll();
}

// An edit that gives the number held out of its domain one within it puts the device back in use,
// and the file takes the edit.
TEST_F(StoredNumberLogin, EditedDeviceIsInUseAgain)
{
    QByteArray xml = DemoTree();
    ASSERT_TRUE(StoredNumberRows::SetAttribute(xml, kDeviceElement, "Port", 2147483647));
    ASSERT_TRUE(WriteFile(DataXml(), xml));
    std::ostringstream login;
    ASSERT_TRUE(LogInAsAdmin(login)) << login.str();
    CDataCenter* dc = CDataCenter::GetInstance();
    DEVICE_INFO* dev = dc->GetDevice(kDevice);
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(dev->OutOfDomain, quint32(NumberPort));
    DEVICE_INFO edited(*dev);
    dev->Release();
    edited.Port = 8001;
    edited.OutOfDomain &= ~quint32(NumberPort);
    qstrncpy(edited.DevName, "Front Recorder 2", sizeof edited.DevName);
    ASSERT_EQ(dc->CheckDeviceUnique(kDevice, &edited, nullptr, EditDevName | EditPort), 0);
    dev = dc->GetDevice(kDevice);
    EXPECT_EQ(dev->OutOfDomain, 0u);
    EXPECT_EQ(dev->Port, 8001);
    dev->Release();
    const QByteArray saved = ReadFile(DataXml());
    EXPECT_EQ(StoredNumberRows::AttributeText(saved, kDeviceElement, "Port"), QByteArray("8001"));
    EXPECT_EQ(StoredNumberRows::AttributeText(saved, kDeviceElement, "DevName"),
              QByteArray("Front Recorder 2"));
    dc->UnloadAll();
    LeftOutEntries::TakeUntold();
}

namespace
{
// How a stored device changes while the client runs: the operator edits another of its fields
// through the store's edit road the device page takes, a login answers its counts and kind, a DDNS
// server answers its address and port.
enum class Road
{
    Edit,
    LoginAnswer,
    DdnsAnswer,
};

const char* RoadName(Road road)
{
    switch (road)
    {
    case Road::Edit:
        return "Edit";
    case Road::LoginAnswer:
        return "Login";
    case Road::DdnsAnswer:
        return "Ddns";
    }
    return "?";
}

// The attributes each road gives the device, as the file then holds them.
QMap<QByteArray, QByteArray> GivenBy(Road road)
{
    switch (road)
    {
    case Road::Edit:
        return {{"DevName", "Front Recorder 2"}};
    case Road::LoginAnswer:
        return {{"TotalChannel", "8"}, {"DigitChannel", "2"}, {"AlarmChannel", "3"}, {"DevType", "4"}};
    case Road::DdnsAnswer:
        return {{"Adress", "10.20.30.40"}, {"Port", "9100"}};
    }
    return {};
}

// Runs the road on the device as the client runs it; false when the store refused it.
bool Take(Road road, qint32 id, const std::function<void(DEVICE_INFO&)>& edit = {},
          const Dev_Login_Info* answer = nullptr, qint32 ddnsPort = 9100)
{
    CDataCenter* dc = CDataCenter::GetInstance();
    switch (road)
    {
    case Road::Edit:
    {
        // The device page edits a copy of the stored record and hands the whole record back.
        DEVICE_INFO* stored = dc->GetDevice(id);
        if (!stored)
            return false;
        DEVICE_INFO edited(*stored);
        stored->Release();
        qstrncpy(edited.DevName, "Front Recorder 2", sizeof edited.DevName);
        if (edit)
            edit(edited);
        return dc->CheckDeviceUnique(id, &edited) == 0;
    }
    case Road::LoginAnswer:
    {
        Dev_Login_Info info{};
        info.TotalChannel = 8;
        info.DigitChannel = 2;
        info.AlarmChannel = 3;
        info.AlarmOutChannel = 1;
        info.DevType = 4;
        bool changed = false;
        return dc->TakeDeviceLoginAnswer(id, answer ? *answer : info, changed);
    }
    case Road::DdnsAnswer:
        return dc->TakeDeviceDdnsAnswer(id, "10.20.30.40", ddnsPort);
    }
    return false;
}

// The attributes of the first element whose text starts with `element`, as the file holds them.
QMap<QByteArray, QByteArray> Attributes(const QByteArray& xml, const QByteArray& element)
{
    QMap<QByteArray, QByteArray> out;
    const qsizetype start = xml.indexOf(element);
    if (start < 0)
        return out;
    const QString tag = QString::fromUtf8(xml.mid(start, xml.indexOf('>', start) - start));
    static const QRegularExpression attribute(QStringLiteral("(\\w+)=\"([^\"]*)\""));
    for (auto it = attribute.globalMatch(tag); it.hasNext();)
    {
        const QRegularExpressionMatch m = it.next();
        out.insert(m.captured(1).toUtf8(), m.captured(2).toUtf8());
    }
    return out;
}

// The numbers of the device's record that its file holds, with what keeps it out of use.
struct Numbers
{
    qint32 total = 0, digit = 0, alarm = 0, port = 0, fac = 0, bIp = 0, kind = 0;
    quint32 outOfDomain = 0;
    bool operator==(const Numbers&) const = default;
};

void PrintTo(const Numbers& n, std::ostream* out)
{
    *out << "TotalChannel=" << n.total << " DigitChannel=" << n.digit << " AlarmChannel=" << n.alarm
         << " Port=" << n.port << " DevFac=" << n.fac << " bIp=" << n.bIp << " DevType=" << n.kind
         << " OutOfDomain=" << n.outOfDomain;
}

Numbers NumbersOf(qint32 id)
{
    Numbers n;
    DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(id);
    if (!dev)
        return n;
    n = Numbers{dev->TotalChannel, dev->DigitChannel, dev->AlarmChannel, dev->Port,
                dev->DevFac,       dev->bIp,          dev->DevType,      dev->OutOfDomain};
    dev->Release();
    return n;
}

// A number of the device record: its bit when it has a domain (0 for the kind, which has codes).
struct NumberField
{
    const char* attribute;
    qint64 top;
    quint32 bit;
    qint32 Numbers::*held;
};
const NumberField kNumberFields[] = {
    {"TotalChannel", kMaxChannelsPerDevice, NumberTotalChannel, &Numbers::total},
    {"DigitChannel", kMaxChannelsPerDevice, NumberDigitChannel, &Numbers::digit},
    {"AlarmChannel", kMaxChannelsPerDevice, NumberAlarmChannel, &Numbers::alarm},
    {"Port", kMaxPort, NumberPort, &Numbers::port},
    {"DevFac", kPluginFamilies - 1, NumberDevFac, &Numbers::fac},
    {"bIp", kMaxLoginType, NumberLoginType, &Numbers::bIp},
    {"DevType", kMaxDeviceKind, 0, &Numbers::kind},
};

const NumberField& FieldOf(const char* attribute)
{
    for (const NumberField& f : kNumberFields)
    {
        if (std::string(f.attribute) == attribute)
            return f;
    }
    return kNumberFields[0];
}

// What the record holds in place of the file's text of a number: the number when it lies within
// its domain, 0 in the place of one outside (the kind a plugin does not know for a kind code).
qint32 HeldFor(const NumberField& f, const QByteArray& text)
{
    const qint64 value = text.toLongLong();
    if (f.bit == 0)
        return value >= -1 && value <= f.top ? qint32(value) : kUnknownDeviceKind;
    return value >= 0 && value <= f.top ? qint32(value) : 0;
}

struct ChangeCase
{
    Row row; // the number the file holds when the client starts
    Road road;
};

void PrintTo(const ChangeCase& c, std::ostream* out)
{
    StoredNumberRows::PrintTo(c.row, out);
    *out << " by " << RoadName(c.road);
}

std::vector<ChangeCase> ChangeCases()
{
    std::vector<ChangeCase> cases;
    for (const NumberField& f : kNumberFields)
    {
        for (const Row& row : StoredNumberRows::Rows({{f.attribute, f.top}}))
        {
            for (const Road road : {Road::Edit, Road::LoginAnswer, Road::DdnsAnswer})
                cases.push_back(ChangeCase{row, road});
        }
    }
    return cases;
}

class StoredNumberChange : public DemoStore, public ::testing::WithParamInterface<ChangeCase>
{
};
} // namespace

// Whatever changes a device while the client runs, the file keeps byte for byte every value the
// change did not give, a number held outside its domain is written over by none of them, the device
// stays out of use for it, and the record holds what the next start reads from the file.
TEST_P(StoredNumberChange, KeepsWhatItDoesNotGiveAndAgreesWithTheFile)
{
    const ChangeCase& c = GetParam();
    const NumberField& field = FieldOf(c.row.attribute);
    QByteArray xml = DemoTree();
    ASSERT_TRUE(StoredNumberRows::SetAttribute(xml, kDeviceElement, c.row.attribute, c.row.value));
    ASSERT_TRUE(WriteFile(DataXml(), xml));
    const QMap<QByteArray, QByteArray> stored = Attributes(xml, kDeviceElement);
    std::ostringstream login;
    ASSERT_TRUE(LogInAsAdmin(login)) << login.str();
    CDataCenter* dc = CDataCenter::GetInstance();
    const bool outside = field.bit != 0 && !c.row.InDomain();

    ASSERT_TRUE(Take(c.road, kDevice));
    ASSERT_EQ(dc->SaveDeviceFile(), 0);
    const Numbers held = NumbersOf(kDevice);

    // The file: what the change gave, and every other value as it was.
    const QMap<QByteArray, QByteArray> saved = Attributes(ReadFile(DataXml()), kDeviceElement);
    QMap<QByteArray, QByteArray> expected = stored;
    const QMap<QByteArray, QByteArray> given = GivenBy(c.road);
    for (auto it = given.begin(); it != given.end(); ++it)
    {
        if (!(outside && it.key() == c.row.attribute))
            expected.insert(it.key(), it.value());
    }
    EXPECT_EQ(saved, expected);
    EXPECT_EQ(saved.value(c.row.attribute), expected.value(c.row.attribute))
        << "a number held outside its domain was written over";

    // The record: each number as the file gives it, 0 in the place of one out of its domain, which
    // keeps the device out of use.
    for (const NumberField& f : kNumberFields)
        EXPECT_EQ(held.*f.held, HeldFor(f, saved.value(f.attribute))) << f.attribute;
    EXPECT_EQ(held.outOfDomain, outside ? field.bit : 0u);
    EXPECT_EQ(dc->NumbersOutOfUse(kDevice).size(), outside ? 1 : 0);

    // The next start reads the record the client ran with.
    dc->UnloadAll();
    LeftOutEntries::TakeUntold();
    ASSERT_TRUE(LogInAsAdmin(login)) << login.str();
    EXPECT_EQ(NumbersOf(kDevice), held);
    dc->UnloadAll();
    LeftOutEntries::TakeUntold();
}

INSTANTIATE_TEST_SUITE_P(DeviceTree, StoredNumberChange, ::testing::ValuesIn(ChangeCases()),
                         [](const ::testing::TestParamInfo<ChangeCase>& info) {
                             return std::string(RoadName(info.param.road)) + '_' +
                                    StoredNumberRows::RowName(info.param.row);
                         });

namespace
{
// A change that gives a number outside its domain: the operator's edit of it, a login's count, a
// DDNS server's port.
struct GivenCase
{
    Road road;
    Row row; // the number given
};

void PrintTo(const GivenCase& c, std::ostream* out)
{
    StoredNumberRows::PrintTo(c.row, out);
    *out << " by " << RoadName(c.road);
}

std::vector<GivenCase> GivenCases()
{
    std::vector<GivenCase> cases;
    const std::pair<Road, std::vector<const char*>> roads[] = {
        {Road::Edit, {"TotalChannel", "DigitChannel", "AlarmChannel", "Port", "DevFac", "bIp"}},
        {Road::LoginAnswer, {"TotalChannel", "DigitChannel", "AlarmChannel"}},
        {Road::DdnsAnswer, {"Port"}},
    };
    for (const auto& [road, attributes] : roads)
    {
        for (const char* attribute : attributes)
        {
            for (const Row& row : StoredNumberRows::Rows({{attribute, FieldOf(attribute).top}}))
            {
                if (!row.InDomain())
                    cases.push_back(GivenCase{road, row});
            }
        }
    }
    return cases;
}

class NumberGivenOutsideItsDomain : public DemoStore, public ::testing::WithParamInterface<GivenCase>
{
};
} // namespace

// A number given outside its domain is taken by neither the record nor the file: the device keeps
// what it had and stays in use.
TEST_P(NumberGivenOutsideItsDomain, IsNotTaken)
{
    const GivenCase& c = GetParam();
    const NumberField& field = FieldOf(c.row.attribute);
    ASSERT_TRUE(WriteFile(DataXml(), DemoTree()));
    std::ostringstream login;
    ASSERT_TRUE(LogInAsAdmin(login)) << login.str();
    CDataCenter* dc = CDataCenter::GetInstance();
    const QByteArray before =
        StoredNumberRows::AttributeText(ReadFile(DataXml()), kDeviceElement, c.row.attribute);
    const Numbers held = NumbersOf(kDevice);
    const qint32 value = qint32(c.row.value);

    Dev_Login_Info answer{};
    answer.TotalChannel = answer.DigitChannel = answer.AlarmChannel = kChannels;
    if (c.road == Road::LoginAnswer)
        (std::string(c.row.attribute) == "TotalChannel"   ? answer.TotalChannel
         : std::string(c.row.attribute) == "DigitChannel" ? answer.DigitChannel
                                                          : answer.AlarmChannel) = value;
    const auto edit = [&](DEVICE_INFO& d)
    {
        for (const DeviceNumberDomain& n : kDeviceNumberDomains)
        {
            if (n.bit == field.bit)
                d.*n.field = value;
        }
    };
    const bool taken = Take(c.road, kDevice, edit, &answer, value);
    EXPECT_EQ(taken, c.road != Road::DdnsAnswer);
    ASSERT_EQ(dc->SaveDeviceFile(), 0);

    const QByteArray saved = ReadFile(DataXml());
    EXPECT_EQ(StoredNumberRows::AttributeText(saved, kDeviceElement, c.row.attribute), before);
    const Numbers now = NumbersOf(kDevice);
    EXPECT_EQ(now.*field.held, held.*field.held);
    EXPECT_EQ(now.outOfDomain, 0u);
    if (c.road == Road::DdnsAnswer)
        EXPECT_EQ(StoredNumberRows::AttributeText(saved, kDeviceElement, "Adress"),
                  QByteArray("192.168.1.64"));
    dc->UnloadAll();
}

INSTANTIATE_TEST_SUITE_P(DeviceTree, NumberGivenOutsideItsDomain, ::testing::ValuesIn(GivenCases()),
                         [](const ::testing::TestParamInfo<GivenCase>& info) {
                             return std::string(RoadName(info.param.road)) + '_' +
                                    StoredNumberRows::RowName(info.param.row);
                         });

// Another user's file lists device ids alone; the counts a login of that user's session answers go
// to the administrator's file, which the next start takes them from, as the record does.
TEST_F(StoredNumberLogin, AnotherUsersLoginAnswerReachesTheFileItsCountsAreReadFrom)
{
    const QString bob = m_dir.path() + QStringLiteral("/bob");
    ASSERT_TRUE(QDir().mkpath(bob));
    const QByteArray bobsFile = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<GlobalID ID=\"20\" />\n"
                                "<DeviceInfo>\n    <Device ID=\"10\" />\n</DeviceInfo>\n";
    ASSERT_TRUE(WriteFile(bob + QStringLiteral("/data.xml"), bobsFile));
    CDataCenter* dc = CDataCenter::GetInstance();
    ASSERT_TRUE(dc->SetCurrentUser(QStringLiteral("bob")));
    dc->LoadAll();
    ASSERT_TRUE(Take(Road::LoginAnswer, kDevice));
    const Numbers held = NumbersOf(kDevice);
    EXPECT_EQ(held.total, 8);
    EXPECT_EQ(held.alarm, 3);
    dc->UnloadAll();

    const QByteArray admins = ReadFile(DataXml());
    EXPECT_EQ(StoredNumberRows::AttributeText(admins, kDeviceElement, "TotalChannel"), QByteArray("8"));
    EXPECT_EQ(StoredNumberRows::AttributeText(admins, kDeviceElement, "AlarmChannel"), QByteArray("3"));
    EXPECT_EQ(StoredNumberRows::AttributeText(admins, kDeviceElement, "DevName"),
              QByteArray("Front Recorder"));
    EXPECT_EQ(ReadFile(bob + QStringLiteral("/data.xml")), bobsFile);
    ASSERT_TRUE(dc->SetCurrentUser(QStringLiteral("bob")));
    dc->LoadAll();
    EXPECT_EQ(NumbersOf(kDevice), held);
    dc->UnloadAll();
}

// Two groups that name each other as parent, and a top group that names one of its own as parent:
// the lists show each group where the file nests it, and the login ends.
TEST_F(StoredNumberLogin, GroupsNamingEachOtherAsParentsAreShownWhereTheyAreNested)
{
    QByteArray xml = DemoTree();
    ASSERT_TRUE(StoredNumberRows::SetAttribute(xml, "<Org ID=\"0\"", "OrgID", 1));
    ASSERT_TRUE(StoredNumberRows::SetAttribute(xml, kOrgElement, "OrgID", 2));
    ASSERT_TRUE(StoredNumberRows::SetAttribute(xml, "<Org ID=\"2\"", "OrgID", 1));
    ASSERT_TRUE(WriteFile(DataXml(), xml));
    const MemoryBoundedChild::Result run =
        StoredNumberRows::LogIn([&] { return LogInAndBuildLists(DataXml(), kDevice); });
    ASSERT_TRUE(run.answer.has_value()) << "the login crashed or did not finish";
    const QMap<std::string, long long> w = Words(*run.answer);
    SCOPED_TRACE(*run.answer);
    EXPECT_EQ(w.value("events"), 1);
    EXPECT_EQ(w.value("live"), kChannels);
    EXPECT_EQ(w.value("local"), kChannels);
    const QByteArray saved = ReadFile(DataXml());
    EXPECT_EQ(StoredNumberRows::AttributeText(saved, kOrgElement, "OrgID"), QByteArray("2"));
}
