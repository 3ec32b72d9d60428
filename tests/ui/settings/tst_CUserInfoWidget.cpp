// The user card: its rights text, its device table (unknown and repeated devices left out), the
// user's files it writes (userinfo.xml, a complete data.xml also without devices, the password of
// a system manager in the global Config.ini) and the failures it reports.
#include "SettingsTestEnv.h"
#include "ui/settings/CUserInfoWidget.h"

#include <QLabel>
#include <QTableWidget>
#include <QTest>

using namespace SettingsTest;

// Drives the user card directly, without the page around it, and checks its table, the files it
// writes and its return codes. Each test gets a fresh store in a temporary directory, whose "User"
// folder takes the files. Devices reach a card from a user's data.xml or one by one through
// slot_SingleDevice(), whose flag is false to add and true to remove. User data is set with
// SetUserInfo() before the two save calls, since the user's name decides the folder; both return 0
// on success.
class tst_CUserInfoWidget : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void rightsTextFollowsTheBitsInOrder_data();
    void rightsTextFollowsTheBitsInOrder();
    void rightsTextOfTwoLinesIsShownWhole();
    void tableListsKnownDevicesOnceWithAddressForNamelessOnes();
    void tableRowsFollowAddsAndRemovalsInAnyOrder_data();
    void tableRowsFollowAddsAndRemovalsInAnyOrder();
    void copiedDeviceFileOutlivesItsSource();
    void savesUserFilesOwnerOnlyAndManagerPasswordGlobally_data();
    void savesUserFilesOwnerOnlyAndManagerPasswordGlobally();
    void userWithoutDevicesGetsACompleteDeviceFile();
    void refusesNamesThatLeaveTheUserFolder_data();
    void refusesNamesThatLeaveTheUserFolder();
    void unwritableFolderIsReported();

private:
    QString Root() const { return m_dir->filePath(QStringLiteral("User")); }
    QScopedPointer<QTemporaryDir> m_dir;
};

void tst_CUserInfoWidget::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(LoadStore(*m_dir));
}

void tst_CUserInfoWidget::cleanup()
{
    // The cards are locals of the tests and are destroyed before this runs, so none outlives the
    // store it looks devices up in.
    CDataCenter::ReleaseInstance();
    m_dir.reset();
}

void tst_CUserInfoWidget::rightsTextFollowsTheBitsInOrder_data()
{
    QTest::addColumn<int>("power");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << 0 << QString();
    // The comma is put before this right even when nothing stands in front of it. With 0x03
    // neither the right nor the comma appears.
    QTest::newRow("device manage alone") << 0x10 << QStringLiteral(",User.Device Manage");
    QTest::newRow("monitor and playback") << 0x03 << QStringLiteral("User.MonitorPlan User.Playback");
    QTest::newRow("all") << 0xFF
                         << QStringLiteral(
                                "User.MonitorPlan User.Playback User.PTZCtrl User.BackUp,User.Device "
                                "Manage User.Decode Manage User.Alarm Link User.E-map");
}

void tst_CUserInfoWidget::rightsTextFollowsTheBitsInOrder()
{
    QFETCH(int, power);
    QFETCH(QString, text);
    QCOMPARE(CUserInfoWidget::RightsText(power), text);
}

// Every right held makes a text of two lines in a card of the page's width: the title area has
// room for both, neither is cut at the bottom.
void tst_CUserInfoWidget::rightsTextOfTwoLinesIsShownWhole()
{
    CUserInfoWidget card(false);
    XMLUserInfo user;
    user.m_userPower = 0xFF;
    card.SetUserInfo(user);
    card.UpdateView();
    card.resize(700, 301);
    card.show();
    // The label gets its real width only from the layout of a shown window; measured earlier, both
    // the line count and the height would be meaningless.
    QVERIFY(QTest::qWaitForWindowExposed(&card));
    const QLabel* rights = card.m_lbPower;
    // Whole lines by integer division: a needed height of 34 with a line spacing of 17 gives 2.
    // Checking this first makes sure the text really wraps at this width, as the height check
    // below would prove little for a single line.
    const int lines = rights->heightForWidth(rights->width()) / rights->fontMetrics().lineSpacing();
    QCOMPARE(lines, 2);
    QVERIFY2(rights->height() >= rights->heightForWidth(rights->width()),
             qPrintable(QStringLiteral("%1 high, needs %2")
                            .arg(rights->height())
                            .arg(rights->heightForWidth(rights->width()))));
}

void tst_CUserInfoWidget::tableListsKnownDevicesOnceWithAddressForNamelessOnes()
{
    CUserInfoWidget card(true);
    card.LoadDevices(Root() + QStringLiteral("/bob/data.xml"));
    QCOMPARE(card.DeviceIds(), QList<qint32>{5}); // 99 is unknown to the store
    // Device 7 is sent twice and 1234 is not in the store, so with device 5 from the file the
    // table must end at two rows. Device 7 has no name, so its address stands in both the name and
    // the address column.
    card.slot_SingleDevice(7, false);
    card.slot_SingleDevice(7, false);
    card.slot_SingleDevice(1234, false);
    QCOMPARE(card.m_tableDevice->rowCount(), 2);
    QCOMPARE(card.m_tableDevice->item(1, 0)->text(), QStringLiteral("7"));
    QCOMPARE(card.m_tableDevice->item(1, 1)->text(), QStringLiteral("10.0.0.7"));
    QCOMPARE(card.m_tableDevice->item(1, 2)->text(), QStringLiteral("10.0.0.7"));
    QCOMPARE(card.m_tableDevice->item(1, 3)->text(), QStringLiteral("8007"));
    card.slot_SingleDevice(5, true);
    // Removing a device that is no longer listed changes nothing; in particular it must not take
    // the row of device 7.
    card.slot_SingleDevice(5, true);
    QCOMPARE(card.DeviceIds(), QList<qint32>{7});
    QCOMPARE(card.m_tableDevice->rowCount(), 1);
}

void tst_CUserInfoWidget::tableRowsFollowAddsAndRemovalsInAnyOrder_data()
{
    QTest::addColumn<QString>("steps"); // "+n" ticks the n-th device, "-n" unticks it
    QTest::newRow("first removed") << QStringLiteral("+0 +1 +2 +3 -0");
    QTest::newRow("middle, then last removed") << QStringLiteral("+0 +1 +2 +3 +4 -2 -4");
    // Traced: 0 1 2, then 0 2, then 0 2 1 as device 1 comes back at the end, then 2 1, 2 1 5, 1 5
    // and finally 1 5 0. A device ticked again does not return to its old row.
    QTest::newRow("removed and ticked again") << QStringLiteral("+0 +1 +2 -1 +1 -0 +5 -2 +0");
    // Empties the table completely before adding again; the last step removes the first row and
    // leaves 1 4 5.
    QTest::newRow("all removed, then more") << QStringLiteral("+0 +1 +2 -2 -1 -0 +3 +1 +4 +5 -3");
}

// The edit card's table, and the table of a card whose form and table are built afterwards, list
// the ticked devices in the order they were ticked, whatever was unticked meanwhile.
void tst_CUserInfoWidget::tableRowsFollowAddsAndRemovalsInAnyOrder()
{
    QFETCH(QString, steps);
    CDataCenter* data = CDataCenter::GetInstance();
    QList<int> ids;
    for (int i = 0; i < 6; ++i)
    {
        DEVICE_INFO dev;
        CopyTextField(dev.DevName, sizeof dev.DevName, QStringLiteral("Camera %1").arg(i));
        CopyTextField(dev.Adress, sizeof dev.Adress, QStringLiteral("10.0.9.%1").arg(i));
        dev.Port = 8000;
        dev.OrgID = 2;
        dev.DevFac = 1;
        // The steps name devices by their position in this list, since the store gives out the
        // ids.
        ids << data->AddDevice(&dev, 0);
        QVERIFY(ids.last() > 0);
    }
    CUserInfoWidget card(true);
    // This card has not built its form and table yet, so it has to keep the ticked devices and
    // their order without any rows until it is expanded.
    CUserInfoWidget later(false, nullptr, true);
    QList<int> expected;
    // Reads the ids back from column 0, so the comparison is with what is shown and not with the
    // card's own list.
    const auto rows = [](CUserInfoWidget& c)
    {
        QList<int> shown;
        for (int row = 0; row < c.m_tableDevice->rowCount(); ++row)
            shown << c.m_tableDevice->item(row, 0)->text().toInt();
        return shown;
    };
    for (const QString& step : steps.split(QLatin1Char(' ')))
    {
        const int id = ids.at(step.mid(1).toInt());
        const bool remove = step.startsWith(QLatin1Char('-'));
        card.slot_SingleDevice(id, remove);
        later.slot_SingleDevice(id, remove);
        // The expected list follows the rule under test in its simplest form: unticking drops the
        // id, ticking appends it unless it is already there.
        if (remove)
            expected.removeAll(id);
        else if (!expected.contains(id))
            expected << id;
        // Compared after every step, so a failure shows at the step that caused it. The other card
        // has no table to read before setExpanded().
        QCOMPARE(rows(card), expected);
    }
    later.setExpanded(true);
    QCOMPARE(rows(later), expected);
}

void tst_CUserInfoWidget::copiedDeviceFileOutlivesItsSource()
{
    CUserInfoWidget target(false);
    {
        CUserInfoWidget source(false);
        source.LoadDevices(Root() + QStringLiteral("/bob/data.xml"));
        target.SetDeviceFile(source.DeviceFile());
        // Emptying the source while both cards exist shows that the target has its own copy; the
        // end of this block then shows that the copy does not need the source to stay alive.
        source.DeviceFile().ResetToSkeleton();
        target.UpdateView();
        QCOMPARE(target.DeviceIds(), QList<qint32>{5});
    }
    target.UpdateView();
    QCOMPARE(target.DeviceIds(), QList<qint32>{5});
    // The path is copied along with the contents and still names bob's file.
    QCOMPARE(target.DeviceFile().FilePath(), (Root() + QStringLiteral("/bob/data.xml")).toUtf8());
}

void tst_CUserInfoWidget::savesUserFilesOwnerOnlyAndManagerPasswordGlobally_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("normal user") << 0;
    QTest::newRow("system manager") << 1;
}

void tst_CUserInfoWidget::savesUserFilesOwnerOnlyAndManagerPasswordGlobally()
{
    QFETCH(int, type);
    CUserInfoWidget card(true);
    XMLUserInfo user;
    CopyTextField(user.m_userName, sizeof user.m_userName, QStringLiteral("Carol"));
    CopyTextField(user.m_password, sizeof user.m_password, QStringLiteral("A11A8242A972E442"));
    user.m_userType = type;
    user.m_userPower = 0x41;
    card.SetUserInfo(user);
    // Ticked as 8, then 5, while the written file is checked for 5 before 8: its order is not that
    // of ticking.
    card.slot_SingleDevice(8, false);
    card.slot_SingleDevice(5, false);
    QCOMPARE(card.SaveUserInfo(), 0);
    QCOMPARE(card.SaveUserDevices(true), 0);

    // The folder follows the login's spelling of names.
    const QString folder = Root() + QStringLiteral("/carol");
    XMLUserInfo back;
    QCOMPARE(back.Load((folder + QStringLiteral("/userinfo.xml")).toUtf8().constData()), 0);
    // Only the folder name is in lower case; the name inside the file keeps its capital.
    QCOMPARE(QByteArray(back.m_userName), QByteArray("Carol"));
    QCOMPARE(back.m_userPower, 0x41);
    // Qt reports permissions as four hex digits for owner, current user, group and others, and the
    // mask keeps all four. The expected value is 0x6600: read and write for the owner, nothing for
    // group or others.
    QCOMPARE(QFile::permissions(folder + QStringLiteral("/userinfo.xml")) & 0x7777,
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                 QFileDevice::WriteUser);
    const QByteArray devices = ReadFile(folder + QStringLiteral("/data.xml"));
    QVERIFY(devices.indexOf("ID=\"5\"") < devices.indexOf("ID=\"8\""));
    QVERIFY(!devices.contains("PassWord"));
    // Type 1 copies the password, unchanged, to Login/PW in the Config.ini shared by all users.
    // For type 0 the key must not exist at all, which shows as an invalid QVariant.
    const QVariant pw = IniValue(Root() + QStringLiteral("/Config.ini"), QStringLiteral("Login/PW"));
    if (type == 1)
        QCOMPARE(pw.toString(), QStringLiteral("A11A8242A972E442"));
    else
        QVERIFY(!pw.isValid());
}

void tst_CUserInfoWidget::userWithoutDevicesGetsACompleteDeviceFile()
{
    CUserInfoWidget card(true);
    XMLUserInfo user;
    CopyTextField(user.m_userName, sizeof user.m_userName, QStringLiteral("dave"));
    card.SetUserInfo(user);
    // SaveUserInfo() is not called first: saving the devices has to manage without it, the user's
    // folder included.
    QCOMPARE(card.SaveUserDevices(true), 0);
    const QByteArray text = ReadFile(Root() + QStringLiteral("/dave/data.xml"));
    QVERIFY(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\""));
    QVERIFY(text.contains("<GlobalID ID="));
    QVERIFY(text.contains("<DeviceInfo"));
    // The space after the tag name matters: without it the check would also match <DeviceInfo,
    // which has to be there.
    QVERIFY(!text.contains("<Device "));
}

void tst_CUserInfoWidget::refusesNamesThatLeaveTheUserFolder_data()
{
    QTest::addColumn<QString>("name");
    // An empty name would lead to the User folder itself, ".." to its parent, "../outside" to a
    // folder beside it and "/tmp/x" to an absolute path. The name with a space stays inside the
    // folder but is refused as well.
    QTest::newRow("empty") << QString();
    QTest::newRow("parent") << QStringLiteral("..");
    QTest::newRow("path") << QStringLiteral("../outside");
    QTest::newRow("absolute") << QStringLiteral("/tmp/x");
    QTest::newRow("space") << QStringLiteral("a b");
}

void tst_CUserInfoWidget::refusesNamesThatLeaveTheUserFolder()
{
    QFETCH(QString, name);
    CUserInfoWidget card(true);
    XMLUserInfo user;
    CopyTextField(user.m_userName, sizeof user.m_userName, name);
    card.SetUserInfo(user);
    QCOMPARE(card.SaveUserInfo(), CUserInfoWidget::kBadName);
    QCOMPARE(card.SaveUserDevices(true), CUserInfoWidget::kBadName);
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("outside"))));
    // The three folders are those the store was loaded with, so this shows that neither save call
    // made a new one before refusing the name.
    QCOMPARE(QDir(Root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 3);
}

void tst_CUserInfoWidget::unwritableFolderIsReported()
{
    CUserInfoWidget card(true);
    XMLUserInfo user;
    CopyTextField(user.m_userName, sizeof user.m_userName, QStringLiteral("erin"));
    card.SetUserInfo(user);
    // A file where the user's folder would be.
    QFile blocker(Root() + QStringLiteral("/erin"));
    // A plain file under the folder's name keeps the folder from being created, whatever rights
    // the account running the test has. Each save call has to report this by itself, as the name
    // is a valid one.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QVERIFY(card.SaveUserInfo() != 0);
    QVERIFY(card.SaveUserDevices(true) != 0);
}

// Widgets need a QApplication, which this macro creates before the tests run.
QTEST_MAIN(tst_CUserInfoWidget)
#include "tst_CUserInfoWidget.moc"
