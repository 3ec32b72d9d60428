// The message side of the main window: the door to the command layer, the receivers it installs
// in the pump itself, the notice relays and the device and group relays.
#include "ui/mainwindow/CMainWidget.h"

#include "app/CAppContext.h"
#include "core/CInitLanguage.h"
#include "core/TextField.h"
#include "data/CDataCenter.h"
#include "device/CAlarmHandle.h"
#include "device/CConfigureHandle.h"
#include "device/bus/AppMessage.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcMain)

int CMainWidget::PostMessage(AppMessage& msg)
{
    return m_pump.PostMessage(msg);
}

void CMainWidget::StopMessageThread()
{
    m_pump.Stop();
}

// Receivers of the records that the main window handles itself. They run on the UI message
// thread: anything for a widget leaves through a signal, which Qt queues to the receiver's
// thread.
void CMainWidget::InstallPumpHandlers()
{
    m_pump.SetHandler(CUiMessagePump::RouteLogInfo,
                      [this](const AppMessage&, const AppMessage& msg)
                      {
                          if (msg.nParam2 == 10)
                          {
                              InsertOperateInfo(msg);
                          }
                          else
                          {
                              InsertAlarmInfo(msg);
                          }
                      });
    // Channel names, decoder blocks and I/O control: the handle tells the pages by its signals.
    m_pump.SetHandler(CUiMessagePump::RouteConfigureResponse,
                      [](const AppMessage& saved, const AppMessage& msg)
                      { CConfigureHandle::GetInstance()->OnResponse(saved, msg); });
    // Every login is followed by a read of the device's screen division (decoders on the TV wall).
    CConfigureHandle* configure = CConfigureHandle::GetInstance();
    connect(this, &CMainWidget::sig_DeviceLogined, configure,
            [configure](long id) { configure->OnDeviceLogined(id); });
    m_pump.SetHandler(CUiMessagePump::RouteAlarmPush, [](const AppMessage&, const AppMessage& msg)
                      { CAlarmHandle::GetInstance()->PushAlarm(msg); });
    // The login module wrote the counts with the record; the file's writer saves them within a
    // second, once for a site's worth of answers.
    m_pump.SetHandler(CUiMessagePump::RouteChannelsChanged,
                      [](const AppMessage&, const AppMessage& msg)
                      {
                          CDataCenter::GetInstance()->ChangeDevice(
                              msg.nDeviceId, [](DEVICE_INFO&) {}, nullptr, nullptr, false);
                      });
    m_pump.SetHandler(CUiMessagePump::RouteVolume,
                      [this](const AppMessage&, const AppMessage& msg)
                      {
                          CAppContext* context = CAppContext::GetInstance();
                          bool match = false;
                          {
                              QMutexLocker lock(&context->PaneMutex());
                              const CPlayWndInfo* pane = context->FindLivePane(msg.nDeviceId, msg.nParam1);
                              match =
                                  pane && pane->bSound && pane->nWndNo == context->m_activeLivePane.load();
                          }
                          if (match)
                          {
                              emit sig_SetAudioVoice(msg.nParam2);
                          }
                      });
    m_pump.SetHandler(CUiMessagePump::RouteDecodeError,
                      [this](const AppMessage&, const AppMessage& msg)
                      {
                          const QString text = Tr(QStringLiteral("Tip.Please input right decode password!"));
                          const int n = msg.nParam1;
                          if (n >= 0 && n < CAppContext::kLivePaneCount)
                          {
                              emit sig_SetWndMessage(n, 0, text);
                          }
                          else if (n >= CAppContext::kLivePaneCount &&
                                   n < CAppContext::kLivePaneCount + CAppContext::kPlaybackPaneCount)
                          {
                              emit sig_SetPlaybackWndMessage(n - CAppContext::kLivePaneCount, text);
                          }
                      });
}

namespace
{
// The registry keeps its own copy: nobody writes an entry after it has an id.
int AddNotice(const AppMessage& rec, quint8 kind)
{
    AlarmNoticeEntry entry;
    entry.nDevId = rec.nDeviceId;
    entry.nInput = static_cast<quint8>(rec.nParam1 & 0xFF);
    entry.nAlarmType = static_cast<quint8>(rec.nParam2 & 0xFF);
    entry.nKind = kind;
    entry.nRead = 0;
    entry.nTime = static_cast<quint32>(rec.nParam7);
    return CAppContext::GetInstance()->AcquireAlarmNotice(entry);
}
} // namespace

void CMainWidget::InsertAlarmInfo(AppMessage rec)
{
    emit sig_InsertAlarmInfo(AddNotice(rec, 1));
}

void CMainWidget::InsertOperateInfo(AppMessage rec)
{
    if (MayWriteOperatorLine(TextOfField(rec.szText1, sizeof rec.szText1), false))
    {
        WriteOperateInfo(rec);
    }
}

void CMainWidget::WriteOperateInfo(const AppMessage& rec)
{
    const int id = AddNotice(rec, 0);
    emit sig_InsertOperateInfo(id, tr(TextOfField(rec.szText1, sizeof rec.szText1).toUtf8().constData()));
}

namespace
{
void QueueLogin(CMainWidget* main, qint32 id, int how = 0)
{
    AppMessage msg;
    msg.nKind = MSG_KIND_NOTIFY;
    msg.nCode = MSG_QUEUE_LOGIN;
    msg.nDeviceId = id;
    msg.nParam3 = how;
    main->PostMessage(msg);
}

void PostDeviceNotice(CMainWidget* main, int code, qint32 id, qint32 handle = 0, qint32 fac = 0)
{
    AppMessage msg;
    msg.nKind = MSG_KIND_NOTIFY;
    msg.nCode = code;
    msg.nDeviceId = id;
    msg.nParam1 = handle;
    msg.nParam2 = fac;
    main->PostMessage(msg);
}
} // namespace

int CMainWidget::AddDevice(DEVICE_INFO dev)
{
    const int id = CDataCenter::GetInstance()->AddDevice(&dev, 1);
    if (id <= 0)
    {
        return -1;
    }
    emit sig_AddDevice(id);
    emit sig_insertDeviceToPlaybackDlg(id, 1);
    QueueLogin(this, id);
    return 0;
}

int CMainWidget::UpdateDevice(DEVICE_INFO dev, quint32 edit)
{
    CDataCenter* data = CDataCenter::GetInstance();
    DEVICE_INFO* old = data->GetDevice(dev.ID);
    if (!old)
    {
        return -1;
    }
    old->Release();
    // What the edit changes, and the sessions it ends, are those of the record the edit went into:
    // a login may have answered since the editor read the device.
    DEVICE_INFO replaced;
    DEVICE_INFO changed;
    const int result = data->CheckDeviceUnique(dev.ID, &dev, &replaced, edit, &changed);
    // A refused change leaves the device as it was, logged in as it was.
    if (result != 0)
    {
        return result;
    }
    const int change = CDataCenter::CompareDevices(changed, replaced);
    emit sig_UpdateDevice(dev.ID);
    if (replaced.OutOfDomain != 0 && data->NumbersOutOfUse(dev.ID).isEmpty())
    {
        // Kept out of use by its numbers until this edit: it logs in as a device just added does.
        QueueLogin(this, dev.ID);
    }
    else if (replaced.LoginHandle != 0 && change == 1)
    {
        // The login module reconnects the device with its new connection fields.
        PostDeviceNotice(this, MSG_MARK_DISCONNECTED, dev.ID);
    }
    else if (change == 2 && (replaced.LoginHandle != 0 || replaced.ConfigHandle != 0))
    {
        // Another plugin: the session of the old one ends with it, and the new one logs in.
        emit sig_DevicePluginChanged(dev.ID, replaced.LoginHandle, replaced.ConfigHandle, replaced.DevFac);
    }
    else if (change != 0)
    {
        // Not logged in, and what its login uses changed (a password put right, say): it is tried
        // now, as a login asked for from the tree is, not after its turn among the devices that wait.
        QueueLogin(this, dev.ID, kQueueAtOnce);
    }
    return result;
}

void CMainWidget::DelDevice(DEVICE_INFO dev)
{
    CDataCenter* data = CDataCenter::GetInstance();
    const qint32 status = data->GetDeviceStatus(dev.ID);
    data->RemoveDevice(dev.ID);
    if (dev.LoginHandle != 0 || status == 3)
    {
        emit sig_DeviceRemoved(dev.ID, dev.LoginHandle, dev.DevFac);
    }
    PostDeviceNotice(this, MSG_REMOVE_LOGIN, dev.ID);
    emit sig_DelDevTreeItem(static_cast<QTreeWidgetItem*>(dev.TreeItem), true);
    emit sig_DelDevice(dev.ID, dev.OrgID);
    Video_Channel channel;
    channel.DevID = dev.ID;
    channel.GroupID = 0;
    channel.Channel = -1;
    emit sig_delVideoGroup(channel);
    emit sig_delGroupDevFromPlaybackDlg(dev.ID, dev.OrgID, 3);
}

int CMainWidget::AddGroup(GroupInfo* group)
{
    if (!group)
    {
        return -1;
    }
    CDataCenter* data = CDataCenter::GetInstance();
    if (data->GroupNameExists(group->Name))
    {
        return -1;
    }
    const int id = data->AddGroup(*group);
    if (id > 0)
    {
        emit sig_AddGroupOrg(id);
    }
    return id > 0 ? 0 : -1;
}

int CMainWidget::EditGroup(GroupInfo group)
{
    const int result = CDataCenter::GetInstance()->UpdateGroup(group);
    if (result == 0)
    {
        emit sig_EditGroupOrg(group.ID);
        emit sig_EditGroupDevFromPlaybackDlg(group.ID, 3);
    }
    return result;
}

int CMainWidget::DelGroup(GroupInfo group)
{
    CDataCenter* data = CDataCenter::GetInstance();
    QList<GroupDeviceEntry> list;
    const int r = data->GroupDevicesRecursive(group.ID, list);
    data->DeleteGroup(group.ID, true);
    if (r == 0)
    {
        for (const GroupDeviceEntry& entry : list)
        {
            if (entry.LoginHandle > 0 || entry.Status == 3)
            {
                emit sig_DeviceRemoved(entry.DevID, entry.LoginHandle, entry.DevFac);
            }
            emit sig_delGroupDevFromPlaybackDlg(entry.DevID, entry.GroupID, 3);
        }
    }
    if (group.TreeItem)
    {
        emit sig_DelDevTreeItem(static_cast<QTreeWidgetItem*>(group.TreeItem), true);
    }
    emit sig_DelGroupOrg(group.ID);
    return 0;
}
