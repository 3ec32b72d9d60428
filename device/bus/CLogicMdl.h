// The hub of the command bus: owns the five module threads, takes every record that the user
// interface posts, routes records between modules by their destination and hands records
// bound for the user interface to the one callback that the main window registers.
#pragma once

#include "device/bus/CProcessBase.h"

#include <QMutex>
#include <functional>

typedef int (*UiMessageCallback)(ModuleMessage* msg, void* user);

class CLogicMdl : public CProcessBase
{
public:
    // Builds one module with the hub as its peer.
    using ModuleFactory = std::function<CProcessBase*(CProcessBase* hub)>;
    struct ModuleFactories
    {
        ModuleFactory realPlay;
        ModuleFactory login;
        ModuleFactory configure;
        ModuleFactory devTalk;
        ModuleFactory playBack;
    };

    // Modules that live outside this library (live video, talk, playback) register their
    // factory here before the hub is first created; an unregistered module is served by a
    // stand-in that answers every request with -1.
    static void SetDefaultFactory(int moduleId, ModuleFactory factory);
    static ModuleFactories DefaultFactories();

    explicit CLogicMdl(const ModuleFactories& factories = DefaultFactories());
    ~CLogicMdl() override;

    // Called on the user-interface thread: wraps the record with source 6 and the module
    // chosen by the code range, and queues it on the hub.
    void PostCommand(const AppMessage& msg);
    static int ModuleForCode(int code);

    void SetUiCallback(UiMessageCallback callback, void* user);
    // Stops the live, login, configure, talk and playback threads, in that order.
    bool StopModules(unsigned long timeoutMs = kStopTimeoutMs);

    int HandleMessage(const ModuleMessage& msg) override;
    int HandleRequest(const ModuleMessage& msg) override;
    int HandleNotify(const ModuleMessage& msg) override;
    int HandleResponse(const ModuleMessage& response, const ModuleMessage& request) override;

    CProcessBase* RealPlayModule() const { return m_realPlay; }
    CProcessBase* LoginModule() const { return m_login; }
    CProcessBase* ConfigureModule() const { return m_configure; }
    CProcessBase* DevTalkModule() const { return m_devTalk; }
    CProcessBase* PlayBackModule() const { return m_playBack; }
    CProcessBase* ModuleById(int moduleId) const;

    // Bound on joining one thread at shut-down; a module that does not end in time is left
    // undeleted (logged) rather than destroyed while it runs.
    static constexpr unsigned long kStopTimeoutMs = 10000;

private:
    int RouteMessage(const ModuleMessage& msg);
    void DeleteModule(CProcessBase*& module, bool stopped);

    CProcessBase* m_realPlay = nullptr;
    CProcessBase* m_login = nullptr;
    CProcessBase* m_configure = nullptr;
    CProcessBase* m_devTalk = nullptr;
    CProcessBase* m_playBack = nullptr;

    // Held while the callback runs; the callback must not call SetUiCallback.
    QMutex m_callbackMutex;
    UiMessageCallback m_callback = nullptr;
    void* m_callbackUser = nullptr;
};

// Stands in for a module whose implementation is not linked: every request is answered -1.
class CAbsentMdl : public CProcessBase
{
public:
    explicit CAbsentMdl(CProcessBase* hub) : CProcessBase(hub, false) {}
    int HandleRequest(const ModuleMessage&) override { return -1; }
};
