// The configuration module thread: PTZ moves, presets and cruise tours, device configuration
// blocks, decoder (TV-wall) settings, channel names, I/O control, network settings of searched
// devices, clock synchronisation and the LAN device search over every loaded plugin.
#pragma once

#include "device/bus/CProcessBase.h"

#include <QMutex>
#include <QString>
#include <atomic>
#include <vector>

class CMyThread;
class CSdkManager;
class CDataCenter;
class CNetSdkInterface;
struct DEVICE_INFO;

class CConfigureMdl : public CProcessBase
{
public:
    static constexpr int kSearchWorkers = 10;
    static constexpr int kSearchTimeoutMs = 5000;
    // Longest wait for one plugin search before a dependent search is given up.
    static constexpr int kSearchWaitMs = kSearchTimeoutMs * 3;
    static constexpr int kConfigLoginMode = 0x10001;

    CConfigureMdl(CProcessBase* hub, CSdkManager* sdk, CDataCenter* store);
    ~CConfigureMdl() override;

    int HandleRequest(const ModuleMessage& msg) override;
    int HandleNotify(const ModuleMessage& msg) override;
    int HandleResponse(const ModuleMessage& response, const ModuleMessage& request) override;

    static QString ChannelKey(int deviceId, int channel);
    // True while a LAN search runs: not every family it searches has been answered yet.
    bool IsSearching() const { return m_searching.load(); }
    // Waits (bounded) for a running search to end; true when none runs.
    bool WaitSearchDone(int timeoutMs);

private:
    struct SearchJob;
    int Dispatch(const ModuleMessage& msg, bool mayLogin);
    // Answers the request with result and nothing else changed.
    int Answer(const ModuleMessage& msg, int result);
    int AnswerWith(const ModuleMessage& request, AppMessage answer, int result);
    // Answers success with no configuration block id left in the answer.
    int AnswerWithoutBlock(const ModuleMessage& msg);
    // Puts the request aside and asks the login module for a login first.
    int LoginFirst(const ModuleMessage& msg);
    int ConfigHandle(DEVICE_INFO* dev, CNetSdkInterface* sdk);
    // The plugin of the device and the handle its configuration goes through; 0 when either is missing.
    int ConfigTarget(DEVICE_INFO* dev, CNetSdkInterface*& sdk);

    int HandlePtz(const ModuleMessage& msg, bool mayLogin);
    int HandleRemoteConfig(const ModuleMessage& msg);
    int HandleChannelName(const ModuleMessage& msg);
    int HandleDigiChTour(const ModuleMessage& msg);
    int HandleDecodeScreenDiv(const ModuleMessage& msg);
    int HandleDecoderCfg(const ModuleMessage& msg);
    int HandleConfig51(const ModuleMessage& msg, bool mayLogin);
    int HandleIoControl(const ModuleMessage& msg);
    int HandleSetDeviceNet(const ModuleMessage& msg);
    int HandleSetConfigOverNet(const ModuleMessage& msg);
    void HandleSyncTime(const ModuleMessage& msg);
    void HandleSearch(const ModuleMessage& msg);

    static int SearchCoordinator(void* job);
    static int SearchWorker(void* job);
    void PostSearchResult(int result, int count, int fac);
    // Sends the answer of one searched family; the search counts as ended before its last
    // answer leaves, so that the page may start the next one as soon as it has it.
    void PostFamilyResult(int result, int fac);

protected:
    // Called on the sending thread after each family's answer has gone out (a test seam).
    virtual void AfterFamilyResult() {}
    // How long the search waits for one plugin's search before giving it up (a test seam).
    virtual int SearchWaitMs() const { return kSearchWaitMs; }

private:
    CSdkManager* m_sdk;
    CDataCenter* m_store;

    // LAN search: one coordinator and up to ten workers; a new search is refused while one runs.
    CMyThread* m_coordinator;
    std::vector<CMyThread*> m_workers;
    std::atomic<bool> m_searching{false};
    std::atomic<int> m_answersLeft{0}; // family answers the running search still owes
    SearchJob* m_job = nullptr;        // owned; replaced only when no search runs
};
