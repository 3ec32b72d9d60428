/*
 * Shows the stored device groups as a tree and turns menu choices into changes of both the tree
 * and the store. The constructor fills the tree once from the data center; after that each slot
 * edits single items by hand, so tree and store stay in step only if both are changed. An item
 * carries a node with the group's id, and the full record is fetched again from the data center
 * whenever an edit or deletion needs it. Selection leaves through sig_selOrg, and renames made
 * elsewhere come back through slot_GroupRenamed.
 */
#include "CGroupManagerWidget.h"

#include "CGroupAddDialog.h"
#include "Utf8LimitValidator.h"

#include "app/CAppContext.h"
#include "core/CInitLanguage.h"
#include "core/ShownText.h"
#include "data/CDataCenter.h"
#include "data/DataRecords.h"
#include "ui/mainwindow/CMainWidget.h"
#include "ui/mainwindow/UiSeams.h"
#include "ui/sitetree/TreeItemNode.h"
#include "widgets/CPictureButton.h"
#include "widgets/QMyTreeWidget.h"

#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace
{
// The group type shown in this tree: the filter for the root's children, and the type given to
// groups added here.
constexpr int kDeviceGroup = 0;

// A tree item that owns its node and stands in the index of its group: whoever deletes the item
// deletes the node with it and takes it out of the index.
class GroupTreeItem : public QTreeWidgetItem
{
public:
    // The index is held by reference and must outlive the item, since the destructor writes to it.
    GroupTreeItem(QHash<int, QTreeWidgetItem*>& index, int groupId) : m_index(index), m_groupId(groupId)
    {
        // A group listed twice keeps the item made first.
        if (!m_index.contains(groupId))
        {
            m_index.insert(groupId, this);
        }
    }
    ~GroupTreeItem() override
    {
        // The entry may belong to another item with the same id: if group 5 was listed twice,
        // deleting the second item must leave the first one findable.
        auto it = m_index.find(m_groupId);
        if (it != m_index.end() && it.value() == this)
        {
            m_index.erase(it);
        }
        delete NodeOf(this);
    }

private:
    QHash<int, QTreeWidgetItem*>& m_index;
    int m_groupId;
};

QString NameOf(const GroupInfo& group)
{
    return GroupDisplayName(group);
}
} // namespace

CGroupManagerWidget::CGroupManagerWidget(QWidget* parent) : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout_2"));
    outer->setSpacing(6);
    outer->setContentsMargins(1, 1, 1, 1);
    m_backWidget = new QWidget(this);
    m_backWidget->setObjectName(QStringLiteral("m_backWidget"));
    outer->addWidget(m_backWidget);
    auto* inner = new QVBoxLayout(m_backWidget);
    inner->setObjectName(QStringLiteral("verticalLayout"));
    inner->setSpacing(6);
    inner->setContentsMargins(1, 1, 1, 1);
    m_groupTree = new QMyTreeWidget(m_backWidget);
    m_groupTree->setObjectName(QStringLiteral("m_groupTree"));
    m_groupTree->setColumnCount(1);
    m_groupTree->setHeaderHidden(true);
    inner->addWidget(m_groupTree);
    auto* buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    buttons->setSpacing(6);
    m_btnAdd = new CPictureButton(m_backWidget);
    m_btnAdd->setObjectName(QStringLiteral("m_btnAdd"));
    m_btnAdd->setFixedSize(100, 24);
    buttons->addWidget(m_btnAdd);
    inner->addLayout(buttons);

    CAppContext* context = CAppContext::GetInstance();
    // The selector matches by object name, so the frame style reaches m_backWidget alone and
    // depends on the name set above.
    setStyleSheet(QStringLiteral("QWidget#m_backWidget{%1}").arg(context->SideStyle(1)));
    m_btnAdd->setText(Tr(QStringLiteral("Dev.Modify")));
    context->ToolButtonStyle(m_btnAdd, QStringLiteral("PicSetting.Conf"),
                             QStringLiteral("UIInside_Operate_Chk"));

    connect(m_btnAdd, &QToolButton::clicked, this, &CGroupManagerWidget::slot_EditBtn);
    // The table lists the current group however it became current (a press, the arrow keys, Home
    // and End, typing a name), so that what Delete Group deletes is the group the table shows.
    connect(m_groupTree, &QTreeWidget::currentItemChanged, this,
            &CGroupManagerWidget::slot_CurrentItemChanged);
    connect(m_groupTree, &QTreeWidget::itemPressed, this, &CGroupManagerWidget::slot_TreeItemChanged);
    // Mouse presses of an item view arrive at its viewport, so a filter on the tree itself would
    // not see them.
    m_groupTree->viewport()->installEventFilter(this);
    connect(m_groupTree, &QMyTreeWidget::RclickDeviceTree, this, &CGroupManagerWidget::slot_rclickTree);
    if (g_pMainWidget)
    {
        connect(g_pMainWidget, &CMainWidget::sig_EditGroupOrg, this, &CGroupManagerWidget::slot_GroupRenamed);
    }
    InitTree(nullptr, nullptr);
}

CGroupManagerWidget::~CGroupManagerWidget()
{
    // The items going move the current item: nothing is listed for that.
    m_groupTree->disconnect(this);
    // Every item goes while the index it stands in is still there.
    while (QTreeWidgetItem* top = m_groupTree->topLevelItem(0))
    {
        // Deleting a top-level item also removes it from the tree, so the next one moves to
        // position 0 and the loop ends. Left to QWidget's destructor, the items would go after
        // m_groupItems, which as a member is destroyed earlier.
        DeleteTreeItem(top, true);
    }
}

QTreeWidgetItem* CGroupManagerWidget::NewGroupItem(const QString& name, int groupId)
{
    // The item is findable by id from here on, though it is in no tree yet; the caller has to
    // place it.
    auto* item = new GroupTreeItem(m_groupItems, groupId);
    item->setText(0, name);
    item->setIcon(0, CAppContext::GetInstance()->TreeIcon(0, 0));
    item->setData(0, kNodeRole, NodeValue(NewNode(NODE_GROUP, groupId)));
    return item;
}

// Appends and clears nothing, so a second call without a parent would add a second root. With root
// 1 holding group 2, and 2 holding 3, group 2 is added at depth 1 and group 3 at depth 2.
void CGroupManagerWidget::InitTree(QTreeWidgetItem* parent, const GroupInfo* group, int depth)
{
    CDataCenter* data = CDataCenter::GetInstance();
    if (!parent)
    {
        GroupInfo root;
        // Results other than 0 mean no record; the tree then stays empty and the menu slots answer
        // with their "please select" messages.
        if (data->FirstGroup(root) != 0)
        {
            return;
        }
        QTreeWidgetItem* rootItem = NewGroupItem(NameOf(root), root.ID);
        m_groupTree->addTopLevelItem(rootItem);
        for (qint32 member : std::as_const(root.Members))
        {
            GroupInfo child;
            if (data->GetGroup(member, child) != 0 || child.Type != kDeviceGroup)
            {
                continue; // video groups hang directly below the root
            }
            // Counted as the store counts when it loads, the root's children one level below
            // it: every group the store holds is shown.
            InitTree(rootItem, &child, 1);
        }
        return;
    }
    // A refused depth leaves out the group and everything below it.
    if (!group || !CDataCenter::GroupLevelWalked(depth))
    {
        return;
    }
    QTreeWidgetItem* item = NewGroupItem(NameOf(*group), group->ID);
    parent->addChild(item);
    for (qint32 member : std::as_const(group->Members))
    {
        GroupInfo child;
        if (data->GetGroup(member, child) != 0)
        {
            continue;
        }
        // The type is checked for the root's children alone; deeper groups are taken as they come.
        InitTree(item, &child, depth + 1);
    }
}

void CGroupManagerWidget::DeleteTreeItem(QTreeWidgetItem* item, bool withSelf)
{
    if (!item)
    {
        return;
    }
    // Each deleted child deletes its own children in turn, and the virtual destructor frees the
    // node and index entry at every level.
    qDeleteAll(item->takeChildren());
    if (withSelf)
    {
        delete item;
    }
}

bool CGroupManagerWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_groupTree->viewport() && event->type() == QEvent::MouseButtonPress)
    {
        // The filter runs before the view handles the press, so this is still the old current
        // item. The event is then passed on unchanged.
        m_currentAtPress = m_groupTree->currentItem();
    }
    return QWidget::eventFilter(watched, event);
}

void CGroupManagerWidget::ListGroupOf(const QTreeWidgetItem* item)
{
    if (const Tree_Item_Node* node = NodeOf(item))
    {
        // Going through quint32 keeps the id at 32 bits: -1 becomes 4294967295 even where ulong
        // has 64 bits, instead of being sign-extended.
        emit sig_selOrg(static_cast<ulong>(static_cast<quint32>(node->ID)));
    }
}

void CGroupManagerWidget::slot_CurrentItemChanged(QTreeWidgetItem* current)
{
    ListGroupOf(current);
}

void CGroupManagerWidget::slot_TreeItemChanged(QTreeWidgetItem* item, int)
{
    // A press on another group made it current, which listed it; a press on the current group
    // lists it again.
    if (item == m_currentAtPress)
    {
        // With A current, a press on B finds A remembered and does nothing here; a second press on
        // B finds B and lists it again.
        ListGroupOf(item);
    }
}

void CGroupManagerWidget::slot_EditBtn()
{
    ShowMenu();
}

void CGroupManagerWidget::slot_rclickTree(QTreeWidgetItem*, int)
{
    // The clicked item is not used: the menu acts on the tree's current item, just as it does from
    // the button.
    ShowMenu();
}

void CGroupManagerWidget::ShowMenu()
{
    QMenu menu(this);
    const std::pair<const char*, int> entries[] = {
        {"Dev.Add Group", MENU_ADD_GROUP},
        {"Dev.Del Group", MENU_DEL_GROUP},
        {"Dev.Edit Group", MENU_EDIT_GROUP},
    };
    for (const auto& [key, id] : entries)
    {
        menu.addAction(Tr(QLatin1String(key)))->setData(id);
    }
    if (QAction* chosen = UiSeams::ExecMenu(&menu, QCursor::pos()))
    {
        // The action belongs to the local menu, so it has to be handled before this function
        // returns.
        slot_Onmenutriggered(chosen);
    }
}

void CGroupManagerWidget::slot_Onmenutriggered(QAction* action)
{
    if (!action)
    {
        return;
    }
    switch (action->data().toInt())
    {
    case MENU_ADD_GROUP:
        slot_AddGroup();
        break;
    case MENU_DEL_GROUP:
        slot_DelGroup();
        break;
    case MENU_EDIT_GROUP:
        slot_EditGroup();
        break;
    default:
        break;
    }
}

// True means only that the box was accepted; the name may still be empty, so both callers check
// it. On cancel, name is left untouched.
bool CGroupManagerWidget::AskName(QString& name)
{
    CGroupAddDialog box;
    if (UiSeams::Exec(&box) != QDialog::Accepted)
    {
        return false;
    }
    name = box.GroupName();
    return true;
}

void CGroupManagerWidget::slot_AddGroup()
{
    QTreeWidgetItem* current = m_groupTree->currentItem();
    if (!current)
    {
        UiSeams::Ask(QStringLiteral("Tip.Please select the father group!"), QStringLiteral("Prompt"), true);
        return;
    }
    QString name;
    if (!AskName(name))
    {
        return;
    }
    const Tree_Item_Node* node = NodeOf(current);
    if (!node)
    {
        return;
    }
    if (name.isEmpty())
    {
        UiSeams::Ask(QStringLiteral("Tip.Group name should not be empty!"), QStringLiteral("Dev.Dev manage"),
                     true);
        return;
    }
    // One byte of the 64 is kept for the terminator: 21 characters of three bytes make 63 and fit,
    // 22 make 66 and do not.
    if (!Utf8LimitValidator::Fits(name, CGroupAddDialog::kNameBytes - 1))
    {
        UiSeams::Ask(QStringLiteral("Tip.The group name is too long!"), QStringLiteral("Dev.Dev manage"),
                     true);
        return;
    }
    GroupInfo group;
    group.ParentID = node->ID;
    group.ID = 0;
    group.Type = kDeviceGroup;
    SetGroupName(group, name);
    // The record goes by address because the new item below takes its id from it; 0 is just the
    // starting value. Without a main window the result is -1 and the error message appears.
    const int result = g_pMainWidget ? g_pMainWidget->AddGroup(&group) : -1;
    if (result != 0)
    {
        UiSeams::Ask(QStringLiteral("Tip.Add Group error!"), QStringLiteral("Dev.Dev manage"), true);
        return;
    }
    // The item is made only after the add succeeded, so a refused group never shows up in the
    // tree.
    current->addChild(NewGroupItem(NameOf(group), group.ID));
}

void CGroupManagerWidget::slot_DelGroup()
{
    QTreeWidgetItem* current = m_groupTree->currentItem();
    if (!current)
    {
        UiSeams::Ask(QStringLiteral("Tip.Please select the group to delete!"), QStringLiteral("Prompt"),
                     true);
        return;
    }
    // The root's item stays in the tree even when the root is chosen; only the items below it are
    // removed.
    const bool isRoot = current == m_groupTree->topLevelItem(0);
    const Tree_Item_Node* node = NodeOf(current);
    CDataCenter* data = CDataCenter::GetInstance();
    GroupInfo group;
    // This copy of the record is needed later: deleting the item frees the node, so neither
    // current nor node may be used after that.
    if (!node || data->GetGroup(node->ID, group) != 0)
    {
        return;
    }
    // The question names the group it deletes and the devices that go with it, its sub-groups'
    // included, so that a group other than the one in mind is not deleted unseen.
    QList<GroupDeviceEntry> devices;
    data->GroupDevicesRecursive(group.ID, devices);
    const QString key =
        QStringLiteral("Tip.Delete the group %1 with its sub-groups? Devices deleted with it: %2");
    // Both values go into one arg() call, which fills the places in a single pass. With chained
    // calls, a group named "Lab%2" would have the device count put into its name.
    const QString text = Tr(key).arg(ShownText::Line(NameOf(group)), QString::number(devices.size()));
    if (UiSeams::AskText(text, QStringLiteral("Prompt"), false, key) != 1)
    {
        return;
    }
    {
        // Items going move the current item to a neighbour: it is listed once, below.
        const QSignalBlocker quiet(m_groupTree);
        DeleteTreeItem(current, !isRoot);
    }
    if (g_pMainWidget)
    {
        g_pMainWidget->DelGroup(group);
    }
    // The tree moved its current item to a neighbour of the group deleted (or kept the root): that
    // group is selected, and the device table lists it.
    QTreeWidgetItem* shown = m_groupTree->currentItem();
    if (shown)
    {
        const QSignalBlocker quiet(m_groupTree);
        // Signals are blocked here too, so the table is told once, by the emit below.
        m_groupTree->setCurrentItem(shown);
    }
    const Tree_Item_Node* shownNode = shown ? NodeOf(shown) : nullptr;
    // With no current item left, id 0 is sent.
    emit sig_selOrg(static_cast<ulong>(static_cast<quint32>(shownNode ? shownNode->ID : 0)));
}

void CGroupManagerWidget::slot_EditGroup()
{
    QTreeWidgetItem* current = m_groupTree->currentItem();
    if (!current)
    {
        UiSeams::Ask(QStringLiteral("Tip.Please select the father group!"), QStringLiteral("Prompt"), true);
        return;
    }
    QString name;
    if (!AskName(name))
    {
        return;
    }
    if (name.isEmpty())
    {
        UiSeams::Ask(QStringLiteral("Tip.Group name should not be empty!"), QStringLiteral("Dev.Dev manage"),
                     true);
        return;
    }
    if (!Utf8LimitValidator::Fits(name, CGroupAddDialog::kNameBytes - 1))
    {
        UiSeams::Ask(QStringLiteral("Tip.The group name is too long!"), QStringLiteral("Dev.Dev manage"),
                     true);
        return;
    }
    const Tree_Item_Node* node = NodeOf(current);
    GroupInfo group;
    // The stored record is read first and only its name replaced, so EditGroup receives the other
    // fields as they were.
    if (!node || CDataCenter::GetInstance()->GetGroup(node->ID, group) != 0)
    {
        return;
    }
    current->setText(0, name);
    SetGroupName(group, name);
    if (g_pMainWidget)
    {
        g_pMainWidget->EditGroup(group);
    }
}

void CGroupManagerWidget::slot_GroupRenamed(long groupId)
{
    // A group without an item here, such as a video group below the root, gives null and is
    // ignored.
    QTreeWidgetItem* item = FindGroupItem(static_cast<int>(groupId));
    GroupInfo group;
    if (item && CDataCenter::GetInstance()->GetGroup(static_cast<qint32>(groupId), group) == 0)
    {
        // The text comes from the stored record, since the signal brings only the id. The current
        // item does not change, so nothing is listed again.
        item->setText(0, NameOf(group));
    }
}
