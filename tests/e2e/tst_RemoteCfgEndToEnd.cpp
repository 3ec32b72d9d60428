// Remote configuration end to end: the demo's Marq recorder opened from the device tree's menu
// shows what the remote-configuration library read from the simulated device through the host,
// the hub, the configuration module and the plugin, the device's identity (a command the client
// itself never uses) included; names saved there land on the device and, after a channel-name
// refresh, in the tree; the host's callbacks take the library's bare records; a read from a device gone
// offline shows the library's error and leaves its window usable.
#include "E2eClient.h"

#include "core/TextField.h"
#include "ui/devmanage/CSubRemoteCfg.h"
#include "ui/devmanage/DevManagePages.h"
#include "ui/liveview/CDeviceTreeWidget.h"
#include "widgets/CMyFilterTreeView.h"

#include "sim/configure/ConfigureBlocks.h"
#include <SimHub.h>

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidgetItem>

#include <cstring>

namespace
{
constexpr int kOffice = 16; // the demo's Marq recorder, 4 channels
const char* const kOfficeAddress = "192.168.1.71";
constexpr int kRemoteConfig = 300;
constexpr int kRefreshNames = 303;

// The channel names the device keeps, read over a session of the test's own.
QStringList DeviceNames()
{
    return E2eClient::MarqChannelNames(kOfficeAddress, 8000, 4);
}

// The name the device keeps in its identity block; empty while none was written.
QString DeviceIdentityName()
{
    simdev::SimHub& hub = simdev::SimHub::Instance();
    int error = 0;
    const int session = hub.Login(kOfficeAddress, 8000, "admin", "admin", {}, nullptr, &error);
    std::vector<uint8_t> block;
    QString name;
    if (session && hub.ReadBlock(session, "Marq", ConfigureBlocks::kDeviceIdentity, -1, &block) &&
        block.size() == sizeof(ConfigureBlocks::DeviceIdentity))
    {
        ConfigureBlocks::DeviceIdentity identity;
        std::memcpy(&identity, block.data(), sizeof identity);
        name = TextOfField(identity.name, sizeof identity.name);
    }
    if (session)
    {
        hub.Logout(session);
    }
    return name;
}
} // namespace

class tst_RemoteCfgEndToEnd : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<E2eClient> m_client;

    QWidget* Window() const
    {
        QWidget* page = m_client->Main()->Page(CMainWidget::PageRemoteCfg);
        return page ? page->findChild<QWidget*>(QStringLiteral("ConfigureWindow")) : nullptr;
    }
    template <typename T> T* Find(const char* name) const
    {
        QWidget* window = Window();
        return window ? window->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }
    QString Shown(const char* name) const
    {
        QLabel* label = Find<QLabel>(name);
        return label ? label->text() : QString();
    }
    bool StatusIsError() const
    {
        QLabel* status = Find<QLabel>("configureStatus");
        return status && status->property("error").toBool();
    }

    // Right-click on the device's row and the menu entry `id`.
    void Choose(int id)
    {
        CDeviceTreeWidget* tree = m_client->Tree();
        QTreeWidgetItem* item = tree->DeviceItem(kOffice);
        QVERIFY(item);
        const QModelIndex index = tree->ViewIndex(item);
        tree->view()->setCurrentIndex(index);
        tree->OnClickTreeItem(index);
        QVERIFY(tree->lastMenu());
        for (QAction* action : tree->lastMenu()->actions())
        {
            if (action->data().toInt() == id)
            {
                action->trigger();
                return;
            }
        }
        QFAIL("the menu has no such entry");
    }

private slots:
    void initTestCase()
    {
        CDeviceTreeWidget::SetMenusModal(false);
        m_client = std::make_unique<E2eClient>();
        E2eClient::Options options;
        options.beforeWindow = [] { DevManagePages::Register(); };
        QVERIFY2(m_client->Start(options), qPrintable(m_client->Error()));
        QVERIFY(E2eClient::WaitFor([this] { return m_client->Online(kOffice, 4); }));
    }
    void cleanupTestCase()
    {
        m_client.reset();
        CDeviceTreeWidget::SetMenusModal(true);
    }

    void showsWhatTheLibraryReadFromTheDevice()
    {
        Choose(kRemoteConfig);
        CMainWidget* main = m_client->Main();
        auto* page = qobject_cast<CSubRemoteCfg*>(main->Page(CMainWidget::PageRemoteCfg));
        QVERIFY(page);
        QCOMPARE(main->CurrentCenterPage(), static_cast<QWidget*>(page));
        QCOMPARE(page->DeviceId(), kOffice);
        QVERIFY(Window() && Window()->isVisible());
        QVERIFY(E2eClient::WaitFor([this] { return Shown("netAddress") == QLatin1String(kOfficeAddress); }));
        QCOMPARE(Shown("figureChannels"), QStringLiteral("4"));
        QCOMPARE(Shown("figureAlarmIn"), QStringLiteral("2"));
        QCOMPARE(Shown("netPort"), QStringLiteral("8000"));
        QCOMPARE(Find<QLineEdit>("deviceName")->text(), QStringLiteral("Office Recorder"));
        QCOMPARE(Shown("figureModel"), QStringLiteral("MR2104"));
        QCOMPARE(Shown("figureFirmware"), QStringLiteral("V1.20.R03"));
        QTableWidget* names = Find<QTableWidget>("channelNameTable");
        QCOMPARE(names->rowCount(), 4);
        QCOMPARE(names->item(0, 1)->text(), QStringLiteral("CH01"));
        QCOMPARE(names->item(3, 1)->text(), QStringLiteral("CH04"));
        QVERIFY(!StatusIsError());
        // The library's own texts come from the program's language file.
        QCOMPARE(Find<QPushButton>("btnSave")->text(), QStringLiteral("Save"));
    }

    // The callbacks as the library calls them, with its bare records, each allocated at its own
    // size: the plugin fills the library's buffer in place, and takes what the library wrote.
    void theCallbacksTakeTheLibrarysBareRecords()
    {
        auto* page = qobject_cast<CSubRemoteCfg*>(m_client->Main()->Page(CMainWidget::PageRemoteCfg));
        QVERIFY(page);
        QCOMPARE(page->DeviceId(), kOffice);

        auto identity = std::make_unique<ConfigureBlocks::DeviceIdentity>();
        std::memset(identity.get(), 0x7F, sizeof *identity);
        QCOMPARE(CSubRemoteCfg::GetConfigCallback(ConfigureBlocks::kDeviceIdentity, -1, 0, identity.get(),
                                                  page, 0),
                 0);
        QCOMPARE(TextOfField(identity->name, sizeof identity->name), QStringLiteral("Office Recorder"));
        QCOMPARE(TextOfField(identity->model, sizeof identity->model), QStringLiteral("MR2104"));
        QCOMPARE(TextOfField(identity->firmware, sizeof identity->firmware), QStringLiteral("V1.20.R03"));

        auto net = std::make_unique<RZ_NET_CONFIGURE>();
        std::memset(net.get(), 0x7F, sizeof *net);
        QCOMPARE(CSubRemoteCfg::GetConfigCallback(ConfigureBlocks::kNetwork, -1, 0, net.get(), page, 0), 0);
        QCOMPARE(TextOfField(net->ip, sizeof net->ip), QString::fromLatin1(kOfficeAddress));
        QCOMPARE(net->port, 8000);

        CopyTextField(identity->name, sizeof identity->name, QStringLiteral("Yard gate"));
        QCOMPARE(
            CSubRemoteCfg::SetConfigCallback(ConfigureBlocks::kDeviceIdentity, -1, identity.get(), page, 0),
            0);
        QCOMPARE(DeviceIdentityName(), QStringLiteral("Yard gate"));
        // A command the device does not serve fails through the same road.
        QCOMPARE(CSubRemoteCfg::GetConfigCallback(1234, -1, 0, net.get(), page, 0), -1);
    }

    void savedNamesReachTheDeviceAndTheTree()
    {
        QTableWidget* names = Find<QTableWidget>("channelNameTable");
        QVERIFY(names);
        names->item(0, 1)->setText(QStringLiteral("Reception"));
        names->item(2, 1)->setText(QStringLiteral("Store room \u00e9"));
        Find<QLineEdit>("deviceName")->setText(QStringLiteral("Front desk \u00e9"));
        QTest::mouseClick(Find<QPushButton>("btnSave"), Qt::LeftButton);
        QVERIFY(E2eClient::WaitFor([this]
                                   { return Shown("configureStatus").contains(QStringLiteral("saved")); }));
        QVERIFY(!StatusIsError());
        QCOMPARE(DeviceNames(),
                 (QStringList{"Reception", "CH02", QStringLiteral("Store room \u00e9"), "CH04"}));
        QCOMPARE(DeviceIdentityName(), QStringLiteral("Front desk \u00e9"));
        // Read back through the host as the library shows it.
        Find<QLineEdit>("deviceName")->clear();
        QTest::mouseClick(Find<QPushButton>("btnRefresh"), Qt::LeftButton);
        QVERIFY(E2eClient::WaitFor(
            [this] { return Find<QLineEdit>("deviceName")->text() == QStringLiteral("Front desk \u00e9"); }));

        Choose(kRefreshNames);
        QVERIFY(E2eClient::WaitFor(
            [this]
            {
                QTreeWidgetItem* first = m_client->ChannelItem(kOffice, 0);
                QTreeWidgetItem* third = m_client->ChannelItem(kOffice, 2);
                return first && third && first->text(0).contains(QStringLiteral("Reception")) &&
                       third->text(0).contains(QStringLiteral("Store room \u00e9"));
            }));
    }

    void aReadFromADeviceGoneOfflineShowsTheErrorAndTheWindowStaysUsable()
    {
        simdev::SimHub& hub = simdev::SimHub::Instance();
        simdev::DeviceConfig office;
        QVERIFY(hub.FindDevice(kOfficeAddress, &office));
        QVERIFY(hub.RemoveDevice(kOfficeAddress));
        QTest::mouseClick(Find<QPushButton>("btnRefresh"), Qt::LeftButton);
        QVERIFY(E2eClient::WaitFor([this] { return StatusIsError(); }));
        QVERIFY(Shown("configureStatus").contains(QStringLiteral("Could not read")));
        QVERIFY(E2eClient::WaitFor([this] { return Find<QPushButton>("btnRefresh")->isEnabled(); }));
        QVERIFY(!Find<QPushButton>("btnSave")->isEnabled());
        QCOMPARE(Find<QTableWidget>("channelNameTable")->rowCount(), 0);
        // Still answering the operator: another tab, another refresh.
        auto* tabs = Find<QTabWidget>("configureTabs");
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(2).center());
        QCOMPARE(tabs->currentIndex(), 2);
        hub.AddDevice(office);
        QTest::mouseClick(Find<QPushButton>("btnRefresh"), Qt::LeftButton);
        QVERIFY(E2eClient::WaitFor([this] { return Find<QPushButton>("btnRefresh")->isEnabled(); }));
    }
};

QTEST_MAIN(tst_RemoteCfgEndToEnd)
#include "tst_RemoteCfgEndToEnd.moc"
