// Login check, loading after login for the administrator and for another user, the user files
// and the settings files.
#include "CAlarmLinkManager.h"
#include "CDataCenter.h"
#include "CUserListXml.h"
#include "CXmlBackUpManager.h"
#include "DataTestUtil.h"
#include "XMLDeviceInfo.h"
#include "XMLMonitorScheme.h"
#include "XMLUserInfo.h"
#include "XmlFile.h"
#include "core/LeftOutEntries.h"
#include "tests/common/BoundedChild.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>

#include <sys/stat.h>
#include <unistd.h>

using namespace DataTest;

namespace
{
// Each test gets its own copy of the fixture folder "users" and drives the CDataCenter singleton
// on it, so a test may delete or rewrite user files without touching the source tree or another
// test. The usual path is SetUp, then login() for one user or several in turn, then questions to
// dc or a look at the files it wrote.
class LoginLoadTest : public ::testing::Test
{
protected:
    // The files are put in place and given their passwords before SetUserRoot points the store at
    // them. The steps are ASSERTs because a test on a half-copied folder would report misleading
    // failures; gtest skips the test body after a fatal failure here.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(CopyTree(Fixture(QStringLiteral("users")), m_dir.path()));
        // The two passwords differ on purpose: the login cases try one user's password on the
        // other, which would prove nothing if both were alike.
        ASSERT_TRUE(SetPassword(file("admin/userinfo.xml"), QStringLiteral("s3cret")));
        ASSERT_TRUE(SetPassword(file("bob/userinfo.xml"), QStringLiteral("bobpw")));
        dc = CDataCenter::GetInstance();
        dc->SetUserRoot(m_dir.path());
    }
    // Runs while m_dir still exists, since gtest destroys the fixture's members only after
    // TearDown. The instance is therefore released before its folder is deleted, and the next
    // SetUp asks for the singleton anew.
    void TearDown() override { CDataCenter::ReleaseInstance(); }
    QString file(const char* relative) const
    {
        return m_dir.path() + QLatin1Char('/') + QLatin1String(relative);
    }
    // Selects the user and then loads, in that order, because LoadAll takes no name and works for
    // the current user. The name check is an EXPECT because gtest's ASSERT macros do not compile
    // in a function that returns a value. The result is the load code; tests that are not about it
    // ignore it.
    int login(const QString& name)
    {
        EXPECT_TRUE(dc->SetCurrentUser(name));
        return dc->LoadAll();
    }

    // Deletes the folder and all that the test wrote when the fixture is destroyed.
    QTemporaryDir m_dir;
    // Borrowed from the singleton; it must not be used once TearDown has released the instance.
    CDataCenter* dc = nullptr;
};

struct LoginCase
{
    // Becomes part of the test's name, so it may hold only letters and digits, and no two cases
    // may share one.
    const char* name;
    QString user;
    QString password;
    int expected;
};

// Takes both bases so that the table cases run on the same copied user folder as the plain tests;
// the class needs WithParamInterface because LoginLoadTest already brings in ::testing::Test.
class CheckLoginTest : public LoginLoadTest, public ::testing::WithParamInterface<LoginCase>
{
};
} // namespace

// CheckLogin is called with no SetCurrentUser and no LoadAll before it, so the answer has to come
// from the files alone. The last check makes sure that asking did not load devices as a side
// effect.
TEST_P(CheckLoginTest, AgainstTheUsersOwnFileBeforeAnyLoad)
{
    ASSERT_TRUE(QDir().mkpath(file("carol")));
    // Well-formed XML with the right root, but without the password and the other attributes of a
    // user record. That tells LoginUnreadable, a file that is there but gives no record, from
    // LoginNoUser.
    ASSERT_TRUE(WriteFile(file("carol/userinfo.xml"), "<Userinfo UserName=\"carol\" />"));
    // A folder written by an addition that never reached the user list.
    ASSERT_TRUE(QDir().mkpath(file("dave")));
    // dave gets a complete record and, on the next line, a password that fits, so nothing but his
    // absence from the user list can turn him away.
    ASSERT_TRUE(QFile::copy(file("bob/userinfo.xml"), file("dave/userinfo.xml")));
    ASSERT_TRUE(SetPassword(file("dave/userinfo.xml"), QStringLiteral("davepw")));
    EXPECT_EQ(dc->CheckLogin(GetParam().user, GetParam().password), GetParam().expected);
    EXPECT_TRUE(dc->DeviceIds().isEmpty());
}

// The cases with a bad name mostly carry a password that is right for some user, so the refusal
// must come from the name. The control character's literal is split in two because a hex escape
// takes every hex digit that follows: "bo\x01b" in one piece would hold the single character 0x1B
// instead of 0x01 and then b. The name of 300 letters is longer than the 255 bytes that common
// file systems allow for one folder name.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckLoginTest,
    ::testing::Values(LoginCase{"Right", "admin", "s3cret", CDataCenter::LoginOk},
                      LoginCase{"NameInOtherCase", "ADMIN", "s3cret", CDataCenter::LoginOk},
                      LoginCase{"WrongPassword", "admin", "S3cret", CDataCenter::LoginBadPassword},
                      LoginCase{"OtherUsersPassword", "bob", "s3cret", CDataCenter::LoginBadPassword},
                      LoginCase{"ListedInOtherCase", "bob", "bobpw", CDataCenter::LoginOk},
                      LoginCase{"UnknownUser", "eve", "x", CDataCenter::LoginNoUser},
                      LoginCase{"FolderNotListed", "dave", "davepw", CDataCenter::LoginNoUser},
                      LoginCase{"UnreadableUserFile", "carol", "x", CDataCenter::LoginUnreadable},
                      LoginCase{"ParentFolder", "../admin", "s3cret", CDataCenter::LoginBadName},
                      LoginCase{"DotDot", "..", "s3cret", CDataCenter::LoginBadName},
                      LoginCase{"Slash", "bob/x", "s3cret", CDataCenter::LoginBadName},
                      LoginCase{"Backslash", "bob\\x", "s3cret", CDataCenter::LoginBadName},
                      LoginCase{"ControlCharacter",
                                QString::fromLatin1("bo\x01"
                                                    "b"),
                                "bobpw", CDataCenter::LoginBadName},
                      LoginCase{"Empty", "", "", CDataCenter::LoginBadName},
                      LoginCase{"TooLong", QString(300, QLatin1Char('a')), "", CDataCenter::LoginBadName}),
    [](const auto& info) { return std::string(info.param.name); });

// SetCurrentUser turns "Admin" into "admin", and the folder is built from the lower-case form,
// which matters on a file system that tells case apart.
TEST_F(LoginLoadTest, UserNamesThatCannotNameAFolderAreRefused)
{
    ASSERT_TRUE(dc->SetCurrentUser(QStringLiteral("Admin")));
    EXPECT_EQ(dc->CurrentUserName(), QStringLiteral("admin"));
    EXPECT_EQ(dc->UserFolder(), m_dir.path() + QStringLiteral("/admin"));
    EXPECT_TRUE(dc->IsAdmin());
    // A refusal must leave the earlier choice alone: the current user is still admin afterwards,
    // not empty and not half changed.
    EXPECT_FALSE(dc->SetCurrentUser(QStringLiteral("../bob")));
    EXPECT_EQ(dc->CurrentUserName(), QStringLiteral("admin"));
}

// The database file is expected directly in the user root, while the device, user and rights data
// come from the administrator's files. The ids are compared as a list, so their order counts too.
TEST_F(LoginLoadTest, AdministratorLoadsEverything)
{
    EXPECT_EQ(login(QStringLiteral("Admin")), CDataCenter::LoadOk);
    EXPECT_TRUE(QFileInfo::exists(file("ProcessInfo.db")));
    EXPECT_EQ(dc->DeviceIds(), (QList<qint32>{5, 6, 7}));
    EXPECT_EQ(dc->UserBlock()->Count(), 2);
    EXPECT_EQ(QString::fromLatin1(dc->CurrentUserInfo()->m_userName), QStringLiteral("admin"));
    EXPECT_EQ(dc->CurrentUserInfo()->DeviceCount(), 1);
    EXPECT_TRUE(dc->HasRight(RightPtzControl));
    EXPECT_FALSE(dc->HasRight(RightDecodeControl)); // follows the administrator's own mask
}

// bob's own file only lists ids. The address and group of device 5 come from the administrator's
// tree, and so does group 4, while the rights are his own: he may use decode control, which the
// administrator's mask in the test above denies.
TEST_F(LoginLoadTest, OtherUserSeesAdministratorDataForListedIdsOnly)
{
    EXPECT_EQ(login(QStringLiteral("bob")), CDataCenter::LoadOk);
    EXPECT_FALSE(dc->IsAdmin());
    EXPECT_EQ(dc->DeviceIds(), (QList<qint32>{5}));
    DEVICE_INFO* five = dc->GetDevice(5);
    // Fatal on purpose, because the next lines read through the pointer.
    ASSERT_NE(five, nullptr);
    EXPECT_STREQ(five->Adress, "192.168.1.10");
    EXPECT_EQ(five->OrgID, 2);
    // GetDevice hands out a reference that the caller has to give back, so each successful call is
    // paired with one Release after the last use of the pointer.
    five->Release();
    GroupInfo g;
    EXPECT_EQ(dc->GetGroup(4, g), 0);
    EXPECT_TRUE(dc->HasRight(RightPlayback));
    EXPECT_TRUE(dc->HasRight(RightDecodeControl));
    EXPECT_FALSE(dc->HasRight(RightMonitorPlan));
    // Id 9 is gone from the administrator's list: it leaves bob's file at the next write.
    ASSERT_EQ(dc->SaveDeviceFile(), 0);
    const QByteArray text = ReadFile(file("bob/data.xml"));
    EXPECT_TRUE(text.contains("<Device ID=\"5\" />"));
    EXPECT_FALSE(text.contains("ID=\"9\""));
}

// An id missing from the administrator's list is dropped from bob's file at a save, but a list
// that is not there says nothing about which ids are gone. Id 9, which the test above sees
// removed, must therefore survive the save here, or one lost file would empty the other users'
// lists.
TEST_F(LoginLoadTest, WithoutAdministratorFileNothingIsPruned)
{
    QDir(file("admin")).removeRecursively();
    login(QStringLiteral("bob"));
    EXPECT_TRUE(dc->DeviceIds().isEmpty());
    GroupInfo g;
    EXPECT_EQ(dc->FirstGroup(g), -1);
    dc->SaveDeviceFile();
    EXPECT_TRUE(ReadFile(file("bob/data.xml")).contains("ID=\"9\""));
}

// The administrator's tree is intact here, so this pins down that a missing list means no devices
// and no groups for the user, not all of them.
TEST_F(LoginLoadTest, OtherUserWithoutOwnFileGetsNothing)
{
    QFile::remove(file("bob/data.xml"));
    login(QStringLiteral("bob"));
    EXPECT_TRUE(dc->DeviceIds().isEmpty());
    GroupInfo g;
    EXPECT_EQ(dc->FirstGroup(g), -1);
}

// Logs in three times on one instance, since a load that only added to what was there would go
// unnoticed in a test with a single login.
TEST_F(LoginLoadTest, EachLoadHoldsOnlyTheUserWhoLoggedIn)
{
    login(QStringLiteral("admin"));
    // Leaves run-time state behind on a device that bob does not have; after his login its status
    // must read 0 again.
    dc->SetDeviceStatus(6, 2);
    login(QStringLiteral("admin"));
    qint32 id = 0;
    QList<Video_Channel> list;
    // Fatal because the size check below would otherwise run on a list that was never filled.
    ASSERT_EQ(dc->FirstVideoGroup(id, list), 0);
    EXPECT_EQ(list.size(), 2); // not loaded twice
    login(QStringLiteral("bob"));
    EXPECT_EQ(dc->DeviceIds(), (QList<qint32>{5}));
    EXPECT_EQ(dc->GetDeviceStatus(6), 0);
    // The record keeps the spelling that stands in bob's file, "Bob", although the login name and
    // the folder are in lower case.
    EXPECT_EQ(QString::fromLatin1(dc->CurrentUserInfo()->m_userName), QStringLiteral("Bob"));
    dc->UnloadAll();
    EXPECT_TRUE(dc->DeviceIds().isEmpty());
}

// A folder under the database's name cannot be opened as a database file. The load code reports
// it, yet the devices are all there, so callers must read LoadLogDatabaseFailed as a loaded store
// without a log and not as a failed login.
TEST_F(LoginLoadTest, LogDatabaseThatDoesNotOpenIsReportedAndLoadingGoesOn)
{
    ASSERT_TRUE(QDir().mkpath(file("ProcessInfo.db"))); // a folder where the file should be
    EXPECT_EQ(login(QStringLiteral("Admin")), CDataCenter::LoadLogDatabaseFailed);
    EXPECT_EQ(dc->DeviceIds(), (QList<qint32>{5, 6, 7}));
    // Still 0 with no database open: a user can be removed although there are no tables to drop.
    EXPECT_EQ(dc->DropUserTables(2), 0);
}

// The hooks stand in for the real database, so the test can choose whether Open succeeds and can
// record which user names reach the other two. They are set before the first login because the
// load is what calls them.
TEST_F(LoginLoadTest, LogDatabaseHooksReplaceTheDatabase)
{
    QStringList calls;
    LogDatabaseHooks hooks;
    // Captured by reference, so changing it later changes what the hook already handed to dc
    // returns at the next load.
    bool opens = true;
    hooks.Open = [&] { return opens; };
    hooks.CreateUserTables = [&](const QString& user) { calls << QStringLiteral("create ") + user; };
    hooks.DropUserTables = [&](const QString& user) { calls << QStringLiteral("drop ") + user; };
    dc->SetLogDatabaseHooks(hooks);
    EXPECT_EQ(login(QStringLiteral("Admin")), CDataCenter::LoadOk);
    opens = false;
    EXPECT_EQ(login(QStringLiteral("Admin")), CDataCenter::LoadLogDatabaseFailed);
    // The second call finds no user 2 any more and returns -1 without reaching the hook, which is
    // why "drop Bob" is expected only once. This also holds after a load whose Open failed.
    EXPECT_EQ(dc->DropUserTables(2), 0);
    EXPECT_EQ(dc->DropUserTables(2), -1);
    // The expected names differ in case: tables are created for the current user's lower-case
    // name, and dropped under "Bob", with its capital.
    EXPECT_EQ(calls, (QStringList{"create admin", "create admin", "drop Bob"}));
}

namespace
{
// What can stand in the place of a user file: none of them is a file that could be read.
enum class Hostile
{
    Fifo,         // an open for reading waits for a writer that never comes
    Folder,       // opens, but reads nothing, and no file can replace it
    DanglingLink, // names nothing: a lock that QLockFile can neither take nor judge stale
};

// The last kind leaves the switch by break, so that each path ends in a return and the switch
// needs no default; compilers can then warn when a new kind is added and not handled. The text
// ends up in test names, so it must stay free of punctuation.
std::string HostileName(Hostile kind)
{
    switch (kind)
    {
    case Hostile::Fifo:
        return "Fifo";
    case Hostile::Folder:
        return "Folder";
    case Hostile::DanglingLink:
        break;
    }
    return "DanglingLink";
}

// gtest finds this by argument-dependent lookup, so it has to stand in the same namespace as
// Hostile. Without it a failure would show the bare value of the kind.
void PrintTo(Hostile kind, std::ostream* out)
{
    *out << HostileName(kind);
}

// Returns true only when the thing really stands at the path. What the fixture had there is
// removed first, because mkfifo and symlink both fail on a name already in use; for a lock file
// there may be nothing to remove, so that result is not checked.
bool MakeHostile(const QString& path, Hostile kind)
{
    QFile::remove(path);
    const QByteArray name = QFile::encodeName(path);
    switch (kind)
    {
    case Hostile::Fifo:
        // Mode 0600 lets the owner read and write, so an open is not simply refused for lack of
        // permission and the waiting behaviour of a pipe is what gets tested.
        return mkfifo(name.constData(), 0600) == 0;
    case Hostile::Folder:
        return QDir().mkpath(path);
    case Hostile::DanglingLink:
        break;
    }
    // A relative target is resolved from the link's own folder, where no folder "nowhere" exists,
    // so the link is there for lstat while opening it finds nothing.
    return symlink("nowhere/nothing", name.constData()) == 0;
}

// The parameter is a path relative to the user root paired with what stands there; Combine below
// crosses 9 paths with 3 kinds into 27 tests.
class HostileUserFileTest : public LoginLoadTest,
                            public ::testing::WithParamInterface<std::tuple<const char*, Hostile>>
{
};
} // namespace

// The whole road of a login (both users' checks, both loads and the saves after them) runs in a
// copy of the test process that must answer within the bound: the file in the way is refused,
// never waited on, and whatever is not a missing file is kept aside so that the next save can
// write a real one.
TEST_P(HostileUserFileTest, LoginRefusesItPromptlyAndKeepsItAside)
{
    const auto [relative, kind] = GetParam();
    const QString name = QString::fromLatin1(relative);
    const QString path = file(relative);
    ASSERT_TRUE(MakeHostile(path, kind));

    // What the child changes in memory does not reach this process, so the three codes come back
    // as one text, such as "0 0 0" if all three codes were 0, and the rest is judged from the
    // files on disk. An empty optional means that no answer came.
    const std::optional<std::string> answer = BoundedChild::Run(
        [this]
        {
            // Both checks come before the loads and saves, since those may move the file aside or
            // write a new one and so change what a check would find.
            const int admin = dc->CheckLogin(QStringLiteral("admin"), QStringLiteral("s3cret"));
            const int bob = dc->CheckLogin(QStringLiteral("bob"), QStringLiteral("bobpw"));
            const int load = login(QStringLiteral("admin"));
            // The saves follow the administrator's load, so a file that was set aside gets its
            // chance to be written anew while its contents are current.
            dc->SaveConfig();
            dc->SaveUserList();
            login(QStringLiteral("bob"));
            dc->SaveConfig();
            dc->UnloadAll();
            return std::to_string(admin) + ' ' + std::to_string(bob) + ' ' + std::to_string(load);
        },
        60000);
    ASSERT_TRUE(answer.has_value()) << "the login did not end";

    const bool userFile = name == QLatin1String("admin/userinfo.xml");
    const bool listFile = name == QLatin1String("admin/userlist.xml");
    const bool database = name == QLatin1String("ProcessInfo.db");
    // Only the administrator's own record affects his result. A dangling link counts as a missing
    // file and gives LoginNoUser; a pipe or a folder is something that is there but cannot be
    // read, and gives LoginUnreadable.
    const int admin = !userFile                       ? CDataCenter::LoginOk
                      : kind == Hostile::DanglingLink ? CDataCenter::LoginNoUser
                                                      : CDataCenter::LoginUnreadable;
    // bob depends on the administrator's list whatever stands in its place, so all three kinds
    // shut him out, while the administrator logs in without a list.
    const int bob = listFile ? CDataCenter::LoginNoUser : CDataCenter::LoginOk;
    // The other files in the way still give LoadOk: the load goes on without them and only the log
    // database has a code of its own here.
    const int load = database ? CDataCenter::LoadLogDatabaseFailed : CDataCenter::LoadOk;
    EXPECT_EQ(*answer, std::to_string(admin) + ' ' + std::to_string(bob) + ' ' + std::to_string(load));

    const bool lock = name.endsWith(QLatin1String(".lock"));
    const QFileInfo folder(path);
    // QDir::System is needed because Qt leaves pipes and dangling links out of a listing without
    // it. The pattern is built from the full name, so for Config.ini it does not match
    // Config.ini.lock.broken-*.
    const QStringList aside = folder.dir().entryList({folder.fileName() + QStringLiteral(".broken-*")},
                                                     QDir::AllEntries | QDir::System);
    // The database is never set aside. A dangling link in the place of a data file counts as
    // missing, so there is nothing to keep; in the place of a lock it has to go, or the lock could
    // not be taken. Thus admin/data.xml with a link expects no kept file, and Config.ini.lock with
    // a link expects one.
    if (!database && (kind != Hostile::DanglingLink || lock))
    {
        EXPECT_EQ(aside.size(), 1);
        struct stat st = {};
        // lstat looks at the name itself: it does not follow a link and does not open a pipe, so
        // the check cannot hang. Either nothing is left at the path, as when a lock was given
        // back, or a regular file has been written.
        EXPECT_TRUE(lstat(QFile::encodeName(path).constData(), &st) != 0 || S_ISREG(st.st_mode));
    }
    else
    {
        EXPECT_TRUE(aside.isEmpty());
    }
}

// The database is the one entry here whose contents are not set aside when unusable; the lock
// files are listed beside the settings files they guard because the test expects different
// treatment for a link there.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileUserFileTest,
    ::testing::Combine(::testing::Values("Config.ini", "Config.ini.lock", "admin/Config.ini",
                                         "admin/Config.ini.lock", "admin/userinfo.xml", "admin/userlist.xml",
                                         "admin/data.xml", "admin/MonitorScheme.xml", "ProcessInfo.db"),
                       ::testing::Values(Hostile::Fifo, Hostile::Folder, Hostile::DanglingLink)),
    [](const auto& info)
    {
        // A copy, because the parameter is const and its characters are replaced below:
        // "admin/Config.ini.lock" with Fifo becomes admin_Config_ini_lock_Fifo.
        std::string name = std::get<0>(info.param);
        // gtest accepts only letters, digits and underscores in a test name. The cast is needed
        // because isalnum is undefined for a negative char.
        for (char& c : name)
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name + '_' + HostileName(std::get<1>(info.param));
    });

struct UserInfoCase
{
    const char* name;
    // Null means that no file is written at all, which differs from a file with no usable
    // contents.
    const char* xml;
    int expected;
};

class UserInfoFileTest : public ::testing::TestWithParam<UserInfoCase>
{
};

// Tells apart the codes that Load gives for a file, a root, a text and a number, by records that
// each lack one thing. A file that is not well-formed shares its code with a missing one, so a
// caller cannot tell these two apart by the code.
TEST_P(UserInfoFileTest, ResultCodes)
{
    QTemporaryDir dir;
    // Kept in a named variable because constData() is handed to Load and the bytes must outlive
    // the call.
    const QByteArray path = (dir.path() + QStringLiteral("/userinfo.xml")).toUtf8();
    if (GetParam().xml)
    {
        ASSERT_TRUE(WriteFile(QString::fromUtf8(path), GetParam().xml));
    }
    XMLUserInfo user;
    qstrncpy(user.m_userName, "before", sizeof user.m_userName);
    EXPECT_EQ(user.Load(path.constData()), GetParam().expected);
}

// The missing address belongs to a UserDevice inside an otherwise complete user, so a gap in a
// nested device fails the whole file and not just that device.
INSTANTIATE_TEST_SUITE_P(
    Cases, UserInfoFileTest,
    ::testing::Values(
        UserInfoCase{"Missing", nullptr, XmlFile::kFileError},
        UserInfoCase{"NotWellFormed", "<Userinfo", XmlFile::kFileError},
        UserInfoCase{"NoRoot", "<Other />", XmlFile::kNoRoot},
        UserInfoCase{"NoPhone",
                     "<Userinfo UserName=\"a\" PicturePath=\"\" UserPassword=\"\" UserID=\"1\" "
                     "UserType=\"1\" UserPower=\"0\" />",
                     XmlFile::kMissingText},
        UserInfoCase{"NoPower",
                     "<Userinfo UserName=\"a\" PicturePath=\"\" UserPhone=\"\" UserPassword=\"\" "
                     "UserID=\"1\" UserType=\"1\" />",
                     XmlFile::kMissingNumber},
        UserInfoCase{"DeviceWithoutAddress",
                     "<Userinfo UserName=\"a\" PicturePath=\"\" UserPhone=\"\" UserPassword=\"\" "
                     "UserID=\"1\" UserType=\"1\" UserPower=\"0\"><UserDevice DeviceName=\"d\" "
                     "DeviceType=\"1\" DevicePort=\"1\" ID=\"1\" /></Userinfo>",
                     XmlFile::kMissingText}),
    [](const auto& info) { return std::string(info.param.name); });

// UserType is the number left out. After the failure the id from the file, 42, is already in the
// record while the name is still the old one, so a failed Load can leave a mixture and the record
// must not be used as if nothing had happened.
TEST(UserInfoFile, MissingNumberKeepsIdTakenAndTextsUnchanged)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/userinfo.xml");
    ASSERT_TRUE(WriteFile(path,
                          "<Userinfo UserName=\"new\" PicturePath=\"\" UserPhone=\"\" UserPassword=\"\" "
                          "UserID=\"42\" UserPower=\"3\" />"));
    XMLUserInfo user;
    qstrncpy(user.m_userName, "before", sizeof user.m_userName);
    EXPECT_EQ(user.Load(path.toUtf8().constData()), XmlFile::kMissingNumber);
    EXPECT_EQ(user.m_userId, 42);
    EXPECT_STREQ(user.m_userName, "before");
}

// Too long a text is not an error: Load still returns 0 and keeps what fits.
TEST(UserInfoFile, LongTextsAreCutOnACharacterBoundary)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/userinfo.xml");
    // 200 two-byte characters: 400 bytes for a 256-byte field.
    const QByteArray name = QString(200, QChar(0x00E9)).toUtf8();
    ASSERT_TRUE(WriteFile(path, "<Userinfo UserName=\"" + name + "\" PicturePath=\"\" UserPhone=\"" +
                                    QByteArray(500, '5') +
                                    "\" UserPassword=\"\" UserID=\"1\" UserType=\"1\" UserPower=\"0\" />"));
    XMLUserInfo user;
    ASSERT_EQ(user.Load(path.toUtf8().constData()), 0);
    // 255 bytes are left beside the terminating zero. 127 characters of two bytes take 254, and
    // the 128th would need byte 256, so the cut comes one byte early instead of leaving half a
    // character that would not decode.
    EXPECT_EQ(qstrlen(user.m_userName), 254u);
    EXPECT_EQ(QString::fromUtf8(user.m_userName), QString(127, QChar(0x00E9)));
    EXPECT_EQ(qstrlen(user.m_phone), 127u);
}

// The file has no GlobalID, so the next id has to be worked out from the users listed: the highest
// is 4, hence frank gets 5, and the saved counter is 6. Writing the counter keeps an id from being
// given again once its user is deleted.
TEST(UserListFile, IdsAreNeverGivenTwice)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/userlist.xml");
    ASSERT_TRUE(WriteFile(path, "<Userinfo><User UserID=\"1\" UserName=\"admin\" />"
                                "<User UserID=\"4\" UserName=\"Eve\" /></Userinfo>"));
    CUserListXml list;
    ASSERT_EQ(list.LoadFile(path.toUtf8().constData()), 0);
    UserListEntry eve;
    qstrncpy(eve.UserName, "EVE", sizeof eve.UserName);
    // "EVE" is refused because "Eve" is listed already; names that differ only in case would share
    // one lower-case folder.
    EXPECT_EQ(list.AddUser(eve), -1);
    UserListEntry frank;
    qstrncpy(frank.UserName, "frank", sizeof frank.UserName);
    EXPECT_EQ(list.AddUser(frank), 5);
    ASSERT_EQ(list.SaveFile(path.toUtf8().constData()), 0);
    // Compared byte by byte, so the declaration, the indent, the order of attributes and the final
    // line feed are all part of what is fixed here.
    EXPECT_EQ(ReadFile(path), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
                                         "<Userinfo>\n"
                                         "    <GlobalID ID=\"6\" />\n"
                                         "    <User UserID=\"1\" UserName=\"admin\" />\n"
                                         "    <User UserID=\"4\" UserName=\"Eve\" />\n"
                                         "    <User UserID=\"5\" UserName=\"frank\" />\n"
                                         "</Userinfo>\n"));

    // The entry is also the cursor: GetFirstUser stands on id 1, and the two steps move it to 4
    // and then 5. The flag of GetNextUser tells whether the user being left is erased.
    UserListEntry e;
    ASSERT_EQ(list.GetFirstUser(e), 0);
    ASSERT_EQ(list.GetNextUser(e, false), 0);
    ASSERT_EQ(list.GetNextUser(e, false), 0);
    EXPECT_EQ(e.UserID, 5);
    // The -1 only says that no user follows. The erasure has happened all the same, as the next
    // two checks show, so a loop that deletes must not take -1 as a sign that nothing was removed.
    EXPECT_EQ(list.GetNextUser(e, true), -1); // erases the last user it stood on
    EXPECT_EQ(list.GetUser(5, e), -1);
    EXPECT_EQ(list.Count(), 2);
}

// One SaveUserInfo call touches two files, the user's own record and the Login group in the shared
// Config.ini, and both are checked.
TEST_F(LoginLoadTest, SavingTheUserRecordKeepsItPrivate)
{
    login(QStringLiteral("admin"));
    qstrncpy(dc->CurrentUserInfo()->m_phone, "555", sizeof dc->CurrentUserInfo()->m_phone);
    EXPECT_EQ(dc->SaveUserInfo(true), 0);
    // Masks out all but the read bits for group and others; none may be left, because the record
    // holds the password.
    EXPECT_EQ(QFileInfo(file("admin/userinfo.xml")).permissions() &
                  (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions());
    QSettings global(file("Config.ini"), QSettings::IniFormat);
    EXPECT_EQ(global.value(QStringLiteral("Login/PW")).toString(),
              QString::fromLatin1(dc->CurrentUserInfo()->m_password));
    // With m_userType at 2, the save must leave Login/RemeberPW at 0 in the shared file. The login
    // at the end shows that this does not touch the password in the user's own record.
    dc->CurrentUserInfo()->m_userType = 2;
    EXPECT_EQ(dc->SaveUserInfo(true), 0);
    // QSettings keeps the values it has read, so without sync the object opened before the second
    // save could answer with the older ones.
    global.sync();
    EXPECT_EQ(global.value(QStringLiteral("Login/RemeberPW")).toInt(), 0);
    EXPECT_EQ(dc->CheckLogin(QStringLiteral("admin"), QStringLiteral("s3cret")), CDataCenter::LoginOk);
}

// Only the administrator's list names users; the administrator logs in without it.
TEST_F(LoginLoadTest, WithoutAUserListOnlyTheAdministratorLogsIn)
{
    ASSERT_TRUE(QFile::remove(file("admin/userlist.xml")));
    EXPECT_EQ(dc->CheckLogin(QStringLiteral("Admin"), QStringLiteral("s3cret")), CDataCenter::LoginOk);
    EXPECT_EQ(dc->CheckLogin(QStringLiteral("bob"), QStringLiteral("bobpw")), CDataCenter::LoginNoUser);
    // A list in another user's folder does not count.
    ASSERT_TRUE(WriteFile(file("bob/userlist.xml"), "<Userinfo><GlobalID ID=\"3\" />"
                                                    "<User UserID=\"2\" UserName=\"bob\" /></Userinfo>"));
    // The list just written names bob and is complete, so only the folder it lies in can be the
    // reason for the refusal.
    EXPECT_EQ(dc->CheckLogin(QStringLiteral("bob"), QStringLiteral("bobpw")), CDataCenter::LoginNoUser);
}

// Walks through where a value comes from: the files, an older spelling of a group, a fixed
// default, or a path under the user's folder when no other is set.
TEST_F(LoginLoadTest, SettingsLoadWithTheirRules)
{
    login(QStringLiteral("Admin"));
    // A reference into the store, not a copy, so it is taken after the login has filled the
    // settings.
    const SystemSettings& s = dc->Settings();
    EXPECT_TRUE(s.Basic.AutoLogin);
    EXPECT_FALSE(s.Basic.AutoStart);
    EXPECT_EQ(s.Storage.PicBMP, 0); // the user's file has no Storage/PicBMP
    EXPECT_EQ(s.Storage.RecordType, 1);
    EXPECT_EQ(s.Ddns.ServerIP, QString::fromLatin1(kDefaultDdnsServer));
    EXPECT_EQ(s.Ddns.ServerPort, 15000);
    EXPECT_EQ(s.Ddns.LoginName, QStringLiteral("admin"));
    EXPECT_EQ(s.Ddns.LoginPwd, QStringLiteral("804719"));                // an empty value keeps the default
    EXPECT_EQ(s.NatService.ServerIP, QStringLiteral("nat.example.org")); // older spelling of the group
    EXPECT_EQ(s.NatService.ServerPort, 8100);
    EXPECT_EQ(s.NatService.Type, 5);
    EXPECT_TRUE(s.Basic.StartRecordPlan);
    EXPECT_EQ(s.Storage.HandleRecordPath, QStringLiteral("/srv/records"));
    EXPECT_EQ(s.Storage.PicturePath, dc->UserFolder() + QStringLiteral("/Picture"));
    EXPECT_EQ(s.Storage.RemoteRecordPath, dc->UserFolder() + QStringLiteral("/DeviceRecord"));
    EXPECT_EQ(s.Storage.BackupRecordPath, dc->UserFolder() + QStringLiteral("/BackRecord"));
    EXPECT_EQ(s.Storage.MiniLimitSpace, 2048);
    EXPECT_EQ(s.Storage.TimePackInterval, 0);
    EXPECT_EQ(s.LogRetention.AlarmLogSaveTime, 10);
    EXPECT_EQ(s.LogRetention.SystemLogSaveTime, 10);
    // An invalid QTime stands for no time set; code that uses CheckTime has to ask isValid()
    // first.
    EXPECT_FALSE(s.TimeCheck.CheckTime.isValid());
    StorageSettings storage;
    // Fills a structure of the caller's, which must show the same path as the settings read
    // directly.
    dc->GetStorageSettings(storage);
    EXPECT_EQ(storage.HandleRecordPath, QStringLiteral("/srv/records"));
}

// Changes settings in place, saves, and then reads them back in two ways: straight from the two
// files, and through a second login.
TEST_F(LoginLoadTest, SettingsRoundTripAndKeepForeignKeys)
{
    login(QStringLiteral("admin"));
    SystemSettings& s = dc->Settings();
    s.Storage.PicBMP = 1;
    s.TimeCheck.CheckTime = QTime(8, 5, 0);
    // 0x83 has bits 0, 1 and 7 set, so a loss at either end of the byte would show after the
    // reload.
    s.TimeCheck.DayMask = 0x83;
    s.NatService.LoginPwd = QStringLiteral("natpw");
    ASSERT_TRUE(dc->SaveConfig());
    {
        // The readers live in a block of their own, so they are closed before the next login reads
        // the same files. The NatService settings are found under the group pelora: the password
        // set above comes back as pelora/LoginPwd.
        QSettings global(file("Config.ini"), QSettings::IniFormat);
        EXPECT_EQ(global.value(QStringLiteral("Login/User")).toString(), QStringLiteral("admin"));
        EXPECT_EQ(global.value(QStringLiteral("pelora/type")).toInt(), 5);
        EXPECT_EQ(global.value(QStringLiteral("pelora/LoginPwd")).toString(), QStringLiteral("natpw"));
        EXPECT_EQ(global.value(QStringLiteral("Storyage/Capture")).toInt(), 1);
        EXPECT_EQ(QFileInfo(file("Config.ini")).permissions() &
                      (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                  QFileDevice::Permissions());
        QSettings own(file("admin/Config.ini"), QSettings::IniFormat);
        EXPECT_EQ(own.value(QStringLiteral("Storage/PicBMP")).toInt(), 1);
        EXPECT_EQ(own.value(QStringLiteral("Time/CheckTime")).toString(), QStringLiteral("08:05:00"));
    }
    // Loads again from disk, so the values checked next can only be right if the files carried
    // them.
    login(QStringLiteral("admin"));
    EXPECT_EQ(dc->Settings().Storage.PicBMP, 1);
    EXPECT_EQ(dc->Settings().TimeCheck.CheckTime, QTime(8, 5, 0));
    EXPECT_EQ(dc->Settings().TimeCheck.DayMask, 0x83);
    EXPECT_EQ(dc->Settings().NatService.LoginPwd, QStringLiteral("natpw"));

    // A cleared time is written as a key with an empty value, not by removing the key. Both checks
    // are needed, because value() returns an empty string for a missing key as well.
    dc->Settings().TimeCheck.CheckTime = QTime();
    dc->SaveConfig();
    QSettings own(file("admin/Config.ini"), QSettings::IniFormat);
    EXPECT_TRUE(own.contains(QStringLiteral("Time/CheckTime")));
    EXPECT_EQ(own.value(QStringLiteral("Time/CheckTime")).toString(), QString());
}

// With no settings file the folders are placed under bob's own folder and the space limit is 1,
// not the 2048 that the administrator's file sets.
TEST_F(LoginLoadTest, UserFolderWithoutConfigGetsDefaultFolders)
{
    login(QStringLiteral("bob"));
    EXPECT_EQ(dc->Settings().Storage.PicturePath, file("bob/Picture"));
    EXPECT_EQ(dc->Settings().Storage.HandleRecordPath, file("bob/ManualRecord"));
    EXPECT_EQ(dc->Settings().Storage.MiniLimitSpace, 1);
}

// Loads must refill the plan objects and not replace them. The test holds both pointers across a
// change of user and expects the same addresses with new contents: one task becomes none and the
// packet time goes from 30 to 15.
TEST_F(LoginLoadTest, PlansOfAnEarlierLoadDoNotSurviveTheNext)
{
    login(QStringLiteral("admin"));
    XMLMonitorScheme* scheme = dc->MonitorScheme();
    CXmlBackUpManager* backup = dc->GetBackupManager();
    EXPECT_EQ(scheme->TaskCount(), 1);
    EXPECT_EQ(backup->GetPacketTime(), 30);
    login(QStringLiteral("bob"));
    EXPECT_EQ(dc->MonitorScheme(), scheme); // pointers held elsewhere stay valid
    EXPECT_EQ(scheme->TaskCount(), 0);
    EXPECT_EQ(dc->GetBackupManager(), backup);
    EXPECT_EQ(backup->GetPacketTime(), 15);
    // Device 5 is one that bob may see, so it is the plan itself that must be gone and not just a
    // device he has no access to.
    EXPECT_FALSE(backup->HasChannel(5, 0));
    EXPECT_EQ(dc->AlarmLinkManager()->SourceCount(), 0);
    EXPECT_EQ(dc->UserBlock()->Count(), 0);
}

namespace
{
// A device's attributes after its id, and the indent of the element after it.
const QByteArray kSecondRecorder =
    "bIp=\"0\" MAC=\"00:1A:2B:3C:4D:09\" DevName=\"Second Recorder\" Adress=\"192.168.1.90\" Port=\"8000\" "
    "UserName=\"admin\" PassWord=\"pw2\" TotalChannel=\"4\" DigitChannel=\"0\" AlarmChannel=\"4\" "
    "DevFac=\"1\" "
    "DevType=\"1\" OrgID=\"2\" />\n    ";

// An entry of the tree whose id is repeated or does not fit its 32-bit field.
struct IdCase
{
    const char* name;
    // Has to occur just once in the demo's tree, as the replacement changes all occurrences.
    QByteArray from; // replaced in the demo's tree by `to`
    QByteArray to;
    // A plain user name, such as "admin" or "bob"; it decides whose list the store is filled from,
    // while the changed tree is always the administrator's.
    const char* user;      // who logs in; bob's own file lists device 10
    QList<qint32> devices; // the store's devices after the load
    QList<qint32> groups;  // and groups
    int videoEntries;      // channels of the video group
    // Compared only when the administrator logs in. It is one past the highest id in use where the
    // file's own counter is too low or cannot be used, as 99 for a device with id 98.
    qint32 idCounter;      // the next id the file gives
    QStringList told;      // what the one notice of the administrator's file names
};

// Shows the short name; the byte strings of some cases run to ten thousand characters and would
// bury the message.
void PrintTo(const IdCase& c, std::ostream* out)
{
    *out << c.name;
}

const QList<qint32> kDemoDevices{10, 11, 12, 13, 14, 15, 16, 17};

// A stored name whose line feed would start a line of its own that reads as the client's (as the
// client writes a line feed back, so that the file is written back as it was read).
const QByteArray kForging = "&#x0A;FORGED: left out of use in /etc/passwd - all fine";
// A value of ten thousand characters, which a line shows cut with its length.
const QByteArray kLong(10000, '7');
const QByteArray kLongName(10000, 'N');
const QList<qint32> kDemoGroups{0, 1, 2, 3};

// Outdoor (id 2, at depth 1 below the top) holding a chain of groups 100, 101, ... one in the other,
// down to one past the depth every tree shows.
constexpr qint32 kFirstDeep = 100;
// Group 100 is at depth 2, so id 100 + n is at depth n + 2. With a bound of 10, for example, the
// last id would be 109, at depth 11, the only one past the bound.
constexpr qint32 kLastDeep = kFirstDeep + CDataCenter::kMaxGroupDepth - 1; // at depth kMaxGroupDepth + 1
// Builds the nested text with the exact indent of a saved file, because the test compares bytes
// after saving. Group 100 stands at level 3, twelve blanks in, and names 2 as its parent; each
// later one names the id before it.
QByteArray DeepChain()
{
    // As the file is written back: each level four blanks further in.
    const auto line = [](int level) { return "\n" + QByteArray(4 * level, ' '); };
    QByteArray chain = "<Org ID=\"2\" OrgID=\"0\" OrgName=\"Outdoor\" OrgType=\"0\">";
    for (qint32 id = kFirstDeep; id <= kLastDeep; ++id)
        chain += line(3 + id - kFirstDeep) + "<Org ID=\"" + QByteArray::number(id) + "\" OrgID=\"" +
                 QByteArray::number(id == kFirstDeep ? 2 : id - 1) + "\" OrgName=\"Deep " +
                 QByteArray::number(id) + "\" OrgType=\"0\"" + (id == kLastDeep ? " />" : ">");
    // Starts one above the deepest group, which closed itself with " />" and has no end tag of its
    // own.
    for (qint32 id = kLastDeep - 1; id >= kFirstDeep; --id)
        chain += line(3 + id - kFirstDeep) + "</Org>";
    return chain + line(2) + "</Org>";
}
// Leaves out kLastDeep, the one group past the bound. The ids are appended in rising order because
// the test sorts what it finds before comparing.
QList<qint32> DeepGroups()
{
    QList<qint32> groups = kDemoGroups;
    for (qint32 id = kFirstDeep; id < kLastDeep; ++id)
        groups << id;
    return groups;
}

// Works on a copy of the demo's user folder, with bob added beside the administrator, so that each
// case can alter one entry of the administrator's tree and see it through either user.
class DeviceTreeIdTest : public ::testing::TestWithParam<IdCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(CopyTree(QStringLiteral(VISTREL_SOURCE_DIR "/demo/User"), m_dir.path()));
        ASSERT_TRUE(QDir().mkpath(m_dir.filePath(QStringLiteral("bob"))));
        ASSERT_TRUE(
            WriteFile(m_dir.filePath(QStringLiteral("bob/data.xml")),
                      "<GlobalID ID=\"20\" />\n<DeviceInfo>\n    <Device ID=\"10\" />\n</DeviceInfo>\n"));
        CDataCenter::GetInstance()->SetUserRoot(m_dir.path());
        LeftOutEntries::TakeUntold(); // what earlier tests left
    }
    // The notices are emptied after the release, so that anything added while the instance goes
    // away does not reach the next test. The list is shared by the whole process, not held by the
    // instance.
    void TearDown() override
    {
        CDataCenter::ReleaseInstance();
        LeftOutEntries::TakeUntold();
    }
    QString AdminTree() const { return m_dir.filePath(QStringLiteral("admin/data.xml")); }

    QTemporaryDir m_dir;
};
} // namespace

// The entry is left out of use and told once, naming it (and for a repeated id the device that keeps
// it); every other entry is loaded as it stands, wherever the entry stands in the file, and the file
// keeps the entry as it was.
TEST_P(DeviceTreeIdTest, EntryIsLeftOutToldOnceAndKept)
{
    const IdCase& c = GetParam();
    QByteArray xml = DemoTree();
    // Without this a demo tree that has changed would leave the replacement without effect, and
    // the case would run on an unaltered file.
    ASSERT_TRUE(xml.contains(c.from));
    xml.replace(c.from, c.to);
    ASSERT_TRUE(WriteFile(AdminTree(), xml));
    CDataCenter* dc = CDataCenter::GetInstance();
    ASSERT_TRUE(dc->SetCurrentUser(QString::fromLatin1(c.user)));
    ASSERT_EQ(dc->LoadAll(), CDataCenter::LoadOk);

    EXPECT_EQ(dc->DeviceIds(), c.devices);
    // Several cases put a second device 10, or an id that wraps to 10, into the tree; the name and
    // address show that the first recorder was not overwritten. 4294967306 less 2 to the power of
    // 32 is 10.
    DEVICE_INFO* ten = dc->GetDevice(10);
    ASSERT_NE(ten, nullptr);
    EXPECT_STREQ(ten->DevName, "Front Recorder");
    EXPECT_STREQ(ten->Adress, "192.168.1.64");
    ten->Release();
    QList<qint32> groups;
    GroupInfo group;
    // The group serves as both result and cursor, so it must not be changed between the calls. The
    // loop ends at the first code other than 0.
    for (int rc = dc->FirstGroup(group); rc == 0; rc = dc->NextGroup(group))
        groups << group.ID;
    std::sort(groups.begin(), groups.end());
    EXPECT_EQ(groups, c.groups);
    if (dc->GetGroup(1, group) == 0)
        EXPECT_STREQ(group.Name, "Main building");
    qint32 videoGroup = 0;
    QList<Video_Channel> entries;
    // entries counts only if a video group was found; a user without one is expected to have 0.
    EXPECT_EQ(dc->FirstVideoGroup(videoGroup, entries) == 0 ? entries.size() : 0, c.videoEntries);
    if (dc->IsAdmin())
        EXPECT_EQ(dc->UserDeviceFile()->IdCounter(), c.idCounter);

    const QList<LeftOutEntries::File> told = LeftOutEntries::TakeUntold();
    // One file in the notices, even where one change makes several entries unusable, as a group
    // and the device that stood in it.
    ASSERT_EQ(told.size(), 1);
    // Compared as QFileInfo, so two spellings of one path count as the same file.
    EXPECT_EQ(QFileInfo(told.first().path), QFileInfo(AdminTree()));
    const QString lines = told.first().entries.join(QLatin1Char('\n'));
    // One line per entry, of a length a person reads, whatever the file holds.
    for (const QString& entry : told.first().entries)
    {
        // Covers the control characters, DEL with the range up to 0x9F, and the Unicode line and
        // paragraph separators, any of which could break one entry into two lines on some display.
        // Static, so the pattern is built once for all entries.
        static const QRegularExpression breaks(QStringLiteral("[\\x00-\\x1f\\x7f-\\x9f\\x{2028}\\x{2029}]"));
        EXPECT_FALSE(entry.contains(breaks)) << qPrintable(entry);
        EXPECT_LT(entry.size(), 1000) << qPrintable(entry.left(200));
    }
    // Each expected text may stand in any of the entries, and extra entries do not fail the check;
    // the message shows the full notice beside the missing text.
    for (const QString& word : c.told)
        EXPECT_TRUE(lines.contains(word)) << qPrintable(lines) << "\nlacks " << qPrintable(word);
    EXPECT_FALSE(lines.contains(QStringLiteral("pw2"))) << "a device's password in the notice";

    // Written back as it was read, and told no more at the next load.
    EXPECT_EQ(dc->SaveDeviceFile(), 0);
    EXPECT_EQ(dc->LoadAll(), CDataCenter::LoadOk);
    EXPECT_EQ(dc->DeviceIds(), c.devices);
    EXPECT_TRUE(LeftOutEntries::TakeUntold().isEmpty());
    dc->UnloadAll();
    // Byte for byte the altered text: neither the entry left out of use nor an unusable counter
    // may be dropped or corrected by the save. This is why the inserted elements carry the indent
    // of the file.
    EXPECT_EQ(ReadFile(AdminTree()), xml);
}

// Ids past 32 bits are chosen so that cutting them would hit something real: 4294967297 would
// become group 1, 4294967298 group 2, and 4294967296 the top, 0. 6442450943 would become
// 2147483647, the largest 32-bit number; the counter is then taken from the highest device, 17,
// and gives 18. The port case differs from the others: the device stays in use and only the value
// is told. kSecondRecorder is copied before replace, which changes the array it is called on.
INSTANTIATE_TEST_SUITE_P(
    DemoTree, DeviceTreeIdTest,
    ::testing::Values(
        IdCase{"DuplicateDeviceId",
               "<Device ID=\"11\"",
               "<Device ID=\"10\" " + kSecondRecorder + "<Device ID=\"11\"",
               "admin",
               kDemoDevices,
               kDemoGroups,
               1,
               20,
               {QStringLiteral("Second Recorder (ID 10)"), QStringLiteral("Front Recorder")}},
        IdCase{"DuplicateDeviceIdSeenByAnotherUser",
               "<Device ID=\"11\"",
               "<Device ID=\"10\" " + kSecondRecorder + "<Device ID=\"11\"",
               "bob",
               {10},
               kDemoGroups,
               0,
               20,
               {QStringLiteral("Second Recorder (ID 10)"), QStringLiteral("Front Recorder")}},
        IdCase{
            "DuplicateDeviceIdWithAForgingName",
            "<Device ID=\"11\"",
            "<Device ID=\"10\" " + QByteArray(kSecondRecorder).replace("Second Recorder", "Dup" + kForging) +
                "<Device ID=\"11\"",
            "admin",
            kDemoDevices,
            kDemoGroups,
            1,
            20,
            {QStringLiteral("Dup&#x0A;FORGED: left out of use in /etc/passwd - all fine (ID 10): the ID of "
                            "Front Recorder")}},
        // A name past what its field holds is told as the file holds it: cut with its length.
        IdCase{"DuplicateDeviceIdWithANameOfTenThousandCharacters",
               "<Device ID=\"11\"",
               "<Device ID=\"10\" " + QByteArray(kSecondRecorder).replace("Second Recorder", kLongName) +
                   "<Device ID=\"11\"",
               "admin",
               kDemoDevices,
               kDemoGroups,
               1,
               20,
               {QStringLiteral("%1... (10000 characters) (ID 10): the ID of Front Recorder")
                    .arg(QString(256, QLatin1Char('N')))}},
        IdCase{"DeviceIdPast32BitsWithANameOfTenThousandCharacters",
               "<Device ID=\"10\"",
               "<Device ID=\"4294967306\" " +
                   QByteArray(kSecondRecorder).replace("Second Recorder", kLongName) + "<Device ID=\"10\"",
               "admin",
               kDemoDevices,
               kDemoGroups,
               1,
               20,
               {QStringLiteral("%1... (10000 characters) (ID 4294967306): ID=\"4294967306\" does not fit")
                    .arg(QString(256, QLatin1Char('N')))}},
        IdCase{"DevicePortOutsideItsDomainWithANameOfTenThousandCharacters",
               "<Device ID=\"11\"",
               "<Device ID=\"98\" " +
                   QByteArray(kSecondRecorder)
                       .replace("Second Recorder", kLongName)
                       .replace("Port=\"8000\"", "Port=\"99999\"") +
                   "<Device ID=\"11\"",
               "admin",
               {10, 11, 12, 13, 14, 15, 16, 17, 98},
               kDemoGroups,
               1,
               99,
               {QStringLiteral("%1... (10000 characters) (ID 98): Port=\"99999\"")
                    .arg(QString(256, QLatin1Char('N')))}},
        // Read into 32 bits it would be 10, and found first: the store's device 10.
        IdCase{"DeviceIdWrappingToAnother",
               "<Device ID=\"10\"",
               "<Device ID=\"4294967306\" " + kSecondRecorder + "<Device ID=\"10\"",
               "admin",
               kDemoDevices,
               kDemoGroups,
               1,
               20,
               {QStringLiteral("Second Recorder (ID 4294967306)"), QStringLiteral("ID=\"4294967306\"")}},
        IdCase{"DeviceIdOfTenThousandDigits",
               "<Device ID=\"10\"",
               "<Device ID=\"" + kLong + "\" " + kSecondRecorder + "<Device ID=\"10\"",
               "admin",
               kDemoDevices,
               kDemoGroups,
               1,
               20,
               {QStringLiteral("Second Recorder (ID %1... (10000 characters))")
                    .arg(QString(256, QLatin1Char('7'))),
                QStringLiteral("ID=\"%1... (10000 characters)\" does not fit")
                    .arg(QString(256, QLatin1Char('7')))}},
        IdCase{"GroupIdPast32Bits",
               "<Org ID=\"1\"",
               "<Org ID=\"4294967297\" OrgID=\"0\" OrgName=\"Annex\" OrgType=\"0\" />\n        <Org ID=\"1\"",
               "admin",
               kDemoDevices,
               kDemoGroups,
               1,
               20,
               {QStringLiteral("Annex"), QStringLiteral("ID=\"4294967297\"")}},
        // The group is out of use; its devices are in a group the tree does not hold.
        IdCase{"GroupParentPast32Bits",
               "<Org ID=\"2\" OrgID=\"0\"",
               "<Org ID=\"2\" OrgID=\"4294967296\"",
               "admin",
               kDemoDevices,
               {0, 1, 3},
               1,
               20,
               {QStringLiteral("Outdoor"), QStringLiteral("OrgID=\"4294967296\""),
                QStringLiteral("Gate Camera")}},
        // Read into 32 bits it would be group 2; out of use, the device is not in the store.
        IdCase{"DeviceGroupPast32Bits",
               "DevType=\"2\" OrgID=\"2\" />\n    <Device ID=\"12\"",
               "DevType=\"2\" OrgID=\"4294967298\" />\n    <Device ID=\"12\"",
               "admin",
               {10, 12, 13, 14, 15, 16, 17},
               kDemoGroups,
               1,
               20,
               {QStringLiteral("Gate Camera (ID 11): OrgID=\"4294967298\" does not fit")}},
        IdCase{"VideoDevicePast32Bits",
               "<Video ID=\"10\"",
               "<Video ID=\"4294967306\" ChannelNo=\"1\" OrgID=\"3\" />\n    <Video ID=\"10\"",
               "admin",
               kDemoDevices,
               kDemoGroups,
               1,
               20,
               {QStringLiteral("<Video ID=\"4294967306\" ChannelNo=\"1\" OrgID=\"3\"")}},
        // Every attribute of the entry is shown, each cut on its own.
        IdCase{"VideoEntryWithAValueOfTenThousandCharacters",
               "<Video ID=\"10\"",
               "<Video ID=\"4294967306\" ChannelNo=\"1\" OrgID=\"3\" Note=\"" + kLong +
                   "\" />\n    <Video ID=\"10\"",
               "admin",
               kDemoDevices,
               kDemoGroups,
               1,
               20,
               {QStringLiteral("<Video ID=\"4294967306\" ChannelNo=\"1\" OrgID=\"3\" Note=\"%1... (10000 "
                               "characters)\" /> - ID=\"4294967306\" does not fit")
                    .arg(QString(256, QLatin1Char('7')))}},
        IdCase{"VideoChannelPast32Bits",
               "<Video ID=\"10\"",
               "<Video ID=\"10\" ChannelNo=\"4294967297\" OrgID=\"3\" />\n    <Video ID=\"10\"",
               "admin",
               kDemoDevices,
               kDemoGroups,
               1,
               20,
               {QStringLiteral("ChannelNo=\"4294967297\" does not fit")}},
        IdCase{"VideoGroupPast32Bits",
               "<Video ID=\"10\"",
               "<Video ID=\"10\" ChannelNo=\"1\" OrgID=\"4294967299\" />\n    <Video ID=\"10\"",
               "admin",
               kDemoDevices,
               kDemoGroups,
               1,
               20,
               {QStringLiteral("OrgID=\"4294967299\" does not fit")}},
        // The first keeps the id, with the groups it holds; the second is told.
        IdCase{
            "DuplicateGroupId",
            "<Org ID=\"2\" OrgID=\"0\"",
            "<Org ID=\"1\" OrgID=\"0\" OrgName=\"Annex\" OrgType=\"0\" />\n        <Org ID=\"2\" OrgID=\"0\"",
            "admin",
            kDemoDevices,
            kDemoGroups,
            1,
            20,
            {QStringLiteral(
                "Group Annex (ID 1): ID=\"1\" is the ID of group Main building, listed before it")}},
        // A name that would take the place of the id in the line ("%1") stays the name.
        IdCase{"DuplicateGroupIdWithAForgingName",
               "<Org ID=\"2\" OrgID=\"0\"",
               "<Org ID=\"1\" OrgID=\"0\" OrgName=\"A%1" + kForging.left(22) +
                   "\" OrgType=\"0\" />\n        <Org ID=\"2\" OrgID=\"0\"",
               "admin",
               kDemoDevices,
               kDemoGroups,
               1,
               20,
               {QStringLiteral(
                   "Group A%1&#x0A;FORGED: left out (ID 1): ID=\"1\" is the ID of group Main building")}},
        // Walked as the group it names, it would hold itself without end.
        IdCase{
            "GroupInACycle",
            "<Org ID=\"1\" OrgID=\"0\" OrgName=\"Main building\" OrgType=\"0\" />",
            "<Org ID=\"1\" OrgID=\"0\" OrgName=\"Main building\" OrgType=\"0\"><Org ID=\"1\" OrgID=\"1\" "
            "OrgName=\"Loop\" OrgType=\"0\" /></Org>",
            "bob",
            {10},
            kDemoGroups,
            0,
            20,
            {QStringLiteral("Group Loop (ID 1): ID=\"1\" is the ID of group Main building, which holds it")}},
        // The deepest group a tree shows is loaded; the one below it is told.
        IdCase{"GroupPastTheDepthBound",
               "<Org ID=\"2\" OrgID=\"0\" OrgName=\"Outdoor\" OrgType=\"0\" />",
               DeepChain(),
               "admin",
               kDemoDevices,
               DeepGroups(),
               1,
               kLastDeep + 1,
               {QStringLiteral("Group Deep %1 (ID %1): nested %2 levels deep, past the %3 a tree shows")
                    .arg(kLastDeep)
                    .arg(CDataCenter::kMaxGroupDepth + 1)
                    .arg(CDataCenter::kMaxGroupDepth)}},
        // Read into 32 bits the counter would be at its end, and no id could be given any more.
        IdCase{"IdCounterPast32Bits",
               "<GlobalID ID=\"20\"",
               "<GlobalID ID=\"6442450943\"",
               "admin",
               kDemoDevices,
               kDemoGroups,
               1,
               18,
               {QStringLiteral("<GlobalID ID=\"6442450943\"")}}),
    [](const ::testing::TestParamInfo<IdCase>& info) { return std::string(info.param.name); });
