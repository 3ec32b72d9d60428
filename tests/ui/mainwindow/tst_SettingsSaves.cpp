// Saves of the settings files on disks that fill up (the temporary folder that holds the private
// copies, the folder of the settings files, both or neither) or that refuse every write. A save the settings
// folder takes is written whatever the temporary folder holds; one it does not take stays in use in memory,
// is told once and is written once there is room.
#include "MainWindowTestUtil.h"

#include "data/IniFile.h"
#include "data/KeptSettings.h"
#include "tests/FileSizeLimit.h"
#include "tests/common/AskedBoxes.h"
#include "tests/common/ScopedVariable.h"
#include "tests/common/SmallDisk.h"
#include "ui/mainwindow/LoginDialog.h"
#include "ui/mainwindow/UiSeams.h"
#include "widgets/CPictureButton.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QScopeGuard>

#include <cstdio>
#include <optional>

#include <unistd.h>

namespace
{
constexpr int kDiskKiB = 2048;

// An installation whose settings stop being written, and the temporary folder that holds the private
// copies. Either small disks of their own that fill up (the user folder, and the temporary folder on
// another): the disk is full, which takes the right to mount. Or no disk of its own and a cap on the
// size of the files the settings' saves write, set around their writes alone: a write is refused for
// root as for anyone else while the disk has room, so that the settings cannot be written, and what
// the test writes meanwhile (a failure message to a redirected output) is written whole.
class SettingsDisks
{
public:
    ~SettingsDisks() { IniFile::SetSaveSeam({}); }
    explicit SettingsDisks(bool capped)
        : m_capped(capped),
          m_tmpdir("TMPDIR", QFile::encodeName(MadeFolder(m_temporaryParent.path() + QStringLiteral("/tmp"))))
    {
        if (capped)
            return;
        m_settings.emplace(m_installation.UserRoot(), kDiskKiB);
        m_temporary.emplace(TemporaryFolder(), kDiskKiB);
    }
    bool IsReady() const { return m_capped || (m_settings->IsMounted() && m_temporary->IsMounted()); }
    TestInstallation& Installation() { return m_installation; }
    QString TemporaryFolder() const { return m_temporaryParent.path() + QStringLiteral("/tmp"); }
    // Where the test's output may go, on a disk neither fills.
    QString OutputFile() const { return m_temporaryParent.path() + QStringLiteral("/output.log"); }
    // Why the settings are not written once FillSettings has run.
    KeptSettings::Fault Fault() const
    {
        return m_capped ? KeptSettings::Fault::NotWritable : KeptSettings::Fault::NoRoom;
    }
    // Small disks only.
    bool FillTemporary() { return !m_capped && m_temporary->Fill(); }
    bool FillSettings()
    {
        if (m_capped)
            IniFile::SetSaveSeam(
                [](const IniFile::WriteStep& write)
                {
                    const FileSizeLimit cap(1);
                    return write();
                });
        return m_capped || m_settings->Fill();
    }
    void FreeSettings()
    {
        IniFile::SetSaveSeam({});
        if (!m_capped)
            m_settings->Free();
    }

private:
    static QString MadeFolder(const QString& folder)
    {
        QDir().mkpath(folder);
        return folder;
    }

    const bool m_capped;
    TestInstallation m_installation;
    QTemporaryDir m_temporaryParent;
    std::optional<SmallDisk> m_settings;
    std::optional<SmallDisk> m_temporary;
    ScopedVariable m_tmpdir;
};

// A line the test writes to its standard output redirected to a file, as a failure message is when
// the output goes to a log file: whether it arrived whole.
bool OutputArrivesWhole(const QString& path)
{
    QFile log(path);
    const auto remove = qScopeGuard([&log] { log.remove(); });
    if (!log.open(QIODevice::ReadWrite | QIODevice::Truncate))
        return false;
    const QByteArray line = "FAIL!  : a failure message of the test, which its log must hold whole\n";
    std::fflush(stdout);
    const int output = ::dup(STDOUT_FILENO);
    if (output < 0 || ::dup2(log.handle(), STDOUT_FILENO) < 0)
        return false;
    const bool written = ::write(STDOUT_FILENO, line.constData(), size_t(line.size())) == line.size();
    ::dup2(output, STDOUT_FILENO);
    ::close(output);
    log.seek(0);
    return written && log.readAll() == line;
}

QVariant ValueInFile(const QString& path, const char* key)
{
    return QSettings(path, QSettings::IniFormat).value(QLatin1String(key));
}

// What the client reads of the file now: the file with the changes kept for it.
QVariant ValueRead(const QString& path, const char* key)
{
    return IniFile::Open(path)->value(QLatin1String(key));
}

// Entries of folder of any name but the given ones.
QStringList OtherEntries(const QString& folder, const QStringList& known)
{
    QStringList entries =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : known)
        entries.removeAll(name);
    return entries;
}
} // namespace

class SettingsSavesTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void savesOnFillingDisks_data();
    void savesOnFillingDisks();
    void settingsNotWrittenAreToldOnceAndTriedAgain_data();
    void settingsNotWrittenAreToldOnceAndTriedAgain();
};

// Each case starts with nothing kept from another, whatever became of it.
void SettingsSavesTest::init()
{
    for (const QString& path : KeptSettings::Files())
        KeptSettings::Written(path);
    KeptSettings::TakeUntold();
}

void SettingsSavesTest::savesOnFillingDisks_data()
{
    QTest::addColumn<bool>("login"); // the login box's choices, else the system settings
    QTest::addColumn<bool>("temporaryFull");
    QTest::addColumn<bool>("settingsFull");
    QTest::addColumn<bool>("capped"); // no disk of its own: the file size is capped instead
    for (const bool login : {false, true})
    {
        const char* kind = login ? "login settings" : "system settings";
        QTest::addRow("%s, room everywhere", kind) << login << false << false << false;
        QTest::addRow("%s, temporary folder full", kind) << login << true << false << false;
        QTest::addRow("%s, settings folder full", kind) << login << false << true << false;
        QTest::addRow("%s, both full", kind) << login << true << true << false;
        QTest::addRow("%s, cannot be written", kind) << login << false << true << true;
    }
}

// The settings files are not made yet when the disks fill, as on a new installation.
void SettingsSavesTest::savesOnFillingDisks()
{
    QFETCH(bool, login);
    QFETCH(bool, temporaryFull);
    QFETCH(bool, settingsFull);
    QFETCH(bool, capped);
    SettingsDisks disks(capped);
    if (!disks.IsReady())
        QSKIP("a small disk of its own takes the right to mount (root)");
    TestInstallation& installation = disks.Installation();
    installation.AddUser(QStringLiteral("admin"), QStringLiteral("pw"));
    const QString global = installation.ConfigPath();
    const QString own = installation.UserRoot() + QStringLiteral("/admin/Config.ini");
    AskedBoxes boxes({.keyStart = QStringLiteral("Tip.")}); // answers the login's, the log database's on a full disk
    CDataCenter* data = CDataCenter::GetInstance();
    auto fill = [&]
    {
        if (temporaryFull)
            QVERIFY(disks.FillTemporary());
        if (settingsFull)
            QVERIFY(disks.FillSettings());
        QVERIFY(OutputArrivesWhole(disks.OutputFile()));
    };

    bool saved = false;
    if (login)
    {
        fill();
        LoginDialog dialog(nullptr);
        dialog.m_usrCombo->setEditText(QStringLiteral("admin"));
        dialog.m_PswEdit->setText(QStringLiteral("pw"));
        dialog.m_Autobtn->click(); // automatic login, which remembers the password too
        dialog.m_OKBtn->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        saved = !KeptSettings::Any();
    }
    else
    {
        QVERIFY(TestInstallation::LogIn(QStringLiteral("admin"), QStringLiteral("pw")));
        fill();
        data->ApplySettings(
            [](SystemSettings& s)
            {
                s.Basic.AutoLogin = true;            // in the global file
                s.Storage.MiniLimitSpace = 4 * 1024; // in the user's own
            });
        saved = data->SaveConfig();
    }
    if (QTest::currentTestFailed())
        return;

    // What the client reads is the operator's choice, written or not.
    QVERIFY(data->Settings().Basic.AutoLogin);
    QCOMPARE(ValueRead(global, "Login/AutoLogin").toInt(), 1);
    if (login)
        QCOMPARE(ValueRead(global, "Login/RemeberPW").toInt(), 1);
    else
        QCOMPARE(ValueRead(own, "Storage/MiniLimitSpace").toInt(), 4 * 1024);

    QCOMPARE(saved, !settingsFull);
    const KeptSettings::FaultNotice notice = KeptSettings::TakeUntold();
    if (settingsFull)
    {
        // Told once, with the file the save could not write and why.
        QCOMPARE(notice.fault, disks.Fault());
        QCOMPARE(notice.filePath, global);
        QVERIFY(!QFileInfo::exists(global));
        if (!login)
            QVERIFY(!data->SaveConfig()); // the next save, on a disk still full
        QCOMPARE(KeptSettings::TakeUntold().fault, KeptSettings::Fault::None);
        QVERIFY(KeptSettings::Any());

        // Once there is room, the next save writes the changes kept, or the client's try does.
        disks.FreeSettings();
        if (login)
            QVERIFY(IniFile::WriteKept());
        else
            QVERIFY(data->SaveConfig());
        QVERIFY(!KeptSettings::Any());
    }
    else
    {
        QCOMPARE(notice.fault, KeptSettings::Fault::None);
        QVERIFY(!KeptSettings::Any());
    }
    QCOMPARE(ValueInFile(global, "Login/AutoLogin").toInt(), 1);
    if (login)
    {
        QCOMPARE(ValueInFile(global, "Login/User").toString(), QStringLiteral("admin"));
        QCOMPARE(ValueInFile(global, "Login/RemeberPW").toInt(), 1);
        QString password;
        QVERIFY(DecryptPassword(ValueInFile(global, "Login/PW").toString(), password));
        QCOMPARE(password, QStringLiteral("pw"));
    }
    else
    {
        QCOMPARE(ValueInFile(own, "Storage/MiniLimitSpace").toInt(), 4 * 1024);
    }
    // Passwords stay readable by their owner only, however the file was written.
    QCOMPARE(QFileInfo(global).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    // Nothing of the saves stays behind: no private folder, nothing beside the settings files.
    QCOMPARE(OtherEntries(disks.TemporaryFolder(), {QStringLiteral(".small-disk-filler")}), QStringList());
    QCOMPARE(OtherEntries(installation.UserRoot(),
                          {QStringLiteral("Config.ini"), QStringLiteral("admin"),
                           QStringLiteral("ProcessInfo.db"), QStringLiteral("ProcessInfo.db-wal"),
                           QStringLiteral("ProcessInfo.db-shm"), QStringLiteral(".small-disk-filler")}),
             QStringList());
    QCOMPARE(OtherEntries(installation.UserRoot() + QStringLiteral("/admin"),
                          {QStringLiteral("Config.ini"), QStringLiteral("userinfo.xml"),
                           QStringLiteral("userlist.xml"), QStringLiteral("data.xml")}),
             QStringList());
}

void SettingsSavesTest::settingsNotWrittenAreToldOnceAndTriedAgain_data()
{
    QTest::addColumn<bool>("capped");
    QTest::addColumn<QString>("textKey");
    QTest::addColumn<QString>("text");
    // The global file lacks keys the save writes, the user's takes the change: neither is written, and
    // the box names both.
    QTest::newRow("no room") << false << QStringLiteral("Tip.The settings files are not written: no room!")
                             << QStringLiteral("no room for %1");
    QTest::newRow("cannot be written")
        << true << QStringLiteral("Tip.The settings files are not written!") << QStringLiteral("cannot write %1");
}

// A save that the disk does not take, before the window is made and while it shows: the window
// tells it once, through the message box, and tries again until the disk takes the changes.
void SettingsSavesTest::settingsNotWrittenAreToldOnceAndTriedAgain()
{
    QFETCH(bool, capped);
    QFETCH(QString, textKey);
    QFETCH(QString, text);
    SettingsDisks disks(capped);
    if (!disks.IsReady())
        QSKIP("a small disk of its own takes the right to mount (root)");
    TestInstallation& installation = disks.Installation();
    installation.AddUser(QStringLiteral("admin"), QStringLiteral("pw"));
    LoadTestLanguage(installation, "Tip.The settings files are not written: no room!=no room for %1\n"
                                   "Tip.The settings files are not written!=cannot write %1\n");
    QVERIFY(TestInstallation::LogIn(QStringLiteral("admin"), QStringLiteral("pw")));
    CDataCenter* data = CDataCenter::GetInstance();
    AskedBoxes boxes({.keyStart = QStringLiteral("Tip.The settings")});
    QVERIFY(disks.FillSettings());
    QVERIFY(OutputArrivesWhole(disks.OutputFile()));
    data->ApplySettings([](SystemSettings& s) { s.Alarm.Sound = true; });
    QVERIFY(!data->SaveConfig());

    CMainWidget main(nullptr, QuietOptions());
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QTRY_COMPARE(boxes.Asked().size(), 1);
    QCOMPARE(boxes.Asked().first().textKey, textKey);
    const QString own = installation.UserRoot() + QStringLiteral("/admin/Config.ini");
    QCOMPARE(boxes.Asked().first().text, text.arg(installation.ConfigPath() + QStringLiteral(", ") + own));
    QVERIFY(boxes.Asked().first().hideCancel);

    // Saves that fail on: nothing more is told.
    data->ApplySettings([](SystemSettings& s) { s.Alarm.PopDialog = true; });
    QVERIFY(!data->SaveConfig());
    QCoreApplication::processEvents();
    main.hide();
    main.show();
    QCoreApplication::processEvents();
    QCOMPARE(boxes.Asked().size(), 1);

    // The window tries again while changes are kept, at a bounded pace, and stops once written.
    auto* retry = main.findChild<QTimer*>(QStringLiteral("unwrittenRetry"));
    QVERIFY(retry);
    QVERIFY(retry->isActive());
    QVERIFY(retry->interval() <= 60000);
    disks.FreeSettings();
    retry->start(0); // the next try, now
    QTRY_VERIFY(!retry->isActive());
    QVERIFY(!KeptSettings::Any());
    QCOMPARE(ValueInFile(own, "Alarm/Sound").toBool(), true);
    QCOMPARE(ValueInFile(own, "Alarm/PopDialog").toBool(), true);

    // The disk refuses again later: that is news, told again.
    QVERIFY(disks.FillSettings());
    data->ApplySettings([](SystemSettings& s) { s.Alarm.Sound = false; });
    QVERIFY(!data->SaveConfig());
    QTRY_COMPARE(boxes.Asked().size(), 2);
    QCOMPARE(boxes.Asked().last().textKey, textKey);
    disks.FreeSettings();
    QVERIFY(IniFile::WriteKept());
    CInitLanguage::ReleaseInstance();
}

QTEST_MAIN(SettingsSavesTest)
#include "tst_SettingsSaves.moc"
