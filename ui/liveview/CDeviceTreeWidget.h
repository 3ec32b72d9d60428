// The device list of the live view: the root group with its groups and devices, the channels and
// alarm outputs of every online device, and the video groups with their channel entries. A
// double-click opens a channel's live video in the active pane (or closes it where it is shown)
// and switches alarm outputs. Items are kept in a hidden tree widget; the view shows its model
// through the search filter. A site may have tens of thousands of devices online, of which the
// operator opens a few: a device's channel and alarm-output items are made when it is first
// expanded (or when something asks for them), as they would have been made when it came online.
#pragma once

#include "data/DataRecords.h"
#include "device/bus/AppMessage.h"
#include "ui/sitetree/SiteOrder.h"
#include "ui/sitetree/TreeItemNode.h"
#include "widgets/NodeIndex.h"

#include <QHash>
#include <QSet>
#include <QWidget>

#include <memory>

class CChannelNameWidget;
class CMyFilterTreeView;
class QAction;
class QMenu;
class QMouseEvent;
class QMyTreeWidget;
class QVBoxLayout;

class CDeviceTreeWidget : public QWidget, public INodeIndex
{
    Q_OBJECT

public:
    enum TreeMenuId
    {
        MenuRemoteConfig = 300,
        MenuSyncTime = 301,
        MenuTalk = 302,
        MenuRefreshNames = 303,
        MenuEditNames = 304,
        MenuMainStream = 305,
        MenuSubStream = 306,
        MenuOpenAll = 307,
        MenuOpenAllMain = 308,
        MenuOpenAllSub = 309,
        MenuCloseAll = 310,
        MenuGroupOpenAll = 313,
        MenuGroupOpenAllMain = 314,
        MenuGroupOpenAllSub = 315,
        MenuDeleteEntry = 318,
        MenuDeleteGroup = 319,
        MenuEditGroup = 321,
    };

    // The fewest rows the tree keeps in view under its search box, however little room the
    // sections beside it leave.
    static constexpr int kMinVisibleRows = 5;

    explicit CDeviceTreeWidget(QWidget* parent = nullptr);
    // The context menu of an index, filled but not run; null when the node gets none. The caller
    // owns it.
    QMenu* BuildMenu(const QModelIndex& index);
    // Runs menus modally unless switched off (tests then find the last one in lastMenu).
    static void SetMenusModal(bool modal);
    QMenu* lastMenu() const { return m_lastMenu; }
    // The channel-name editor, once the menu has opened it.
    CChannelNameWidget* channelNameEditor() const { return m_nameEditor.get(); }
    ~CDeviceTreeWidget() override;

    // The search box and kMinVisibleRows rows: the side panel that holds the tree cannot scroll.
    QSize minimumSizeHint() const override;
    // The height of a row of the view, as its style draws an item with an icon and a line of text.
    int RowHeight() const;

    // Device-state notification (code 1). Callable from the message thread: it only reads the
    // data store and hands the work over to the user-interface thread by device id.
    void OnDeviceState(const AppMessage& msg);

    void InitTree();
    void BuildTree();
    bool AddGroupItem(GroupInfo& group);
    void AddDeviceItem(QTreeWidgetItem* groupItem, long devId);
    void DeleteItem(QTreeWidgetItem* item, bool remove);
    QTreeWidgetItem* FindTopEmptyGroup(QTreeWidgetItem* item) const;
    void SetVideoGroupChannelImage(int devId, int channel, int state);

    // Look-ups for the page and tests (user-interface thread).
    QTreeWidgetItem* DeviceItem(long devId) const { return m_deviceItems.value(devId, nullptr); }
    QTreeWidgetItem* GroupItem(long groupId) const { return m_groupItems.value(groupId, nullptr); }
    QTreeWidgetItem* TopItem() const;
    // The entry items of a device in the video groups, in no particular order.
    QList<QTreeWidgetItem*> EntryItems(long devId) const { return m_entryItems.values(devId); }
    // The item of a node that belongs to this tree now; null for anything else.
    QTreeWidgetItem* ItemOfNode(const void* node) const
    {
        return node ? m_nodeItems.value(node, nullptr) : nullptr;
    }
    // Whether a node (of a drop) belongs to an item of this tree now.
    bool HoldsNode(const void* node) const override { return m_nodeItems.contains(node); }
    CMyFilterTreeView* view() const { return m_devTreeView; }
    QMyTreeWidget* store() const { return m_store; }
    // The view's index of an item (through the filter), for clicks.
    QModelIndex ViewIndex(QTreeWidgetItem* item) const;
    // Makes the channel and alarm-output items a device item is still to get; nothing when it
    // has none to make.
    void MakeChannelItems(QTreeWidgetItem* item);
    // Whether an online device's channel and alarm-output items are still to be made.
    bool HasChannelsToMake(const QTreeWidgetItem* item) const { return m_channelsToMake.contains(item); }

signals:
    void OnCreateDevChannelItem(QTreeWidgetItem* item, long devId, int channels, int outputs, bool single);
    void OnSetDevImage(QTreeWidgetItem* item, int state, bool single);
    void OnDeleteDevTreeItem(QTreeWidgetItem* item, bool remove);
    void sig_ChangeWndNum(int count);
    // A video is being opened in this live pane: its page is to be shown.
    void sig_showLivePane(int pane);
    // Internal hand-over of a device-state change from the message thread, by id.
    void sig_deviceStateChanged(long devId);

public slots:
    void OnNMDblclkTree1(const QModelIndex& index);
    void OnLeftClickTreeItem(const QModelIndex& index, QMouseEvent* event);
    void OnClickTreeItem(const QModelIndex& index);
    void slot_AddDevice(long devId);
    void slot_UpdateDevice(long devId);
    void slot_EditGroup(long groupId);
    void slot_DeleteDevTreeItem(QTreeWidgetItem* item, bool remove);
    void slot_CreateDevChannelItem(QTreeWidgetItem* item, long devId, int channels, int outputs, bool single);
    void slot_SetDevImage(QTreeWidgetItem* item, int state, bool single);
    void slot_SetChannelImage(QTreeWidgetItem* item, int channel, int state, bool single, bool alarm);
    void slot_RefreshChannelName(long devId);
    void slot_GetChannelNameRes(long devId, int result);
    // The answer of a channel-name write: a refused one is told (the names are read again).
    void slot_SetChannelRes(long devId, int result);
    void slot_AddVideoGroup(Video_Channel channel);
    void slot_DelVideoGroup(Video_Channel channel);
    void slot_DragNode(void* source, void* target);
    void Onmenutriggered(QAction* action);

private slots:
    void slot_DeviceStateChanged(long devId);

private:
    // What an online device's items are to be, kept until they are made: the counts they were
    // announced with, the device id of their nodes, and the icon states reported meanwhile (by
    // channel and by output; every other item starts in state 1).
    struct ChannelsToMake
    {
        long devId = 0;
        int channels = 0; // video-channel items: none for a single-channel device
        int outputs = 0;
        QHash<int, int> channelStates;
        QHash<int, int> outputStates;
    };

    QTreeWidgetItem* NewItem(const QString& text, int kind, int state, Tree_Item_Node* node);
    // Puts a group's or a device's item in at its place in the site's order (SiteOrder), the place
    // a tree built afresh gives it; `ranks` gives the places of the parent's sub-groups.
    static void InsertInOrder(QTreeWidgetItem* parent, QTreeWidgetItem* item,
                              const QHash<qint32, int>& ranks);
    // A device filed in another group: its item, with what hangs below it, goes there, and the
    // groups it leaves empty go.
    void MoveDeviceItem(QTreeWidgetItem* item, int groupId);
    // Appends an entry to a video-group item, or inserts it right after an entry item.
    void AddVideoEntryItem(QTreeWidgetItem* target, const Video_Channel& entry, bool insertAfter = false);
    QTreeWidgetItem* VideoGroupItem(int groupId);
    bool IsLiveItem(QTreeWidgetItem* item) const;
    // The indexes follow every item from NewItem to DeleteItem.
    void IndexItem(QTreeWidgetItem* item, const Tree_Item_Node* node);
    void ForgetItem(QTreeWidgetItem* item);
    // Whether the view holds the item open, and every row above it.
    bool OpenInView(QTreeWidgetItem* item) const;
    void OpenOrClose(int devId, int channel, bool deviceNode);
    void OpenOnStream(const Tree_Item_Node& node, int stream);
    void OpenAllOfDevice(int devId, int id);
    void OpenAllOfGroup(QTreeWidgetItem* groupItem, int id);
    void Talk(int devId);
    void EditGroup(const Tree_Item_Node& node);
    void DeleteVideoGroup(const Tree_Item_Node& node);
    void EditChannelNames(int devId);

    QVBoxLayout* verticalLayout = nullptr;
    CMyFilterTreeView* m_devTreeView = nullptr;
    QMyTreeWidget* m_store = nullptr;
    // Items that exist now (user-interface thread only): pointers handed in by signals are used
    // only when they are found here.
    QSet<QTreeWidgetItem*> m_items;
    // Items by what they stand for, so that no change walks the whole tree: nodes (of drags and
    // menus), groups and video groups by group id, devices by device id, and video-group entries
    // by their device.
    QHash<const void*, QTreeWidgetItem*> m_nodeItems;
    QHash<long, QTreeWidgetItem*> m_groupItems;
    QHash<long, QTreeWidgetItem*> m_deviceItems;
    QMultiHash<long, QTreeWidgetItem*> m_entryItems;
    // Device items whose channel and alarm-output items are still to be made; such an item has no
    // children and, through a data role the view's filter reads, shows its expand mark.
    QHash<const QTreeWidgetItem*, ChannelsToMake> m_channelsToMake;
    SiteOrder::GroupRanks m_ranks;
    QMenu* m_lastMenu = nullptr;
    // One editor for every device, kept while the tree lives.
    std::unique_ptr<CChannelNameWidget> m_nameEditor;
};
