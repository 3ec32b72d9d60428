// The TV wall end to end, in one process under a real X display, on the demo folder with its
// simulated decoder: the business tab shows the sections the administrator's rights allow; two
// monitors are drawn on the wall, the decoder is dropped onto one from the decoder list and the
// layout saved, and shown again after the client restarts; switching that monitor to four screens
// sets the decoder's division (command 5) and the monitor shows the division read back; in tour
// mode a camera channel dropped on an output and applied is in the decoder's tour record of that
// output (command 49), byte for byte.
#include "E2eClient.h"

#include "SimHub.h"
#include "data/CDataCenter.h"
#include "device/CConfigureHandle.h"
#include "plugins/common/DecoderRecords.h"
#include "tests/common/DeviceTreeNodes.h"
#include "ui/alarms/CAlarmLinkagePage.h"
#include "ui/alarms/CAlarmSourceList.h"
#include "ui/liveview/CMyDeviceListModel.h"
#include "ui/mainwindow/UiSeams.h"
#include "ui/plans/CBusManagePage.h"
#include "ui/plans/CGridPanel.h"
#include "ui/plans/CGridPanelItem.h"
#include "ui/plans/CMyTreeForChTour.h"
#include "ui/plans/CTVWall.h"
#include "ui/plans/CTVWallOption.h"
#include "ui/plans/CTVWallPage.h"
#include "ui/sitetree/TreeItemNode.h"
#include "widgets/CMyToolBox.h"
#include "widgets/CPictureButton.h"

#include <QMimeData>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <cstring>
#include <memory>

namespace
{
constexpr int kDecoder = 17; // "Wall Decoder", 4 outputs, behind the Quillon plugin
constexpr int kCamera = 11;  // "Gate Camera" 192.168.1.65:8000
const char* const kDecoderAddress = "192.168.1.72";
const QRect kFirst(40, 40, 201, 161);   // drawn from cell (2, 2) to cell (12, 10)
const QRect kSecond(260, 40, 201, 161); // drawn from cell (13, 2) to cell (23, 10)

using DeviceTreeNodes::FindNode;

// A press, a move with the button held and a release, as the mouse draws on the panel.
void Draw(QWidget* panel, const QPoint& from, const QPoint& to)
{
    auto send =
        [panel](QEvent::Type type, const QPoint& pos, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, QPointF(pos), QPointF(panel->mapToGlobal(pos)), button, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(panel, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

std::vector<uint8_t> DecoderBlock(int command, int entry)
{
    std::vector<uint8_t> block;
    simdev::SimHub::Instance().DecoderBlock(kDecoderAddress, command, entry, &block);
    return block;
}

int32_t IntAt(const std::vector<uint8_t>& block, int offset)
{
    int32_t v = -1;
    if (block.size() >= size_t(offset) + 4)
    {
        std::memcpy(&v, block.data() + offset, 4);
    }
    return v;
}
} // namespace

class tst_TVWallEndToEnd : public QObject
{
    Q_OBJECT

private:
    bool start(const QStringList& userFiles = {});
    CBusManagePage* openBusinessPage();
    // Opens a section of the business page by its kind; its page, once shown.
    QWidget* openSection(CBusManagePage* business, int kind);
    CTVWallPage* openTVWall();
    CTVWallOption* option() const;
    CGridPanelItem* decoderMonitor() const;

    std::unique_ptr<E2eClient> m_client;
    QTemporaryDir m_keep; // the saved layout, carried over the restart
    CTVWallPage* m_page = nullptr;
    QStringList m_asked;

private slots:
    void initTestCase();
    void cleanupTestCase();
    void businessTabShowsTheSectionsTheRightsAllow();
    void decoderDroppedOnADrawnMonitorIsSaved();
    void layoutIsShownAgainAfterARestart();
    void fourScreensReachTheDecoderAndAreReadBack();
    void droppedCameraReachesTheOutputsTourRecord();
};

bool tst_TVWallEndToEnd::start(const QStringList& userFiles)
{
    m_client = std::make_unique<E2eClient>();
    E2eClient::Options options;
    options.userFiles = userFiles;
    options.beforeWindow = [] { PlanPages::Register(); };
    if (!m_client->Start(options))
    {
        qWarning() << m_client->Error();
        return false;
    }
    UiSeams::SetAskHook(
        [this](const UiSeams::Question& q)
        {
            m_asked << q.textKey;
            return 1;
        });
    return E2eClient::WaitFor([this] { return m_client->Online(kDecoder, 4); });
}

CBusManagePage* tst_TVWallEndToEnd::openBusinessPage()
{
    QTest::mouseClick(m_client->Main()->tabpage_BusinessManage, Qt::LeftButton);
    auto* business = qobject_cast<CBusManagePage*>(m_client->Main()->Page(CMainWidget::PageBusiness));
    return business && QTest::qWaitForWindowExposed(business) ? business : nullptr;
}

QWidget* tst_TVWallEndToEnd::openSection(CBusManagePage* business, int kind)
{
    const int index = business->SectionMap().key(kind, -1);
    if (index < 0)
    {
        return nullptr;
    }
    business->ToolBox()->setCurrentItem(index);
    return business->SectionPage(kind);
}

CTVWallPage* tst_TVWallEndToEnd::openTVWall()
{
    CBusManagePage* business = openBusinessPage();
    if (!business)
    {
        return nullptr;
    }
    auto* page = qobject_cast<CTVWallPage*>(openSection(business, CBusManagePage::SectionTVWall));
    return page && QTest::qWaitForWindowExposed(page) ? page : nullptr;
}

CTVWallOption* tst_TVWallEndToEnd::option() const
{
    auto* business = qobject_cast<CBusManagePage*>(m_client->Main()->Page(CMainWidget::PageBusiness));
    return business ? qobject_cast<CTVWallOption*>(business->SectionPanel(CBusManagePage::SectionTVWall))
                    : nullptr;
}

CGridPanelItem* tst_TVWallEndToEnd::decoderMonitor() const
{
    return m_page ? m_page->m_TVWall->DecoderMap().value(kDecoder, nullptr) : nullptr;
}

void tst_TVWallEndToEnd::initTestCase()
{
    QVERIFY(m_keep.isValid());
    QVERIFY(start());
}

void tst_TVWallEndToEnd::cleanupTestCase()
{
    if (m_client)
    {
        m_client->Stop();
    }
    CMyDeviceListModel::ReleaseInstance();
}

void tst_TVWallEndToEnd::businessTabShowsTheSectionsTheRightsAllow()
{
    CBusManagePage* business = openBusinessPage();
    QVERIFY(business);
    // The demo administrator holds every right, the decoder control (bit 5) included.
    QCOMPARE(business->ToolBox()->count(), int(CBusManagePage::SectionCount));
    for (int kind = 0; kind < CBusManagePage::SectionCount; ++kind)
    {
        QCOMPARE(business->SectionMap().value(kind), kind);
    }
    auto* linkage = qobject_cast<CAlarmLinkagePage*>(openSection(business, CBusManagePage::SectionAlarmLink));
    QVERIFY(linkage);
    QVERIFY(qobject_cast<CAlarmSourceList*>(business->SectionPanel(CBusManagePage::SectionAlarmLink)));
    // The linkage needs the TV wall's decoders: the wall page exists, hidden, before its section opens.
    QVERIFY(qobject_cast<CTVWallPage*>(business->SectionPage(CBusManagePage::SectionTVWall)));
    m_page = openTVWall();
    QVERIFY(m_page);
    QCOMPARE(m_page, business->SectionPage(CBusManagePage::SectionTVWall));
    QVERIFY(option() && option()->isVisible());
}

void tst_TVWallEndToEnd::decoderDroppedOnADrawnMonitorIsSaved()
{
    m_page = openTVWall();
    QVERIFY(m_page);
    CGridPanel* panel = m_page->m_TVWall->Panel();
    QVERIFY(panel->Items().isEmpty());
    Draw(panel, QPoint(45, 45), QPoint(245, 205));
    Draw(panel, QPoint(265, 45), QPoint(465, 205));
    QCOMPARE(panel->Items().size(), 2);
    QList<QRect> rects;
    for (const QRegion& region : panel->Items())
    {
        rects << region.boundingRect();
    }
    QVERIFY(rects.contains(kFirst));
    QVERIFY(rects.contains(kSecond));

    // The decoder list of the option panel offers the decoder; it is dropped on the second monitor.
    CTVWallOption* panelOption = option();
    QVERIFY(panelOption);
    QTreeView* tree = panelOption->m_deviceTree;
    const QModelIndex decoder = FindNode(tree->model(), NODE_DEVICE, kDecoder);
    QVERIFY(decoder.isValid());
    QVERIFY(!FindNode(tree->model(), NODE_DEVICE, kCamera).isValid());
    std::unique_ptr<QMimeData> drag(tree->model()->mimeData({decoder}));
    CGridPanelItem* second = nullptr;
    for (auto it = panel->Items().constBegin(); it != panel->Items().constEnd(); ++it)
    {
        if (it.value().boundingRect() == kSecond)
        {
            second = static_cast<CGridPanelItem*>(it.key());
        }
    }
    QVERIFY(second);
    QVERIFY(second->AcceptsDrag(drag.get(), tree));
    second->DropData(drag.get(), tree);
    QCOMPARE(second->GetDevice(), ulong(kDecoder));
    QCOMPARE(second->NameLabel()->text(), QStringLiteral("Wall Decoder"));

    m_asked.clear();
    QTest::mouseClick(m_page->m_saveBtn, Qt::LeftButton);
    QVERIFY(m_asked.isEmpty());
    const QString file = m_client->UserDir() + QStringLiteral("/TVWall.xml");
    QFile saved(file);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QByteArray text = saved.readAll();
    QVERIFY(text.contains("DEVID=\"17\""));
    QCOMPARE(CDataCenter::GetInstance()->TvWallDecoders(), QList<qint32>{kDecoder});
    QVERIFY(QFile::copy(file, m_keep.filePath(QStringLiteral("TVWall.xml"))));
}

void tst_TVWallEndToEnd::layoutIsShownAgainAfterARestart()
{
    m_page = nullptr;
    m_client->Stop();
    m_client.reset();
    CMyDeviceListModel::ReleaseInstance();
    QVERIFY(start({m_keep.filePath(QStringLiteral("TVWall.xml"))}));
    m_page = openTVWall();
    QVERIFY(m_page);
    CGridPanel* panel = m_page->m_TVWall->Panel();
    QCOMPARE(panel->Items().size(), 2);
    CGridPanelItem* monitor = decoderMonitor();
    QVERIFY(monitor);
    QCOMPARE(panel->Items().value(monitor).boundingRect(), kSecond);
    QCOMPARE(monitor->NameLabel()->text(), QStringLiteral("Wall Decoder"));
    QCOMPARE(CDataCenter::GetInstance()->TvWallDecoders(), QList<qint32>{kDecoder});
}

void tst_TVWallEndToEnd::fourScreensReachTheDecoderAndAreReadBack()
{
    QVERIFY(m_page);
    QTest::mouseClick(option()->m_MonitorPlanModeBtn, Qt::LeftButton);
    QVERIFY(m_page->bottom->isHidden());
    CGridPanelItem* monitor = decoderMonitor();
    QVERIFY(monitor);
    // The division read at login reaches the monitor: one screen, button ready.
    QTRY_VERIFY_WITH_TIMEOUT(monitor->DivisionButton()->isEnabled(), E2eClient::kBoundMs);
    QCOMPARE(monitor->GetScreenCount(), 1);
    QCOMPARE(IntAt(DecoderBlock(5, -1), RZ_DECODER_MODE), 0);

    m_asked.clear();
    QTest::mouseClick(monitor->DivisionButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(IntAt(DecoderBlock(5, -1), RZ_DECODER_MODE), 2, E2eClient::kBoundMs);
    QCOMPARE(IntAt(DecoderBlock(5, -1), RZ_DECODER_MASK), 0xF);
    // Read back with command 5 after the answer, the decoder's four screens are what the monitor shows.
    QTRY_VERIFY_WITH_TIMEOUT(
        []
        {
            QMutexLocker lock(&CConfigureHandle::ScreenDivMutex());
            return CDataCenter::GetInstance()->ScreenDivMap().value(kDecoder) == 4;
        }(),
        E2eClient::kBoundMs);
    QCOMPARE(monitor->GetScreenCount(), 4);
    QVERIFY(monitor->DivisionButton()->isChecked());
    QVERIFY(!monitor->SubScreen(3)->isHidden());
    QVERIFY(m_asked.isEmpty());
}

void tst_TVWallEndToEnd::droppedCameraReachesTheOutputsTourRecord()
{
    QVERIFY(m_page);
    CGridPanelItem* monitor = decoderMonitor();
    QVERIFY(monitor);
    QTest::mousePress(monitor->SubScreen(0), Qt::LeftButton);
    QTest::mouseRelease(monitor->SubScreen(0), Qt::LeftButton);
    QCOMPARE(m_page->FocusedDecoder(), kDecoder);
    QCOMPARE(m_page->FocusedOutput(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(m_page->rightStack->isEnabled(), E2eClient::kBoundMs);
    QVERIFY(m_page->m_treeChannelList->m_bChannelSelected);
    QVERIFY(m_page->m_treeChannelList->topLevelItemCount() > 1);

    // A camera channel from the tour mode's device list, dropped on the output's channel list.
    QTreeView* tree = option()->m_deviceTree;
    const QModelIndex channel = FindNode(tree->model(), NODE_CHANNEL, kCamera, 0);
    QVERIFY(channel.isValid());
    std::unique_ptr<QMimeData> drag(tree->model()->mimeData({channel}));
    QVERIFY(m_page->m_treeChannelList->DropData(drag.get(), tree));
    const auto* record =
        reinterpret_cast<const RZ_DIGICHTOUR_CFG*>(m_page->TourBuffer()->constData() + RzDigiChTourOffset(0));
    int row = -1;
    for (int j = 0; j < record->entryCount && row < 0; ++j)
    {
        if (QByteArray(record->entries[j].name) == "192.168.1.65:1")
        {
            row = j;
        }
    }
    QVERIFY(row >= 0);

    QTest::mouseClick(m_page->m_applyBtn, Qt::LeftButton);
    // The page leaves its block alone until the answer: what was sent is what it holds now.
    const QByteArray sent(reinterpret_cast<const char*>(record), sizeof(RZ_DIGICHTOUR_CFG));
    QVERIFY(!m_page->rightStack->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(m_page->rightStack->isEnabled(), E2eClient::kBoundMs);
    QVERIFY(m_asked.isEmpty());

    const std::vector<uint8_t> stored = DecoderBlock(49, 0);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(stored.data()), int(stored.size())), sent);
    RZ_DIGICHTOUR_CFG decoded;
    std::memcpy(&decoded, stored.data(), sizeof decoded);
    const RZ_REMOTE_CHANNEL& entry = decoded.entries[row];
    QCOMPARE(entry.enabled, 1);
    QCOMPARE(QByteArray(entry.address), QByteArray("192.168.1.65"));
    QCOMPARE(QByteArray(entry.address, 64), QByteArray("192.168.1.65").leftJustified(64, '\0'));
    QCOMPARE(entry.port, 8000);
    QCOMPARE(QByteArray(entry.user), QByteArray("admin"));
    QCOMPARE(QByteArray(entry.password), QByteArray("admin"));
    QCOMPARE(entry.channel, 0);
    QCOMPARE(entry.stream, 0);
    QCOMPARE(entry.devType, 0);
    // The other outputs keep what they had.
    QCOMPARE(IntAt(DecoderBlock(49, 1), 52), 4);
}

QTEST_MAIN(tst_TVWallEndToEnd)
#include "tst_TVWallEndToEnd.moc"
