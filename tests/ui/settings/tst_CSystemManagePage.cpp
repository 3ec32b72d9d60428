// The settings page: the round trip through both Config.ini files, the values the widgets hold
// the stored ones to, the restart and backup prompts, the server rows (the key never shown), the
// folder pickers, the drive size and the session autostart entry with its failures.
#include "AutoStart.h"
#include "SettingsTestEnv.h"
#include "core/CInitLanguage.h"
#include "core/Utility.h"
#include "tests/common/DiskRoom.h"
#include "ui/settings/CSystemManagePage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>

using namespace SettingsTest;

// Drives a real settings page through its widgets and compares the outcome with the ini files on
// disk, the prompts raised and the autostart entry. Around each test, init() builds a temporary
// store and installs the prompt and disk hooks, and cleanup() takes them down again. The page
// itself is created by start(), which a test calls once the store or file system is in the state
// it needs. A typical test then edits widgets, presses OK, and reads back the files and the
// recorded questions. The disk hook reads its answer from a member, so a test can switch from a
// working drive to a missing one midway.
class tst_CSystemManagePage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void untouchedOkSavesBothFilesWithoutPrompt();
    void changedFormRoundTripsThroughBothFiles();
    void fileLengthOfZeroShowsAndKeepsTheLengthInForce();
    void autostartEntryFollowsTheBox();
    void autostartThatCannotBeWrittenIsReported();
    void promptsFollowTheChanges_data();
    void promptsFollowTheChanges();
    void serverKeyIsNeverShownAndOnlyATypedKeyReplacesIt();
    void serverRowsToggleEachOnItsOwn();
    void pickedFolderShowsSlashesAndCancelKeepsIt();
    void driveSizeBoundsTheMinimumSpace();
    void numbersOutsideTheRangeAreRefusedWithTheRange_data();
    void numbersOutsideTheRangeAreRefusedWithTheRange();
    void numberLeftInItsFieldIsRefusedOnlyBySaving();

private:
    // Both ini files lie below this folder. It depends on m_dir, so it can be used only between
    // init() and cleanup().
    QString Root() const { return m_dir->filePath(QStringLiteral("User")); }
    // Reads the shared file from disk instead of asking CDataCenter, so a match proves that the
    // save reached the file.
    QString Global(const QString& key) const
    {
        return IniValue(Root() + QStringLiteral("/Config.ini"), key).toString();
    }
    // Same as Global(), but for the file in the admin subfolder, which holds that user's own
    // settings.
    QString Own(const QString& key) const
    {
        return IniValue(Root() + QStringLiteral("/admin/Config.ini"), key).toString();
    }
    // Kept out of init() because some tests must change the store or block the autostart folder
    // before the page exists.
    void start();

    // Lives as long as the test object, unlike m_dir, because the language list is loaded once for
    // the whole run.
    QTemporaryDir m_languages;
    QScopedPointer<QTemporaryDir> m_dir;
    std::unique_ptr<CSystemManagePage> m_page;
    Questions m_questions;
    // Paths the page has asked the disk hook about, in order. Showing the page adds entries too,
    // so clear it before checking a single edit.
    QStringList m_diskQueries;
    // What the disk hook returns. The hook reads it at each call, so a change takes effect with
    // the next query.
    bool m_diskOk = true;
};

void tst_CSystemManagePage::initTestCase()
{
    // Init() is given the bin folder, while the ini files go into Language beside it. Both folders
    // must therefore share a parent.
    QDir().mkpath(m_languages.filePath(QStringLiteral("bin")));
    QDir().mkpath(m_languages.filePath(QStringLiteral("Language")));
    for (const char* name : {"English", "FRANCAIS"})
    {
        // The QSettings object ends with each pass of the loop, and its destructor writes the
        // file. Both files are thus on disk before Init() looks for them.
        QSettings ini(m_languages.filePath(QStringLiteral("Language/%1.ini").arg(QLatin1String(name))),
                      QSettings::IniFormat);
        ini.setValue(QStringLiteral("Info/Language"), QLatin1String(name));
    }
    CInitLanguage::GetInstance()->Init(m_languages.filePath(QStringLiteral("bin")));
    QCOMPARE(CInitLanguage::GetInstance()->LanguageCount(), 2);
}

void tst_CSystemManagePage::init()
{
    // Starts with an empty record, so that questions from the previous test cannot satisfy or
    // break a comparison in this one.
    m_questions = Questions();
    m_questions.Install();
    m_diskQueries.clear();
    m_diskOk = true;
    // Must be set before a page is shown, since loading the form already asks for the drive size.
    // The space is filled in even when the hook reports failure, so a page that ignored the return
    // value would still show 500 GB.
    SetDiskSpaceHook(
        [this](const QString& path, DiskSpace& space)
        {
            m_diskQueries << path;
            space = DiskRoom::WithRoom(0, 500 * DiskRoom::kGiB);
            return m_diskOk;
        });
    m_dir.reset(new QTemporaryDir);
    // Sends the autostart entry into the test's own folder. Without it the tests would write to
    // and delete from the real session's autostart folder.
    qputenv("XDG_CONFIG_HOME", m_dir->filePath(QStringLiteral("xdg")).toUtf8());
    // A failed check in init() makes Qt Test skip the test function, so no test runs on a store
    // that did not load.
    QVERIFY(LoadStore(*m_dir));
}

void tst_CSystemManagePage::cleanup()
{
    // The order matters: the page goes while the store and hooks still exist, and the store is
    // released before the folder with its files is deleted. The disk hook captures this object, so
    // it is cleared as well.
    m_page.reset();
    CDataCenter::ReleaseInstance();
    m_dir.reset();
    SetDiskSpaceHook(nullptr);
    UiSeams::ResetHooks();
}

void tst_CSystemManagePage::start()
{
    m_page = std::make_unique<CSystemManagePage>();
    m_page->show();
    // Some platforms do not report a window as exposed; there it is enough that the page counts as
    // visible.
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()) || m_page->isVisible());
}

void tst_CSystemManagePage::untouchedOkSavesBothFilesWithoutPrompt()
{
    start();
    QCOMPARE(m_page->m_cmblanguage->currentData().toString(), QStringLiteral("English"));
    // Held to the widgets' ranges: 1536 MB shows as 1 GB, a pack interval of 0 as 5.
    QCOMPARE(m_page->m_spbMiniLimitSpace->value(), 1);
    QCOMPARE(m_page->m_spTimePackInterval->value(), 5);
    QVERIFY(m_page->m_ckbCheckTime->isChecked());
    QVERIFY(m_page->m_btnMonday->isChecked() && m_page->m_btnTuesday->isChecked());
    QVERIFY(!m_page->m_btnSunday->isChecked());
    QCOMPARE(m_page->m_teTime->time(), QTime(3, 30));

    m_page->m_btnOK->click();
    // Fitting stored values into the widget ranges changes what is saved, yet it must not count as
    // a change the user is asked about.
    QVERIFY(m_questions.keys.isEmpty());
    QCOMPARE(Global(QStringLiteral("Basic/Language")), QStringLiteral("English"));
    QCOMPARE(Global(QStringLiteral("Login/AutoStart")), QStringLiteral("0"));
    // The field counts in GB and the file in MB: the 1 shown is saved as 1 * 1024 = 1024, so the
    // stored 1536 is rounded down even by an untouched OK.
    QCOMPARE(Own(QStringLiteral("Storage/MiniLimitSpace")), QStringLiteral("1024"));
    QCOMPARE(Own(QStringLiteral("Storage/TimePackInterval")), QStringLiteral("5"));
    // A bit mask: 0x01 for the time check box, and 0x06 for Monday and Tuesday together, which
    // gives 7.
    QCOMPARE(Own(QStringLiteral("Time/isCheck")), QStringLiteral("7"));
    QCOMPARE(Own(QStringLiteral("Time/CheckTime")), QStringLiteral("03:30:00"));
    QCOMPARE(Own(QStringLiteral("Others/AlarmLogSaveTime")), QStringLiteral("30"));
    QVERIFY(!QFile::exists(AutoStart::EntryPath(QStringLiteral("QorvanClient"))));
}

void tst_CSystemManagePage::changedFormRoundTripsThroughBothFiles()
{
    start();
    m_page->m_ckAutoLogin->setChecked(true);
    m_page->m_ckbRecoveryPreview->setChecked(true);
    m_page->m_ckbAcceptAll->setChecked(true);
    m_page->m_ckEmap->setChecked(true);
    m_page->m_ckbCheckTime->setChecked(false);
    m_page->m_btnSunday->setChecked(true);
    m_page->m_teTime->setTime(QTime(22, 15));
    m_page->m_radioBMP->setChecked(true);
    m_page->m_radioavi->setChecked(true);
    m_page->m_lePicturePath->setText(QStringLiteral("/srv/pictures"));
    m_page->m_leHandleRdPath->setText(QStringLiteral("/srv/manual"));
    m_page->m_spbMiniLimitSpace->setValue(3);
    m_page->m_spbHandPackInterval->setValue(45);
    m_page->m_spbSysLogSV->setValue(90);
    m_page->m_btnOK->click();

    QCOMPARE(Global(QStringLiteral("Login/AutoLogin")), QStringLiteral("1"));
    // The group is spelled Storyage in the shared file and Storage in the user's own. The keys
    // must match the files letter for letter, so keep both spellings.
    QCOMPARE(Global(QStringLiteral("Storyage/Capture")), QStringLiteral("1"));
    QCOMPARE(Global(QStringLiteral("Storyage/RecordType")), QStringLiteral("1"));
    QCOMPARE(Own(QStringLiteral("Basic/RecoverPreview")), QStringLiteral("true"));
    QCOMPARE(Own(QStringLiteral("Alarm/AcceptAll")), QStringLiteral("true"));
    QCOMPARE(Own(QStringLiteral("Alarm/PopEmap")), QStringLiteral("true"));
    // Monday and Tuesday keep 0x06 and Sunday adds 0x80. Bit 0x01 is gone because the time check
    // box was cleared, which leaves 134.
    QCOMPARE(Own(QStringLiteral("Time/isCheck")), QString::number(0x06 | 0x80));
    QCOMPARE(Own(QStringLiteral("Time/CheckTime")), QStringLiteral("22:15:00"));
    QCOMPARE(Own(QStringLiteral("Storage/PicBMP")), QStringLiteral("1"));
    QCOMPARE(Own(QStringLiteral("Storage/PicturePath")), QStringLiteral("/srv/pictures"));
    QCOMPARE(Own(QStringLiteral("Storage/HandleRecordPath")), QStringLiteral("/srv/manual"));
    QCOMPARE(Own(QStringLiteral("Storage/MiniLimitSpace")), QStringLiteral("3072"));
    QCOMPARE(Own(QStringLiteral("Storage/HandlePackInterval")), QStringLiteral("45"));
    QCOMPARE(Own(QStringLiteral("Others/SystemLogSaveTime")), QStringLiteral("90"));

    // Read back by the store and shown again.
    CDataCenter::GetInstance()->LoadConfig();
    // The page fills its widgets from the store when it is shown. Hiding and showing it replaces
    // what the test entered with what LoadConfig() read from the files.
    m_page->hide();
    m_page->show();
    QVERIFY(m_page->m_radioBMP->isChecked());
    QCOMPARE(m_page->m_spbMiniLimitSpace->value(), 3);
    // The time can be edited only while its check box is ticked; the saved mask without bit 0x01
    // brings the box back cleared.
    QVERIFY(!m_page->m_teTime->isEnabled());
}

// A stored manual file length of 0 records files of the default length: the page shows that length,
// not the bottom of its range, and a save keeps it.
void tst_CSystemManagePage::fileLengthOfZeroShowsAndKeepsTheLengthInForce()
{
    // Has to come before start(), so that the page finds the 0 when it first loads.
    CDataCenter::GetInstance()->ApplySettings([](SystemSettings& s) { s.Storage.HandlePackInterval = 0; });
    QCOMPARE(CDataCenter::GetInstance()->SettingsCopy().Storage.ManualFileMinutes(), 30);
    start();
    // The range of this field starts at 5, so a plain clamp of 0 would show 5 here instead of 30.
    QCOMPARE(m_page->m_spbHandPackInterval->value(), 30);
    m_page->m_btnOK->click();
    QCOMPARE(Own(QStringLiteral("Storage/HandlePackInterval")), QStringLiteral("30"));
}

void tst_CSystemManagePage::autostartEntryFollowsTheBox()
{
    start();
    m_page->m_ckbAutoStart->setChecked(true);
    m_page->m_btnOK->click();
    QCOMPARE(Global(QStringLiteral("Login/AutoStart")), QStringLiteral("1"));
    QCOMPARE(AutoStart::Value(QStringLiteral("QorvanClient")), QCoreApplication::applicationFilePath());
    // AutoStart::Value() might undo an escape that was written into the entry, so the raw file is
    // searched for backslashes too.
    QVERIFY(!ReadFile(AutoStart::EntryPath(QStringLiteral("QorvanClient"))).contains('\\'));
    m_page->m_ckbAutoStart->setChecked(false);
    m_page->m_btnOK->click();
    // Clearing the box must delete the entry file itself, not just empty it or switch it off.
    QVERIFY(!QFile::exists(AutoStart::EntryPath(QStringLiteral("QorvanClient"))));
    QVERIFY(m_questions.keys.isEmpty());
}

void tst_CSystemManagePage::autostartThatCannotBeWrittenIsReported()
{
    // A file where the autostart folder would be: nothing can be written there.
    QDir().mkpath(m_dir->filePath(QStringLiteral("xdg")));
    // Opening for writing creates the file but not its parent folders, which is why the xdg folder
    // is made first.
    QFile blocker(AutoStart::Folder());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    start();
    m_page->m_ckbAutoStart->setChecked(true);
    m_page->m_btnOK->click();
    // The whole list is compared, so a second question or a repeated report would fail here as
    // well.
    QCOMPARE(m_questions.keys,
             QStringList{QStringLiteral("Tip.The start with the OS could not be changed!")});
    // The settings are saved all the same.
    QCOMPARE(Global(QStringLiteral("Login/AutoStart")), QStringLiteral("1"));

    // An entry that cannot be removed (a folder in its place) is reported as well.
    QFile::remove(blocker.fileName());
    // The inner folder keeps the entry's path from being an empty directory, so neither removing a
    // file nor removing a plain directory can clear it.
    QVERIFY(QDir().mkpath(AutoStart::EntryPath(QStringLiteral("QorvanClient")) + QStringLiteral("/keep")));
    m_questions.keys.clear();
    m_page->m_ckbAutoStart->setChecked(false);
    m_page->m_btnOK->click();
    QCOMPARE(m_questions.keys,
             QStringList{QStringLiteral("Tip.The start with the OS could not be changed!")});
}

void tst_CSystemManagePage::promptsFollowTheChanges_data()
{
    // The change column is a word that the test turns into widget edits, asked lists the expected
    // question keys in order, and restartList is the part of the restart text to look for, empty
    // where that text is not checked.
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<QString>("restartList");
    const QString restart = QStringLiteral("Tip.Do you want to restart the application?");
    const QString backup = QStringLiteral(
        "Tip.If you change the time backup configure,you need to restart the backup progress?");
    QTest::newRow("record type only") << "record" << QStringList{backup} << QString();
    QTest::newRow("picture type only") << "picture" << QStringList{backup} << QString();
    // Two changes in one save: the restart question comes first and the backup question second.
    // The leading blanks in the list are compared as they stand, and they differ from those in the
    // server row.
    QTest::newRow("language and backup folder")
        << "language+backup" << QStringList{restart, backup} << QStringLiteral("\n  1.Tip.Change language.");
    // The choice passes through another language and returns to the stored one. No question may
    // follow, so what counts is the value at OK, not that the box was touched.
    QTest::newRow("language there and back") << "language-back" << QStringList{} << QString();
    QTest::newRow("server address") << "server" << QStringList{restart}
                                    << QStringLiteral("\n 1.Tip.Change NTRV server address.");
}

void tst_CSystemManagePage::promptsFollowTheChanges()
{
    QFETCH(QString, change);
    QFETCH(QStringList, asked);
    QFETCH(QString, restartList);
    start();
    // Must exist before OK is pressed, since a spy records only what is emitted after it is
    // attached.
    QSignalSpy backupRestart(m_page.get(), &CSystemManagePage::sig_sendBackProgressInfo);
    if (change == QLatin1String("record"))
        m_page->m_radioavi->setChecked(true);
    if (change == QLatin1String("picture"))
        m_page->m_radioBMP->setChecked(true);
    // These conditions are not exclusive. "language+backup" matches this one and the endsWith test
    // below, so it edits both fields, while "language-back" selects FRANCAIS here and English in
    // the next step.
    if (change.startsWith(QLatin1String("language")))
        m_page->m_cmblanguage->setCurrentIndex(m_page->m_cmblanguage->findData(QStringLiteral("FRANCAIS")));
    if (change == QLatin1String("language-back"))
        m_page->m_cmblanguage->setCurrentIndex(m_page->m_cmblanguage->findData(QStringLiteral("English")));
    if (change.endsWith(QLatin1String("backup")))
        m_page->m_leBackupRdPath->setText(QStringLiteral("/srv/backup"));
    if (change == QLatin1String("server"))
        m_page->m_leNTRVAddr->setText(QStringLiteral("ddns2.example.net:16000"));
    m_page->m_btnOK->click();
    QCOMPARE(m_questions.keys, asked);
    // The restart question is the first one asked in the rows that have a list. The added line
    // break makes sure the entry ends there and carries no further text.
    if (!restartList.isEmpty())
        QVERIFY2(m_questions.texts.first().contains(restartList + QLatin1Char('\n')),
                 qPrintable(m_questions.texts.first()));
    // One signal is expected when the backup question was asked and none otherwise, so a save
    // without that question must leave the backup program alone.
    QCOMPARE(backupRestart.size(), asked.contains(QStringLiteral(
                                       "Tip.If you change the time backup configure,you need to restart the "
                                       "backup progress?"))
                                       ? 1
                                       : 0);
    if (!backupRestart.isEmpty())
        QCOMPARE(backupRestart.first().first().toInt(), 4);
    if (change == QLatin1String("server"))
    {
        // The page has one field for host and port. "ddns2.example.net:16000" is split at the
        // colon and saved under two keys.
        QCOMPARE(Global(QStringLiteral("DDNS/ServerIP")), QStringLiteral("ddns2.example.net"));
        QCOMPARE(Global(QStringLiteral("DDNS/ServerPort")), QStringLiteral("16000"));
    }
    // A second OK on the untouched form asks about the backup program no more.
    m_questions.keys.clear();
    // The first OK makes the saved values the new basis for comparison. If the page still compared
    // with the values from its first load, the backup question would return.
    m_page->m_btnOK->click();
    QVERIFY(!m_questions.keys.contains(QStringLiteral(
        "Tip.If you change the time backup configure,you need to restart the backup progress?")));
}

void tst_CSystemManagePage::serverKeyIsNeverShownAndOnlyATypedKeyReplacesIt()
{
    start();
    QVERIFY(m_page->m_lePlrP2Pkey->text().isEmpty());
    QCOMPARE(m_page->m_lePlrP2PServerAddr->text(), QStringLiteral("nat.example.net:8000"));
    m_page->m_btnOK->click();
    // An empty key field means "keep the stored key". Saving the field as it stands would wipe the
    // key with each OK.
    QCOMPARE(Global(QStringLiteral("pelora/LoginPwd")), QStringLiteral("natsecret"));
    QVERIFY(m_questions.keys.isEmpty());

    // Opens the key row through its own slot, the way a user would before typing.
    m_page->slot_OnPlrP2PKeyChanged();
    m_page->m_lePlrP2Pkey->setText(QStringLiteral("newsecret"));
    m_page->m_btnOK->click();
    QCOMPARE(Global(QStringLiteral("pelora/LoginPwd")), QStringLiteral("newsecret"));
    QCOMPARE(m_questions.keys, QStringList{QStringLiteral("Tip.Do you want to restart the application?")});
    QVERIFY(m_questions.texts.first().contains(QStringLiteral("1.Tip.Change Pelorap2p server info.")));
    // The field is emptied again after the save, so the new key does not stay on the form.
    QVERIFY(m_page->m_lePlrP2Pkey->text().isEmpty());
}

void tst_CSystemManagePage::serverRowsToggleEachOnItsOwn()
{
    start();
    QVERIFY(m_page->m_leNTRVAddr->isReadOnly());
    // One slot does both steps: the first call unlocks the field and turns the button into OK, and
    // the second locks it and restores the Change label.
    m_page->slot_OnBtnChangeNTRV();
    QVERIFY(!m_page->m_leNTRVAddr->isReadOnly());
    QCOMPARE(m_page->m_btnChange->text(), QStringLiteral("Sys.OK"));
    QVERIFY(m_page->m_lePlrP2PServerAddr->isReadOnly());
    // The second row is opened while the first is still open. Closing the first must then leave
    // the second editable and the key row locked, which a state shared between rows would fail.
    m_page->slot_OnPlrP2PServerAddrChanged();
    m_page->slot_OnBtnChangeNTRV();
    QVERIFY(m_page->m_leNTRVAddr->isReadOnly());
    QCOMPARE(m_page->m_btnChange->text(), QStringLiteral("Sys.Change"));
    QVERIFY(!m_page->m_lePlrP2PServerAddr->isReadOnly());
    QVERIFY(m_page->m_lePlrP2Pkey->isReadOnly());
}

void tst_CSystemManagePage::pickedFolderShowsSlashesAndCancelKeepsIt()
{
    start();
    QString answer = QStringLiteral("D:\\records\\manual");
    // The hook holds a reference to answer, so assigning to that variable sets what the next
    // folder picker returns.
    UiSeams::SetChooserHook([&answer](UiSeams::ChooserKind, const QString&, const QString&, const QString&)
                            { return answer; });
    m_page->m_btnHandlePreview->click();
    QCOMPARE(m_page->m_leHandleRdPath->text(), QStringLiteral("D:/records/manual"));
    // An empty answer stands for a cancelled picker; taking it as a path would blank the field.
    answer.clear();
    m_page->m_btnHandlePreview->click();
    QCOMPARE(m_page->m_leHandleRdPath->text(), QStringLiteral("D:/records/manual"));
}

void tst_CSystemManagePage::driveSizeBoundsTheMinimumSpace()
{
    start();
    // The hook reports 500 GiB, and the field counts in GB, so the size of the drive becomes its
    // upper limit.
    QCOMPARE(m_page->m_spbMiniLimitSpace->maximum(), 500);
    QCOMPARE(m_page->m_lbTotalSpace->text(), QStringLiteral("(Sys.Total:500GB)"));
    // The folder text reaches the query as it stands.
    m_diskQueries.clear();
    // Changing the text is enough to trigger a query, without OK. The umlaut would show up as a
    // different string if the path went through a narrow encoding on the way.
    m_page->m_leHandleRdPath->setText(QStringLiteral("/srv/Überwachung"));
    QCOMPARE(m_diskQueries, QStringList{QStringLiteral("/srv/Überwachung")});

    m_diskOk = false;
    m_page->m_leHandleRdPath->setText(QStringLiteral("/no/such/drive"));
    QCOMPARE(m_page->m_lbTotalSpace->text(), QStringLiteral("Sys.No such disk or Directory"));
    // A failed query changes the label but leaves the last known limit, so the number in the field
    // is not squeezed while a path is being typed.
    QCOMPARE(m_page->m_spbMiniLimitSpace->maximum(), 500);

    // At load, the stored number itself becomes the bound.
    m_page->hide();
    m_page->show();
    // The drive query still fails at this point, so nothing replaces the bound set by the load. In
    // start() the same load ended at 500 because the query succeeded.
    QCOMPARE(m_page->m_spbMiniLimitSpace->maximum(), 1536);
}

void tst_CSystemManagePage::numbersOutsideTheRangeAreRefusedWithTheRange_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("byReturn");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("message"); // empty: taken
    const QString keep = QStringLiteral("Storage/TimePackInterval");
    // The prefix appears twice because the label key Sys.TimePackInterval is put in for %1 of a
    // message key that itself begins with Sys.
    QTest::newRow("minus sign") << "m_spTimePackInterval"
                                << "-7" << false << keep
                                << "Sys.Sys.TimePackInterval takes a whole number from 5 to 60.";
    // This number still fits an int, so the refusal must come from the range and not from a failed
    // conversion.
    QTest::newRow("too many digits") << "m_spbHandPackInterval"
                                     << "99999999" << false << "Storage/HandlePackInterval"
                                     << "Sys.Sys.HandlePackInterval takes a whole number from 5 to 99.";
    QTest::newRow("below, by Return")
        << "m_spbSysLogSV"
        << "5" << true << "Others/SystemLogSaveTime"
        << "Sys.Sys.System Logs Storage time takes a whole number from 10 to 365.";
    // No text at all is refused like a wrong number, instead of falling back to the old value in
    // silence.
    QTest::newRow("empty") << "m_spbAlarmLogSV"
                           << "" << false << "Others/AlarmLogSaveTime"
                           << "Sys.Sys.Alarm Logs Storage time takes a whole number from 10 to 365.";
    QTest::newRow("in range") << "m_spbSysLogSV"
                              << "45" << true << "Others/SystemLogSaveTime"
                              << "";
    QTest::newRow("in range, still in the field") << "m_spbAlarmLogSV"
                                                  << "120" << false << "Others/AlarmLogSaveTime"
                                                  << "";
}

void tst_CSystemManagePage::numbersOutsideTheRangeAreRefusedWithTheRange()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(bool, byReturn);
    QFETCH(QString, key);
    QFETCH(QString, message);
    // The test's language files have no entries for these keys: the message shows the key with
    // the field's label key (its colon dropped) and the range filled in.
    start();
    // Looks the field up by object name, so renaming a spin box also means changing the data rows.
    // The check below stops the test before a null pointer is used.
    auto* box = m_page->findChild<QSpinBox*>(field);
    QVERIFY(box);
    const int before = box->value();
    const QString stored = Own(key);
    m_page->activateWindow();
    // A widget has keyboard focus only in the active window, so without this wait the focus check
    // below could fail at random.
    QVERIFY(QTest::qWaitForWindowActive(m_page.get()));
    box->setFocus();
    QVERIFY(box->hasFocus());
    box->selectAll();
    // Deletes the old number explicitly instead of typing over the selection, since the "empty"
    // row types nothing and would otherwise keep the old text.
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, typed);
    QCOMPARE(box->text(), typed); // what is typed is shown, nothing dropped
    if (byReturn)
        QTest::keyClick(box, Qt::Key_Return);
    if (message.isEmpty())
    {
        // The click is sent as mouse events, as from a user, while the typed text may still be
        // waiting in the field. The number must be taken over before the save reads it.
        QTest::mouseClick(m_page->m_btnOK, Qt::LeftButton);
        QCOMPARE(m_questions.keys, QStringList());
        QCOMPARE(box->value(), typed.toInt());
        QCOMPARE(Own(key), typed);
        return;
    }
    // Rows that end with Return skip this click, which shows that Return alone brings up the
    // refusal.
    if (!byReturn)
        QTest::mouseClick(m_page->m_btnOK, Qt::LeftButton); // the field still holds the text
    // The key is recorded with its placeholders and the text with them filled in. A single entry
    // in each list also shows that the refusal is reported once.
    QCOMPARE(m_questions.keys, QStringList({"Sys.%1 takes a whole number from %2 to %3."}));
    QCOMPARE(m_questions.texts, QStringList({message}));
    // Nothing was bent into the range or saved; the field shows its value again.
    QCOMPARE(box->value(), before);
    QCOMPARE(box->text(), QString::number(before));
    QCOMPARE(Own(key), stored);
}

// Going to another window and opening a pop-up with a number outside its field's range says
// nothing and keeps the number in the field; OK then refuses it with the range and saves nothing.
void tst_CSystemManagePage::numberLeftInItsFieldIsRefusedOnlyBySaving()
{
    start();
    m_page->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_page.get()));
    QSpinBox* box = m_page->m_spbSysLogSV;
    const int before = box->value();
    const QString key = QStringLiteral("Others/SystemLogSaveTime");
    const QString stored = Own(key);
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    // The range starts at 10, so 5 is out of range. It is also how typing 50 begins, a state in
    // which the user must not be interrupted.
    QTest::keyClicks(box, QStringLiteral("5"));

    // Losing the active window sends the field a focus-out event, at which a plain QSpinBox would
    // interpret its text and correct it.
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
    m_page->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_page.get()));
    QVERIFY(box->hasFocus());
    // A pop-up takes the focus in its own way, so it is tried separately. The menu is on the stack
    // and is destroyed at the end of this test, before cleanup() deletes its parent page.
    QMenu menu(m_page.get());
    menu.addAction(QStringLiteral("Copy"));
    menu.popup(m_page->mapToGlobal(QPoint(0, 0)));
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    menu.close();
    // Checked before OK is pressed, so that a message raised too early is not mistaken for the one
    // the save brings.
    QCOMPARE(m_questions.keys, QStringList());
    QCOMPARE(box->text(), QStringLiteral("5"));

    QTest::mouseClick(m_page->m_btnOK, Qt::LeftButton);
    QCOMPARE(m_questions.keys, QStringList({"Sys.%1 takes a whole number from %2 to %3."}));
    QCOMPARE(m_questions.texts,
             QStringList({"Sys.Sys.System Logs Storage time takes a whole number from 10 to 365."}));
    QCOMPARE(box->value(), before);
    QCOMPARE(box->text(), QString::number(before));
    QCOMPARE(Own(key), stored);
}

// Supplies a main() with a QApplication, which widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_CSystemManagePage)
#include "tst_CSystemManagePage.moc"
