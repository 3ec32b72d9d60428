// The LAN search end to end, in one process under a real X display with the demo's plugins and
// simulated devices: the network dialog is offered for a found Marq device and not for one of
// another family; it moves the device to a new address and port, its row shows them, a new search
// finds it there and adding it logs in at the new place. The one-key change gives found Marq
// cameras the next free addresses of the client's subnet; the demo's Marq camera that is not on its
// device list goes through both changes and answers where each put it. A search of all families
// lists the devices as each plugin answers, managed ones red, and Add selected in automatic mode adds
// the others, which go online in the live device tree. A managed device's row can be neither chosen
// nor opened in the network dialog.
#include "DevManageClient.h"
#include "E2eClient.h"

#include "core/CInitLanguage.h"
#include "data/CDataCenter.h"
#include "ui/devmanage/CChangeDeviceNetWidget.h"
#include "ui/devmanage/CDeviceAddPage.h"
#include "ui/devmanage/CDeviceManagePage.h"
#include "ui/devmanage/DeviceInfoPage.h"
#include "ui/liveview/CDeviceTreeWidget.h"
#include "ui/mainwindow/UiSeams.h"
#include "ui/sitetree/TreeItemNode.h"
#include "widgets/CPictureButton.h"

#include <SimHub.h>

#include <QCheckBox>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAddressEntry>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

#include <cstring>
#include <functional>
#include <memory>

namespace
{
constexpr int kManaged = 1; // Front Recorder, logged in from the test's data.xml
const char* const kManagedAddress = "192.168.1.64";
const char* const kOfficeAddress = "192.168.1.71"; // a Marq recorder, not managed yet
const char* const kOfficeMac = "00:1A:2B:3C:4D:07";
const char* const kQuillonAddress = "192.168.1.68"; // a camera that answers every maker's search
const char* const kMovedAddress = "192.168.1.81";
constexpr int kMovedPort = 8100;
const char* const kStairAddress = "192.168.1.73"; // the demo's Marq camera, not on its device list
const char* const kStairMac = "00:1A:2B:3C:4D:09";
const char* const kStairMovedAddress = "192.168.1.83";
const char* const kStairOneKeyAddress = "192.168.1.6"; // after .2 and .3 (in use), .4 and .5 (taken)

// Each search answer as the page had handled it: (a, b, c), the rows and the search button.
struct Seen
{
    int result = 0;
    int count = 0;
    int family = 0;
    int rows = 0;
    bool searchEnabled = false;
};
} // namespace

class tst_LanSearchEndToEnd : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<E2eClient> m_client;
    CMainWidget* m_main = nullptr;
    CDeviceManagePage* m_page = nullptr;
    QStringList m_log;
    QStringList m_toasts;
    QList<int> m_added;
    QList<Seen> m_seen;
    QStringList m_asked;
    int m_officeId = 0;

    CDeviceAddPage* table() const { return m_page->DevicePage(); }
    QTableWidget* found() const { return table()->m_searchtableWidget; }

    int rowOf(const QString& address) const
    {
        for (int r = 0; r < found()->rowCount(); ++r)
        {
            if (found()->item(r, CDeviceAddPage::ColAddress)->text() == address)
            {
                return r;
            }
        }
        return -1;
    }

    QStringList addresses() const
    {
        QStringList out;
        for (int r = 0; r < found()->rowCount(); ++r)
        {
            out << found()->item(r, CDeviceAddPage::ColAddress)->text();
        }
        return out;
    }

    // Answers the next modal dialog of type D: shows it, lets `act` work in it and gives its result;
    // any other dialog is answered 0.
    template <typename D> static void AnswerDialog(const std::function<void(D*)>& act)
    {
        UiSeams::SetExecHook(
            [act](QDialog* dialog)
            {
                auto* shown = qobject_cast<D*>(dialog);
                if (!shown)
                {
                    return 0;
                }
                shown->show();
                if (!QTest::qWaitForWindowExposed(shown))
                {
                    return 0;
                }
                act(shown);
                return shown->result();
            });
    }

    void clickRow(int row)
    {
        found()->scrollToItem(found()->item(row, 0));
        const QRect rect = found()->visualItemRect(found()->item(row, CDeviceAddPage::ColModel));
        QTest::mouseClick(found()->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    }

    // A search of one family (its button) or all, by the operator; true when the controls came
    // back.
    bool search(QRadioButton* family)
    {
        m_seen.clear();
        QTest::mouseClick(family, Qt::LeftButton);
        if (!family->isChecked())
        {
            return false;
        }
        QTest::mouseClick(table()->m_btnsearch, Qt::LeftButton);
        return !table()->m_btnsearch->isEnabled() &&
               E2eClient::WaitFor([&] { return table()->m_btnsearch->isEnabled(); });
    }

    // The client sits at 192.168.1.10/24; besides the simulated devices, .2 and .3 answer. Nothing
    // is sent on the network: the one-key change's pinger asks the simulator.
    void useSimulatedSubnet()
    {
        table()->SetLocalAddresses(
            []
            {
                QNetworkAddressEntry entry;
                entry.setIp(QHostAddress(QStringLiteral("192.168.1.10")));
                entry.setNetmask(QHostAddress(QStringLiteral("255.255.255.0")));
                return QList<QNetworkAddressEntry>{entry};
            });
        table()->SetPinger(
            [](const QString& address)
            {
                return address == QLatin1String("192.168.1.2") || address == QLatin1String("192.168.1.3") ||
                               simdev::SimHub::Instance().FindDevice(address.toStdString(), nullptr)
                           ? 1
                           : 0;
            });
    }

    bool online(int id) const
    {
        QTreeWidgetItem* item = m_client->Tree()->DeviceItem(id);
        return item && item->data(0, kIconRole).toInt() % 4 == 0 &&
               CDataCenter::GetInstance()->GetDeviceStatus(id) == 2;
    }

private slots:
    void initTestCase()
    {
        // The devices that are neither managed nor the Office Recorder take the login that the
        // plugins' searches propose (their user name, no password), as fresh devices do, so that
        // adding them without an editor logs them in.
        simdev::SimHub& hub = simdev::SimHub::Instance();
        for (simdev::DeviceConfig c : hub.Devices())
        {
            if (c.address == kManagedAddress || c.address == kOfficeAddress)
            {
                continue;
            }
            QVERIFY(hub.RemoveDevice(c.address));
            c.password.clear();
            // The two cameras of other makers answer every maker's search: the one-key change below
            // takes them as Marq cameras.
            if (c.kind == simdev::DeviceKind::Ipc && c.protocol != "Marq")
            {
                c.protocol.clear();
            }
            hub.AddDevice(c);
        }

        m_client = std::make_unique<E2eClient>();
        QVERIFY2(m_client->Start(DevManageClient::Options()), qPrintable(m_client->Error()));
        m_main = m_client->Main();
        connect(m_main, &CMainWidget::sig_InsertOperateInfo, this,
                [this](long, QString text) { m_log << text; });
        connect(m_main, &CMainWidget::sig_showTipMessage, this, [this](QString text) { m_toasts << text; });
        connect(m_main, &CMainWidget::sig_AddDevice, this, [this](long id) { m_added << int(id); });
        QVERIFY(E2eClient::WaitFor([&] { return m_client->Online(kManaged, 4); }));
        UiSeams::SetAskHook(
            [this](const UiSeams::Question& question)
            {
                m_asked << question.textKey;
                return 1;
            });

        m_page = DevManageClient::OpenDevicePage(m_main);
        QVERIFY(m_page);
        // Every answer, after the page handled it (queued behind the page's own connection).
        connect(
            m_page, &CDeviceManagePage::sig_searchResult, this,
            [this](int a, int b, int c) {
                m_seen << Seen{a, b, c, found()->rowCount(), table()->m_btnsearch->isEnabled()};
            },
            Qt::QueuedConnection);
    }

    void cleanupTestCase()
    {
        if (m_client)
        {
            m_client->Stop();
        }
    }

    void theNetworkDialogIsOfferedForMarqDevicesOnly()
    {
        int dialogs = 0;
        UiSeams::SetExecHook(
            [&dialogs](QDialog*)
            {
                ++dialogs;
                return 0;
            });
        // Found by the Quillon plugin (family 4): no network change.
        QVERIFY(search(table()->radio_HIK));
        QCOMPARE(rowOf(QLatin1String(kOfficeAddress)), -1); // a Marq device answers Marq's search only
        int row = rowOf(QLatin1String(kQuillonAddress));
        QVERIFY2(row >= 0, qPrintable(addresses().join(' ')));
        QCOMPARE(found()->item(row, CDeviceAddPage::ColModel)->text(), QStringLiteral("Quillon"));
        table()->m_btnchgDevNet->setEnabledState(true);
        clickRow(row);
        QVERIFY(!table()->m_btnchgDevNet->isEnabled());
        const QRect rect = found()->visualItemRect(found()->item(row, CDeviceAddPage::ColModel));
        QTest::mouseDClick(found()->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
        QCOMPARE(dialogs, 0);

        // Found by the Marq plugin (family 0): the button comes on and a double-click opens it.
        QVERIFY(search(table()->radio_Marq));
        row = rowOf(QLatin1String(kOfficeAddress));
        QVERIFY2(row >= 0, qPrintable(addresses().join(' ')));
        QCOMPARE(found()->item(row, CDeviceAddPage::ColModel)->text(), QStringLiteral("Marq"));
        QCOMPARE(found()->item(row, 0)->text(), QStringLiteral("Office Recorder"));
        clickRow(row);
        QVERIFY(table()->m_btnchgDevNet->isEnabled());
        QTest::mouseDClick(found()->viewport(), Qt::LeftButton, Qt::NoModifier,
                           found()->visualItemRect(found()->item(row, CDeviceAddPage::ColModel)).center());
        QCOMPARE(dialogs, 1);
    }

    void theNetworkDialogMovesAFoundDevice()
    {
        QStringList shown;
        AnswerDialog<CChangeDeviceNetWidget>(
            [&shown](CChangeDeviceNetWidget* net)
            {
                shown << net->m_lbMACinfo->text() << net->m_lbFACinfo->text() << net->m_edUserName->text()
                      << net->m_edIp->text() << net->m_edSubMask->text() << net->m_edTCP->text();
                net->m_edIp->clear();
                QTest::keyClicks(net->m_edIp, QLatin1String(kMovedAddress));
                net->m_edGateWay->clear();
                QTest::keyClicks(net->m_edGateWay, QStringLiteral("192.168.1.1"));
                net->m_edTCP->clear();
                QTest::keyClicks(net->m_edTCP, QString::number(kMovedPort));
                QTest::keyClicks(net->m_edPassWord, QStringLiteral("admin"));
                QTest::mouseClick(net->m_btnOk, Qt::LeftButton);
            });
        const int row = rowOf(QLatin1String(kOfficeAddress));
        QVERIFY(row >= 0);
        clickRow(row);
        QTest::mouseClick(table()->m_btnchgDevNet, Qt::LeftButton);
        QCOMPARE(shown, QStringList({kOfficeMac, "Marq", "admin", kOfficeAddress, "255.255.255.0", "8000"}));

        // The device took the settings; the row shows where it is now.
        const QString changed =
            Tr(QStringLiteral("Tip.The Net information of selected device has been changed successfully"));
        QVERIFY(E2eClient::WaitFor([&] { return m_toasts.contains(changed); }));
        QCOMPARE(found()->item(row, CDeviceAddPage::ColAddress)->text(), QLatin1String(kMovedAddress));
        QCOMPARE(found()->item(row, CDeviceAddPage::ColPort)->text(), QString::number(kMovedPort));
        QCOMPARE(found()->item(row, 0)->text(), QLatin1String(kMovedAddress));
        simdev::DeviceConfig office;
        QVERIFY(simdev::SimHub::Instance().FindDevice(kMovedAddress, &office));
        QCOMPARE(office.port, kMovedPort);
        QCOMPARE(QString::fromStdString(office.gateway), QStringLiteral("192.168.1.1"));
        QVERIFY(!simdev::SimHub::Instance().FindDevice(kOfficeAddress, nullptr));
    }

    void aNewSearchFindsTheMovedDeviceAndAddingItLogsInThere()
    {
        QVERIFY(search(table()->radio_Marq));
        QVERIFY(rowOf(QLatin1String(kOfficeAddress)) < 0);
        const int row = rowOf(QLatin1String(kMovedAddress));
        QVERIFY2(row >= 0, qPrintable(addresses().join(' ')));
        QCOMPARE(found()->item(row, CDeviceAddPage::ColPort)->text(), QString::number(kMovedPort));
        QCOMPARE(found()->item(row, CDeviceAddPage::ColMac)->text(), QLatin1String(kOfficeMac));

        // One checked row goes through the editor, where the operator gives the password.
        QStringList editorShows;
        AnswerDialog<DeviceInfoPage>(
            [&editorShows](DeviceInfoPage* editor)
            {
                editorShows << editor->m_devIp->text() << editor->m_devPort->text();
                editor->m_passWord->clear();
                QTest::keyClicks(editor->m_passWord, QStringLiteral("admin"));
                QTest::mouseClick(editor->m_btnSave, Qt::LeftButton);
            });
        m_added.clear();
        found()->item(row, 0)->setCheckState(Qt::Checked);
        QTest::mouseClick(table()->m_btnadd_all, Qt::LeftButton);
        QCOMPARE(editorShows, QStringList({kMovedAddress, QString::number(kMovedPort)}));
        QCOMPARE(m_added.size(), 1);
        m_officeId = m_added.first();
        QCOMPARE(found()->item(row, 0)->flags(), Qt::NoItemFlags);

        // The login reaches the device at its new place: online in the live tree with its four
        // channels.
        QVERIFY2(E2eClient::WaitFor([&] { return online(m_officeId) && m_client->Online(m_officeId, 4); }),
                 qPrintable(E2eClient::DescribeDevice(m_officeId)));
        DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(m_officeId);
        QVERIFY(dev);
        QCOMPARE(QString::fromUtf8(dev->Adress), QLatin1String(kMovedAddress));
        QCOMPARE(dev->Port, kMovedPort);
        QCOMPARE(dev->DevFac, 0);
        dev->Release();
    }

    void theOneKeyChangeGivesFoundMarqCamerasFreeAddresses()
    {
        useSimulatedSubnet();
        QVERIFY(search(table()->radio_Marq));
        // The two cameras and a recorder, which does not take part.
        const QStringList checked = {"192.168.1.65", "192.168.1.68", kMovedAddress};
        for (const QString& address : checked)
        {
            const int row = rowOf(address);
            QVERIFY2(row >= 0, qPrintable(address));
            found()->item(row, 0)->setCheckState(Qt::Checked);
        }
        const int gate = rowOf(QStringLiteral("192.168.1.65"));
        const int quillon = rowOf(QStringLiteral("192.168.1.68"));
        m_asked.clear();
        table()->slot_OnSetIPC(); // its button stays hidden
        const QString changed =
            Tr(QStringLiteral("Tip.The IP of selected IPC has been changed successfully"));
        QVERIFY(
            E2eClient::WaitFor([&] { return !table()->OneKeyRunning() && m_toasts.count(changed) == 2; }));
        QCOMPARE(m_asked, QStringList({"Tip.Please Select the IPC of Marq!"}));
        QCOMPARE(found()->item(gate, CDeviceAddPage::ColAddress)->text(), QStringLiteral("192.168.1.4"));
        QCOMPARE(found()->item(gate, 0)->text(), QStringLiteral("192.168.1.4"));
        QCOMPARE(found()->item(quillon, CDeviceAddPage::ColAddress)->text(), QStringLiteral("192.168.1.5"));

        // The cameras are there now, with their own ports, and the recorder stayed.
        simdev::SimHub& hub = simdev::SimHub::Instance();
        simdev::DeviceConfig camera;
        QVERIFY(hub.FindDevice("192.168.1.4", &camera));
        QCOMPARE(QString::fromStdString(camera.name), QStringLiteral("Gate Camera"));
        QCOMPARE(camera.port, 8000);
        QVERIFY(hub.FindDevice("192.168.1.5", &camera));
        QCOMPARE(QString::fromStdString(camera.name), QStringLiteral("Quillon Camera"));
        QCOMPARE(camera.port, 34567);
        QVERIFY(!hub.FindDevice("192.168.1.65", nullptr));
        QVERIFY(!hub.FindDevice("192.168.1.68", nullptr));
        QVERIFY(hub.FindDevice(kMovedAddress, nullptr));
    }

    void theDemoMarqCameraMovesThroughTheNetworkDialogAndTheOneKeyChange()
    {
        // The network dialog: a click on its row, Modify, a new address.
        QVERIFY(search(table()->radio_Marq));
        int row = rowOf(QLatin1String(kStairAddress));
        QVERIFY2(row >= 0, qPrintable(addresses().join(' ')));
        QCOMPARE(found()->item(row, 0)->text(), QStringLiteral("Stair Camera"));
        QCOMPARE(found()->item(row, CDeviceAddPage::ColModel)->text(), Tr(QStringLiteral("Dev.Marq")));
        QCOMPARE(found()->item(row, CDeviceAddPage::ColType)->text(), QStringLiteral("IPC"));
        QVERIFY(found()->item(row, 0)->flags().testFlag(Qt::ItemIsUserCheckable));
        clickRow(row);
        QCOMPARE(found()->currentRow(), row);
        QVERIFY(table()->m_btnchgDevNet->isEnabled());
        QStringList shown;
        AnswerDialog<CChangeDeviceNetWidget>(
            [&shown](CChangeDeviceNetWidget* net)
            {
                shown << net->m_lbMACinfo->text() << net->m_edIp->text() << net->m_edGateWay->text();
                net->m_edIp->clear();
                QTest::keyClicks(net->m_edIp, QLatin1String(kStairMovedAddress));
                QTest::mouseClick(net->m_btnOk, Qt::LeftButton);
            });
        const QString netChanged =
            Tr(QStringLiteral("Tip.The Net information of selected device has been changed successfully"));
        const auto netBefore = m_toasts.count(netChanged);
        QTest::mouseClick(table()->m_btnchgDevNet, Qt::LeftButton);
        QCOMPARE(shown, QStringList({kStairMac, kStairAddress, "192.168.1.1"}));
        QVERIFY(E2eClient::WaitFor([&] { return m_toasts.count(netChanged) == netBefore + 1; }));
        QCOMPARE(found()->item(row, CDeviceAddPage::ColAddress)->text(), QLatin1String(kStairMovedAddress));
        QCOMPARE(found()->item(row, 0)->text(), QLatin1String(kStairMovedAddress));
        QCOMPARE(found()->item(row, CDeviceAddPage::ColPort)->text(), QStringLiteral("8000"));
        Search_Dev_Info stored{};
        std::strcpy(stored.ip, kStairAddress);
        QVERIFY(CDataCenter::GetInstance()->FindSearchResultByIp(stored) != 0);
        std::strcpy(stored.ip, kStairMovedAddress);
        QCOMPARE(CDataCenter::GetInstance()->FindSearchResultByIp(stored), 0);
        QCOMPARE(QByteArray(stored.mac), QByteArray(kStairMac));

        // The camera answers the next search at its new address.
        QVERIFY(search(table()->radio_Marq));
        QCOMPARE(rowOf(QLatin1String(kStairAddress)), -1);
        row = rowOf(QLatin1String(kStairMovedAddress));
        QVERIFY2(row >= 0, qPrintable(addresses().join(' ')));
        QCOMPARE(found()->item(row, CDeviceAddPage::ColMac)->text(), QLatin1String(kStairMac));

        // The one-key change (its button stays hidden): the next free address of the client's
        // subnet.
        useSimulatedSubnet();
        QVERIFY(!table()->m_btnSetIPC->isVisible());
        found()->item(row, 0)->setCheckState(Qt::Checked);
        m_asked.clear();
        const QString ipChanged =
            Tr(QStringLiteral("Tip.The IP of selected IPC has been changed successfully"));
        const auto ipBefore = m_toasts.count(ipChanged);
        table()->slot_OnSetIPC();
        QVERIFY(E2eClient::WaitFor(
            [&] { return !table()->OneKeyRunning() && m_toasts.count(ipChanged) == ipBefore + 1; }));
        QVERIFY(m_asked.isEmpty());
        QCOMPARE(found()->item(row, CDeviceAddPage::ColAddress)->text(), QLatin1String(kStairOneKeyAddress));
        QCOMPARE(found()->item(row, 0)->text(), QLatin1String(kStairOneKeyAddress));
        std::strcpy(stored.ip, kStairOneKeyAddress);
        QCOMPARE(CDataCenter::GetInstance()->FindSearchResultByIp(stored), 0);
        QCOMPARE(QByteArray(stored.mac), QByteArray(kStairMac));
        simdev::DeviceConfig camera;
        QVERIFY(simdev::SimHub::Instance().FindDevice(kStairOneKeyAddress, &camera));
        QCOMPARE(camera.port, 8000);
        QCOMPARE(QString::fromStdString(camera.gateway), QStringLiteral("192.168.1.1"));
        QVERIFY(!simdev::SimHub::Instance().FindDevice(kStairMovedAddress, nullptr));

        QVERIFY(search(table()->radio_Marq));
        QCOMPARE(rowOf(QLatin1String(kStairMovedAddress)), -1);
        row = rowOf(QLatin1String(kStairOneKeyAddress));
        QVERIFY2(row >= 0, qPrintable(addresses().join(' ')));
        QCOMPARE(found()->item(row, CDeviceAddPage::ColMac)->text(), QLatin1String(kStairMac));
    }

    void aSearchOfAllFamiliesListsTheDevicesAsEachPluginAnswersAndAddsTheOthersOnline()
    {
        QVERIFY(m_officeId > 0);
        QVERIFY(search(table()->radio_All));
        // First the number of plugin searches, then one answer per plugin; the rows are there
        // from the first answer on, while the search still runs.
        QVERIFY(E2eClient::WaitFor(
            [&] { return !m_seen.isEmpty() && m_seen.size() == m_seen.first().count + 1; }));
        QCOMPARE(m_seen.first().family, -1);
        QCOMPARE(m_seen.first().count, 4); // Marq, Nauvo, Brontel, Quillon
        QSet<int> families;
        for (int i = 1; i < m_seen.size(); ++i)
        {
            families << m_seen[i].family;
            QCOMPARE(m_seen[i].result, 0);
            QVERIFY(m_seen[i].rows >= m_seen[i - 1].rows);
            QCOMPARE(m_seen[i].searchEnabled, i == m_seen.size() - 1);
        }
        QCOMPARE(families, QSet<int>({0, 1, 3, 4}));
        QVERIFY(m_seen[1].rows > 0);

        QStringList all = addresses();
        all.sort();
        QCOMPARE(all, QStringList({"192.168.1.4", "192.168.1.5", kStairOneKeyAddress, "192.168.1.64",
                                   "192.168.1.66", "192.168.1.67", "192.168.1.69", "192.168.1.72",
                                   kMovedAddress}));
        // Each row names the family of the plugin whose search found the device, and the type that
        // plugin reported.
        const std::pair<const char*, const char*> makers[] = {
            {"192.168.1.64", "Nauvo"},    {"192.168.1.66", "Nauvo"},   {"192.168.1.67", "Brontel"},
            {"192.168.1.69", "Nauvo"},    {"192.168.1.72", "Quillon"}, {kMovedAddress, "Marq"},
            {kStairOneKeyAddress, "Marq"}};
        for (const auto& [address, maker] : makers)
        {
            QCOMPARE(found()->item(rowOf(QLatin1String(address)), CDeviceAddPage::ColModel)->text(),
                     Tr(QLatin1String(maker)));
        }
        QCOMPARE(found()->item(rowOf(QStringLiteral("192.168.1.66")), CDeviceAddPage::ColType)->text(),
                 Tr(QStringLiteral("Dev.NVR")));
        QCOMPARE(found()->item(rowOf(QStringLiteral("192.168.1.72")), CDeviceAddPage::ColType)->text(),
                 Tr(QStringLiteral("Dev.DVR")));

        // Managed devices are red, cannot be checked and show their own group.
        for (const auto& [address, id] :
             {std::pair{kManagedAddress, kManaged}, std::pair{kMovedAddress, m_officeId}})
        {
            const int row = rowOf(QLatin1String(address));
            QCOMPARE(found()->item(row, 0)->flags(), Qt::NoItemFlags);
            QCOMPARE(found()->item(row, 0)->checkState(), Qt::Unchecked);
            QCOMPARE(found()->item(row, CDeviceAddPage::ColAddress)->foreground().color(), QColor(255, 0, 0));
            DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(id);
            QVERIFY(dev);
            GroupInfo group;
            QCOMPARE(CDataCenter::GetInstance()->GetGroup(dev->OrgID, group), 0);
            dev->Release();
            QCOMPARE(found()->item(row, CDeviceAddPage::ColGroup)->text(), QString::fromUtf8(group.Name));
        }
        QCOMPARE(found()->item(rowOf(QLatin1String(kManagedAddress)), CDeviceAddPage::ColGroup)->text(),
                 QStringLiteral("Main Building"));

        // Select all with every family and Add selected: automatic mode adds each other device.
        m_added.clear();
        m_log.clear();
        QTest::mouseClick(table()->m_ckAll, Qt::LeftButton);
        QVERIFY(table()->m_ckAll->isChecked());
        QTest::mouseClick(table()->m_btnadd_all, Qt::LeftButton);
        QCOMPARE(m_added.size(), found()->rowCount() - 2);
        const QString prefix = Tr(QStringLiteral("Tip.Add device,Ip:"));
        for (const QString& address : std::as_const(all))
        {
            QCOMPARE(found()->item(rowOf(address), 0)->flags(), Qt::NoItemFlags);
            const bool managed =
                address == QLatin1String(kManagedAddress) || address == QLatin1String(kMovedAddress);
            if (!managed)
            {
                QVERIFY2(E2eClient::WaitFor([&] { return m_log.contains(prefix + address); }),
                         qPrintable(address));
            }
        }
        QVERIFY(!m_log.contains(prefix + QLatin1String(kManagedAddress)));
        QVERIFY(!m_log.contains(prefix + QLatin1String(kMovedAddress)));
        // Each logs in with the login its search proposed and goes online in the live tree.
        for (int id : std::as_const(m_added))
        {
            QVERIFY2(E2eClient::WaitFor([&] { return online(id); }),
                     qPrintable(E2eClient::DescribeDevice(id)));
        }
        QVERIFY(online(kManaged));
        QVERIFY(online(m_officeId));
    }

    void aManagedDeviceCannotBeChosenOrMovedFromTheSearch()
    {
        // Moving a managed device from here would leave its managed entry at the old address: its
        // row is red, unchecked, and neither a click nor a double-click reaches it.
        QVERIFY(search(table()->radio_Marq));
        int opened = 0;
        UiSeams::SetExecHook(
            [&opened](QDialog*)
            {
                ++opened;
                return 0;
            });
        for (const char* address : {kMovedAddress, kStairOneKeyAddress})
        {
            const int row = rowOf(QLatin1String(address));
            QVERIFY2(row >= 0, qPrintable(addresses().join(' ')));
            QCOMPARE(found()->item(row, 0)->flags(), Qt::NoItemFlags);
            QCOMPARE(found()->item(row, 0)->checkState(), Qt::Unchecked);
            QCOMPARE(found()->item(row, CDeviceAddPage::ColAddress)->foreground().color(), QColor(255, 0, 0));
            clickRow(row);
            QVERIFY(found()->currentRow() != row);
            QVERIFY(!found()->item(row, CDeviceAddPage::ColAddress)->isSelected());
            QTest::mouseDClick(
                found()->viewport(), Qt::LeftButton, Qt::NoModifier,
                found()->visualItemRect(found()->item(row, CDeviceAddPage::ColModel)).center());
            m_asked.clear();
            QTest::mouseClick(table()->m_btnchgDevNet, Qt::LeftButton);
            QCOMPARE(m_asked, QStringList({"Tip.Please select a device!"}));
            QVERIFY(simdev::SimHub::Instance().FindDevice(address, nullptr));
        }
        QCOMPARE(opened, 0);
    }
};

QTEST_MAIN(tst_LanSearchEndToEnd)
#include "tst_LanSearchEndToEnd.moc"
