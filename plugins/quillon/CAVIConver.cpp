/*
 * Turns a download's stream into an AVI file. inputData feeds each piece to the parser and passes
 * on the frames it hands back, while writeFrame takes a frame parsed elsewhere; both end in
 * WriteFrameLocked. An info frame supplies the sound format and start time, the first key picture
 * opens the AVI, and later pictures and sound are appended. These calls, like open and close, take
 * m_mutex once, and the Locked methods count on it being held. Frames are accepted only between a
 * successful open and the next close.
 */
#include "CAVIConver.h"

#include "ALawDecoder.h"
#include "CStreamParserLib.h"
#include "Kavo.h"
#include "QuillonLog.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>

CAVIConver::CAVIConver() = default;

CAVIConver::~CAVIConver()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    CloseLocked();
}

int CAVIConver::open(const char* path, bool withParser)
{
    const StreamParserApi* api = CStreamParserLib::Get();
    if (!api)
        return -2;
    if (!path || !*path)
        return -1;
    std::lock_guard<std::mutex> lock(m_mutex);
    CloseLocked();
    m_path = path;
    QDir().mkpath(QFileInfo(QString::fromUtf8(path)).absolutePath());
    m_videoFrames = m_audioBlocks = 0;
    m_keySeen = false;
    m_sampleRate = 0;
    m_audioCodec = 0;
    m_frameRate = 0;
    m_startMs = 0;
    // Stays idle until both the file and the parser are there, so a failed open leaves a writer
    // that refuses frames.
    m_state = StateIdle;
    // The AVI headers need the picture size, known with the first key frame; the file is made now so
    // that a path that cannot be written fails here.
    FILE* f = std::fopen(path, "wb");
    if (!f)
        return errno & 0xFFFF;
    std::fclose(f);
    if (withParser)
    {
        m_parser = api->Create(0, 0);
        if (!m_parser)
            return -3;
    }
    m_state = StateOpen;
    return 0;
}

int CAVIConver::close()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return CloseLocked();
}

// Can run repeatedly: open, close, the destructor and late frames all end up here. The caller
// holds m_mutex, which cannot be locked twice by one thread, so code under the lock has to call
// this and not close().
int CAVIConver::CloseLocked()
{
    m_state = StateClosed;
    m_avi.Close();
    m_videoFrames = m_audioBlocks = 0;
    if (m_parser)
    {
        if (const StreamParserApi* api = CStreamParserLib::Get())
            api->Destroy(m_parser);
        m_parser = nullptr;
    }
    return 0;
}

int CAVIConver::writeFrame(const char* data, int length, int width, int height, int frameRate,
                           const STREAM_FRAME* frame)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return WriteFrameLocked(data, length, width, height, frameRate, frame);
}

int CAVIConver::WriteFrameLocked(const char* data, int length, int width, int height, int frameRate,
                                 const STREAM_FRAME* frame)
{
    if (!frame)
        return -1;
    if (m_state == StateClosed)
        CloseLocked();
    if (m_state != StateOpen)
        return -1;
    if (frame->frameKind == STREAM_FRAME_INFO)
    {
        m_sampleRate = frame->sampleRate;
        // A stream that reports zero here is taken as 16-bit mono.
        m_bitsPerSample = frame->bitsPerSample ? frame->bitsPerSample : 16;
        m_channels = frame->channels ? frame->channels : 1;
        m_audioCodec = frame->codec;
        m_frameRate = frame->frameRate;
        m_startMs = frame->wallClockMs;
        return 0;
    }
    if (frame->frameKind == STREAM_FRAME_VIDEO)
    {
        if (!m_keySeen && frame->videoKind != STREAM_VIDEO_KEY)
            return -1;
        m_keySeen = true;
        if (!m_avi.IsOpen())
        {
            avifile::AviVideoFormat video;
            video.width = static_cast<uint32_t>(width);
            video.height = static_cast<uint32_t>(height);
            // The caller's frame rate wins; the info frame's is the fallback when it is zero or
            // negative.
            video.framesPerSecond = static_cast<uint32_t>(frameRate > 0 ? frameRate : m_frameRate);
            avifile::AviAudioFormat audio;
            // A-law and PCM both end up as 16-bit PCM in the file.
            audio.sampleRate = m_sampleRate;
            audio.channels = m_channels;
            audio.bitsPerSample = 16;
            if (!m_avi.Open(m_path, video, audio, m_startMs ? m_startMs : frame->wallClockMs))
                return -1;
        }
        if (!m_avi.WriteVideo(reinterpret_cast<const uint8_t*>(data), static_cast<uint32_t>(length),
                              frame->videoKind == STREAM_VIDEO_KEY))
            return -1;
        ++m_videoFrames;
        return 0;
    }
    if (frame->frameKind == STREAM_FRAME_AUDIO)
    {
        // Sound has no place in the file before the first key picture has opened it, and cannot be
        // laid out without a sample rate.
        if (!m_keySeen || !m_avi.IsOpen() || m_sampleRate == 0 || length <= 0)
            return -1;
        bool ok;
        if (frame->codec == KAVO_CODEC_G711A)
        {
            // The buffer only grows, so it may be longer than this block. The length written comes
            // from `bytes`: 160 A-law bytes give 320.
            if (m_pcm.size() < static_cast<size_t>(length))
                m_pcm.resize(static_cast<size_t>(length));
            int bytes = 0;
            ALawDecoder::Decode(reinterpret_cast<const uint8_t*>(data), m_pcm.data(), length, &bytes);
            ok = m_avi.WriteAudio(reinterpret_cast<const uint8_t*>(m_pcm.data()),
                                  static_cast<uint32_t>(bytes));
        }
        else if (frame->codec == KAVO_CODEC_PCM16)
            ok = m_avi.WriteAudio(reinterpret_cast<const uint8_t*>(data), static_cast<uint32_t>(length));
        else
            return -1;
        if (!ok)
            return -1;
        ++m_audioBlocks;
    }
    return 0;
}

int CAVIConver::inputData(const char* data, int length, int* written)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (written)
        *written = 0;
    const StreamParserApi* api = CStreamParserLib::Get();
    if (m_state != StateOpen || !m_parser || !api)
        return -1;
    const int r = api->InputData(m_parser, data, length);
    if (r != 0)
        return r;
    // One piece may complete several frames or none, so the parser is drained before the next
    // piece goes in.
    while (const STREAM_FRAME* f = api->GetNextFrame(m_parser))
    {
        if (f->frameKind == STREAM_FRAME_VIDEO && f->videoKind != STREAM_VIDEO_KEY &&
            f->videoKind != STREAM_VIDEO_OTHER)
            continue;
        // The result is dropped on purpose of the flow: pictures and sound ahead of the first key
        // frame are refused with -1, and that must not fail the download.
        WriteFrameLocked(f->data, static_cast<int>(f->length), static_cast<int>(f->width),
                         static_cast<int>(f->height), static_cast<int>(f->frameRate), f);
    }
    if (written)
        *written = length;
    return 0;
}
