#include "device/bus/HubPost.h"

#include "CAppContext.h"
#include "device/bus/CLogicMdl.h"

void PostThroughHub(QMutex& hookMutex, const MessagePoster& poster, AppMessage& msg)
{
    MessagePoster hook;
    {
        QMutexLocker lock(&hookMutex);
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
    context->LogicModel()->PostCommand(msg);
}
