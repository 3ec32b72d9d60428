// The user device model: the group chains of the devices only, texts with the address for a
// nameless device, and its following of added, changed, moved and deleted devices and groups; a
// group's device items made when a view opens it, the same as made at once.
#include "SettingsTestEnv.h"
#include "tests/common/StoreEdits.h"
#include "ui/settings/CUserDeviceModel.h"
#include "ui/sitetree/TreeItemNode.h"

#include <QTest>
#include <QTreeView>

using namespace SettingsTest;

// Loads a small store into a temporary directory before each test, builds the singleton device
// model from it and checks the items, lookups and check states. The store and the model are not
// linked here: a test first edits CDataCenter, then calls the model's slot for that change. The
// model makes its group items at once and a group's device items when Fill() runs on the group, so
// a test wanting the whole tree opens it recursively, again after a change that may bring a new
// group. Two tests compare the result wholesale: one checks the lookups against a full walk, the
// other an opened tree against one opened late.
class tst_CUserDeviceModel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void treeHoldsOnlyGroupsOnTheWayToDevices();
    void firstDeviceOfAnEmptyGroupBringsTheGroupOnce();
    void deletedDeviceTakesItsEmptyGroupsUpToTheRoot();
    void deletedRootGroupLeavesTheRootWithoutChildren();
    void movedDeviceMovesItsItem();
    void updatesRefreshTextsAndNamelessDeviceShowsItsAddress();
    void childAtAndClearChecksStayInBounds();
    void indexAgreesWithAWalk_data();
    void indexAgreesWithAWalk();
    void aViewOpeningAGroupMakesItsDevices();
    void itemsMadeLaterMatchItemsMadeAtOnce_data();
    void itemsMadeLaterMatchItemsMadeAtOnce();

private:
    // The model with every group opened, as a view expanding all shows it.
    static CUserDeviceModel* Opened();
    static void OpenAll(CUserDeviceModel* model, QStandardItem* item);
    static QStringList Shape(QStandardItem* item, int depth = 0);
    static void Walk(QStandardItem* item, QHash<long, QStandardItem*>& groups,
                     QHash<long, QStandardItem*>& devices, QStringList& twice);
    QScopedPointer<QTemporaryDir> m_dir;
};

void tst_CUserDeviceModel::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(LoadStore(*m_dir));
}

void tst_CUserDeviceModel::cleanup()
{
    // The model goes before the store it was built from, and both go before their directory. Left
    // alive, either singleton would be handed to the next test by GetInstance() with this test's
    // changes still in it.
    CUserDeviceModel::ReleaseInstance();
    CDataCenter::ReleaseInstance();
    m_dir.reset();
}

void tst_CUserDeviceModel::OpenAll(CUserDeviceModel* model, QStandardItem* item)
{
    // Fill() has to come before the loop: it appends the group's device items, and rowCount(),
    // read again on each pass, then covers them too. It is also called on the invisible root and
    // on device items, so it has to accept items that are not groups.
    model->Fill(item);
    for (int row = 0; row < item->rowCount(); ++row)
        OpenAll(model, item->child(row));
}

CUserDeviceModel* tst_CUserDeviceModel::Opened()
{
    CUserDeviceModel* model = CUserDeviceModel::GetInstance();
    // Starts at the invisible root, so the top-level item is filled like its descendants. A group
    // that enters the tree after this call is not opened by it, which is why tests call OpenAll()
    // again after such a change.
    OpenAll(model, model->invisibleRootItem());
    return model;
}

// "text" per item, indented by depth, depth-first in row order.
QStringList tst_CUserDeviceModel::Shape(QStandardItem* item, int depth)
{
    // A lookup that found nothing gives an empty list, so the caller's comparison fails with a
    // readable difference instead of dereferencing null.
    if (!item)
        return {};
    QStringList out{QString(depth * 2, QLatin1Char(' ')) + item->text()};
    for (int row = 0; row < item->rowCount(); ++row)
        out << Shape(item->child(row), depth + 1);
    return out;
}

void tst_CUserDeviceModel::treeHoldsOnlyGroupsOnTheWayToDevices()
{
    CUserDeviceModel* model = Opened();
    QCOMPARE(model->rowCount(), 1);
    // Sub-groups come before devices: Wing B precedes Hall recorder under Area A. Gate camera is
    // at depth 4 and so carries eight spaces. The store's group 5, "Empty D", is absent because no
    // device lies in or below it.
    QCOMPARE(Shape(model->Root()),
             (QStringList{QStringLiteral("Root"), QStringLiteral("  Area A"), QStringLiteral("    Wing B"),
                          QStringLiteral("      Gate C"), QStringLiteral("        Gate camera"),
                          QStringLiteral("    Hall recorder"), QStringLiteral("    10.0.0.7")}));
    // Group 0 as second argument finds the device wherever it hangs: the parent of device 7 is
    // group 2, not 0.
    QStandardItem* device = model->FindDeviceItem(7, 0);
    QVERIFY(device);
    const Tree_Item_Node* node = CUserDeviceModel::NodeOfItem(device);
    QVERIFY(node);
    QCOMPARE(node->Type, int(NODE_DEVICE));
    QCOMPARE(node->ID, 7);
    QCOMPARE(QByteArray(node->Address), QByteArray("10.0.0.7"));
    QCOMPARE(node->Port, 8007);
    QVERIFY(device->isCheckable());
    QVERIFY(!device->isEditable());
    QCOMPARE(device->checkState(), Qt::Unchecked);
}

void tst_CUserDeviceModel::firstDeviceOfAnEmptyGroupBringsTheGroupOnce()
{
    CUserDeviceModel* model = Opened();
    CDataCenter* data = CDataCenter::GetInstance();
    DEVICE_INFO dev;
    CopyTextField(dev.DevName, sizeof dev.DevName, QStringLiteral("Store camera"));
    CopyTextField(dev.Adress, sizeof dev.Adress, QStringLiteral("10.0.0.30"));
    dev.Port = 8000;
    dev.OrgID = 5;
    dev.DevFac = 1;
    const int id = data->AddDevice(&dev);
    QVERIFY(id > 0);
    model->slot_AddDevice(id);
    model->slot_AddDevice(id); // the same signal twice lists the device once
    // Group 5 had no item when the tree was opened; the slot made it. Its device is still waiting
    // to be made, so hasChildren() has to report true before Fill() runs, or a view would offer no
    // way to open the group.
    QStandardItem* group = model->FindGroupItem(model->Root(), 5);
    QVERIFY(group);
    QCOMPARE(group->text(), QStringLiteral("Empty D"));
    QVERIFY(model->hasChildren(group->index()));
    model->Fill(group); // as a view opening it
    // One row shows that the repeated signal did not put the device down twice among those still
    // to be made.
    QCOMPARE(group->rowCount(), 1);
    QCOMPARE(group->child(0)->text(), QStringLiteral("Store camera"));
}

void tst_CUserDeviceModel::deletedDeviceTakesItsEmptyGroupsUpToTheRoot()
{
    CUserDeviceModel* model = Opened();
    CDataCenter::GetInstance()->RemoveDevice(8);
    // The slot is given the group because the store no longer holds device 8 to ask. Removing it
    // empties Gate C (6), which in turn empties Wing B (4); the climb ends at Area A (2), which
    // still holds devices 5 and 7.
    model->slot_DelDevice(8, 6);
    QVERIFY(!model->FindGroupItem(model->Root(), 6));
    QVERIFY(!model->FindGroupItem(model->Root(), 4));
    QVERIFY(model->FindGroupItem(model->Root(), 2));
    QVERIFY(!model->FindAnyDeviceItem(8));

    // Last device of Area A, the only child of the root: the root itself stays.
    model->slot_DelDevice(5, 2);
    // Device 7 is the last one in Area A, so this call removes the group as well and the climb
    // reaches the root. These two deletions are not made in the store: the slot acts on the ids it
    // is given.
    model->slot_DelDevice(7, 2);
    QVERIFY(model->Root());
    QCOMPARE(model->Root()->rowCount(), 0);
}

void tst_CUserDeviceModel::deletedRootGroupLeavesTheRootWithoutChildren()
{
    CUserDeviceModel* model = Opened();
    // Deleting group 0 drops everything below the root item but keeps the item itself, so Root()
    // stays valid for callers.
    model->slot_DelGroup(0);
    QVERIFY(model->Root());
    QCOMPARE(model->Root()->rowCount(), 0);
    // Runs on the emptied tree, where it must not reach for items that went with the deleted
    // groups.
    model->ClearChecks();
    model->slot_DelGroup(42); // unknown: nothing
    QCOMPARE(model->rowCount(), 1);
}

void tst_CUserDeviceModel::movedDeviceMovesItsItem()
{
    CUserDeviceModel* model = Opened();
    CDataCenter* data = CDataCenter::GetInstance();
    DEVICE_INFO* dev = data->GetDevice(8);
    QVERIFY(dev);
    // The store is edited before the slot is called, since the signal carries only the id and the
    // new group has to be read from the store. The device from GetDevice() is held until
    // Release(), which each successful GetDevice() needs.
    data->WriteDevice(dev, [](DEVICE_INFO& d) { d.OrgID = 5; });
    dev->Release();
    model->slot_UpDateDevice(8);
    // The old item is gone and the new one not yet made: the device is only noted under group 5,
    // which entered the tree with this move and has not been opened.
    QVERIFY(model->IsDeviceToMake(8, 0));
    OpenAll(model, model->invisibleRootItem()); // its new group was not opened yet
    QStandardItem* item = model->FindAnyDeviceItem(8);
    QVERIFY(item);
    QCOMPARE(CUserDeviceModel::NodeOfItem(item->parent())->ID, 5);
    // Both lookups have to lead to the new item; an entry left over from the old place would point
    // to a deleted one.
    QCOMPARE(model->FindDeviceItem(8, 0), item);
    // Its old chain went empty and went with it.
    QVERIFY(!model->FindGroupItem(model->Root(), 4));
}

void tst_CUserDeviceModel::updatesRefreshTextsAndNamelessDeviceShowsItsAddress()
{
    CUserDeviceModel* model = Opened();
    CDataCenter* data = CDataCenter::GetInstance();
    DEVICE_INFO* dev = data->GetDevice(5);
    // Zeroing the whole name field makes the device nameless, so the item's text has to change
    // from "Hall recorder" to the address.
    data->WriteDevice(dev, [](DEVICE_INFO& d) { std::memset(d.DevName, 0, sizeof d.DevName); });
    dev->Release();
    model->slot_UpDateDevice(5);
    QCOMPARE(model->FindDeviceItem(5, 2)->text(), QStringLiteral("10.0.0.5"));

    GroupInfo group;
    // GetGroup() returns 0 on success and fills a local copy. The new name reaches the store only
    // through UpdateGroup(), and the slot afterwards brings it to the item.
    QCOMPARE(data->GetGroup(2, group), 0);
    CopyTextField(group.Name, sizeof group.Name, QStringLiteral("Area A2"));
    data->UpdateGroup(group);
    model->slot_UpDateGroup(2);
    QCOMPARE(model->FindGroupItem(model->Root(), 2)->text(), QStringLiteral("Area A2"));
    model->slot_UpDateDevice(1234); // unknown: nothing
}

void tst_CUserDeviceModel::childAtAndClearChecksStayInBounds()
{
    CUserDeviceModel* model = Opened();
    QStandardItem* area = model->FindGroupItem(model->Root(), 2);
    QVERIFY(model->ChildAt(area, 2));
    QVERIFY(!model->ChildAt(area, area->rowCount()));
    QVERIFY(!model->ChildAt(nullptr, 0));
    // Row 0 is the group Wing B: ClearChecks() has to reset groups and the root as well as
    // devices.
    area->child(0)->setCheckState(Qt::Checked);
    model->Root()->setCheckState(Qt::Checked);
    model->ClearChecks();
    QCOMPARE(area->child(0)->checkState(), Qt::Unchecked);
    QCOMPARE(model->Root()->checkState(), Qt::Unchecked);
}

void tst_CUserDeviceModel::Walk(QStandardItem* item, QHash<long, QStandardItem*>& groups,
                                QHash<long, QStandardItem*>& devices, QStringList& twice)
{
    const Tree_Item_Node* node = CUserDeviceModel::NodeOfItem(item);
    // Groups and devices have separate maps because their ids overlap: there is both a group 5 and
    // a device 5. An item without a node is entered in neither map, but its children are still
    // visited.
    QHash<long, QStandardItem*>& map = node && node->Type == NODE_GROUP ? groups : devices;
    // Has to be tested before the insert, which replaces the earlier item of the same id and would
    // hide the duplicate.
    if (node && map.contains(node->ID))
        twice << QString::number(node->ID);
    if (node)
        map.insert(node->ID, item);
    for (int row = 0; row < item->rowCount(); ++row)
        Walk(item->child(row), groups, devices, twice);
}

void tst_CUserDeviceModel::indexAgreesWithAWalk_data()
{
    QTest::addColumn<QString>("change");
    // The row names also select the branch in the test, so both places must spell them alike. A
    // name that matches no branch runs without a change, as "built" does on purpose.
    for (const char* change :
         {"built", "device added", "device deleted", "device renamed", "device moved to another group",
          "group deleted", "video group entry", "rebuilt after a new login"})
        QTest::newRow(change) << QString::fromLatin1(change);
}

// After each change the main window signals, the model's lookups give what a walk of it finds.
void tst_CUserDeviceModel::indexAgreesWithAWalk()
{
    QFETCH(QString, change);
    CUserDeviceModel* model = Opened();
    CDataCenter* data = CDataCenter::GetInstance();
    // The list mixes ids that exist with ids that do not, such as 42, so that misses are compared
    // too: a hash without the id gives null, and the model's lookup has to do the same.
    QList<long> probes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 42};
    // Captures the store pointer by value, so it must not be called after the store is released
    // and created again. A failing QVERIFY leaves only the lambda, not the test.
    const auto edit = [data](int id, const std::function<void(DEVICE_INFO&)>& change)
    {
        DEVICE_INFO* dev = data->GetDevice(id);
        QVERIFY(dev);
        data->WriteDevice(dev, change);
        dev->Release();
    };
    if (change == QLatin1String("device added"))
    {
        DEVICE_INFO dev;
        CopyTextField(dev.DevName, sizeof dev.DevName, QStringLiteral("Store camera"));
        dev.OrgID = 5;
        dev.DevFac = 1;
        const int id = data->AddDevice(&dev);
        QVERIFY(id > 0);
        probes << id;
        model->slot_AddDevice(id);
        OpenAll(model, model->invisibleRootItem()); // its group is new
        QVERIFY(model->FindDeviceItem(id, 5));
    }
    else if (change == QLatin1String("device deleted"))
    {
        data->RemoveDevice(8);
        model->slot_DelDevice(8, 6);
        QVERIFY(!model->FindAnyDeviceItem(8));
    }
    else if (change == QLatin1String("device renamed"))
    {
        edit(5, [](DEVICE_INFO& d) { CopyTextField(d.DevName, sizeof d.DevName, QStringLiteral("Front")); });
        model->slot_UpDateDevice(5);
        QCOMPARE(model->FindDeviceItem(5, 2)->text(), QStringLiteral("Front"));
    }
    else if (change == QLatin1String("device moved to another group"))
    {
        edit(8, [](DEVICE_INFO& d) { d.OrgID = 5; });
        model->slot_UpDateDevice(8);
        OpenAll(model, model->invisibleRootItem()); // the group it moved to is new
        QVERIFY(model->FindDeviceItem(8, 5));
    }
    else if (change == QLatin1String("group deleted"))
    {
        // Only the model is told. The store still has device 8 in group 6, so the checks below
        // meet a device that is known to the store but has no item.
        model->slot_DelGroup(4);
        QVERIFY(!model->FindGroupItem(model->Root(), 4));
    }
    else if (change == QLatin1String("video group entry"))
    {
        GroupInfo wall;
        CopyTextField(wall.Name, sizeof wall.Name, QStringLiteral("Wall"));
        wall.Type = 1;
        // No slot is called in this branch. The store now names device 5 a second time, under a
        // group of Type 1, and the lookups still have to give the one item in Area A.
        Video_Channel entry;
        entry.DevID = 5;
        entry.GroupID = data->AddGroup(wall);
        QVERIFY(entry.GroupID > 0);
        QVERIFY(data->AddVideoGroupChannel(entry) >= 0);
    }
    else if (change == QLatin1String("rebuilt after a new login"))
    {
        // Both local pointers dangle once the singletons are released, so they are fetched again
        // after the login. The new model is not opened, so the walk finds groups only, and the
        // device lookups for 5, 7 and 8 have to return null.
        CUserDeviceModel::ReleaseInstance();
        CDataCenter::ReleaseInstance();
        QVERIFY(StoreFixture::LogIn(m_dir->path()));
        model = CUserDeviceModel::GetInstance();
        data = CDataCenter::GetInstance();
    }
    QHash<long, QStandardItem*> groups;
    QHash<long, QStandardItem*> devices;
    QStringList twice;
    for (int row = 0; row < model->rowCount(); ++row)
        Walk(model->item(row), groups, devices, twice);
    QVERIFY2(twice.isEmpty(), qPrintable(twice.join(QLatin1Char(' '))));
    // Adds the ids the walk found, so that an item with an unexpected id is looked up as well.
    // Repeated ids do no harm.
    probes << groups.keys() << devices.keys();
    for (long id : std::as_const(probes))
    {
        QCOMPARE(model->FindGroupItem(model->Root(), id), groups.value(id));
        QCOMPARE(model->FindAnyDeviceItem(id), devices.value(id));
        // Stays -1 for an id the store does not know; no group has that id, so the expected item
        // is null.
        long group = -1;
        if (DEVICE_INFO* dev = data->GetDevice(static_cast<qint32>(id)))
        {
            group = dev->OrgID;
            dev->Release();
        }
        QStandardItem* device = devices.value(id);
        // The device is expected only if it hangs directly under the item of the group the store
        // gives. After "group deleted", device 8 has group 6 in the store but no item, so null is
        // right. The test of parent() keeps a null parent from matching a group that is missing
        // from the map.
        QCOMPARE(model->FindDeviceItem(id, group),
                 device && device->parent() && device->parent() == groups.value(group) ? device : nullptr);
    }
}

// Only the groups are made with the model; a view opening a group makes its devices, and shows the
// group's expand mark before.
void tst_CUserDeviceModel::aViewOpeningAGroupMakesItsDevices()
{
    CUserDeviceModel* model = CUserDeviceModel::GetInstance();
    QVERIFY(model->FindGroupItem(model->Root(), 6));
    // Before a view opens a group the lookups give null for its devices, although group 6 already
    // has its item.
    QVERIFY(!model->FindAnyDeviceItem(5));
    QVERIFY(!model->FindAnyDeviceItem(8));
    QTreeView view;
    view.setModel(model);
    view.resize(300, 400);
    view.show();
    const QModelIndex root = model->index(0, 0);
    view.expand(root);
    const QModelIndex area = model->index(0, 0, root);
    QCOMPARE(area.data().toString(), QStringLiteral("Area A"));
    QVERIFY(model->hasChildren(area));
    QCOMPARE(model->rowCount(area), 1); // the sub-group only
    // Opening Area A makes devices 5 and 7 only. Gate C appears below Wing B because groups exist
    // from the start, but without its camera.
    view.expand(area);
    QCOMPARE(Shape(model->itemFromIndex(area)),
             (QStringList{QStringLiteral("Area A"), QStringLiteral("  Wing B"), QStringLiteral("    Gate C"),
                          QStringLiteral("  Hall recorder"), QStringLiteral("  10.0.0.7")}));
    QVERIFY(model->FindDeviceItem(5, 2));
    const QModelIndex gate = model->itemFromIndex(model->index(0, 0, area))->child(0)->index();
    QCOMPARE(gate.data().toString(), QStringLiteral("Gate C"));
    // The expand mark cannot depend on rowCount(), which is 0 here: hasChildren() has to count the
    // devices still to be made, or the view could never open Gate C.
    QVERIFY(model->hasChildren(gate));
    QCOMPARE(model->rowCount(gate), 0);
    QVERIFY(!model->FindAnyDeviceItem(8));
    view.expandAll();
    QCOMPARE(model->rowCount(gate), 1);
    QVERIFY(model->FindDeviceItem(8, 6));
}

namespace
{
// Changes the main window signals, each to the store and then to the model.
enum Change
{
    AddToGroupNotOpened,  // a device into Gate C
    AddWithNewGroup,      // a device into Empty D, which is not in the tree
    DeleteDevice,         // 7, beside another device
    DeleteLastOfChain,    // 8, the only device of Gate C under Wing B
    RenameDevices,        // 5 renamed, 7 readdressed
    MoveDevice,           // 8 to Area A
    MoveToNewGroupAndOn,  // 5 to Empty D, then 7 after it
    MoveToGroupNotOpened, // 5 to Gate C
    RenameGroup,          // Wing B
    DeleteGroup,          // Wing B
    DeleteRootGroup,
};

// Returns false if the store refused an edit or the value has no case, which the caller turns into
// a test failure. The slots are called even after a refused edit.
bool Apply(int change, CUserDeviceModel* model)
{
    using namespace StoreEdits;
    const auto added = [model](qint32 id)
    {
        model->slot_AddDevice(id);
        return id > 0;
    };
    // The edit is written as the argument at the call, so the store has already changed when the
    // slot runs. In updated(8, Move(8, 2)), Move() finishes first and the slot then reads group 2.
    const auto updated = [model](qint32 id, bool edited)
    {
        model->slot_UpDateDevice(id);
        return edited;
    };
    // Edits the store itself, before the slot. The group passed on is fixed by the change: in the
    // row "one after another", device 7 has moved to group 5 by then, yet the slot is given 2, the
    // same for both models.
    const auto removed = [model](qint32 id, qint32 group)
    {
        const bool done = Remove(id);
        model->slot_DelDevice(id, group);
        return done;
    };
    switch (change)
    {
    case AddToGroupNotOpened:
        return added(Add(6, "10.0.1.6"));
    case AddWithNewGroup:
        return added(Add(5, "10.0.1.5"));
    case DeleteDevice:
        return removed(7, 2);
    case DeleteLastOfChain:
        return removed(8, 6);
    case RenameDevices:
        return updated(5, Rename(5, "Front")) &&
               updated(7, Edit(7, [](DEVICE_INFO& d) { qstrncpy(d.Adress, "10.0.2.7", sizeof d.Adress); }));
    case MoveDevice:
        return updated(8, Move(8, 2));
    case MoveToNewGroupAndOn:
        // Device 5 brings Empty D into the tree, and device 7 then joins a group that is there but
        // not opened. The second move is skipped if the first fails.
        return updated(5, Move(5, 5)) && updated(7, Move(7, 5));
    case MoveToGroupNotOpened:
        return updated(5, Move(5, 6));
    case RenameGroup:
    {
        CDataCenter* data = CDataCenter::GetInstance();
        GroupInfo group;
        if (data->GetGroup(4, group) != 0)
            return false;
        CopyTextField(group.Name, sizeof group.Name, QStringLiteral("Wing B2"));
        data->UpdateGroup(group);
        model->slot_UpDateGroup(4);
        return true;
    }
    // Only the slot is called, here and for the root group, so the store keeps the groups. A
    // device added to group 6 afterwards therefore has to bring back the chain from Wing B to Gate
    // C.
    case DeleteGroup:
        model->slot_DelGroup(4);
        return true;
    case DeleteRootGroup:
        model->slot_DelGroup(0);
        return true;
    }
    return false;
}

// Ticks the device as the page does for a device of the user's list: its item, or the state its
// item is to start with.
void Tick(CUserDeviceModel* model, long id)
{
    if (QStandardItem* item = model->FindDeviceItem(id, 0))
        item->setCheckState(Qt::Checked);
    else if (model->IsDeviceToMake(id, 0))
        model->SetCheckStateToMake(id, Qt::Checked);
}
} // namespace

void tst_CUserDeviceModel::itemsMadeLaterMatchItemsMadeAtOnce_data()
{
    QTest::addColumn<QList<int>>("changes");
    QTest::newRow("built") << QList<int>{};
    QTest::newRow("device added to a group not opened") << QList<int>{AddToGroupNotOpened};
    QTest::newRow("device added with a new group") << QList<int>{AddWithNewGroup};
    QTest::newRow("device deleted") << QList<int>{DeleteDevice};
    QTest::newRow("last device of a chain deleted") << QList<int>{DeleteLastOfChain};
    QTest::newRow("devices renamed") << QList<int>{RenameDevices};
    QTest::newRow("device moved") << QList<int>{MoveDevice};
    QTest::newRow("devices moved to a new group") << QList<int>{MoveToNewGroupAndOn};
    QTest::newRow("device moved to a group not opened") << QList<int>{MoveToGroupNotOpened};
    QTest::newRow("group renamed") << QList<int>{RenameGroup};
    QTest::newRow("group deleted, device added into it again")
        << QList<int>{DeleteGroup, AddToGroupNotOpened};
    QTest::newRow("root group deleted, devices added")
        << QList<int>{DeleteRootGroup, AddToGroupNotOpened, AddWithNewGroup};
    // The order matters: the device added to Gate C first keeps Wing B in the tree when device 8
    // moves out, so that RenameGroup still has an item to rename.
    QTest::newRow("one after another")
        << QList<int>{AddToGroupNotOpened, RenameDevices, MoveDevice,  AddWithNewGroup,
                      MoveToNewGroupAndOn, DeleteDevice,  RenameGroup, DeleteLastOfChain};
}

// The same store and the same changes give the same items, texts, nodes and check states whether
// every group was opened before the changes or after them. The checks are those of a user's list
// given while the groups were not opened.
void tst_CUserDeviceModel::itemsMadeLaterMatchItemsMadeAtOnce()
{
    QFETCH(QList<int>, changes);
    QStringList dumps[2];
    for (const bool atOnce : {true, false})
    {
        // Each pass starts from its own fresh store; otherwise the second would begin with the
        // changes of the first, and the dumps would differ for that reason alone. The singletons
        // are released before reset() deletes the directory they came from.
        CUserDeviceModel::ReleaseInstance();
        CDataCenter::ReleaseInstance();
        m_dir.reset(new QTemporaryDir);
        QVERIFY(LoadStore(*m_dir));
        CUserDeviceModel* model = atOnce ? Opened() : CUserDeviceModel::GetInstance();
        // Makes sure the two passes really differ: device 8 has an item at this point only if the
        // tree was opened first.
        QCOMPARE(bool(model->FindAnyDeviceItem(8)), atOnce);
        // Ticked before the changes, so that a check has to survive a rename or a move, both on a
        // real item and as a state kept for an item not yet made.
        Tick(model, 5);
        Tick(model, 8);
        for (int change : std::as_const(changes))
            QVERIFY2(Apply(change, model), qPrintable(QString::number(change)));
        // Needed in the first pass too: changes such as AddWithNewGroup bring in groups that were
        // not there when Opened() ran.
        OpenAll(model, model->invisibleRootItem());
        dumps[atOnce ? 0 : 1] = ItemDump(model->invisibleRootItem());
    }
    QCOMPARE(dumps[1], dumps[0]);
}

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// after it.
QTEST_MAIN(tst_CUserDeviceModel)
#include "tst_CUserDeviceModel.moc"
