// A stored file that is in its place and cannot be read whole, for every file of the store and every
// way a read is refused (a mode without read, another owner's private file, a read that fails, a
// folder in its place): the client starts, the operator edits what the file holds and closes the
// client. The file is as it was byte for byte, the operator was told once with its path and the
// system's reason, and the close asked about the change it could not write. A folder in the file's
// place is kept aside as it was, and what a save puts in its place has the folder's permissions.
#include "MainWindowTestUtil.h"

#include "core/KeptAsideFiles.h"
#include "core/UnreadFiles.h"
#include "data/CAlarmLinkManager.h"
#include "data/CXmlBackUpManager.h"
#include "data/CXmlBackupPeriodTimeManager.h"
#include "data/UnwrittenFiles.h"
#include "data/XMLDrivesInfo.h"
#include "data/XMLMonitorScheme.h"
#include "data/XMLUserInfo.h"
#include "device/bus/CSdkManager.h"
#include "tests/common/AskedBoxes.h"
#include "tests/common/OrdinaryUser.h"
#include "ui/emap/MapDocument.h"
#include "ui/mainwindow/PreviewFile.h"
#include "ui/mainwindow/UiSeams.h"
#include "ui/plans/CTVWall.h"

#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <functional>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
enum class Refusal
{
    ModeWithoutRead,   // 0200: it is there, its owner may write it, nobody may read it
    OthersPrivateFile, // 0600 of root, in the user's folder: what one start with sudo leaves
    ReadError,         // a read that fails with EIO: the process's own memory at offset 0
    FolderInItsPlace,
};

const char* RefusalName(Refusal refusal)
{
    switch (refusal)
    {
    case Refusal::ModeWithoutRead:
        return "mode without read";
    case Refusal::OthersPrivateFile:
        return "another owner's private file";
    case Refusal::ReadError:
        return "read error";
    case Refusal::FolderInItsPlace:
        break;
    }
    return "folder in its place";
}

// A file of the store: where it lies below the installation, what it holds, and what the operator does
// with it once the client runs (a change and its save, or only its read for a file nothing writes).
struct Store
{
    const char* name;
    const char* file;
    QByteArray text;
    // Read by the login's load; else read here once the client runs, as the page that shows it does.
    bool loadedAtLogin;
    std::function<void(const QString& path)> change;
    bool written = true; // false: a file the client only reads (the plugin list)
};

QByteArray Declared(const QByteArray& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n" + body;
}

CDataCenter* Data()
{
    return CDataCenter::GetInstance();
}

const QList<Store>& Stores()
{
    static const QList<Store> stores = {
        {"data.xml", "admin/data.xml",
         Declared("<GlobalID ID=\"3\" />\n<OrgInfo>\n    <Org ID=\"1\" OrgID=\"0\" OrgName=\"Site\" />\n"
                  "</OrgInfo>\n<DeviceInfo>\n    <Device ID=\"2\" bIp=\"0\" MAC=\"\" DevName=\"Gate\" "
                  "Adress=\"10.0.0.2\" Port=\"8000\" UserName=\"admin\" PassWord=\"\" TotalChannel=\"4\" "
                  "DigitChannel=\"0\" AlarmChannel=\"0\" DevFac=\"1\" DevType=\"2\" OrgID=\"1\" />\n"
                  "</DeviceInfo>\n"),
         true,
         [](const QString&)
         {
             QVERIFY(AddIpDevice(AddArea(), QStringLiteral("Yard"), QStringLiteral("10.0.0.9")) > 0);
             Data()->SaveDeviceFile();
         }},
        {"userlist.xml", "admin/userlist.xml",
         Declared("<Userinfo>\n    <GlobalID ID=\"3\" />\n    <User UserID=\"1\" UserName=\"admin\" />\n"
                  "    <User UserID=\"2\" UserName=\"carol\" />\n</Userinfo>\n"),
         true,
         [](const QString&)
         {
             UserListEntry eve;
             CopyTextField(eve.UserName, QStringLiteral("eve"));
             QVERIFY(Data()->UserBlock()->AddUser(eve) > 0);
             Data()->SaveUserList();
         }},
        {"userinfo.xml", "admin/userinfo.xml",
         Declared("<Userinfo UserName=\"admin\" PicturePath=\"\" UserPhone=\"555\" UserPassword=\"\" "
                  "UserID=\"1\" UserType=\"1\" UserPower=\"255\" />\n"),
         true,
         [](const QString&)
         {
             CopyTextField(Data()->CurrentUserInfo()->m_phone, QStringLiteral("556"));
             Data()->SaveUserInfo(false);
         }},
        {"alarmlink.xml", "admin/alarmlink.xml",
         Declared(
             "<AlarmLink>\n    <AlarmDevice DevID=\"2\" Channel=\"0\" ChannelType=\"0\" />\n</AlarmLink>\n"),
         true,
         [](const QString&)
         {
             Data()->LockAlarmLink();
             Data()->AlarmLinkManager()->AddSource(2, 1, 0);
             Data()->UnlockAlarmLink();
             Data()->SaveAlarmLinks();
         }},
        {"MonitorScheme.xml", "admin/MonitorScheme.xml",
         Declared("<MonitorScheme>\n    <Tasks idCreator=\"1\">\n"
                  "        <Task id=\"1\" name=\"Day\" windows=\"1\" />\n    </Tasks>\n</MonitorScheme>\n"),
         true,
         [](const QString&)
         {
             QVERIFY(Data()->MonitorScheme()->CreateTask("Night", 1));
             Data()->MonitorScheme()->Save();
         }},
        {"backup.xml", "admin/backup.xml",
         Declared(
             "<BackupManager>\n    <Maininfo Name=\"Plan\" PacketTime=\"30\" Cover=\"1\" Reservetime=\"5\" "
             "Linkpackettime=\"1\" />\n</BackupManager>\n"),
         true,
         [](const QString&)
         {
             Data()->GetBackupManager()->SetName("Changed");
             Data()->GetBackupManager()->Save();
         }},
        {"backupPeriod.xml", "admin/backupPeriod.xml",
         Declared("<BackupManager>\n    <Weeks>\n        <Week WeekNo=\"1\">\n"
                  "            <Period Status=\"1\" StartTime=\"0\" EndTime=\"3600\" />\n        </Week>\n"
                  "    </Weeks>\n</BackupManager>\n"),
         true,
         [](const QString&)
         {
             Data()->GetBackupPeriodManager()->AddWeek(2)->AddPeriod(0, 1, 0, 60);
             Data()->GetBackupPeriodManager()->Save();
         }},
        {"TVWall.xml", "admin/TVWall.xml",
         Declared("<TVWALL>\n    <MONITOR LEFT=\"0\" TOP=\"0\" WIDTH=\"61\" HEIGHT=\"61\" DecoderId=\"0\" "
                  "Channel=\"0\" />\n</TVWALL>\n"),
         false,
         [](const QString& path)
         {
             CTVWall wall;
             wall.loadFromXML(path);
             wall.savetoXML(path);
         }},
        {"map.info", "admin/maps/map.info",
         Declared("<EMAPDATA>\n    <GlobalID id=\"10001\" />\n    <IMGINFO>\n"
                  "        <IMG id=\"10001\" name=\"floor.png\" />\n    </IMGINFO>\n    <MAPINFO />\n"
                  "</EMAPDATA>\n"),
         false,
         [](const QString& path)
         {
             TiXmlDocument doc;
             MapDocument::Load(doc, path);
             auto* picture = new TiXmlElement("IMG");
             MapDocument::SetText(picture, "name", QStringLiteral("yard.png"));
             MapDocument::Section(doc, "IMGINFO")->LinkEndChild(picture);
             MapDocument::Save(doc, path);
         }},
        {"preview.xml", "admin/preview.xml",
         Declared("<preview ScreenNumber=\"4\" bProj=\"0\" ProjName=\"\">\n"
                  "    <Wnd WndNo=\"0\" RealPlayType=\"0\" DevID=\"2\" ChannelNo=\"0\" PlayStatus=\"1\" "
                  "NerverFocus=\"0\" />\n</preview>\n"),
         false,
         [](const QString& path)
         {
             PreviewState state;
             PreviewFile::Load(path, state);
             state.ScreenNumber = 9;
             PreviewFile::Save(path, state);
         }},
        {"drive list", "admin/drives.xml",
         Declared("<DrivesInfo>\n    <Drive FilePath=\"/srv/video\" />\n</DrivesInfo>\n"), false,
         [](const QString& path)
         {
             XMLDrivesInfo drives;
             drives.Load(path.toUtf8().constData());
             drives.AddDrive(QStringLiteral("/mnt/disk2"));
             drives.Save(path.toUtf8().constData());
         }},
        {"plugin list", "SDK/SDKInfo.xml",
         Declared("<SDKInfo>\n    <NetSDK>\n        <Total Number=\"0\" />\n    </NetSDK>\n"
                  "    <PlaySDK>\n        <Total Number=\"0\" />\n    </PlaySDK>\n</SDKInfo>\n"),
         false, [](const QString& path) { CSdkManager().ReadFile(path); }, false},
        {"user settings", "admin/Config.ini",
         "; the operator's own\n[Alarm]\nSound=false\n[Others]\nAlarmLogSaveTime=30\n", true,
         [](const QString&)
         {
             Data()->ApplySettings([](SystemSettings& s) { s.Alarm.Sound = true; });
             Data()->SaveConfig();
         }},
        {"global settings", "Config.ini", "; the site's\n[Basic]\nLanguage=English\n[Login]\nAutoStart=0\n",
         true,
         [](const QString&)
         {
             Data()->ApplySettings([](SystemSettings& s) { s.Basic.AutoStart = true; });
             Data()->SaveConfig();
         }},
    };
    return stores;
}

// What is at path: its bytes, or for a folder its files' names and bytes, or for a link its target.
QByteArray Contents(const QString& path)
{
    const QFileInfo info(path);
    if (info.isSymLink())
        return "link to " + QFile::encodeName(info.symLinkTarget());
    if (!info.isDir())
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
    }
    QByteArray listing;
    QDirIterator it(path, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
    {
        const QString name = it.next();
        QFile file(name);
        listing += QFile::encodeName(QDir(path).relativeFilePath(name)) + ": " +
                   (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)")) + '\n';
    }
    return listing;
}

// Puts the refusal in the file's place; what is there then, for the comparison after the close.
QByteArray Plant(const QString& path, const QByteArray& text, Refusal refusal)
{
    QFile::remove(path);
    switch (refusal)
    {
    case Refusal::ModeWithoutRead:
    case Refusal::OthersPrivateFile:
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            return {};
        break;
    }
    case Refusal::ReadError:
        if (!QFile::link(QStringLiteral("/proc/self/mem"), path))
            return {};
        break;
    case Refusal::FolderInItsPlace:
        if (!QDir().mkpath(path))
            return {};
        {
            QFile inside(path + QStringLiteral("/left.txt"));
            if (!inside.open(QIODevice::WriteOnly) || inside.write(text) != text.size())
                return {};
        }
        ::chmod(QFile::encodeName(path).constData(), 0750);
        break;
    }
    return Contents(path);
}

// The modes the refusal then takes: run after the tree is given to the ordinary user.
bool Refuse(const QString& path, Refusal refusal)
{
    const QByteArray name = QFile::encodeName(path);
    switch (refusal)
    {
    case Refusal::ModeWithoutRead:
        return ::chmod(name.constData(), 0200) == 0;
    case Refusal::OthersPrivateFile:
        return ::lchown(name.constData(), 0, 0) == 0 && ::chmod(name.constData(), 0600) == 0;
    case Refusal::ReadError:
    case Refusal::FolderInItsPlace:
        break;
    }
    return true;
}

const QByteArray kTexts = "Tip.A file cannot be read!=cannot read %1: %2\n"
                          "Tip.A file was kept aside!=file %1 kept as %2\n"
                          "Tip.The device list file was kept aside!=devices %1 kept as %2\n"
                          "Tip.The TV wall file was kept aside!=wall %1 kept as %2\n"
                          "Tip.The map file was kept aside!=map %1 kept as %2\n"
                          "Tip.Changes are not written, close anyway?=close without them?\n"
                          "Tip.it could not be read: %1=not read: %1\n";
} // namespace

class UnreadFilesTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void aFileThatRefusesItsReadIsToldAndNeverWrittenOver_data();
    void aFileThatRefusesItsReadIsToldAndNeverWrittenOver();
};

void UnreadFilesTest::cleanup()
{
    UiSeams::EndClose();
    CInitLanguage::ReleaseInstance();
    UnwrittenFiles::TakeUntold();
    UnreadFiles::TakeUntold();
    KeptAsideFiles::TakeUntold();
}

void UnreadFilesTest::aFileThatRefusesItsReadIsToldAndNeverWrittenOver_data()
{
    QTest::addColumn<int>("store");
    QTest::addColumn<int>("refusal");
    for (qsizetype i = 0; i < Stores().size(); ++i)
    {
        for (Refusal refusal : {Refusal::ModeWithoutRead, Refusal::OthersPrivateFile, Refusal::ReadError,
                                Refusal::FolderInItsPlace})
        {
            QTest::addRow("%s, %s", Stores()[i].name, RefusalName(refusal)) << int(i) << int(refusal);
        }
    }
}

void UnreadFilesTest::aFileThatRefusesItsReadIsToldAndNeverWrittenOver()
{
    QFETCH(int, store);
    QFETCH(int, refusal);
    const Store& s = Stores()[store];
    const auto how = Refusal(refusal);
    if (how == Refusal::OthersPrivateFile && ::geteuid() != 0)
        QSKIP("only root can give a file to another owner");

    TestInstallation installation;
    installation.AddUser(QStringLiteral("admin"), QStringLiteral("pw"));
    LoadTestLanguage(installation, kTexts);
    if (QTest::currentTestFailed())
        return;
    const QString path = installation.UserRoot() + QLatin1Char('/') + QLatin1String(s.file);
    const QString folder = QFileInfo(path).absolutePath();
    QVERIFY(QDir().mkpath(folder));
    const QByteArray before = Plant(path, s.text, how);
    QVERIFY(!before.isEmpty());
    // The permissions count only for an ordinary user: root reads and writes any file.
    const bool asUser = how == Refusal::ModeWithoutRead || how == Refusal::OthersPrivateFile;
    if (asUser)
        QVERIFY(OrdinaryUser::Own(installation.Root()));
    QVERIFY(Refuse(path, how));

    {
        std::optional<OrdinaryUser> user;
        if (asUser)
        {
            user.emplace();
            QVERIFY(user->IsReady());
        }
        AskedBoxes boxes;
        // The start: the login loads the store; the page that shows the file reads it.
        CDataCenter* data = Data();
        QVERIFY(data->SetCurrentUser(QStringLiteral("admin")));
        data->LoadAll();
        {
            CMainWidget main(nullptr, QuietOptions());
            main.show();
            QVERIFY(QTest::qWaitForWindowExposed(&main));
            s.change(path);
            if (QTest::currentTestFailed())
                return;
            // The change is kept, not written, in the place of a file that was not read; a new file
            // takes the place of a folder kept aside.
            const QList<UnwrittenFiles::Notice> unwritten = UnwrittenFiles::Kept();
            const bool kept = std::any_of(unwritten.cbegin(), unwritten.cend(),
                                          [&path](const UnwrittenFiles::Notice& notice)
                                          { return notice.path == path && notice.unread; });
            QCOMPARE(kept, s.written && how != Refusal::FolderInItsPlace);
            // Told once, with the file and why, once the window is there to tell it.
            if (how == Refusal::FolderInItsPlace && s.written)
            {
                QTRY_VERIFY(boxes.Keys().join(' ').contains(QStringLiteral("kept aside!")));
            }
            else
            {
                QTRY_COMPARE(boxes.WithKey(QStringLiteral("Tip.A file cannot be read!")).size(), 1);
                const QString cause = how == Refusal::ModeWithoutRead || how == Refusal::OthersPrivateFile
                                          ? qt_error_string(EACCES)
                                      : how == Refusal::ReadError ? qt_error_string(EIO)
                                                                  : QStringLiteral("not a regular file");
                QCOMPARE(boxes.WithKey(QStringLiteral("Tip.A file cannot be read!")).first().text,
                         QStringLiteral("cannot read %1: %2").arg(path, cause));
            }
            // The retry and the close never write it; the close asks about the change first.
            UnwrittenFiles::WriteAgain();
            main.on_closeBtn_clicked(false, true);
            if (s.written && how != Refusal::FolderInItsPlace)
            {
                const QList<UiSeams::Question> asked =
                    boxes.WithKey(QStringLiteral("Tip.Changes are not written, close anyway?"));
                QCOMPARE(asked.size(), 1);
                QVERIFY2(asked.first().text.contains(path), qPrintable(asked.first().text));
            }
        }
        QCOMPARE(boxes.WithKey(QStringLiteral("Tip.A file cannot be read!")).size(),
                 how == Refusal::FolderInItsPlace && s.written ? 0 : 1);
    }
    CDataCenter::ReleaseInstance();
    for (const UnwrittenFiles::Notice& notice : UnwrittenFiles::Kept())
        UnwrittenFiles::Written(notice.path);

    if (how != Refusal::FolderInItsPlace || !s.written)
    {
        QCOMPARE(Contents(path), before);
        return;
    }
    // Kept aside as it was; what a save put in its place has the folder's permissions to read and write.
    const QStringList aside = QDir(folder).entryList(
        {QFileInfo(path).fileName() + QStringLiteral(".broken-*")}, QDir::AllEntries | QDir::System);
    QCOMPARE(aside.size(), 1);
    QCOMPARE(Contents(folder + QLatin1Char('/') + aside.first()), before);
    if (QFileInfo(path).isFile())
    {
        struct stat made = {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &made), 0);
        QCOMPARE(made.st_mode & 07777, mode_t(0640));
    }
}

QTEST_MAIN(UnreadFilesTest)
#include "tst_UnreadFiles.moc"
