// One port of the play library: a stream or a local file, its decode thread, its buffer of
// incoming blocks, play control (pause, speed, steps, position), local recording, snapshots and
// sound. Every PlayApi_ call of a port lands here.
#pragma once

#include "CColourAdjust.h"
#include "CDataRecorder.h"
#include "CLocalFile.h"
#include "CStreamBlock.h"
#include "CVideoDecoder.h"
#include "PlayApi.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct AVFrame;

namespace playsdk
{

class CAudioOut;

class CPlayPort : public std::enable_shared_from_this<CPlayPort>
{
public:
    explicit CPlayPort(int port);
    ~CPlayPort();
    CPlayPort(const CPlayPort&) = delete;
    CPlayPort& operator=(const CPlayPort&) = delete;

    bool OpenStream(int bufferSize, int mode, PlayApi_DecodedFrameCallback callback, void* user);
    // A talk port: blocks without a frame header are raw device audio whose data type's low byte is
    // the talk encode type (0 and 1 PCM, 2 G.711 A-law, 4 G.711 mu-law), 8000 Hz mono.
    void SetTalkAudio(bool on);
    bool OpenFile(const std::string& path, PlayApi_FileRefDoneCallback refDone,
                  PlayApi_DecodedFrameCallback callback, void* user);
    bool IsFile() const { return m_local != nullptr; }
    bool Start();
    // Stops the decode thread; the port stays open.
    void Stop();

    bool Input(const uint8_t* data, uint32_t length, int32_t dataType);

    bool Pause(bool pause);
    bool Fast();
    bool Slow();
    bool StepForward();
    bool StepBack();
    float Position() const;
    bool SetPosition(float position);

    void SetFrameCallback(PlayApi_DecodedFrameCallback callback, void* user);
    void SetPictureCallback(PlayApi_PictureCallback callback, void* user);
    void SetFileEndCallback(PlayApi_FileEndCallback callback, void* user);
    void SetFileRefCallback(PlayApi_FileRefDoneCallback callback);
    void SetPasswordCallback(PlayApi_DecodePasswordCallback callback, void* user);

    bool CatchPic(const std::string& path, int pictureType);
    bool SetColor(int brightness, int contrast, int saturation, int hue);
    void GetColor(int& brightness, int& contrast, int& saturation, int& hue) const;
    void SetVolume(int volume);
    int Volume() const { return m_volume; }
    bool SetSound(bool on);

    int BufferValue(int kind) const;
    bool ResetBuffer(int kind);
    bool Refresh();
    // Wall-clock time (UTC ms) of the frame shown last; false before the first frame.
    bool FrameTime(int64_t& ms) const;

    bool StartRecord(const std::string& path, int recordType);
    bool StopRecord();
    // The system's error number of the recording's failed write; 0 while it writes or none runs.
    int RecordError();
    // The bytes of the current recording file, or of the last one once stopped.
    int64_t RecordBytes();
    bool SetParam(int id, intptr_t value);

    // Video frames dropped because the buffer was full, or because a live stream fell behind.
    int Dropped() const { return m_dropped; }
    int Decoded() const { return m_decoded; }

private:
    using Clock = std::chrono::steady_clock;
    struct Packet
    {
        BlockKind kind = BlockKind::Invalid;
        int codec = 0;
        int64_t timeMs = 0;
        int rate = 0;              // audio samples per second
        int channels = 0;          // audio
        bool keyFrame = false;     // video
        std::vector<uint8_t> data; // the payload only
        Clock::time_point arrived; // when Input queued it
    };
    void Run();
    void StreamStep(std::unique_lock<std::mutex>& lk);
    void FileStep(std::unique_lock<std::mutex>& lk);
    // False when the thread should come back later because the frame is not due yet.
    bool WaitUntilDue(std::unique_lock<std::mutex>& lk, int64_t mediaMs);
    void DecodeVideo(int codec, const uint8_t* data, uint32_t length, int64_t tag, bool fileTag);
    void Deliver(const AVFrame* frame, int64_t timeMs);
    // Hands `frame` to the picture callback, or packed (into `packed`) to the frame callback.
    void Hand(const AVFrame* frame, int64_t timeMs, std::vector<uint8_t>& packed);
    // A live stream whose oldest queued picture has waited too long skips to the next key frame
    // rather than showing the past (m_mutex held).
    void CatchUpLive();
    void PlayAudio(int codec, int rate, int channels, const uint8_t* data, uint32_t length);
    void TakePendingCapture();
    double Speed() const;
    void ControlChanged();

    const int m_port;

    // m_mutex guards everything below up to m_frameMutex, except the atomics.
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_mode = PLAYAPI_STREAM_LIVE;
    bool m_talkAudio = false;
    PlayApi_DecodedFrameCallback m_frameCb = nullptr;
    void* m_frameUser = nullptr;
    PlayApi_PictureCallback m_pictureCb = nullptr;
    void* m_pictureUser = nullptr;
    PlayApi_FileEndCallback m_fileEndCb = nullptr;
    void* m_fileEndUser = nullptr;
    PlayApi_FileRefDoneCallback m_refDoneCb = nullptr;
    PlayApi_DecodePasswordCallback m_passwordCb = nullptr;
    void* m_passwordUser = nullptr;
    std::deque<Packet> m_queue;
    std::vector<std::vector<uint8_t>> m_spare; // emptied payload buffers of decoded packets
    size_t m_queuedBytes = 0;
    int m_queuedFrames = 0;
    size_t m_capacity = 0;
    bool m_dropToKey = false;
    bool m_lagLogged = false; // a live stream that fell behind says so once
    bool m_running = false;
    bool m_stop = false;
    bool m_paused = false;
    int m_speedLevel = 0; // -4..4, speed 2^level
    int m_stepRequests = 0;
    bool m_controlChanged = false;
    bool m_anchorValid = false;
    Clock::time_point m_anchorSteady;
    int64_t m_anchorMedia = 0;
    int m_brightness = kColourNeutral, m_contrast = kColourNeutral, m_saturation = kColourNeutral,
        m_hue = kColourNeutral;
    bool m_hasHeader = false;
    Kavo_Stream_Header m_header{};
    int m_streamCodec = KAVO_CODEC_NONE;
    // File playback; the reader itself is used only by the decode thread once it runs.
    std::unique_ptr<CLocalFile> m_local;
    uint32_t m_nextEntry = 0;
    int m_nextOrdinal = 0;
    int m_seekTarget = -1;  // video ordinal to seek to
    int m_seekDeliver = -1; // pictures before this ordinal are decoded but not shown
    bool m_ended = false;
    std::string m_pendingCapture;

    std::thread m_thread;
    CVideoDecoder m_decoder;       // decode thread only
    std::vector<uint8_t> m_packed; // decode thread only: the picture packed for the frame callback
    AVFrame* m_adjusted = nullptr; // decode thread only: the picture with its colours adjusted

    // Guards the recorder: blocks are written on the caller's thread of Input, or on the decode
    // thread while a file plays.
    std::mutex m_recordMutex;
    CDataRecorder m_recorder;

    // Guards the last picture (snapshots, refresh, frame time): a reference, not a copy.
    mutable std::mutex m_frameMutex;
    AVFrame* m_last = nullptr;
    int64_t m_lastTimeMs = 0;
    bool m_hasFrame = false;

    std::atomic<int> m_shownOrdinal{-1};
    std::atomic<int> m_dropped{0};
    std::atomic<int> m_decoded{0};
    std::atomic<int> m_volume{0x7FFF};
    std::atomic<bool> m_soundOn{false};
    std::unique_ptr<CAudioOut> m_audio; // decode thread only
};

} // namespace playsdk
