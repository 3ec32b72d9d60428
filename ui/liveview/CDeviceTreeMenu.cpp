// The device tree's context menu and the actions behind it: remote configuration, clock, talk,
// channel names, opening on a chosen stream, opening and closing all channels of a device or a
// video group, removing entries, deleting and renaming groups.
#include "ui/liveview/CDeviceTreeWidget.h"
#include "ui/liveview/CDeviceTreeWidgetPrivate.h"

#include "app/CAppContext.h"
#include "core/CInitLanguage.h"
#include "data/CDataCenter.h"
#include "data/DataRecords.h"
#include "data/XMLUserInfo.h"
#include "ui/devmanage/CChannelNameWidget.h"
#include "ui/devmanage/CGroupAddDialog.h"
#include "ui/liveview/ILiveVideoService.h"
#include "ui/mainwindow/CMainWidget.h"
#include "ui/mainwindow/UiSeams.h"
#include "widgets/CMyFilterTreeView.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QMutexLocker>

namespace
{
// While true, OnClickTreeItem runs the menu itself and deletes it afterwards; while false the
// built menu is left in m_lastMenu, not shown. The flag is shared by all device trees of the
// process.
bool g_treeMenusModal = true;

// What the action needs of the active live pane.
struct ActivePane
{
    int index = 0;
    bool records = false;
    bool tour = false;
};

// Takes a snapshot of the active pane, so that the caller can put questions to the operator
// without holding the pane mutex. If the index has no pane, both flags stay false and no question
// follows from them.
ActivePane ReadActivePane()
{
    CAppContext* context = CAppContext::GetInstance();
    ActivePane out;
    out.index = context->m_activeLivePane.load();
    if (CPlayWndInfo* pane = context->LivePane(out.index))
    {
        QMutexLocker lock(&context->PaneMutex());
        out.records = pane->bRecording;
        // Open type 3 is what OpenOnStream treats as polling and asks about before it takes the
        // pane.
        out.tour = pane->nOpenType == 3;
    }
    return out;
}

// At least 1, because callers divide the active pane by it to find the first pane of the page.
int PanesPerPage()
{
    const int n = CAppContext::GetInstance()->m_panesPerPage.load();
    return n > 0 ? n : 1;
}

// The pane after p on its own page, wrapping to the page's first pane F: the panes of the page
// that is shown, never those of the first page while a later one is shown.
int NextPaneOnPage(int p, int first, int perPage)
{
    // With 4 panes a page and first = 4, the panes run 4, 5, 6, 7 and then 4 again. The second
    // test wraps early on a last page that would reach past the final live pane.
    return p + 1 < first + perPage && p + 1 < CAppContext::kLivePaneCount ? p + 1 : first;
}

// The main window makes the change when there is one; without it only the shared index is written.
void SetActivePane(int pane)
{
    if (g_pMainWidget)
    {
        g_pMainWidget->SetActiveWnd(pane);
    }
    else
    {
        CAppContext::GetInstance()->m_activeLivePane = pane;
    }
}

const QString kStopRecord = QStringLiteral("Tip.This operation will stop local record,continue or not?");
const QString kPolling = QStringLiteral("Tip.The window is polling now,the operation will stop polling until "
                                        "you close the window again,continue or not?");
const QString kPrompt = QStringLiteral("System.Prompt");
} // namespace

void CDeviceTreeWidget::SetMenusModal(bool modal)
{
    g_treeMenusModal = modal;
}

// Builds the menu for one node, or returns null when the index has no node, the device has left
// the store or no action applies. Each action carries its menu id as data, which is what
// Onmenutriggered switches on. The caller deletes the menu; its parent only catches one that is
// left over.
QMenu* CDeviceTreeWidget::BuildMenu(const QModelIndex& index)
{
    const Tree_Item_Node* node = NodeOf(index);
    if (!node)
    {
        return nullptr;
    }
    auto* menu = new QMenu(this);
    auto add = [menu](const QString& key, int id) { menu->addAction(Tr(key))->setData(id); };
    CDataCenter* data = CDataCenter::GetInstance();
    DEVICE_INFO* dev = nullptr;
    if (node->Type == NODE_DEVICE || node->Type == NODE_CHANNEL || node->Type == NODE_VIDEO_ENTRY ||
        node->Type == NODE_ALARM_OUT)
    {
        // The reference taken here is held through the switch, whose cases read the record, and
        // released once after it. A new case must therefore leave by break, not by return.
        dev = data->GetDevice(node->ID);
        if (!dev)
        {
            delete menu;
            return nullptr;
        }
    }
    switch (node->Type)
    {
    case NODE_GROUP:
        add(QStringLiteral("Dev.Edit Group"), MenuEditGroup);
        break;
    case NODE_VIDEO_GROUP:
        add(QStringLiteral("Dev.Edit Group"), MenuEditGroup);
        add(QStringLiteral("Dev.Open All Channel"), MenuGroupOpenAll);
        add(QStringLiteral("Dev.Open All MainStream"), MenuGroupOpenAllMain);
        add(QStringLiteral("Dev.Open All SubStream"), MenuGroupOpenAllSub);
        add(QStringLiteral("Dis.DealGroup"), MenuDeleteGroup);
        break;
    case NODE_CHANNEL:
        add(QStringLiteral("Dev.Main Stream"), MenuMainStream);
        add(QStringLiteral("Dev.Extern Stream"), MenuSubStream);
        break;
    case NODE_VIDEO_ENTRY:
        add(QStringLiteral("Dev.Main Stream"), MenuMainStream);
        add(QStringLiteral("Dev.Extern Stream"), MenuSubStream);
        add(QStringLiteral("Dev.Delete"), MenuDeleteEntry);
        break;
    case NODE_DEVICE:
    {
        const int status = data->GetDeviceStatus(dev->ID);
        const bool single = DeviceTree::IsSingleChannel(dev);
        const int fac = dev->DevFac;
        // In this state only a single-channel device gets rows. One with several channels is left
        // with an empty menu, so BuildMenu returns null for it.
        if (status == 0)
        {
            if (single && fac != 12)
            {
                add(QStringLiteral("Dev.Main Stream"), MenuMainStream);
                add(QStringLiteral("Dev.Extern Stream"), MenuSubStream);
            }
        }
        else if (status == 2 && fac == 1 && single)
        {
            // The clock only: a single-channel camera of this type offers nothing else. Its
            // multi-channel recorders take the rows of every other type below, so that their
            // channels can be opened and closed together.
            add(QStringLiteral("Dev.Sync time"), MenuSyncTime);
        }
        else if (status == 2)
        {
            // A device with bIp 3 gets these rows only if its P2PConfigFlag is 1; other bIp values
            // pass without the flag.
            if (fac == 0 && dev->DevType != 3 && (dev->bIp != 3 || dev->P2PConfigFlag == 1) &&
                dev->LimitFlag == 0)
            {
                // Remote configuration writes the device's settings: for those who manage devices.
                if (data->HasRight(RightDeviceManage))
                {
                    add(QStringLiteral("Dev.RemoteConfig"), MenuRemoteConfig);
                }
                add(QStringLiteral("Dev.Sync time"), MenuSyncTime);
            }
            // DevFac cannot be 0 and 10 at once, so the clock row is added only once.
            if (fac == 10)
            {
                add(QStringLiteral("Dev.Sync time"), MenuSyncTime);
            }
            if (dev->TalkChannel > 0 && dev->LimitFlag == 0)
            {
                // The label is chosen from the same m_talkDevice that Talk reads again when the
                // action runs, so the row names the direction Talk will take unless the talking
                // device changes in between.
                const bool talking = CAppContext::GetInstance()->m_talkDevice.load() == dev->ID;
                add(talking ? QStringLiteral("Dev.StopTalk") : QStringLiteral("Dev.StartTalk"), MenuTalk);
            }
            if (fac != 6 && fac != 7 && !single && dev->bIp != 3)
            {
                add(QStringLiteral("Dev.Refresh ChanName"), MenuRefreshNames);
                add(QStringLiteral("Dev.Edit ChanName"), MenuEditNames);
            }
            if (single && fac != 12)
            {
                add(QStringLiteral("Dev.Main Stream"), MenuMainStream);
                add(QStringLiteral("Dev.Extern Stream"), MenuSubStream);
            }
            // The rows for all channels depend on the kind: DevFac 12 can only close them, bIp 3
            // can open them on the sub stream or close them, and the others get the full set, less
            // Open All Channel for DevFac 4. DevFac 12 is tested first, so it wins over bIp 3.
            if (!single && fac == 12)
            {
                add(QStringLiteral("Dev.Close All Channel"), MenuCloseAll);
            }
            else if (!single && dev->bIp == 3)
            {
                add(QStringLiteral("Dev.Open All SubStream"), MenuOpenAllSub);
                add(QStringLiteral("Dev.Close All Channel"), MenuCloseAll);
            }
            else if (!single)
            {
                if (fac != 4)
                {
                    add(QStringLiteral("Dev.Open All Channel"), MenuOpenAll);
                }
                add(QStringLiteral("Dev.Open All MainStream"), MenuOpenAllMain);
                add(QStringLiteral("Dev.Open All SubStream"), MenuOpenAllSub);
                add(QStringLiteral("Dev.Close All Channel"), MenuCloseAll);
            }
        }
        break;
    }
    default:
        break;
    }
    if (dev)
    {
        // Balances the GetDevice above; dev is null for group nodes, which took no reference.
        dev->Release();
    }
    if (menu->actions().isEmpty())
    {
        delete menu;
        return nullptr;
    }
    connect(menu, &QMenu::triggered, this, &CDeviceTreeWidget::Onmenutriggered);
    return menu;
}

void CDeviceTreeWidget::OnClickTreeItem(const QModelIndex& index)
{
    // The new menu is built before the old one is dropped, so a click on a row without a menu
    // leaves m_lastMenu as it was.
    QMenu* menu = BuildMenu(index);
    if (!menu)
    {
        return;
    }
    delete m_lastMenu;
    m_lastMenu = nullptr;
    if (g_treeMenusModal)
    {
        // exec returns after the chosen action has run, so the menu can be deleted right here.
        menu->exec(QCursor::pos());
        delete menu;
        return;
    }
    m_lastMenu = menu;
}

// Acts on the view's current row, not on the index the menu was built for, so the row that was
// clicked must be the current one when an action triggers. Without an action or a node nothing
// happens.
void CDeviceTreeWidget::Onmenutriggered(QAction* action)
{
    const Tree_Item_Node* current = action ? NodeOf(m_devTreeView->currentIndex()) : nullptr;
    if (!current)
    {
        return;
    }
    // The node may go with its item while the action runs: work on a copy.
    const Tree_Item_Node node = *current;
    ILiveVideoService* service = ILiveVideoService::Get();
    switch (action->data().toInt())
    {
    case MenuRemoteConfig:
        setCursor(Qt::WaitCursor);
        service->ShowRemoteConfigure(node.ID);
        setCursor(Qt::ArrowCursor);
        break;
    case MenuSyncTime:
    {
        AppMessage msg;
        msg.nCode = MSG_SYNC_DEVICE_TIME;
        msg.nKind = MSG_KIND_NOTIFY;
        msg.nDeviceId = node.ID;
        service->PostMessage(msg);
        break;
    }
    case MenuTalk:
        Talk(node.ID);
        break;
    case MenuRefreshNames:
        service->GetChannelName(node.ID);
        break;
    case MenuEditNames:
        EditChannelNames(node.ID);
        break;
    case MenuMainStream:
        OpenOnStream(node, 1);
        break;
    case MenuSubStream:
        OpenOnStream(node, 2);
        break;
    case MenuOpenAll:
    case MenuOpenAllMain:
    case MenuOpenAllSub:
        OpenAllOfDevice(node.ID, action->data().toInt());
        break;
    case MenuCloseAll:
        // The count is copied and the device released before any channel is closed, so no
        // reference is held across the service calls. The bounds turn a negative count into no
        // calls and limit a large one to 256.
        if (DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(node.ID))
        {
            const int channels = qBound(0, dev->TotalChannel, 256);
            dev->Release();
            for (int c = 0; c < channels; ++c)
            {
                service->CloseVideoByChannel(node.ID, c);
            }
        }
        break;
    case MenuGroupOpenAll:
    case MenuGroupOpenAllMain:
    case MenuGroupOpenAllSub:
        OpenAllOfGroup(GroupItem(node.ID), action->data().toInt());
        break;
    case MenuDeleteEntry:
        // ItemOfNode is given the original node's address, since the copy lives at another one.
        // The store forgets the entry first, using the copied values; DeleteItem then frees the
        // node, and current must not be used after that.
        if (QTreeWidgetItem* item = ItemOfNode(current))
        {
            CDataCenter::GetInstance()->RemoveVideoGroupChannel(
                Video_Channel{node.ID, node.Extra, node.Channel});
            DeleteItem(item, true);
        }
        break;
    case MenuDeleteGroup:
        DeleteVideoGroup(node);
        break;
    case MenuEditGroup:
        EditGroup(node);
        break;
    default:
        break;
    }
}

void CDeviceTreeWidget::EditChannelNames(int devId)
{
    DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(devId);
    if (!dev)
    {
        return;
    }
    const int channels = dev->TotalChannel;
    // Not held across the wait: the device may be deleted meanwhile.
    dev->Release();
    // One editor is made on first use and kept. slot_GetChannelNameRes compares its DeviceId with
    // an incoming answer to decide whether the editor should receive it.
    if (!m_nameEditor)
    {
        m_nameEditor = std::make_unique<CChannelNameWidget>();
    }
    m_nameEditor->show();
    m_nameEditor->WaitExit(devId, channels);
}

// Works as a switch. If device 5 is talking, choosing it again stops it; choosing device 7 stops
// all sound, stops the talk with 5 and starts it with 7. The record is fetched only to make sure
// the device still exists.
void CDeviceTreeWidget::Talk(int devId)
{
    DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(devId);
    if (!dev)
    {
        return;
    }
    dev->Release();
    ILiveVideoService* service = ILiveVideoService::Get();
    const int talking = CAppContext::GetInstance()->m_talkDevice.load();
    if (talking == devId)
    {
        service->StopTalk(devId);
        return;
    }
    // One device talks at a time, and talk and listening exclude each other.
    service->StopAllSound();
    // 0 stands for no talking device, so there is nothing to stop.
    if (talking != 0)
    {
        service->StopTalk(talking);
    }
    service->StartTalk(devId, 2);
}

// Opens a channel on the given stream, 1 for main and 2 for sub, in the active pane. If it is
// already open on that stream, the same choice closes it; if it is open on the other one, it is
// closed and opened again. A device node stands for its channel 0.
void CDeviceTreeWidget::OpenOnStream(const Tree_Item_Node& node, int stream)
{
    const int devId = node.ID;
    const int channel = node.Type == NODE_DEVICE ? 0 : node.Channel;
    CDataCenter* data = CDataCenter::GetInstance();
    ILiveVideoService* service = ILiveVideoService::Get();
    const QString key = ChannelKey(devId, channel);
    OpenChannelRecord rec;
    const bool open = service->ChannelOpen(devId, channel, rec);
    const bool recorded = data->IsChannelRecording(key);
    const ActivePane active = ReadActivePane();
    // Word[1] of the open record is compared as the stream number. Closing asks the operator only
    // if the channel is being recorded.
    if (open && rec.Word[1] == stream)
    {
        if (!recorded || UiSeams::Ask(kStopRecord, kPrompt, false) == 1)
        {
            service->CloseVideoByChannel(devId, channel);
        }
        return;
    }
    // Both questions come before anything is closed, so any answer other than 1 leaves the channel
    // and the pane as they were.
    if (active.tour && UiSeams::Ask(kPolling, kPrompt, false) != 1)
    {
        return;
    }
    // Two recordings can be at stake: that of the active pane, which is about to be taken, and
    // that of the channel itself if it is open elsewhere and must be closed first. One question
    // covers both.
    if ((open ? (recorded || active.records) : active.records) &&
        UiSeams::Ask(kStopRecord, kPrompt, false) != 1)
    {
        return;
    }
    if (open)
    {
        service->CloseVideoByChannel(devId, channel, true);
    }
    service->OpenVideo(devId, channel, stream, active.index, 1, 0);
}

// Opens a device's channels in consecutive panes from the active one. Open All Channel stays on
// the current page, while the two stream items run on through the later panes.
void CDeviceTreeWidget::OpenAllOfDevice(int devId, int id)
{
    DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(devId);
    if (!dev)
    {
        return;
    }
    const int total = qBound(0, dev->TotalChannel, CAppContext::kLivePaneCount);
    const bool cloud = dev->bIp >= 3;
    dev->Release();
    // The signal asks for a layout with enough panes. The page size is read again below, because
    // the page's first pane must be worked out from the layout now in force.
    if (PanesPerPage() < total)
    {
        emit sig_ChangeWndNum(total);
    }
    const int perPage = PanesPerPage();
    int pane = CAppContext::GetInstance()->m_activeLivePane.load();
    // Integer division finds the page: active pane 6 with 4 panes a page gives 6 / 4 * 4 = 4.
    const int first = (pane / perPage) * perPage;
    ILiveVideoService* service = ILiveVideoService::Get();
    if (id == MenuOpenAll)
    {
        // Show modes 1 and 2 open the main stream, the others the sub stream. A device with bIp of
        // 3 or more gets the sub stream in any mode, and 0 instead of 1 as the last argument of
        // OpenVideo.
        const int mode = CAppContext::GetInstance()->m_showMode.load();
        int stream = (mode == 1 || mode == 2) ? 1 : 2;
        int follows = 1;
        if (cloud)
        {
            stream = 2;
            follows = 0;
        }
        for (int c = 0; c < total; ++c)
        {
            service->CloseVideoByChannel(devId, c, true);
            service->OpenVideo(devId, c, stream, pane, 1, follows);
            pane = NextPaneOnPage(pane, first, perPage);
            // Coming back to the page's first pane ends the run. On the page 4 to 7 with pane 6
            // active, channels 0 and 1 go to panes 6 and 7 and the remaining ones are not opened.
            if (pane == first)
            {
                break;
            }
        }
        SetActivePane(pane);
        return;
    }
    const int stream = id == MenuOpenAllMain ? 1 : 2;
    for (int c = 0; c < total && pane < CAppContext::kLivePaneCount; ++c, ++pane)
    {
        // Never past the last live pane.
        service->CloseVideoByChannel(devId, c, true);
        service->OpenVideo(devId, c, stream, pane, 1, 0);
    }
    // Only the main stream item moves the active pane. The loop can end with pane equal to
    // kLivePaneCount, one past the last, hence the limit.
    if (id == MenuOpenAllMain)
    {
        SetActivePane(qMin(pane, CAppContext::kLivePaneCount - 1));
    }
}

// Opens the entries of a video group from the active pane on, staying on the current page. Entries
// whose device is gone or not logged in are skipped without using up a pane.
void CDeviceTreeWidget::OpenAllOfGroup(QTreeWidgetItem* groupItem, int id)
{
    if (!groupItem)
    {
        return;
    }
    const int entries = qMin(groupItem->childCount(), int(CAppContext::kLivePaneCount));
    if (PanesPerPage() < entries)
    {
        emit sig_ChangeWndNum(entries);
    }
    const int perPage = PanesPerPage();
    int pane = CAppContext::GetInstance()->m_activeLivePane.load();
    const int first = (pane / perPage) * perPage;
    // Open all ends where the page began, the stream items where they began.
    const int start = id == MenuGroupOpenAll ? first : pane;
    const int mode = CAppContext::GetInstance()->m_showMode.load();
    int stream = id == MenuGroupOpenAllMain ? 1 : 2;
    int follows = 0;
    if (id == MenuGroupOpenAll)
    {
        stream = (mode == 1 || mode == 2) ? 1 : 2;
        follows = 1;
    }
    CDataCenter* data = CDataCenter::GetInstance();
    ILiveVideoService* service = ILiveVideoService::Get();
    // A copy: opening may change items.
    QList<Tree_Item_Node> nodes;
    for (int i = 0; i < groupItem->childCount(); ++i)
    {
        if (const Tree_Item_Node* node = NodeOf(groupItem->child(i)))
        {
            nodes << *node;
        }
    }
    for (const Tree_Item_Node& node : nodes)
    {
        DEVICE_INFO* dev = data->GetDevice(node.ID);
        if (!dev)
        {
            continue;
        }
        // What is needed of the device is copied out so that it can be released before the service
        // is called.
        const bool loggedIn = dev->LoginHandle != 0;
        const bool cloud = dev->bIp >= 3;
        const bool mainKind = dev->DevFac == 4;
        dev->Release();
        if (!loggedIn)
        {
            continue;
        }
        if (cloud)
        {
            stream = 2;
            follows = 0;
        }
        if (id == MenuGroupOpenAll && mainKind)
        {
            stream = 1;
            follows = 0;
        }
        service->CloseVideoByChannel(node.ID, node.Channel, true);
        service->OpenVideo(node.ID, node.Channel, stream, pane, 1, follows);
        pane = NextPaneOnPage(pane, first, perPage);
        // On the page 4 to 7 with pane 6 active, Open All fills 6 and 7 and stops at 4. A stream
        // item goes on through 4 and 5 and stops on reaching 6 again, so it never overwrites a
        // pane it has just filled.
        if (pane == start)
        {
            break;
        }
    }
}

// The item is looked up first and deleted last. In between the store drops the group's entries and
// the group itself, because DeleteItem writes a group back if the store still returns it with this
// item.
void CDeviceTreeWidget::DeleteVideoGroup(const Tree_Item_Node& node)
{
    CDataCenter* data = CDataCenter::GetInstance();
    QTreeWidgetItem* item = GroupItem(node.ID);
    data->ClearVideoGroup(node.ID);
    data->DeleteGroup(node.ID, true);
    if (item)
    {
        DeleteItem(item, true);
    }
}

void CDeviceTreeWidget::EditGroup(const Tree_Item_Node& node)
{
    CGroupAddDialog box;
    if (UiSeams::Exec(&box) != QDialog::Accepted)
    {
        return;
    }
    const QString name = box.GroupName();
    if (name.isEmpty())
    {
        UiSeams::Ask(QStringLiteral("Tip.Group name should not be empty!"), QStringLiteral("Dev.Dev manage"),
                     true);
        return;
    }
    GroupInfo group;
    // The group is read after the dialog has closed, so the new name goes into the record as it is
    // now, and a group deleted meanwhile ends the edit here.
    if (CDataCenter::GetInstance()->GetGroup(node.ID, group) != 0)
    {
        return;
    }
    // The stored name holds 63 bytes: a longer one is cut on a character boundary, and shown so.
    SetGroupName(group, name);
    if (QTreeWidgetItem* item = GroupItem(node.ID))
    {
        item->setText(0, GroupDisplayName(group));
    }
    // With a main window the changed record goes through it; otherwise it is written straight to
    // the store.
    if (g_pMainWidget)
    {
        g_pMainWidget->EditGroup(group);
    }
    else
    {
        CDataCenter::GetInstance()->UpdateGroup(group);
    }
}
