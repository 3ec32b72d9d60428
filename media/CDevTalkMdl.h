// The talk module thread: owns the one two-way audio talk of the program, started on request,
// ended on request or when the device goes away.
#pragma once

#include "device/bus/CProcessBase.h"

#include <memory>

class CVoiceTalk;

class CDevTalkMdl : public CProcessBase
{
public:
    static constexpr int kTalkBusy = -2;
    static constexpr int kUnknownDevice = -1;
    static constexpr int kStartFailed = -3;

    explicit CDevTalkMdl(CProcessBase* hub);
    ~CDevTalkMdl() override;

    static void RegisterFactory();

    int HandleRequest(const ModuleMessage& msg) override;
    int HandleNotify(const ModuleMessage& msg) override;
    int HandleResponse(const ModuleMessage& response, const ModuleMessage& request) override;

    // Device of the running talk, 0 when none (module thread).
    int TalkingDevice() const;

private:
    int HandleStartTalk(const ModuleMessage& msg);
    int HandleStopTalk(const ModuleMessage& msg);
    void HandleDeviceGone(const ModuleMessage& msg);

    std::unique_ptr<CVoiceTalk> m_talk; // module thread only
};
