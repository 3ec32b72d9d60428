// The live device tree: building from the store, devices going online and offline (also from
// another thread), channel items made when a device is first expanded, removal of emptied groups,
// channel icons, and the double-click rules.
#include "LiveTestEnv.h"

#include "core/TextField.h"
#include "ui/liveview/CDeviceTreeWidget.h"
#include "ui/liveview/CRTMonitorOption.h"
#include "widgets/CElasticWnd.h"
#include "widgets/CMyFilterTreeView.h"
#include "widgets/QMyTreeWidget.h"

#include <QMenu>
#include <QMimeData>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTest>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <memory>
#include <thread>

using namespace LiveTest;

namespace
{
// What the tree is asked to do to its items, as the main window and the side panel ask it.
enum TreeChange
{
    AddToEmptyGroup,   // a device filed in a group that had no item yet
    DeleteOnlyDevice,  // device 6 with the group chain it alone kept, and its entries
    DeleteEntryDevice, // device 5 with its video-group entry
    RenameDevice,      // device 5
    RenameGroup,       // group 4
    MoveDevice,        // device 5 filed in group 4
    AddEntry,          // {6, 3, 2}
    RemoveEntry,       // {5, 3, 1}
    DragEntryToFront,  // the second entry of video group 3 dropped on the group
    DeviceOnline,      // channels of device 5
    DeviceOffline,     // device 5 online, then offline
    DeleteVideoGroup,  // video group 3 from its menu
    RebuildAfterLogIn, // the tree made again after a log-out and a log-in
};

// What reaches an online device's channel items, made or still to be made, as the main window
// passes it on.
enum ChannelChange
{
    Online,         // announced online with its own counts
    LoginCounts,    // a login announces other counts
    Offline,        // its channel items go
    IconsSet,       // channel and alarm-output icons, some for items the device does not get
    NamesRefreshed, // new names stored and refreshed
};

// One line per item of a tree, in order: depth, text, icon, node fields and whether the node
// points back to the item.
QStringList Shape(QTreeWidget* store)
{
    QStringList lines;
    for (QTreeWidgetItemIterator it(store); *it; ++it)
    {
        int depth = 0;
        for (QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent())
        {
            ++depth;
        }
        const Tree_Item_Node* node = NodeOf(*it);
        QString fields = QStringLiteral("none");
        if (node)
        {
            fields =
                QStringLiteral("%1,%2,%3,%4,%5,%6,%7,%8")
                    .arg(node->Type)
                    .arg(node->ID)
                    .arg(node->Channel)
                    .arg(node->Extra)
                    .arg(node->Reserved)
                    .arg(QString::fromLatin1(node->Address))
                    .arg(node->Port)
                    .arg(node->Item == *it ? QStringLiteral("self")
                                           : (node->Item ? QStringLiteral("other") : QStringLiteral("0")));
        }
        lines << QStringLiteral("%1|%2|%3|%4|%5|%6")
                     .arg(depth)
                     .arg((*it)->text(0))
                     .arg((*it)->data(0, kIconRole).toInt())
                     .arg((*it)->icon(0).cacheKey())
                     .arg(fields)
                     .arg((*it)->childCount());
    }
    return lines;
}
} // namespace

class tst_DeviceTree : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    RecordingService m_service;
    std::unique_ptr<CDeviceTreeWidget> m_tree;
    int m_answer = 1;
    QStringList m_asked;

    QTreeWidgetItem* dev(long id) const { return m_tree->DeviceItem(id); }

    void setState(long id, int status)
    {
        CDataCenter::GetInstance()->SetDeviceStatus(id, status);
        AppMessage msg;
        msg.nCode = UI_DEVICE_STATE;
        msg.nKind = MSG_KIND_NOTIFY;
        msg.nDeviceId = id;
        // The message thread hands the change over; the items change on this thread.
        std::thread notifier([&] { m_tree->OnDeviceState(msg); });
        notifier.join();
    }

    void doubleClick(QTreeWidgetItem* item)
    {
        const QModelIndex index = m_tree->ViewIndex(item);
        QVERIFY(index.isValid());
        m_tree->view()->setCurrentIndex(index);
        m_tree->OnNMDblclkTree1(index);
    }

    // A look-up: a device's channel items are made first.
    QTreeWidgetItem* childOfType(QTreeWidgetItem* parent, int type, int channel)
    {
        m_tree->MakeChannelItems(parent);
        for (int i = 0; i < parent->childCount(); ++i)
        {
            const Tree_Item_Node* node = NodeOf(parent->child(i));
            if (node && node->Type == type && node->Channel == channel)
            {
                return parent->child(i);
            }
        }
        return nullptr;
    }

    // Fresh copies of the fixture store and of the tree: the index tests change the store.
    void reloadStore()
    {
        m_tree.reset();
        CDataCenter::ReleaseInstance();
        QDir(m_dir.path()).removeRecursively();
        QVERIFY(LoadStore(m_dir));
        m_tree = std::make_unique<CDeviceTreeWidget>();
    }

    void change(TreeChange what)
    {
        CDataCenter* data = CDataCenter::GetInstance();
        switch (what)
        {
        case AddToEmptyGroup:
        {
            const int id = AddDeviceToEmptyGroup(1);
            QVERIFY(id > 0);
            m_tree->slot_AddDevice(id);
            QVERIFY(m_tree->GroupItem(11));
            break;
        }
        case DeleteOnlyDevice:
        case DeleteEntryDevice:
        {
            const int id = what == DeleteOnlyDevice ? 6 : 5;
            QTreeWidgetItem* item = dev(id);
            data->RemoveDevice(id);
            m_tree->slot_DeleteDevTreeItem(item, true);
            m_tree->slot_DelVideoGroup(Video_Channel{id, 0, -1});
            break;
        }
        case RenameDevice:
            ChangeStoredDevice(5, [](DEVICE_INFO& d)
                               { CopyTextField(d.DevName, QStringLiteral("Hall renamed")); });
            m_tree->slot_UpdateDevice(5);
            break;
        case MoveDevice:
            ChangeStoredDevice(5, [](DEVICE_INFO& d) { d.OrgID = 4; });
            m_tree->slot_UpdateDevice(5);
            break;
        case RenameGroup:
            QVERIFY(RenameStoredGroup(4, QStringLiteral("Sub renamed")));
            m_tree->slot_EditGroup(4);
            break;
        case AddEntry:
            QCOMPARE(data->AddVideoGroupChannel(Video_Channel{6, 3, 2}), 0);
            m_tree->slot_AddVideoGroup(Video_Channel{6, 3, 2});
            break;
        case RemoveEntry:
            m_tree->slot_DelVideoGroup(Video_Channel{5, 3, 1});
            break;
        case DragEntryToFront:
            m_tree->slot_DragNode(NodeOf(m_tree->GroupItem(3)->child(1)), NodeOf(m_tree->GroupItem(3)));
            break;
        case DeviceOnline:
        case DeviceOffline:
            data->SetDeviceStatus(5, 2);
            m_tree->slot_CreateDevChannelItem(dev(5), 5, 4, 2, false);
            m_tree->MakeChannelItems(dev(5));
            if (what == DeviceOffline)
            {
                m_tree->slot_DeleteDevTreeItem(dev(5), false);
            }
            data->SetDeviceStatus(5, 0);
            break;
        case DeleteVideoGroup:
        {
            CDeviceTreeWidget::SetMenusModal(false);
            const QModelIndex index = m_tree->ViewIndex(m_tree->GroupItem(3));
            m_tree->view()->setCurrentIndex(index);
            m_tree->OnClickTreeItem(index);
            CDeviceTreeWidget::SetMenusModal(true);
            QVERIFY(m_tree->lastMenu());
            for (QAction* action : m_tree->lastMenu()->actions())
            {
                if (action->data().toInt() == CDeviceTreeWidget::MenuDeleteGroup)
                {
                    m_tree->Onmenutriggered(action);
                }
            }
            QVERIFY(!m_tree->GroupItem(3));
            break;
        }
        case RebuildAfterLogIn:
            m_tree.reset();
            QVERIFY(LoadAdmin());
            m_tree = std::make_unique<CDeviceTreeWidget>();
            break;
        }
    }

    // Every look-up by id or node gives what a walk through the items finds: the one item of a
    // group, the last item of a device, all entry items of a device, and the item of each node
    // that was or is in the tree (none for a node that went).
    void compareLookUpsWithAWalk(const QSet<const void*>& formerNodes)
    {
        QHash<long, QTreeWidgetItem*> groups;
        QHash<long, QTreeWidgetItem*> devices;
        QMultiHash<long, QTreeWidgetItem*> entries;
        QHash<const void*, QTreeWidgetItem*> nodes;
        for (QTreeWidgetItemIterator it(m_tree->store()); *it; ++it)
        {
            const Tree_Item_Node* node = NodeOf(*it);
            QVERIFY(node);
            nodes.insert(node, *it);
            if (node->Type == NODE_GROUP || node->Type == NODE_VIDEO_GROUP)
            {
                QVERIFY(!groups.contains(node->ID));
                groups.insert(node->ID, *it);
            }
            else if (node->Type == NODE_DEVICE)
            {
                devices.insert(node->ID, *it);
            }
            else if (node->Type == NODE_VIDEO_ENTRY)
            {
                entries.insert(node->ID, *it);
            }
        }
        for (long id = 0; id < 64; ++id)
        {
            QCOMPARE(m_tree->GroupItem(id), groups.value(id, nullptr));
            QCOMPARE(m_tree->DeviceItem(id), devices.value(id, nullptr));
            QList<QTreeWidgetItem*> indexed = m_tree->EntryItems(id);
            QList<QTreeWidgetItem*> walked = entries.values(id);
            std::sort(indexed.begin(), indexed.end());
            std::sort(walked.begin(), walked.end());
            QCOMPARE(indexed, walked);
        }
        QSet<const void*> all = formerNodes;
        for (auto it = nodes.cbegin(); it != nodes.cend(); ++it)
        {
            all.insert(it.key());
        }
        for (const void* node : std::as_const(all))
        {
            QCOMPARE(m_tree->ItemOfNode(node), nodes.value(node, nullptr));
            QCOMPARE(m_tree->HoldsNode(node), nodes.contains(node));
        }
    }

    QSet<const void*> nodesNow() const
    {
        QSet<const void*> out;
        for (QTreeWidgetItemIterator it(m_tree->store()); *it; ++it)
        {
            out.insert(NodeOf(*it));
        }
        return out;
    }

    // A change of a device's channel items as the main window passes it on to a tree; the device's
    // alarm outputs count only for type key 3, as the tree is told when the device comes online.
    static void changeChannels(CDeviceTreeWidget& tree, int devId, ChannelChange what)
    {
        QTreeWidgetItem* item = tree.DeviceItem(devId);
        DEVICE_INFO* rec = CDataCenter::GetInstance()->GetDevice(devId);
        QVERIFY(item && rec);
        const bool single = rec->DevType == 2 || rec->DevType == 3;
        const int channels = rec->TotalChannel;
        rec->Release();
        switch (what)
        {
        case Online:
            tree.slot_CreateDevChannelItem(item, devId, channels, devId == 6 ? 4 : 0, single);
            tree.slot_SetDevImage(item, 0, single);
            break;
        case LoginCounts:
            tree.slot_CreateDevChannelItem(item, devId, 8, 2, single);
            tree.slot_SetDevImage(item, 0, single);
            break;
        case Offline:
            tree.slot_SetDevImage(item, 1, single);
            tree.slot_DeleteDevTreeItem(item, false);
            break;
        case IconsSet:
            tree.slot_SetChannelImage(item, 1, 3, single, false); // recording
            tree.slot_SetChannelImage(item, 2, 0, single, false); // playing
            tree.slot_SetChannelImage(item, 2, 1, single, false); // and closed again
            tree.slot_SetChannelImage(item, 0, 2, single, false);
            tree.slot_SetChannelImage(item, 20, 0, single, false); // beyond its channels
            tree.slot_SetChannelImage(item, 1, 0, single, true);   // output on
            tree.slot_SetChannelImage(item, 0, 0, single, true);
            tree.slot_SetChannelImage(item, 0, 1, single, true);   // and off again
            tree.slot_SetChannelImage(item, 7, 0, single, true);   // beyond its outputs
            tree.slot_SetChannelImage(item, 0, 3, !single, false); // told the other kind
            break;
        case NamesRefreshed:
        {
            RZ_CHANNELNAME_CFG names{};
            for (int i = 0; i < 3; ++i)
            {
                CopyTextField(names.entries[i].name, QStringLiteral("Door %1").arg(i + 1));
            }
            CDataCenter::GetInstance()->SetChannelConfig(devId, &names);
            tree.slot_RefreshChannelName(devId);
            break;
        }
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(LoadStore(m_dir));
        ILiveVideoService::Set(&m_service);
        RecordQuestions(m_asked, m_answer);
    }
    void init()
    {
        ResetLivePanes();
        m_service.calls.clear();
        m_service.streamsGoingAway.clear();
        m_asked.clear();
        m_answer = 1;
        m_tree = std::make_unique<CDeviceTreeWidget>();
    }
    void cleanup() { m_tree.reset(); }
    void cleanupTestCase()
    {
        ILiveVideoService::Set(nullptr);
        UiSeams::SetAskHook({});
        CDataCenter::ReleaseInstance();
    }

    // The search box of the view stays shown, above the tree, across the side panel.
    void theSearchBoxShowsAboveTheTree()
    {
        m_tree->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_tree.get()));
        CMyFilterTreeView* view = m_tree->view();
        QLineEdit* edit = view->searchEdit();
        QVERIFY(edit->isVisible());
        QVERIFY(edit->height() > 0);
        QVERIFY(edit->mapTo(view, QPoint(0, edit->height())).y() <= view->viewport()->geometry().top());
        QVERIFY2(edit->width() >= m_tree->width() / 2, qPrintable(QString::number(edit->width())));
        const auto area = [view] { return view->model()->index(0, 0, view->model()->index(0, 0)); };
        QCOMPARE(view->model()->rowCount(area()), 3);
        edit->setText(QStringLiteral("Hall"));
        QCOMPARE(view->model()->rowCount(area()), 2); // the device it matches, and the sub-group
    }

    void buildsGroupsDevicesAndVideoGroups()
    {
        QTreeWidgetItem* root = m_tree->TopItem();
        QVERIFY(root);
        QCOMPARE(m_tree->store()->topLevelItemCount(), 1);
        QCOMPARE(root->text(0), QStringLiteral("Root"));
        QTreeWidgetItem* area = m_tree->GroupItem(2);
        QVERIFY(area && area->parent() == root);
        QVERIFY(dev(5) && dev(5)->parent() == area);
        QCOMPARE(dev(7)->text(0), QStringLiteral("10.0.0.7")); // no name: the address
        QVERIFY(dev(6)->parent() == m_tree->GroupItem(4));
        QVERIFY(!dev(8));                // its group does not exist
        QVERIFY(!m_tree->GroupItem(11)); // an empty group is not shown
        QTreeWidgetItem* video = m_tree->GroupItem(3);
        QVERIFY(video && video->parent() == root);
        QCOMPARE(NodeOf(video)->Type, int(NODE_VIDEO_GROUP));
        QCOMPARE(video->childCount(), 2);
        const Tree_Item_Node* entry = NodeOf(video->child(0));
        QCOMPARE(entry->Type, int(NODE_VIDEO_ENTRY));
        QCOMPARE(entry->ID, 5);
        QCOMPARE(entry->Channel, 1);
        QCOMPARE(entry->Extra, 3);
        QVERIFY(video->child(0)->text(0).startsWith(QStringLiteral("Hall recorder:")));
        // Devices start offline, without channel items.
        QCOMPARE(dev(5)->childCount(), 0);
    }

    void onlineAndOffline_data()
    {
        QTest::addColumn<int>("devId");
        QTest::addColumn<int>("outputs");
        QTest::addColumn<int>("channelItems");
        QTest::addColumn<int>("outputItems");
        QTest::newRow("multi-channel") << 5 << 3 << 4 << 0; // outputs only with type key 3
        QTest::newRow("type key 3 with outputs") << 6 << 4 << 16 << 4;
        QTest::newRow("single-channel") << 7 << 2 << 0 << 0;
    }
    void onlineAndOffline()
    {
        QFETCH(int, devId);
        QFETCH(int, outputs);
        QFETCH(int, channelItems);
        QFETCH(int, outputItems);
        DEVICE_INFO* rec = CDataCenter::GetInstance()->GetDevice(devId);
        QVERIFY(rec);
        rec->AlarmOutChannel = outputs;
        rec->Release();
        const int total = channelItems + outputItems;
        const bool single = devId == 7;
        auto icon = [this, devId] { return dev(devId)->data(0, kIconRole).toInt(); };
        QCOMPARE(icon(), (single ? 3 : 1) * 4 + 1);

        setState(devId, 2);
        QTRY_COMPARE_WITH_TIMEOUT(icon(), (single ? 3 : 1) * 4 + 0, 5000);
        // The items are made when the device is first opened.
        QCOMPARE(dev(devId)->childCount(), 0);
        QCOMPARE(m_tree->HasChannelsToMake(dev(devId)), total > 0);
        m_tree->MakeChannelItems(dev(devId));
        QCOMPARE(dev(devId)->childCount(), total);
        for (int i = 0; i < total; ++i)
        {
            const Tree_Item_Node* node = NodeOf(dev(devId)->child(i));
            QCOMPARE(node->Type, i < channelItems ? int(NODE_CHANNEL) : int(NODE_ALARM_OUT));
            QCOMPARE(node->Channel, i < channelItems ? i : i - channelItems);
        }
        // Online again without going offline: one set of items.
        setState(devId, 2);
        QCoreApplication::processEvents();
        QCOMPARE(dev(devId)->childCount(), total);
        QVERIFY(!m_tree->HasChannelsToMake(dev(devId)));

        setState(devId, 3);
        QTRY_COMPARE_WITH_TIMEOUT(icon(), (single ? 3 : 1) * 4 + 1, 5000);
        QCOMPARE(dev(devId)->childCount(), 0); // the device keeps its own item only
        // Offline before they were made: nothing is left to make.
        setState(devId, 2);
        QTRY_COMPARE_WITH_TIMEOUT(icon(), (single ? 3 : 1) * 4 + 0, 5000);
        setState(devId, 3);
        QTRY_COMPARE_WITH_TIMEOUT(icon(), (single ? 3 : 1) * 4 + 1, 5000);
        QVERIFY(!m_tree->HasChannelsToMake(dev(devId)));
        m_tree->MakeChannelItems(dev(devId));
        QCOMPARE(dev(devId)->childCount(), 0);
    }

    void deletingTheOnlyDeviceRemovesEmptiedGroups()
    {
        QTreeWidgetItem* area = m_tree->GroupItem(2);
        QVERIFY(m_tree->GroupItem(4));
        m_tree->slot_DeleteDevTreeItem(dev(6), true);
        QVERIFY(!m_tree->GroupItem(4)); // Sub A1 held only this device
        QVERIFY(!dev(6));
        QCOMPARE(m_tree->GroupItem(2), area); // Area A keeps its other devices
        m_tree->slot_DeleteDevTreeItem(dev(5), true);
        QVERIFY(!dev(5));
        QVERIFY(dev(7));
        QVERIFY(m_tree->GroupItem(2));
    }

    void signalsWithUnknownItemsChangeNothing()
    {
        QTreeWidgetItem stranger;
        m_tree->slot_SetDevImage(&stranger, 0, false);
        m_tree->slot_CreateDevChannelItem(&stranger, 5, 4, 0, false);
        m_tree->slot_SetChannelImage(&stranger, 0, 0, false, false);
        m_tree->slot_DeleteDevTreeItem(&stranger, true);
        m_tree->slot_DeleteDevTreeItem(nullptr, true);
        QCOMPARE(stranger.childCount(), 0);
        QVERIFY(dev(5));
    }

    void channelIconsAndAlarmOutputState()
    {
        m_tree->slot_CreateDevChannelItem(dev(5), 5, 2, 2, false);
        QTreeWidgetItem* ch1 = childOfType(dev(5), NODE_CHANNEL, 1);
        QCOMPARE(ch1->data(0, kIconRole).toInt(), 2 * 4 + 1);
        m_tree->slot_SetChannelImage(dev(5), 9, 0, false, false); // no such channel: nothing
        QCOMPARE(ch1->data(0, kIconRole).toInt(), 2 * 4 + 1);
        m_tree->slot_SetChannelImage(dev(5), 1, 3, false, false); // recording
        QCOMPARE(ch1->data(0, kIconRole).toInt(), 2 * 4 + 3);
        // The video-group entry of the same channel follows.
        QTreeWidgetItem* entry = m_tree->GroupItem(3)->child(0);
        QCOMPARE(entry->data(0, kIconRole).toInt(), 2 * 4 + 3);
        // A single-channel device: its own icon, and its entry with the mapped state.
        m_tree->slot_SetChannelImage(dev(7), 0, 2, true, false);
        QCOMPARE(dev(7)->data(0, kIconRole).toInt(), 3 * 4 + 2);
        QCOMPARE(m_tree->GroupItem(3)->child(1)->data(0, kIconRole).toInt(), 2 * 4 + 0);

        QTreeWidgetItem* out1 = childOfType(dev(5), NODE_ALARM_OUT, 1);
        m_tree->slot_SetChannelImage(dev(5), 1, 0, false, true);
        QCOMPARE(NodeOf(out1)->Extra, 1);
        QCOMPARE(out1->data(0, kIconRole).toInt(), 4 * 4 + 0);
        m_service.calls.clear();
        doubleClick(out1); // switched on: the double-click switches it off
        QCOMPARE(m_service.names(), QStringList{QStringLiteral("PostIoControl")});
        QCOMPARE(m_service.calls[0].args, (QList<qint64>{5, 1, 1, 0}));
        m_tree->slot_SetChannelImage(dev(5), 1, 1, false, true);
        QCOMPARE(NodeOf(out1)->Extra, 0);
    }

    void doubleClickOpensWithStreamRules_data()
    {
        QTest::addColumn<int>("devId");
        QTest::addColumn<bool>("deviceNode");
        QTest::addColumn<int>("showMode");
        QTest::addColumn<int>("fac");
        QTest::addColumn<int>("loginType");
        QTest::addColumn<int>("stream");
        QTest::addColumn<int>("follows");
        QTest::newRow("page mode: sub stream") << 5 << false << 0 << 1 << 0 << 2 << 1;
        QTest::newRow("single pane: main stream") << 5 << false << 1 << 1 << 0 << 1 << 1;
        QTest::newRow("maximised: main stream") << 5 << false << 2 << 1 << 0 << 1 << 1;
        QTest::newRow("cloud login: sub, fixed") << 5 << false << 1 << 1 << 3 << 2 << 0;
        QTest::newRow("type key 4: main, fixed") << 5 << false << 0 << 4 << 0 << 1 << 0;
        QTest::newRow("channel with both: main") << 5 << false << 0 << 4 << 3 << 1 << 0;
        QTest::newRow("device node with both: sub") << 7 << true << 0 << 4 << 3 << 2 << 0;
    }
    void doubleClickOpensWithStreamRules()
    {
        QFETCH(int, devId);
        QFETCH(bool, deviceNode);
        QFETCH(int, showMode);
        QFETCH(int, fac);
        QFETCH(int, loginType);
        QFETCH(int, stream);
        QFETCH(int, follows);
        DEVICE_INFO* rec = CDataCenter::GetInstance()->GetDevice(devId);
        const int oldFac = rec->DevFac;
        const int oldIp = rec->bIp;
        rec->DevFac = fac;
        rec->bIp = loginType;
        CAppContext::GetInstance()->m_showMode = showMode;
        CAppContext::GetInstance()->m_activeLivePane = 3;
        QTreeWidgetItem* target = dev(devId);
        if (!deviceNode)
        {
            m_tree->slot_CreateDevChannelItem(dev(devId), devId, 4, 0, false);
            target = childOfType(dev(devId), NODE_CHANNEL, 2);
        }
        doubleClick(target);
        rec->DevFac = oldFac;
        rec->bIp = oldIp;
        rec->Release();
        const Call* open = m_service.last(QStringLiteral("OpenVideo"));
        QVERIFY(open);
        QCOMPARE(open->args, (QList<qint64>{devId, deviceNode ? 0 : 2, stream, 3, 1, follows}));
        QCOMPARE(CAppContext::GetInstance()->m_activeLivePane.load(), 4); // the next pane
    }

    void lastPaneWrapsToTheFirst()
    {
        CAppContext::GetInstance()->m_activeLivePane = 74;
        // The grid is to show the page of the pane the video opens in, wherever it stands.
        QSignalSpy shown(m_tree.get(), &CDeviceTreeWidget::sig_showLivePane);
        doubleClick(dev(7));
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.at(0).at(0).toInt(), 74);
        QCOMPARE(m_service.count(QStringLiteral("OpenVideo")), 1);
        QCOMPARE(CAppContext::GetInstance()->m_activeLivePane.load(), 0);
    }

    void multiChannelDeviceOnlyLogsIn_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("not logged in") << 0 << QStringList{QStringLiteral("LoginDevice")};
        QTest::newRow("online") << 2 << QStringList{};
        QTest::newRow("disconnected") << 3 << QStringList{};
    }
    void multiChannelDeviceOnlyLogsIn()
    {
        QFETCH(int, status);
        QFETCH(QStringList, calls);
        CDataCenter::GetInstance()->SetDeviceStatus(5, status);
        doubleClick(dev(5));
        QCOMPARE(m_service.names(), calls);
        CDataCenter::GetInstance()->SetDeviceStatus(5, 0);
    }

    // A pane closed just before the double click: its close is on its way to the live module and
    // the record still says open. The channel is opened again, not toggled off.
    void channelWhoseStreamIsGoingAwayOpensAgain()
    {
        CDataCenter* data = CDataCenter::GetInstance();
        data->SetStringKeyedRecord(QStringLiteral("7:0"), OpenChannelRecord(1, 2, 1, 1, 1, 1));
        m_service.streamsGoingAway << QStringLiteral("7:0");
        doubleClick(dev(7));
        data->SetStringKeyedRecord(QStringLiteral("7:0"), OpenChannelRecord());
        QCOMPARE(m_service.names(), QStringList{QStringLiteral("OpenVideo")});
        QVERIFY(m_asked.isEmpty());
    }

    void openChannelThatRecordsAsksFirst_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("closes");
        QTest::newRow("cancel keeps it open") << 0 << 0;
        QTest::newRow("ok closes it") << 1 << 1;
    }
    void openChannelThatRecordsAsksFirst()
    {
        QFETCH(int, answer);
        QFETCH(int, closes);
        CDataCenter* data = CDataCenter::GetInstance();
        data->SetStringKeyedRecord(QStringLiteral("7:0"), OpenChannelRecord(1, 2, 1, 1, 1, 1));
        data->SetChannelRecording(QStringLiteral("7:0"), true);
        m_answer = answer;
        doubleClick(dev(7));
        data->SetChannelRecording(QStringLiteral("7:0"), false);
        data->SetStringKeyedRecord(QStringLiteral("7:0"), OpenChannelRecord());
        QCOMPARE(m_asked.size(), 1);
        QCOMPARE(m_service.count(QStringLiteral("CloseVideoByChannel")), closes);
        QCOMPARE(m_service.count(QStringLiteral("OpenVideo")), 0);
    }

    void tourPaneThatRecordsAsksTwice_data()
    {
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("opens");
        QTest::newRow("cancel the first") << QList<int>{0} << 1 << 0;
        QTest::newRow("cancel the second") << QList<int>{1, 0} << 2 << 0;
        QTest::newRow("ok to both") << QList<int>{1, 1} << 2 << 1;
    }
    void tourPaneThatRecordsAsksTwice()
    {
        QFETCH(QList<int>, answers);
        QFETCH(int, asked);
        QFETCH(int, opens);
        CAppContext* context = CAppContext::GetInstance();
        context->m_tourRunning = 1;
        CPlayWndInfo* pane = OpenPane(0, 5, 0);
        pane->nOpenType = 3;
        pane->bRecording = true;
        UiSeams::SetAskHook(
            [&](const UiSeams::Question& q)
            {
                m_asked << q.textKey;
                return answers.isEmpty() ? 0 : answers.takeFirst();
            });
        doubleClick(dev(7));
        RecordQuestions(m_asked, m_answer);
        QCOMPARE(m_asked.size(), asked);
        QCOMPARE(m_service.count(QStringLiteral("OpenVideo")), opens);
    }

    void videoGroupEntriesFollowSignals()
    {
        QTreeWidgetItem* video = m_tree->GroupItem(3);
        m_tree->slot_AddVideoGroup(Video_Channel{5, 3, 3});
        m_tree->slot_AddVideoGroup(Video_Channel{5, 3, 3}); // already there
        QCOMPARE(video->childCount(), 3);
    }

    // Entries of video group 3, in the store's order and in the tree's.
    QList<Video_Channel> storeEntries()
    {
        qint32 id = 0;
        QList<Video_Channel> list;
        CDataCenter* data = CDataCenter::GetInstance();
        for (int more = data->FirstVideoGroup(id, list); more == 0; more = data->NextVideoGroup(id, list))
        {
            if (id == 3)
            {
                return list;
            }
        }
        return {};
    }
    QList<Video_Channel> treeEntries()
    {
        QList<Video_Channel> list;
        QTreeWidgetItem* group = m_tree->GroupItem(3);
        for (int i = 0; i < group->childCount(); ++i)
        {
            const Tree_Item_Node* node = NodeOf(group->child(i));
            list << Video_Channel{node->ID, node->Extra, node->Channel};
        }
        return list;
    }

    void dragBuildsAndReordersVideoGroups()
    {
        QTreeWidgetItem* video = m_tree->GroupItem(3);
        const QList<Video_Channel> start{{5, 3, 1}, {7, 3, 0}};
        QCOMPARE(storeEntries(), start);
        m_tree->slot_CreateDevChannelItem(dev(5), 5, 4, 0, false);
        Tree_Item_Node* ch3 = NodeOf(childOfType(dev(5), NODE_CHANNEL, 3));

        // A channel onto an entry: right after it, in the store and in the tree.
        m_tree->slot_DragNode(ch3, NodeOf(video->child(0)));
        const QList<Video_Channel> added{{5, 3, 1}, {5, 3, 3}, {7, 3, 0}};
        QCOMPARE(storeEntries(), added);
        QCOMPARE(treeEntries(), added);
        // The same channel again: refused, nothing changes.
        m_tree->slot_DragNode(ch3, NodeOf(video));
        QCOMPARE(storeEntries(), added);
        QCOMPARE(treeEntries(), added);

        // An entry moved onto its own group goes first; onto another entry right after it.
        m_tree->slot_DragNode(NodeOf(video->child(2)), NodeOf(video));
        const QList<Video_Channel> first{{7, 3, 0}, {5, 3, 1}, {5, 3, 3}};
        QCOMPARE(storeEntries(), first);
        QCOMPARE(treeEntries(), first);
        m_tree->slot_DragNode(NodeOf(video->child(0)), NodeOf(video->child(2)));
        const QList<Video_Channel> last{{5, 3, 1}, {5, 3, 3}, {7, 3, 0}};
        QCOMPARE(storeEntries(), last);
        QCOMPARE(treeEntries(), last);

        // A device node means its channel 0; drops on other items or from unknown nodes do nothing.
        m_tree->slot_DragNode(NodeOf(dev(6)), NodeOf(video));
        QCOMPARE(storeEntries().first(), (Video_Channel{6, 3, 0}));
        Tree_Item_Node stranger;
        stranger.Type = NODE_CHANNEL;
        stranger.ID = 5;
        m_tree->slot_DragNode(&stranger, NodeOf(video));
        m_tree->slot_DragNode(ch3, NodeOf(dev(7)));
        m_tree->slot_DragNode(ch3, nullptr);
        QCOMPARE(storeEntries().size(), 4);

        // Removing one entry, then a device from every video group.
        m_tree->slot_DelVideoGroup(Video_Channel{5, 3, 3});
        QCOMPARE(storeEntries(), (QList<Video_Channel>{{6, 3, 0}, {5, 3, 1}, {7, 3, 0}}));
        m_tree->slot_DelVideoGroup(Video_Channel{5, 0, -1});
        QCOMPARE(storeEntries(), (QList<Video_Channel>{{6, 3, 0}, {7, 3, 0}}));
        QCOMPARE(treeEntries(), storeEntries());
    }

    void sidePanelPassesOnlyDeviceStatesToTheTree_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("children");
        QTest::newRow("device state") << int(UI_DEVICE_STATE) << 4;
        QTest::newRow("colour values") << int(UI_VIDEO_COLOR) << 0;
        QTest::newRow("log line") << int(UI_LOG_INFO) << 0;
    }
    void sidePanelPassesOnlyDeviceStatesToTheTree()
    {
        QFETCH(int, code);
        QFETCH(int, children);
        CRTMonitorOption panel;
        QVERIFY(panel.deviceSection()->isAlwaysExpanded());
        CDataCenter::GetInstance()->SetDeviceStatus(5, 2);
        AppMessage msg;
        msg.nCode = code;
        msg.nKind = MSG_KIND_NOTIFY;
        msg.nDeviceId = 5;
        std::thread notifier([&] { panel.OnNotify(msg); });
        notifier.join();
        QCoreApplication::processEvents();
        CDataCenter::GetInstance()->SetDeviceStatus(5, 0);
        panel.deviceTree()->MakeChannelItems(panel.deviceTree()->DeviceItem(5));
        QCOMPARE(panel.deviceTree()->DeviceItem(5)->childCount(), children);
    }

    void lookUpsFollowEveryChange_data()
    {
        QTest::addColumn<QList<int>>("changes");
        QTest::newRow("built") << QList<int>{};
        QTest::newRow("device added to an empty group") << QList<int>{AddToEmptyGroup};
        QTest::newRow("only device of a group chain deleted") << QList<int>{DeleteOnlyDevice};
        QTest::newRow("device with an entry deleted") << QList<int>{DeleteEntryDevice};
        QTest::newRow("device renamed") << QList<int>{RenameDevice};
        QTest::newRow("group renamed") << QList<int>{RenameGroup};
        QTest::newRow("device moved to another group") << QList<int>{MoveDevice};
        QTest::newRow("video-group entry added") << QList<int>{AddEntry};
        QTest::newRow("video-group entry removed") << QList<int>{RemoveEntry};
        QTest::newRow("video-group entry dragged") << QList<int>{DragEntryToFront};
        QTest::newRow("device online") << QList<int>{DeviceOnline};
        QTest::newRow("device online, then offline") << QList<int>{DeviceOffline};
        QTest::newRow("video group deleted") << QList<int>{DeleteVideoGroup};
        QTest::newRow("log-out and log-in") << QList<int>{RebuildAfterLogIn};
        QTest::newRow("moved, then log-out and log-in") << QList<int>{MoveDevice, RebuildAfterLogIn};
        QTest::newRow("added and deleted, then log-out and log-in")
            << QList<int>{AddToEmptyGroup, AddEntry, DeleteOnlyDevice, RebuildAfterLogIn, DeleteEntryDevice};
    }
    void lookUpsFollowEveryChange()
    {
        QFETCH(QList<int>, changes);
        reloadStore();
        for (int what : std::as_const(changes))
        {
            const QSet<const void*> before = nodesNow();
            change(TreeChange(what));
            compareLookUpsWithAWalk(before);
            if (QTest::currentTestFailed())
            {
                break;
            }
        }
        if (changes.isEmpty())
        {
            compareLookUpsWithAWalk({});
        }
        reloadStore();
    }

    void dropsTakeOnlyNodesTheTreeStillHolds()
    {
        // Drops ask the tree's own index of its nodes.
        QCOMPARE(m_tree->store()->NodeIndex(), static_cast<const INodeIndex*>(m_tree.get()));
        m_tree->slot_CreateDevChannelItem(dev(5), 5, 4, 0, false);
        QTreeWidgetItem* channel = childOfType(dev(5), NODE_CHANNEL, 2);
        std::unique_ptr<QMimeData> data(m_tree->view()->model()->mimeData({m_tree->ViewIndex(channel)}));
        QList<void*> nodes;
        QVERIFY(CMyFilterTreeView::trustedNodes(data.get(), m_tree->view(), nodes));
        QCOMPARE(nodes, QList<void*>{NodeOf(channel)});
        m_tree->slot_DeleteDevTreeItem(dev(5), false); // offline: its channel items go
        QVERIFY(CMyFilterTreeView::trustedNodes(data.get(), m_tree->view(), nodes));
        QVERIFY(nodes.isEmpty());
    }

    // A device comes online without its channel items: it shows its expand mark, and expanding it
    // in the view makes them; one with nothing to make shows no mark.
    void expandingAnOnlineDeviceMakesItsChannels_data()
    {
        QTest::addColumn<int>("devId");
        QTest::addColumn<int>("items");
        QTest::newRow("multi-channel") << 5 << 4;
        QTest::newRow("type key 3 with outputs") << 6 << 20;
        QTest::newRow("single-channel without outputs") << 7 << 0;
    }
    void expandingAnOnlineDeviceMakesItsChannels()
    {
        QFETCH(int, devId);
        QFETCH(int, items);
        DEVICE_INFO* rec = CDataCenter::GetInstance()->GetDevice(devId);
        QVERIFY(rec);
        rec->AlarmOutChannel = 4;
        rec->Release();
        CMyFilterTreeView* view = m_tree->view();
        m_tree->resize(240, 600);
        m_tree->show();
        for (QTreeWidgetItem* group = dev(devId)->parent(); group; group = group->parent())
        {
            view->expand(m_tree->ViewIndex(group));
        }
        const QModelIndex index = m_tree->ViewIndex(dev(devId));
        // The branch area left of the device's row, as the view paints it.
        auto mark = [view, index]
        {
            const QRect row = view->visualRect(index);
            return view->viewport()->grab(QRect(0, row.top(), row.left(), row.height())).toImage();
        };
        const QImage offline = mark();

        setState(devId, 2);
        QTRY_COMPARE_WITH_TIMEOUT(dev(devId)->data(0, kIconRole).toInt() % 4, 0, 5000);
        QCOMPARE(dev(devId)->childCount(), 0);
        QCOMPARE(view->model()->hasChildren(index), items > 0);
        QCOMPARE(mark() != offline, items > 0);
        // Offline before it was opened: the mark goes.
        setState(devId, 3);
        QTRY_COMPARE_WITH_TIMEOUT(dev(devId)->data(0, kIconRole).toInt() % 4, 1, 5000);
        QCOMPARE(mark(), offline);
        QVERIFY(!view->model()->hasChildren(index));
        setState(devId, 2);
        QTRY_COMPARE_WITH_TIMEOUT(dev(devId)->data(0, kIconRole).toInt() % 4, 0, 5000);

        view->expand(index);
        QCOMPARE(dev(devId)->childCount(), items);
        QCOMPARE(view->model()->rowCount(index), items);
        QVERIFY(!m_tree->HasChannelsToMake(dev(devId)));
        if (items > 0)
        {
            QVERIFY(view->visualRect(view->model()->index(items - 1, 0, index)).isValid());
        }

        // Offline while the view holds it open, then back: the open device gets its items again.
        setState(devId, 3);
        QTRY_COMPARE_WITH_TIMEOUT(dev(devId)->data(0, kIconRole).toInt() % 4, 1, 5000);
        QCOMPARE(dev(devId)->childCount(), 0);
        QVERIFY(!view->model()->hasChildren(index));
        QTRY_COMPARE_WITH_TIMEOUT(mark(), offline, 5000);
        setState(devId, 2);
        QTRY_COMPARE_WITH_TIMEOUT(dev(devId)->childCount(), items, 5000);
        setState(devId, 0);
        QCoreApplication::processEvents();
    }

    // For each change that reaches a device's channel items, a tree whose items were made before
    // the change and one whose items are made after it show the same items once both are made.
    void itemsMadeLaterMatchItemsMadeAtOnce_data()
    {
        QTest::addColumn<int>("devId");
        QTest::addColumn<QList<int>>("changes");
        const QList<std::pair<const char*, QList<int>>> sequences{
            {"online", {Online}},
            {"icons set", {Online, IconsSet}},
            {"names refreshed", {Online, NamesRefreshed}},
            {"offline", {Online, IconsSet, Offline}},
            {"offline, online again", {Online, IconsSet, Offline, Online}},
            {"online twice", {Online, IconsSet, Online}},
            {"counts of a login", {Online, LoginCounts, IconsSet}},
            {"offline, counts of a login", {Online, Offline, LoginCounts, IconsSet}},
            {"every change", {Online, NamesRefreshed, IconsSet, LoginCounts, Offline, Online, IconsSet}},
        };
        for (int devId : {5, 6, 7})
        {
            for (const auto& [name, changes] : sequences)
            {
                QTest::addRow("device %d, %s", devId, name) << devId << changes;
            }
        }
    }
    void itemsMadeLaterMatchItemsMadeAtOnce()
    {
        QFETCH(int, devId);
        QFETCH(QList<int>, changes);
        CDeviceTreeWidget early; // made before each change, as if made when the device came online
        CDeviceTreeWidget& late = *m_tree;
        for (int what : std::as_const(changes))
        {
            early.MakeChannelItems(early.DeviceItem(devId));
            changeChannels(early, devId, ChannelChange(what));
            changeChannels(late, devId, ChannelChange(what));
        }
        const bool toMake = late.HasChannelsToMake(late.DeviceItem(devId));
        early.MakeChannelItems(early.DeviceItem(devId));
        late.MakeChannelItems(late.DeviceItem(devId));
        CDataCenter::GetInstance()->PurgeDeviceCaches(devId);
        QCOMPARE(Shape(late.store()), Shape(early.store()));
        // Every channel item of the later tree was made at the end.
        QCOMPARE(toMake, late.DeviceItem(devId)->childCount() > 0);
    }

    // A stored name with a line break is one row of the view, the break shown in the log's form;
    // the item keeps the name as stored.
    void storedNameWithALineBreakIsOneRow()
    {
        DEVICE_INFO* stored = CDataCenter::GetInstance()->GetDevice(5);
        QVERIFY(stored);
        const QString name = TextOfField(stored->DevName, sizeof stored->DevName);
        stored->Release();
        const auto restore = qScopeGuard(
            [name] { ChangeStoredDevice(5, [name](DEVICE_INFO& d) { CopyTextField(d.DevName, name); }); });
        ChangeStoredDevice(5, [](DEVICE_INFO& d)
                           { CopyTextField(d.DevName, QStringLiteral("Gate\nFORGED x")); });
        m_tree->slot_UpdateDevice(5);
        QVERIFY(dev(5) && dev(6));
        QCOMPARE(dev(5)->text(0), QStringLiteral("Gate\nFORGED x"));
        const QModelIndex index = m_tree->ViewIndex(dev(5));
        const QModelIndex plain = m_tree->ViewIndex(dev(6));
        QVERIFY(index.isValid() && plain.isValid());
        auto* delegate = qobject_cast<QStyledItemDelegate*>(m_tree->view()->itemDelegateForIndex(index));
        QVERIFY(delegate);
        QCOMPARE(delegate->displayText(index.data(), QLocale()), QStringLiteral("Gate&#x0A;FORGED x"));
        QStyleOptionViewItem option;
        option.font = m_tree->view()->font();
        QCOMPARE(delegate->sizeHint(option, index).height(), delegate->sizeHint(option, plain).height());
    }

    void leftClickTogglesGroups()
    {
        QTreeWidgetItem* area = m_tree->GroupItem(2);
        m_tree->resize(200, 400);
        m_tree->view()->expand(m_tree->ViewIndex(m_tree->TopItem()));
        const QModelIndex index = m_tree->ViewIndex(area);
        QVERIFY(!m_tree->view()->isExpanded(index));
        m_tree->OnLeftClickTreeItem(index, nullptr);
        QVERIFY(m_tree->view()->isExpanded(index));
        m_tree->OnLeftClickTreeItem(index, nullptr);
        QVERIFY(!m_tree->view()->isExpanded(index));
        // Devices are not toggled.
        m_tree->OnLeftClickTreeItem(m_tree->ViewIndex(dev(5)), nullptr);
        QVERIFY(!m_tree->view()->isExpanded(m_tree->ViewIndex(dev(5))));
    }
};

QTEST_MAIN(tst_DeviceTree)
#include "tst_DeviceTree.moc"
