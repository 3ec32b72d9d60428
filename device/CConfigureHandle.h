// The user-interface gateway of the configuration module: pages call its operations, it posts
// the request, and when the message pump hands it the answer it updates the data store and
// tells the pages through its signals (queued across threads).
#pragma once

#include "device/bus/AppMessage.h"
#include "device/bus/ConfigBlockStore.h"
#include "device/bus/ConfigRecords.h"

#include <QMutex>
#include <QObject>
#include <functional>
#include <map>

class CConfigureHandle : public QObject
{
    Q_OBJECT

public:
    // Posts one record towards the hub (the main window's PostMessage).
    using Poster = std::function<void(AppMessage&)>;

    static CConfigureHandle* GetInstance();
    static void ReleaseInstance();

    explicit CConfigureHandle(QObject* parent = nullptr);
    ~CConfigureHandle() override;

    // Without a poster, requests go through the application context to the hub.
    void SetPoster(Poster poster);

    void GetChannelName(long device);
    // Sends cfg to the device; the store takes it once the device answers that it did (then
    // sig_RefreshChannelName). A write the device refuses changes nothing and is told by
    // sig_SetChannelResult (device, -1).
    void SetChannelName(long device, const RZ_CHANNELNAME_CFG& cfg);
    void GetDecoderCfg(long device);
    // The block is shared with the module, which fills (267) or sends (268) it.
    void GetDigiChTourCfg(long device, int entry, const ConfigBlock& block);
    void SetDigiChTourCfg(long device, int entry, const ConfigBlock& block);
    void SetDecodeScreenDiv(long sourceDevice, int sourceChannel, long decoder, int entry);
    void UpdateDecoderCfg(long device, int mode, int channel);
    // Both return the sequence number of the request they posted, by which its answer is known.
    // The blocks are the caller's memory, lent to the module (no copy); the caller revokes them
    // once it stops waiting. A null condition is none.
    int GetRemoteConfig(long device, int channel, int command, const BorrowedRef& condition,
                        const BorrowedRef& out, int subType);
    int SetRemoteConfig(long device, int channel, int command, const BorrowedRef& in, int subType);
    void PostIoControl(long device, int value, int code, int flag);
    void SetDeviceNetCfg(const RZ_NET_CONFIGURE& net, const LOGININFO& login);
    void SetConfigOverNet(const RZ_CONFIG_NET_COMMON& net, const LOGININFO& login);
    void LoginDevice(long device);
    void OnDeviceLogined(long device);

    // Called by the message pump with the saved request and its answer.
    void OnResponse(const AppMessage& request, const AppMessage& response);

    // Guards the data store's screen-division map; readers of the map take it too.
    static QMutex& ScreenDivMutex();

signals:
    void sig_deviceLogined(long device);
    void updateCfgInfo();
    void updateDigiChTourCfg(bool ok);
    void digiChTourSeted(bool ok);
    void linkWallResponse(bool ok);
    void refreshDecodeScreenDiv(ulong device);
    // The decoder's answer to a division change (271): ok when it took the new division.
    void decoderCfgUpdated(ulong device, bool ok);
    void sig_RefreshChannelName(long device);
    void sig_GetChannelNameResult(long device, int result);
    void sig_SetChannelResult(long device, int result);
    // Answer to an I/O control: the main window updates the device tree item's picture.
    void sig_SetChannelImage(quintptr treeItem, int value, int on, bool channelNode, bool flag);

private:
    void Post(AppMessage& msg);
    static AppMessage NewRequest(int code, long device);

    QMutex m_mutex; // guards m_poster and m_pendingNames
    Poster m_poster;
    // Names of writes not answered yet, by the id of the block their request carries.
    std::map<int, RZ_CHANNELNAME_CFG> m_pendingNames;
};
