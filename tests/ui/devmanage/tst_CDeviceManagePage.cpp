// The device-management frame: columns placed by the skin, the tool box's one entry refreshing
// the table page, the relays that the main window calls on its message thread, the pump routes
// the page takes once it is built, and the right that opens it.
#include "DevManageTestEnv.h"

#include "ui/devmanage/CDeviceAddPage.h"
#include "ui/devmanage/CDeviceManagePage.h"
#include "ui/devmanage/CGroupManagerWidget.h"
#include "ui/devmanage/DevManagePages.h"
#include "widgets/CMyToolBox.h"
#include "widgets/CToolBoxItem.h"
#include "widgets/QMyTreeWidget.h"

#include <QHBoxLayout>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstring>
#include <thread>

using namespace DevManageTest;

// Each test gets a fresh main window and store from PageFixture. Most tests build the page
// directly on the stack and look into its members. The last two go through the main window's
// intPageDevManage instead, because pump routing and user rights belong to the window rather than
// to the page.
class tst_CDeviceManagePage : public QObject, protected PageFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { DevManagePages::Register(); }
    void init() { QVERIFY(SetUpPage()); }
    void cleanup() { TearDownPage(); }

    void placesTheColumnsAsTheSkinAsks_data()
    {
        QTest::addColumn<int>("leftRight");
        QTest::newRow("option column left") << 0;
        QTest::newRow("option column right") << 1;
    }
    void placesTheColumnsAsTheSkinAsks()
    {
        QFETCH(int, leftRight);
        CAppContext* context = CAppContext::GetInstance();
        // The skin values must be in the context before the page is constructed, since nothing
        // after that point asks the page to lay itself out again. The four margins all differ, so
        // a swapped pair would show in the comparison below.
        context->m_playbackSideWidth = 250;
        context->m_playbackSideContentMargins = QMargins(5, 6, 7, 8);
        context->m_leftRight = leftRight;
        context->m_space = 3;
        CDeviceManagePage page;
        QCOMPARE(page.option->minimumWidth(), 250);
        QCOMPARE(page.option->maximumWidth(), 250);
        QCOMPARE(page.optionLayout->contentsMargins(), QMargins(5, 6, 7, 8));
        // The tree takes the option column's width less the left and right margins: 250 - 5 - 7 =
        // 238. The top margin 6 and the bottom margin 8 play no part. Minimum and maximum are
        // equal, so the width is fixed.
        QCOMPARE(page.GroupTree()->minimumWidth(), 250 - 5 - 7);
        QCOMPARE(page.GroupTree()->maximumWidth(), 250 - 5 - 7);
        QCOMPARE(page.horizontalLayout->spacing(), 3);
        QCOMPARE(page.horizontalLayout->indexOf(page.option), leftRight ? 1 : 0);
        QCOMPARE(page.horizontalLayout->indexOf(page.widget_2), leftRight ? 0 : 1);
        QCOMPARE(page.pageLayout->indexOf(page.DevicePage()), 0);
    }

    void opensWithTheGroupEntryAndAFilledTable()
    {
        CDeviceManagePage page;
        QCOMPARE(page.ToolBox()->count(), 1);
        QCOMPARE(page.ToolBox()->currentIndex(), 0);
        QCOMPARE(page.ToolBox()->itemAt(0)->title(), QStringLiteral("Dev.Device Group"));
        QCOMPARE(page.DevicePage()->m_tableWidget->rowCount(), 7);
        QVERIFY(!page.GroupTree()->m_groupTree->currentItem());
        // A device the main window adds has its row at once; pressing the title again makes the
        // rows in view again, with what the store changed of them meanwhile.
        DEVICE_INFO dev;
        // Group 5 is chosen on purpose: the filter at the end of this test lists that group, and
        // the new device must be among its rows.
        CopyTextField(dev.Adress, QStringLiteral("10.0.0.77"));
        dev.Port = 80;
        dev.OrgID = 5;
        QCOMPARE((*m_main)->AddDevice(dev), 0);
        CDeviceAddPage* table = page.DevicePage();
        QCOMPARE(table->m_tableWidget->rowCount(), 8);
        // GetDevice hands out a counted reference, so the Release below has to match it. The type
        // is changed in the store behind the table's back. The row can therefore show the new type
        // only if the press that follows rereads the device.
        DEVICE_INFO* hall = CDataCenter::GetInstance()->GetDevice(5);
        CDataCenter::GetInstance()->WriteDevice(hall, [](DEVICE_INFO& d) { d.DevType = 4; });
        hall->Release();
        // The entry is already the current one (index 0), so the refresh has to come from the
        // press itself and not from a change of index. The count must stay at 8: rows are
        // replaced, not appended to those already there.
        QTest::mousePress(page.ToolBox()->itemAt(0), Qt::LeftButton);
        QCOMPARE(table->m_tableWidget->rowCount(), 8);
        // The row is looked up by device id because a rebuild is free to place the device
        // elsewhere. Type 4 is the value written above, and the table shows it as the NVR text.
        QCOMPARE(table->m_tableWidget->item(table->DeviceRow(5), CDeviceAddPage::ColType)->text(),
                 QStringLiteral("Dev.NVR"));
        // A group pressed in the tree filters the table.
        emit page.GroupTree()->sig_selOrg(5);
        // Two rows remain: the device that group 5 had from the start, number 9, and the one added
        // above with OrgID 5.
        QCOMPARE(page.DevicePage()->m_tableWidget->rowCount(), 2);
    }

    // After a group is deleted, the tree selects a neighbour of it and the table lists that group.
    void aDeletedGroupLeavesTheTableOnTheGroupThenSelected()
    {
        CDeviceManagePage page;
        QTreeWidget* tree = page.GroupTree()->m_groupTree;
        // slot_DelGroup works on the tree's current item, so the item is set here as well as the
        // signal being emitted for the table. The four rows are the devices of Area A and of the
        // groups below it, not of Area A alone.
        tree->setCurrentItem(page.GroupTree()->FindGroupItem(2));
        emit page.GroupTree()->sig_selOrg(2);
        QCOMPARE(page.DevicePage()->m_tableWidget->rowCount(), 4);
        page.GroupTree()->slot_DelGroup();
        // With Area A gone, Area B (group 5) is the one group left beside it, so it becomes
        // current. The single row that follows, device 9, shows that the table moved along without
        // a press.
        QCOMPARE(tree->currentItem(), page.GroupTree()->FindGroupItem(5));
        QVERIFY(tree->currentItem()->isSelected());
        CDeviceAddPage* table = page.DevicePage();
        QCOMPARE(table->m_tableWidget->rowCount(), 1);
        QCOMPARE(table->RowDevice(0), 9);
        QCOMPARE(table->m_tableWidget->item(0, CDeviceAddPage::ColGroup)->text(), QStringLiteral("Area B"));
    }

    // Whichever way a group becomes current, by mouse or by keys, the table lists its devices, and
    // Delete Group asks about that group, by name and with the devices that go with it.
    void theTableListsTheCurrentGroupAndDeleteAsksAboutIt()
    {
        CDeviceManagePage page;
        // The page has to be exposed and the tree expanded before item rectangles are taken, since
        // an item in a collapsed branch has no rectangle to click. Expanding also fixes the path
        // of the keys, which step through visible items.
        page.resize(1000, 600);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QTreeWidget* tree = page.GroupTree()->m_groupTree;
        tree->expandAll();
        CDeviceAddPage* table = page.DevicePage();
        const auto listed = [table]
        {
            QList<qint32> ids;
            for (int row = 0; row < table->m_tableWidget->rowCount(); ++row)
            {
                ids << table->RowDevice(row);
            }
            return ids;
        };
        // Root, Area A, Sub A1, Deep A, Deep video, Area B.
        const QRect areaA = tree->visualItemRect(page.GroupTree()->FindGroupItem(2));
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, areaA.center());
        // The group's own devices 5 and 7 come first, then 6 from Sub A1 and 10 from Deep A, so a
        // listing covers the whole subtree.
        QCOMPARE(listed(), QList<qint32>({5, 7, 6, 10}));
        QTest::keyClick(tree, Qt::Key_End);
        QCOMPARE(listed(), QList<qint32>({9})); // Area B
        QTest::keyClick(tree, Qt::Key_Up);
        QTest::keyClick(tree, Qt::Key_Up);
        // Two steps up from Area B pass Deep video and end on Deep A, which is group 6.
        QCOMPARE(tree->currentItem(), page.GroupTree()->FindGroupItem(6));
        QCOMPARE(listed(), QList<qint32>({10})); // Deep A
        QString text;
        // The hook stands in for the question box. It keeps the text for the checks below, and its
        // return value 1 confirms the deletion.
        UiSeams::SetAskHook(
            [&](const UiSeams::Question& q)
            {
                text = q.text;
                return 1;
            });
        page.GroupTree()->slot_DelGroup();
        QVERIFY(text.contains(QStringLiteral("Deep A")));
        // Deep A holds device 10 and nothing else, so the question ends with a count of 1. A count
        // taken from a group listed earlier would give it away, for example 4 for Area A.
        QVERIFY(text.endsWith(QStringLiteral(": 1")));
        GroupInfo gone;
        // GetGroup answers 0 for a group it finds and -1 for one it does not. The parent, group 4,
        // must survive the deletion of its child.
        QCOMPARE(CDataCenter::GetInstance()->GetGroup(6, gone), -1);
        QVERIFY(!CDataCenter::GetInstance()->GetDevice(10));
        QVERIFY(CDataCenter::GetInstance()->GetGroup(4, gone) == 0);
        // The neighbour the tree then makes current is listed.
        QCOMPARE(tree->currentItem(), page.GroupTree()->FindGroupItem(4));
        // Sub A1 listed 6 and 10 through its subtree before; with Deep A's device deleted, 6 is
        // left.
        QCOMPARE(listed(), QList<qint32>({6}));
    }

    void relaysHandTheirRecordsToTheUserInterfaceThread()
    {
        CDeviceManagePage page;
        CDeviceAddPage* table = page.DevicePage();
        QThread* gui = QThread::currentThread();
        QList<int> search;
        // The start values 99 match neither expected result (-1 and 0), so a handler that never
        // ran cannot pass for one that did.
        int netResult = 99;
        qint32 netTag = 0;
        QString netIp;
        int overNetResult = 99;
        quint8 overNetByte = 0;
        bool offThread = false;
        // The receiver given to connect lives on this thread. When a signal is emitted from the
        // worker, Qt's automatic connection therefore queues the call to this thread. Each handler
        // compares its thread with gui, so a relay that called straight through would set
        // offThread.
        connect(&page, &CDeviceManagePage::sig_searchResult, table,
                [&](int a, int b, int c)
                {
                    offThread |= QThread::currentThread() != gui;
                    search << a << b << c;
                });
        connect(table, &CDeviceAddPage::sig_ChangeDevInfoResult, table,
                [&](int result, LOGININFO login, RZ_NET_CONFIGURE net)
                {
                    offThread |= QThread::currentThread() != gui;
                    netResult = result;
                    netTag = login.tag;
                    netIp = QString::fromLatin1(net.ip);
                });
        connect(table, &CDeviceAddPage::sig_ChangeOverNetDevInfoResult, table,
                [&](int result, LOGININFO, RZ_CONFIG_NET_COMMON block)
                {
                    offThread |= QThread::currentThread() != gui;
                    overNetResult = result;
                    overNetByte = block.bytes[64];
                });
        AppMessage request;
        LOGININFO login;
        login.tag = 3;
        RZ_NET_CONFIGURE net{};
        std::strcpy(net.ip, "10.0.0.90");
        // The relays take the request's structures out of its text fields: the login from szText2
        // and the network block from szText1. The result comes from the separate answer record.
        std::memcpy(request.szText2, &login, sizeof login);
        std::memcpy(request.szText1, &net, sizeof net);
        AppMessage overNet;
        std::memcpy(overNet.szText2, &login, sizeof login);
        overNet.szText1[64] = 10;
        AppMessage answer;
        answer.nResult = -1;
        // The worker plays the message thread. After the join all three relays have been called,
        // but their queued calls run only once the event loop turns, which the QTRY macros below
        // see to.
        std::thread worker(
            [&]
            {
                page.SearchResult(0, 3, -1);
                page.OnChangeDevInfoResult(request, answer);
                page.OnChangeOverNetDevInfoResult(overNet, AppMessage());
            });
        worker.join();
        QTRY_COMPARE_WITH_TIMEOUT(search, QList<int>({0, 3, -1}), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(overNetResult, 0, 5000);
        // Plain comparisons are enough here. The over-network relay was called last, and posted
        // calls to one thread arrive in order, so its arrival means the earlier result is in too.
        QCOMPARE(netResult, -1);
        QCOMPARE(netTag, 3);
        QCOMPARE(netIp, QStringLiteral("10.0.0.90"));
        QCOMPARE(int(overNetByte), 10);
        // Exactly one message is expected: the failed change (-1) reports an error, while the
        // over-network result 0 adds none.
        QTRY_COMPARE_WITH_TIMEOUT(m_asked, QStringList({"Tip.Change device net info error!"}), 5000);
        QVERIFY(!offThread);
    }

    void takesThePumpRoutesOnceBuilt()
    {
        CMainWidget* main = m_main->get();
        AppMessage notice;
        notice.nKind = MSG_KIND_NOTIFY;
        notice.nCode = UI_SEARCH_RESULT;
        notice.nResult = 0;
        notice.nParam1 = 2;
        notice.nParam2 = -1;
        main->Pump().DispatchMessage(notice); // no page yet: dropped
        QVERIFY(!main->Page(CMainWidget::PageDevManage));
        main->intPageDevManage(true);
        auto* page = qobject_cast<CDeviceManagePage*>(main->Page(CMainWidget::PageDevManage));
        QVERIFY(page);
        QCOMPARE(main->CurrentCenterPage(), page);
        QList<int> search;
        qint32 tag = 0;
        connect(page, &CDeviceManagePage::sig_searchResult, page,
                [&](int a, int b, int c) { search << a << b << c; });
        connect(page->DevicePage(), &CDeviceAddPage::sig_ChangeDevInfoResult, page,
                [&](int, LOGININFO login, RZ_NET_CONFIGURE) { tag = login.tag; });
        AppMessage request;
        request.nCode = MSG_SET_DEVICE_NET;
        LOGININFO login;
        login.tag = 7;
        std::memcpy(request.szText2, &login, sizeof login);
        // Posting gives the request its sequence number, which the answer below copies. The answer
        // carries no login of its own, so tag 7 can reach the handler only if the pump pairs it
        // with the stored request and passes that on.
        CAppContext::GetInstance()->PostRequest(request);
        AppMessage answer;
        answer.nKind = MSG_KIND_RESPONSE;
        answer.nCode = MSG_SET_DEVICE_NET;
        answer.nSeq = request.nSeq;
        std::thread worker(
            [&]
            {
                main->Pump().DispatchMessage(notice);
                main->Pump().DispatchMessage(answer);
            });
        worker.join();
        QTRY_COMPARE_WITH_TIMEOUT(search, QList<int>({0, 2, -1}), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(tag, 7, 5000);
    }

    void theRightToManageDevicesOpensThePage_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("opens");
        QTest::newRow("administrator") << "admin" << true;
        QTest::newRow("right 4") << "operator" << true;
        QTest::newRow("every right but 4") << "viewer" << false;
    }
    void theRightToManageDevicesOpensThePage()
    {
        QFETCH(QString, user);
        QFETCH(bool, opens);
        // The order matters: the old window goes first, then the store is loaded, the user set and
        // the data loaded, and only then is a new window built. The window settles its tabs by the
        // user it finds when it is made.
        m_main.reset();
        QVERIFY(LoadStore(m_dir));
        QVERIFY(CDataCenter::GetInstance()->SetCurrentUser(user));
        CDataCenter::GetInstance()->LoadAll();
        m_main = std::make_unique<QuietMain>();
        // isHidden tells whether the tab itself was hidden. isVisible would also be false for a
        // permitted tab as long as its window is not shown.
        QCOMPARE(!(*m_main)->tabpage_DevManage->isHidden(), opens);
        (*m_main)->intPageDevManage(true);
        // Hiding the tab is not enough: without the right, even a direct call to open the page
        // must leave it unbuilt.
        QCOMPARE((*m_main)->Page(CMainWidget::PageDevManage) != nullptr, opens);
    }
};

QTEST_MAIN(tst_CDeviceManagePage)
#include "tst_CDeviceManagePage.moc"
