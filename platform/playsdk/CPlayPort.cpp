/*
 * Takes recorded or live blocks in, decodes them on a thread of the port's own and hands the
 * pictures to a callback. Input parses, records and queues blocks on the caller's thread; Run pops
 * them, and each decoded picture passes through Deliver, which adjusts colour and keeps it for
 * snapshots, and Hand, which calls out. m_mutex guards the queue, its counters, settings and
 * callbacks, m_frameMutex the kept picture, m_recordMutex the recorder. OpenStream or OpenFile
 * sets up source and callbacks, Start the thread. Picture callbacks run with none of these locks
 * held, so they may call back into the port.
 */
#include "CPlayPort.h"

#include "CAudioOut.h"
#include "CColourAdjust.h"
#include "CSnapshot.h"

#include <QLoggingCategory>

// FFmpeg's headers declare plain C functions without a C++ guard; without this block the names
// would be mangled and fail to link.
extern "C"
{
#include <libavutil/frame.h>
}

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcPlaySdk, "vistrel.playsdk")

namespace playsdk
{
namespace
{
// Used when OpenStream is given a size of zero or less. The limit counts queued payload bytes,
// sound and pictures together.
constexpr size_t kDefaultBufferBytes = 1024000;
// Payload buffers kept for reuse once decoded, so a steady stream allocates none per block.
constexpr size_t kSparePayloads = 8;
constexpr size_t kCaptureBlockSize = 1044;
constexpr size_t kCapturePathOffset = 20;
constexpr size_t kCapturePathSize = 256;
// A live picture that waited longer than this in the queue would show the past: the stream skips to
// its next key frame instead. Well above the jitter of a loaded machine, well below a key-frame period.
constexpr auto kLiveLag = std::chrono::milliseconds(500);
// Niceness of the decode threads (the process's own threads stay at theirs).
constexpr int kDecodeNice = 5;

// A picture handed over by reference: a reference of its own on the decoder's buffers.
struct PictureRef : PlayApi_Picture
{
    // Owns the buffers that planes points into, so it must live until the last Release.
    AVFrame* frame = nullptr;
    // Starts at 1 for the maker's own reference, which Hand gives back after the callback.
    std::atomic<int> refs{1};

    static void AddRef(PlayApi_Picture* p) { static_cast<PictureRef*>(p)->refs.fetch_add(1); }
    static void Release(PlayApi_Picture* p)
    {
        auto* self = static_cast<PictureRef*>(p);
        // fetch_sub returns the count before the subtraction, so 1 means this was the last holder,
        // on whichever thread that happens.
        if (self->refs.fetch_sub(1) == 1)
        {
            av_frame_free(&self->frame);
            delete self;
        }
    }
    // Null when the frame's buffers cannot be referenced.
    static PictureRef* Make(const AVFrame* f, int width, int height, int64_t timeMs)
    {
        AVFrame* ref = av_frame_clone(f);
        if (!ref)
            return nullptr;
        auto* p = new PictureRef;
        p->frame = ref;
        // Only pointers are taken, no pixels. The strides are the decoder's own and can be wider
        // than the shown width, so rows must be stepped by stride.
        for (int i = 0; i < 3; ++i)
        {
            p->planes[i] = ref->data[i];
            p->strides[i] = ref->linesize[i];
        }
        p->width = width;
        p->height = height;
        // A present-day time does not fit: 1700000000000 leaves 3487918080 in the low 32 bits,
        // which reads as -807049216. Differences between nearby times still come out right in
        // 32-bit wrap-around arithmetic.
        p->timeMs = int32_t(uint32_t(timeMs)); // the low 32 bits, as the header says
        p->addRef = &PictureRef::AddRef;
        p->release = &PictureRef::Release;
        return p;
    }
};

// Raw audio of a talk port as an audio block.
StreamBlock TalkBlock(int32_t dataType, const uint8_t* data, uint32_t length)
{
    StreamBlock b;
    constexpr int kTalkRate = 8000;
    // Only the low byte selects the encoding, so 0x0102 counts as 2, A-law.
    switch (dataType & 0xFF)
    {
    case 0:
    case 1:
        b.codec = KAVO_CODEC_PCM16;
        break;
    case 2:
        b.codec = KAVO_CODEC_G711A;
        break;
    case 4:
        b.codec = KAVO_CODEC_G711U;
        break;
    default:
        return b; // encode types without audio
    }
    b.kind = BlockKind::Audio;
    // For audio the width field carries the channel count: Input copies it into the packet's
    // channels, so talk sound is mono.
    b.width = 1;
    b.height = 16;
    b.rate = kTalkRate;
    // Borrowed from the caller, not copied: the block must not outlive the Input call that made
    // it.
    b.payload = data;
    b.payloadLength = length;
    return b;
}

// Tells whether a block's codec value can be used as it stands; otherwise Input and DecodeVideo
// fall back to the stream header's codec or a guess from the payload.
bool IsVideoCodec(int codec)
{
    return codec == KAVO_CODEC_H264 || codec == KAVO_CODEC_H265 || codec == KAVO_CODEC_MPEG4;
}

// Stands in for the frame time of blocks that carry none, hence the system clock, on the same
// scale as their wall-clock times.
int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool EndsWithBmp(const std::string& path)
{
    if (path.size() < 4)
        return false;
    std::string ext = path.substr(path.size() - 4);
    // Folded to lower case so that ".BMP" matches too. The cast matters because tolower is
    // undefined for negative char values.
    for (char& c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".bmp";
}
} // namespace

CPlayPort::CPlayPort(int port) : m_port(port)
{
}

// The running thread holds a shared pointer to the port, so the last reference may be dropped on
// that very thread. A thread cannot join itself, and destroying a joinable std::thread ends the
// process, hence the detach.
CPlayPort::~CPlayPort()
{
    if (m_thread.joinable())
    {
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach();
        else
        {
            {
                // Set under the lock so the change cannot fall between the waiter's test of its
                // condition and its going to sleep, which would lose the wake-up.
                std::lock_guard<std::mutex> lk(m_mutex);
                m_stop = true;
            }
            m_cv.notify_all();
            m_thread.join();
        }
    }
    {
        std::lock_guard<std::mutex> lk(m_recordMutex);
        m_recorder.Stop();
    }
    av_frame_free(&m_last);
    av_frame_free(&m_adjusted);
}

// Any mode other than PLAYAPI_STREAM_FILE counts as live. The picture callback is cleared because
// Hand prefers it, and a leftover one would keep the callback given here from being called.
bool CPlayPort::OpenStream(int bufferSize, int mode, PlayApi_DecodedFrameCallback callback, void* user)
{
    std::lock_guard<std::mutex> lk(m_mutex);
    m_mode = mode == PLAYAPI_STREAM_FILE ? PLAYAPI_STREAM_FILE : PLAYAPI_STREAM_LIVE;
    m_capacity = bufferSize > 0 ? size_t(bufferSize) : kDefaultBufferBytes;
    m_frameCb = callback;
    m_frameUser = user;
    m_pictureCb = nullptr;
    m_pictureUser = nullptr;
    m_lagLogged = false;
    return true;
}

// When on, Input takes data that does not begin with the frame header magic as raw talk audio.
void CPlayPort::SetTalkAudio(bool on)
{
    std::lock_guard<std::mutex> lk(m_mutex);
    m_talkAudio = on;
}

// Indexes the file before taking the lock, as that can take long, then installs it. From then on
// Run plays the file and Input refuses to queue blocks. On failure the port is left as it was.
bool CPlayPort::OpenFile(const std::string& path, PlayApi_FileRefDoneCallback refDone,
                         PlayApi_DecodedFrameCallback callback, void* user)
{
    auto file = std::make_unique<CLocalFile>();
    if (!file->Open(path))
    {
        qCDebug(lcPlaySdk) << "not a playable file" << QString::fromStdString(path);
        return false;
    }
    const int frames = int(file->VideoEntries().size());
    PlayApi_FileRefDoneCallback done = refDone;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        m_mode = PLAYAPI_STREAM_FILE;
        m_frameCb = callback;
        m_frameUser = user;
        m_pictureCb = nullptr;
        m_pictureUser = nullptr;
        if (file->HasStreamHeader())
        {
            m_header = file->StreamHeader();
            m_hasHeader = true;
        }
        m_local = std::move(file);
        // The callback passed in wins over the one from SetFileRefCallback. It is called below,
        // after the lock is released, on the caller's thread and before OpenFile returns.
        if (!done)
            done = m_refDoneCb;
    }
    if (done)
        done(m_port, frames);
    return true;
}

// Does nothing when already running. The port must be owned by a shared_ptr, or shared_from_this
// throws. The new thread blocks on m_mutex until this method returns.
bool CPlayPort::Start()
{
    std::lock_guard<std::mutex> lk(m_mutex);
    if (m_running)
        return true;
    m_stop = false;
    m_running = true;
    m_anchorValid = false;
    // The thread keeps the port alive, so a port closed from inside a callback ends cleanly.
    m_thread = std::thread([self = shared_from_this()] { self->Run(); });
    return true;
}

// The lock is let go before the join because Run needs it to see m_stop and leave. Called from a
// callback on the decode thread, it detaches instead, and Run ends once that callback has
// returned.
void CPlayPort::Stop()
{
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        m_stop = true;
    }
    m_cv.notify_all();
    if (m_thread.joinable())
    {
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach();
        else
            m_thread.join();
    }
    std::lock_guard<std::mutex> lk(m_mutex);
    m_running = false;
    // The queue and its two counters have to be cleared together: Input measures free space by
    // m_queuedBytes, not by looking at the queue.
    m_queue.clear();
    m_queuedBytes = 0;
    m_queuedFrames = 0;
    m_dropToKey = false;
    m_stepRequests = 0;
}

void CPlayPort::ControlChanged()
{
    m_controlChanged = true;
    m_anchorValid = false;
    // Makes StreamStep test its wait condition again, which reads m_paused and m_stepRequests;
    // otherwise a change there would go unnoticed until the next block arrived.
    m_cv.notify_all();
}

// The payload is copied, so the caller may reuse its buffer on return. False means the data was
// empty, unparsable or dropped, or that a local file is open; true also covers stream headers and
// sound discarded while sound is off.
bool CPlayPort::Input(const uint8_t* data, uint32_t length, int32_t dataType)
{
    if (!data || length == 0)
        return false;
    bool talk;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        talk = m_talkAudio;
    }
    StreamBlock b;
    uint32_t magic = 0;
    // Copied bytewise because data need not be aligned. Input shorter than four bytes leaves magic
    // at 0.
    if (length >= sizeof magic)
        std::memcpy(&magic, data, sizeof magic);
    if (talk && magic != KAVO_FRAME_HEADER_MAGIC)
        b = TalkBlock(dataType, data, length);
    else
        b = ParseBlock(dataType, data, length);
    if (b.kind == BlockKind::Invalid)
        return false;
    {
        // Recording comes before the queue limits below, so a block that playback drops still
        // reaches the recording. m_mutex is not held, so a slow disk does not stall the decode
        // thread.
        std::lock_guard<std::mutex> rk(m_recordMutex);
        if (m_recorder.IsRecording())
            m_recorder.Write(dataType, data, length, b);
    }
    std::unique_lock<std::mutex> lk(m_mutex);
    if (m_local)
        return false;
    if (b.kind == BlockKind::StreamHeader)
    {
        // Kept rather than queued: StartRecord passes it to the recorder, and its codec serves
        // blocks that do not name a usable one.
        m_header = b.header;
        m_hasHeader = true;
        if (IsVideoCodec(b.codec))
            m_streamCodec = b.codec;
        return true;
    }
    if (b.kind == BlockKind::Video)
    {
        // A picture that follows a dropped one would decode from a missing reference: skip to the
        // next key frame.
        if (m_dropToKey && !b.keyFrame)
        {
            ++m_dropped;
            return false;
        }
        // With the default limit of 1024000 and 1000000 bytes queued, a 30000-byte picture is
        // refused, and so is each following one until a key frame fits. The block being decoded no
        // longer counts.
        if (m_queuedBytes + b.payloadLength > m_capacity)
        {
            m_dropToKey = true;
            ++m_dropped;
            return false;
        }
        m_dropToKey = false;
    }
    else
    {
        if (!m_soundOn)
            return true;
        // Lost sound does not set m_dropToKey, since no picture depends on it.
        if (m_queuedBytes + b.payloadLength > m_capacity)
            return false;
    }
    Packet p;
    p.kind = b.kind;
    p.codec = b.codec;
    // The codec is settled in order: the block's own, the stream header's, then a guess from the
    // payload.
    if (b.kind == BlockKind::Video && !IsVideoCodec(p.codec))
        p.codec = m_streamCodec != KAVO_CODEC_NONE ? m_streamCodec : GuessCodec(b.payload, b.payloadLength);
    if (b.kind == BlockKind::Audio)
    {
        // Audio blocks carry their channels and rate in the frame header's video fields.
        p.rate = b.rate;
        p.channels = b.width;
    }
    p.timeMs = b.wallClockMs > 0 ? b.wallClockMs : NowMs();
    // The spare vector keeps its capacity through the move, so the assign below allocates only
    // when the payload is larger than that.
    if (!m_spare.empty())
    {
        p.data = std::move(m_spare.back());
        m_spare.pop_back();
    }
    p.data.assign(b.payload, b.payload + b.payloadLength);
    p.keyFrame = b.keyFrame;
    // Arrival time, not frame time: CatchUpLive measures from it how long a picture has waited
    // here.
    p.arrived = Clock::now();
    m_queuedBytes += p.data.size();
    if (b.kind == BlockKind::Video)
        ++m_queuedFrames;
    m_queue.push_back(std::move(p));
    // Woken after the lock is let go: a decode thread woken under it would at once wait for the lock.
    lk.unlock();
    m_cv.notify_all();
    return true;
}

// The decode thread's body. On Linux setpriority with a thread id changes that thread alone. The
// lock is held across the loop, and the step methods release it while they wait or decode.
void CPlayPort::Run()
{
    // Below the user-interface thread that presents the pictures: with many ports on few cores, a
    // decode thread that has work must not keep the presenter from its turn each display refresh.
    setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), kDecodeNice);
    std::unique_lock<std::mutex> lk(m_mutex);
    while (!m_stop)
    {
        if (m_local)
            FileStep(lk);
        else
            StreamStep(lk);
    }
    lk.unlock();
    // Closed here because this thread also creates and writes the output, and without the lock so
    // that closing it holds nobody up.
    m_audio.reset();
}

// Plays one queued block. The lock is held on entry and on return. A paused port sleeps here
// unless a step is requested; pictures of a file-mode stream also wait for their due time, except
// when stepping. Sound is not paced.
void CPlayPort::StreamStep(std::unique_lock<std::mutex>& lk)
{
    m_cv.wait(lk, [&] { return m_stop || (!m_queue.empty() && (!m_paused || m_stepRequests > 0)); });
    if (m_stop)
        return;
    const bool stepping = m_paused && m_stepRequests > 0;
    if (m_queue.front().kind == BlockKind::Video && m_mode == PLAYAPI_STREAM_FILE && !stepping &&
        !WaitUntilDue(lk, m_queue.front().timeMs))
        return;
    if (m_queue.empty()) // reset while waiting
        return;
    if (m_mode == PLAYAPI_STREAM_LIVE)
    {
        CatchUpLive();
        if (m_queue.empty())
            return;
    }
    Packet p = std::move(m_queue.front());
    m_queue.pop_front();
    // Taken off the counters before decoding, so Input can already use the freed space.
    m_queuedBytes -= p.data.size();
    if (p.kind == BlockKind::Video)
        --m_queuedFrames;
    // Decoding must run unlocked: Deliver and Hand lock m_mutex themselves, and Input would
    // otherwise wait for each picture.
    lk.unlock();
    if (p.kind == BlockKind::Video)
        DecodeVideo(p.codec, p.data.data(), uint32_t(p.data.size()), p.timeMs, false);
    else
        PlayAudio(p.codec, p.rate, p.channels, p.data.data(), uint32_t(p.data.size()));
    lk.lock();
    if (m_spare.size() < kSparePayloads)
        m_spare.push_back(std::move(p.data));
}

// Needs m_mutex held and a queue that is not empty. Take P A P K P (P picture, A sound, K key
// frame) whose first picture has waited 600 ms: A moves to the front, both pictures before K go,
// and A K P remains with m_dropped up by 2.
void CPlayPort::CatchUpLive()
{
    const auto now = Clock::now();
    const Packet& oldest = m_queue.front();
    if (oldest.kind != BlockKind::Video || now - oldest.arrived <= kLiveLag)
        return;
    // The newest queued key frame after the oldest picture: the first picture that decodes without
    // what comes before it. Without one the pictures decode on, late, until a key frame is queued.
    auto key = m_queue.end();
    // Runs to the end without a break, so the last key frame found wins and the most delay is made
    // up.
    for (auto it = std::next(m_queue.begin()); it != m_queue.end(); ++it)
        if (it->kind == BlockKind::Video && it->keyFrame)
            key = it;
    if (key == m_queue.end())
        return;
    // Worked out before the queue is compacted, because oldest refers to the first entry, which is
    // overwritten or erased below.
    const auto lagMs = std::chrono::duration_cast<std::chrono::milliseconds>(now - oldest.arrived).count();
    // Sound before the key frame stays, moved up in its order; pictures go.
    const size_t keyAt = size_t(key - m_queue.begin());
    size_t kept = 0;
    int skipped = 0;
    for (size_t i = 0; i < keyAt; ++i)
    {
        Packet& p = m_queue[i];
        if (p.kind != BlockKind::Video)
        {
            if (kept != i)
                m_queue[kept] = std::move(p);
            ++kept;
            continue;
        }
        // The size must be read before the payload is moved to the spares.
        m_queuedBytes -= p.data.size();
        --m_queuedFrames;
        ++skipped;
        if (m_spare.size() < kSparePayloads)
            m_spare.push_back(std::move(p.data));
    }
    // Removes the slots between the kept sound and the key frame, whose contents were moved out or
    // counted off above.
    m_queue.erase(m_queue.begin() + ptrdiff_t(kept), m_queue.begin() + ptrdiff_t(keyAt));
    m_dropped += skipped;
    if (!m_lagLogged)
    {
        m_lagLogged = true;
        qCInfo(lcPlaySdk) << "port" << m_port << "fell" << lagMs
                          << "ms behind the live stream: skipped to the next key frame";
    }
}

// The tag comes back with the decoded picture. With fileTag it is the picture's position among the
// file's video frames, otherwise its time in milliseconds. Called without m_mutex, which the
// lambda takes itself.
void CPlayPort::DecodeVideo(int codec, const uint8_t* data, uint32_t length, int64_t tag, bool fileTag)
{
    if (!IsVideoCodec(codec))
        codec = GuessCodec(data, length);
    if (!m_decoder.Open(codec))
        return;
    m_decoder.Decode(data, length, tag,
                     CVideoDecoder::FrameFn(
                         [&](const AVFrame* frame, int64_t t)
                         {
                             if (!fileTag)
                             {
                                 Deliver(frame, t);
                                 return;
                             }
                             const auto& videos = m_local->VideoEntries();
                             const int ordinal = int(t);
                             if (ordinal < 0 || ordinal >= int(videos.size()))
                                 return;
                             {
                                 std::lock_guard<std::mutex> lk(m_mutex);
                                 // After a seek, pictures before the target are decoded as
                                 // references but not shown. With m_seekDeliver at 57, ordinals 50
                                 // to 56 stop here; 57 clears it to -1 and is delivered, as are
                                 // those after it.
                                 if (m_seekDeliver >= 0 && ordinal < m_seekDeliver)
                                     return;
                                 m_seekDeliver = -1;
                             }
                             m_shownOrdinal = ordinal;
                             // Two lookups: the ordinal gives an entry number, and that entry
                             // gives the time. If the video entries are 0, 1 and 3, ordinal 2
                             // takes the time of entry 3.
                             Deliver(frame, m_local->Entries()[videos[size_t(ordinal)]].timeMs);
                         }));
}

void CPlayPort::Deliver(const AVFrame* frame, int64_t timeMs)
{
    bool capture;
    int b, c, sat, h;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        // A step is used up when a picture comes out, not when a block goes in, so sound blocks
        // and input that yields no picture do not consume it.
        if (m_paused && m_stepRequests > 0)
            --m_stepRequests;
        capture = !m_pendingCapture.empty();
        // Copied under one lock so that the four values belong to the same SetColor call.
        b = m_brightness;
        c = m_contrast;
        sat = m_saturation;
        h = m_hue;
    }
    int width = 0, height = 0;
    if (!CVideoDecoder::ShownSize(frame, width, height))
        return;
    if (!IsNeutralColour(b, c, sat, h))
    {
        // The decoder's picture is a reference of the pictures after it and shared with whoever holds
        // it: adjusted in a copy of its own.
        if (!m_adjusted && !(m_adjusted = av_frame_alloc()))
            return;
        // Each picture gets a fresh buffer. A receiver may still hold a reference to the previous
        // one, and writing into that would change the picture it is showing.
        av_frame_unref(m_adjusted);
        m_adjusted->format = frame->format;
        m_adjusted->width = frame->width;
        m_adjusted->height = frame->height;
        if (av_frame_get_buffer(m_adjusted, 0) < 0 || av_frame_copy(m_adjusted, frame) < 0)
            return;
        av_frame_copy_props(m_adjusted, frame);
        AdjustColour(m_adjusted->data, m_adjusted->linesize, width, height, b, c, sat, h);
        frame = m_adjusted;
    }
    {
        // The picture becomes the one kept for snapshots, repaints and the frame time: a reference,
        // not a copy.
        std::lock_guard<std::mutex> fk(m_frameMutex);
        if (!m_last)
            m_last = av_frame_alloc();
        else
            av_frame_unref(m_last);
        // From here on this is the adjusted picture if colour was changed, so snapshots and
        // repaints match the display. If referencing fails, m_hasFrame turns false and the readers
        // report no picture.
        m_hasFrame = m_last && av_frame_ref(m_last, frame) == 0;
        m_lastTimeMs = timeMs;
    }
    ++m_decoded;
    // Has to follow the update of m_last, which CatchPic reads, and the release of m_frameMutex,
    // which CatchPic locks again.
    if (capture)
        TakePendingCapture();
    Hand(frame, timeMs, m_packed);
}

// Calls the picture callback if one is set, otherwise the frame callback with packed I420. The
// caller supplies the packing buffer because Deliver and Refresh may run at the same time on
// different threads.
void CPlayPort::Hand(const AVFrame* frame, int64_t timeMs, std::vector<uint8_t>& packed)
{
    PlayApi_DecodedFrameCallback frameCb;
    void* frameUser;
    PlayApi_PictureCallback pictureCb;
    void* pictureUser;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        frameCb = m_frameCb;
        frameUser = m_frameUser;
        pictureCb = m_pictureCb;
        pictureUser = m_pictureUser;
    }
    int width = 0, height = 0;
    if (!CVideoDecoder::ShownSize(frame, width, height))
        return;
    if (pictureCb)
    {
        if (PictureRef* picture = PictureRef::Make(frame, width, height, timeMs))
        {
            pictureCb(m_port, picture, pictureUser);
            // A receiver that wants the picture beyond its callback must have called addRef;
            // otherwise it is freed here.
            PictureRef::Release(picture);
        }
        return;
    }
    // The packed bytes are good only during the call, as the next picture reuses the buffer.
    if (frameCb && CVideoDecoder::PackI420(frame, packed, width, height))
        frameCb(m_port, packed.data(), int32_t(packed.size()), width, height, PLAYAPI_FRAME_I420,
                int32_t(uint32_t(timeMs)), frameUser);
}

void CPlayPort::TakePendingCapture()
{
    std::string path;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        // The swap empties the request as it is read, so one request is served by one picture, and
        // the image is written without the lock.
        path.swap(m_pendingCapture);
    }
    if (!path.empty())
        CatchPic(path, EndsWithBmp(path) ? PLAYAPI_PICTURE_BMP : PLAYAPI_PICTURE_JPEG);
}

void CPlayPort::PlayAudio(int codec, int rate, int channels, const uint8_t* data, uint32_t length)
{
    // Sound queued before it was switched off still arrives here; the first such block closes the
    // output.
    if (!m_soundOn)
    {
        m_audio.reset();
        return;
    }
    if (rate <= 0)
        rate = 8000;
    if (channels <= 0)
        channels = 1;
    std::vector<int16_t> pcm;
    if (codec == KAVO_CODEC_G711A || codec == KAVO_CODEC_G711U)
    {
        // G.711 holds one sample per byte, so 160 bytes give 160 samples. PCM16 below needs two:
        // 320 bytes give 160, and an odd last byte is ignored.
        pcm.resize(length);
        for (uint32_t i = 0; i < length; ++i)
            pcm[i] = codec == KAVO_CODEC_G711A ? DecodeALaw(data[i]) : DecodeMuLaw(data[i]);
    }
    else if (codec == KAVO_CODEC_PCM16)
    {
        pcm.resize(length / 2);
        std::memcpy(pcm.data(), data, pcm.size() * 2);
    }
    else
        return;
    // Reopened only when rate or channels change. If opening fails, m_audio is null and the next
    // block tries again.
    if (!m_audio || !m_audio->Matches(rate, channels))
        m_audio = CAudioOut::Create(rate, channels);
    if (m_audio)
        m_audio->Write(pcm.data(), pcm.size(), m_volume);
}

void CPlayPort::SetFrameCallback(PlayApi_DecodedFrameCallback callback, void* user)
{
    std::lock_guard<std::mutex> lk(m_mutex);
    m_frameCb = callback;
    m_frameUser = user;
}

// While set, it takes precedence over the frame callback; setting null brings that one back.
void CPlayPort::SetPictureCallback(PlayApi_PictureCallback callback, void* user)
{
    std::lock_guard<std::mutex> lk(m_mutex);
    m_pictureCb = callback;
    m_pictureUser = user;
}

void CPlayPort::SetFileEndCallback(PlayApi_FileEndCallback callback, void* user)
{
    std::lock_guard<std::mutex> lk(m_mutex);
    m_fileEndCb = callback;
    m_fileEndUser = user;
}

// Read only inside OpenFile, so it has to be set before the file is opened.
void CPlayPort::SetFileRefCallback(PlayApi_FileRefDoneCallback callback)
{
    std::lock_guard<std::mutex> lk(m_mutex);
    m_refDoneCb = callback;
}

void CPlayPort::SetPasswordCallback(PlayApi_DecodePasswordCallback callback, void* user)
{
    std::lock_guard<std::mutex> lk(m_mutex);
    m_passwordCb = callback;
    m_passwordUser = user;
}

// Packs the kept picture under m_frameMutex but writes the file after releasing it, so decoding
// goes on meanwhile. An explicit type beats the path's ending: a ".bmp" path with the JPEG type
// gets JPEG data. False until a first picture exists.
bool CPlayPort::CatchPic(const std::string& path, int pictureType)
{
    std::vector<uint8_t> frame;
    int w = 0, h = 0;
    {
        std::lock_guard<std::mutex> fk(m_frameMutex);
        if (!m_hasFrame || !CVideoDecoder::PackI420(m_last, frame, w, h))
            return false;
    }
    const bool bmp =
        pictureType == PLAYAPI_PICTURE_BMP || (pictureType != PLAYAPI_PICTURE_JPEG && EndsWithBmp(path));
    return bmp ? WriteBmp(path, frame.data(), w, h) : WriteJpeg(path, frame.data(), w, h);
}

// Takes effect with the next decoded picture; the kept one is not adjusted again, so Refresh shows
// it as before.
bool CPlayPort::SetColor(int brightness, int contrast, int saturation, int hue)
{
    std::lock_guard<std::mutex> lk(m_mutex);
    m_brightness = brightness;
    m_contrast = contrast;
    m_saturation = saturation;
    m_hue = hue;
    return true;
}

void CPlayPort::GetColor(int& brightness, int& contrast, int& saturation, int& hue) const
{
    std::lock_guard<std::mutex> lk(m_mutex);
    brightness = m_brightness;
    contrast = m_contrast;
    saturation = m_saturation;
    hue = m_hue;
}

void CPlayPort::SetVolume(int volume)
{
    // 70000 becomes 65535 and negative values 0. The level is passed with each write, so it
    // applies from the next sound block.
    m_volume = std::clamp(volume, 0, 0xFFFF);
}

bool CPlayPort::SetSound(bool on)
{
    if (on && !CAudioOut::Available())
        return false;
    m_soundOn = on;
    return true;
}

// The byte count includes queued sound, the frame count only pictures. Other kinds give 0.
int CPlayPort::BufferValue(int kind) const
{
    std::lock_guard<std::mutex> lk(m_mutex);
    if (kind == PLAYAPI_BUFFER_SOURCE)
        return int(std::min<size_t>(m_queuedBytes, INT32_MAX));
    if (kind == PLAYAPI_BUFFER_FRAMES)
        return m_queuedFrames;
    return 0;
}

bool CPlayPort::ResetBuffer(int kind)
{
    if (kind != PLAYAPI_BUFFER_SOURCE && kind != PLAYAPI_BUFFER_FRAMES)
        return false;
    std::lock_guard<std::mutex> lk(m_mutex);
    // Either kind clears the whole queue, sound included. An already empty queue lost no picture,
    // so it need not wait for a key frame.
    if (!m_queue.empty())
    {
        // What follows the cleared frames cannot be decoded before the next key frame.
        m_queue.clear();
        m_queuedBytes = 0;
        m_queuedFrames = 0;
        m_dropToKey = true;
    }
    return true;
}

// Repaints on the caller's thread. It takes a reference of its own, so the decode thread can
// replace m_last during the callback.
bool CPlayPort::Refresh()
{
    AVFrame* frame = av_frame_alloc();
    int64_t t = 0;
    {
        std::lock_guard<std::mutex> fk(m_frameMutex);
        if (!frame || !m_hasFrame || av_frame_ref(frame, m_last) < 0)
        {
            av_frame_free(&frame);
            return false;
        }
        t = m_lastTimeMs;
    }
    std::vector<uint8_t> packed;
    Hand(frame, t, packed);
    av_frame_free(&frame);
    return true;
}

bool CPlayPort::FrameTime(int64_t& ms) const
{
    std::lock_guard<std::mutex> fk(m_frameMutex);
    // A time of zero or less counts as unknown, and ms is then left untouched.
    if (!m_hasFrame || m_lastTimeMs <= 0)
        return false;
    ms = m_lastTimeMs;
    return true;
}

bool CPlayPort::StartRecord(const std::string& path, int recordType)
{
    if (recordType != PLAYAPI_RECORD_RAW && recordType != PLAYAPI_RECORD_AVI)
        return false;
    // Filled only when hasHeader is set. It is copied first so that m_mutex and m_recordMutex are
    // not held together.
    Kavo_Stream_Header header;
    bool hasHeader;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        header = m_header;
        hasHeader = m_hasHeader;
    }
    std::lock_guard<std::mutex> rk(m_recordMutex);
    return m_recorder.Start(path, recordType, hasHeader ? &header : nullptr);
}

bool CPlayPort::StopRecord()
{
    std::lock_guard<std::mutex> rk(m_recordMutex);
    if (!m_recorder.IsRecording())
        return false;
    return m_recorder.Stop();
}

int CPlayPort::RecordError()
{
    std::lock_guard<std::mutex> rk(m_recordMutex);
    return m_recorder.Error();
}

int64_t CPlayPort::RecordBytes()
{
    std::lock_guard<std::mutex> rk(m_recordMutex);
    return m_recorder.Bytes();
}

bool CPlayPort::SetParam(int id, intptr_t value)
{
    if (value == 0)
        return false;
    // Accepted without effect: the picture format follows the ending of the capture path.
    if (id == PLAYAPI_PARAM_CAPTURE_TYPE)
        return true;
    if (id != PLAYAPI_PARAM_CAPTURE)
        return false;
    // The capture block: format at 0, type at 8, path from 20 (at most 256 bytes, terminated).
    const auto* block = reinterpret_cast<const char*>(value);
    const char* pathAt = block + kCapturePathOffset;
    const size_t len = strnlen(pathAt, kCapturePathSize);
    static_assert(kCapturePathOffset + kCapturePathSize <= kCaptureBlockSize);
    // A length of 256 means no terminator was found within the field, so the longest path accepted
    // is 255 bytes.
    if (len == 0 || len >= kCapturePathSize)
        return false;
    const std::string path(pathAt, len);
    if (CatchPic(path, EndsWithBmp(path) ? PLAYAPI_PICTURE_BMP : PLAYAPI_PICTURE_JPEG))
        return true;
    // No picture yet: take the next one.
    std::lock_guard<std::mutex> lk(m_mutex);
    // There is one slot, so a newer request replaces a waiting one. True then means the capture
    // was accepted, not that the file exists yet.
    m_pendingCapture = path;
    return true;
}

} // namespace playsdk
