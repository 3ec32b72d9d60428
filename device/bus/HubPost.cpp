/*
 * Sends a record either to the handle's own poster or to the application's hub, not to both.
 */
#include "device/bus/HubPost.h"

#include "CAppContext.h"
#include "device/bus/DeviceLog.h"

#include <QLoggingCategory>

void PostThroughHub(QMutex& hookMutex, const MessagePoster& poster, AppMessage& msg)
{
    MessagePoster hook;
    {
        QMutexLocker lock(&hookMutex);
        // Copied so the hook runs unlocked and may itself take hookMutex.
        hook = poster;
    }
    if (hook)
    {
        hook(msg);
        return;
    }
    CAppContext* context = CAppContext::GetInstance();
    if (msg.nKind == MSG_KIND_REQUEST)
        context->PostRequest(msg);
    if (!context->PostToHub(msg))
        qCDebug(lcDevice) << "no hub any more: record" << msg.nCode << "dropped";
}
