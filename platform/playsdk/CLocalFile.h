// A local recording opened for playback: raw stream files (an elementary stream with our block
// headers in SEI units, RawStreamFile.h; or, in the older layout, the "264DV" header or a plugin
// download, both sequences of Kavo blocks) and AVI files. Builds a frame index so that playback can seek,
// step back and report its position.
#pragma once

#include "AviFile.h"
#include "Kavo.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace playsdk
{

class CLocalFile
{
public:
    struct Entry
    {
        int32_t dataType = 0; // Kavo_DataType
        bool keyFrame = false;
        int64_t timeMs = 0; // wall-clock time of the frame (UTC ms)
        uint64_t offset = 0;
        uint32_t size = 0;
        uint32_t aviChunk = 0; // AVI only: chunk number
        // Elementary-stream layout only: the block's bytes kept in the SEI unit (the whole block,
        // or a video frame's header); offset and size then give the access unit in the file.
        std::vector<uint8_t> head;
    };

    CLocalFile() = default;
    ~CLocalFile();
    CLocalFile(const CLocalFile&) = delete;
    CLocalFile& operator=(const CLocalFile&) = delete;

    bool Open(const std::string& path);
    // Every block in file order.
    const std::vector<Entry>& Entries() const { return m_entries; }
    // Entry numbers of the video frames, in order.
    const std::vector<uint32_t>& VideoEntries() const { return m_video; }
    // The block of an entry exactly as a plugin would hand it to PlayApi_InputData.
    bool ReadBlock(uint32_t entry, std::vector<uint8_t>& out);
    int Codec() const { return m_codec; }
    bool HasStreamHeader() const { return m_hasHeader; }
    const Kavo_Stream_Header& StreamHeader() const { return m_header; }

private:
    bool OpenRaw(uint64_t start);
    bool OpenElementary();
    // Adds one block to the index (file order), taking the stream header and codec from it.
    void AddEntry(Entry e, const uint8_t* block, uint32_t length);
    bool OpenAvi(const std::string& path);

    FILE* m_file = nullptr;
    uint64_t m_size = 0;
    bool m_avi = false;
    bool m_elementary = false;
    avifile::AviReader m_aviReader;
    std::vector<Entry> m_entries;
    std::vector<uint32_t> m_video;
    int m_codec = KAVO_CODEC_NONE;
    bool m_hasHeader = false;
    Kavo_Stream_Header m_header{};
    std::vector<uint8_t> m_scratch;
};

} // namespace playsdk
