/*
 * Keeps the tree of groups, devices, channels and video groups in step with the data store. Items
 * live in a hidden tree widget, and the visible view shows that widget's model through a filter.
 * Each item made by NewItem points to its own node and is entered in lookup tables by address and
 * id; DeleteItem takes both out again, so items must be made and removed through this pair. Device
 * state arrives as an id through a queued signal, and the slots behind it change the icon and the
 * rows below the device. Groups are made on demand when a device is filed in them and go when
 * their last one leaves.
 */
#include "ui/liveview/CDeviceTreeWidget.h"
#include "ui/liveview/CDeviceTreeWidgetPrivate.h"

#include "ui/devmanage/CChannelNameWidget.h"

#include "app/CAppContext.h"
#include "core/CInitLanguage.h"
#include "data/CDataCenter.h"
#include "data/DataRecords.h"
#include "device/CConfigureHandle.h"
#include "ui/mainwindow/CMainWidget.h"
#include "ui/mainwindow/UiSeams.h"
#include "widgets/CMyFilterProxyModel.h"
#include "widgets/CMyFilterTreeView.h"
#include "widgets/QMyTreeWidget.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QVBoxLayout>

using DeviceTree::IsSingleChannel;
using DeviceTree::SetItemIcon;

CDeviceTreeWidget::CDeviceTreeWidget(QWidget* parent) : QWidget(parent)
{
    // Registered by name so that queued connections can carry the type as an argument.
    qRegisterMetaType<Video_Channel>("Video_Channel");
    setObjectName(QStringLiteral("CDeviceTreeWidget"));
    setWindowTitle(QStringLiteral("Form"));
    resize(200, 507);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    m_devTreeView = new CMyFilterTreeView(this);
    m_devTreeView->setObjectName(QStringLiteral("m_devTreeView"));
    m_devTreeView->setFocusPolicy(Qt::NoFocus);
    m_devTreeView->setProperty("showDropIndicator", true);
    m_devTreeView->header()->setDefaultSectionSize(0);
    verticalLayout->addWidget(m_devTreeView);

    // This widget is never seen: it owns the items, and the view below shows its model through the
    // filter. An index from the view is therefore not an index of this model and has to be mapped,
    // as ViewIndex does.
    m_store = new QMyTreeWidget(this);
    m_store->SetNodeIndex(this);
    m_store->setColumnCount(1);
    m_store->hide();
    m_devTreeView->setModel(m_store->model());
    // The header holds the search box: it stays shown, above the tree. The column is as wide as
    // the names it shows.
    m_devTreeView->FitColumnToContents();
    m_devTreeView->setDragEnabled(true);
    m_devTreeView->setAcceptDrops(true);
    m_devTreeView->SetExpandOnDoubleClick(false);

    CAppContext* context = CAppContext::GetInstance();
    // A positive width from the context fixes the tree's width; otherwise it may be narrower but
    // not wider than 200.
    const int side = context->MainSideContentWidth(0);
    if (side > 0)
    {
        setFixedWidth(side);
    }
    else
    {
        setMaximumWidth(200);
    }
    verticalLayout->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    verticalLayout->setSizeConstraint(QLayout::SetMaximumSize);
    if (context->OemType() == CAppContext::OEM_TOLVANE)
    {
        setStyleSheet(QStringLiteral("background:rgb(0,0,0);color:rgb(255,255,255);"));
    }
    else
    {
        setStyleSheet(
            context->ConfValue(QStringLiteral("OEMStyle.conf"), QStringLiteral("/MultiView/MAIN_BKGround")));
    }

    connect(m_devTreeView, &QAbstractItemView::doubleClicked, this, &CDeviceTreeWidget::OnNMDblclkTree1);
    connect(m_devTreeView, &CMyFilterTreeView::rightClicked, this, &CDeviceTreeWidget::OnClickTreeItem);
    connect(m_devTreeView, &CMyFilterTreeView::leftClicked, this, &CDeviceTreeWidget::OnLeftClickTreeItem);
    connect(m_devTreeView, &CMyFilterTreeView::sig_NodeDrag, this, &CDeviceTreeWidget::slot_DragNode);
    // Expanding a device whose channel items are still to be made makes them.
    connect(m_devTreeView->proxy(), &CMyFilterProxyModel::childrenWanted, this,
            [this](const QModelIndex& source) { MakeChannelItems(m_store->itemFromIndex(source)); });
    connect(this, &CDeviceTreeWidget::OnCreateDevChannelItem, this,
            &CDeviceTreeWidget::slot_CreateDevChannelItem);
    connect(this, &CDeviceTreeWidget::OnSetDevImage, this, &CDeviceTreeWidget::slot_SetDevImage);
    connect(this, &CDeviceTreeWidget::OnDeleteDevTreeItem, this, &CDeviceTreeWidget::slot_DeleteDevTreeItem);
    // Queued, so the slot runs later from the event loop of the widget's thread, even when
    // OnDeviceState is called on another thread.
    connect(this, &CDeviceTreeWidget::sig_deviceStateChanged, this,
            &CDeviceTreeWidget::slot_DeviceStateChanged, Qt::QueuedConnection);
    CConfigureHandle* config = CConfigureHandle::GetInstance();
    connect(config, &CConfigureHandle::sig_RefreshChannelName, this,
            &CDeviceTreeWidget::slot_RefreshChannelName);
    connect(config, &CConfigureHandle::sig_GetChannelNameResult, this,
            &CDeviceTreeWidget::slot_GetChannelNameRes);
    connect(config, &CConfigureHandle::sig_SetChannelResult, this, &CDeviceTreeWidget::slot_SetChannelRes);
    InitTree();
}

CDeviceTreeWidget::~CDeviceTreeWidget()
{
    CDataCenter* data = CDataCenter::GetInstance();
    for (auto it = m_deviceItems.cbegin(); it != m_deviceItems.cend(); ++it)
    {
        if (DEVICE_INFO* dev = data->GetDevice(it.key()))
        {
            // Device records belong to the store and can outlive the tree, so their pointers to
            // items are cleared here. A record that already points to another item is left alone.
            if (dev->TreeItem == it.value())
            {
                dev->TreeItem = nullptr;
            }
            dev->Release();
        }
    }
    m_deviceItems.clear();
    // Emptied first, so that DeleteItem finds no pending channel rows to deal with while the tree
    // is taken down.
    m_channelsToMake.clear();
    // Out of the store first: the view and its filter then hear of one removal, not of one per
    // item.
    while (QTreeWidgetItem* top = m_store->takeTopLevelItem(0))
    {
        DeleteItem(top, true);
    }
}

QSize CDeviceTreeWidget::minimumSizeHint() const
{
    QSize size = QWidget::minimumSizeHint();
    const QHeaderView* header = m_devTreeView->header();
    // The view puts its rows below the header's hint, whatever the header holds.
    const int headerHeight = header->isHidden() ? 0 : header->sizeHint().height();
    const QMargins margins = verticalLayout->contentsMargins();
    // Margins, both frame edges, the header and kMinVisibleRows rows add up to the height below
    // which the tree should not shrink. The base hint still wins when it is larger.
    const int height = margins.top() + margins.bottom() + 2 * m_devTreeView->frameWidth() + headerHeight +
                       kMinVisibleRows * RowHeight();
    size.setHeight(qMax(size.height(), height));
    return size;
}

int CDeviceTreeWidget::RowHeight() const
{
    // Measured as the view's items are, so that the skin's item height counts, also before the
    // tree has a row.
    QStyleOptionViewItem option;
    option.initFrom(m_devTreeView);
    option.features = QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
    option.text = QStringLiteral("Xg");
    // The style's small icon size stands in when the view has no icon size of its own, as an
    // invalid size would leave the icon out of the row height.
    const int side = m_devTreeView->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, m_devTreeView);
    option.decorationSize =
        m_devTreeView->iconSize().isValid() ? m_devTreeView->iconSize() : QSize(side, side);
    option.decorationPosition = QStyleOptionViewItem::Left;
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    option.widget = m_devTreeView;
    return m_devTreeView->style()
        ->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), m_devTreeView)
        .height();
}

// Makes an item that is not yet in the tree, stores its node in kNodeRole and indexes it. The item
// does not free its node: DeleteItem deletes the two together.
QTreeWidgetItem* CDeviceTreeWidget::NewItem(const QString& text, int kind, int state, Tree_Item_Node* node)
{
    auto* item = new QTreeWidgetItem;
    item->setText(0, text);
    SetItemIcon(item, kind, state);
    item->setData(0, kNodeRole, NodeValue(node));
    IndexItem(item, node);
    return item;
}

void CDeviceTreeWidget::IndexItem(QTreeWidgetItem* item, const Tree_Item_Node* node)
{
    // Items without a node are entered here too, since this set alone decides what IsLiveItem
    // accepts.
    m_items.insert(item);
    if (!node)
    {
        return;
    }
    m_nodeItems.insert(node, item);
    switch (node->Type)
    {
    case NODE_GROUP:
    case NODE_VIDEO_GROUP:
        // A later item with the same id takes over the entry, which is why ForgetItem checks whose
        // entry it is before erasing.
        m_groupItems.insert(node->ID, item);
        break;
    case NODE_DEVICE:
        m_deviceItems.insert(node->ID, item);
        break;
    case NODE_VIDEO_ENTRY:
        m_entryItems.insert(node->ID, item);
        break;
    default:
        break;
    }
}

// Looks up the address only and never reads through the pointer, so a slot may pass an item that
// has been deleted since the signal was sent.
bool CDeviceTreeWidget::IsLiveItem(QTreeWidgetItem* item) const
{
    return item && m_items.contains(item);
}

void CDeviceTreeWidget::InitTree()
{
    BuildTree();
}

// Devices come first, and each brings in its group and the groups above it; a plain group with no
// device anywhere below it therefore gets no item. Video groups are added afterwards and appear
// even when they have no entries.
void CDeviceTreeWidget::BuildTree()
{
    CDataCenter* data = CDataCenter::GetInstance();
    m_ranks.Keep(true); // no group changes while the tree is built
    for (DEVICE_INFO* dev = data->FirstDevice(); dev; dev = data->NextDevice())
    {
        GroupInfo group;
        const int id = dev->ID;
        if (data->GetGroup(dev->OrgID, group) == 0 && AddGroupItem(group))
        {
            AddDeviceItem(GroupItem(group.ID), id);
        }
        // Each device returned by the walk holds a reference that is released here. AddDeviceItem
        // takes and releases its own.
        dev->Release();
    }
    qint32 groupId = 0;
    QList<Video_Channel> entries;
    for (int more = data->FirstVideoGroup(groupId, entries); more == 0;
         more = data->NextVideoGroup(groupId, entries))
    {
        GroupInfo group;
        if (data->GetGroup(groupId, group) != 0 || !AddGroupItem(group))
        {
            continue;
        }
        QTreeWidgetItem* item = GroupItem(groupId);
        for (const Video_Channel& entry : entries)
        {
            AddVideoEntryItem(item, entry);
        }
    }
    m_ranks.Keep(false);
}

QTreeWidgetItem* CDeviceTreeWidget::TopItem() const
{
    return m_store->topLevelItemCount() > 0 ? m_store->topLevelItem(0) : nullptr;
}

QModelIndex CDeviceTreeWidget::ViewIndex(QTreeWidgetItem* item) const
{
    if (!item)
    {
        return {};
    }
    // The store's model index of an item, through the view's filter.
    QList<int> rows;
    for (QTreeWidgetItem* it = item; it; it = it->parent())
    {
        // Rows are gathered from the item upwards and prepended, so the list reads from the top
        // down: the third child of the first top item gives 0, 2. The loop below follows them
        // through the model one level at a time.
        rows.prepend(it->parent() ? it->parent()->indexOfChild(it) : m_store->indexOfTopLevelItem(it));
    }
    QAbstractItemModel* model = m_store->model();
    QModelIndex index;
    for (int row : rows)
    {
        index = model->index(row, 0, index);
    }
    // The filter may be hiding the item, and the mapped index is then invalid; callers have to
    // allow for that.
    return m_devTreeView->proxy() ? m_devTreeView->proxy()->mapFromSource(index) : index;
}

// Makes sure a group and all groups above it have items, working upwards by recursion until it
// meets one that has an item or is its own parent, which makes it a top item. Returns false if a
// group above is not in the store; nothing is made in that case, because an item is only created
// once its parent's is there.
bool CDeviceTreeWidget::AddGroupItem(GroupInfo& group)
{
    if (GroupItem(group.ID))
    {
        return true;
    }
    const int type = group.Type == 1 ? NODE_VIDEO_GROUP : NODE_GROUP;
    const QString name = GroupDisplayName(group);
    QTreeWidgetItem* item = nullptr;
    if (group.ParentID == group.ID)
    {
        item = NewItem(name, 0, 0, NewNode(type, group.ID));
        m_store->addTopLevelItem(item);
    }
    else
    {
        GroupInfo parent;
        if (CDataCenter::GetInstance()->GetGroup(group.ParentID, parent) != 0 || !AddGroupItem(parent))
        {
            return false;
        }
        item = NewItem(name, 0, 0, NewNode(type, group.ID));
        // Sorted among its siblings by the ranks taken below this very parent; ranks of another
        // parent would not fit the rows it is compared with.
        InsertInOrder(GroupItem(parent.ID), item, m_ranks.Below(parent));
    }
    NodeOf(item)->Item = item;
    // The store's record gets the item's address, which DeleteItem clears again when the item
    // goes.
    group.TreeItem = item;
    CDataCenter::GetInstance()->UpdateGroup(group);
    return true;
}

// Adds a device without checking whether it already has an item: slot_AddDevice does that before
// calling. A missing group or device adds nothing.
void CDeviceTreeWidget::AddDeviceItem(QTreeWidgetItem* groupItem, long devId)
{
    if (!groupItem)
    {
        return;
    }
    DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(devId);
    if (!dev)
    {
        return;
    }
    auto* node = NewNode(NODE_DEVICE, devId);
    // Icon kind 3 is for single-channel devices and 1 for the others. A new item starts in state 1
    // and changes to 0 once slot_DeviceStateChanged finds status 2.
    QTreeWidgetItem* item = NewItem(DeviceDisplayName(*dev), IsSingleChannel(dev) ? 3 : 1, 1, node);
    node->Item = item;
    InsertInOrder(groupItem, item, {}); // a device's place depends on no group's
    dev->TreeItem = item;
    dev->Release();
}

// Works out the new item's place and lets SiteOrder::Row find the row by asking for the places of
// the children already there. The parent must not be null, and the item must not be in the tree
// yet.
void CDeviceTreeWidget::InsertInOrder(QTreeWidgetItem* parent, QTreeWidgetItem* item,
                                      const QHash<qint32, int>& ranks)
{
    // Video groups, and anything else, keep their places after the groups and devices.
    const auto placeOf = [&ranks](const QTreeWidgetItem* child)
    {
        const Tree_Item_Node* node = NodeOf(child);
        if (node && node->Type == NODE_GROUP)
        {
            return SiteOrder::GroupPlace(ranks, node->ID);
        }
        return node && node->Type == NODE_DEVICE ? SiteOrder::DevicePlace(node->ID) : SiteOrder::OtherPlace();
    };
    parent->insertChild(SiteOrder::Row(parent->childCount(), placeOf(item),
                                       [&](int row) { return placeOf(parent->child(row)); }),
                        item);
}

void CDeviceTreeWidget::slot_AddDevice(long devId)
{
    if (DeviceItem(devId))
    {
        return; // announced again: it keeps its one item
    }
    CDataCenter* data = CDataCenter::GetInstance();
    DEVICE_INFO* dev = data->GetDevice(devId);
    if (!dev)
    {
        return;
    }
    // The group id is copied so that the device can be released before the group items are made.
    const int orgId = dev->OrgID;
    dev->Release();
    GroupInfo group;
    if (data->GetGroup(orgId, group) == 0 && AddGroupItem(group))
    {
        AddDeviceItem(GroupItem(group.ID), devId);
    }
}

// Brings name and group up to date. A device without an item is treated as a new one, which covers
// one whose group could not be shown earlier.
void CDeviceTreeWidget::slot_UpdateDevice(long devId)
{
    QTreeWidgetItem* item = DeviceItem(devId);
    DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(devId);
    if (!dev)
    {
        return;
    }
    const QString text = DeviceDisplayName(*dev);
    const int groupId = dev->OrgID;
    dev->Release();
    if (!item)
    {
        slot_AddDevice(devId); // filed in a group the tree can show now
        return;
    }
    if (item->text(0) != text)
    {
        item->setText(0, text);
    }
    MoveDeviceItem(item, groupId);
}

// Moves a device to the group it is now filed in, keeping its item and the rows below it. Groups
// left empty by the move are removed, and those needed at the new place are made.
void CDeviceTreeWidget::MoveDeviceItem(QTreeWidgetItem* item, int groupId)
{
    QTreeWidgetItem* parent = item->parent();
    const Tree_Item_Node* held = NodeOf(parent);
    if (!parent || (held && held->Type == NODE_GROUP && held->ID == groupId))
    {
        return;
    }
    GroupInfo group;
    if (CDataCenter::GetInstance()->GetGroup(groupId, group) != 0)
    {
        slot_DeleteDevTreeItem(item, true); // a group the tree cannot show: as a new start, it goes
        return;
    }
    // Looked up while the item is still in place, since the search expects exactly one child at
    // each level. The item is then taken out before the emptied group is deleted, or it would be
    // deleted along with it.
    QTreeWidgetItem* emptied = FindTopEmptyGroup(item);
    parent->removeChild(item);
    if (emptied)
    {
        DeleteItem(emptied, true);
    }
    // Must follow the deletion, which can take the target's own item away. If A holds only B and B
    // only this device, moving the device to A removes both, and A is made anew here.
    if (!AddGroupItem(group))
    {
        // The item is out of the tree by now and has no parent to free it, so it is deleted by
        // hand.
        DeleteItem(item, true);
        return;
    }
    InsertInOrder(GroupItem(group.ID), item, {});
}

void CDeviceTreeWidget::slot_EditGroup(long groupId)
{
    GroupInfo group;
    QTreeWidgetItem* item = GroupItem(groupId);
    if (item && CDataCenter::GetInstance()->GetGroup(groupId, group) == 0)
    {
        item->setText(0, GroupDisplayName(group));
    }
}

void CDeviceTreeWidget::OnDeviceState(const AppMessage& msg)
{
    if (msg.nCode != UI_DEVICE_STATE)
    {
        return;
    }
    // Only the id crosses the thread; the item is looked up where it lives.
    emit sig_deviceStateChanged(msg.nDeviceId);
}

void CDeviceTreeWidget::slot_DeviceStateChanged(long devId)
{
    CDataCenter* data = CDataCenter::GetInstance();
    // The status is read when the slot runs, not when the signal was sent, so several queued
    // changes of one device all lead to its latest state.
    const int status = data->GetDeviceStatus(devId);
    DEVICE_INFO* dev = data->GetDevice(devId);
    if (!dev)
    {
        return;
    }
    const bool single = IsSingleChannel(dev);
    const int channels = dev->TotalChannel;
    // Alarm outputs are counted only for DevFac 3; other devices pass 0 here.
    const int outputs = dev->DevFac == 3 ? dev->AlarmOutChannel : 0;
    dev->Release();
    QTreeWidgetItem* item = DeviceItem(devId);
    // Any status other than 2 puts the icon in state 1 and removes the rows below the device,
    // while the device's own item stays. A null item is harmless to both slots, as each checks
    // IsLiveItem first.
    if (status != 2)
    {
        emit OnSetDevImage(item, 1, single);
        emit OnDeleteDevTreeItem(item, false);
    }
    else
    {
        // Status 2 has the rows below the device created from the counts read above, and the icon
        // goes to state 0.
        emit OnCreateDevChannelItem(item, devId, channels, outputs, single);
        emit OnSetDevImage(item, 0, single);
    }
}

void CDeviceTreeWidget::slot_SetDevImage(QTreeWidgetItem* item, int state, bool single)
{
    if (!IsLiveItem(item))
    {
        return;
    }
    SetItemIcon(item, single ? 3 : 1, state);
}

// Takes an item out of every table. It reads the item's node, so it has to run before either of
// them is deleted.
void CDeviceTreeWidget::ForgetItem(QTreeWidgetItem* item)
{
    m_items.remove(item);
    const Tree_Item_Node* node = NodeOf(item);
    if (!node)
    {
        return;
    }
    // An id may have been taken over by a later item (a device announced twice): only this
    // item's own entries go.
    auto forget = [item](QHash<long, QTreeWidgetItem*>& index, long id)
    {
        auto it = index.find(id);
        if (it != index.end() && it.value() == item)
        {
            index.erase(it);
        }
    };
    auto own = m_nodeItems.find(node);
    if (own != m_nodeItems.end() && own.value() == item)
    {
        m_nodeItems.erase(own);
    }
    switch (node->Type)
    {
    case NODE_GROUP:
    case NODE_VIDEO_GROUP:
        forget(m_groupItems, node->ID);
        break;
    case NODE_DEVICE:
        forget(m_deviceItems, node->ID);
        break;
    case NODE_VIDEO_ENTRY:
        // Several entries can share a device id, one for each place its channels are listed, so id
        // and item together pick the one to remove.
        m_entryItems.remove(node->ID, item);
        break;
    default:
        break;
    }
}

// Deletes everything below an item and, if remove is true, the item and its node as well. With
// false the item stays in the tree, emptied, as for a device that has gone offline or otherwise
// left status 2.
void CDeviceTreeWidget::DeleteItem(QTreeWidgetItem* item, bool remove)
{
    if (!item)
    {
        return;
    }
    // What was still to be made below the item goes with it; an item that stays loses its mark.
    if (m_channelsToMake.remove(item) > 0 && !remove)
    {
        item->setData(0, CMyFilterProxyModel::ChildrenToMakeRole, false);
    }
    // Deleting a child takes it out of its parent, so the first child is a new one each time round
    // and the loop ends when none is left.
    while (item->childCount() > 0)
    {
        DeleteItem(item->child(0), true);
    }
    if (!remove)
    {
        return;
    }
    Tree_Item_Node* node = NodeOf(item);
    if (node && (node->Type == NODE_GROUP || node->Type == NODE_VIDEO_GROUP))
    {
        GroupInfo group;
        CDataCenter* data = CDataCenter::GetInstance();
        // The record is changed only if it still points to this item, so a group that has since
        // been given another item keeps that one.
        if (data->GetGroup(node->ID, group) == 0 && group.TreeItem == item)
        {
            group.TreeItem = nullptr;
            data->UpdateGroup(group);
        }
    }
    if (node && node->Type == NODE_DEVICE)
    {
        if (DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(node->ID))
        {
            if (dev->TreeItem == item)
            {
                dev->TreeItem = nullptr;
            }
            dev->Release();
        }
    }
    // The order matters: ForgetItem needs both item and node, and the node pointer was fetched
    // earlier because it can no longer be read from the item once that is deleted.
    ForgetItem(item);
    delete item;
    delete node;
}

// Finds the highest plain group that would be empty without this item. With A holding only B and B
// holding only the device, the result is A; if A has a second child it is B; if B has one too, it
// is null. A video group ends the search.
QTreeWidgetItem* CDeviceTreeWidget::FindTopEmptyGroup(QTreeWidgetItem* item) const
{
    QTreeWidgetItem* top = nullptr;
    for (QTreeWidgetItem* parent = item ? item->parent() : nullptr; parent; parent = parent->parent())
    {
        const Tree_Item_Node* node = NodeOf(parent);
        if (!node || node->Type != NODE_GROUP || parent->childCount() != 1)
        {
            break;
        }
        top = parent;
        item = parent;
    }
    return top;
}

// With remove false only the rows below the item go. With true the item goes, together with the
// groups it would leave empty: deleting the topmost of them takes the rest and the item along.
void CDeviceTreeWidget::slot_DeleteDevTreeItem(QTreeWidgetItem* item, bool remove)
{
    if (!IsLiveItem(item))
    {
        return;
    }
    if (!remove)
    {
        DeleteItem(item, false);
        return;
    }
    QTreeWidgetItem* top = FindTopEmptyGroup(item);
    DeleteItem(top ? top : item, true);
}

void CDeviceTreeWidget::slot_GetChannelNameRes(long devId, int result)
{
    // An answer for the editor's device goes to the editor with an empty name block and the result
    // code. Returning here keeps a failure from being reported a second time below.
    if (m_nameEditor && m_nameEditor->DeviceId() == devId)
    {
        m_nameEditor->onGetChannelName(RZ_CHANNELNAME_CFG{}, result);
        if (result != 0)
        {
            UiSeams::Warn(QStringLiteral("Config.tip.Get param error!"));
        }
        return;
    }
    // A refresh from the menu that failed is told too, not passed over in silence.
    if (result != 0)
    {
        UiSeams::Warn(QStringLiteral("Tip.Get channel name failed!"));
    }
}

void CDeviceTreeWidget::slot_SetChannelRes(long, int result)
{
    // The editor closed on OK: without this the operator would take the names as saved.
    if (result != 0)
    {
        UiSeams::Warn(QStringLiteral("Tip.Set channel name failed!"));
    }
}
