#include "CDataRecorder.h"

#include "PlayApi.h"
#include "RawStreamFile.h"

#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace playsdk
{
CDataRecorder::~CDataRecorder()
{
    Stop();
}

bool CDataRecorder::Start(const std::string& path, int recordType, const Kavo_Stream_Header* header)
{
    Stop();
    m_seenKey = false;
    m_failed = false;
    m_error = 0;
    m_firstMs = m_lastMs = 0;
    m_frames = 0;
    m_rawBytes = 0;
    m_aviFile = recordType == PLAYAPI_RECORD_AVI;
    if (recordType == PLAYAPI_RECORD_AVI)
    {
        avifile::AviVideoFormat v;
        avifile::AviAudioFormat a;
        m_audioCodec = KAVO_CODEC_NONE;
        if (header)
        {
            if (header->videoCodec == KAVO_CODEC_H265)
                std::memcpy(v.fourcc, "H265", 4);
            else if (header->videoCodec == KAVO_CODEC_MPEG4)
                std::memcpy(v.fourcc, "FMP4", 4);
            v.width = header->width;
            v.height = header->height;
            v.framesPerSecond = header->frameRate;
            // G.711 is stored as the PCM it decodes to, so that any player can read the file.
            if ((header->audioCodec == KAVO_CODEC_PCM16 || header->audioCodec == KAVO_CODEC_G711A ||
                 header->audioCodec == KAVO_CODEC_G711U) &&
                header->sampleRate > 0)
            {
                m_audioCodec = header->audioCodec;
                a.sampleRate = header->sampleRate;
                a.channels = header->channels ? header->channels : 1;
                a.bitsPerSample = 16;
            }
        }
        return m_avi.Open(path, v, a, header ? header->startMs : 0);
    }
    m_raw = std::fopen(path.c_str(), "wb");
    if (!m_raw)
        return false;
    // The file is a plain elementary stream: nothing but NAL units, the first one the stream header.
    m_hevc = header && header->videoCodec == KAVO_CODEC_H265;
    // A file that cannot take even the header (a disk already full) is still the recording's: its
    // failed write is noted and its user handles it as any other.
    if (header)
        WriteRawBlock(KAVO_DATA_STREAM_HEADER, reinterpret_cast<const uint8_t*>(header), sizeof *header,
                      nullptr);
    return true;
}

void CDataRecorder::NoteWriteFailure()
{
    if (m_failed)
        return;
    m_failed = true;
    m_error = errno != 0 ? errno : EIO;
}

bool CDataRecorder::WriteRawBlock(int32_t dataType, const uint8_t* data, uint32_t length,
                                  const StreamBlock* video)
{
    // A video frame: its header in our SEI unit, then the access unit itself for every player.
    const uint32_t head = video ? uint32_t(video->payload - data) : length;
    std::vector<uint8_t> sei = rawfile::MakeSei(m_hevc, dataType, data, head);
    if (dataType == KAVO_DATA_AUDIO_FRAME)
    {
        // Sound waits for the next picture and goes into its access unit: a stream must not end
        // in an access unit without a picture. What follows the last picture is not kept.
        m_pendingSound.insert(m_pendingSound.end(), sei.begin(), sei.end());
        return true;
    }
    if (!m_pendingSound.empty())
    {
        sei.insert(sei.begin(), m_pendingSound.begin(), m_pendingSound.end());
        m_pendingSound.clear();
    }
    iovec pieces[2] = {{sei.data(), sei.size()}, {nullptr, 0}};
    if (video && video->payloadLength)
        pieces[1] = {const_cast<uint8_t*>(video->payload), video->payloadLength};
    return WriteWhole(pieces, 2);
}

bool CDataRecorder::WriteWhole(iovec* pieces, int count)
{
    // The file takes a frame whole or not at all: a write cut short (a disk that fills, a size
    // limit) is undone back to the end of the last whole frame, so that a player finds no half
    // picture at the end of the file.
    const int fd = fileno(m_raw);
    int64_t written = 0;
    while (count > 0)
    {
        errno = 0;
        const ssize_t n = ::writev(fd, pieces, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            NoteWriteFailure();
            if (written > 0 && ::ftruncate(fd, off_t(m_rawBytes)) != 0)
                m_rawBytes += written; // what the file holds past the last whole frame stays counted
            return false;
        }
        written += n;
        size_t left = size_t(n);
        while (count > 0 && left >= pieces->iov_len)
        {
            left -= pieces->iov_len;
            ++pieces;
            --count;
        }
        if (count > 0)
        {
            pieces->iov_base = static_cast<uint8_t*>(pieces->iov_base) + left;
            pieces->iov_len -= left;
        }
    }
    m_rawBytes += written;
    return true;
}

bool CDataRecorder::Write(int32_t dataType, const uint8_t* data, uint32_t length, const StreamBlock& b)
{
    if (!IsRecording() || m_failed || b.kind == BlockKind::Invalid)
        return false;
    if (b.kind == BlockKind::Video)
    {
        if (!m_seenKey && !b.keyFrame)
            return false;
        m_seenKey = true;
        if (m_frames == 0)
            m_firstMs = b.wallClockMs;
        m_lastMs = b.wallClockMs;
        ++m_frames;
    }
    else if (!m_seenKey)
        return false; // sound before the first picture would play over a black pane
    if (m_raw)
    {
        if (b.kind == BlockKind::Video && m_frames == 1 && b.codec == KAVO_CODEC_H265)
            m_hevc = true;
        return WriteRawBlock(dataType, data, length, b.kind == BlockKind::Video ? &b : nullptr);
    }
    errno = 0;
    bool ok = false;
    if (b.kind == BlockKind::Video)
    {
        if (m_frames == 1 && b.width > 0 && b.height > 0)
            m_avi.SetVideoSize(uint32_t(b.width), uint32_t(b.height));
        ok = m_avi.WriteVideo(b.payload, b.payloadLength, b.keyFrame);
    }
    else if (b.kind == BlockKind::Audio && m_audioCodec != KAVO_CODEC_NONE)
    {
        if (b.codec == KAVO_CODEC_PCM16)
            ok = m_avi.WriteAudio(b.payload, b.payloadLength);
        else if (b.codec == KAVO_CODEC_G711A || b.codec == KAVO_CODEC_G711U)
        {
            m_pcm.resize(b.payloadLength);
            for (uint32_t i = 0; i < b.payloadLength; ++i)
                m_pcm[i] = b.codec == KAVO_CODEC_G711A ? DecodeALaw(b.payload[i]) : DecodeMuLaw(b.payload[i]);
            ok = m_avi.WriteAudio(reinterpret_cast<const uint8_t*>(m_pcm.data()),
                                  uint32_t(m_pcm.size() * sizeof(int16_t)));
        }
    }
    // The writer refuses some blocks without touching the file; only its failed writes count.
    if (!ok && m_avi.Failed())
        NoteWriteFailure();
    return ok;
}

bool CDataRecorder::Stop()
{
    bool ok = true;
    m_pendingSound.clear();
    if (m_raw)
    {
        uint64_t length = uint64_t(m_rawBytes);
        ok = avifile::CloseCounted(m_raw, length) && !m_failed;
        m_rawBytes = int64_t(length);
        m_raw = nullptr;
    }
    if (m_avi.IsOpen())
    {
        // The frame rate of a stream without header is measured from the frames' times.
        if (m_frames > 1 && m_lastMs > m_firstMs)
            m_avi.SetFramesPerSecond(uint32_t((int64_t(m_frames - 1) * 1000 + (m_lastMs - m_firstMs) / 2) /
                                              (m_lastMs - m_firstMs)));
        if (m_frames > 0 && m_firstMs > 0)
            m_avi.SetStartMs(m_firstMs);
        ok = m_avi.Close() && !m_failed;
    }
    return ok;
}

int64_t CDataRecorder::Bytes() const
{
    return m_aviFile ? int64_t(m_avi.Bytes()) : m_rawBytes;
}

} // namespace playsdk
