/*
 * Runs both directions of a talk around one atomic talk handle, which is 0 until the plugin has
 * accepted the talk. StartTalk opens the capture, then the play port, then the plugin's talk, and
 * a failing step closes what was opened before it. Captured blocks pass from CaptureCallback
 * through SendTalkData and BuildFrame to the plugin; device audio passes from TalkCallback through
 * OnTalkData to the play port. Both callbacks get a raw pointer and look it up in g_liveTalks
 * before using it.
 */
#include "CVoiceTalk.h"

#include "CDataCenter.h"
#include "CDecodeChannelPool.h"
#include "LiveObjects.h"
#include "MediaLog.h"
#include "device/bus/CNetSdkInterface.h"
#include "device/bus/CSdkManager.h"

#include <QSet>

#include <cstring>

namespace
{
// Talks that the capture and plugin threads may still reach (see CRealPlayChannel).
LiveObjects<CVoiceTalk> g_liveTalks;

QMutex g_hookMutex; // guards g_open, g_close and g_port
CVoiceTalk::CaptureOpener g_open;
CVoiceTalk::CaptureCloser g_close;
CVoiceTalk::PortOpener g_port;

int Magnitude(int16_t sample)
{
    // -32768 has no positive 16-bit counterpart, so it is clamped and the result stays within 0 to
    // 32767.
    const int v = sample == -32768 ? -32767 : sample;
    return v < 0 ? -v : v;
}

// G.711 A-law code (even bits inverted, sign bit set) of a positive 13-bit value.
uint8_t ALawPositive(int pcm)
{
    static const int segEnd[8] = {0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};
    int seg = 0;
    while (seg < 8 && pcm > segEnd[seg])
        ++seg;
    if (seg >= 8)
        return uint8_t(0x7F ^ 0xD5);
    int aval = seg << 4;
    // Segments 0 and 1 share the step size 2; from segment 2 on the step doubles with each
    // segment, so the shift equals the segment number.
    aval |= seg < 2 ? (pcm >> 1) & 0x0F : (pcm >> seg) & 0x0F;
    return uint8_t(aval ^ 0xD5);
}

// G.711 mu-law code (inverted, sign bit set) of a positive 16-bit magnitude.
uint8_t MuLawPositive(int m)
{
    static const int segEnd[8] = {0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF};
    int pcm = m >> 2;
    if (pcm > 8159)
        pcm = 8159;
    // The bias of 33 puts even silence at the start of segment 0: 0 becomes 33, whose four step
    // bits are 0, giving the code 0xFF.
    pcm += 0x84 >> 2;
    int seg = 0;
    while (seg < 8 && pcm > segEnd[seg])
        ++seg;
    if (seg >= 8)
        return uint8_t(0x7F ^ 0xFF);
    const int uval = (seg << 4) | ((pcm >> (seg + 1)) & 0x0F);
    return uint8_t(uval ^ 0xFF);
}
} // namespace

void CVoiceTalk::SetCaptureHooks(CaptureOpener open, CaptureCloser close, PortOpener port)
{
    QMutexLocker lock(&g_hookMutex);
    g_open = std::move(open);
    g_close = std::move(close);
    g_port = std::move(port);
}

CVoiceTalk::~CVoiceTalk()
{
    // Stopping closes a running capture while the object is still registered; after the removal a
    // late callback no longer finds it.
    StopTalk();
    g_liveTalks.Remove(this);
}

// Bytes asked of the capture per block, and also the longest block BuildFrame accepts. Types 2 and
// 4 turn each 16-bit sample into one byte, so 960 bytes become 480 of payload and 320 become 160.
int CVoiceTalk::CaptureFrameSize(int encodeType)
{
    switch (encodeType)
    {
    case 0:
    case 1:
        return 1024;
    case 2:
        return 960;
    case 3:
    case 4:
        return 320;
    default:
        return 1024;
    }
}

int CVoiceTalk::PlayPortOf(int encodeType)
{
    return encodeType == 0 ? 100 : 99;
}

void CVoiceTalk::ShiftPcmBytes(uint8_t* data, int length)
{
    for (int i = 0; i < length; ++i)
        data[i] = uint8_t(data[i] + 128);
}

// Encodes the magnitude and clears the top bit for a negative sample. For 1000, the value passed
// on is 124, which lies in segment 2 with step bits 15: 0x2F ^ 0xD5 gives 0xFA, and -1000 gives
// 0x7A.
uint8_t CVoiceTalk::ALawOf(int16_t sample)
{
    const int m = Magnitude(sample);
    const uint8_t code = ALawPositive((m >> 4) << 1);
    return sample < 0 ? uint8_t(code & 0x7F) : code;
}

// Works on the magnitude like ALawOf. For 1000, 250 plus the bias is 283, in segment 3 with step
// bits 1: 0x31 inverted gives 0xCE, and -1000 gives 0x4E.
uint8_t CVoiceTalk::MuLawOf(int16_t sample)
{
    const int m = Magnitude(sample);
    const uint8_t code = MuLawPositive(m);
    return sample < 0 ? uint8_t(code & 0x7F) : code;
}

// Writes an 8-byte header and the payload behind it. Byte 4 depends on the encoding, and bytes 6
// and 7 hold the payload length, low byte first. A 960-byte block of type 2 has 480 payload bytes,
// so these are 0xE0 and 0x01 and the result is 488.
int CVoiceTalk::BuildFrame(int encodeType, int bitsPerSample, uint8_t* block, int length, uint8_t* out,
                           int outSize)
{
    if (!out || outSize < kFrameHeaderBytes || length < 0 || (length > 0 && !block))
        return -1;
    // A block is never longer than the capture frame it was asked for; anything else would run
    // past the send buffer.
    if (length > CaptureFrameSize(encodeType))
        return -1;
    std::memset(out, 0, size_t(outSize));
    out[0] = 0x00;
    out[1] = 0x00;
    out[2] = 0x01;
    out[3] = 0xF0;
    out[5] = 0x02;
    int payload = 0;
    uint8_t* body = out + kFrameHeaderBytes;
    const int room = outSize - kFrameHeaderBytes;
    if (encodeType == 0 || encodeType == 1)
    {
        if (length > room)
            return -1;
        // Shifted only after the room check, so a rejected block keeps its contents.
        ShiftPcmBytes(block, length);
        out[4] = bitsPerSample == 16 ? 12 : 7;
        std::memcpy(body, block, size_t(length));
        payload = length;
    }
    else if (encodeType == 2 || encodeType == 4)
    {
        // An odd last byte is half a sample and is left out.
        const int samples = length / 2;
        if (samples > room)
            return -1;
        for (int i = 0; i < samples; ++i)
        {
            // Samples are read low byte first whatever the byte order of the host.
            const int16_t s = int16_t(uint16_t(block[2 * i]) | uint16_t(block[2 * i + 1]) << 8);
            body[i] = encodeType == 2 ? ALawOf(s) : MuLawOf(s);
        }
        out[4] = encodeType == 2 ? 14 : 10;
        payload = samples;
    }
    out[6] = uint8_t(payload & 0xFF);
    out[7] = uint8_t((payload >> 8) & 0xFF);
    return payload + kFrameHeaderBytes;
}

bool CVoiceTalk::StartTalk()
{
    // Registered before the capture opens, because a block may arrive before this function returns
    // and CaptureCallback ignores unregistered talks.
    g_liveTalks.Add(this);
    CDataCenter* store = CDataCenter::GetInstance();
    DEVICE_INFO* dev = store->GetDevice(m_nDevId);
    if (!dev)
        return false;
    m_bHasDevice = true;
    m_nFac = dev->DevFac;
    m_nLoginHandle = dev->LoginHandle;
    dev->Release();
    CNetSdkInterface* plugin = CSdkManager::GetInstance()->GetNetSdk(m_nFac);
    if (!plugin || store->GetDeviceStatus(m_nDevId) != 2)
        return false;
    TalkParam param{};
    if (store->GetTalkParam(m_nDevId, m_nEncodeType, &param) != 0)
        return false;
    const int frameSize = CaptureFrameSize(m_nEncodeType);
    m_nSampleRate = param.sampleRate;
    m_nBitsPerSample = param.bitsPerSample;

    CaptureOpener open;
    PortOpener openPort;
    {
        // The hooks are copied out so that they run without the mutex held.
        QMutexLocker lock(&g_hookMutex);
        open = g_open;
        openPort = g_port;
    }
    // The talk handle is still 0 here, so SendTalkData drops blocks captured before the plugin has
    // accepted the talk.
    const bool captured =
        open ? open(&CaptureCallback, m_nBitsPerSample, m_nSampleRate, frameSize, this, m_nFac)
             : CDecodeChannelPool::GetInstance()->OpenAudioCapture(&CaptureCallback, m_nBitsPerSample,
                                                                   m_nSampleRate, frameSize, 0, this, m_nFac);
    if (!captured)
        return false;
    m_nPlayPort = PlayPortOf(m_nEncodeType);
    const bool portOpen = openPort ? openPort(m_nPlayPort, m_nFac)
                                   : CDecodeChannelPool::GetInstance()->OpenTalkPort(m_nPlayPort, m_nFac);
    if (!portOpen)
    {
        // Only the capture is open at this point; once the port is open too, a failure has to
        // close both.
        CloseAll(m_nFac, true, false);
        return false;
    }
    const int handle = plugin->StartTalk(m_nLoginHandle, &param, &TalkCallback, this);
    if (handle == 0)
    {
        CloseAll(m_nFac, true, true);
        return false;
    }
    m_nTalkHandle = handle;
    return true;
}

void CVoiceTalk::CloseAll(int fac, bool capture, bool port)
{
    if (capture)
    {
        CaptureCloser close;
        {
            QMutexLocker lock(&g_hookMutex);
            close = g_close;
        }
        if (close)
            close(fac);
        else
            CDecodeChannelPool::GetInstance()->CloseAudioCapture(fac);
    }
    if (port)
        CDecodeChannelPool::GetInstance()->CloseTalkPort(m_nPlayPort, fac);
}

// Without a running talk this only clears the device flag, so the destructor can call it again
// after an explicit stop.
bool CVoiceTalk::StopTalk()
{
    DEVICE_INFO* dev = m_bHasDevice ? CDataCenter::GetInstance()->GetDevice(m_nDevId) : nullptr;
    if (dev)
    {
        dev->Release();
        if (m_nTalkHandle != 0)
        {
            // The capture goes first, so that no frame is built after the handle is cleared.
            CloseAll(m_nFac, true, true);
            if (CNetSdkInterface* plugin = CSdkManager::GetInstance()->GetNetSdk(m_nFac))
                plugin->StopTalk(m_nTalkHandle);
            m_nTalkHandle = 0;
        }
    }
    m_bHasDevice = false;
    return true;
}

void CVoiceTalk::SendTalkData(uint8_t* block, int length)
{
    // Read once, so the check and the send use the same handle even if StopTalk clears it
    // meanwhile.
    const int handle = m_nTalkHandle.load();
    if (handle == 0)
        return;
    if (m_sendBuffer.empty())
        m_sendBuffer.resize(kSendBufferBytes);
    const int frame = BuildFrame(m_nEncodeType, m_nBitsPerSample, block, length, m_sendBuffer.data(),
                                 int(m_sendBuffer.size()));
    if (frame < 0)
    {
        qCWarning(lcMedia) << "talk block of" << length << "bytes dropped";
        return;
    }
    if (CNetSdkInterface* plugin = CSdkManager::GetInstance()->GetNetSdk(m_nFac))
        plugin->SendTalkData(handle, reinterpret_cast<const char*>(m_sendBuffer.data()), frame);
}

void CVoiceTalk::OnTalkData(int talkHandle, const char* data, int length, int flag)
{
    // The test for 0 is needed because an idle talk's own handle is 0 and would match.
    if (talkHandle == 0 || talkHandle != m_nTalkHandle.load())
        return;
    CDecodeChannelPool::GetInstance()->InputTalkData(m_nPlayPort, m_nFac,
                                                     reinterpret_cast<const uint8_t*>(data), length, flag);
}

void CVoiceTalk::CaptureCallback(const uint8_t* block, int32_t length, void* user)
{
    LiveObjects<CVoiceTalk>::Reader live(g_liveTalks);
    auto* self = static_cast<CVoiceTalk*>(user);
    // The pointer is looked up before anything is read through it, as the talk may already be
    // destroyed.
    if (!live.Contains(self) || !block || length <= 0)
        return;
    // The PCM shift works in place on a copy: the capture's own buffer is not ours to change.
    uint8_t copy[kSendBufferBytes];
    // This only protects the local copy; BuildFrame applies the tighter limit. A 1200-byte block
    // passes here but is dropped there for type 2, whose limit is 960.
    if (length > int(sizeof copy))
    {
        qCWarning(lcMedia) << "talk block of" << length << "bytes dropped";
        return;
    }
    std::memcpy(copy, block, size_t(length));
    self->SendTalkData(copy, length);
}

void CVoiceTalk::TalkCallback(int talk, const char* data, int length, int dataType, void* user)
{
    LiveObjects<CVoiceTalk>::Reader live(g_liveTalks);
    auto* self = static_cast<CVoiceTalk*>(user);
    if (live.Contains(self))
        self->OnTalkData(talk, data, length, dataType);
}
