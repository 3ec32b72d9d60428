/*
 * Owns the decode channels, tracks which live ports are free and forwards talk audio to the play
 * library. CreateChannels has to run before GetChannel returns anything; it also registers the
 * pool for the channels' decode errors, which are thinned out and posted as application messages.
 * m_mutex guards the port table and m_errorMutex the error history, so error reports do not wait
 * for port lookups.
 */
#include "CDecodeChannelPool.h"

#include "CAppContext.h"
#include "CDecodeSoftChannel.h"
#include "MediaLog.h"
#include "device/bus/AppMessage.h"
#include "device/bus/CSdkManager.h"

#include <QDateTime>

namespace
{
QMutex g_instanceMutex; // guards g_instance
CDecodeChannelPool* g_instance = nullptr;

// The factory code selects a decode type and that selects the library; the result can be null,
// which the callers turn into false.
CPlaySdkInterface* TalkSdk(int fac)
{
    CSdkManager* host = CSdkManager::GetInstance();
    return host->GetPlaySdk(host->GetDecodeType(fac));
}
} // namespace

CDecodeChannelPool* CDecodeChannelPool::GetInstance()
{
    QMutexLocker lock(&g_instanceMutex);
    if (!g_instance)
        g_instance = new CDecodeChannelPool;
    return g_instance;
}

// The lock is held while the destructor runs, so nothing reached from there may call GetInstance.
// A later GetInstance builds a new pool without channels.
void CDecodeChannelPool::ReleaseInstance()
{
    QMutexLocker lock(&g_instanceMutex);
    delete g_instance;
    g_instance = nullptr;
}

CDecodeChannelPool::CDecodeChannelPool()
{
    m_free.fill(1);
}

CDecodeChannelPool::~CDecodeChannelPool()
{
    for (CDecodeChannel*& channel : m_channels)
    {
        if (!channel)
            continue;
        if (channel->IsOpen())
        {
            channel->StopPlay(1);
            channel->CloseStream();
            // A port still open after CloseStream is treated as holding a file.
            if (channel->IsOpen())
                channel->CloseFile();
        }
        // Detaching here stops and removes the windows in the player; the channel's own destructor
        // only drops references.
        channel->RemoveAllRenderTargets();
        delete channel;
        channel = nullptr;
    }
}

bool CDecodeChannelPool::CreateChannels(int count)
{
    return CreateChannels(count, [](int port) { return new CDecodeSoftChannel(port); });
}

// A refused count changes nothing. Repeated calls fill only empty slots: after 4 and then 2,
// GetChannel serves ports 0 and 1, while channels 2 and 3 stay in the array until the destructor
// deletes them.
bool CDecodeChannelPool::CreateChannels(int count, const ChannelMaker& make)
{
    if (count > kMaxChannels || count < 0)
        return false;
    m_nChannelCount = count;
    for (int i = 0; i < count; ++i)
    {
        if (m_channels[size_t(i)])
            continue;
        CDecodeChannel* channel = make(i);
        channel->SetNeedDecodePasswordCallbackFun(&CDecodeChannelPool::OnDecodeError, this);
        m_channels[size_t(i)] = channel;
    }
    return true;
}

CDecodeChannel* CDecodeChannelPool::GetChannel(int index) const
{
    if (index < 0 || index >= m_nChannelCount)
        return nullptr;
    return m_channels[size_t(index)];
}

// Finds the lowest free port but does not claim it; it stays free until SetPortState is called
// with flag 0. On -1 the port argument is left untouched.
int CDecodeChannelPool::FindFreePort(int& port)
{
    QMutexLocker lock(&m_mutex);
    for (int i = 0; i < kLivePorts; ++i)
        if (m_free[size_t(i)])
        {
            port = i;
            return 0;
        }
    return -1;
}

int CDecodeChannelPool::SetPortState(int port, int flag)
{
    if (port < 0 || port >= kLivePorts)
        return 0;
    QMutexLocker lock(&m_mutex);
    m_free[size_t(port)] = flag ? 1 : 0;
    return 0;
}

bool CDecodeChannelPool::IsPortFree(int port)
{
    if (port < 0 || port >= kLivePorts)
        return false;
    QMutexLocker lock(&m_mutex);
    return m_free[size_t(port)] != 0;
}

bool CDecodeChannelPool::OpenTalkPort(int port, int fac)
{
    CPlaySdkInterface* sdk = TalkSdk(fac);
    return sdk && sdk->OpenTalkPort(port);
}

bool CDecodeChannelPool::CloseTalkPort(int port, int fac)
{
    CPlaySdkInterface* sdk = TalkSdk(fac);
    return sdk && sdk->CloseTalkPort(port);
}

bool CDecodeChannelPool::InputTalkData(int port, int fac, const uint8_t* buffer, int size, int dataType)
{
    CPlaySdkInterface* sdk = TalkSdk(fac);
    return sdk && sdk->InputData(port, buffer, size, dataType);
}

bool CDecodeChannelPool::OpenAudioCapture(PlayApi_AudioCaptureCallback callback, int bitsPerSample,
                                          int sampleRate, int frameSize, int reserved, void* user, int fac)
{
    CPlaySdkInterface* sdk = TalkSdk(fac);
    return sdk && sdk->OpenAudioRecord(callback, bitsPerSample, sampleRate, frameSize, reserved, user);
}

bool CDecodeChannelPool::CloseAudioCapture(int fac)
{
    CPlaySdkInterface* sdk = TalkSdk(fac);
    return sdk && sdk->CloseAudioRecord();
}

// The user pointer is the pool that CreateChannels registered.
void CDecodeChannelPool::OnDecodeError(int32_t port, int32_t code, void* user)
{
    if (auto* pool = static_cast<CDecodeChannelPool*>(user))
        pool->ReportDecodeError(port, code, QDateTime::currentSecsSinceEpoch());
}

// Returns true only when a message was posted.
bool CDecodeChannelPool::ReportDecodeError(int port, int code, qint64 now)
{
    if (port < 0 || port >= kMaxChannels)
        return false;
    {
        QMutexLocker lock(&m_errorMutex);
        DecodeErrorState& state = m_errors[size_t(port)];
        // The time is not refreshed for a suppressed repeat, so a lasting error is reported again
        // once the quiet period is over. With a period of 10 and a report at 100, the same code is
        // dropped up to 110 and posted at 111; a different code passes at once.
        if (state.lastCode == code && now - state.time <= kDecodeErrorQuietSeconds)
            return false;
        state.lastCode = code;
        state.time = now;
    }
    qCDebug(lcMedia, "nErrorCode %d", code);
    AppMessage msg;
    msg.nCode = UI_DECODE_ERROR;
    msg.nKind = MSG_KIND_NOTIFY;
    msg.nParam1 = port;
    // This message carries the error code in nDeviceId and the port in nParam1.
    msg.nDeviceId = code;
    CAppContext::GetInstance()->PostMessage(msg);
    return true;
}
