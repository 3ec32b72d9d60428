// Damaged or hand-edited store files: the store never hangs, crashes, hands out an id twice or
// takes a value no page could have written.
#include "CAlarmLinkManager.h"
#include "CDataCenter.h"
#include "CUserListXml.h"
#include "CXmlBackUpManager.h"
#include "CXmlBackupPeriodTimeManager.h"
#include "DataTestUtil.h"
#include "IniFile.h"
#include "XMLDeviceInfo.h"
#include "XMLDrivesInfo.h"
#include "XMLMonitorScheme.h"
#include "XMLUserInfo.h"
#include "XmlFile.h"
#include "core/KeptAsideFiles.h"
#include "core/OutsideFile.h"
#include "tests/common/BoundedChild.h"
#include "tests/common/XmlFileEdits.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace DataTest;

namespace
{
constexpr qint32 kIntMax = std::numeric_limits<qint32>::max();

class BadStoredFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(CopyTree(Fixture(QStringLiteral("users")), m_dir.path()));
        dc = CDataCenter::GetInstance();
        dc->SetUserRoot(m_dir.path());
    }
    void TearDown() override { CDataCenter::ReleaseInstance(); }
    QString file(const char* relative) const
    {
        return m_dir.path() + QLatin1Char('/') + QLatin1String(relative);
    }
    void loginAdmin()
    {
        ASSERT_TRUE(dc->SetCurrentUser(QStringLiteral("admin")));
        dc->LoadAll();
    }
    QStringList brokenCopies(const char* folder) const
    {
        return QDir(file(folder)).entryList({QStringLiteral("*.broken-*")}, QDir::Files);
    }

    QTemporaryDir m_dir;
    CDataCenter* dc = nullptr;
};

QByteArray nested(int depth)
{
    QByteArray text = "<?xml version=\"1.0\" ?>\n<OrgInfo>";
    for (int i = 0; i < depth; ++i)
        text += "<Org ID=\"" + QByteArray::number(i + 1) + "\" OrgID=\"0\" OrgName=\"g\">";
    for (int i = 0; i < depth; ++i)
        text += "</Org>";
    return text + "</OrgInfo>\n";
}

QByteArray device(int id, const char* address)
{
    return "<Device ID=\"" + QByteArray::number(id) + "\" bIp=\"0\" MAC=\"\" DevName=\"d\" Adress=\"" +
           address +
           "\" Port=\"80\" UserName=\"u\" PassWord=\"p\" TotalChannel=\"1\" DigitChannel=\"0\" "
           "AlarmChannel=\"0\" DevFac=\"1\" DevType=\"2\" OrgID=\"0\" />";
}

DEVICE_INFO newDevice(const char* address)
{
    DEVICE_INFO d;
    qstrncpy(d.Adress, address, sizeof d.Adress);
    d.Port = 80;
    d.OrgID = 0;
    return d;
}
} // namespace

TEST_F(BadStoredFilesTest, GroupIdRepeatedAmongSiblingsIsLoadedOnce)
{
    // Root 0 with two children that repeat its id: walking every copy would branch without end.
    ASSERT_TRUE(WriteFile(file("admin/data.xml"), "<GlobalID ID=\"9\" /><OrgInfo>"
                                                  "<Org ID=\"0\" OrgID=\"0\" OrgName=\"Root\">"
                                                  "<Org ID=\"0\" OrgID=\"0\" OrgName=\"a\" />"
                                                  "<Org ID=\"0\" OrgID=\"0\" OrgName=\"b\" />"
                                                  "<Org ID=\"3\" OrgID=\"0\" OrgName=\"c\" />"
                                                  "<Org ID=\"3\" OrgID=\"0\" OrgName=\"c again\" />"
                                                  "</Org></OrgInfo>"));
    loginAdmin();
    GroupInfo root;
    ASSERT_EQ(dc->GetGroup(0, root), 0);
    EXPECT_EQ(root.Members, (QList<qint32>{3}));
    GroupInfo c;
    ASSERT_EQ(dc->GetGroup(3, c), 0);
    EXPECT_STREQ(c.Name, "c");
}

TEST_F(BadStoredFilesTest, FileNestedBeyondAnyFormatIsKeptAsideAndDefaultsFollow)
{
    ASSERT_TRUE(WriteFile(file("admin/data.xml"), nested(50000)));
    loginAdmin();
    EXPECT_TRUE(dc->DeviceIds().isEmpty());
    EXPECT_EQ(brokenCopies("admin").size(), 1);
    EXPECT_FALSE(QFile::exists(file("admin/data.xml")));
    // The new device is the first of an empty store.
    DEVICE_INFO d = newDevice("10.0.0.1");
    GroupInfo root;
    root.ParentID = 0;
    ASSERT_GE(dc->AddGroup(root), 1);
    d.OrgID = root.ID;
    EXPECT_GT(dc->AddDevice(&d), 0);
}

TEST(XmlNesting, DeepestAllowedParsesAndCommentsOrQuotesDoNotCount)
{
    EXPECT_TRUE(XmlFile::NestingWithin(nested(XmlFile::kMaxNesting - 1)));
    EXPECT_FALSE(XmlFile::NestingWithin(nested(XmlFile::kMaxNesting + 1)));
    const QByteArray tricky = "<?xml version=\"1.0\" ?><!-- <a><a><a> --><a x=\"<b>\" y='>'>"
                              "<![CDATA[<c><c>]]><d/><d /></a>";
    EXPECT_TRUE(XmlFile::NestingWithin(tricky, 1));
    EXPECT_FALSE(XmlFile::NestingWithin("<a><b><c/></b></a>", 1));
}

TEST(XmlText, ParserStopsAtTheEndOfTextEndingInsideACharacter)
{
    // The text ends with the lead byte of a three-byte character inside a value; in memory, past its
    // terminator, lie bytes that would complete the element. A parser that steps over the whole
    // character would read them and accept the text.
    const char memory[] = "<a b=\"x\xe0\0QQ\"/>";
    const QByteArray text = QByteArray::fromRawData(memory, qsizetype(std::strlen(memory)));
    TiXmlDocument doc;
    EXPECT_FALSE(XmlFile::Parse(doc, text, XmlFile::kDeviceTree));
    EXPECT_EQ(doc.RootElement(), nullptr);
    // The same text whole parses.
    EXPECT_TRUE(XmlFile::Parse(doc, "<a b=\"x\xe0\xa4\x80\"/>", XmlFile::kDeviceTree));
    ASSERT_NE(doc.RootElement(), nullptr);
    EXPECT_STREQ(doc.RootElement()->Attribute("b"), "x\xe0\xa4\x80");
}

// The parser's printer writes a declaration's values back as they stand: one with a reference or a
// double quote in it would be saved as another value, so the file is refused as it is read.
TEST(XmlText, DeclarationValueASaveWouldWriteBackAsAnotherIsRefused)
{
    TiXmlDocument doc;
    EXPECT_FALSE(XmlFile::Parse(doc, "<?xml version='1\"0' ?>\n<a/>\n", XmlFile::kDeviceTree));
    EXPECT_FALSE(
        XmlFile::Parse(doc, "<?xml version=\"1.0\" encoding=\"a&amp;b\" ?>\n<a/>\n", XmlFile::kDeviceTree));
    EXPECT_TRUE(XmlFile::Parse(doc, "<?xml version='1.0' encoding='UTF-8' standalone=\"yes\" ?>\n<a/>\n",
                               XmlFile::kDeviceTree));
}

TEST_F(BadStoredFilesTest, DeviceIdsContinueAboveTheHighestStored)
{
    // The counter says 2 though device 5 and group 8 are stored.
    ASSERT_TRUE(WriteFile(file("admin/data.xml"),
                          "<GlobalID ID=\"2\" /><OrgInfo><Org ID=\"0\" OrgID=\"0\" OrgName=\"R\">"
                          "<Org ID=\"8\" OrgID=\"0\" OrgName=\"g\" /></Org></OrgInfo><DeviceInfo>" +
                              device(5, "10.0.0.5") + "</DeviceInfo>"));
    loginAdmin();
    DEVICE_INFO d = newDevice("10.0.0.9");
    EXPECT_EQ(dc->AddDevice(&d), 9);
    EXPECT_EQ(dc->DeviceIds(), (QList<qint32>{5, 9}));
}

TEST(DeviceFile, WithoutCounterIdsStartAboveStoredOnesAndNeverWrap)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/data.xml");
    ASSERT_TRUE(WriteFile(path, "<DeviceInfo>" + device(1, "a") + device(4, "b") + "</DeviceInfo>"));
    XMLDeviceInfo file;
    file.SetFullMode(true);
    ASSERT_EQ(file.Load(path.toUtf8().constData()), 0);
    EXPECT_EQ(file.IdCounter(), 5);

    ASSERT_TRUE(
        WriteFile(path, "<GlobalID ID=\"2147483646\" /><DeviceInfo>" + device(1, "a") + "</DeviceInfo>"));
    ASSERT_EQ(file.Load(path.toUtf8().constData()), 0);
    DEVICE_INFO last = newDevice("c");
    ASSERT_TRUE(file.AddDevice(last));
    EXPECT_EQ(last.ID, kIntMax - 1);
    DEVICE_INFO refused = newDevice("d");
    EXPECT_FALSE(file.AddDevice(refused));
    EXPECT_EQ(refused.ID, 0);
    GroupInfo group;
    EXPECT_FALSE(file.AddOrg(group));

    // A stored id at the top leaves nothing to give either.
    ASSERT_TRUE(WriteFile(path, "<DeviceInfo>" + device(kIntMax, "a") + "</DeviceInfo>"));
    ASSERT_EQ(file.Load(path.toUtf8().constData()), 0);
    EXPECT_FALSE(file.AddDevice(refused));
}

TEST(UserListFile, CounterAtTheTopRefusesNewUsersInsteadOfWrapping)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/userlist.xml");
    ASSERT_TRUE(WriteFile(path, "<Userinfo><GlobalID ID=\"2147483647\" />"
                                "<User UserID=\"1\" UserName=\"admin\" /></Userinfo>"));
    CUserListXml list;
    ASSERT_EQ(list.LoadFile(path.toUtf8().constData()), 0);
    UserListEntry eve;
    qstrncpy(eve.UserName, "eve", sizeof eve.UserName);
    EXPECT_EQ(list.AddUser(eve), -1);
    EXPECT_EQ(list.Count(), 1);

    ASSERT_TRUE(WriteFile(path, "<Userinfo><User UserID=\"2147483647\" UserName=\"top\" />"
                                "<User UserID=\"-5\" UserName=\"neg\" /></Userinfo>"));
    ASSERT_EQ(list.LoadFile(path.toUtf8().constData()), 0);
    EXPECT_EQ(list.AddUser(eve), -1);
    UserListEntry top;
    ASSERT_EQ(list.GetUser(kIntMax, top), 0);
    EXPECT_STREQ(top.UserName, "top");
}

TEST(MonitorSchemeFile, TaskCounterAtTheTopRefusesNewTasksAndBadWindowNumbersArePassedOver)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/MonitorScheme.xml");
    ASSERT_TRUE(WriteFile(path, "<MonitorScheme><Tasks idCreator=\"2147483647\">"
                                "<Task id=\"3\" name=\"t\" windows=\"1\">"
                                "<Window wndNO=\"2147483648\"><Channel id=\"1\" no=\"0\" subStream=\"0\" "
                                "timeSpan=\"5\" presetPos=\"0\" /></Window>"
                                "</Task></Tasks></MonitorScheme>"));
    XMLMonitorScheme scheme;
    ASSERT_EQ(scheme.Load(path.toUtf8().constData()), 0);
    EXPECT_EQ(scheme.TaskCount(), 1);
    EXPECT_EQ(scheme.CreateTask("new", 1), nullptr);
    // The refused task stays the caller's: it is still there to be used and deleted.
    auto refused = std::make_unique<XMLTask>(0, "other", 1);
    EXPECT_EQ(scheme.AddTask(refused.get()), -1);
    EXPECT_STREQ(refused->GetName(), "other");
    EXPECT_EQ(scheme.TaskCount(), 1);
    EXPECT_EQ(scheme.IdCreator(), kIntMax);
}

TEST_F(BadStoredFilesTest, NumbersOutOfRangeTakeTheDefaultOfZero)
{
    ASSERT_TRUE(WriteFile(file("admin/Config.ini"), "[Others]\nAlarmLogSaveTime=-3\nSystemLogSaveTime=-1\n"
                                                    "[Storage]\nHandlePackInterval=-5\n"
                                                    "TimePackInterval=99999999\nMiniLimitSpace=-7\n"
                                                    "PicBMP=7\n"
                                                    "[Alarm]\nWindowsCount=-2\n[Time]\nisCheck=-1\n"));
    ASSERT_TRUE(WriteFile(file("Config.ini"), "[Storyage]\nRecordType=-1\nCapture=x\n"
                                              "[DDNS]\nServerIP=d.example\nServerPort=70000\n"
                                              "[pelora]\nServerIP=n.example\nServerPort=-1\n"));
    loginAdmin();
    const SystemSettings& s = dc->Settings();
    EXPECT_EQ(s.LogRetention.AlarmLogSaveTime, 10);
    EXPECT_EQ(s.LogRetention.SystemLogSaveTime, 10);
    EXPECT_EQ(s.Storage.HandlePackInterval, 0); // the recorder's 30 minutes
    EXPECT_EQ(s.Storage.TimePackInterval, 0);
    EXPECT_EQ(s.Storage.MiniLimitSpace, 1);
    EXPECT_EQ(s.Storage.PicBMP, 0);
    EXPECT_EQ(s.Alarm.WindowsCount, 0);
    EXPECT_EQ(s.TimeCheck.DayMask, 0);
    EXPECT_EQ(s.Storage.RecordType, 0);
    EXPECT_EQ(s.Ddns.ServerPort, 0);
    EXPECT_EQ(s.NatService.ServerPort, 0);
}

TEST(IniNumber, AcceptsOnlyWholeNumbersWithinTheRange)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/x.ini");
    ASSERT_TRUE(WriteFile(path, "[a]\nlow=-1\nin=5\nhigh=11\ntext=5x\nbig=99999999999\nedge=10\n"));
    QSettings ini(path, QSettings::IniFormat);
    EXPECT_EQ(IniFile::Number(ini, QStringLiteral("a/low"), 0, 10, 7), 7);
    EXPECT_EQ(IniFile::Number(ini, QStringLiteral("a/in"), 0, 10, 7), 5);
    EXPECT_EQ(IniFile::Number(ini, QStringLiteral("a/high"), 0, 10, 7), 7);
    EXPECT_EQ(IniFile::Number(ini, QStringLiteral("a/text"), 0, 10, 7), 7);
    EXPECT_EQ(IniFile::Number(ini, QStringLiteral("a/big"), 0, 10, 7), 7);
    EXPECT_EQ(IniFile::Number(ini, QStringLiteral("a/edge"), 0, 10, 7), 10);
    EXPECT_EQ(IniFile::Number(ini, QStringLiteral("a/absent"), 0, 10, 7), 7);
}

namespace
{
struct LeftLock
{
    const char* name;
    QByteArray text;
    int ageSecs; // how long ago the lock was last written
    bool held;   // an owner has it open under flock, as QLockFile does from its creation
    bool takenOver;
};
} // namespace

// A save killed between creating its lock and writing its process id into it leaves the lock
// empty; the next save takes it over at once instead of waiting 30 s for it to grow stale. A lock
// that an owner holds stays, whatever it contains.
TEST(IniLock, LockOfAKilledSaveIsTakenOverAndALiveOneIsLeft)
{
    const LeftLock cases[] = {
        {"empty", "", 5, false, true},
        {"unreadable", "x\n", 5, false, true},
        {"empty, just written", "", 0, false, true},
        {"empty, held", "", 5, true, false},
        {"unreadable, held", "x\n", 5, true, false},
    };
    for (const LeftLock& c : cases)
    {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/Config.ini");
        const QString lockPath = path + QStringLiteral(".lock");
        ASSERT_TRUE(WriteFile(path, "[Login]\nUser=admin\n"));
        ASSERT_TRUE(WriteFile(lockPath, c.text));
        {
            QFile lock(lockPath);
            ASSERT_TRUE(lock.open(QIODevice::ReadWrite));
            ASSERT_TRUE(lock.setFileTime(QDateTime::currentDateTime().addSecs(-c.ageSecs),
                                         QFileDevice::FileModificationTime));
        }
        const int owner = ::open(QFile::encodeName(lockPath).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(owner, 0);
        if (c.held)
            ASSERT_EQ(::flock(owner, LOCK_EX | LOCK_NB), 0);
        auto ini = IniFile::Open(path);
        EXPECT_EQ(QFile::exists(lockPath), !c.takenOver);
        ::close(owner);
        if (c.takenOver)
        {
            ini->setValue(QStringLiteral("Login/User"), QStringLiteral("guest"));
            EXPECT_TRUE(IniFile::Finish(*ini, true));
            EXPECT_TRUE(ReadFile(path).contains("User=guest"));
            EXPECT_FALSE(QFile::exists(lockPath));
        }
    }

    // A lock of a live QLockFile names its owner and stays.
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/Config.ini");
    QLockFile live(path + QStringLiteral(".lock"));
    ASSERT_TRUE(live.tryLock(0));
    auto ini = IniFile::Open(path);
    EXPECT_TRUE(QFile::exists(path + QStringLiteral(".lock")));
    EXPECT_TRUE(live.isLocked());
}

TEST_F(BadStoredFilesTest, SavingKeepsOneSpellingOfTheNatGroupAndSwitchesAsNumbers)
{
    loginAdmin();
    dc->Settings().Basic.AutoLogin = false;
    ASSERT_TRUE(dc->SaveConfig());
    const QByteArray text = ReadFile(file("Config.ini"));
    EXPECT_FALSE(text.contains("[Pelora]")) << text.constData();
    EXPECT_EQ(text.count("[pelora]"), 1);
    EXPECT_TRUE(text.contains("AutoLogin=0")) << text.constData();
    EXPECT_TRUE(text.contains("AutoStart=0")) << text.constData();
    QSettings global(file("Config.ini"), QSettings::IniFormat);
    EXPECT_EQ(global.value(QStringLiteral("pelora/ServerIP")).toString(), QStringLiteral("nat.example.org"));
    EXPECT_EQ(global.value(QStringLiteral("pelora/type")).toInt(), 5);
}

namespace
{
// A store reader: reads the file at a path, 0 when it did.
struct StoreReader
{
    const char* name;
    std::function<int(const char*)> load;
};

const StoreReader kStoreReaders[] = {
    {"data_xml", [](const char* p) { return XMLDeviceInfo().Load(p); }},
    {"userinfo_xml", [](const char* p) { return XMLUserInfo().Load(p); }},
    {"userlist_xml", [](const char* p) { return CUserListXml().LoadFile(p); }},
    {"alarmlink_xml", [](const char* p) { return CAlarmLinkManager().Load(p); }},
    {"MonitorScheme_xml", [](const char* p) { return XMLMonitorScheme().Load(p); }},
    {"backup_xml", [](const char* p) { return CXmlBackUpManager().Load(p); }},
    {"backupPeriod_xml", [](const char* p) { return CXmlBackupPeriodTimeManager().Load(p); }},
    {"drives_xml", [](const char* p) { return XMLDrivesInfo().Load(p); }},
};

class TextEndingInsideCharacter : public ::testing::TestWithParam<std::tuple<StoreReader, const char*>>
{
};
} // namespace

// Each file's last byte is the lead byte of a multi-byte character inside a name: the parser must
// stop at the end of the bytes read (AddressSanitizer reports any read past them), refuse the file
// and keep it aside.
TEST_P(TextEndingInsideCharacter, IsRefusedWithoutReadingPastTheFile)
{
    const auto& [reader, fixture] = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.path() + QStringLiteral("/store.xml");
    ASSERT_TRUE(QFile::copy(Fixture(QStringLiteral("xml-multibyte-tail/")) + QLatin1String(fixture), path));
    EXPECT_NE(reader.load(path.toUtf8().constData()), 0);
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("store.xml.broken-*")}, QDir::Files).size(), 1);
}

INSTANTIATE_TEST_SUITE_P(StoreReaders, TextEndingInsideCharacter,
                         ::testing::Combine(::testing::ValuesIn(kStoreReaders),
                                            ::testing::Values("preview-1.xml", "preview-2.xml",
                                                              "preview-3.xml")),
                         [](const auto& info)
                         {
                             std::string name =
                                 std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param);
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

namespace
{
// Files larger than any of their kind. The ones near the bound are real text (the head, then blank
// lines); the 2 GiB one is sparse, so that it costs no disk; the link to /dev/zero never ends.
enum class Oversized
{
    AtTheBound,
    PastTheBound,
    TwoGiB,
    LinkToDevZero,
};

std::string OversizedName(Oversized kind)
{
    switch (kind)
    {
    case Oversized::AtTheBound:
        return "AtTheBound";
    case Oversized::PastTheBound:
        return "PastTheBound";
    case Oversized::TwoGiB:
        return "TwoGiB";
    case Oversized::LinkToDevZero:
        break;
    }
    return "LinkToDevZero";
}

void PrintTo(Oversized kind, std::ostream* out)
{
    *out << OversizedName(kind);
}

bool MakeOversized(const QString& path, const QByteArray& head, qint64 bound, Oversized kind)
{
    QFile::remove(path);
    if (kind == Oversized::LinkToDevZero)
        return QFile::link(QStringLiteral("/dev/zero"), path);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(head) != head.size())
        return false;
    if (kind == Oversized::TwoGiB)
        return f.resize(qint64(2) << 30);
    const qint64 size = kind == Oversized::AtTheBound ? bound : bound + 1;
    const QByteArray lines(64 * 1024, '\n');
    while (f.size() < size)
    {
        if (f.write(lines.constData(), qMin<qint64>(lines.size(), size - f.size())) <= 0)
            return false;
    }
    return f.flush();
}

QStringList KeptAside(const QString& path)
{
    const QFileInfo info(path);
    return info.dir().entryList({info.fileName() + QStringLiteral(".broken-*")},
                                QDir::AllEntries | QDir::System);
}

class OversizedStoreFile : public BadStoredFilesTest, public ::testing::WithParamInterface<Oversized>
{
};

class OversizedSettingsFile : public ::testing::TestWithParam<Oversized>
{
};
} // namespace

// The device tree is read in a copy of the test process that must answer within the bound: past
// the bound the file is refused from its size alone, or as soon as the read passes the bound, and
// kept aside; at the bound it loads.
TEST_P(OversizedStoreFile, IsRefusedBeforeItIsReadWholeAndKeptAside)
{
    const QString path = file("admin/data.xml");
    ASSERT_TRUE(MakeOversized(path, ReadFile(path), XmlFile::kMaxFileBytes, GetParam()));
    const std::optional<std::string> devices = BoundedChild::Run(
        [this]
        {
            loginAdmin();
            return std::to_string(dc->DeviceIds().size());
        },
        60000);
    ASSERT_TRUE(devices.has_value()) << "the load did not end";
    const bool within = GetParam() == Oversized::AtTheBound;
    EXPECT_EQ(*devices, within ? "3" : "0");
    EXPECT_EQ(KeptAside(path).size(), within ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Kinds, OversizedStoreFile,
                         ::testing::Values(Oversized::AtTheBound, Oversized::PastTheBound, Oversized::TwoGiB,
                                           Oversized::LinkToDevZero),
                         [](const auto& info) { return OversizedName(info.param); });

TEST_P(OversizedSettingsFile, IsRefusedBeforeItIsReadWholeAndKeptAside)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/Config.ini");
    ASSERT_TRUE(MakeOversized(path, "[Basic]\nTitle=Site\n", OutsideFile::kTextBytes, GetParam()));
    const std::optional<std::string> title = BoundedChild::Run(
        [&path]
        { return IniFile::Open(path)->value(QStringLiteral("Basic/Title")).toString().toStdString(); },
        60000);
    ASSERT_TRUE(title.has_value()) << "the settings file was not opened in time";
    const bool within = GetParam() == Oversized::AtTheBound;
    EXPECT_EQ(*title, within ? "Site" : "");
    EXPECT_EQ(KeptAside(path).size(), within ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Kinds, OversizedSettingsFile,
                         ::testing::Values(Oversized::AtTheBound, Oversized::PastTheBound, Oversized::TwoGiB,
                                           Oversized::LinkToDevZero),
                         [](const auto& info) { return OversizedName(info.param); });

namespace
{
using XmlFileEdits::Outcome;

// A file of the store as the client writes it, how a page writes it back, and a copy of it whose
// reader stops at an entry without an attribute it needs.
struct StoredXmlKind
{
    const char* name;
    const char* file; // in the administrator's folder
    QByteArray text;
    XmlFileEdits::FileShape shape;
    // What a page does once the login has loaded the store: writes back what the store read (the
    // drive list, which the store does not read, is read here).
    std::function<void(CDataCenter*, const QString& path)> save;
    QByteArray stopsEarly; // empty where the reader reads past such an entry
};

QByteArray Declared(const QByteArray& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n" + body;
}

const std::vector<StoredXmlKind>& StoredXmlKinds()
{
    static const std::vector<StoredXmlKind> kinds = {
        {"data_xml",
         "data.xml",
         ReadFile(QStringLiteral(VISTREL_SOURCE_DIR "/demo/User/admin/data.xml")),
         {"DeviceInfo", true},
         [](CDataCenter* dc, const QString&) { dc->SaveDeviceFile(); },
         {}},
        {"userinfo_xml",
         "userinfo.xml",
         ReadFile(Fixture(QStringLiteral("users/admin/userinfo.xml"))),
         {"Userinfo", false},
         [](CDataCenter* dc, const QString&) { dc->SaveUserInfo(false); },
         Declared(
             "<Userinfo UserName=\"admin\" PicturePath=\"\" UserPhone=\"\" UserPassword=\"\" UserID=\"1\" "
             "UserType=\"1\" UserPower=\"0\">\n"
             "    <UserDevice DeviceName=\"Gate camera\" DeviceType=\"2\" DevicePort=\"8000\" ID=\"5\" />\n"
             "    <UserDevice DeviceName=\"Yard\" DeviceIP=\"10.0.0.6\" DeviceType=\"2\" DevicePort=\"80\" "
             "ID=\"6\" />\n</Userinfo>\n")},
        {"userlist_xml",
         "userlist.xml",
         ReadFile(Fixture(QStringLiteral("users/admin/userlist.xml"))),
         {"Userinfo", false},
         [](CDataCenter* dc, const QString&) { dc->SaveUserList(); },
         Declared("<Userinfo>\n    <GlobalID ID=\"4\" />\n    <User UserID=\"1\" UserName=\"admin\" />\n"
                  "    <User UserID=\"2\" />\n    <User UserID=\"3\" UserName=\"Carol\" />\n</Userinfo>\n")},
        {"alarmlink_xml",
         "alarmlink.xml",
         ReadFile(Fixture(QStringLiteral("users/admin/alarmlink.xml"))),
         {"AlarmLink", false},
         [](CDataCenter* dc, const QString&) { dc->SaveAlarmLinks(); },
         Declared("<AlarmLink>\n    <AlarmDevice DevID=\"5\" Channel=\"0\" />\n"
                  "    <AlarmDevice DevID=\"6\" Channel=\"1\" ChannelType=\"0\" />\n</AlarmLink>\n")},
        {"MonitorScheme_xml",
         "MonitorScheme.xml",
         ReadFile(Fixture(QStringLiteral("users/admin/MonitorScheme.xml"))),
         {"MonitorScheme", false},
         [](CDataCenter* dc, const QString&) { dc->MonitorScheme()->Save(); },
         Declared(
             "<MonitorScheme>\n    <Tasks idCreator=\"2\">\n"
             "        <Task id=\"1\" name=\"Day\" windows=\"1\">\n            <Window wndNO=\"1\">\n"
             "                <Channel id=\"5\" no=\"0\" subStream=\"0\" timeSpan=\"10\" />\n"
             "            </Window>\n        </Task>\n"
             "        <Task id=\"2\" name=\"Night\" windows=\"1\" />\n    </Tasks>\n</MonitorScheme>\n")},
        {"backup_xml",
         "backup.xml",
         Declared(
             "<BackupManager>\n    <Maininfo Name=\"Plan\" PacketTime=\"30\" Cover=\"1\" Reservetime=\"5\" "
             "Linkpackettime=\"1\">\n        <Disk Diskid=\"1\" />\n    </Maininfo>\n    <ChannelS>\n"
             "        <Channel DevID=\"5\" ChannelNo=\"0\" Name=\"Channel0\" channeltype=\"2\" />\n"
             "        <Channel DevID=\"5\" ChannelNo=\"1\" Name=\"Channel1\" channeltype=\"2\" />\n"
             "    </ChannelS>\n</BackupManager>\n"),
         {"BackupManager", false},
         [](CDataCenter* dc, const QString&) { dc->GetBackupManager()->Save(); },
         Declared("<BackupManager>\n    <ChannelS>\n        <Channel DevID=\"5\" ChannelNo=\"0\" "
                  "channeltype=\"2\" />\n"
                  "        <Channel DevID=\"5\" ChannelNo=\"1\" Name=\"Channel1\" channeltype=\"2\" />\n"
                  "    </ChannelS>\n</BackupManager>\n")},
        {"backupPeriod_xml",
         "backupPeriod.xml",
         ReadFile(Fixture(QStringLiteral("users/admin/backupPeriod.xml"))),
         {"BackupManager", false},
         [](CDataCenter* dc, const QString&) { dc->GetBackupPeriodManager()->Save(); },
         {}},
        {"drive_list",
         "drives.xml",
         Declared(
             "<DrivesInfo>\n    <Drive FilePath=\"/srv/video\" />\n    <Drive FilePath=\"/mnt/disk2\" />\n"
             "</DrivesInfo>\n"),
         {"DrivesInfo", false},
         [](CDataCenter*, const QString& path)
         {
             XMLDrivesInfo drives;
             drives.Load(path.toUtf8().constData());
             drives.Save(path.toUtf8().constData());
         },
         Declared("<DrivesInfo>\n    <Drive />\n    <Drive FilePath=\"/mnt/disk2\" />\n</DrivesInfo>\n")},
    };
    return kinds;
}

// One kind of file with one edit made on it, and what must become of it.
struct StoredXmlCase
{
    const StoredXmlKind* kind;
    QByteArray edited;
    Outcome outcome;
    std::string name;
};

std::vector<StoredXmlCase> StoredXmlCases()
{
    std::vector<StoredXmlCase> cases;
    for (const StoredXmlKind& kind : StoredXmlKinds())
    {
        const auto named = [&kind](const char* edit)
        {
            std::string name = std::string(kind.name) + "_" + edit;
            for (char& c : name)
                if (!std::isalnum(static_cast<unsigned char>(c)))
                    c = '_';
            return name;
        };
        for (const XmlFileEdits::Edit& edit : XmlFileEdits::Edits())
        {
            const Outcome outcome = XmlFileEdits::OutcomeOf(edit, kind.shape);
            if (outcome != Outcome::DoesNotApply)
                cases.push_back({&kind, edit.make(kind.text, kind.shape), outcome, named(edit.name)});
        }
        if (!kind.stopsEarly.isEmpty())
            cases.push_back(
                {&kind, kind.stopsEarly, Outcome::KeptAside, named("entry without its attribute")});
    }
    return cases;
}

void PrintTo(const StoredXmlCase& c, std::ostream* out)
{
    *out << c.name;
}

class StoredXmlFileEdits : public BadStoredFilesTest, public ::testing::WithParamInterface<StoredXmlCase>
{
};
} // namespace

// A store file of legal XML the reader must skip over (a document type with its internal subset,
// comments, instructions) is read whole, and a login and a save keep every element it held; one
// read as less than it holds (cut short, text or an element past the root, a root of another name,
// bytes past a NUL, an entry the reader cannot read past) is kept aside as it was, and told once,
// before a save can replace it.
TEST_P(StoredXmlFileEdits, IsReadWholeOrKeptAsideBeforeASave)
{
    const StoredXmlCase& c = GetParam();
    const QString path = file("admin/") + QLatin1String(c.kind->file);
    ASSERT_TRUE(WriteFile(path, c.edited));
    KeptAsideFiles::TakeUntold(); // what earlier cases kept aside
    ASSERT_TRUE(dc->SetCurrentUser(QStringLiteral("admin")));
    dc->LoadAll();
    c.kind->save(dc, path);
    EXPECT_EQ(XmlFileEdits::Verdict(path, c.kind->text, c.edited, c.outcome), QString());
}

INSTANTIATE_TEST_SUITE_P(StoreFiles, StoredXmlFileEdits, ::testing::ValuesIn(StoredXmlCases()),
                         [](const auto& info) { return info.param.name; });

namespace
{
// A name as a hand or another program may have written it: references to entities no reader of the
// client expands, declared by the file or not, a bare '&', and one of XML's own references.
const QByteArray kNameWritten = "Name&a;X &unknown; &#38; T & R&D";
// What the file holds there, as the operator sees it and any XML reader reads the save.
const QByteArray kNameRead = "Name&a;X &unknown; & T & R&D";
// The same file as XML would have it: what a save of it must hold, read by Qt's reader.
const QByteArray kNameEscaped = "Name&amp;a;X &amp;unknown; &#38; T &amp; R&amp;D";

// A file of the store with the name in one of its texts (`@` marks its place), the save the client
// makes of it, and the name as the store then holds it.
struct AmpersandKind
{
    const char* name;
    const char* file; // in the administrator's folder
    QByteArray text;
    std::function<void(CDataCenter*, const QString& path)> save;
    std::function<QByteArray(CDataCenter*)> held;
    QByteArray saved = {}; // what the save holds, `@` the name; empty: the text as it was
};

const std::vector<AmpersandKind>& AmpersandKinds()
{
    static const std::vector<AmpersandKind> kinds = {
        {"data_xml_at_any_quit", "data.xml",
         Declared("<GlobalID ID=\"3\" />\n<OrgInfo>\n    <Org ID=\"1\" OrgID=\"0\" OrgName=\"Site\" />\n"
                  "</OrgInfo>\n<DeviceInfo>\n    <Device ID=\"2\" bIp=\"0\" MAC=\"\" DevName=\"@\" "
                  "Adress=\"10.0.0.2\" Port=\"8000\" UserName=\"admin\" PassWord=\"\" TotalChannel=\"4\" "
                  "DigitChannel=\"0\" AlarmChannel=\"0\" DevFac=\"1\" DevType=\"2\" OrgID=\"1\" />\n"
                  "</DeviceInfo>\n"),
         [](CDataCenter* dc, const QString&) { dc->SaveDeviceFile(); },
         [](CDataCenter* dc)
         {
             DEVICE_INFO* dev = dc->GetDevice(2);
             const QByteArray name = dev ? QByteArray(dev->DevName) : QByteArray("(no device)");
             if (dev)
                 dev->Release();
             return name;
         }},
        {"userlist_xml_with_a_user_added", "userlist.xml",
         Declared("<Userinfo>\n    <GlobalID ID=\"3\" />\n    <User UserID=\"1\" UserName=\"admin\" />\n"
                  "    <User UserID=\"2\" UserName=\"@\" />\n</Userinfo>\n"),
         [](CDataCenter* dc, const QString&)
         {
             UserListEntry eve;
             qstrncpy(eve.UserName, "eve", sizeof eve.UserName);
             dc->UserBlock()->AddUser(eve);
             dc->SaveUserList();
         },
         [](CDataCenter* dc)
         {
             UserListEntry user;
             return dc->UserBlock()->GetUser(2, user) == 0 ? QByteArray(user.UserName)
                                                           : QByteArray("(no user)");
         },
         Declared("<Userinfo>\n    <GlobalID ID=\"4\" />\n    <User UserID=\"1\" UserName=\"admin\" />\n"
                  "    <User UserID=\"2\" UserName=\"@\" />\n    <User UserID=\"3\" UserName=\"eve\" />\n"
                  "</Userinfo>\n")},
        {"MonitorScheme_xml_task_name", "MonitorScheme.xml",
         Declared("<MonitorScheme>\n    <Tasks idCreator=\"1\">\n"
                  "        <Task id=\"1\" name=\"@\" windows=\"1\" />\n    </Tasks>\n</MonitorScheme>\n"),
         [](CDataCenter* dc, const QString&) { dc->MonitorScheme()->Save(); },
         [](CDataCenter* dc)
         {
             const XMLTask* task = dc->MonitorScheme()->GetTaskByName(kNameRead.constData());
             return task ? QByteArray(task->GetName()) : QByteArray("(no task of that name)");
         }},
        {"backup_xml_plan_name", "backup.xml",
         Declared("<BackupManager>\n    <Maininfo Name=\"@\" PacketTime=\"30\" Cover=\"1\" Reservetime=\"5\" "
                  "Linkpackettime=\"1\" />\n</BackupManager>\n"),
         [](CDataCenter* dc, const QString&) { dc->GetBackupManager()->Save(); },
         [](CDataCenter* dc) { return QByteArray(dc->GetBackupManager()->GetName()); }},
    };
    return kinds;
}

struct AmpersandCase
{
    const AmpersandKind* kind;
    bool documentType; // the file declares the entity "a" in a document type of its own
    std::string name;
};

void PrintTo(const AmpersandCase& c, std::ostream* out)
{
    *out << c.name;
}

std::vector<AmpersandCase> AmpersandCases()
{
    std::vector<AmpersandCase> cases;
    for (const AmpersandKind& kind : AmpersandKinds())
    {
        cases.push_back({&kind, false, std::string(kind.name)});
        cases.push_back({&kind, true, std::string(kind.name) + "_declaring_the_entity"});
    }
    return cases;
}

class StoredNameWithAmpersands : public BadStoredFilesTest,
                                 public ::testing::WithParamInterface<AmpersandCase>
{
};
} // namespace

// A name that holds a '&' beginning none of XML's own references keeps it: the store holds the name as
// the file has it, and the save writes it so that Qt's XML reader reads the same name back, whether or
// not the file declares the entity (no entity is ever expanded). Nothing is kept aside.
TEST_P(StoredNameWithAmpersands, KeepsEveryAmpersandThroughALoadAndASave)
{
    const AmpersandCase& c = GetParam();
    const QString path = file("admin/") + QLatin1String(c.kind->file);
    QByteArray planted = QByteArray(c.kind->text).replace('@', kNameWritten);
    if (c.documentType)
        planted.insert(planted.indexOf("?>") + 2, "\n<!DOCTYPE x [\n<!ENTITY a \"b\">\n]>");
    ASSERT_TRUE(WriteFile(path, planted));
    KeptAsideFiles::TakeUntold();
    loginAdmin();
    EXPECT_EQ(c.kind->held(dc), kNameRead);
    c.kind->save(dc, path);
    const QByteArray saved = c.kind->saved.isEmpty() ? c.kind->text : c.kind->saved;
    EXPECT_EQ(XmlFileEdits::Missing(QByteArray(saved).replace('@', kNameEscaped), ReadFile(path))
                  .join(QStringLiteral("; "))
                  .toStdString(),
              "");
    EXPECT_TRUE(XmlFileEdits::KeptAside(path).isEmpty());
    EXPECT_TRUE(KeptAsideFiles::TakeUntold().isEmpty());
    // Read again as the next start reads it: the same name.
    CDataCenter::ReleaseInstance();
    dc = CDataCenter::GetInstance();
    dc->SetUserRoot(m_dir.path());
    loginAdmin();
    EXPECT_EQ(c.kind->held(dc), kNameRead);
}

INSTANTIATE_TEST_SUITE_P(StoreFiles, StoredNameWithAmpersands, ::testing::ValuesIn(AmpersandCases()),
                         [](const auto& info) { return info.param.name; });

// A character reference that is none of XML's (no digits, digits after another '#' or 'x', a capital
// 'X', no ';', or one that names no character: 0, a surrogate, past U+10FFFF) would read as a NUL that
// ends the name, as nothing, as bytes that are no UTF-8, as a character the file does not hold, or
// would refuse the whole file: it is read as the text it is. XML's own are read as their characters.
TEST(XmlText, CharacterReferenceThatIsNoneIsReadAsText)
{
    TiXmlDocument doc;
    for (const char* reference : {"&#0;", "&#;", "&#x;", "&#xD800;", "&#x110000;", "&#99999999999999999999;",
                                  "&##10;", "&#a#10;", "&#xzz x41;", "&#X41;", "&#12 w;", "&#x"})
    {
        SCOPED_TRACE(reference);
        ASSERT_TRUE(XmlFile::Parse(doc, QByteArray("<a n=\"A") + reference + "B\" />", XmlFile::kDeviceTree));
        EXPECT_EQ(QByteArray(doc.RootElement()->Attribute("n")), QByteArray("A") + reference + "B");
    }
    const std::pair<const char*, QByteArray> characters[] = {{"&#65;", "A"},
                                                             {"&#x41;", "A"},
                                                             {"&#x10FFFF;", "\xF4\x8F\xBF\xBF"},
                                                             {"&#x9;", "\t"},
                                                             {"&#x1;", "\x01"}};
    for (const auto& [reference, character] : characters)
    {
        SCOPED_TRACE(reference);
        ASSERT_TRUE(XmlFile::Parse(doc, QByteArray("<a n=\"A") + reference + "B\" />", XmlFile::kDeviceTree));
        EXPECT_EQ(QByteArray(doc.RootElement()->Attribute("n")), "A" + character + "B");
    }
}

// The parser passes over a byte-order mark wherever it passes over white space: past the start of
// the text it is a character of a name or a text, which would be dropped, and the file is refused.
TEST(XmlText, AByteOrderMarkPastTheStartIsRefused)
{
    TiXmlDocument doc;
    EXPECT_TRUE(XmlFile::Parse(doc, "\xEF\xBB\xBF<a b=\"1\" />", XmlFile::kDeviceTree));
    EXPECT_FALSE(XmlFile::Parse(doc,
                                "<a \xEF\xBB\xBF"
                                "b=\"1\" />",
                                XmlFile::kDeviceTree));
    EXPECT_FALSE(
        XmlFile::Parse(doc, "<?xml version=\"1.0\" ?>\xEF\xBB\xBF<a b=\"1\" />", XmlFile::kDeviceTree));
    EXPECT_FALSE(XmlFile::Parse(doc, "<a>\xEF\xBB\xBFtext</a>", XmlFile::kDeviceTree));
}
