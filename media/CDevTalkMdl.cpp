/*
 * Runs the program's single voice talk from messages: a start request creates and starts m_talk,
 * and a stop or the loss of its device ends and frees it. A non-null m_talk is the only sign that
 * a talk is running, so each path that ends one must also reset it.
 */
#include "CDevTalkMdl.h"

#include "CDataCenter.h"
#include "CVoiceTalk.h"
#include "device/bus/CLogicMdl.h"

void CDevTalkMdl::RegisterFactory()
{
    CLogicMdl::SetDefaultFactory(MODULE_DEVTALK, [](CProcessBase* hub) { return new CDevTalkMdl(hub); });
}

CDevTalkMdl::CDevTalkMdl(CProcessBase* hub) : CProcessBase(hub, false)
{
}

CDevTalkMdl::~CDevTalkMdl()
{
    // The module is stopped first because m_talk belongs to its thread; only then is a talk that
    // is still running ended from here.
    Stop(CLogicMdl::kStopTimeoutMs);
    if (m_talk)
        m_talk->StopTalk();
    m_talk.reset();
}

int CDevTalkMdl::TalkingDevice() const
{
    return m_talk ? m_talk->DeviceId() : 0;
}

int CDevTalkMdl::HandleRequest(const ModuleMessage& msg)
{
    switch (msg.msg.nCode)
    {
    case MSG_START_TALK:
        return HandleStartTalk(msg);
    case MSG_STOP_TALK:
        return HandleStopTalk(msg);
    default:
        return -1;
    }
}

int CDevTalkMdl::HandleNotify(const ModuleMessage& msg)
{
    if (msg.msg.nCode == MSG_STOP_TALK)
        HandleStopTalk(msg);
    else if (msg.msg.nCode == MSG_TALK_DEVICE_GONE)
        HandleDeviceGone(msg);
    return 0;
}

int CDevTalkMdl::HandleResponse(const ModuleMessage&, const ModuleMessage&)
{
    return 0;
}

int CDevTalkMdl::HandleStartTalk(const ModuleMessage& msg)
{
    // Even a second start for the same device is refused; the running talk has to be stopped
    // first.
    if (m_talk)
        return kTalkBusy;
    DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(msg.msg.nDeviceId);
    if (!dev)
        return kUnknownDevice;
    // The device is looked up only to see that it exists, so the reference is given back at once.
    dev->Release();
    m_talk = std::make_unique<CVoiceTalk>();
    m_talk->SetDeviceId(msg.msg.nDeviceId);
    m_talk->SetEncodeType(msg.msg.nParam1);
    if (!m_talk->StartTalk())
    {
        // Without this reset the failed talk would make every later start return kTalkBusy.
        m_talk.reset();
        return kStartFailed;
    }
    ModuleMessage response;
    MakeResponse(msg, response, 0);
    SendMessage(response);
    return 0;
}

int CDevTalkMdl::HandleStopTalk(const ModuleMessage& msg)
{
    // A stop must name the talking device: with device 5 talking, a stop for 7 returns -1 and the
    // talk goes on. With no talk running, any stop is answered with success.
    if (m_talk && m_talk->DeviceId() != msg.msg.nDeviceId)
        return -1;
    if (m_talk)
    {
        m_talk->StopTalk();
        m_talk.reset();
    }
    ModuleMessage response;
    MakeResponse(msg, response, 0);
    response.msg.nKind = MSG_KIND_RESPONSE;
    SendMessage(response);
    return 0;
}

// Ends the talk without sending a response, and ignores devices other than the talking one.
void CDevTalkMdl::HandleDeviceGone(const ModuleMessage& msg)
{
    if (m_talk && m_talk->DeviceId() == msg.msg.nDeviceId)
    {
        m_talk->StopTalk();
        m_talk.reset();
    }
}
