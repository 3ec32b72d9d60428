// The device-group tree: what it shows of the store, the menu on the button and on a right
// press, adding, renaming and deleting with their messages and signals, names that do not fit,
// and renames made elsewhere. Also the group name box itself.
#include "DevManageTestEnv.h"

#include "core/CInitLanguage.h"
#include "tests/common/GroupChain.h"
#include "ui/devmanage/CGroupAddDialog.h"
#include "ui/devmanage/CGroupManagerWidget.h"
#include "ui/sitetree/TreeItemNode.h"
#include "widgets/CPictureButton.h"
#include "widgets/QMyTreeWidget.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

using namespace DevManageTest;

namespace
{
// "Root(Area A(Sub A1(Deep A) Deep video) Area B)".
QString Shape(const QTreeWidgetItem* item)
{
    // An empty tree has no top-level item, so topLevelItem(0) gives null and the shape is an empty
    // string.
    if (!item)
    {
        return QString();
    }
    QStringList children;
    for (int i = 0; i < item->childCount(); ++i)
    {
        children << Shape(item->child(i));
    }
    // A leaf is its bare name; a parent wraps its children's shapes in brackets, joined by spaces.
    // Sub A1 with the child Deep A gives "Sub A1(Deep A)", which then goes into Area A's brackets.
    return children.isEmpty() ? item->text(0)
                              : QStringLiteral("%1(%2)").arg(item->text(0), children.join(QLatin1Char(' ')));
}

// Renders the first top-level item only. A test that cares about further top-level items has to
// check their count itself.
QString TreeShape(const CGroupManagerWidget& tree)
{
    return Shape(tree.m_groupTree->topLevelItem(0));
}

void PressItem(CGroupManagerWidget& tree, int groupId, Qt::MouseButton button = Qt::LeftButton)
{
    // Item rectangles and mouse events need a laid-out, exposed widget, so the first press shows
    // the tree. A failing QVERIFY in here leaves this helper, not the calling test, though the
    // test is still marked as failed.
    if (!tree.isVisible())
    {
        tree.resize(300, 500);
        tree.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tree));
    }
    QTreeWidgetItem* item = tree.FindGroupItem(groupId);
    QVERIFY(item);
    // The tree starts collapsed, and an item inside a collapsed branch has an empty rectangle. For
    // group 4 this opens Area A and then Root.
    for (QTreeWidgetItem* up = item->parent(); up; up = up->parent())
    {
        up->setExpanded(true);
    }
    // Scrolling must come before the rectangle is read, because visualItemRect gives viewport
    // coordinates that move with the scroll position. For the same reason the mouse events go to
    // the viewport.
    tree.m_groupTree->scrollToItem(item);
    const QRect rect = tree.m_groupTree->visualItemRect(item);
    QVERIFY(!rect.isEmpty());
    QTest::mousePress(tree.m_groupTree->viewport(), button, Qt::NoModifier, rect.center());
    QTest::mouseRelease(tree.m_groupTree->viewport(), button, Qt::NoModifier, rect.center());
}

// The item a walk finds: breadth first from the top-level items, the first one of the group.
QTreeWidgetItem* WalkToGroup(const CGroupManagerWidget& tree, int groupId)
{
    QList<QTreeWidgetItem*> pending;
    for (int i = 0; i < tree.m_groupTree->topLevelItemCount(); ++i)
    {
        pending << tree.m_groupTree->topLevelItem(i);
    }
    while (!pending.isEmpty())
    {
        // Taking from the front while children are appended at the back gives the breadth-first
        // order. The walk reads nothing but the items themselves, so it can serve as the yardstick
        // for FindGroupItem, including null for a group that is not there.
        QTreeWidgetItem* item = pending.takeFirst();
        if (NodeOf(item)->ID == groupId)
        {
            return item;
        }
        for (int i = 0; i < item->childCount(); ++i)
        {
            pending << item->child(i);
        }
    }
    return nullptr;
}

// What happens to the group tree.
enum GroupChange
{
    AddBelowSubA1,     // a new group below group 4
    DeleteAreaA,       // group 2 with the groups below it
    DeleteRoot,        // everything below the root item
    RenameHere,        // group 4 from the menu
    RenameElsewhere,   // group 5 through the main window
    RebuildAfterLogIn, // the tree made again after a log-out and a log-in
};
} // namespace

// The tests press real items and click the real button, while hooks answer the menu and the name
// box. What happened, and in which order, collects in m_events and in the fixture's m_asked.
// Results are then checked in three places: the tree's items, the store, and the signals of the
// main window.
class tst_CGroupManagerWidget : public QObject, protected PageFixture
{
    Q_OBJECT

private:
    // One journal shared by the menu hook, the name-box hook and any signal a test connects, so a
    // single comparison also proves their order.
    QStringList m_events;
    // The data value of the menu action to pick. 0 matches none of the menu's ids, so the menu
    // then closes without a choice.
    int m_menuChoice = 0;
    QString m_name;
    bool m_nameAccepted = true;

    // The menu answers with the action of m_menuChoice; the name box with m_name.
    void AnswerMenusAndNames()
    {
        // The ids are logged before one is picked, so a menu that opens leaves its trace even when
        // nothing is chosen. With ids 320, 319 and 321 the entry reads "menu 320,319,321".
        UiSeams::SetMenuHook(
            [this](QMenu* menu) -> QAction*
            {
                QStringList ids;
                for (QAction* action : menu->actions())
                {
                    ids << QString::number(action->data().toInt());
                }
                m_events << QStringLiteral("menu ") + ids.join(QLatin1Char(','));
                for (QAction* action : menu->actions())
                {
                    if (action->data().toInt() == m_menuChoice)
                    {
                        return action;
                    }
                }
                // A null action is what QMenu::exec returns when the user dismisses the menu.
                return nullptr;
            });
        // Runs in place of the dialog's own loop and goes through the box's button slots, so the
        // box's own code decides the result and the name. A dialog of another type gets 0, the
        // value of QDialog::Rejected.
        UiSeams::SetExecHook(
            [this](QDialog* dialog)
            {
                auto* box = qobject_cast<CGroupAddDialog*>(dialog);
                if (!box)
                {
                    return 0;
                }
                // Logged before the text is replaced, so the entry shows what the box opened with.
                m_events << QStringLiteral("name box ") + box->m_edGroupName->text();
                if (!m_nameAccepted)
                {
                    box->slot_btnCancel();
                    return box->result();
                }
                box->m_edGroupName->setText(m_name);
                box->slot_btnOk();
                return box->result();
            });
    }

    void Choose(CGroupManagerWidget& tree, int action, const QString& name = QString())
    {
        // Both answers must be set before the click, because the menu and the name box run inside
        // it.
        m_menuChoice = action;
        m_name = name;
        tree.m_btnAdd->click();
    }

private slots:
    void init()
    {
        QVERIFY(SetUpPage());
        // The same test object serves all tests in turn, so the answers and the journal of the
        // previous one have to be cleared. The name needs no reset, as Choose sets it on each
        // call.
        m_events.clear();
        m_menuChoice = 0;
        m_nameAccepted = true;
        AnswerMenusAndNames();
    }
    void cleanup() { TearDownPage(); }

    void showsDeviceGroupsButNotTheVideoGroupsBelowTheRoot()
    {
        CGroupManagerWidget tree;
        QCOMPARE(tree.m_groupTree->topLevelItemCount(), 1);
        // Deep video is part of the expected shape although it stands below Area A: groups are
        // left out directly below the root, not at deeper levels.
        QCOMPARE(TreeShape(tree), QStringLiteral("Root(Area A(Sub A1(Deep A) Deep video) Area B)"));
        QTreeWidgetItem* deep = tree.FindGroupItem(6);
        const Tree_Item_Node* node = NodeOf(deep);
        QVERIFY(node);
        QCOMPARE(node->Type, int(NODE_GROUP));
        QCOMPARE(node->ID, 6);
        // A new tree is collapsed and has no current item. PressItem depends on the first point
        // when it expands the parents, and the add and delete actions need a group chosen first.
        QVERIFY(!tree.m_groupTree->topLevelItem(0)->isExpanded());
        QVERIFY(!tree.m_groupTree->currentItem());
    }

    void anEmptyStoreGivesAnEmptyTreeAndMessages()
    {
        // The reset has to be a step of its own. Assigning alone would construct the second window
        // while the first is still alive.
        m_main.reset();
        m_main = std::make_unique<QuietMain>(); // a fresh store without groups
        m_asked.clear();                        // the window misses its user in an empty store
        CGroupManagerWidget tree;
        QCOMPARE(tree.m_groupTree->topLevelItemCount(), 0);
        // With no item to choose, all three actions end in their message. The journal below holds
        // menus and no "name box" entry, which shows that the choice is checked before a name is
        // asked for.
        Choose(tree, CGroupManagerWidget::MENU_ADD_GROUP);
        Choose(tree, CGroupManagerWidget::MENU_EDIT_GROUP);
        Choose(tree, CGroupManagerWidget::MENU_DEL_GROUP);
        QCOMPARE(m_asked,
                 QStringList({"Tip.Please select the father group!", "Tip.Please select the father group!",
                              "Tip.Please select the group to delete!"}));
        QCOMPARE(m_events, QStringList({"menu 320,319,321", "menu 320,319,321", "menu 320,319,321"}));
    }

    void everyPressChoosesTheGroupAndARightPressOpensTheMenuAfter()
    {
        CGroupManagerWidget tree;
        // Taking the focus with its window, the tree makes the root current (listed; not counted).
        tree.resize(300, 500);
        tree.show();
        QVERIFY(QTest::qWaitForWindowActive(&tree));
        // Connected after the window is active, so the selection that comes with the focus stays
        // out of the journal.
        connect(&tree, &CGroupManagerWidget::sig_selOrg, this,
                [this](ulong id) { m_events << QStringLiteral("selOrg %1").arg(id); });
        PressItem(tree, 4);
        // The second press lands on the group that is already current and must still be signalled,
        // so the signal cannot hang on a change of the current item alone.
        PressItem(tree, 4);
        PressItem(tree, 5, Qt::RightButton);
        // The right press chooses the group before the menu opens on it.
        QCOMPARE(m_events.join(QLatin1Char(';')),
                 QStringLiteral("selOrg 4;selOrg 4;selOrg 5;menu 320,319,321"));
        QCOMPARE(NodeOf(tree.m_groupTree->currentItem())->ID, 5);
    }

    void addsAChildGroup_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("new name") << "Porch"
                                  << "";
        // Spaces are not trimmed: two of them make a valid name, unlike the empty text in the next
        // row.
        QTest::newRow("spaces count") << "  "
                                      << "";
        QTest::newRow("empty") << ""
                               << "Tip.Group name should not be empty!";
        // A new name must not be in use by any kind of group, even one the tree does not show.
        // This refusal comes from the adding step, after the name box has been accepted.
        QTest::newRow("a video group's name") << "Entrances"
                                              << "Tip.Add Group error!";
        // These two rows sit on either side of the limit. The letters are plain ASCII, one byte
        // each, so 63 fit and 64 get the message about length.
        QTest::newRow("63 bytes") << QString(63, QLatin1Char('g')) << "";
        QTest::newRow("64 bytes") << QString(64, QLatin1Char('g')) << "Tip.The group name is too long!";
    }
    void addsAChildGroup()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        CGroupManagerWidget tree;
        QSignalSpy added(m_main->get(), &CMainWidget::sig_AddGroupOrg);
        // The pressed group becomes the parent of the new one; the checks on ParentID and on
        // childCount depend on it.
        PressItem(tree, 4);
        Choose(tree, CGroupManagerWidget::MENU_ADD_GROUP, name);
        QCOMPARE(m_events.last(), QStringLiteral("name box ")); // the box opens empty
        QTreeWidgetItem* parent = tree.FindGroupItem(4);
        if (!message.isEmpty())
        {
            // A refused name must leave no trace: one message, no signal, and still the one child,
            // Deep A, below group 4.
            QCOMPARE(m_asked, QStringList({message}));
            QCOMPARE(added.count(), 0);
            QCOMPARE(parent->childCount(), 1);
            return;
        }
        QVERIFY(m_asked.isEmpty());
        QCOMPARE(added.count(), 1);
        // The signal's first argument is the id the new group was given. It ties the three views
        // together, as the store record and the tree node must both carry it.
        const int id = added.first().first().toInt();
        GroupInfo stored;
        QCOMPARE(CDataCenter::GetInstance()->GetGroup(id, stored), 0);
        QCOMPARE(stored.ParentID, 4);
        QCOMPARE(TextOfField(stored.Name, sizeof stored.Name), name);
        QCOMPARE(parent->childCount(), 2);
        // The new item is appended after Deep A, so it stands at index 1.
        QCOMPARE(parent->child(1)->text(0), name);
        QCOMPARE(NodeOf(parent->child(1))->ID, id);
        // Adding leaves the parent current, so a second group could be added beside the first
        // without choosing again.
        QCOMPARE(NodeOf(tree.m_groupTree->currentItem())->ID, 4);
    }

    void renamesEvenToANameInUse()
    {
        CGroupManagerWidget tree;
        QSignalSpy renamed(m_main->get(), &CMainWidget::sig_EditGroupOrg);
        PressItem(tree, 4);
        // Cancelling the box must leave the name alone even though a text was supplied; the hook
        // never puts it into the box.
        m_nameAccepted = false;
        Choose(tree, CGroupManagerWidget::MENU_EDIT_GROUP, QStringLiteral("ignored"));
        QCOMPARE(renamed.count(), 0);
        m_nameAccepted = true;
        Choose(tree, CGroupManagerWidget::MENU_EDIT_GROUP, QString(64, QLatin1Char('x')));
        QCOMPARE(m_asked, QStringList({"Tip.The group name is too long!"}));
        // Group 5 already bears this name. Renaming accepts the duplicate, whereas adding a group
        // refuses a name in use, so the two paths must not share that check.
        Choose(tree, CGroupManagerWidget::MENU_EDIT_GROUP, QStringLiteral("Area B"));
        QCOMPARE(renamed.count(), 1);
        QCOMPARE(renamed.first().first().toInt(), 4);
        GroupInfo stored;
        CDataCenter::GetInstance()->GetGroup(4, stored);
        QCOMPARE(TextOfField(stored.Name, sizeof stored.Name), QStringLiteral("Area B"));
        QCOMPARE(tree.FindGroupItem(4)->text(0), QStringLiteral("Area B"));
    }

    void lookUpsFollowEveryChange_data()
    {
        QTest::addColumn<QList<int>>("changes");
        QTest::newRow("built") << QList<int>{};
        QTest::newRow("group added") << QList<int>{AddBelowSubA1};
        QTest::newRow("group with its subgroups deleted") << QList<int>{DeleteAreaA};
        QTest::newRow("everything below the root deleted") << QList<int>{DeleteRoot};
        QTest::newRow("renamed here") << QList<int>{RenameHere};
        QTest::newRow("renamed elsewhere") << QList<int>{RenameElsewhere};
        QTest::newRow("log-out and log-in") << QList<int>{RebuildAfterLogIn};
        // The combined row ends with a rename after the rebuild, so a look-up that kept hold of
        // items from the first tree would fail here.
        QTest::newRow("added and deleted, then log-out and log-in")
            << QList<int>{AddBelowSubA1, DeleteAreaA, RebuildAfterLogIn, RenameElsewhere};
    }
    void lookUpsFollowEveryChange()
    {
        QFETCH(QList<int>, changes);
        // Held by pointer because one of the changes destroys the tree and makes another. The
        // lambda captures the pointer variable by reference and so works on whichever tree exists
        // when it is called.
        auto tree = std::make_unique<CGroupManagerWidget>();
        auto choose = [&](int groupId, int action, const QString& name = QString())
        {
            tree->m_groupTree->setCurrentItem(tree->FindGroupItem(groupId));
            Choose(*tree, action, name);
        };
        for (int what : std::as_const(changes))
        {
            switch (what)
            {
            case AddBelowSubA1:
                choose(4, CGroupManagerWidget::MENU_ADD_GROUP, QStringLiteral("Porch"));
                // Deep A was there and Porch is added, which makes two. The walk is used instead
                // of FindGroupItem, since the look-up is the thing under test.
                QCOMPARE(WalkToGroup(*tree, 4)->childCount(), 2);
                break;
            case DeleteAreaA:
                choose(2, CGroupManagerWidget::MENU_DEL_GROUP);
                QVERIFY(!WalkToGroup(*tree, 2));
                break;
            case DeleteRoot:
                choose(0, CGroupManagerWidget::MENU_DEL_GROUP);
                break;
            case RenameHere:
                choose(4, CGroupManagerWidget::MENU_EDIT_GROUP, QStringLiteral("Porch"));
                break;
            case RenameElsewhere:
            {
                GroupInfo group;
                QCOMPARE(CDataCenter::GetInstance()->GetGroup(5, group), 0);
                CopyTextField(group.Name, QStringLiteral("Outside"));
                (*m_main)->EditGroup(group);
                break;
            }
            case RebuildAfterLogIn:
                // The old tree goes before the store loads again, so it never stands beside
                // records that were replaced under it.
                tree.reset();
                CDataCenter::GetInstance()->LoadAll();
                tree = std::make_unique<CGroupManagerWidget>();
                break;
            }
            // Runs after each single change, not just at the end. The range takes in the root, 0,
            // and numbers that belong to no group. For those both sides must be null, which
            // catches look-ups that still return items already deleted.
            for (int id = 0; id < 64; ++id)
            {
                QCOMPARE(tree->FindGroupItem(id), WalkToGroup(*tree, id));
            }
        }
        // True for every row, the one that deletes everything below the root included: the root
        // item itself stays and can be found by id 0.
        QCOMPARE(tree->FindGroupItem(0), tree->m_groupTree->topLevelItem(0));
    }

    void followsARenameMadeElsewhere()
    {
        CGroupManagerWidget tree;
        GroupInfo group;
        CDataCenter::GetInstance()->GetGroup(5, group);
        CopyTextField(group.Name, QStringLiteral("Outside"));
        (*m_main)->EditGroup(group);
        QCOMPARE(tree.FindGroupItem(5)->text(0), QStringLiteral("Outside"));
    }

    void deletesAGroupWithEverythingBelow()
    {
        CGroupManagerWidget tree;
        QSignalSpy selected(&tree, &CGroupManagerWidget::sig_selOrg);
        QSignalSpy gone(m_main->get(), &CMainWidget::sig_DelGroupOrg);
        PressItem(tree, 2);
        m_answer = 0; // cancelled: nothing happens
        Choose(tree, CGroupManagerWidget::MENU_DEL_GROUP);
        QCOMPARE(gone.count(), 0);
        m_answer = 1;
        QString text;
        // Replaces the fixture's hook but keeps its bookkeeping, m_asked and m_answer. The
        // addition is the finished text, in which the placeholders are filled.
        UiSeams::SetAskHook(
            [&](const UiSeams::Question& q)
            {
                m_asked << q.textKey;
                text = q.text;
                return m_answer;
            });
        Choose(tree, CGroupManagerWidget::MENU_DEL_GROUP);
        // The question names the group and the devices of its subtree: 5 and 7 in it, 6 in Sub A1,
        // 10 in Deep A.
        const QString key =
            QStringLiteral("Tip.Delete the group %1 with its sub-groups? Devices deleted with it: %2");
        QCOMPARE(m_asked.last(), key);
        // The key identifies the question without regard to the language. The text is compared
        // with the translated key, given the name Area A for %1 and the count 4 for %2.
        QCOMPARE(text, Tr(key).arg(QStringLiteral("Area A"), QStringLiteral("4")));
        QCOMPARE(TreeShape(tree), QStringLiteral("Root(Area B)"));
        QCOMPARE(gone.count(), 1);
        // The group the tree then selects, a neighbour of the one deleted, is the one listed.
        QCOMPARE(tree.m_groupTree->currentItem(), tree.FindGroupItem(5));
        QVERIFY(tree.FindGroupItem(5)->isSelected());
        QCOMPARE(selected.last().first().toInt(), 5);
        GroupInfo stored;
        // Area A itself, Sub A1, Deep A and Deep video: the whole subtree must be gone from the
        // store, not just from the tree.
        for (int id : {2, 4, 6, 7})
        {
            QCOMPARE(CDataCenter::GetInstance()->GetGroup(id, stored), -1);
        }
        for (int id : {5, 6, 7, 10})
        {
            QVERIFY(!CDataCenter::GetInstance()->GetDevice(id));
        }
        // Device 9 belongs to Area B, which lies outside the deleted subtree.
        QVERIFY(CDataCenter::GetInstance()->DeviceIds().contains(9));
    }

    void deletingTheRootKeepsItsItem()
    {
        CGroupManagerWidget tree;
        QSignalSpy selected(&tree, &CGroupManagerWidget::sig_selOrg);
        PressItem(tree, 0);
        Choose(tree, CGroupManagerWidget::MENU_DEL_GROUP);
        // For the root, deleting means emptying: its item and its store record stay, and it is
        // signalled as the selected group, so the lists still have a group to show.
        QCOMPARE(TreeShape(tree), QStringLiteral("Root"));
        QCOMPARE(selected.last().first().toInt(), 0);
        // Only the device of a group the store never knew is left.
        QCOMPARE(CDataCenter::GetInstance()->DeviceIds(), QList<qint32>({8}));
        GroupInfo root;
        QCOMPARE(CDataCenter::GetInstance()->GetGroup(0, root), 0);
    }

    // Deleting the root of a chain as deep as the store loads takes every group and device the
    // store holds, the deepest level's included, and the question counts them all.
    void deletingTheRootOfAChainAsDeepAsTheStoreLoadsTakesItAll()
    {
        CDataCenter* data = CDataCenter::GetInstance();
        GroupChain::Chain chain;
        QVERIFY(GroupChain::Add(data, 5, 2, true, chain));
        // Saving and loading again is what applies the store's depth limit. Without this round
        // trip the chain would stand at the full depth in which it was added.
        QCOMPARE(data->SaveDeviceFile(), 0);
        data->LoadAll();
        // Every device of a group the store holds goes with the root.
        auto inHeldGroups = [data]
        {
            QList<qint32> ids;
            for (qint32 id : data->DeviceIds())
            {
                DEVICE_INFO* device = data->GetDevice(id);
                GroupInfo group;
                if (device && data->GetGroup(device->OrgID, group) == 0)
                {
                    ids << id;
                }
                if (device)
                {
                    device->Release();
                }
            }
            return ids;
        };
        const QList<qint32> going = inHeldGroups();
        // Guards the test itself. The lower bound makes sure that a large part of the chain
        // survived the load. The upper bound makes sure that some devices lie outside the held
        // groups, so a count of all devices would differ from the right one.
        QVERIFY(going.size() > chain.devices.size() / 2 && going.size() < data->DeviceIds().size());
        CGroupManagerWidget tree;
        PressItem(tree, 0);
        QString text;
        UiSeams::SetAskHook(
            [&](const UiSeams::Question& q)
            {
                text = q.text;
                return 1;
            });
        Choose(tree, CGroupManagerWidget::MENU_DEL_GROUP);
        const QString key =
            QStringLiteral("Tip.Delete the group %1 with its sub-groups? Devices deleted with it: %2");
        // The count in the question must equal what was worked out beforehand from the store, so
        // counting and deleting have to reach the same depth.
        QCOMPARE(text, Tr(key).arg(QStringLiteral("Root"), QString::number(going.size())));
        QVERIFY(inHeldGroups().isEmpty());
        for (qint32 id : std::as_const(chain.groups))
        {
            GroupInfo group;
            QVERIFY2(data->GetGroup(id, group) != 0, qPrintable(QString::number(id)));
        }
    }

    // A chain of groups deeper than the store loads: once it is loaded, the tree shows every group
    // the store holds, the deepest included, and none it does not.
    void showsEveryGroupOfAChainAsDeepAsTheStoreLoads()
    {
        CDataCenter* data = CDataCenter::GetInstance();
        GroupChain::Chain chain;
        QVERIFY(GroupChain::AddAndLoad(data, 5, 2, false, chain)); // group 5 stands one level below the root
        CGroupManagerWidget tree;
        const QList<qint32> held = GroupChain::Held(data, chain);
        // The comparison works in both directions: a held group without an item fails, and so does
        // an item for a group the store dropped. The failing id is printed.
        for (qint32 id : std::as_const(chain.groups))
            QVERIFY2((tree.FindGroupItem(id) != nullptr) == held.contains(id),
                     qPrintable(QString::number(id)));
        // The store left the deepest levels out, so the chain reached the bound.
        QVERIFY(!held.isEmpty() && held.size() < chain.groups.size());
    }

    void theNameBoxKeepsTheTextAsTyped()
    {
        CGroupAddDialog box;
        QVERIFY(box.GroupName().isEmpty());
        QVERIFY(box.title().isEmpty());
        // The leading and trailing spaces must come back unchanged, which agrees with the tree
        // accepting a name made of spaces.
        QTest::keyClicks(box.m_edGroupName, QStringLiteral(" Yard "));
        box.slot_btnOk();
        QCOMPARE(box.result(), int(QDialog::Accepted));
        QCOMPARE(box.GroupName(), QStringLiteral(" Yard "));
        // Typing stops at the 63 bytes a group name may hold.
        CGroupAddDialog other;
        // Seventy keys are typed and 63 stay, so the box stops at the length that adding a group
        // still accepts.
        QTest::keyClicks(other.m_edGroupName, QString(70, QLatin1Char('z')));
        QCOMPARE(other.m_edGroupName->text().size(), 63);
        other.slot_btnCancel();
        QCOMPARE(other.result(), int(QDialog::Rejected));
        // The edit field still holds 63 letters, but after a cancel GroupName gives nothing. A
        // caller that skips the result therefore does not pick up a discarded name.
        QVERIFY(other.GroupName().isEmpty());
    }
};

QTEST_MAIN(tst_CGroupManagerWidget)
#include "tst_CGroupManagerWidget.moc"
