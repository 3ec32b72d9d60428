// The user interface's door to the device command layer and its way back. Requests go out
// through PostMessage (saved under a fresh number when they are requests); answers and
// notifications come back into the application context's queue, and the UI message thread
// drains that queue oldest first and hands each record to the receiver registered for its kind
// and code. A response is delivered only together with the saved request it answers.
//
// Receivers run on the UI message thread, never on the user-interface thread: whatever touches
// a widget must go on through a queued signal.
#pragma once

#include "core/CMyThread.h"
#include "core/WakeCount.h"
#include "device/bus/AppMessage.h"

#include <QMutex>
#include <QObject>

#include <array>
#include <atomic>
#include <functional>

class CAppContext;

class CUiMessagePump
{
public:
    // The receivers, one per destination of the dispatch table. Pages that are not built yet
    // simply have no receiver: their records are dropped.
    enum Route
    {
        // Responses (saved request, response).
        RouteRealPlayResponse = 0, // 152-154, 156-160, 202, 272, 352, 353: live-video handle
        RouteMonitorConfigResult,  // 252-261: live-view option panel
        RouteRemoteConfigGet,      // 262: remote-configuration page
        RouteRemoteConfigSet,      // 263: remote-configuration page
        RouteConfigureResponse,    // 264-271, 273: configuration handle
        RouteDeviceNetResult,      // 274: device management page
        RouteDeviceOverNetResult,  // 275: device management page
        RoutePlaybackResponse,     // 402-406, 408: playback window
                                   // Notifications (saved is empty).
        RouteRealPlayNotify,       // 1, 3, 4, 6, 10, 11, 14, 16: live-video handle
        RouteAlarmPush,            // 2: alarm handle
        RouteLogInfo,              // 5: operator-log line or alarm notice
        RoutePlaybackEvent,        // 7: playback window
        RouteChannelsChanged,      // 8: the changed channel counts are written to data.xml
        RouteSearchResult,         // 9: device management page
        RouteVolume,               // 12: volume of the active live pane
        RouteDecodeError,          // 13: decode password asked for
        RouteVideoColor,           // 15: live-view option panel
        RouteCount
    };
    using Handler = std::function<void(const AppMessage& saved, const AppMessage& msg)>;
    // Where posted records go; by default the hub of the application context.
    using CommandSink = std::function<void(const AppMessage& msg)>;

    explicit CUiMessagePump(CAppContext* context);
    ~CUiMessagePump();
    CUiMessagePump(const CUiMessagePump&) = delete;
    CUiMessagePump& operator=(const CUiMessagePump&) = delete;

    // Thread-safe; an empty handler removes the receiver.
    void SetHandler(Route route, Handler handler);
    void SetCommandSink(CommandSink sink);

    // Callable from any thread; always 0. A request (kind 0) gets a fresh nSeq and is saved.
    int PostMessage(AppMessage& msg);
    // Registered with the hub: copies the record into the user-interface queue (user = pump).
    static int UiCallback(ModuleMessage* record, void* user);

    void Start();
    // Sets the stop flag, wakes the thread and joins it (bounded).
    void Stop();
    bool IsRunning() const { return m_thread.isRunning(); }
    // Why the message thread woke from its waits for the queue.
    WakeCount::Counts Wakes() const { return m_wakes.Read(); }

    // Routes one record; always 0. Public so that the table can be driven directly.
    int DispatchMessage(const AppMessage& msg);
    // The route of a response or notification code; -1 when it is dropped.
    static int ResponseRoute(int code);
    static int NotifyRoute(int code);

private:
    static int ThreadEntry(void* user);
    void MessageThreadProc();
    void Deliver(Route route, const AppMessage& saved, const AppMessage& msg);

    CAppContext* m_context;
    CMyThread m_thread;
    std::atomic<bool> m_bStopMsgThread{false};
    WakeCount m_wakes;
    QMutex m_handlerMutex; // guards m_handlers and m_sink
    std::array<Handler, RouteCount> m_handlers;
    CommandSink m_sink;
};
