// Helpers shared by the command-bus tests: a bounded wait on a condition and a module that
// records what reaches it.
#pragma once

#include "device/bus/CProcessBase.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QThread>
#include <functional>
#include <vector>

// Polls cond until it holds or timeoutMs passes; returns the last value of cond.
inline bool WaitFor(const std::function<bool()>& cond, int timeoutMs = 5000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!cond())
    {
        if (deadline.hasExpired())
            return cond();
        QThread::yieldCurrentThread();
        QThread::usleep(200);
    }
    return true;
}

// A module that keeps a copy of every record and can answer requests with a fixed result.
class CRecordingMdl : public CProcessBase
{
public:
    CRecordingMdl(CProcessBase* peer, int requestResult = 0)
        : CProcessBase(peer, false), m_result(requestResult)
    {
    }

    int HandleRequest(const ModuleMessage& msg) override
    {
        Keep(msg);
        if (m_result == 0)
        {
            ModuleMessage response;
            MakeResponse(msg, response, msg.msg.nParam1); // echo nParam1 as the result
            SendMessage(response);
        }
        return m_result;
    }
    int HandleNotify(const ModuleMessage& msg) override
    {
        Keep(msg);
        return 0;
    }
    int HandleResponse(const ModuleMessage& response, const ModuleMessage& request) override
    {
        Keep(response);
        QMutexLocker lock(&m_mutex);
        m_answered.push_back(request);
        return 0;
    }

    std::vector<ModuleMessage> Received() const
    {
        QMutexLocker lock(&m_mutex);
        return m_received;
    }
    std::vector<ModuleMessage> Answered() const
    {
        QMutexLocker lock(&m_mutex);
        return m_answered;
    }

private:
    void Keep(const ModuleMessage& msg)
    {
        QMutexLocker lock(&m_mutex);
        m_received.push_back(msg);
    }

    int m_result;
    mutable QMutex m_mutex;
    std::vector<ModuleMessage> m_received;
    std::vector<ModuleMessage> m_answered;
};

inline AppMessage MakeMsg(int code, int kind, int deviceId = 0, int p1 = 0)
{
    AppMessage m;
    m.nCode = code;
    m.nKind = kind;
    m.nDeviceId = deviceId;
    m.nParam1 = p1;
    return m;
}
