// Writes a port's incoming stream to a local recording: a raw stream file (an elementary stream that
// other players read, our block headers in SEI units, RawStreamFile.h) or an AVI file. Video is written from
// the first key frame on, so every recording starts decodable.
#pragma once

#include "AviFile.h"
#include "CStreamBlock.h"
#include "Kavo.h"

#include <sys/uio.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace playsdk
{

class CDataRecorder
{
public:
    CDataRecorder() = default;
    ~CDataRecorder();
    CDataRecorder(const CDataRecorder&) = delete;
    CDataRecorder& operator=(const CDataRecorder&) = delete;

    // `header`: the stream's last header, or null when none arrived yet.
    bool Start(const std::string& path, int recordType, const Kavo_Stream_Header* header);
    // One block as PlayApi_InputData received it, already parsed.
    bool Write(int32_t dataType, const uint8_t* data, uint32_t length, const StreamBlock& block);
    bool Stop();
    bool IsRecording() const { return m_raw != nullptr || m_avi.IsOpen(); }
    // The errno of the first write that failed since Start, 0 while every write succeeded. After a
    // failure nothing more is written: the file keeps what it had, and its user stops the recording.
    int Error() const { return m_error; }
    // The bytes of the current file, or of the last one once stopped: its length as it was closed.
    int64_t Bytes() const;

private:
    // Notes a failed write of the file (not a block refused for what it holds).
    void NoteWriteFailure();

    // video: the parsed block of a video frame, whose payload is written outside the SEI unit.
    bool WriteRawBlock(int32_t dataType, const uint8_t* data, uint32_t length, const StreamBlock* video);
    // Writes the pieces of one frame to the raw file, whole or not at all.
    bool WriteWhole(iovec* pieces, int count);

    FILE* m_raw = nullptr;
    avifile::AviWriter m_avi;
    int m_audioCodec = KAVO_CODEC_NONE; // of the AVI audio stream
    bool m_seenKey = false;
    bool m_hevc = false;                 // the raw file's SEI units take the H.265 form
    std::vector<uint8_t> m_pendingSound; // raw file: sound units waiting for the next picture
    bool m_failed = false;
    int m_error = 0;
    bool m_aviFile = false; // the current or last file is the AVI writer's, which counts its bytes
    int64_t m_rawBytes = 0; // of the current or last raw file
    int64_t m_firstMs = 0;
    int64_t m_lastMs = 0;
    uint32_t m_frames = 0; // pictures handed to the file, for the AVI frame rate
    std::vector<int16_t> m_pcm;
};

} // namespace playsdk
