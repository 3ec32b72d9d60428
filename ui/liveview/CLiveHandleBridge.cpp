/*
 * Stands between the live pages and the command layer as one shared object. Requests from the
 * pages go straight on, most of them to the live handle and a few to the configure handle or the
 * SDK manager. Changes coming back from the handle go to the main window held in m_main, and are
 * dropped while there is none. Attach has to run with a window first, since it sets m_main, gives
 * the handle its poster and fills the pump routes that bring answers back. Calls that may come
 * from another thread and touch widgets directly are queued with guarded pointers, while the alarm
 * and e-map pages are called directly.
 */
#include "ui/liveview/CLiveHandleBridge.h"

#include "app/CAppContext.h"
#include "data/CAlarmLinkRecord.h"
#include "data/CDataCenter.h"
#include "device/CConfigureHandle.h"
#include "device/CRealPlayHandle.h"
#include "device/bus/CSdkManager.h"
#include "ui/liveview/CDisplayWidget.h"
#include "ui/liveview/CRTMonitorOption.h"
#include "ui/mainwindow/CMainWidget.h"
#include "ui/mainwindow/UiSeams.h"

#include <QHash>
#include <QMetaObject>
#include <QStringList>

namespace
{
// Null means that the bridge itself serves; Set puts another implementation in its place, and Set
// with null brings the bridge back.
ILiveVideoService* g_service = nullptr;

CRealPlayHandle* Handle()
{
    return CRealPlayHandle::GetInstance();
}

// Only turns the number back into a pointer type. The item is not touched here, because it may be
// gone by the time the tree handles the call.
QTreeWidgetItem* Item(quintptr value)
{
    return reinterpret_cast<QTreeWidgetItem*>(value);
}

// The warning boxes open now, by text key: the text the box shows and the texts of the key that
// arrived meanwhile, each for a box of its own once the open one is closed. GUI thread only.
struct OpenWarning
{
    QString shown;
    QStringList waiting;
};

// Built on first use and shared by the queued calls of WarnOperatorText, which find here whether a
// box of their key is still open.
QHash<QString, OpenWarning>& OpenWarnings()
{
    static QHash<QString, OpenWarning> open;
    return open;
}
} // namespace

ILiveVideoService* ILiveVideoService::Get()
{
    return g_service ? g_service : CLiveHandleBridge::Instance();
}

void ILiveVideoService::Set(ILiveVideoService* service)
{
    g_service = service;
}

// Answers from the stored channel record. The record is cleared first, so a caller never sees
// values left from an earlier channel. False can mean that no record was found, or that one was
// found whose Word[0] is not 1; in the second case rec is still filled.
bool ILiveVideoService::ChannelOpen(int devId, int channel, OpenChannelRecord& rec)
{
    rec = OpenChannelRecord();
    return CDataCenter::GetInstance()->GetStringKeyedRecord(ChannelKey(devId, channel), rec) &&
           rec.Word[0] == 1;
}

CLiveHandleBridge* CLiveHandleBridge::Instance()
{
    static CLiveHandleBridge bridge;
    return &bridge;
}

void CLiveHandleBridge::Attach(CMainWidget* main)
{
    // The old connections go first, so that attaching twice does not run the handle's removal and
    // plugin steps twice for one signal. Disconnecting a connection that was never made does no
    // harm.
    QObject::disconnect(m_deviceRemoved);
    QObject::disconnect(m_pluginChanged);
    m_main = main;
    CRealPlayHandle* handle = Handle();
    if (!main)
    {
        handle->SetUi(nullptr);
        handle->SetPoster({});
        return;
    }
    // The poster is kept by the handle and can outlive the window. It therefore holds a guarded
    // pointer of its own, and a message posted after the window is destroyed goes nowhere.
    QPointer<CMainWidget> guard(main);
    handle->SetPoster(
        [guard](AppMessage& msg)
        {
            if (CMainWidget* target = guard.data())
            {
                target->PostMessage(msg);
            }
        });
    // Given out after m_main and the poster are set, so a call the handle makes from now on finds
    // both in place.
    handle->SetUi(this);
    // Devices deleted or given another plugin end their sessions through the live handle.
    m_deviceRemoved = QObject::connect(main, &CMainWidget::sig_DeviceRemoved, main,
                                       [](long id, int loginHandle, int fac)
                                       { Handle()->OnDeviceRemoved(int(id), loginHandle, fac); });
    m_pluginChanged =
        QObject::connect(main, &CMainWidget::sig_DevicePluginChanged, main,
                         [](long id, int loginHandle, int configHandle, int fac)
                         { Handle()->OnDevicePluginChanged(int(id), loginHandle, configHandle, fac); });
    // The pump hands over the saved request together with its answer. The handlers capture nothing
    // and look up the shared objects at each call, so they hold no pointer that could go stale.
    main->Pump().SetHandler(CUiMessagePump::RouteRealPlayResponse,
                            [](const AppMessage& saved, const AppMessage& msg)
                            { Handle()->OnResponse(saved, msg); });
    main->Pump().SetHandler(CUiMessagePump::RouteMonitorConfigResult,
                            [](const AppMessage& saved, const AppMessage& msg)
                            { Instance()->RtMonitorConfigResult(saved, msg); });
    main->Pump().SetHandler(CUiMessagePump::RouteRealPlayNotify,
                            [](const AppMessage&, const AppMessage& msg) { Handle()->OnDeviceMessage(msg); });
    // Only the arriving message matters to the panel here; the saved request is left out.
    main->Pump().SetHandler(CUiMessagePump::RouteVideoColor, [](const AppMessage&, const AppMessage& msg)
                            { Instance()->RtMonitorNotify(msg); });
}

int CLiveHandleBridge::PostMessage(AppMessage& msg)
{
    // Returns -1 when no window is attached, so a caller can tell that nothing was posted.
    return m_main ? m_main->PostMessage(msg) : -1;
}

void CLiveHandleBridge::OpenVideo(int devId, int channel, int stream, int pane, int purpose,
                                  int followsLayout)
{
    Handle()->OpenVideo(devId, channel, stream, pane, purpose, followsLayout);
}

void CLiveHandleBridge::CloseVideoByWnd(int pane, int purpose, bool reused)
{
    Handle()->CloseVideoByWnd(pane, purpose, reused);
}

void CLiveHandleBridge::CloseVideoByChannel(int devId, int channel, bool reused)
{
    Handle()->CloseVideoByChannel(devId, channel, reused);
}

bool CLiveHandleBridge::ChannelOpen(int devId, int channel, OpenChannelRecord& rec)
{
    // Asks the handle for its own view of the channel, where the base class version reads the
    // stored record.
    return Handle()->ChannelOpen(devId, channel, rec);
}

void CLiveHandleBridge::LoginDevice(int devId)
{
    Handle()->LoginDevice(devId);
}

void CLiveHandleBridge::CheckStreamType(int pane)
{
    Handle()->CheckStreamType(pane);
}

int CLiveHandleBridge::StartRecordAll()
{
    return Handle()->StartRecordAll();
}

void CLiveHandleBridge::StopRecordAll()
{
    Handle()->StopRecordAll();
}

int CLiveHandleBridge::StartRecord(int pane)
{
    return Handle()->StartRecord(pane);
}

bool CLiveHandleBridge::CapturePicture(int pane, const QString& path, int format)
{
    return Handle()->CapturePicture(pane, path, format);
}

void CLiveHandleBridge::OpenSound(CPlayWndInfo* pane)
{
    // The handle takes the pane by reference, so a null pointer has to be stopped here; the call
    // then does nothing. CloseSound and GetVolume follow the same rule.
    if (pane)
    {
        Handle()->OpenSound(*pane);
    }
}

void CLiveHandleBridge::CloseSound(CPlayWndInfo* pane)
{
    if (pane)
    {
        Handle()->CloseSound(*pane);
    }
}

void CLiveHandleBridge::GetVolume(CPlayWndInfo* pane)
{
    if (pane)
    {
        Handle()->GetVolume(*pane);
    }
}

void CLiveHandleBridge::StopAllSound()
{
    // Concerns no single pane, so it goes to the SDK manager directly and not through the live
    // handle.
    CSdkManager::GetInstance()->StopAllSound();
}

void CLiveHandleBridge::SendPtzCtrl(int code, int stop, int speed)
{
    Handle()->SendPtzCtrl(code, stop, speed);
}

void CLiveHandleBridge::PostIoControl(long devId, int output, int type, int value)
{
    // Outputs belong to the device and not to a live session, which is why this goes to the
    // configure handle.
    CConfigureHandle::GetInstance()->PostIoControl(devId, output, type, value);
}

void CLiveHandleBridge::StartTalk(int devId, int encodeType)
{
    Handle()->StartTalk(devId, encodeType);
}

void CLiveHandleBridge::StopTalk(int devId)
{
    Handle()->StopTalk(devId);
}

bool CLiveHandleBridge::SetVideoColor(int brightness, int contrast, int saturation, int hue)
{
    return Handle()->SetVideoColor(brightness, contrast, saturation, hue);
}

bool CLiveHandleBridge::GetVideoColor(const CPlayWndInfo& pane)
{
    return Handle()->GetVideoColor(pane);
}

void CLiveHandleBridge::GetChannelName(long devId)
{
    CConfigureHandle::GetInstance()->GetChannelName(devId);
}

void CLiveHandleBridge::ShowRemoteConfigure(int devId)
{
    if (!m_main)
    {
        return;
    }
    // GetDevice gives null for an unknown device, and then nothing is shown. Otherwise the record
    // has to be given back with Release, and that must wait until the slot has returned because
    // the slot works on the same pointer.
    if (DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(devId))
    {
        m_main->slot_ShowRemoteConfigure(dev);
        dev->Release();
    }
}

// --- The handle's side: every change leaves through a main-window emitter or a queued call.

void CLiveHandleBridge::ResetWnd(int pane, int kind)
{
    if (m_main)
    {
        m_main->ResetWnd(pane, kind);
    }
}

void CLiveHandleBridge::SetWndMessage(int pane, int target, const QString& text)
{
    if (m_main)
    {
        m_main->SetWndMessage(pane, target, text);
    }
}

void CLiveHandleBridge::SetWndTitle(int pane, int target, const QString& text)
{
    if (m_main)
    {
        m_main->SetWndTitle(pane, target, text);
    }
}

void CLiveHandleBridge::SetWndBtnState(int pane, int button, int state)
{
    if (m_main)
    {
        // The handle's interface carries the button as a plain int, so the value must be one of
        // Btn_type_EX.
        m_main->SetWndBtnState(pane, Btn_type_EX(button), state);
    }
}

void CLiveHandleBridge::FreshRtMonitor(int pane)
{
    if (m_main)
    {
        m_main->FreshRtMonitor(pane);
    }
}

void CLiveHandleBridge::RefreshWndBtnStatus(CPlayWndInfo* pane)
{
    if (m_main)
    {
        m_main->RefreshWndBtnStatus(pane);
    }
}

void CLiveHandleBridge::SetActiveWnd(int pane)
{
    if (m_main)
    {
        // The queued call gets its own guarded copy instead of reading m_main later, when it may
        // already point to another window or to none. The caller returns before the pane becomes
        // active.
        QPointer<CMainWidget> main = m_main;
        QMetaObject::invokeMethod(
            main.data(),
            [main, pane]
            {
                if (main)
                {
                    main->SetActiveWnd(pane);
                }
            },
            Qt::QueuedConnection);
    }
}

void CLiveHandleBridge::SetFunctionParam(int pane, int mode)
{
    if (!m_main)
    {
        return;
    }
    // The page is only looked up here; the cast and the grid call wait for the page's own thread.
    QPointer<QWidget> page = m_main->Page(CMainWidget::PageDisplay);
    QMetaObject::invokeMethod(
        page.data(),
        [page, pane, mode]
        {
            // The cast gives null both for a page destroyed in the meantime and for a page of
            // another class, so one test covers both.
            if (auto* screen = qobject_cast<CDisplayWidget*>(page.data()))
            {
                screen->grid()->SetFunctionParam(pane, mode);
            }
        },
        Qt::QueuedConnection);
}

// Tree items travel as plain values; the tree uses them only while it still holds the item.
void CLiveHandleBridge::SetChannelImage(quintptr item, int channel, int state, bool single, bool alarm)
{
    if (m_main)
    {
        m_main->SetChannelImage(Item(item), channel, state, single, alarm);
    }
}

void CLiveHandleBridge::SetDevImage(quintptr item, int state, bool single)
{
    if (m_main)
    {
        m_main->SetDevImage(Item(item), state, single);
    }
}

void CLiveHandleBridge::CreateDevChannelItem(quintptr item, int devId, int channels, int outputs, bool single)
{
    if (m_main)
    {
        m_main->CreateDevChannelItem(Item(item), devId, channels, outputs, single);
    }
}

void CLiveHandleBridge::InsertDeviceToPlayback(int devId, int kind)
{
    if (m_main)
    {
        m_main->InsertDeviceToPlayback(devId, kind);
    }
}

void CLiveHandleBridge::DelGroupDevFromPlayback(int devId, int group, int kind)
{
    if (m_main)
    {
        m_main->DelGroupDevFromPlayback(devId, group, kind);
    }
}

void CLiveHandleBridge::EmitUpdateDevice(int devId)
{
    if (m_main)
    {
        m_main->EmitUpdateDevice(devId);
    }
}

void CLiveHandleBridge::OnDeviceLogined(int devId)
{
    if (m_main)
    {
        m_main->OnDeviceLogined(devId);
    }
}

void CLiveHandleBridge::StartReconnectTimer()
{
    if (m_main)
    {
        m_main->StartReconnectTimer();
    }
}

void CLiveHandleBridge::InsertOperateInfo(const AppMessage& msg)
{
    if (m_main)
    {
        m_main->InsertOperateInfo(msg);
    }
}

void CLiveHandleBridge::ShowNote(const QString& text)
{
    if (m_main)
    {
        m_main->ShowTipMessage(text, true);
    }
}

void CLiveHandleBridge::WarnOperator(const QString& textKey)
{
    // Called on the message thread: the box is shown from the user-interface thread's event loop.
    if (m_main)
    {
        // The key is captured by value because the caller's string may be gone when the box opens.
        // Unlike WarnOperatorText, nothing is merged here: two calls give two boxes.
        QMetaObject::invokeMethod(
            m_main.data(), [textKey] { UiSeams::Warn(textKey); }, Qt::QueuedConnection);
    }
}

void CLiveHandleBridge::WarnOperatorText(const QString& textKey, const QString& text)
{
    if (!m_main)
    {
        return;
    }
    // One failing disk stops every recording on it at once: while a box of the kind is open the
    // others are not stacked on it but wait, and follow one box at a time once it is closed, so
    // that every file is named and none is cut from a box too small to list them all. A text that
    // is shown or waiting already is not repeated.
    QMetaObject::invokeMethod(
        m_main.data(),
        [textKey, text]
        {
            // Calls can get here while the first one is still inside WarnText below, because the
            // open box keeps handling events. They leave their text and return, and the first call
            // shows it later. If A is open and B, A, B arrive, only one B is left waiting.
            if (auto open = OpenWarnings().find(textKey); open != OpenWarnings().end())
            {
                if (open->shown != text && !open->waiting.contains(text))
                {
                    open->waiting.append(text);
                }
                return;
            }
            // The entry marks the key as busy and has to be there before the box opens, or a text
            // arriving meanwhile would open a second box.
            OpenWarnings().insert(textKey, OpenWarning{text, {}});
            for (;;)
            {
                // value() returns a copy that lives until the call ends, so the shown text stays
                // valid even if the hash changes while the box is open.
                UiSeams::WarnText(OpenWarnings().value(textKey).shown, textKey);
                // Looked up again in each round: another key may have been inserted during the
                // box, which can move the entries and break an older reference.
                OpenWarning& open = OpenWarnings()[textKey];
                if (open.waiting.isEmpty())
                {
                    break;
                }
                // Takes the texts in order of arrival and records the new one as shown. With A
                // closed and B now open, another A counts as new and waits again, while another B
                // is dropped.
                open.shown = open.waiting.takeFirst();
            }
            // Frees the key, so the next text opens a box at once instead of joining a list that
            // nobody empties.
            OpenWarnings().remove(textKey);
        },
        Qt::QueuedConnection);
}

void CLiveHandleBridge::InsertAlarmInfo(const AppMessage& msg)
{
    if (m_main)
    {
        m_main->InsertAlarmInfo(msg);
    }
}

void CLiveHandleBridge::ShowEmap()
{
    if (m_main)
    {
        m_main->ShowEmap();
    }
}

bool CLiveHandleBridge::HasAlarmVideoDlg()
{
    // True only when there is a window and its alarm video page exists; it creates nothing.
    return m_main && m_main->Page(CMainWidget::PageAlarmVideo);
}

void CLiveHandleBridge::ShowAlarmVideoDlg()
{
    if (m_main)
    {
        m_main->ShowAlarmVideoDlg();
    }
}

// The pages are reached by name: the live view does not depend on the alarm and e-map pages.
void CLiveHandleBridge::OpenAlarmLinkVideo(const AlarmDetail& detail)
{
    QWidget* page = m_main ? m_main->Page(CMainWidget::PageAlarmVideo) : nullptr;
    // Without a link record there is nothing to open, so the page is not called.
    if (!page || !detail.pLinkRecord)
    {
        return;
    }
    int result = -1;
    // A direct call runs on the caller's thread and ends before this method returns. That keeps
    // the raw record pointer valid, since detail still owns the record, and Qt cannot return a
    // value from a queued call. The name and argument types must match the page's invokable method
    // exactly, as they are checked only at run time.
    QMetaObject::invokeMethod(page, "OpenAlarmLinkVideo", Qt::DirectConnection, Q_RETURN_ARG(int, result),
                              Q_ARG(int, detail.nId), Q_ARG(int, detail.nDevId), Q_ARG(int, detail.nChannel),
                              Q_ARG(int, detail.nAlarmType),
                              Q_ARG(CAlarmLinkRecord*, detail.pLinkRecord.get()));
}

void CLiveHandleBridge::OpenAlarmLinkVideoInside(int devId, int channel, int stayTime, int pane, bool capture,
                                                 const QString& text, int reason)
{
    QWidget* page = m_main ? m_main->Page(CMainWidget::PageAlarmVideo) : nullptr;
    if (!page)
    {
        return;
    }
    int result = 0;
    // Direct for the same reason of the return value; the argument types must again match the
    // page's method in number and order.
    QMetaObject::invokeMethod(page, "OpenAlarmLinkVideoInside", Qt::DirectConnection,
                              Q_RETURN_ARG(int, result), Q_ARG(int, devId), Q_ARG(int, channel),
                              Q_ARG(int, stayTime), Q_ARG(int, pane), Q_ARG(bool, capture),
                              Q_ARG(QString, text), Q_ARG(int, reason));
}

void CLiveHandleBridge::EmapAlarm(int devId, int channel, int type, int on)
{
    // The method is looked up first, so a page without it is passed over quietly instead of
    // drawing a Qt warning for every alarm. The signature has to be in Qt's normalized form,
    // without spaces, or the lookup fails.
    if (QWidget* page = m_main ? m_main->Page(CMainWidget::PageEMap) : nullptr;
        page && page->metaObject()->indexOfMethod("EmapAlarm(int,int,int,int)") >= 0)
    {
        QMetaObject::invokeMethod(page, "EmapAlarm", Qt::DirectConnection, Q_ARG(int, devId),
                                  Q_ARG(int, channel), Q_ARG(int, type), Q_ARG(int, on));
    }
}

void CLiveHandleBridge::ClearDeviceAlarm(int devId, int alarmInputs)
{
    // Uses the same lookup as EmapAlarm; the signature text and the arguments below must be
    // changed together.
    if (QWidget* page = m_main ? m_main->Page(CMainWidget::PageEMap) : nullptr;
        page && page->metaObject()->indexOfMethod("ClearDeviceAlarm(int,int)") >= 0)
    {
        QMetaObject::invokeMethod(page, "ClearDeviceAlarm", Qt::DirectConnection, Q_ARG(int, devId),
                                  Q_ARG(int, alarmInputs));
    }
}

void CLiveHandleBridge::RtMonitorNotify(const AppMessage& msg)
{
    if (!m_main)
    {
        return;
    }
    // The cast gives null when the page does not exist or is of another class, and the message is
    // then dropped.
    if (auto* panel = qobject_cast<CRTMonitorOption*>(m_main->Page(CMainWidget::PageMonitorOption)))
    {
        panel->OnNotify(msg);
    }
}

void CLiveHandleBridge::RtMonitorConfigResult(const AppMessage& request, const AppMessage& answer)
{
    if (!m_main)
    {
        return;
    }
    // The panel gets the request as well, so it can tell which of its requests the answer belongs
    // to.
    if (auto* panel = qobject_cast<CRTMonitorOption*>(m_main->Page(CMainWidget::PageMonitorOption)))
    {
        panel->OnConfigResult(request, answer);
    }
}
