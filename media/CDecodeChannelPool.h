// The process-wide pool of decode channels, one per play-library port: ports 0-63 serve live
// video and are handed out by a free-port search, 75-83 belong to the nine playback panes. It
// also runs the two talk ports and forwards the play library's decode-password reports,
// throttled, to the user interface.
#pragma once

#include "PlayApi.h"

#include <QMutex>

#include <array>
#include <cstdint>
#include <functional>

class CDecodeChannel;

class CDecodeChannelPool
{
public:
    static constexpr int kMaxChannels = 90;
    static constexpr int kLivePorts = 64;
    static constexpr int kPlaybackPortBase = 75;
    // A repeat of the same code on a port within this many seconds is not reported again.
    static constexpr int kDecodeErrorQuietSeconds = 10;

    static CDecodeChannelPool* GetInstance();
    // Stops, closes and detaches every channel before deleting it, so no frame callback can
    // arrive for a deleted channel; then deletes the pool.
    static void ReleaseInstance();

    bool CreateChannels(int count);
    // The same with channels of the caller's making (tests stand in for the play library's ports);
    // the pool owns them.
    using ChannelMaker = std::function<CDecodeChannel*(int port)>;
    bool CreateChannels(int count, const ChannelMaker& make);
    CDecodeChannel* GetChannel(int index) const;
    int ChannelCount() const { return m_nChannelCount; }
    // The lowest free live port (not yet marked busy); -1 when all 64 are busy.
    int FindFreePort(int& port);
    // flag 1 free, 0 busy; ports outside 0-63 are ignored.
    int SetPortState(int port, int flag);
    bool IsPortFree(int port);

    bool OpenTalkPort(int port, int fac);
    bool CloseTalkPort(int port, int fac);
    bool InputTalkData(int port, int fac, const uint8_t* buffer, int size, int dataType);
    bool OpenAudioCapture(PlayApi_AudioCaptureCallback callback, int bitsPerSample, int sampleRate,
                          int frameSize, int reserved, void* user, int fac);
    bool CloseAudioCapture(int fac);

    // The decode-password callback (user = the pool).
    static void OnDecodeError(int32_t port, int32_t code, void* user);
    // Applies the throttle at time `now` (seconds since 1970); true when a report was posted.
    bool ReportDecodeError(int port, int code, qint64 now);

private:
    CDecodeChannelPool();
    ~CDecodeChannelPool();

    std::array<CDecodeChannel*, kMaxChannels> m_channels{};
    int m_nChannelCount = 0;
    QMutex m_mutex; // guards m_free
    std::array<uint8_t, kLivePorts> m_free;
    struct DecodeErrorState
    {
        int lastCode = 0;
        qint64 time = 0;
    };
    QMutex m_errorMutex; // guards m_errors (reports arrive on the play library's threads)
    std::array<DecodeErrorState, kMaxChannels> m_errors{};
};
