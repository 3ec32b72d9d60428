/*
 * Turns calls from the pages into request records and the answers into store updates and signals.
 * An operation fills a record from NewRequest and sends it with Post; larger data stays in
 * ConfigBlockStore and the record carries its id. OnResponse later gets the saved request together
 * with the answer, so it can read back what was asked. m_mutex covers the poster and the names
 * awaiting an answer, while the screen-division map has a mutex of its own that outside readers
 * share.
 */
#include "CConfigureHandle.h"

#include "CAppContext.h"
#include "CDataCenter.h"
#include "device/bus/CLogicMdl.h"
#include "device/bus/DeviceRef.h"
#include "device/bus/HubPost.h"

#include <cstring>
#include <memory>

namespace
{
CConfigureHandle* g_configureInstance = nullptr;
QMutex g_configureInstanceMutex;
} // namespace

CConfigureHandle* CConfigureHandle::GetInstance()
{
    QMutexLocker lock(&g_configureInstanceMutex);
    if (!g_configureInstance)
        g_configureInstance = new CConfigureHandle;
    return g_configureInstance;
}

void CConfigureHandle::ReleaseInstance()
{
    QMutexLocker lock(&g_configureInstanceMutex);
    delete g_configureInstance;
    g_configureInstance = nullptr;
}

CConfigureHandle::CConfigureHandle(QObject* parent) : QObject(parent)
{
}

CConfigureHandle::~CConfigureHandle() = default;

QMutex& CConfigureHandle::ScreenDivMutex()
{
    // One mutex for the whole process, since the map it guards lives in the data store and not in
    // this object.
    static QMutex mutex;
    return mutex;
}

void CConfigureHandle::SetPoster(Poster poster)
{
    QMutexLocker lock(&m_mutex);
    m_poster = std::move(poster);
}

void CConfigureHandle::Post(AppMessage& msg)
{
    PostThroughHub(m_mutex, m_poster, msg);
}

AppMessage CConfigureHandle::NewRequest(int code, long device)
{
    AppMessage m;
    m.nCode = code;
    m.nKind = MSG_KIND_REQUEST;
    m.nDeviceId = qint32(device);
    return m;
}

void CConfigureHandle::GetChannelName(long device)
{
    AppMessage m = NewRequest(MSG_GET_CHANNEL_NAME, device);
    Post(m);
}

void CConfigureHandle::SetChannelName(long device, const RZ_CHANNELNAME_CFG& cfg)
{
    // The names go to the device with the request; the store, and with it every tree, takes them
    // only once the device did, so that names a device refuses are never shown.
    AppMessage m = NewRequest(MSG_SET_CHANNEL_NAME, device);
    m.nParam5 = ConfigBlockStore::GetInstance()->Put(
        std::make_shared<QByteArray>(reinterpret_cast<const char*>(&cfg), qsizetype(sizeof cfg)));
    {
        QMutexLocker lock(&m_mutex);
        // Filed before the request is posted, so that even an immediate answer finds its names.
        // The lock ends before Post, which is given the same mutex.
        m_pendingNames[m.nParam5] = cfg;
    }
    Post(m);
}

void CConfigureHandle::GetDecoderCfg(long device)
{
    AppMessage m = NewRequest(MSG_GET_DECODER_CFG, device);
    Post(m);
}

void CConfigureHandle::GetDigiChTourCfg(long device, int entry, const ConfigBlock& block)
{
    AppMessage m = NewRequest(MSG_GET_DIGICH_TOUR, device);
    m.nParam7 = entry;
    m.nParam5 = ConfigBlockStore::GetInstance()->Put(block);
    Post(m);
}

void CConfigureHandle::SetDigiChTourCfg(long device, int entry, const ConfigBlock& block)
{
    AppMessage m = NewRequest(MSG_SET_DIGICH_TOUR, device);
    m.nParam7 = entry;
    m.nParam5 = ConfigBlockStore::GetInstance()->Put(block);
    Post(m);
}

void CConfigureHandle::SetDecodeScreenDiv(long sourceDevice, int sourceChannel, long decoder, int entry)
{
    AppMessage m = NewRequest(MSG_SET_DECODE_SCREEN_DIV, decoder);
    m.nParam7 = entry;
    m.nParam8 = qint32(sourceDevice);
    m.nParam9 = sourceChannel;
    Post(m);
}

void CConfigureHandle::UpdateDecoderCfg(long device, int mode, int channel)
{
    AppMessage m = NewRequest(MSG_UPDATE_DECODER_CFG, device);
    m.nParam1 = mode;
    m.nParam2 = channel;
    Post(m);
}

int CConfigureHandle::GetRemoteConfig(long device, int channel, int command, const BorrowedRef& condition,
                                      const BorrowedRef& out, int subType)
{
    AppMessage m = NewRequest(MSG_GET_REMOTE_CONFIG, device);
    m.nParam2 = channel;
    m.nParam7 = command;
    // The two blocks travel in separate words: the condition's id in nParam6, the id of the memory
    // to fill in nParam5.
    m.nParam6 = ConfigBlockStore::GetInstance()->Put(condition);
    m.nParam5 = ConfigBlockStore::GetInstance()->Put(out);
    m.nParam1 = subType;
    Post(m);
    // Read after Post, which takes the record by reference; NewRequest leaves the number at 0.
    return m.nSeq;
}

int CConfigureHandle::SetRemoteConfig(long device, int channel, int command, const BorrowedRef& in,
                                      int subType)
{
    AppMessage m = NewRequest(MSG_SET_REMOTE_CONFIG, device);
    m.nParam2 = channel;
    m.nParam7 = command;
    m.nParam5 = ConfigBlockStore::GetInstance()->Put(in);
    m.nParam1 = subType;
    Post(m);
    return m.nSeq;
}

void CConfigureHandle::PostIoControl(long device, int value, int code, int flag)
{
    AppMessage m = NewRequest(MSG_IO_CONTROL, device);
    m.nParam2 = value;
    m.nParam7 = code;
    // Reduced to 0 or 1 because OnResponse reads this word back from the saved request to choose
    // the picture state.
    m.nParam1 = flag ? 1 : 0;
    Post(m);
}

void CConfigureHandle::SetDeviceNetCfg(const RZ_NET_CONFIGURE& net, const LOGININFO& login)
{
    AppMessage m = NewRequest(MSG_SET_DEVICE_NET, 0);
    // The records are copied as raw bytes, not as text, so they may contain zeros. Each has to fit
    // the 256 bytes of its field. The device id is 0 here; the login record goes along instead.
    std::memcpy(m.szText1, &net, sizeof(net));
    std::memcpy(m.szText2, &login, sizeof(login));
    Post(m);
}

void CConfigureHandle::SetConfigOverNet(const RZ_CONFIG_NET_COMMON& net, const LOGININFO& login)
{
    AppMessage m = NewRequest(MSG_SET_CONFIG_OVER_NET, 0);
    std::memcpy(m.szText1, &net, sizeof(net));
    std::memcpy(m.szText2, &login, sizeof(login));
    Post(m);
}

void CConfigureHandle::LoginDevice(long device)
{
    AppMessage m = NewRequest(MSG_LOGIN_DEVICE, device);
    Post(m);
}

void CConfigureHandle::OnDeviceLogined(long device)
{
    // The decoder settings are requested before the pages hear of the login; their answer arrives
    // later through refreshDecodeScreenDiv.
    GetDecoderCfg(device);
    emit sig_deviceLogined(device);
}

void CConfigureHandle::OnResponse(const AppMessage& request, const AppMessage& response)
{
    const long device = request.nDeviceId;
    // The result that counts as success depends on the request: 0 for channel names, decoder
    // updates and I/O control, 1 for the tour and screen-division requests.
    switch (request.nCode)
    {
    case MSG_GET_CHANNEL_NAME:
        if (response.nResult == 0)
            emit sig_RefreshChannelName(device);
        else
            emit sig_GetChannelNameResult(device, -1);
        break;
    case MSG_SET_CHANNEL_NAME:
    {
        bool pending = false;
        RZ_CHANNELNAME_CFG names{};
        {
            QMutexLocker lock(&m_mutex);
            auto it = m_pendingNames.find(request.nParam5);
            if (it != m_pendingNames.end())
            {
                pending = true;
                names = it->second;
                // Removed whatever the result, so a refused write leaves no entry behind. The copy
                // in names serves the store update after the lock is released.
                m_pendingNames.erase(it);
            }
        }
        if (response.nResult == 0)
        {
            // The store takes the names before the signal goes out, so a page that refreshes on it
            // reads the new ones.
            if (pending)
                CDataCenter::GetInstance()->SetChannelConfig(qint32(device), &names);
            emit sig_RefreshChannelName(device);
            break;
        }
        // The device kept its names, and so did the store: the operator is told, or OK would look
        // like a save.
        emit sig_SetChannelResult(device, -1);
        break;
    }
    case MSG_GET_DIGICH_TOUR:
        emit updateDigiChTourCfg(response.nResult == 1);
        break;
    case MSG_SET_DIGICH_TOUR:
        emit digiChTourSeted(response.nResult == 1);
        break;
    case MSG_SET_DECODE_SCREEN_DIV:
    case MSG_GET_DECODER_CFG:
        // Only an answer from the device says how its screen is divided.
        if (response.nResult == 1)
        {
            QMutexLocker lock(&ScreenDivMutex());
            // Any nonzero nParam2 is stored as 4, zero as 1.
            CDataCenter::GetInstance()->ScreenDivMap()[qint32(device)] = response.nParam2 != 0 ? 4 : 1;
        }
        // Sent after a failure too, when the map keeps its earlier entry. The map's mutex is
        // already released here, so a directly connected slot can take it.
        emit refreshDecodeScreenDiv(ulong(device));
        break;
    case MSG_UPDATE_DECODER_CFG:
        emit decoderCfgUpdated(ulong(device), response.nResult == 0);
        break;
    case MSG_IO_CONTROL:
        if (response.nResult == 0)
        {
            DeviceRef dev(CDataCenter::GetInstance()->GetDevice(qint32(device)));
            // No signal goes out when the device has gone from the store meanwhile. The on value
            // is the reverse of the flag sent: flag 0 reports 1, flag 1 reports 0.
            if (dev)
                emit sig_SetChannelImage(quintptr(dev->TreeItem), response.nParam2,
                                         request.nParam1 == 0 ? 1 : 0, dev->DevType == 2 || dev->DevType == 3,
                                         true);
        }
        break;
    default:
        break;
    }
}
