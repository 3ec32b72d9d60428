// Store files that are small on disk but dense in what the parser would build of them: millions of
// four-byte elements, or one element of endless attributes. Each kind is refused before its
// document is built, within a small part of the memory the document would take, and kept aside.
#include "CAlarmLinkManager.h"
#include "CDataCenter.h"
#include "CUserListXml.h"
#include "CXmlBackUpManager.h"
#include "CXmlBackupPeriodTimeManager.h"
#include "DataTestUtil.h"
#include "XMLDeviceInfo.h"
#include "XMLDrivesInfo.h"
#include "XMLMonitorScheme.h"
#include "XMLUserInfo.h"
#include "XmlFile.h"
#include "core/KeptAsideFiles.h"
#include "tests/common/MemoryBoundedChild.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

using namespace DataTest;

namespace
{
// A refusal reads the file and scans it once; the document it would have built takes gigabytes.
constexpr long long kRefusalKiB = 256 * 1024;
// A copy past this is killed: the reader is building the document.
constexpr long long kKillKiB = 768 * 1024;
constexpr int kChildTimeoutMs = 180000;

QByteArray EmptyElements(qint64 bytes)
{
    return QByteArray("<J/>").repeated(qsizetype(bytes / 4));
}

// One element of as many attributes as fit in the bytes.
QByteArray WideElement(qint64 bytes)
{
    QByteArray text = "<Userinfo";
    for (int i = 0; text.size() + 16 < bytes; ++i)
        text += " a" + QByteArray::number(i) + "=\"\"";
    return text + "/>";
}

// Texts that the parser reads differently from a plain look at their markup: each hides what follows
// its first line from a reader that takes quotes, comments or end tags at face value.
// A declaration whose version, quoted, holds a '>' and an opening quote of the other kind.
const QByteArray kQuotedDeclaration = "<?xml version=\"><a x='\" ?>\n";

QByteArray RepeatedUpTo(const QByteArray& head, const QByteArray& unit, qint64 bytes)
{
    return head + unit.repeated(qsizetype((bytes - head.size()) / unit.size()));
}

// The fixture's own device tree, then end tags outside every element: the parser makes a node of each.
QByteArray DeviceTreeThenEndTags(qint64 bytes)
{
    return RepeatedUpTo(ReadFile(Fixture(QStringLiteral("users/admin/data.xml"))), "</>", bytes);
}

QByteArray NestedBehindTheDeclaration(int levels)
{
    return kQuotedDeclaration + QByteArray("<a>").repeated(levels);
}

QStringList KeptAside(const QString& path)
{
    const QFileInfo info(path);
    return info.dir().entryList({info.fileName() + QStringLiteral(".broken-*")}, QDir::Files);
}

struct DenseCase
{
    const char* name;
    const char* file; // below the user folder "admin"
    std::function<QByteArray()> content;
    // Loads the file through its reader; the text of what the reader answered.
    std::function<std::string(const QByteArray& path)> load;
    std::string answer; // what the reader answers once the file is refused
};

void PrintTo(const DenseCase& c, std::ostream* out)
{
    *out << c.name;
}

std::string LoadDeviceTreeAtLogin(const QByteArray&)
{
    CDataCenter* dc = CDataCenter::GetInstance();
    dc->SetCurrentUser(QStringLiteral("admin"));
    dc->LoadAll();
    return std::to_string(dc->DeviceIds().size());
}

constexpr char kPassword[] = "s3cret";

// The login as the login dialog makes it: the password checked against the user's own file, then
// everything the user owns loaded. Its text: the check's answer, the devices loaded, how many times
// the file is on the record of files kept aside, and whether the thread then runs its events.
std::string LogIn(const QByteArray& path)
{
    CDataCenter* dc = CDataCenter::GetInstance();
    const int check = dc->CheckLogin(QStringLiteral("admin"), QLatin1String(kPassword));
    std::string answer = "login " + std::to_string(check);
    if (check == CDataCenter::LoginOk && dc->SetCurrentUser(QStringLiteral("admin")))
    {
        dc->LoadAll();
        answer += ", devices " + std::to_string(dc->DeviceIds().size());
    }
    int told = 0;
    for (const KeptAsideFiles::Entry& entry : KeptAsideFiles::TakeUntold())
        told += entry.path == QString::fromUtf8(path) ? 1 : 0;
    answer += ", kept " + std::to_string(told);
    int argc = 1;
    char name[] = "login";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QTimer::singleShot(0, &app, [] { QCoreApplication::exit(7); });
    QTimer::singleShot(10000, &app, [] { QCoreApplication::exit(1); });
    answer += QCoreApplication::exec() == 7 ? ", events run" : ", events held";
    dc->UnloadAll();
    return answer;
}

template <typename Reader> std::string LoadWith(const QByteArray& path)
{
    Reader reader;
    return std::to_string(reader.Load(path.constData()));
}

std::string LoadUserList(const QByteArray& path)
{
    CUserListXml list;
    return std::to_string(list.LoadFile(path.constData()));
}

std::string LoadStoragePlans(const QByteArray& path)
{
    CXmlBackUpManager plans;
    return std::to_string(plans.Load(path.constData()));
}

std::string LoadStoragePeriods(const QByteArray& path)
{
    CXmlBackupPeriodTimeManager periods;
    return std::to_string(periods.Load(path.constData()));
}

const std::string kUnreadable = std::to_string(XmlFile::kFileError);

class DenseStoredFile : public ::testing::TestWithParam<DenseCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(CopyTree(Fixture(QStringLiteral("users")), m_dir.path()));
        ASSERT_TRUE(
            SetPassword(m_dir.path() + QStringLiteral("/admin/userinfo.xml"), QLatin1String(kPassword)));
        CDataCenter::GetInstance()->SetUserRoot(m_dir.path());
    }
    void TearDown() override { CDataCenter::ReleaseInstance(); }

    QTemporaryDir m_dir;
};
} // namespace

// The reader runs in a copy of the test process whose memory is watched: the dense file is refused
// within a fraction of what its document takes, kept aside as it was, and the reader answers as for
// a file that does not parse (a login without devices, or no login for an unreadable user file).
TEST_P(DenseStoredFile, IsRefusedWithoutBuildingItsDocumentAndKeptAside)
{
    const DenseCase& c = GetParam();
    const QString path = m_dir.path() + QStringLiteral("/admin/") + QLatin1String(c.file);
    const QByteArray content = c.content();
    ASSERT_TRUE(WriteFile(path, content));
    const QByteArray utf8 = path.toUtf8();
    const MemoryBoundedChild::Result run =
        MemoryBoundedChild::Run([&] { return c.load(utf8); }, kKillKiB, kChildTimeoutMs);
    ASSERT_FALSE(run.overLimit) << "the reader built the document: " << run.peakAddedKiB / 1024 << " MiB";
    ASSERT_TRUE(run.answer.has_value()) << "the reader did not answer";
    EXPECT_LE(run.peakAddedKiB, kRefusalKiB);
    EXPECT_EQ(*run.answer, c.answer);
    const QStringList keptAside = KeptAside(path);
    ASSERT_EQ(keptAside.size(), 1);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(ReadFile(QFileInfo(path).dir().filePath(keptAside.first())) == content);
}

namespace
{
// What the login answers when it refuses one of the user's files: the device tree (no devices),
// the user card (no login) or a file beside them (the fixture's devices).
const std::string kNoDevices = "login 0, devices 0, kept 1, events run";
const std::string kFixtureDevices = "login 0, devices 3, kept 1, events run";
const std::string kNoLogin = "login " + std::to_string(CDataCenter::LoginUnreadable) + ", kept 1, events run";
} // namespace

INSTANTIATE_TEST_SUITE_P(
    Kinds, DenseStoredFile,
    ::testing::Values(
        DenseCase{"DeviceTreeOf63MiB", "data.xml", [] { return EmptyElements(qint64(63) << 20); },
                  LoadDeviceTreeAtLogin, "0"},
        DenseCase{"UserCardOf63MiB", "userinfo.xml", [] { return EmptyElements(qint64(63) << 20); },
                  LoadWith<XMLUserInfo>, kUnreadable},
        DenseCase{"UserCardAtItsBytes", "userinfo.xml",
                  [] { return EmptyElements(XmlFile::kUserCard.maxBytes); }, LoadWith<XMLUserInfo>,
                  kUnreadable},
        DenseCase{"UserListAtItsBytes", "userlist.xml",
                  [] { return EmptyElements(XmlFile::kUserList.maxBytes); }, LoadUserList, kUnreadable},
        DenseCase{"UserListOfOneWideElement", "userlist.xml",
                  [] { return WideElement(XmlFile::kUserList.maxBytes); }, LoadUserList, kUnreadable},
        DenseCase{"MonitorPlansAtTheirBytes", "MonitorScheme.xml",
                  [] { return EmptyElements(XmlFile::kMonitorPlans.maxBytes); }, LoadWith<XMLMonitorScheme>,
                  kUnreadable},
        DenseCase{"StoragePlansAtTheirBytes", "backup.xml",
                  [] { return EmptyElements(XmlFile::kStoragePlans.maxBytes); }, LoadStoragePlans,
                  kUnreadable},
        DenseCase{"StoragePeriodsAtTheirBytes", "backupPeriod.xml",
                  [] { return EmptyElements(XmlFile::kStoragePlans.maxBytes); }, LoadStoragePeriods,
                  kUnreadable},
        DenseCase{"AlarmLinksAtTheirBytes", "alarmlink.xml",
                  [] { return EmptyElements(XmlFile::kAlarmLinks.maxBytes); }, LoadWith<CAlarmLinkManager>,
                  kUnreadable},
        DenseCase{"DriveListAtItsBytes", "drives.xml",
                  [] { return EmptyElements(XmlFile::kDriveList.maxBytes); }, LoadWith<XMLDrivesInfo>,
                  kUnreadable},
        DenseCase{"DeviceTreeWithEndTagsAfterItsRoot", "data.xml",
                  [] { return DeviceTreeThenEndTags(qint64(63) << 20); }, LogIn, kNoDevices},
        DenseCase{"DeviceTreeBehindAQuotedGreaterThan", "data.xml",
                  [] { return RepeatedUpTo(kQuotedDeclaration, "<J/>", qint64(63) << 20); }, LogIn,
                  kNoDevices},
        DenseCase{"DeviceTreeNestedBehindADeclaration", "data.xml",
                  [] { return NestedBehindTheDeclaration(300000); }, LogIn, kNoDevices},
        DenseCase{"UserCardNestedBehindADeclaration", "userinfo.xml",
                  [] { return NestedBehindTheDeclaration(40000); }, LogIn, kNoLogin},
        DenseCase{"MonitorPlansNestedBehindADeclaration", "MonitorScheme.xml",
                  [] { return NestedBehindTheDeclaration(40000); }, LogIn, kFixtureDevices},
        DenseCase{"StoragePlansNestedBehindADeclaration", "backup.xml",
                  [] { return NestedBehindTheDeclaration(40000); }, LogIn, kFixtureDevices},
        DenseCase{"UserCardOfOneWideElementBehindADeclaration", "userinfo.xml",
                  [] { return kQuotedDeclaration + WideElement(qint64(1) << 20); }, LogIn, kNoLogin},
        DenseCase{"DeviceTreeWithACharacterReferenceOverAComment", "data.xml",
                  [] { return RepeatedUpTo("<Root>&#<!--&#1;", "<J/>", qint64(63) << 20); }, LogIn,
                  kNoDevices},
        DenseCase{"DeviceTreeWithALeadByteOverAComment", "data.xml",
                  [] { return RepeatedUpTo("<Root>\xF0<!--", "<J/>", qint64(63) << 20); }, LogIn, kNoDevices},
        DenseCase{"MonitorPlansWithAQuoteOutOfStep", "MonitorScheme.xml",
                  [] { return RepeatedUpTo("<r a=\"&#\"&#1;\">", "<J/>", XmlFile::kMonitorPlans.maxBytes); },
                  LogIn, kFixtureDevices}),
    [](const auto& info) { return std::string(info.param.name); });

namespace
{
struct KindBounds
{
    const char* name;
    XmlFile::Bounds bounds;
};

void PrintTo(const KindBounds& k, std::ostream* out)
{
    *out << k.name;
}

// A root holding empty elements: exactly `nodes` nodes.
QByteArray NodesText(qint64 nodes)
{
    return "<R>" + EmptyElements((nodes - 1) * 4) + "</R>";
}

class StoreKindBounds : public ::testing::TestWithParam<KindBounds>
{
};
} // namespace

TEST_P(StoreKindBounds, TextJustWithinItsBoundsPassesAndJustPastIsRefused)
{
    const XmlFile::Bounds& bounds = GetParam().bounds;
    EXPECT_TRUE(XmlFile::Within(NodesText(bounds.maxNodes), bounds));
    EXPECT_FALSE(XmlFile::Within(NodesText(bounds.maxNodes + 1), bounds));
    QByteArray spaced = "<R/>";
    spaced.append(QByteArray(bounds.maxBytes - spaced.size(), ' '));
    EXPECT_TRUE(XmlFile::Within(spaced, bounds));
    EXPECT_FALSE(XmlFile::Within(spaced + ' ', bounds));
}

INSTANTIATE_TEST_SUITE_P(Kinds, StoreKindBounds,
                         ::testing::Values(KindBounds{"DeviceTree", XmlFile::kDeviceTree},
                                           KindBounds{"UserCard", XmlFile::kUserCard},
                                           KindBounds{"UserList", XmlFile::kUserList},
                                           KindBounds{"MonitorPlans", XmlFile::kMonitorPlans},
                                           KindBounds{"StoragePlans", XmlFile::kStoragePlans},
                                           KindBounds{"AlarmLinks", XmlFile::kAlarmLinks},
                                           KindBounds{"DriveList", XmlFile::kDriveList}),
                         [](const auto& info) { return std::string(info.param.name); });

// The largest tree the store is measured with, each device with a channel in a video group, stays
// within the device tree's bounds.
TEST(DenseStoredFiles, TreeOfOneHundredThousandDevicesIsWithinItsBounds)
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<GlobalID ID=\"100101\" />\n<OrgInfo>"
                      "<Org ID=\"1\" OrgID=\"0\" OrgName=\"Site\" OrgType=\"0\" /></OrgInfo>\n<DeviceInfo>\n";
    for (int i = 0; i < 100000; ++i)
    {
        const QByteArray n = QByteArray::number(i + 2);
        text += "    <Device ID=\"" + n + "\" bIp=\"0\" MAC=\"00:11:22:33:44:55\" DevName=\"Recorder " + n +
                "\" Adress=\"10.1." + QByteArray::number(i / 250) + "." + QByteArray::number(i % 250) +
                "\" Port=\"37777\" UserName=\"admin\" PassWord=\"secret-" + n +
                "\" TotalChannel=\"16\" DigitChannel=\"0\" AlarmChannel=\"4\" DevFac=\"1\" DevType=\"2\" "
                "OrgID=\"1\" />\n";
        text += "    <Video ID=\"" + n + "\" ChannelNo=\"0\" OrgID=\"1\" />\n";
    }
    text += "</DeviceInfo>\n";
    const XmlFile::Shape shape = XmlFile::Measure(text);
    EXPECT_EQ(shape.nodes, 1900000 + 10);
    EXPECT_LT(text.size(), XmlFile::kDeviceTree.maxBytes / 2);
    EXPECT_TRUE(XmlFile::Within(text, XmlFile::kDeviceTree));
}

// The user list through its reader: a list of exactly as many nodes as the kind holds loads, one node
// more is kept aside unread.
TEST(DenseStoredFiles, UserListJustWithinItsNodesLoadsAndJustPastIsKeptAside)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/userlist.xml");
    const qint64 users = (XmlFile::kUserList.maxNodes - 3) / 3;
    QByteArray text = "<Userinfo><GlobalID ID=\"" + QByteArray::number(users + 1) + "\" />";
    for (qint64 i = 1; i <= users; ++i)
        text +=
            "<User UserID=\"" + QByteArray::number(i) + "\" UserName=\"u" + QByteArray::number(i) + "\" />";
    // Filled up to the bound with empty elements after the users.
    const qint64 filler = XmlFile::kUserList.maxNodes - 3 - users * 3;
    text += EmptyElements(filler * 4) + "</Userinfo>";
    ASSERT_EQ(XmlFile::Measure(text).nodes, XmlFile::kUserList.maxNodes);
    ASSERT_TRUE(WriteFile(path, text));
    CUserListXml list;
    ASSERT_EQ(list.LoadFile(path.toUtf8().constData()), 0);
    UserListEntry last;
    EXPECT_EQ(list.GetUser(qint32(users), last), 0);
    EXPECT_TRUE(KeptAside(path).isEmpty());

    text.insert(text.size() - int(sizeof "</Userinfo>") + 1, "<J/>");
    ASSERT_TRUE(WriteFile(path, text));
    CUserListXml refused;
    EXPECT_EQ(refused.LoadFile(path.toUtf8().constData()), XmlFile::kFileError);
    EXPECT_EQ(refused.GetUser(1, last), -1);
    EXPECT_EQ(KeptAside(path).size(), 1);
}

TEST(XmlShape, CountsWhatTheParserBuilds)
{
    const XmlFile::Shape shape = XmlFile::Measure("<?xml version=\"1.0\" ?>\n<a b='1' c=\"=\">x<!-- <d/> -->"
                                                  "<![CDATA[<e/>]]><!DOCTYPE f><g h=\"2\"/>\n  </a>\n");
    // The declaration, a with two attributes, the text, the comment, the CDATA, the DOCTYPE, g with
    // one; white space between markup is no node.
    EXPECT_EQ(shape.nodes, 10);
    EXPECT_EQ(shape.depth, 1);
    EXPECT_EQ(shape.attributes, 2);
}

// Markup that is no element is read by the parser up to the next '>' whether or not a quote comes
// first: a quote there must not hide the elements that follow from the count or the nesting.
TEST(XmlShape, QuoteInMarkupThatIsNoElementHidesNothing)
{
    TiXmlDocument doc;
    const QByteArray hidden = "<1 \">" + EmptyElements(4 * 1000) + "\">";
    EXPECT_GE(XmlFile::Measure(hidden).nodes, 1000);
    EXPECT_FALSE(XmlFile::Parse(doc, hidden, XmlFile::Bounds{1 << 20, 500}));

    QByteArray deep = "<1 \">";
    for (int i = 0; i <= XmlFile::kMaxNesting; ++i)
        deep += "<a>";
    EXPECT_FALSE(XmlFile::NestingWithin(deep + "\">"));
    EXPECT_FALSE(XmlFile::Parse(doc, deep + "\">", XmlFile::kDeviceTree));
}

// A text past its kind's nodes is refused from the first node past them: the scan reads no further.
TEST(XmlShape, ScanStopsOneNodePastItsStop)
{
    const QByteArray text = "<R>" + EmptyElements(4 * 1000) + "</R>";
    EXPECT_EQ(XmlFile::Measure(text).nodes, 1001);
    EXPECT_EQ(XmlFile::Measure(text, XmlFile::kMaxNesting, 1001).nodes, 1001);
    EXPECT_EQ(XmlFile::Measure(text, XmlFile::kMaxNesting, 10).nodes, 11);
    EXPECT_TRUE(XmlFile::Within(text, XmlFile::Bounds{1 << 20, 1001}));
    EXPECT_FALSE(XmlFile::Within(text, XmlFile::Bounds{1 << 20, 1000}));
}

// The walk that blanks declarations before any bound is checked goes no deeper than any file may
// nest, as the scan of the bounds after it: such a text is refused, and a walk on to its end would
// hold an entry for every element still open (hundreds of megabytes in a file of the tree's bound).
TEST(XmlShape, BlankingStopsWhereTheTextNestsDeeperThanAnyFile)
{
    const QByteArray deep = "<?note?>" + QByteArray("<a>").repeated(XmlFile::kMaxNesting + 1);
    // Walked to the end, the declaration without its end would be found.
    QByteArray text = deep + "<!DOCTYPE x [";
    EXPECT_TRUE(XmlFile::BlankDeclarations(text));
    EXPECT_TRUE(text.startsWith(QByteArray(8, ' ')));
    TiXmlDocument doc;
    EXPECT_FALSE(XmlFile::Parse(doc, deep + "<!DOCTYPE x [", XmlFile::kDeviceTree));
}

TEST(XmlShape, ElementOfMoreAttributesThanAnyFileHoldsIsRefused)
{
    TiXmlDocument doc;
    auto element = [](int attributes)
    {
        QByteArray text = "<a";
        for (int i = 0; i < attributes; ++i)
            text += " n" + QByteArray::number(i) + "=\"" + QByteArray::number(i) + "\"";
        return text + "/>";
    };
    EXPECT_TRUE(XmlFile::Parse(doc, element(XmlFile::kMaxAttributes), XmlFile::kDriveList));
    EXPECT_FALSE(XmlFile::Parse(doc, element(XmlFile::kMaxAttributes + 1), XmlFile::kDriveList));
}

// The parser reads a text up to its first NUL, as the scan does: a file whose tail a crash left as
// zeros loads as it was written, and no character can step over a NUL into bytes the scan never saw.
TEST(XmlShape, TextEndsAtItsFirstNul)
{
    TiXmlDocument doc;
    ASSERT_TRUE(XmlFile::Parse(doc, "<a x=\"1\"/>" + QByteArray(4096, '\0'), XmlFile::kDriveList));
    EXPECT_STREQ(doc.RootElement()->Attribute("x"), "1");
    const QByteArray stepped = QByteArray("<r>\xEF\0<J/></r>", 13);
    EXPECT_EQ(XmlFile::TextLength(stepped), 4);
    EXPECT_FALSE(XmlFile::Parse(doc, stepped, XmlFile::kDriveList));
}
