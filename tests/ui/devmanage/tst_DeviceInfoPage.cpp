// The device editor: model defaults from the setting, login types under the two cloud switches,
// the order of the input checks, what a save writes into the store and the operator log, and
// edits that keep what the form cannot show (login types without an entry, locked fields, the
// store's live channel counts).
#include "DevManageTestEnv.h"

#include "core/TextField.h"
#include "tests/common/GroupChain.h"
#include "tests/common/StoredNumberRows.h"
#include "ui/devmanage/DeviceInfoPage.h"
#include "ui/devmanage/Utf8LimitValidator.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

using namespace DevManageTest;

namespace
{
// Selects a model the way an operator would, since tests expect the model's defaults to follow. A
// failed QVERIFY leaves only this helper, not the test that called it, so an unlisted key marks
// the test as failed and the test still runs on with the old selection.
void PickModel(DeviceInfoPage& editor, int fac)
{
    const int index = editor.m_cmbDevModel->findData(fac);
    QVERIFY(index >= 0);
    editor.m_cmbDevModel->setCurrentIndex(index);
    // QComboBox emits activated for a user's choice and not for setCurrentIndex, so the helper
    // emits it itself. It also fires when the index stays the same, which lets a test pick the
    // current model a second time and still expect its defaults.
    emit editor.m_cmbDevModel->activated(index);
}

// Unlike PickModel this emits nothing by hand: the change of index is enough for the form to
// switch its fields. It needs an entry for the type, so it cannot be used for types 2 and 4, which
// the list does not offer.
void PickLoginType(DeviceInfoPage& editor, int bIp)
{
    const int index = editor.m_cmbLoginType->findData(bIp);
    QVERIFY(index >= 0);
    editor.m_cmbLoginType->setCurrentIndex(index);
}

// Gives the item texts from top to bottom, so a comparison checks the order of the list as well as
// its content.
QStringList Entries(const QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
    {
        out << box->itemText(i);
    }
    return out;
}

// Whether the records posted hold the one that queues the device's login.
bool LoginQueued(const QList<AppMessage>& posted, int id)
{
    // Kind, code and device must match in the same record, so a login queued for another device
    // does not count.
    return std::any_of(posted.begin(), posted.end(),
                       [id](const AppMessage& msg) {
                           return msg.nKind == MSG_KIND_NOTIFY && msg.nCode == MSG_QUEUE_LOGIN &&
                                  msg.nDeviceId == id;
                       });
}

// A new IP device of kind 1 in group 5.
void FillNewDevice(DeviceInfoPage& editor, const QString& address)
{
    // Leaves the model and the login type alone. Call it after PickModel, because picking a model
    // replaces the port and the password, and the values set here would be lost.
    editor.m_devName->setText(QStringLiteral("New camera"));
    editor.m_devIp->setText(address);
    editor.m_devPort->setText(QStringLiteral("8000"));
    editor.m_passWord->setText(QStringLiteral("secret"));
    // An absent group would give index -1 and clear the selection without a failure here; the
    // callers that care compare the stored group afterwards.
    editor.m_cmbGroupName->setCurrentIndex(editor.m_cmbGroupName->findData(QVariant::fromValue<qint64>(5)));
}
} // namespace

// Each test opens its own DeviceInfoPage on the fixture's store, hands it a device or null through
// SetDeviceInfo and works the widgets directly. The saving tests then call onOkClicked and compare
// what came of it: the dialog result, the messages in m_asked, the stored record, the signals of
// the main window and the operator log. SetDeviceInfo has to come before the fields are filled,
// since it sets the mode and the starting values. QObject stands first among the bases because moc
// requires it.
class tst_DeviceInfoPage : public QObject, protected PageFixture
{
    Q_OBJECT

private slots:
    // QtTest runs init and cleanup around every test function and around every data row, so no row
    // sees the devices or settings another one left. When the QVERIFY fails, the test body is not
    // run.
    void init() { QVERIFY(SetUpPage()); }
    void cleanup() { TearDownPage(); }

    void newDeviceOpensWithoutApplyingModelDefaults()
    {
        DeviceInfoPage editor;
        editor.SetDeviceInfo(0, nullptr, false);
        QCOMPARE(editor.Mode(), int(DeviceInfoPage::ModeAddNew));
        QCOMPARE(editor.title(), QStringLiteral("Dev.add new device"));
        // Key 1 stands first, yet its defaults are not in force: picking it would set type 2 and
        // lock the type list, while here the type is 1 and the list is open. Selecting the first
        // entry on opening must therefore not count as picking it.
        QCOMPARE(editor.m_cmbDevModel->currentIndex(), 0);
        QCOMPARE(editor.m_cmbDevModel->currentData().toInt(), 1);
        QCOMPARE(editor.m_devPort->text(), QStringLiteral("34567"));
        QCOMPARE(editor.m_userName->text(), QStringLiteral("admin"));
        QVERIFY(editor.m_passWord->text().isEmpty());
        QCOMPARE(editor.m_cmbDevType->currentData().toInt(), 1);
        // The group list is the whole subtree of the root, depth first in member order.
        QCOMPARE(Entries(editor.m_cmbGroupName),
                 QStringList({"Root", "Area A", "Sub A1", "Deep A", "Deep video", "Entrances", "Area B"}));
        QVERIFY(editor.m_devIp->isEnabled() && editor.m_macAdd->isEnabled() &&
                editor.m_cmbDevType->isEnabled());
    }

    // A chain of groups deeper than the store loads: the group list offers every group the store
    // holds, the deepest included, and none it does not.
    void theGroupListOffersEveryGroupTheStoreHolds()
    {
        CDataCenter* data = CDataCenter::GetInstance();
        GroupChain::Chain chain;
        QVERIFY(GroupChain::AddAndLoad(data, 5, 2, false, chain)); // group 5 stands one level below the root
        DeviceInfoPage editor;
        editor.SetDeviceInfo(0, nullptr, false);
        // Held gives the groups of the chain that the store really loaded. The loop compares both
        // ways: a held group must be listed, and one that was cut off must not be.
        const QList<qint32> held = GroupChain::Held(data, chain);
        for (qint32 id : std::as_const(chain.groups))
        {
            const bool listed = editor.m_cmbGroupName->findData(QVariant::fromValue<qint64>(id)) >= 0;
            QVERIFY2(listed == held.contains(id), qPrintable(QString::number(id)));
        }
        // Keeps the loop from passing on a trivial case. Some groups must have been loaded and
        // some left out, or one of the two directions was not tested at all.
        QVERIFY(!held.isEmpty() && held.size() < chain.groups.size());
    }

    // The user name has no column because the test expects admin for every row. Rows 1 and 6 both
    // give type 2, but only row 1 locks the list, so the type and the lock are checked apart.
    void pickingAModelAppliesItsDefaults_data()
    {
        QTest::addColumn<int>("fac");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("typeEnabled");
        QTest::newRow("1 forces IPC, locked") << 1 << "34567"
                                              << "" << 2 << false;
        QTest::newRow("2 resets") << 2 << "34567"
                                  << "" << 1 << true;
        QTest::newRow("3") << 3 << "37777"
                           << "tarpu" << 1 << true;
        QTest::newRow("4") << 4 << "8000"
                           << "80619" << 1 << true;
        QTest::newRow("5") << 5 << "34567"
                           << "" << 1 << true;
        QTest::newRow("6 IPC, open") << 6 << "6666"
                                     << "tarpu" << 2 << true;
        QTest::newRow("7") << 7 << "554"
                           << "tarpu" << 1 << true;
        QTest::newRow("9") << 9 << "80"
                           << "" << 1 << true;
        QTest::newRow("10 resets") << 10 << "34567"
                                   << "" << 1 << true;
        QTest::newRow("14") << 14 << "30001"
                            << "tarpu" << 1 << true;
    }
    void pickingAModelAppliesItsDefaults()
    {
        QFETCH(int, fac);
        QFETCH(QString, port);
        QFETCH(QString, password);
        QFETCH(int, type);
        QFETCH(bool, typeEnabled);
        DeviceInfoPage editor;
        editor.SetDeviceInfo(0, nullptr, false);
        // Whatever was there before is replaced, and a model after key 1 opens the type list.
        PickModel(editor, 1);
        // Each field gets a value that no row expects, so the values compared below can only come
        // from the second pick. In the row for key 1 the index does not change on that pick, and
        // the port goes from 1 to 34567 through the activated signal alone.
        editor.m_userName->setText(QStringLiteral("someone"));
        editor.m_passWord->setText(QStringLiteral("typed"));
        editor.m_devPort->setText(QStringLiteral("1"));
        // Model 1 has locked the list by now, but a disabled widget only refuses the user;
        // setCurrentIndex still works.
        SetTypeToDvr(editor);
        PickModel(editor, fac);
        QCOMPARE(editor.m_devPort->text(), port);
        QCOMPARE(editor.m_userName->text(), QStringLiteral("admin"));
        QCOMPARE(editor.m_passWord->text(), password);
        QCOMPARE(editor.m_cmbDevType->currentData().toInt(), type);
        QCOMPARE(editor.m_cmbDevType->isEnabled(), typeEnabled);
    }

    void modelDefaultsComeFromTheGlobalSetting()
    {
        // The order counts: the old main window goes first, then the store is loaded with the
        // extra section, and a new window is built on the result.
        m_main.reset();
        // The doubled backslash is a single one in the file, so the key reads 4\Port: the model
        // key, then the name of the default. Model 12 has no PassWord line on purpose.
        QVERIFY(LoadStore(m_dir, QStringLiteral("\n[ModelDefaults]\n4\\Port=8001\n4\\PassWord=changed\n"
                                                "12\\Port=9000\n12\\User=root\n")));
        m_main = std::make_unique<QuietMain>();
        // PickModel fails for a key without an entry in the model list, so both kinds are
        // registered before the page is built.
        RegisterKinds({4, 12});
        DeviceInfoPage editor;
        editor.SetDeviceInfo(0, nullptr, false);
        PickModel(editor, 4);
        // With the fixture's usual setting model 4 gives 8000 and 80619, so 8001 and changed prove
        // that the setting was read.
        QCOMPARE(editor.m_devPort->text(), QStringLiteral("8001"));
        QCOMPARE(editor.m_passWord->text(), QStringLiteral("changed"));
        PickModel(editor, 12);
        QCOMPARE(editor.m_devPort->text(), QStringLiteral("9000"));
        QCOMPARE(editor.m_userName->text(), QStringLiteral("root"));
        // A default the setting does not name comes out empty. It also has to wipe the password
        // changed that the pick of model 4 left in the field.
        QVERIFY(editor.m_passWord->text().isEmpty());
    }

    // The two switches work apart: noQnCloud takes out the V1 entry, noCloud the V3 entry. The IP
    // and domain entries stay in every row, in the same order.
    void loginTypesFollowTheCloudSwitches_data()
    {
        QTest::addColumn<bool>("noQnCloud");
        QTest::addColumn<bool>("noCloud");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("both") << false << false
                              << QStringList({"Dev.IP", "Dev.Domain", "Dev.P2P_V1", "Dev.P2P_V3"});
        QTest::newRow("no V1") << true << false << QStringList({"Dev.IP", "Dev.Domain", "Dev.P2P_V3"});
        QTest::newRow("no V3") << false << true << QStringList({"Dev.IP", "Dev.Domain", "Dev.P2P_V1"});
        QTest::newRow("none") << true << true << QStringList({"Dev.IP", "Dev.Domain"});
    }
    void loginTypesFollowTheCloudSwitches()
    {
        QFETCH(bool, noQnCloud);
        QFETCH(bool, noCloud);
        QFETCH(QStringList, entries);
        // The switches have to be set before the page is constructed, because the login types are
        // compared before SetDeviceInfo is called.
        CDataCenter::GetInstance()->Settings().Basic.DisableQnCloud = noQnCloud;
        CDataCenter::GetInstance()->Settings().Basic.DisableCloud = noCloud;
        DeviceInfoPage editor;
        QCOMPARE(Entries(editor.m_cmbLoginType), entries);
        QCOMPARE(editor.m_cmbLoginType->currentIndex(), 0);
        // Editing the V3 cloud device: its entry, when listed, keeps the cloud ID editable.
        DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(11);
        editor.SetDeviceInfo(0, dev, false);
        // Gives back the hold that GetDevice took for the test. The page has been filled by then,
        // and the test does not touch the record again.
        dev->Release();
        QCOMPARE(editor.m_macAdd->text(), QStringLiteral("CLOUD0011"));
        QVERIFY(editor.m_devIp->text().isEmpty());
        // Only noCloud matters here because the device logs in by V3; without its entry the cloud
        // ID is shown but locked. The login type list itself is locked in all rows, as this is an
        // edit.
        QCOMPARE(editor.m_macAdd->isEnabled(), !noCloud);
        QVERIFY(!editor.m_cmbLoginType->isEnabled());
    }

    // Several rows hold two faults at once, and the expected message tells which check comes
    // first. Together they give this order for an IP device: address, then port, then name. A
    // cloud device is asked for its cloud ID first and then its name.
    void checksInputInOrder_data()
    {
        QTest::addColumn<int>("bIp");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("cloudId");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        // The address is a single space, not an empty text, so blanks count as no input. The name
        // is empty too, but the address is reported.
        QTest::newRow("address before name") << 0 << ""
                                             << " "
                                             << "80"
                                             << ""
                                             << ""
                                             << "Tip.DomainName or Ip address error";
        QTest::newRow("port before name") << 0 << ""
                                          << "10.1.1.1"
                                          << " "
                                          << ""
                                          << ""
                                          << "Tip.Port cann't be null";
        QTest::newRow("blank name") << 0 << "   "
                                    << "10.1.1.1"
                                    << "80"
                                    << ""
                                    << ""
                                    << "Tip.Name cann't be null";
        // Address and port are empty as well and nothing complains about them: a cloud login needs
        // only the ID.
        QTest::newRow("cloud ID before name") << 3 << ""
                                              << ""
                                              << ""
                                              << " "
                                              << ""
                                              << "Tip.Serial Num cann't be null";
        QTest::newRow("cloud name") << 5 << ""
                                    << ""
                                    << ""
                                    << "C1"
                                    << ""
                                    << "Tip.Name cann't be null";
        // A password that does not fit is refused with a message instead of being shortened, as a
        // shortened one would fail at login without any hint. An overlong MAC is treated
        // differently and is cut.
        QTest::newRow("password not cut")
            << 0 << "n"
            << "10.1.1.1"
            << "80"
            << "" << QString(64, QLatin1Char('p')) << "Tip.The user name or password is too long!";
        // An address of digits and dots is an IPv4 address; a port is a number from 1 to 65535.
        const char* const badIp = "Tip.The IP address must be four numbers from 0 to 255!";
        const char* const badPort = "Tip.The port must be between 1 and 65535!";
        QTest::newRow("IP out of range") << 0 << "n"
                                         << "999.300.1.1"
                                         << "80"
                                         << ""
                                         << "" << badIp;
        // The login type is 1, the domain type, so the IPv4 rule goes by the form of the text and
        // not by the type chosen.
        QTest::newRow("IP of three numbers") << 1 << "n"
                                             << "10.1.1"
                                             << "80"
                                             << ""
                                             << "" << badIp;
        // 256 is one above the highest number allowed, and port 99999 is wrong as well, which
        // shows that the address is judged before the port.
        QTest::newRow("IP before port") << 0 << "n"
                                        << "10.1.1.256"
                                        << "99999"
                                        << ""
                                        << "" << badIp;
        QTest::newRow("port too big") << 0 << "n"
                                      << "10.1.1.1"
                                      << "99999"
                                      << ""
                                      << "" << badPort;
        // The host name passes the address check because it is not made of digits and dots alone,
        // so the port, just under its lower limit, is what gets reported.
        QTest::newRow("port 0") << 1 << "n"
                                << "cam.example.net"
                                << "0"
                                << ""
                                << "" << badPort;
        // Text with a trailing letter is not read as 80; the whole field has to be a number.
        QTest::newRow("port no number") << 0 << "n"
                                        << "10.1.1.1"
                                        << "80a"
                                        << ""
                                        << "" << badPort;
        QTest::newRow("port range before name") << 0 << ""
                                                << "10.1.1.1"
                                                << "-5"
                                                << ""
                                                << "" << badPort;
        QTest::newRow("duplicate") << 0 << "n"
                                   << "10.0.0.5"
                                   << "8000"
                                   << ""
                                   << ""
                                   << "Tip.The device name or the devIp or the devmac has already exist!";
    }
    void checksInputInOrder()
    {
        QFETCH(int, bIp);
        QFETCH(QString, name);
        QFETCH(QString, address);
        QFETCH(QString, port);
        QFETCH(QString, cloudId);
        QFETCH(QString, password);
        QFETCH(QString, message);
        DeviceInfoPage editor;
        editor.SetDeviceInfo(0, nullptr, false);
        // The type is picked before the fields are filled, because switching it changes the
        // contents of the port and MAC fields.
        PickLoginType(editor, bIp);
        editor.m_devName->setText(name);
        editor.m_devIp->setText(address);
        editor.m_devPort->setText(port);
        editor.m_macAdd->setText(cloudId);
        editor.m_passWord->setText(password);
        const int before = CDataCenter::GetInstance()->DeviceIds().size();
        editor.onOkClicked();
        // Comparing the whole list means exactly one message: the first failed check ends the
        // save, and later faults are not reported on top.
        QCOMPARE(m_asked, QStringList({message}));
        // The result of a dialog nobody accepted is 0, so the page has stayed open for a
        // correction.
        QCOMPARE(editor.result(), 0);
        QCOMPARE(CDataCenter::GetInstance()->DeviceIds().size(), before);
        QVERIFY(TakeLogLines().isEmpty());
        // The input stays as it was typed.
        QCOMPARE(editor.m_devName->text(), name);
    }

    // The field column is what is typed, address and mac are what the store must hold. A cloud ID
    // ends up in the address, with an empty MAC and port 0, and the log line then says CloudID
    // instead of Ip.
    void savesNewDevicesWithTheirLogLine_data()
    {
        QTest::addColumn<int>("bIp");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("mac");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("line");
        QTest::newRow("IP") << 0 << " 10.1.1.1 "
                            << "10.1.1.1"
                            << "AA:BB" << 8000 << "Tip.Add device,Ip:10.1.1.1";
        QTest::newRow("domain") << 1 << "cam.example.net"
                                << "cam.example.net"
                                << "AA:BB" << 8000 << "Tip.Add device,Ip:cam.example.net";
        // Type 0 accepts a host name too, since text with letters is not measured against the IPv4
        // rule.
        QTest::newRow("host name as IP type") << 0 << "nvr-7.site.lan"
                                              << "nvr-7.site.lan"
                                              << "AA:BB" << 8000 << "Tip.Add device,Ip:nvr-7.site.lan";
        // Blanks at the ends are dropped and a run of blanks inside becomes one, in the store and
        // in the log line alike.
        QTest::newRow("cloud V1") << 3 << " CLOUD  77 "
                                  << "CLOUD 77"
                                  << "" << 0 << "Tip.Add device,CloudID:CLOUD 77";
        QTest::newRow("cloud V3") << 5 << "C5"
                                  << "C5"
                                  << "" << 0 << "Tip.Add device,CloudID:C5";
    }
    void savesNewDevicesWithTheirLogLine()
    {
        QFETCH(int, bIp);
        QFETCH(QString, field);
        QFETCH(QString, address);
        QFETCH(QString, mac);
        QFETCH(int, port);
        QFETCH(QString, line);
        QSignalSpy added(m_main->get(), &CMainWidget::sig_AddDevice);
        DeviceInfoPage editor;
        editor.SetDeviceInfo(0, nullptr, false);
        // The model comes first because it fills in password 80619, which the test then
        // overwrites. Finding secret in the store shows that typed input wins over a default.
        PickModel(editor, 4);
        PickLoginType(editor, bIp);
        // Types 3 and 5 take their ID from the MAC field, so the typed value goes there and
        // neither address nor port is filled. The other types get a real MAC, which must be stored
        // beside the address.
        if (bIp >= 3)
        {
            editor.m_macAdd->setText(field);
            editor.m_passWord->setText(QStringLiteral("secret"));
            editor.m_cmbGroupName->setCurrentIndex(
                editor.m_cmbGroupName->findData(QVariant::fromValue<qint64>(5)));
        }
        else
        {
            FillNewDevice(editor, field);
            editor.m_macAdd->setText(QStringLiteral("AA:BB"));
        }
        // Replaces the name set by FillNewDevice with one that has a leading blank and double
        // blanks; the store must hold it as My new camera.
        editor.m_devName->setText(QStringLiteral(" My  new  camera"));
        editor.onOkClicked();
        QVERIFY(m_asked.isEmpty());
        QCOMPARE(editor.result(), int(QDialog::Accepted));
        QCOMPARE(added.count(), 1);
        // The first argument of the signal is the ID the store gave the new device, which is the
        // only way for the test to find the record.
        const int id = added.first().first().toInt();
        DeviceView dev;
        QVERIFY(ReadDevice(id, dev));
        QCOMPARE(dev.name, QStringLiteral("My new camera"));
        QCOMPARE(dev.address, address);
        QCOMPARE(dev.mac, mac);
        QCOMPARE(dev.port, port);
        QCOMPARE(dev.bIp, bIp);
        QCOMPARE(dev.fac, 4);
        QCOMPARE(dev.org, 5);
        QCOMPARE(dev.password, QStringLiteral("secret"));
        QCOMPARE(TakeLogLines(), QStringList({line}));
        // The main window queued the new device's login.
        QVERIFY(std::any_of(m_main->posted.begin(), m_main->posted.end(),
                            [&](const AppMessage& m)
                            { return m.nCode == MSG_QUEUE_LOGIN && m.nDeviceId == id; }));
    }

    // The limit counts UTF-8 bytes, not characters. With three bytes each, 13 euro signs take
    // exactly 39 bytes and fit, while 14 take 42 and do not.
    void aMacThatOverfillsItsFieldIsCutOnACharacter()
    {
        DeviceInfoPage editor;
        editor.SetDeviceInfo(0, nullptr, false);
        const QString euro = QString::fromUtf8("\xE2\x82\xAC"); // three bytes
        QString input = euro.repeated(14);
        int pos = 0;
        // Invalid, unlike Intermediate, makes the line edit refuse the keystroke, so the text
        // cannot grow past the limit by typing.
        QCOMPARE(editor.m_macAdd->validator()->validate(input, pos), QValidator::Invalid);
        input = euro.repeated(13);
        QCOMPARE(editor.m_macAdd->validator()->validate(input, pos), QValidator::Acceptable);
        FillNewDevice(editor, QStringLiteral("10.1.1.9"));
        // QLineEdit does not run its validator for setText, so the overlong text gets in and the
        // save itself has to shorten it to 13 whole characters.
        editor.m_macAdd->setText(euro.repeated(14)); // past the field's 39 bytes
        QSignalSpy added(m_main->get(), &CMainWidget::sig_AddDevice);
        editor.onOkClicked();
        QCOMPARE(added.count(), 1);
        DeviceView dev;
        QVERIFY(ReadDevice(added.first().first().toInt(), dev));
        QCOMPARE(dev.mac, euro.repeated(13));
    }

    void anEditKeepsTheStoresLiveChannelCounts()
    {
        DEVICE_INFO* stored = CDataCenter::GetInstance()->GetDevice(5);
        DeviceInfoPage editor;
        editor.SetDeviceInfo(0, stored, false);
        QCOMPARE(editor.Mode(), int(DeviceInfoPage::ModeEdit));
        QCOMPARE(editor.title(), QStringLiteral("Dev.change local device information"));
        // These fields identify the device and its place, so an edit shows them without letting
        // them change. The list type is spelled out because the pointers are of different widget
        // classes.
        for (QWidget* locked : std::initializer_list<QWidget*>{editor.m_devIp, editor.m_devPort,
                                                               editor.m_macAdd, editor.m_cmbDevType,
                                                               editor.m_cmbLoginType, editor.m_cmbGroupName})
        {
            QVERIFY2(!locked->isEnabled(), qPrintable(locked->objectName()));
        }
        // The test keeps its hold on the record until here so that it can change it while the page
        // is open. A save that wrote back the count read on opening would undo the 9.
        stored->TotalChannel = 9; // the login found more channels meanwhile
        stored->Release();
        QSignalSpy updated(m_main->get(), &CMainWidget::sig_UpdateDevice);
        editor.m_devName->setText(QStringLiteral("Hall  recorder 2"));
        // An empty password is a valid one: it is stored as empty, without a message and without
        // keeping the old one.
        editor.m_passWord->clear();
        editor.onOkClicked();
        QCOMPARE(editor.result(), int(QDialog::Accepted));
        QCOMPARE(updated.count(), 1);
        DeviceView dev;
        QVERIFY(ReadDevice(5, dev));
        QCOMPARE(dev.name, QStringLiteral("Hall recorder 2"));
        QCOMPARE(dev.total, 9);
        QVERIFY(dev.password.isEmpty());
        QCOMPARE(dev.address, QStringLiteral("10.0.0.5"));
        QCOMPARE(dev.mac, QStringLiteral("00:11:22:33:44:05"));
        QCOMPARE(TakeLogLines(), QStringList({"Tip.Edit device,Ip:10.0.0.5"}));
    }

    // On a new device model 1 would set port 34567 and type 2. In an edit those fields are locked,
    // so device 6 keeps port 37777 and type 4, while the unlocked user name and password still
    // follow the model.
    void aModelPickedInEditModeLeavesLockedFields()
    {
        DEVICE_INFO* stored = CDataCenter::GetInstance()->GetDevice(6);
        DeviceInfoPage editor;
        editor.SetDeviceInfo(0, stored, false);
        stored->Release();
        PickModel(editor, 1); // would force IPC and reset the port
        QCOMPARE(editor.m_devPort->text(), QStringLiteral("37777"));
        QCOMPARE(editor.m_cmbDevType->currentData().toInt(), 4);
        QVERIFY(!editor.m_cmbDevType->isEnabled());
        PickModel(editor, 4);
        QCOMPARE(editor.m_userName->text(), QStringLiteral("admin"));
        QCOMPARE(editor.m_passWord->text(), QStringLiteral("80619"));
        editor.onOkClicked();
        DeviceView dev;
        QVERIFY(ReadDevice(6, dev));
        // Model 4 would bring port 8000. The stored record has the new family and password but the
        // old port and type.
        QCOMPARE(dev.port, 37777);
        QCOMPARE(dev.type, 4);
        QCOMPARE(dev.fac, 4);
        QCOMPARE(dev.password, QStringLiteral("80619"));
    }

    // Stored before numbers were checked: the file holds a number no device has, the record 0 in its
    // place, and the device is out of use. An edit of another field saves it as the file holds it; a
    // field that shows it shows what the file holds, locked or not, and the operator learns which
    // number keeps the device out of use. The locked address is saved as stored, unchecked.
    void anEditKeepsANumberHeldOutsideItsDomain_data()
    {
        // Each row puts one number out of its domain, such as port 70000 where 65535 is the
        // highest. The column is 64 bits wide so that the value reaches the file unchanged,
        // whatever the width of the record's field.
        QTest::addColumn<QString>("attribute");
        QTest::addColumn<qint64>("value");
        QTest::newRow("port") << "Port" << qint64(70000);
        QTest::newRow("plugin family") << "DevFac" << qint64(11);
        QTest::newRow("login type") << "bIp" << qint64(7);
        QTest::newRow("channels") << "TotalChannel" << qint64(257);
    }
    void anEditKeepsANumberHeldOutsideItsDomain()
    {
        QFETCH(QString, attribute);
        QFETCH(qint64, value);
        const QByteArray name = attribute.toLatin1();
        // The closing quote belongs to the search text: without it an ID such as 50 would match as
        // well.
        const QByteArray element = "<Device ID=\"5\"";
        const QString path = m_dir.path() + QStringLiteral("/admin/data.xml");
        QByteArray xml = ReadFile(path);
        QVERIFY(StoredNumberRows::SetAttribute(xml, element, name.constData(), value));
        QVERIFY(WriteFile(path, xml));
        // The number is written into the file behind the store's back, so a new login is needed to
        // make the store read it.
        QVERIFY(StoreFixture::LogIn(m_dir.path()));
        RegisterKinds({0}); // the family whose entry the 0 in the record's place would select
        QStringList told;
        // This hook collects the messages in its own list, which is why the test compares told and
        // not m_asked.
        UiSeams::SetAskHook(
            [&told](const UiSeams::Question& q)
            {
                told << q.text;
                return 1;
            });
        CDataCenter* data = CDataCenter::GetInstance();
        DEVICE_INFO* stored = data->GetDevice(5);
        QVERIFY(stored);
        // A new device with this address would be refused, as 700 is above 255. It is set in the
        // store directly to see that an edit does not stop at a locked field the operator could
        // not correct.
        data->WriteDevice(stored,
                          [](DEVICE_INFO& dev) { CopyTextField(dev.Adress, QStringLiteral("10.0.0.700")); });
        DeviceInfoPage editor;
        editor.SetDeviceInfo(0, stored, false);
        stored->Release();

        const QString held = QString::number(value);
        QVERIFY(!editor.m_devPort->isEnabled() && !editor.m_cmbLoginType->isEnabled());
        QCOMPARE(editor.m_devPort->text(),
                 attribute == QLatin1String("Port") ? held : QStringLiteral("8000"));
        // Each list is compared with the one attribute it shows. In the rows for Port and
        // TotalChannel neither matches, so both lists must have a normal entry selected.
        for (const auto& [list, shown] : {std::make_pair(editor.m_cmbDevModel, QStringLiteral("DevFac")),
                                          std::make_pair(editor.m_cmbLoginType, QStringLiteral("bIp"))})
        {
            if (attribute == shown)
            {
                // No entry fits the number, so nothing is selected and the placeholder, which a
                // combo box shows in that state, carries it. Selecting the entry for 0 instead
                // would show the operator a family the file does not name.
                QCOMPARE(list->currentIndex(), -1);
                QCOMPARE(list->placeholderText(), held);
            }
            else
            {
                QVERIFY(list->currentIndex() >= 0);
            }
        }
        editor.m_devName->setText(QStringLiteral("Renamed"));
        editor.onOkClicked();
        QCOMPARE(editor.result(), int(QDialog::Accepted));
        // One message for one number, for example Port="70000" in the first row. It comes with a
        // save that succeeded, so it informs and does not refuse.
        QCOMPARE(told,
                 QStringList({QStringLiteral("Tip.The device stays out of use: the file holds %1=\"%2\".")
                                  .arg(attribute, held)}));
        const QByteArray saved = ReadFile(path);
        // The file must still hold the original number, not the 0 that stands in the record, while
        // the new name is written beside it.
        QCOMPARE(StoredNumberRows::AttributeText(saved, element, name.constData()), held.toLatin1());
        QCOMPARE(StoredNumberRows::AttributeText(saved, element, "DevName"), QByteArray("Renamed"));
        DeviceView dev;
        QVERIFY(ReadDevice(5, dev));
        QCOMPARE(dev.address, QStringLiteral("10.0.0.700"));
        QCOMPARE(data->NumbersOutOfUse(5).size(), 1);
        // The save must not queue a login, because the record still lacks a usable number.
        QVERIFY(!LoginQueued(m_main->posted, 5));
    }

    // The fixture's device 7 names a plugin family no device has. Picking a model gives it one:
    // nothing keeps it out of use any more, and it logs in.
    void anEditGivingTheNumberBackPutsTheDeviceInUse()
    {
        CDataCenter* data = CDataCenter::GetInstance();
        QCOMPARE(data->NumbersOutOfUse(7), QStringList({QStringLiteral("DevFac=\"99\"")}));
        DEVICE_INFO* stored = data->GetDevice(7);
        DeviceInfoPage editor;
        editor.SetDeviceInfo(0, stored, false);
        stored->Release();
        // Family 99 has no entry, so nothing is selected until the test picks model 4.
        QCOMPARE(editor.m_cmbDevModel->currentIndex(), -1);
        PickModel(editor, 4);
        editor.onOkClicked();
        QCOMPARE(editor.result(), int(QDialog::Accepted));
        QVERIFY(m_asked.isEmpty());
        DeviceView dev;
        QVERIFY(ReadDevice(7, dev));
        QCOMPARE(dev.fac, 4);
        QVERIFY(data->NumbersOutOfUse(7).isEmpty());
        // The record and the file are checked apart: the new family has to replace 99 on disk as
        // well, or the device would be out of use again after the next load.
        QCOMPARE(StoredNumberRows::AttributeText(ReadFile(m_dir.path() + QStringLiteral("/admin/data.xml")),
                                                 "<Device ID=\"7\"", "DevFac"),
                 QByteArray("4"));
        QVERIFY(LoginQueued(m_main->posted, 7));
    }

    // Types 2 and 4 are stored in devices but not offered in the list; type 1 is, and serves as
    // the comparison. The serial number is kept in the MAC with an empty address, the cloud ID in
    // the address with an empty MAC.
    void anEditKeepsLoginTypesWithoutAnEntry_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("bIp");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("mac");
        QTest::addColumn<QString>("line");
        QTest::newRow("serial by DDNS") << 10 << 2 << "Dev.Device Serial Num:"
                                        << ""
                                        << "SN0010"
                                        << "Tip.Edit device,Serial:SN0010";
        QTest::newRow("cloud without entry") << 12 << 4 << "Dev.Device Cloud ID:"
                                             << "CLOUD0012"
                                             << ""
                                             << "Tip.Edit device,CloudID:CLOUD0012";
        QTest::newRow("domain") << 9 << 1 << "Dev.Device Domain/IP:"
                                << "gate.example.net"
                                << ""
                                << "Tip.Edit device,Ip:gate.example.net";
    }
    void anEditKeepsLoginTypesWithoutAnEntry()
    {
        QFETCH(int, id);
        QFETCH(int, bIp);
        QFETCH(QString, label);
        QFETCH(QString, address);
        QFETCH(QString, mac);
        QFETCH(QString, line);
        DEVICE_INFO* stored = CDataCenter::GetInstance()->GetDevice(id);
        DeviceInfoPage editor;
        editor.SetDeviceInfo(0, stored, false);
        stored->Release();
        // Domain is the second entry, hence index 1. The other two types leave the list without a
        // selection, so the label has to come from the stored type.
        QCOMPARE(editor.m_cmbLoginType->currentIndex(), bIp == 1 ? 1 : -1);
        QCOMPARE(editor.labeldevip->text(), label);
        editor.m_devName->setText(QStringLiteral("Renamed"));
        editor.onOkClicked();
        QVERIFY(m_asked.isEmpty());
        DeviceView dev;
        QVERIFY(ReadDevice(id, dev));
        // With nothing selected, a save that took the type from the list would lose it; 2 and 4
        // must come back as they were.
        QCOMPARE(dev.bIp, bIp);
        QCOMPARE(dev.address, address);
        QCOMPARE(dev.mac, mac);
        QCOMPARE(dev.name, QStringLiteral("Renamed"));
        QCOMPARE(TakeLogLines(), QStringList({line}));
    }

    void anEditOfARemovedDeviceSavesNothing()
    {
        DEVICE_INFO* stored = CDataCenter::GetInstance()->GetDevice(5);
        DeviceInfoPage editor;
        editor.SetDeviceInfo(0, stored, false);
        stored->Release();
        // The device disappears while the page is open. The save must notice that the store no
        // longer has it and end without a signal, a message or a log line, rather than bring it
        // back.
        CDataCenter::GetInstance()->RemoveDevice(5);
        QSignalSpy updated(m_main->get(), &CMainWidget::sig_UpdateDevice);
        editor.onOkClicked();
        QCOMPARE(editor.result(), 0);
        QCOMPARE(updated.count(), 0);
        QVERIFY(m_asked.isEmpty());
        QVERIFY(TakeLogLines().isEmpty());
    }

    void switchingBackFromCloudRestoresPortAndMac()
    {
        // A search result that is not in the store yet. It is declared before the page, so it is
        // destroyed after it and the pointer passed below stays valid for the page's whole life.
        DEVICE_INFO found;
        CopyTextField(found.Adress, QStringLiteral("10.2.2.2"));
        CopyTextField(found.MAC, QStringLiteral("AA:BB:CC"));
        found.Port = 9000;
        found.DevFac = 4;
        DeviceInfoPage editor;
        editor.SetDeviceInfo(0, &found, true);
        QCOMPARE(editor.Mode(), int(DeviceInfoPage::ModeAddFound));
        QVERIFY(!editor.m_cmbDevModel->isEnabled());
        QCOMPARE(editor.m_devName->text(), QStringLiteral("10.2.2.2")); // no name: the address
        PickLoginType(editor, 3);
        // The MAC of the found device is no cloud ID, so the field is emptied and opened for
        // typing.
        QVERIFY(editor.m_macAdd->isEnabled() && editor.m_macAdd->text().isEmpty());
        // The page is not shown in this test, so isVisible would be false for every widget;
        // isHidden tells whether the field itself was hidden.
        QVERIFY(editor.m_devPort->text().isEmpty() && editor.m_devPort->isHidden());
        PickLoginType(editor, 0);
        // The port comes back as 34567, the one a new page opens with, and not as the 9000 of the
        // found device. The MAC is the found one again and locked.
        QCOMPARE(editor.m_devPort->text(), QStringLiteral("34567"));
        QCOMPARE(editor.m_macAdd->text(), QStringLiteral("AA:BB:CC"));
        QVERIFY(!editor.m_macAdd->isEnabled());
        editor.onOkClicked();
        QCOMPARE(TakeLogLines(), QStringList({"Tip.Add device,Ip:10.2.2.2"}));
    }

private:
    // Stands outside the private slots, as QtTest would otherwise run it as a test.
    static void SetTypeToDvr(DeviceInfoPage& editor) { editor.m_cmbDevType->setCurrentIndex(0); }
};

QTEST_MAIN(tst_DeviceInfoPage)
#include "tst_DeviceInfoPage.moc"
