// The searchable device tree (filter and node drops) and the drag tree widget.

#include "CMyFilterProxyModel.h"
#include "CMyFilterTreeView.h"
#include "KitTest.h"
#include "MyMimeData.h"
#include "QMyTreeWidget.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeWidget>
#include <memory>

using namespace KitTest;

namespace
{
// The first field of a device-tree node record is its kind.
struct Node
{
    // Tree uses 0 for the group, 1 for a device and 2 for a channel.
    qint32 kind;
    // The count of records made earlier in the same tree: the group gets 0, the first device 1,
    // its channel 2 and the second device 3.
    qint32 id;
};

// Stores the record's address as a number under NodeRole. The item does not own the record, so the
// record must outlive it; without a record the role stays unset.
QStandardItem* nodeItem(const QString& text, Node* node)
{
    auto* item = new QStandardItem(text);
    if (node)
        item->setData(QVariant::fromValue<qulonglong>(reinterpret_cast<quintptr>(node)),
                      CMyFilterProxyModel::NodeRole);
    return item;
}

// A group holding the devices, each device with one channel.
struct Tree
{
    // The items hold raw addresses, so each record is allocated on its own and stays put when the
    // vector grows. Being declared before the model, the records are also destroyed after it.
    std::vector<std::unique_ptr<Node>> nodes;
    QStandardItemModel model;
    // Owned by the model once it has been appended; this is only a shortcut to it.
    QStandardItem* group = nullptr;

    Node* node(qint32 kind)
    {
        nodes.push_back(std::make_unique<Node>(Node{kind, int(nodes.size())}));
        return nodes.back().get();
    }
    // For "A" and "B" this gives one top row with two devices at rows 0 and 1, each with a single
    // channel below it.
    explicit Tree(const QStringList& devices)
    {
        group = nodeItem("Area", node(0));
        model.appendRow(group);
        for (const QString& name : devices)
        {
            QStandardItem* device = nodeItem(name, node(1));
            device->appendRow(nodeItem(name + " ch1", node(2)));
            group->appendRow(device);
        }
    }
};

// Reads the names through the view's own model, so only rows that pass the filter are listed, from
// top to bottom. An empty model would give an empty list too, which is why filter() checks the
// group separately.
QStringList visibleDevices(CMyFilterTreeView& view)
{
    QStringList out;
    const QModelIndex group = view.model()->index(0, 0);
    for (int r = 0; r < view.model()->rowCount(group); ++r)
        out << view.model()->index(r, 0, group).data().toString();
    return out;
}

// A model that makes a row's children itself, when a view fetches them.
class FetchingModel : public QStandardItemModel
{
public:
    // One flag serves the whole model: after the first fetch no row offers to fetch again.
    bool fetched = false;
    // Until the fetch, a valid row claims to have children although none exist, so that a view
    // lets it be expanded. The invalid root index is left to the base class, which counts the real
    // top rows.
    bool hasChildren(const QModelIndex& parent) const override
    {
        return parent.isValid() && !fetched ? true : QStandardItemModel::hasChildren(parent);
    }
    bool canFetchMore(const QModelIndex& parent) const override { return parent.isValid() && !fetched; }
    void fetchMore(const QModelIndex& parent) override
    {
        // Set before the row is appended, so that a view reacting to the insertion does not find
        // more to fetch and ask again.
        fetched = true;
        itemFromIndex(parent)->appendRow(new QStandardItem("Area ch1"));
    }
};

// Replaces the drag itself with a counter, so the test can tell whether a mouse move starts one
// without a real drag running.
class CountingTree : public QMyTreeWidget
{
public:
    int drags = 0;
    void performDrag() override { ++drags; }
};
} // namespace

// The filter tree tests build a source model, put it behind a CMyFilterTreeView and read the rows
// back through the view's model, which is its filter proxy. Node records travel as addresses
// stored in item data, and drops are judged by the addresses that sig_NodeDrag reports. The drag
// tree tests check what a dragged item carries, which sources are accepted and how far the mouse
// must move. Column widths and child requests may be settled later than the call that causes them,
// so those tests wait for them.
class tst_Trees : public QObject
{
    Q_OBJECT
private slots:
    void filter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("visible");
        const QStringList all{"Cam.1", "cam11", "Lobby"};
        QTest::newRow("empty text") << "" << all;
        // Read as a pattern, the dot would match "cam11" as well; only "Cam.1" may stay, so it has
        // to be taken literally.
        QTest::newRow("dot matches a dot only") << "cam.1" << QStringList{"Cam.1"};
        QTest::newRow("case-insensitive") << "LOB" << QStringList{"Lobby"};
        QTest::newRow("no match") << "yard" << QStringList{};
        // A lone bracket is no valid regular expression and occurs in none of the names, so
        // nothing may match.
        QTest::newRow("invalid expression") << "[" << QStringList{};
    }

    void filter()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, visible);
        Tree tree({"Cam.1", "cam11", "Lobby"});
        CMyFilterTreeView view;
        view.setModel(&tree.model);
        // The view puts its proxy in front of the model it is given. Indexes for the view must
        // therefore come from view.model(), not from the tree's own model.
        QCOMPARE(view.model(), view.proxy());
        view.show();
        view.searchEdit()->setText(text);
        QCOMPARE(view.model()->rowCount(), 1); // the group always stays
        QCOMPARE(visibleDevices(view), visible);
        if (!text.isEmpty()) // a search opens the groups
            QVERIFY(view.isExpanded(view.model()->index(0, 0)));
    }

    void channelsStayButGoWithTheirDevice()
    {
        Tree tree({"Lobby"});
        CMyFilterTreeView view;
        view.setModel(&tree.model);
        const QModelIndex group = view.model()->index(0, 0);
        QCOMPARE(view.model()->rowCount(view.model()->index(0, 0, group)), 1);
        // Calls the filter step directly, without the search field. The device fails the pattern
        // and takes its channel with it.
        view.patternChanged("nothing");
        QCOMPARE(view.model()->rowCount(group), 0);
    }

    // A row whose children are still to be made shows its expand mark through the filter, and
    // expanding it asks for them; a model that fetches its own rows is left to do so.
    void rowsWithChildrenToMakeAskForThemOnExpanding()
    {
        // Both records are declared before the tree widget, so they outlive the items that hold
        // their addresses.
        Node groupNode{0, 0};
        Node deviceNode{1, 1};
        QTreeWidget store;
        auto* group = new QTreeWidgetItem(QStringList{"Area"});
        group->setData(0, CMyFilterProxyModel::NodeRole,
                       QVariant::fromValue<qulonglong>(reinterpret_cast<quintptr>(&groupNode)));
        // Passing the group as parent appends the item to it, so Lobby becomes row 0 and Gate row
        // 1.
        auto* device = new QTreeWidgetItem(group, QStringList{"Lobby"});
        device->setData(0, CMyFilterProxyModel::NodeRole,
                        QVariant::fromValue<qulonglong>(reinterpret_cast<quintptr>(&deviceNode)));
        new QTreeWidgetItem(group, QStringList{"Gate"}); // no children, none to make
        store.addTopLevelItem(group);
        // The device has no child items yet, and this role alone must make it look expandable.
        device->setData(0, CMyFilterProxyModel::ChildrenToMakeRole, true);

        CMyFilterTreeView view;
        view.setModel(store.model());
        QSignalSpy wanted(view.proxy(), &CMyFilterProxyModel::childrenWanted);
        connect(view.proxy(), &CMyFilterProxyModel::childrenWanted, this,
                [&](const QModelIndex& source)
                {
                    // Accepts only an index of the source model. With a proxy index no child would
                    // be made, and the row count checked further down would stay 0.
                    if (source.model() != store.model())
                        return;
                    QTreeWidgetItem* item = store.itemFromIndex(source);
                    // The child goes in before the role is cleared, so at no point does the row
                    // look as if it had no children.
                    item->addChild(new QTreeWidgetItem(QStringList{"Lobby ch1"}));
                    item->setData(0, CMyFilterProxyModel::ChildrenToMakeRole, false);
                });
        view.show();
        const QModelIndex groupIndex = view.model()->index(0, 0);
        view.expand(groupIndex);
        const QModelIndex deviceIndex = view.model()->index(0, 0, groupIndex);
        const QModelIndex gateIndex = view.model()->index(1, 0, groupIndex);
        QVERIFY(view.model()->hasChildren(deviceIndex));
        QVERIFY(!view.model()->hasChildren(gateIndex));
        QVERIFY(!view.model()->canFetchMore(gateIndex));
        // Drawing the expand mark and asking whether a row has children must not yet request them;
        // only expanding the row does.
        QCOMPARE(wanted.size(), 0);

        view.expand(deviceIndex);
        // The request may follow the expansion with a delay, so the test waits for it.
        QTRY_COMPARE_WITH_TIMEOUT(wanted.size(), 1, 5000);
        // The signal carries the index in the source model: row 0 below top row 0.
        QCOMPARE(wanted.at(0).at(0).value<QModelIndex>(),
                 store.model()->index(0, 0, store.model()->index(0, 0)));
        QCOMPARE(view.model()->rowCount(deviceIndex), 1);
        QVERIFY(!view.model()->canFetchMore(deviceIndex));
        // Gate has nothing to make, so expanding it must not add a second request.
        view.expand(gateIndex);
        QCOMPARE(wanted.size(), 1);

        // A model that fetches its own rows is left to do so.
        FetchingModel fetching;
        fetching.appendRow(new QStandardItem("Area"));
        // The same view now gets another source, and the count of requests must stay at 1 while
        // the model's own fetchMore does the work.
        view.setModel(&fetching);
        view.expand(view.model()->index(0, 0));
        QTRY_VERIFY_WITH_TIMEOUT(fetching.fetched, 5000);
        QCOMPARE(view.model()->rowCount(view.model()->index(0, 0)), 1);
        QCOMPARE(wanted.size(), 1);
    }

    // The column is as wide as the rows shown need: it follows a name that grows, and a closed
    // group's rows count only once the group is opened.
    void columnFitsTheRowsItShows()
    {
        Tree tree({"Lobby"});
        CMyFilterTreeView view;
        view.setModel(&tree.model);
        view.FitColumnToContents();
        view.resize(200, 300);
        view.show();
        QHeaderView* header = view.header();
        // QTreeView makes sizeHintForColumn protected while QAbstractItemView has it public, hence
        // the call through the base class.
        const auto needed = [&view] { return static_cast<QAbstractItemView&>(view).sizeHintForColumn(0); };
        const QModelIndex group = view.model()->index(0, 0);
        QTRY_COMPARE_WITH_TIMEOUT(header->sectionSize(0), needed(), 5000);
        // Only the group's row is shown at this point, so this is the width that "Area" needs.
        const int closed = header->sectionSize(0);

        QStandardItem* device = tree.group->child(0);
        device->setText(QStringLiteral("Front entrance camera, east 12, by the loading bay"));
        // Something that must not happen cannot be waited for, so the test gives a late width
        // change 50 milliseconds to show up.
        QTest::qWait(50);
        QCOMPARE(header->sectionSize(0), closed); // not shown

        view.expand(group);
        // Waits for the column to grow first and only then compares the exact width, because the
        // update need not come at once.
        QTRY_VERIFY_WITH_TIMEOUT(header->sectionSize(0) > closed, 5000);
        QCOMPARE(header->sectionSize(0), needed());
        const int open = header->sectionSize(0);
        device->setText(QStringLiteral("Front entrance camera, east 12, by the loading bay and the car park"));
        QTRY_VERIFY_WITH_TIMEOUT(header->sectionSize(0) > open, 5000);
        QCOMPARE(header->sectionSize(0), needed());

        // Closing the group takes the long name out of view, so the column must shrink back to its
        // first width.
        view.collapse(group);
        QTRY_COMPARE_WITH_TIMEOUT(header->sectionSize(0), closed, 5000);
    }

    void clickSignals()
    {
        Tree tree({"Lobby", "Gate"});
        CMyFilterTreeView view;
        view.setModel(&tree.model);
        view.resize(300, 300);
        view.show();
        // Rows inside a closed group have no rectangle, so the group must be open before the
        // device's position is read.
        view.expandAll();
        const QModelIndex device = view.model()->index(1, 0, view.model()->index(0, 0));
        // visualRect gives viewport coordinates, which is why the mouse events go to the viewport
        // and not to the view.
        const QPoint at = view.visualRect(device).center();
        QSignalSpy left(&view, &CMyFilterTreeView::leftClicked);
        QSignalSpy right(&view, &CMyFilterTreeView::rightClicked);
        press(view.viewport(), at);
        release(view.viewport(), at);
        QCOMPARE(left.count(), 1);
        QCOMPARE(left.at(0).at(0).value<QModelIndex>(), device);
        press(view.viewport(), at, Qt::RightButton);
        // The right button reports on the press already; no release is sent before this check.
        QCOMPARE(right.count(), 1);
        QCOMPARE(right.at(0).at(0).value<QModelIndex>(), device);
        press(view.viewport(), QPoint(250, 280)); // empty space
        QCOMPARE(left.count(), 1);
        view.SetExpandOnDoubleClick(false);
        QVERIFY(!view.expandsOnDoubleClick());
    }

    void drops_data()
    {
        QTest::addColumn<QList<int>>("dragged"); // device rows; -1 a cell without node
        QTest::addColumn<bool>("onItem");
        QTest::addColumn<bool>("stale");
        QTest::addColumn<int>("emitted");
        QTest::newRow("one device onto a device") << QList<int>{0} << true << false << 1;
        QTest::newRow("onto empty space") << QList<int>{0} << false << false << 1;
        // The second cell carries no node and stops the reading, so the third is never reached: of
        // 0, -1, 1 only the first is reported.
        QTest::newRow("second record without node ends reading")
            << QList<int>{0, -1, 1} << true << false << 1;
        QTest::newRow("two devices") << QList<int>{0, 1} << true << false << 2;
        QTest::newRow("node gone since the drag began") << QList<int>{0} << true << true << 0;
    }

    void drops()
    {
        QFETCH(QList<int>, dragged);
        QFETCH(bool, onItem);
        QFETCH(bool, stale);
        QFETCH(int, emitted);
        Tree source({"A", "B"});
        // This becomes row 2 below the group, after A and B, and is the cell without a node that
        // -1 stands for.
        source.group->appendRow(new QStandardItem("plain"));
        CMyFilterTreeView sourceView;
        sourceView.setModel(&source.model);
        Tree target({"T"});
        CMyFilterTreeView view;
        view.setModel(&target.model);
        view.resize(300, 300);
        view.show();

        QModelIndexList cells;
        for (int r : dragged)
            cells << source.model.index(r < 0 ? 2 : r, 0, source.group->index());
        // The model hands over a new object that the caller has to delete.
        std::unique_ptr<QMimeData> data(source.model.mimeData(cells));
        // Read before the row may be removed, since its index is no longer usable afterwards.
        const quintptr first = cells.first().data(CMyFilterProxyModel::NodeRole).toULongLong();
        // Only the tree row goes. The record still lives in source.nodes, but no row of the source
        // carries its address any more.
        if (stale)
            source.group->removeRow(0);

        QList<QPair<void*, void*>> got;
        connect(&view, &CMyFilterTreeView::sig_NodeDrag, this, [&](void* s, void* t) { got.append({s, t}); });
        const QModelIndex over = view.model()->index(0, 0);
        // The view is not expanded, so its only row is the group at the top, and the other point
        // lies in the empty space below.
        const QPoint pos = onItem ? view.visualRect(over).center() : QPoint(200, 250);
        // The drop counts as handled even if no node is left to report, as in the stale case,
        // where nothing is emitted.
        QVERIFY(view.dropNodes(data.get(), &sourceView, pos));
        QCOMPARE(got.size(), emitted);
        if (emitted > 0)
        {
            QCOMPARE(reinterpret_cast<quintptr>(got.first().first), first);
            // A drop on a row reports that row's node as the target; a drop on empty space reports
            // null.
            void* expectedTarget = onItem ? reinterpret_cast<void*>(quintptr(
                                                over.data(CMyFilterProxyModel::NodeRole).toULongLong()))
                                          : nullptr;
            QCOMPARE(got.first().second, expectedTarget);
        }
    }

    void dropsFromOutsideAreRefused()
    {
        Tree source({"A"});
        std::unique_ptr<QMimeData> data(
            source.model.mimeData({source.model.index(0, 0, source.group->index())}));
        CMyFilterTreeView view;
        // Data and model are the same in the first two calls, so only the missing or unsuitable
        // source can cause the refusal.
        view.setModel(&source.model);
        QSignalSpy spy(&view, &CMyFilterTreeView::sig_NodeDrag);
        QWidget notAView;
        QVERIFY(!view.dropNodes(data.get(), nullptr, QPoint(5, 5)));
        QVERIFY(!view.dropNodes(data.get(), &notAView, QPoint(5, 5)));
        QMimeData other;
        other.setText("x");
        QVERIFY(!view.dropNodes(&other, &view, QPoint(5, 5)));

        // A real drop event from another program carries no source.
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        // Cleared first, so that an accepted event afterwards could only be the work of the view.
        drop.setAccepted(false);
        QApplication::sendEvent(view.viewport(), &drop);
        QVERIFY(!drop.isAccepted());
        QCOMPARE(spy.count(), 0);
    }

    void dragTreeData()
    {
        QMyTreeWidget tree;
        QVERIFY(tree.acceptDrops());
        // Without a current item there is nothing to carry, so no data object is made.
        QCOMPARE(tree.dragData(), nullptr);
        tree.performDrag(); // no current item: nothing
        auto* item = new QTreeWidgetItem(&tree, {"Cam"});
        int payload = 0;
        // The drag tree takes its pointer from WhatsThisRole, not from the NodeRole used by the
        // filter tree. Only the address matters here, so a local int will do.
        item->setData(0, Qt::WhatsThisRole,
                      QVariant::fromValue<qulonglong>(reinterpret_cast<quintptr>(&payload)));
        tree.setCurrentItem(item);
        // The caller owns the returned object and must delete it.
        std::unique_ptr<MyMimeData> data(tree.dragData());
        QVERIFY(data);
        QCOMPARE(data->Pointer(), static_cast<void*>(&payload));
        QCOMPARE(data->text(), QString("sssss"));
        QVERIFY(data->hasFormat("mydata"));
        QVERIFY(data->hasFormat("text/plain"));
        QVERIFY(!data->hasFormat("image/png"));
    }

    void dragTreeAcceptsOnlyOtherTrees()
    {
        QMyTreeWidget a;
        QMyTreeWidget b;
        QTreeWidget plain;
        // A tree refuses its own drags, and a plain QTreeWidget is refused as well: the source has
        // to be another QMyTreeWidget.
        QVERIFY(!a.acceptsDragFrom(&a));
        QVERIFY(a.acceptsDragFrom(&b));
        QVERIFY(!a.acceptsDragFrom(&plain));
        QVERIFY(!a.acceptsDragFrom(nullptr));
    }

    void dragTreeStartsOnlyPastTheDistance_data()
    {
        QTest::addColumn<int>("dx");
        QTest::addColumn<bool>("starts");
        // The distance is a platform setting, so the cases are built around it. With a distance of
        // 10, a move of 9 starts nothing and a move of 10 starts a drag.
        const int d = QApplication::startDragDistance();
        QTest::newRow("short move") << d - 1 << false;
        QTest::newRow("at the distance") << d << true;
    }

    void dragTreeStartsOnlyPastTheDistance()
    {
        QFETCH(int, dx);
        QFETCH(bool, starts);
        CountingTree tree;
        tree.resize(200, 200);
        new QTreeWidgetItem(&tree, {"Cam"});
        tree.show();
        QSignalSpy right(&tree, &QMyTreeWidget::RclickDeviceTree);
        const QPoint at = tree.visualItemRect(tree.topLevelItem(0)).center();
        press(tree.viewport(), at);
        mouse(tree.viewport(), QEvent::MouseMove, at + QPoint(dx, 0), Qt::NoButton, Qt::LeftButton);
        QCOMPARE(tree.drags, starts ? 1 : 0);
        // Ends the left-button gesture, so the right press that follows begins with no button
        // held.
        release(tree.viewport(), at + QPoint(dx, 0));
        press(tree.viewport(), at, Qt::RightButton);
        QCOMPARE(right.count(), 1);
        // The signal hands over the item under the mouse, here the only one in the tree.
        QCOMPARE(right.at(0).at(0).value<QTreeWidgetItem*>(), tree.topLevelItem(0));
    }
};

QTEST_MAIN(tst_Trees)
#include "tst_Trees.moc"
