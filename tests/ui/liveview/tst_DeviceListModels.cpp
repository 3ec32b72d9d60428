// The device list models: shape built from the store, list modes, removal of emptied group
// chains, channel-count rebuilds, name refresh past the stored names, and rows that views may
// not remove.
#include "LiveTestEnv.h"

#include "ui/liveview/CMyDeviceListModeModel.h"
#include "ui/liveview/CMyDeviceListModel.h"

#include "core/TextField.h"
#include "ui/mainwindow/CMainWidget.h"
#include "widgets/CMyFilterTreeView.h"

#include <QtTest>

#include <functional>
#include <memory>

using namespace LiveTest;

namespace
{
Tree_Item_Node* NodeAt(const QStandardItem* item)
{
    return item
               ? reinterpret_cast<Tree_Item_Node*>(static_cast<quintptr>(item->data(kNodeRole).toULongLong()))
               : nullptr;
}

// "G2(D5[4] D7[1] G4(D6[16]))": groups, devices and their row counts, depth first.
QString Shape(const QStandardItem* item)
{
    const Tree_Item_Node* node = NodeAt(item);
    if (!node)
    {
        return QStringLiteral("?");
    }
    if (node->Type == NODE_DEVICE)
    {
        return QStringLiteral("D%1[%2]").arg(node->ID).arg(item->rowCount());
    }
    QStringList parts;
    for (int i = 0; i < item->rowCount(); ++i)
    {
        parts << Shape(item->child(i));
    }
    return QStringLiteral("G%1(%2)").arg(node->ID).arg(parts.join(QLatin1Char(' ')));
}

// The group item a walk finds: depth first from the root item through group items only.
QStandardItem* WalkToGroup(QStandardItem* item, int groupId)
{
    const Tree_Item_Node* node = NodeAt(item);
    if (!node || node->Type != NODE_GROUP)
    {
        return nullptr;
    }
    if (node->ID == groupId)
    {
        return item;
    }
    for (int i = 0; i < item->rowCount(); ++i)
    {
        if (QStandardItem* found = WalkToGroup(item->child(i), groupId))
        {
            return found;
        }
    }
    return nullptr;
}

// The device item a walk finds: the last item of the device below the group it is filed in, or
// below the given group once the store no longer has the device.
QStandardItem* WalkToDevice(const CDeviceListModelBase& model, int devId, int groupId)
{
    if (DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(devId))
    {
        groupId = dev->OrgID;
        dev->Release();
    }
    QStandardItem* group = WalkToGroup(model.RootItem(), groupId);
    QStandardItem* found = nullptr;
    for (int i = 0; group && i < group->rowCount(); ++i)
    {
        const Tree_Item_Node* node = NodeAt(group->child(i));
        if (node && node->Type == NODE_DEVICE && node->ID == devId)
        {
            found = group->child(i);
        }
    }
    return found;
}

// The nodes of every item, found by a walk through the whole model.
QSet<const void*> WalkNodes(const QStandardItem* item)
{
    QSet<const void*> out;
    for (int i = 0; i < item->rowCount(); ++i)
    {
        out.insert(NodeAt(item->child(i)));
        out.unite(WalkNodes(item->child(i)));
    }
    return out;
}

// What the models are asked to do, as the main window asks them.
enum ModelChange
{
    AddToEmptyGroup,  // a device filed in a group that had no item yet
    DeleteOnlyDevice, // device 6 with the group chain it alone kept
    DeleteDevice,     // device 5, one of two in its group
    RenameDevice,     // device 5
    RecountChannels,  // device 5 with 8 channels
    RenameGroup,      // group 4
    MoveDevice,       // device 5 filed in group 4, then announced again
    DeleteGroup,      // group 4
    DeleteRootGroup,  // group 0: everything below the root row
    ChangeListMode,   // the mode model only: another list mode and back
    RebuildAfterLogIn,
};

std::unique_ptr<CDeviceListModelBase> NewModel(bool modeModel)
{
    if (modeModel)
    {
        return std::make_unique<CMyDeviceListModeModel>(15);
    }
    return std::make_unique<CMyDeviceListModel>();
}
} // namespace

class tst_DeviceListModels : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        QDir(m_dir.path()).removeRecursively();
        QVERIFY(LoadStore(m_dir));
    }
    void cleanup() { CDataCenter::ReleaseInstance(); }

    void processWideModelShape()
    {
        CMyDeviceListModel model;
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(Shape(model.RootItem()), QStringLiteral("G0(G2(D5[4] G4(D6[16]) D7[1]))"));
        QStandardItem* dev5 = model.FindDeviceItem(5, 2);
        QCOMPARE(dev5->data(kLetterRole).toString(), QStringLiteral("E"));
        QCOMPARE(model.FindDeviceItem(6, 4)->data(kLetterRole).toString(), QStringLiteral("D"));
        QCOMPARE(model.RootItem()->data(kLetterRole).toString(), QStringLiteral("R"));
        // Groups and devices cannot be dragged, channels can and carry their node.
        QVERIFY(!model.RootItem()->isDragEnabled());
        QVERIFY(!dev5->isDragEnabled());
        QVERIFY(dev5->isEditable());
        QStandardItem* ch = dev5->child(2);
        QVERIFY(ch->isDragEnabled());
        QCOMPARE(NodeAt(ch)->Type, int(NODE_CHANNEL));
        QCOMPARE(NodeAt(ch)->Channel, 2);
        std::unique_ptr<QMimeData> mime(model.mimeData({ch->index()}));
        QVERIFY(mime->hasFormat(QStringLiteral("application/x-qabstractitemmodeldatalist")));
        // The device of a missing group (8) is not listed; the empty group 11 is not made.
        QVERIFY(!model.FindDeviceItem(8, 99));
        QVERIFY(!model.FindGroupItem(11));
    }

    void listModes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("shape");
        QTest::newRow("e-map 15") << 15 << QStringLiteral("G0(G2(D5[6] G4(D6[20]) D7[1]))");
        QTest::newRow("decoders only 2") << 2 << QStringLiteral("G0(G2(G4(D6[0])))");
        QTest::newRow("others with channels 5") << 5 << QStringLiteral("G0(G2(D5[4] D7[1]))");
        QTest::newRow("others without rows 1") << 1 << QStringLiteral("G0(G2(D5[0] D7[0]))");
    }
    void listModes()
    {
        QFETCH(int, mode);
        QFETCH(QString, shape);
        CMyDeviceListModeModel model(mode);
        QCOMPARE(Shape(model.RootItem()), shape);
        if (QStandardItem* dev = model.FindDeviceItem(5, 2))
        {
            QVERIFY(dev->isDragEnabled());
            QVERIFY(!dev->isEditable());
        }
        // Changing the mode rebuilds the tree.
        model.slot_changeListMode(mode == 15 ? 2 : 15);
        QCOMPARE(Shape(model.RootItem()), mode == 15 ? QStringLiteral("G0(G2(G4(D6[0])))")
                                                     : QStringLiteral("G0(G2(D5[6] G4(D6[20]) D7[1]))"));
    }

    void alarmInputRowsOfTheModeModel()
    {
        CMyDeviceListModeModel model(15);
        QStandardItem* dev5 = model.FindDeviceItem(5, 2);
        QCOMPARE(dev5->rowCount(), 6);
        QCOMPARE(NodeAt(dev5->child(3))->Extra, 1); // video channel
        QCOMPARE(NodeAt(dev5->child(4))->Extra, 0); // alarm input
        QCOMPARE(NodeAt(dev5->child(4))->Channel, 0);
        QCOMPARE(dev5->child(4)->data(kIconRole).toInt(), 5 * 4);
    }

    void deletingRemovesEmptiedGroupChains()
    {
        CMyDeviceListModel model;
        CDataCenter::GetInstance()->RemoveDevice(6);
        model.slot_DelDevice(6, 4); // the only device of Sub A1
        QCOMPARE(Shape(model.RootItem()), QStringLiteral("G0(G2(D5[4] D7[1]))"));
        CDataCenter::GetInstance()->RemoveDevice(5);
        model.slot_DelDevice(5, 2); // one of two: only the device
        QCOMPARE(Shape(model.RootItem()), QStringLiteral("G0(G2(D7[1]))"));
        CDataCenter::GetInstance()->RemoveDevice(7);
        model.slot_DelDevice(7, 2); // the last: the chain up to the root goes
        QCOMPARE(Shape(model.RootItem()), QStringLiteral("G0()"));
    }

    void deletingTheRootGroupKeepsTheRootRow()
    {
        CMyDeviceListModel model;
        model.slot_DelGroup(0);
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(Shape(model.RootItem()), QStringLiteral("G0()"));
        model.slot_DelGroup(4242); // unknown: nothing
        QCOMPARE(model.rowCount(), 1);
    }

    void updateRebuildsRowsOnlyWhenTheCountChanged()
    {
        CMyDeviceListModel model;
        DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(5);
        QStandardItem* item = model.FindDeviceItem(5, 2);
        QStandardItem* firstRow = item->child(0);
        CopyTextField(dev->DevName, QStringLiteral("Hall renamed"));
        model.slot_UpDateDevice(5);
        QCOMPARE(item->text(), QStringLiteral("Hall renamed"));
        QCOMPARE(item->child(0), firstRow); // a rename alone keeps the rows
        dev->TotalChannel = 8;
        model.slot_UpDateDevice(5);
        dev->Release();
        QCOMPARE(item->rowCount(), 8);
    }

    void nameRefreshPastTheStoredNames_data()
    {
        QTest::addColumn<bool>("modeModel");
        QTest::addColumn<QString>("row0");
        QTest::addColumn<bool>("row33Empty");
        QTest::newRow("process-wide: fallback text") << false << QStringLiteral("Door") << false;
        QTest::newRow("mode model: empty") << true << QStringLiteral("Door") << true;
    }
    void nameRefreshPastTheStoredNames()
    {
        QFETCH(bool, modeModel);
        QFETCH(QString, row0);
        QFETCH(bool, row33Empty);
        CDataCenter* data = CDataCenter::GetInstance();
        DEVICE_INFO* dev = data->GetDevice(6);
        dev->TotalChannel = 40;
        int fakeItem = 0;
        dev->TreeItem = &fakeItem; // shown in the live tree
        RZ_CHANNELNAME_CFG block{};
        CopyTextField(block.entries[0].name, QStringLiteral("Door"));
        data->SetChannelConfig(6, &block);
        std::unique_ptr<CDeviceListModelBase> model;
        if (modeModel)
        {
            model = std::make_unique<CMyDeviceListModeModel>(6);
        }
        else
        {
            model = std::make_unique<CMyDeviceListModel>();
        }
        model->slot_RefreshChannelName(6);
        dev->TreeItem = nullptr;
        dev->Release();
        QStandardItem* item = model->FindDeviceItem(6, 4);
        QCOMPARE(item->rowCount(), 40);
        QCOMPARE(item->child(0)->text(), row0);
        QCOMPARE(item->child(33)->text().isEmpty(), row33Empty);
    }

    void aDeviceAnnouncedTwiceKeepsOneItem_data()
    {
        QTest::addColumn<bool>("modeModel");
        QTest::newRow("process-wide") << false;
        QTest::newRow("mode model") << true;
    }
    void aDeviceAnnouncedTwiceKeepsOneItem()
    {
        QFETCH(bool, modeModel);
        std::unique_ptr<CDeviceListModelBase> model;
        if (modeModel)
        {
            model = std::make_unique<CMyDeviceListModeModel>(5);
        }
        else
        {
            model = std::make_unique<CMyDeviceListModel>();
        }
        const QString before = Shape(model->RootItem());
        model->slot_AddDevice(5);
        model->slot_AddDevice(6);
        QCOMPARE(Shape(model->RootItem()), before);
    }

    void theModeModelFollowsGroupRenamesAndDeletions()
    {
        CMainWidget::Options options;
        options.loadPlugins = false;
        options.startBackup = false;
        options.storageIndex = false;
        options.startMessageThread = false;
        auto main = std::make_unique<CMainWidget>(nullptr, options);
        main->Pump().SetCommandSink([](const AppMessage&) {});
        CMyDeviceListModeModel model(15);
        CDataCenter* data = CDataCenter::GetInstance();
        GroupInfo group;
        QCOMPARE(data->GetGroup(4, group), 0);
        CopyTextField(group.Name, QStringLiteral("Sub renamed"));
        main->EditGroup(group);
        QCOMPARE(model.FindGroupItem(4)->text(), QStringLiteral("Sub renamed"));
        QCOMPARE(data->GetGroup(4, group), 0);
        main->DelGroup(group);
        QCOMPARE(Shape(model.RootItem()), QStringLiteral("G0(G2(D5[6] D7[1]))"));
    }

    void lookUpsFollowEveryChange_data()
    {
        QTest::addColumn<bool>("modeModel");
        QTest::addColumn<QList<int>>("changes");
        for (bool modeModel : {false, true})
        {
            const char* kind = modeModel ? "mode model: " : "process-wide: ";
            auto row = [&](const char* name, const QList<int>& changes)
            { QTest::addRow("%s%s", kind, name) << modeModel << changes; };
            row("built", {});
            row("device added to an empty group", {AddToEmptyGroup});
            row("only device of a group chain deleted", {DeleteOnlyDevice});
            row("device deleted", {DeleteDevice});
            row("device renamed", {RenameDevice});
            row("channel count changed", {RecountChannels});
            row("group renamed", {RenameGroup});
            row("device moved to another group", {MoveDevice});
            row("group deleted", {DeleteGroup});
            row("root group deleted", {DeleteRootGroup});
            row("log-out and log-in", {RebuildAfterLogIn});
            row("moved and deleted, then log-out and log-in",
                {MoveDevice, AddToEmptyGroup, DeleteOnlyDevice, RebuildAfterLogIn, DeleteDevice});
            if (modeModel)
            {
                row("list mode changed", {ChangeListMode});
                row("device deleted, list mode changed", {DeleteDevice, ChangeListMode, AddToEmptyGroup});
            }
        }
    }
    void lookUpsFollowEveryChange()
    {
        QFETCH(bool, modeModel);
        QFETCH(QList<int>, changes);
        CDataCenter* data = CDataCenter::GetInstance();
        std::unique_ptr<CDeviceListModelBase> model = NewModel(modeModel);
        QSet<const void*> nodes = WalkNodes(model->invisibleRootItem());
        for (int what : std::as_const(changes))
        {
            switch (what)
            {
            case AddToEmptyGroup:
            {
                const int id = AddDeviceToEmptyGroup(2);
                QVERIFY(id > 0);
                model->slot_AddDevice(id);
                QVERIFY(model->FindGroupItem(11));
                break;
            }
            case DeleteOnlyDevice:
                data->RemoveDevice(6);
                model->slot_DelDevice(6, 4);
                break;
            case DeleteDevice:
                data->RemoveDevice(5);
                model->slot_DelDevice(5, 2);
                break;
            case RenameDevice:
                ChangeStoredDevice(5, [](DEVICE_INFO& d)
                                   { CopyTextField(d.DevName, QStringLiteral("Hall renamed")); });
                model->slot_UpDateDevice(5);
                break;
            case RecountChannels:
                ChangeStoredDevice(5, [](DEVICE_INFO& d) { d.TotalChannel = 8; });
                model->slot_UpDateDevice(5);
                break;
            case RenameGroup:
                QVERIFY(RenameStoredGroup(4, QStringLiteral("Sub renamed")));
                model->slot_UpDateGroup(4);
                break;
            case MoveDevice:
                ChangeStoredDevice(5, [](DEVICE_INFO& d) { d.OrgID = 4; });
                model->slot_UpDateDevice(5);
                model->slot_AddDevice(5);
                break;
            case DeleteGroup:
                model->slot_DelGroup(4);
                break;
            case DeleteRootGroup:
                model->slot_DelGroup(0);
                break;
            case ChangeListMode:
            {
                auto* modes = static_cast<CMyDeviceListModeModel*>(model.get());
                modes->slot_changeListMode(2);
                modes->slot_changeListMode(15);
                break;
            }
            case RebuildAfterLogIn:
                model.reset();
                QVERIFY(LoadAdmin());
                model = NewModel(modeModel);
                break;
            }
            // Nodes the model held before and holds now: a drop takes exactly those it holds.
            const QSet<const void*> held = WalkNodes(model->invisibleRootItem());
            for (const void* node : nodes.unite(held))
            {
                QCOMPARE(model->HoldsNode(node), held.contains(node));
            }
            nodes = held;
            for (int id = 0; id < 64; ++id)
            {
                QCOMPARE(model->FindGroupItem(id), WalkToGroup(model->RootItem(), id));
                for (int group : {0, 2, 4, 11, 99})
                {
                    QCOMPARE(model->FindDeviceItem(id, group), WalkToDevice(*model, id, group));
                }
            }
        }
    }

    void dropsTakeOnlyRowsTheModelStillHolds_data()
    {
        QTest::addColumn<bool>("modeModel");
        QTest::newRow("process-wide") << false;
        QTest::newRow("mode model") << true;
    }
    void dropsTakeOnlyRowsTheModelStillHolds()
    {
        QFETCH(bool, modeModel);
        std::unique_ptr<CDeviceListModelBase> model = NewModel(modeModel);
        CMyFilterTreeView source;
        source.setModel(model.get());
        QStandardItem* channel = model->FindDeviceItem(5, 2)->child(1);
        std::unique_ptr<QMimeData> data(model->mimeData({channel->index()}));
        QList<void*> nodes;
        QVERIFY(CMyFilterTreeView::trustedNodes(data.get(), &source, nodes));
        QCOMPARE(nodes, QList<void*>{NodeAt(channel)});
        CDataCenter::GetInstance()->RemoveDevice(5);
        model->slot_DelDevice(5, 2);
        QVERIFY(CMyFilterTreeView::trustedNodes(data.get(), &source, nodes));
        QVERIFY(nodes.isEmpty());
    }

    void viewsCannotRemoveRows()
    {
        CMyDeviceListModel model;
        QStandardItem* dev5 = model.FindDeviceItem(5, 2);
        QVERIFY(model.removeRows(0, 2, dev5->index()));
        QCOMPARE(dev5->rowCount(), 4);
        QCOMPARE(model.supportedDragActions(), Qt::CopyAction);
    }

    void processWideInstance()
    {
        CMyDeviceListModel* a = CMyDeviceListModel::GetInstance();
        QCOMPARE(CMyDeviceListModel::GetInstance(), a);
        CMyDeviceListModel::ReleaseInstance();
        QVERIFY(CMyDeviceListModel::GetInstance());
        CMyDeviceListModel::ReleaseInstance();
    }
};

QTEST_MAIN(tst_DeviceListModels)
#include "tst_DeviceListModels.moc"
