// The device tree's answers to clicks: expanding groups, and opening or closing live video on a
// double click.
#include "ui/liveview/CDeviceTreeWidget.h"
#include "ui/liveview/CDeviceTreeWidgetPrivate.h"

#include "app/CAppContext.h"
#include "data/CDataCenter.h"
#include "ui/liveview/ILiveVideoService.h"
#include "ui/mainwindow/CMainWidget.h"
#include "ui/mainwindow/UiSeams.h"
#include "widgets/CMyFilterTreeView.h"

#include <QMouseEvent>
#include <QMutexLocker>

using DeviceTree::IsSingleChannel;

// Only group nodes answer a single click. A click left of the row's visual rectangle is dropped,
// because that strip holds the expand arrow, which QTreeView toggles itself, and a second toggle
// here would undo the first. A null event skips that test.
void CDeviceTreeWidget::OnLeftClickTreeItem(const QModelIndex& index, QMouseEvent* event)
{
    const Tree_Item_Node* node = NodeOf(index);
    if (!node || node->Type != NODE_GROUP || !node->Item)
    {
        return;
    }
    const QRect rect = m_devTreeView->visualRect(index);
    if (event && event->position().toPoint().x() < rect.left())
    {
        return;
    }
    m_devTreeView->setExpanded(index, !m_devTreeView->isExpanded(index));
}

void CDeviceTreeWidget::OnNMDblclkTree1(const QModelIndex& index)
{
    if (!index.isValid() || m_devTreeView->currentIndex() != index)
    {
        return;
    }
    const Tree_Item_Node* node = NodeOf(index);
    if (!node)
    {
        return;
    }
    CDataCenter* data = CDataCenter::GetInstance();
    switch (node->Type)
    {
    case NODE_DEVICE:
    {
        // GetDevice hands out a reference that must be given back, so the ID and the channel kind
        // are copied out before Release and dev is not touched after it.
        DEVICE_INFO* dev = data->GetDevice(node->ID);
        if (!dev)
        {
            return;
        }
        const bool single = IsSingleChannel(dev);
        const int devId = dev->ID;
        dev->Release();
        if (single)
        {
            OpenOrClose(devId, 0, true);
        }
        else if (data->GetDeviceStatus(devId) == 0)
        {
            // A device with several channels has no single video to open, so the double click logs
            // it in, and only while its status is 0.
            ILiveVideoService::Get()->LoginDevice(devId);
        }
        break;
    }
    case NODE_CHANNEL:
    case NODE_VIDEO_ENTRY:
        OpenOrClose(node->ID, node->Channel, false);
        break;
    case NODE_ALARM_OUT:
        // The output is asked for the opposite of the state in Extra: 0 sends 1, anything else
        // sends 0.
        ILiveVideoService::Get()->PostIoControl(node->ID, node->Channel, 1, node->Extra == 0 ? 1 : 0);
        break;
    default:
        break;
    }
}

// Closes the channel if it is open, otherwise opens it in the active pane. Every question comes
// before the first change, so a refusal leaves video, recording and tour as they were.
void CDeviceTreeWidget::OpenOrClose(int devId, int channel, bool deviceNode)
{
    CAppContext* context = CAppContext::GetInstance();
    CDataCenter* data = CDataCenter::GetInstance();
    const int active = context->m_activeLivePane.load();
    bool paneRecords = false;
    bool paneTour = false;
    if (CPlayWndInfo* pane = context->LivePane(active))
    {
        // The lock covers only the reading of the two flags and is released before any question
        // box, which would otherwise block other threads until the user answers.
        QMutexLocker lock(&context->PaneMutex());
        paneRecords = pane->bRecording;
        paneTour = context->m_tourRunning.load() == 1 && pane->nOpenType == 3;
    }
    const QString key = ChannelKey(devId, channel);
    OpenChannelRecord rec;
    // A channel whose last pane was just closed keeps its record until the live module has
    // ended the stream; a double click then opens it again rather than closing nothing.
    const bool open = ILiveVideoService::Get()->ChannelOpen(devId, channel, rec);
    const bool recorded = data->IsChannelRecording(key);
    const QString stopRecord = QStringLiteral("Tip.This operation will stop local record,continue or not?");
    const QString prompt = QStringLiteral("System.Prompt");
    if (open)
    {
        if (recorded && UiSeams::Ask(stopRecord, prompt, false) != 1)
        {
            return;
        }
        ILiveVideoService::Get()->CloseVideoByChannel(devId, channel);
        return;
    }
    if (paneTour &&
        UiSeams::Ask(QStringLiteral("Tip.The window is polling now,the operation will stop polling "
                                    "until you close the window again,continue or not?"),
                     prompt, false) != 1)
    {
        return;
    }
    if ((recorded || paneRecords) && UiSeams::Ask(stopRecord, prompt, false) != 1)
    {
        return;
    }
    const int mode = context->m_showMode.load();
    // Show modes 1 and 2 start on stream 1, any other on stream 2. The device may overrule this
    // below, and then follows becomes 0.
    int stream = (mode == 1 || mode == 2) ? 1 : 2;
    int follows = 1;
    if (DEVICE_INFO* dev = data->GetDevice(devId))
    {
        const bool mainKind = dev->DevFac == 4;
        const bool cloud = dev->bIp >= 3;
        dev->Release();
        // A device with DevFac 4 and bIp 3 meets both rules, and the later assignment wins: from a
        // device node it ends with stream 2, from a channel or video entry with stream 1. Swapping
        // the ifs changes that.
        if (deviceNode)
        {
            if (mainKind)
            {
                stream = 1;
                follows = 0;
            }
            if (cloud)
            {
                stream = 2;
                follows = 0;
            }
        }
        else
        {
            if (cloud)
            {
                stream = 2;
                follows = 0;
            }
            if (mainKind)
            {
                stream = 1;
                follows = 0;
            }
        }
    }
    emit sig_showLivePane(active);
    ILiveVideoService::Get()->OpenVideo(devId, channel, stream, active, 1, follows);
    // The next pane takes the next video; past the last pane the first one does.
    const int next = active + 1 < CAppContext::kLivePaneCount ? active + 1 : 0;
    if (g_pMainWidget)
    {
        g_pMainWidget->SetActiveWnd(next);
    }
    else
    {
        // Without a main widget the pane number is stored directly, so the next double click still
        // moves on to the next pane.
        context->m_activeLivePane = next;
    }
}
