/*
 * Carries records between the user interface and the device layer in both directions. PostMessage
 * saves a request and sends it to the sink or the hub; UiCallback puts what comes back into the
 * context's queue. The thread begun by Start drains that queue, and DispatchMessage pairs a
 * response with its saved request, turns the code into a route and has Deliver call the handler.
 * Handlers and sink are shared between threads under one mutex, which is released before either is
 * called.
 */
#include "ui/mainwindow/CUiMessagePump.h"

#include "app/CAppContext.h"
#include "data/CDataCenter.h"
#include "device/bus/CLogicMdl.h"

#include <QLoggingCategory>
#include <QMutexLocker>

Q_LOGGING_CATEGORY(lcPump, "vistrel.mainwindow.pump")

namespace
{
constexpr unsigned long kStopWaitMs = 10000;

bool InRange(int code, int first, int last)
{
    return code >= first && code <= last;
}
} // namespace

CUiMessagePump::CUiMessagePump(CAppContext* context) : m_context(context)
{
    m_thread.SetThreadFunc(&CUiMessagePump::ThreadEntry, this);
    m_thread.setObjectName(QStringLiteral("ui messages"));
}

// The thread must be stopped first: the wake counts, mutex and handlers are declared after
// m_thread and so are destroyed before it.
CUiMessagePump::~CUiMessagePump()
{
    Stop();
}

// A delivery already under way works on its own copy, so the previous receiver can still be
// running, or be called once more, after this returns.
void CUiMessagePump::SetHandler(Route route, Handler handler)
{
    if (route < 0 || route >= RouteCount)
    {
        return;
    }
    QMutexLocker lock(&m_handlerMutex);
    m_handlers[route] = std::move(handler);
}

void CUiMessagePump::SetCommandSink(CommandSink sink)
{
    QMutexLocker lock(&m_handlerMutex);
    m_sink = std::move(sink);
}

int CUiMessagePump::PostMessage(AppMessage& msg)
{
    if (!m_context)
    {
        return 0;
    }
    // Saved before it is sent, since the answer may come back on another thread at once, and
    // DispatchMessage drops a response whose request it cannot find.
    if (msg.nKind == MSG_KIND_REQUEST)
    {
        m_context->PostRequest(msg);
    }
    CommandSink sink;
    {
        QMutexLocker lock(&m_handlerMutex);
        sink = m_sink;
    }
    // A sink that is set replaces the hub entirely; the record does not go to both.
    if (sink)
    {
        sink(msg);
    }
    else if (!m_context->PostToHub(msg))
    {
        qCDebug(lcPump) << "no hub any more: record" << msg.nCode << "dropped";
    }
    return 0;
}

int CUiMessagePump::UiCallback(ModuleMessage* record, void* user)
{
    auto* pump = static_cast<CUiMessagePump*>(user);
    if (!pump || !record || !pump->m_context)
    {
        return 0;
    }
    // Only queued here, on the caller's thread; the receiver runs later, on the message thread.
    pump->m_context->PostMessage(record->msg);
    return 0;
}

void CUiMessagePump::Start()
{
    if (m_thread.isRunning())
    {
        return;
    }
    // Cleared before the start, or the flag left by an earlier Stop would end the new loop at
    // once.
    m_bStopMsgThread.store(false);
    m_thread.start(QThread::InheritPriority);
}

void CUiMessagePump::Stop()
{
    if (!m_thread.isRunning())
    {
        return;
    }
    // The flag is set before the wake-up: a thread woken earlier could find the queue empty, see
    // no stop and go back to waiting.
    m_bStopMsgThread.store(true);
    if (m_context)
    {
        m_context->WakeMessageWaiters();
    }
    if (!m_thread.StopAndWait(kStopWaitMs))
    {
        qCWarning(lcPump) << "the UI message thread did not stop in time";
    }
}

int CUiMessagePump::ThreadEntry(void* user)
{
    static_cast<CUiMessagePump*>(user)->MessageThreadProc();
    return 0;
}

void CUiMessagePump::MessageThreadProc()
{
    if (!m_context)
    {
        return; // no queue to drain
    }
    // The flag is read before each record, so a stop leaves the rest of the queue undelivered. The
    // thread waits only once no record could be taken.
    while (!m_bStopMsgThread.load())
    {
        AppMessage msg;
        if (m_context->TakeFirstMessage(msg) == 0)
        {
            DispatchMessage(msg);
            continue;
        }
        // Idle: the thread has no duty of its own; a posted record or the stop wakes it.
        m_context->WaitForMessage(WakeCount::kRestWaitMs, &m_bStopMsgThread, &m_wakes);
    }
}

// The ranges do not overlap, so the order of the tests does not matter. Gaps are dropped: 155 and
// 407 match nothing and give -1, while 272 goes to live video although its neighbours 271 and 273
// go to configuration.
int CUiMessagePump::ResponseRoute(int code)
{
    if (InRange(code, 152, 154) || InRange(code, 156, 160) || code == 202 || code == 272 || code == 352 ||
        code == 353)
    {
        return RouteRealPlayResponse;
    }
    if (InRange(code, 252, 261))
    {
        return RouteMonitorConfigResult;
    }
    if (code == 262)
    {
        return RouteRemoteConfigGet;
    }
    if (code == 263)
    {
        return RouteRemoteConfigSet;
    }
    if (InRange(code, 264, 271) || code == 273)
    {
        return RouteConfigureResponse;
    }
    if (code == 274)
    {
        return RouteDeviceNetResult;
    }
    if (code == 275)
    {
        return RouteDeviceOverNetResult;
    }
    if (InRange(code, 402, 406) || code == 408)
    {
        return RoutePlaybackResponse;
    }
    return -1;
}

// Several codes share the live-video route, so that receiver has to tell them apart by msg.nCode.
int CUiMessagePump::NotifyRoute(int code)
{
    switch (code)
    {
    case UI_DEVICE_STATE:
    case UI_OPEN_VIDEO_RESULT:
    case UI_ALARM_LINK:
    case UI_CHANNEL_EVENT:
    case UI_RECORD_FILE_CLOSED:
    case UI_RECORD_DISK_LOW:
    case UI_SNAPSHOT_RESULT:
    case UI_SOUND_FAILED:
        return RouteRealPlayNotify;
    case UI_DEVICE_ALARM:
        return RouteAlarmPush;
    case UI_LOG_INFO:
        return RouteLogInfo;
    case UI_PLAYBACK_EVENT:
        return RoutePlaybackEvent;
    case UI_CHANNELS_CHANGED:
        return RouteChannelsChanged;
    case UI_SEARCH_RESULT:
        return RouteSearchResult;
    case UI_VOLUME:
        return RouteVolume;
    case UI_DECODE_ERROR:
        return RouteDecodeError;
    case UI_VIDEO_COLOR:
        return RouteVideoColor;
    default:
        return -1;
    }
}

int CUiMessagePump::DispatchMessage(const AppMessage& msg)
{
    if (msg.nKind == MSG_KIND_RESPONSE)
    {
        AppMessage saved;
        if (!m_context || m_context->TakeRequest(msg.nSeq, saved) != 0)
        {
            // Not a request of ours, or answered already.
            return 0;
        }
        // The key is built from the saved request: device 3 with nParam1 2 gives "3:2". The
        // response then still goes on to its route, if it has one.
        if (msg.nCode == MSG_STOP_RECORD && msg.nResult < 0)
        {
            // A channel that does not record answers the stop with a failure: its flag is
            // cleared here, or the shut-down would wait for it for ever.
            CDataCenter::GetInstance()->SetChannelRecording(
                QStringLiteral("%1:%2").arg(saved.nDeviceId).arg(saved.nParam1), false);
        }
        const int route = ResponseRoute(msg.nCode);
        if (route >= 0)
        {
            Deliver(static_cast<Route>(route), saved, msg);
        }
        return 0;
    }
    if (msg.nKind == MSG_KIND_NOTIFY)
    {
        const int route = NotifyRoute(msg.nCode);
        if (route >= 0)
        {
            // A notification answers no request, so its receiver gets a default-constructed record
            // as the saved one.
            Deliver(static_cast<Route>(route), AppMessage(), msg);
        }
    }
    return 0;
}

void CUiMessagePump::Deliver(Route route, const AppMessage& saved, const AppMessage& msg)
{
    Handler handler;
    {
        QMutexLocker lock(&m_handlerMutex);
        // The copy keeps the callable alive during the call even if SetHandler replaces it
        // meanwhile; an empty one means the record is dropped.
        handler = m_handlers[route];
    }
    // Called outside the lock: a receiver may post follow-up requests or change receivers.
    if (handler)
    {
        handler(saved, msg);
    }
}
