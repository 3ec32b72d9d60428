// The device list models: shape built from the store, list modes, removal of emptied group
// chains, channel-count rebuilds, name refresh past the stored names, rows that views may not
// remove, and device items and rows made only when a view opens their group or device, with the
// same tree as when everything is made at once.
#include "LiveTestEnv.h"

#include "ui/liveview/CDeviceComboModel.h"
#include "ui/liveview/CMyDeviceListModeModel.h"
#include "ui/liveview/CMyDeviceListModel.h"

#include "core/TextField.h"
#include "ui/mainwindow/CMainWidget.h"
#include "widgets/CMyFilterTreeView.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMimeData>
#include <QScreen>

#include <QTest>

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

// Makes every item the model still has to make, as a view that opens everything would.
void FillAll(CDeviceListModelBase& model, QStandardItem* item = nullptr)
{
    item = item ? item : model.invisibleRootItem();
    model.Fill(item);
    for (int i = 0; i < item->rowCount(); ++i)
    {
        FillAll(model, item->child(i));
    }
}

// "G2(G4(D6[16]) D5[4] D7[1])": groups, devices and their row counts, depth first.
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

// The whole tree once every item is made.
QString Shape(CDeviceListModelBase& model)
{
    FillAll(model);
    return Shape(model.RootItem());
}

// Everything an item shows and carries, with all below it.
QString Dump(const QStandardItem* item)
{
    QStringList lines;
    const Tree_Item_Node* node = NodeAt(item);
    lines << QStringLiteral("%1|%2 %3 %4 %5|icon %6 drag %7 edit %8|%9")
                 .arg(item->text())
                 .arg(node ? node->Type : -1)
                 .arg(node ? node->ID : -1)
                 .arg(node ? node->Channel : -1)
                 .arg(node ? node->Extra : -1)
                 .arg(item->data(kIconRole).toInt())
                 .arg(item->isDragEnabled())
                 .arg(item->isEditable())
                 .arg(item->data(kLetterRole).toString());
    for (int i = 0; i < item->rowCount(); ++i)
    {
        lines << QStringLiteral("  ") +
                     Dump(item->child(i)).replace(QLatin1Char('\n'), QStringLiteral("\n  "));
    }
    return lines.join(QLatin1Char('\n'));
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
    RefreshNames, // names stored for device 6, then refreshed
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

    // A row for each model.
    static void AddModelRows()
    {
        QTest::addColumn<bool>("modeModel");
        QTest::newRow("process-wide") << false;
        QTest::newRow("mode model") << true;
    }

    // Rows of changes the main window tells the models of, for both models.
    static void AddChangeRows()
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
            row("deleted, then log-out and log-in, then added",
                {DeleteOnlyDevice, RebuildAfterLogIn, AddToEmptyGroup});
            if (modeModel)
            {
                row("list mode changed", {ChangeListMode});
                row("device deleted, list mode changed", {DeleteDevice, ChangeListMode, AddToEmptyGroup});
            }
        }
    }

    // Makes one change in the store and tells every model of it, as the main window tells them.
    static bool Apply(int what, bool modeModel, const QList<std::unique_ptr<CDeviceListModelBase>*>& models)
    {
        CDataCenter* data = CDataCenter::GetInstance();
        auto each = [&](const std::function<void(CDeviceListModelBase&)>& tell)
        {
            for (std::unique_ptr<CDeviceListModelBase>* model : models)
            {
                tell(**model);
            }
        };
        switch (what)
        {
        case AddToEmptyGroup:
        {
            const int id = AddDeviceToEmptyGroup(2);
            if (id <= 0)
            {
                return false;
            }
            each([id](CDeviceListModelBase& m) { m.slot_AddDevice(id); });
            return (*models.first())->FindGroupItem(11) != nullptr;
        }
        case DeleteOnlyDevice:
            data->RemoveDevice(6);
            each([](CDeviceListModelBase& m) { m.slot_DelDevice(6, 4); });
            return true;
        case DeleteDevice:
            data->RemoveDevice(5);
            each([](CDeviceListModelBase& m) { m.slot_DelDevice(5, 2); });
            return true;
        case RenameDevice:
            ChangeStoredDevice(5, [](DEVICE_INFO& d)
                               { CopyTextField(d.DevName, QStringLiteral("Hall renamed")); });
            each([](CDeviceListModelBase& m) { m.slot_UpDateDevice(5); });
            return true;
        case RecountChannels:
            ChangeStoredDevice(5, [](DEVICE_INFO& d) { d.TotalChannel = 8; });
            each([](CDeviceListModelBase& m) { m.slot_UpDateDevice(5); });
            return true;
        case RenameGroup:
            if (!RenameStoredGroup(4, QStringLiteral("Sub renamed")))
            {
                return false;
            }
            each([](CDeviceListModelBase& m) { m.slot_UpDateGroup(4); });
            return true;
        case MoveDevice:
            ChangeStoredDevice(5, [](DEVICE_INFO& d) { d.OrgID = 4; });
            each(
                [](CDeviceListModelBase& m)
                {
                    m.slot_UpDateDevice(5);
                    m.slot_AddDevice(5);
                });
            return true;
        case DeleteGroup:
            each([](CDeviceListModelBase& m) { m.slot_DelGroup(4); });
            return true;
        case DeleteRootGroup:
            each([](CDeviceListModelBase& m) { m.slot_DelGroup(0); });
            return true;
        case ChangeListMode:
            each(
                [](CDeviceListModelBase& m)
                {
                    auto& modes = static_cast<CMyDeviceListModeModel&>(m);
                    modes.slot_changeListMode(2);
                    modes.slot_changeListMode(15);
                });
            return true;
        case RebuildAfterLogIn:
            for (std::unique_ptr<CDeviceListModelBase>* model : models)
            {
                model->reset();
            }
            if (!LoadAdmin())
            {
                return false;
            }
            for (std::unique_ptr<CDeviceListModelBase>* model : models)
            {
                *model = NewModel(modeModel);
            }
            return true;
        case RefreshNames:
        {
            RZ_CHANNELNAME_CFG block{};
            CopyTextField(block.entries[1].name, QStringLiteral("Gate"));
            data->SetChannelConfig(6, &block);
            each([](CDeviceListModelBase& m) { m.slot_RefreshChannelName(6); });
            return true;
        }
        }
        return false;
    }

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
        QCOMPARE(Shape(model), QStringLiteral("G0(G2(G4(D6[16]) D5[4] D7[1]))"));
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
        QTest::newRow("e-map 15") << 15 << QStringLiteral("G0(G2(G4(D6[20]) D5[6] D7[1]))");
        QTest::newRow("decoders only 2") << 2 << QStringLiteral("G0(G2(G4(D6[0])))");
        QTest::newRow("others with channels 5") << 5 << QStringLiteral("G0(G2(D5[4] D7[1]))");
        QTest::newRow("others without rows 1") << 1 << QStringLiteral("G0(G2(D5[0] D7[0]))");
    }
    void listModes()
    {
        QFETCH(int, mode);
        QFETCH(QString, shape);
        CMyDeviceListModeModel model(mode);
        QCOMPARE(Shape(model), shape);
        if (QStandardItem* dev = model.FindDeviceItem(5, 2))
        {
            QVERIFY(dev->isDragEnabled());
            QVERIFY(!dev->isEditable());
        }
        // Changing the mode rebuilds the tree.
        model.slot_changeListMode(mode == 15 ? 2 : 15);
        QCOMPARE(Shape(model), mode == 15 ? QStringLiteral("G0(G2(G4(D6[0])))")
                                          : QStringLiteral("G0(G2(G4(D6[20]) D5[6] D7[1]))"));
    }

    void alarmInputRowsOfTheModeModel()
    {
        CMyDeviceListModeModel model(15);
        FillAll(model);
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
        QCOMPARE(Shape(model), QStringLiteral("G0(G2(D5[4] D7[1]))"));
        CDataCenter::GetInstance()->RemoveDevice(5);
        model.slot_DelDevice(5, 2); // one of two: only the device
        QCOMPARE(Shape(model), QStringLiteral("G0(G2(D7[1]))"));
        CDataCenter::GetInstance()->RemoveDevice(7);
        model.slot_DelDevice(7, 2); // the last: the chain up to the root goes
        QCOMPARE(Shape(model), QStringLiteral("G0()"));
    }

    void deletingTheRootGroupKeepsTheRootRow()
    {
        CMyDeviceListModel model;
        model.slot_DelGroup(0);
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(Shape(model), QStringLiteral("G0()"));
        model.slot_DelGroup(4242); // unknown: nothing
        QCOMPARE(model.rowCount(), 1);
    }

    void updateRebuildsRowsOnlyWhenTheCountChanged()
    {
        CMyDeviceListModel model;
        FillAll(model);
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
        QTest::addColumn<bool>("rowsMadeFirst");
        QTest::addColumn<QString>("row0");
        QTest::addColumn<bool>("row33Empty");
        for (bool rowsMadeFirst : {true, false})
        {
            const char* when = rowsMadeFirst ? "rows made, then refreshed" : "refreshed, then rows made";
            QTest::addRow("process-wide: fallback text, %s", when)
                << false << rowsMadeFirst << QStringLiteral("Door") << false;
            QTest::addRow("mode model: empty, %s", when)
                << true << rowsMadeFirst << QStringLiteral("Door") << true;
        }
    }
    void nameRefreshPastTheStoredNames()
    {
        QFETCH(bool, modeModel);
        QFETCH(bool, rowsMadeFirst);
        QFETCH(QString, row0);
        QFETCH(bool, row33Empty);
        CDataCenter* data = CDataCenter::GetInstance();
        DEVICE_INFO* dev = data->GetDevice(6);
        dev->TotalChannel = 40;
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
        if (rowsMadeFirst)
        {
            FillAll(*model);
        }
        model->slot_RefreshChannelName(6);
        dev->Release();
        FillAll(*model);
        QStandardItem* item = model->FindDeviceItem(6, 4);
        QCOMPARE(item->rowCount(), 40);
        QCOMPARE(item->child(0)->text(), row0);
        QCOMPARE(item->child(33)->text().isEmpty(), row33Empty);
    }

    void aDeviceAnnouncedTwiceKeepsOneItem_data() { AddModelRows(); }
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
        const QString before = Shape(*model);
        model->slot_AddDevice(5);
        model->slot_AddDevice(6);
        QCOMPARE(Shape(*model), before);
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
        QCOMPARE(Shape(model), QStringLiteral("G0(G2(D5[6] D7[1]))"));
    }

    void lookUpsFollowEveryChange_data() { AddChangeRows(); }
    void lookUpsFollowEveryChange()
    {
        QFETCH(bool, modeModel);
        QFETCH(QList<int>, changes);
        std::unique_ptr<CDeviceListModelBase> model = NewModel(modeModel);
        FillAll(*model);
        QSet<const void*> nodes = WalkNodes(model->invisibleRootItem());
        for (int what : std::as_const(changes))
        {
            QVERIFY(Apply(what, modeModel, {&model}));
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

    // A model whose items are made when a view opens them follows every change as one that made
    // everything at once: once opened, both show the same items in the same order. A device moved
    // to another group moves its item there, made or still to be made.
    void itemsMadeLaterMatchItemsMadeAtOnce_data() { AddChangeRows(); }
    void itemsMadeLaterMatchItemsMadeAtOnce()
    {
        QFETCH(bool, modeModel);
        QFETCH(QList<int>, changes);
        changes << RefreshNames << RecountChannels;
        std::unique_ptr<CDeviceListModelBase> atOnce = NewModel(modeModel);
        std::unique_ptr<CDeviceListModelBase> later = NewModel(modeModel);
        std::unique_ptr<CDeviceListModelBase> groupOpened = NewModel(modeModel);
        FillAll(*atOnce);
        QVERIFY(!later->FindDeviceItem(5, 2));
        for (int what : std::as_const(changes))
        {
            if (groupOpened->FindGroupItem(2))
            {
                groupOpened->Fill(groupOpened->FindGroupItem(2)); // devices made, their rows not
            }
            QVERIFY(Apply(what, modeModel, {&atOnce, &later, &groupOpened}));
            FillAll(*atOnce); // what it lists is made at once, also after a rebuild
        }
        FillAll(*later);
        FillAll(*groupOpened);
        const QStringList expected = Dump(atOnce->invisibleRootItem()).split(QLatin1Char('\n'));
        QCOMPARE(Dump(later->invisibleRootItem()).split(QLatin1Char('\n')), expected);
        QCOMPARE(Dump(groupOpened->invisibleRootItem()).split(QLatin1Char('\n')), expected);
    }

    // A group a view opened while it held only groups takes a device added to it at once, as the
    // open group of a whole tree shows it.
    void aDeviceAddedToAnOpenGroupOfGroupsShowsAtOnce_data() { AddModelRows(); }
    void aDeviceAddedToAnOpenGroupOfGroupsShowsAtOnce()
    {
        QFETCH(bool, modeModel);
        std::unique_ptr<CDeviceListModelBase> model = NewModel(modeModel);
        CMyFilterTreeView view;
        view.setModel(model.get());
        view.resize(300, 400);
        view.show();
        const QAbstractItemModel* shown = view.model();
        const QModelIndex root = shown->index(0, 0);
        view.expand(root);
        QCOMPARE(shown->rowCount(root), 1); // Area A
        DEVICE_INFO rec;
        CopyTextField(rec.DevName, QStringLiteral("Lobby camera"));
        rec.TotalChannel = 2;
        rec.DevType = 1;
        rec.OrgID = 0;
        const int id = CDataCenter::GetInstance()->AddDevice(&rec);
        QVERIFY(id > 0);
        model->slot_AddDevice(id);
        QCOMPARE(shown->rowCount(root), 2);
        QCOMPARE(shown->index(1, 0, root).data().toString(), QStringLiteral("Lobby camera"));
        view.setModel(nullptr);
    }

    // Only the groups are made with the model; a view opening a group makes its devices, opening a
    // device its rows, and shows the expand mark of each before.
    void aViewOpeningGroupsAndDevicesMakesTheirItems()
    {
        CMyDeviceListModel model;
        QVERIFY(model.FindGroupItem(2));
        QVERIFY(model.FindGroupItem(4));
        QVERIFY(!model.FindDeviceItem(5, 2));
        CMyFilterTreeView view;
        view.setModel(&model);
        view.resize(300, 400);
        view.show();
        const QAbstractItemModel* shown = view.model();
        const QModelIndex root = shown->index(0, 0);
        view.expand(root);
        const QModelIndex area = shown->index(0, 0, root);
        QCOMPARE(area.data().toString(), QStringLiteral("Area A"));
        QVERIFY(shown->hasChildren(area));
        QCOMPARE(model.FindGroupItem(2)->rowCount(), 1); // the sub-group only
        view.expand(area);
        QStandardItem* dev5 = model.FindDeviceItem(5, 2);
        QVERIFY(dev5);
        QCOMPARE(Shape(model.FindGroupItem(2)), QStringLiteral("G2(G4() D5[0] D7[0])")); // Sub A1 not opened
        QCOMPARE(dev5->rowCount(), 0);
        const QModelIndex dev5Shown = shown->index(1, 0, area); // after the sub-group
        QVERIFY(shown->hasChildren(dev5Shown));
        view.expand(dev5Shown);
        QCOMPARE(dev5->rowCount(), 4);
        QCOMPARE(shown->rowCount(dev5Shown), 4);
        // The search keeps groups and matching devices among those made.
        view.searchEdit()->setText(QStringLiteral("10.0.0"));
        QCOMPARE(shown->rowCount(area), 2); // Sub A1 and the device shown by its address
    }

    void dropsTakeOnlyRowsTheModelStillHolds_data() { AddModelRows(); }
    void dropsTakeOnlyRowsTheModelStillHolds()
    {
        QFETCH(bool, modeModel);
        std::unique_ptr<CDeviceListModelBase> model = NewModel(modeModel);
        FillAll(*model);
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

    // The flat list of every device behind the combo boxes: filled once in the store's order, then
    // following additions, deletions and updates through its index, also below rows of its owner.
    void theComboListFollowsTheStore()
    {
        CDeviceComboModel list([](QStandardItem& row, const DEVICE_INFO& dev)
                               { row.setData(dev.ID, Qt::UserRole); });
        list.insertRow(0, new QStandardItem(QStringLiteral("none")));
        auto rows = [&list]
        {
            QStringList out;
            for (int r = 0; r < list.rowCount(); ++r)
            {
                out << QStringLiteral("%1=%2").arg(list.item(r)->text(),
                                                   list.item(r)->data(Qt::UserRole).toString());
            }
            return out;
        };
        QCOMPARE(rows(),
                 QStringList({"none=", "Hall recorder=5", "Yard recorder=6", "10.0.0.7=7", "Lost camera=8"}));
        const int added = AddDeviceToEmptyGroup(1);
        list.slot_AddDevice(added);
        list.slot_AddDevice(added); // announced twice: one row
        ChangeStoredDevice(6,
                           [](DEVICE_INFO& d) { CopyTextField(d.DevName, QStringLiteral("Yard renamed")); });
        list.slot_UpDateDevice(6);
        CDataCenter::GetInstance()->RemoveDevice(5);
        list.slot_DelDevice(5);
        list.slot_DelDevice(5); // gone already: nothing
        QCOMPARE(rows(), QStringList({"none=", "Yard renamed=6", "10.0.0.7=7", "Lost camera=8",
                                      QStringLiteral("New camera=%1").arg(added)}));
        for (int id : {5, 6, 7, 8, added, 4242})
        {
            int walked = -1;
            for (int r = 1; r < list.rowCount(); ++r)
            {
                walked = list.item(r)->data(Qt::UserRole).toInt() == id ? r : walked;
            }
            QCOMPARE(list.RowOf(id), walked);
        }
        // Shown in a box, no name is measured for the box's width.
        QComboBox box;
        list.ShowIn(&box);
        QCOMPARE(box.model(), &list);
        QCOMPARE(box.sizeAdjustPolicy(), QComboBox::AdjustToMinimumContentsLengthWithIcon);
    }

    // Shown in a box, the list opens under the box from the box's left edge, also where the box
    // sits at the right of the screen and nothing is chosen yet.
    void theComboListOpensUnderItsBox()
    {
        CDeviceComboModel list([](QStandardItem& row, const DEVICE_INFO& dev)
                               { row.setData(dev.ID, Qt::UserRole); });
        QWidget window;
        auto* box = new QComboBox(&window);
        list.ShowIn(box);
        box->setCurrentIndex(-1);
        const QRect screen = window.screen()->availableGeometry();
        window.setGeometry(screen.right() - 320, screen.top() + 100, 300, 100);
        box->setGeometry(150, 10, 140, 24);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        box->showPopup();
        QWidget* popup = box->view()->window();
        QTRY_VERIFY(popup->isVisible());
        const QRect at(box->mapToGlobal(QPoint(0, 0)), box->size());
        const QString where = QStringLiteral("%1,%2 %3x%4 for the box at %5,%6")
                                  .arg(popup->x())
                                  .arg(popup->y())
                                  .arg(popup->width())
                                  .arg(popup->height())
                                  .arg(at.x())
                                  .arg(at.y());
        QVERIFY2(popup->x() == at.x() && popup->y() >= at.bottom(), qPrintable(where));
        box->hidePopup();
    }

    void viewsCannotRemoveRows()
    {
        CMyDeviceListModel model;
        FillAll(model);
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
