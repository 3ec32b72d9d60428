// One two-way audio conversation with a device: captured microphone audio is encoded, framed and
// sent through the device's plugin; the device's audio is played on a play-library port of its
// own. Started and stopped on the talk module's thread; frames are built on the capture thread,
// incoming audio arrives on a plugin thread.
#pragma once

#include "PlayApi.h"

#include <QMutex>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

class CVoiceTalk
{
public:
    static constexpr int kSendBufferBytes = 4096;
    static constexpr int kFrameHeaderBytes = 8;

    // The audio capture of the play library; replaceable where there is no microphone.
    using CaptureOpener = std::function<bool(PlayApi_AudioCaptureCallback callback, int bitsPerSample,
                                             int sampleRate, int frameSize, void* user, int fac)>;
    using CaptureCloser = std::function<void(int fac)>;
    // The play port of the device's audio needs a sound output; replaceable where there is none.
    using PortOpener = std::function<bool(int port, int fac)>;
    static void SetCaptureHooks(CaptureOpener open, CaptureCloser close, PortOpener port = nullptr);

    CVoiceTalk() = default;
    ~CVoiceTalk();
    CVoiceTalk(const CVoiceTalk&) = delete;
    CVoiceTalk& operator=(const CVoiceTalk&) = delete;

    void SetDeviceId(int devId) { m_nDevId = devId; }
    void SetEncodeType(int type) { m_nEncodeType = type; }
    int DeviceId() const { return m_nDevId; }
    int EncodeType() const { return m_nEncodeType; }
    int TalkHandle() const { return m_nTalkHandle.load(); }
    int PlayPort() const { return m_nPlayPort; }

    bool StartTalk();
    bool StopTalk();

    // The capture callback: one block of captured audio becomes one frame to the device.
    void SendTalkData(uint8_t* block, int length);
    void OnTalkData(int talkHandle, const char* data, int length, int flag);
    static void CaptureCallback(const uint8_t* block, int32_t length, void* user);
    static void TalkCallback(int talk, const char* data, int length, int dataType, void* user);

    // Capture frame size and play port of an encode type.
    static int CaptureFrameSize(int encodeType);
    static int PlayPortOf(int encodeType);
    // Builds the frame for one block into out (at least kSendBufferBytes); the frame length, or
    // -1 when the block is longer than the encode type's capture frame or does not fit.
    // PCM blocks are shifted in place.
    static int BuildFrame(int encodeType, int bitsPerSample, uint8_t* block, int length, uint8_t* out,
                          int outSize);
    // What devices expect of 16-bit and 8-bit PCM alike: 128 added to every byte (mod 256).
    static void ShiftPcmBytes(uint8_t* data, int length);
    static uint8_t ALawOf(int16_t sample);
    static uint8_t MuLawOf(int16_t sample);

private:
    void CloseAll(int fac, bool capture, bool port);

    int m_nEncodeType = 2;
    int m_nDevId = 0;
    std::atomic<int> m_nTalkHandle{0};
    int m_nPlayPort = 100;
    int m_nFac = 0;
    int m_nLoginHandle = 0;
    bool m_bHasDevice = false;
    std::vector<uint8_t> m_sendBuffer; // used by the capture thread only
    int m_nSampleRate = 8000;
    int m_nBitsPerSample = 16;
};
