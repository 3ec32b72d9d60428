// A device renamed while its file cannot be written: the window tells the operator once, with the
// file and why, keeps the name in use and writes it once the disk takes it again. A close the
// operator asks for while it is still not written asks first; a close by a quit signal, which waits
// for nobody, leaves it to the next start's box.
#include "MainWindowTestUtil.h"

#include "data/KeptSettings.h"
#include "data/UnwrittenFiles.h"
#include "tests/FileSizeLimit.h"
#include "tests/common/AskedBoxes.h"
#include "tests/common/FixtureTree.h"
#include "ui/mainwindow/UiSeams.h"

#include <QFile>
#include <QSignalSpy>

#include <csignal>
#include <optional>

namespace
{
// A disk that takes no more than a byte of any save of the store's files while it lives.
class RefusedWrites
{
public:
    RefusedWrites()
    {
        UnwrittenFiles::SetWriteSeam(
            [](const UnwrittenFiles::WriteStep& write)
            {
                const FileSizeLimit cap(1);
                return write();
            });
    }
    ~RefusedWrites() { UnwrittenFiles::SetWriteSeam({}); }
};

const QByteArray kTexts = "Tip.A file is not written!=cannot write %1: %2\n"
                          "Tip.The settings are not written!=cannot write the settings %1\n"
                          "Tip.The settings files are not written!=cannot write the settings files %1\n"
                          "Tip.Changes are not written, close anyway?=close without them?\n"
                          "Tip.Changes of the last run were not written!=lost at the last end:\n";

QString DeviceFile(const TestInstallation& installation)
{
    return installation.UserRoot() + QStringLiteral("/admin/data.xml");
}

QString Note(const TestInstallation& installation)
{
    return installation.UserRoot() + QStringLiteral("/admin/UnwrittenAtExit.txt");
}

QString Cause()
{
    return qt_error_string(EFBIG);
}

void Rename(qint32 id, const char* name)
{
    QVERIFY(CDataCenter::GetInstance()->ChangeDevice(id, [name](DEVICE_INFO& dev)
                                                     { qstrncpy(dev.DevName, name, sizeof dev.DevName); }));
}
} // namespace

class UnwrittenFilesTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void aRefusedSaveIsToldOnceAndWrittenByTheRetry();
    void aCloseAskedForWithChangesNotWrittenAsksFirst_data();
    void aCloseAskedForWithChangesNotWrittenAsksFirst();
    void aQuitSignalLeavesThemToTheNextStartsBox();
    void anEndWithNothingChangedLeavesNothingToTell();
    void bothSettingsFilesRefusedAreNamedInTheFirstBox();

private:
    // An installation with the administrator logged in, the test's texts and a device: its id.
    qint32 Start(TestInstallation& installation);
};

void UnwrittenFilesTest::init()
{
    for (const UnwrittenFiles::Notice& notice : UnwrittenFiles::Kept())
        UnwrittenFiles::Written(notice.path);
    UnwrittenFiles::TakeUntold();
}

void UnwrittenFilesTest::cleanup()
{
    UnwrittenFiles::SetWriteSeam({});
    CInitLanguage::ReleaseInstance();
}

qint32 UnwrittenFilesTest::Start(TestInstallation& installation)
{
    installation.AddUser(QStringLiteral("admin"), QStringLiteral("pw"));
    LoadTestLanguage(installation, kTexts);
    if (!TestInstallation::LogIn(QStringLiteral("admin"), QStringLiteral("pw")))
        return 0;
    return AddIpDevice(AddArea(), QStringLiteral("Gate"), QStringLiteral("10.0.0.1"));
}

void UnwrittenFilesTest::aRefusedSaveIsToldOnceAndWrittenByTheRetry()
{
    TestInstallation installation;
    const qint32 id = Start(installation);
    QVERIFY(id > 0);
    AskedBoxes boxes;
    CMainWidget main(nullptr, QuietOptions());
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    std::optional<RefusedWrites> refused(std::in_place);
    Rename(id, "Gate North");
    QTRY_COMPARE(boxes.Asked().size(), 1);
    const UiSeams::Question& told = boxes.Asked().first();
    QCOMPARE(told.textKey, QStringLiteral("Tip.A file is not written!"));
    QCOMPARE(told.text, QStringLiteral("cannot write %1: %2").arg(DeviceFile(installation), Cause()));
    QVERIFY(told.hideCancel);
    QVERIFY(!FixtureTree::ReadFile(DeviceFile(installation)).contains("Gate North"));

    // Renamed again, still refused: in use, not told again.
    Rename(id, "Gate South");
    QCoreApplication::processEvents();
    QCOMPARE(boxes.Asked().size(), 1);
    DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(id);
    QVERIFY(dev);
    QCOMPARE(QByteArray(dev->DevName), QByteArray("Gate South"));
    dev->Release();

    // The window tries again at a bounded pace; once the disk takes it, the file has the name.
    auto* retry = main.findChild<QTimer*>(QStringLiteral("unwrittenRetry"));
    QVERIFY(retry);
    QVERIFY(retry->isActive());
    QCOMPARE(retry->interval(), CMainWidget::kRetryUnwrittenMs);
    refused.reset();
    retry->start(0);
    QTRY_VERIFY(!retry->isActive());
    QVERIFY(!UnwrittenFiles::Any());
    QVERIFY(FixtureTree::ReadFile(DeviceFile(installation)).contains("DevName=\"Gate South\""));
    QCOMPARE(boxes.Asked().size(), 1);
}

void UnwrittenFilesTest::aCloseAskedForWithChangesNotWrittenAsksFirst_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("closed all the same") << 1;
    QTest::newRow("kept open") << 0;
}

void UnwrittenFilesTest::aCloseAskedForWithChangesNotWrittenAsksFirst()
{
    QFETCH(int, answer);
    TestInstallation installation;
    const qint32 id = Start(installation);
    QVERIFY(id > 0);
    {
        AskedBoxes boxes({.answers = {{QStringLiteral("Tip.Changes are not written, close anyway?"), answer}}});
        // Refused to the very end of the window, unless the operator mends it.
        RefusedWrites refused;
        CMainWidget main(nullptr, QuietOptions());
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        Rename(id, "Gate North");
        QTRY_COMPARE(boxes.Asked().size(), 1);

        main.on_closeBtn_clicked(false, true);
        QCOMPARE(boxes.Keys(), (QStringList{QStringLiteral("Tip.A file is not written!"),
                                            QStringLiteral("Tip.Are you sure to Shutdown?"),
                                            QStringLiteral("Tip.Changes are not written, close anyway?")}));
        const UiSeams::Question& asked = boxes.Asked().last();
        QVERIFY(!asked.hideCancel);
        QVERIFY(asked.text.startsWith(QStringLiteral("close without them?")));
        QVERIFY(asked.text.contains(QStringLiteral("%1 (%2)").arg(DeviceFile(installation), Cause())));
        QCOMPARE(main.isVisible(), answer == 0);
        QCOMPARE(UiSeams::Closing(), answer == 1);
        if (answer == 0)
        {
            // Still open, still trying: the next try that the disk takes writes the name.
            UnwrittenFiles::SetWriteSeam({});
            QVERIFY(UnwrittenFiles::WriteAgain());
            QVERIFY(FixtureTree::ReadFile(DeviceFile(installation)).contains("Gate North"));
        }
    }
    // The operator knew: the next start does not tell it again.
    QVERIFY(!QFile::exists(Note(installation)));
}

void UnwrittenFilesTest::aQuitSignalLeavesThemToTheNextStartsBox()
{
    TestInstallation installation;
    const qint32 id = Start(installation);
    QVERIFY(id > 0);
    {
        AskedBoxes boxes;
        RefusedWrites refused; // to the very end of the window
        CMainWidget main(nullptr, QuietOptions());
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        Rename(id, "Gate North");
        QTRY_COMPARE(boxes.Asked().size(), 1);
        main.slot_QuitBySignal(SIGTERM);
        QVERIFY(!main.isVisible());
        QCOMPARE(boxes.Asked().size(), 1); // nobody is asked: nobody may be there
    }
    QVERIFY(FixtureTree::ReadFile(Note(installation))
                .contains(DeviceFile(installation).toUtf8() + '\t' + Cause().toUtf8()));

    // The next start tells it once, with the file and why, and the note goes.
    CDataCenter::GetInstance()->SetUserRoot(installation.UserRoot());
    QVERIFY(TestInstallation::LogIn(QStringLiteral("admin"), QStringLiteral("pw")));
    AskedBoxes boxes;
    CMainWidget main(nullptr, QuietOptions());
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QTRY_COMPARE(boxes.Asked().size(), 1);
    QCOMPARE(boxes.Asked().first().textKey, QStringLiteral("Tip.Changes of the last run were not written!"));
    QCOMPARE(boxes.Asked().first().text,
             QStringLiteral("lost at the last end:\n\n%1 (%2)").arg(DeviceFile(installation), Cause()));
    QVERIFY(!QFile::exists(Note(installation)));
    main.hide();
    main.show();
    QCoreApplication::processEvents();
    QCOMPARE(boxes.Asked().size(), 1);
}

// The close writes the device tree whether it changed or not: a disk that refuses that save loses
// nothing, and the next start has nothing to tell.
void UnwrittenFilesTest::anEndWithNothingChangedLeavesNothingToTell()
{
    TestInstallation installation;
    QVERIFY(Start(installation) > 0);
    // The device added is in the file: the writer's pass that follows the addition wrote it.
    QTRY_VERIFY(!CDataCenter::GetInstance()->IsDeviceFileChanged());
    {
        AskedBoxes boxes;
        RefusedWrites refused;
        CMainWidget main(nullptr, QuietOptions());
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        main.slot_QuitBySignal(SIGTERM);
        QVERIFY(!main.isVisible());
    }
    QVERIFY(!UnwrittenFiles::Any());
    QVERIFY(!QFile::exists(Note(installation)));
}

// A save of the settings that neither file takes is told in one box, which names both, as the close's
// question does.
void UnwrittenFilesTest::bothSettingsFilesRefusedAreNamedInTheFirstBox()
{
    TestInstallation installation;
    QVERIFY(Start(installation) > 0);
    AskedBoxes boxes;
    CMainWidget main(nullptr, QuietOptions());
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    CDataCenter* data = CDataCenter::GetInstance();
    // The device added is in the file before the disk refuses: the settings' box is the only one.
    QTRY_VERIFY(!data->IsDeviceFileChanged());
    RefusedWrites refused;
    data->ApplySettings(
        [](SystemSettings& s)
        {
            s.Basic.AutoLogin = true; // the global file's
            s.Alarm.Sound = true;     // the user's own
        });
    QVERIFY(!data->SaveConfig());
    QTRY_COMPARE(boxes.Asked().size(), 1);
    QCOMPARE(boxes.Asked().first().textKey, QStringLiteral("Tip.The settings files are not written!"));
    const QString own = installation.UserRoot() + QStringLiteral("/admin/Config.ini");
    QCOMPARE(boxes.Asked().first().text,
             QStringLiteral("cannot write the settings files %1, %2").arg(installation.ConfigPath(), own));
    QCoreApplication::processEvents();
    QCOMPARE(boxes.Asked().size(), 1);
    for (const QString& path : KeptSettings::Files())
        KeptSettings::Written(path);
}

QTEST_MAIN(UnwrittenFilesTest)
#include "tst_UnwrittenFiles.moc"
