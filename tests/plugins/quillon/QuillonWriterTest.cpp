// The download writers and the A-law expansion, on their own.
#include "ALawDecoder.h"
#include "CAVIConver.h"
#include "CFileNoConvert.h"
#include "QuillonLog.h"

#include "Kavo.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

// Checks the A-law decoder and both download writers directly, with no device and no host API
// between. The plain writer is judged by the size of its file on disk, which shows when its buffer
// goes out. The AVI writer gets a stream that StreamBuilder composes in memory and Feed cuts into
// uneven pieces; after close(), AviReader reads the file back. Both writers take data only between
// open() and close(), and the tests try them on either side of that.
TEST(QuillonALaw, ExpandsByTheG711Table)
{
    EXPECT_EQ(ALawDecoder::Expand(0xD5), 8);
    EXPECT_EQ(ALawDecoder::Expand(0x55), -8);
    EXPECT_EQ(ALawDecoder::Expand(0xAA), 32256);
    EXPECT_EQ(ALawDecoder::Expand(0x2A), -32256);
    EXPECT_EQ(ALawDecoder::Expand(0x80), 5504);
    const uint8_t in[3] = {0xD5, 0x55, 0xAA};
    int16_t out[3] = {};
    int bytes = 0;
    // Decode takes a number of samples but reports bytes: 3 samples of 16 bits make 6.
    EXPECT_EQ(ALawDecoder::Decode(in, out, 3, &bytes), 1);
    EXPECT_EQ(bytes, 6);
    EXPECT_EQ(out[2], 32256);
}

TEST(QuillonPlainWriter, WritesOnlyWhileOpenAndFlushesEveryFortiethWrite)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Neither folder exists yet, so open() has to create them.
    const std::string path = dir.filePath("new/folder/clip.h264").toStdString();
    CFileNoConvert writer;
    // Starts at a value no write would give, so the 0 below proves that a refused write sets it.
    int written = -5;
    EXPECT_EQ(writer.inputData("abc", 3, &written), -1);
    EXPECT_EQ(written, 0);
    ASSERT_EQ(writer.open(path.c_str(), false), 0);
    const QString file = QString::fromStdString(path);
    // Stops one write short of the flush, so everything so far is still buffered.
    for (int i = 1; i < CFileNoConvert::kFlushEvery; ++i)
        ASSERT_EQ(writer.inputData("0123456789", 10, &written), 0);
    EXPECT_EQ(written, 10);
    EXPECT_EQ(QFileInfo(file).size(), 0); // still in the writer's buffer
    // This write completes the count and sends the whole buffer to disk.
    ASSERT_EQ(writer.inputData("0123456789", 10, &written), 0);
    EXPECT_EQ(QFileInfo(file).size(), 10 * CFileNoConvert::kFlushEvery);
    STREAM_FRAME frame{};
    frame.data = "xy";
    frame.length = 2;
    // Two bytes come from the first argument and two from the frame. They stay below the flush
    // count, so close() has to write them out.
    EXPECT_EQ(writer.writeFrame("ab", 2, 0, 0, 0, &frame), 0);
    EXPECT_EQ(writer.close(), 0);
    EXPECT_EQ(QFileInfo(file).size(), 10 * CFileNoConvert::kFlushEvery + 4);
    EXPECT_EQ(writer.inputData("abc", 3, &written), -1);
    EXPECT_EQ(QFileInfo(file).size(), 10 * CFileNoConvert::kFlushEvery + 4);
}

namespace
{

// A stream in the recording-file form, built block by block.
class StreamBuilder
{
public:
    void Header(uint8_t audioCodec, uint32_t sampleRate)
    {
        Kavo_Stream_Header h{};
        h.magic = KAVO_STREAM_HEADER_MAGIC;
        h.headerSize = sizeof h;
        h.videoCodec = KAVO_CODEC_H264;
        h.audioCodec = audioCodec;
        h.width = 64;
        h.height = 48;
        h.frameRate = 10;
        h.sampleRate = sampleRate;
        h.channels = 1;
        h.bitsPerSample = 16;
        h.startMs = 1700000000000;
        Block(KAVO_DATA_STREAM_HEADER, &h, sizeof h, nullptr, 0);
    }
    // The key flag in the frame header is what marks a key frame here; the payload is only a
    // repeated byte that is easy to recognise when read back.
    void Video(bool key, size_t size, uint8_t fill)
    {
        Frame(KAVO_DATA_VIDEO_FRAME, KAVO_CODEC_H264, key, 64, 48, 10, std::vector<uint8_t>(size, fill));
    }
    void Audio(uint8_t codec, const std::vector<uint8_t>& payload)
    {
        // An audio frame reuses the picture fields of the header: width holds the channels, height
        // the bits per sample and rate the sample rate.
        Frame(KAVO_DATA_AUDIO_FRAME, codec, false, 1, 16, 8000, payload);
    }
    std::vector<char> bytes;

private:
    void Frame(int type, uint8_t codec, bool key, uint16_t w, uint16_t h, uint32_t rate,
               const std::vector<uint8_t>& payload)
    {
        Kavo_Frame_Header f{};
        f.magic = KAVO_FRAME_HEADER_MAGIC;
        f.headerSize = sizeof f;
        f.codec = codec;
        f.flags = key ? KAVO_FRAME_FLAG_KEY : 0;
        f.payloadLength = static_cast<uint32_t>(payload.size());
        f.width = w;
        f.height = h;
        f.rate = rate;
        Block(type, &f, sizeof f, payload.data(), payload.size());
    }
    void Block(int type, const void* head, size_t headSize, const void* payload, size_t payloadSize)
    {
        // The length covers the inner header and the payload, but not this block header.
        const Kavo_Block_Header bh{type, static_cast<int32_t>(headSize + payloadSize)};
        const auto* p = reinterpret_cast<const char*>(&bh);
        bytes.insert(bytes.end(), p, p + sizeof bh);
        p = static_cast<const char*>(head);
        bytes.insert(bytes.end(), p, p + headSize);
        p = static_cast<const char*>(payload);
        // Header() passes a null payload of size 0, which must not be used as a range.
        if (payloadSize)
            bytes.insert(bytes.end(), p, p + payloadSize);
    }
};

// Feeds the stream in uneven pieces, as a network delivers it.
void Feed(CAVIConver& writer, const std::vector<char>& bytes)
{
    size_t at = 0;
    // The pieces grow as 7, 22, 67, 202, 607, 822 and so on. Some split a header and others span
    // several blocks, so the writer has to keep unfinished data between calls.
    size_t piece = 7;
    while (at < bytes.size())
    {
        const size_t n = std::min(piece, bytes.size() - at);
        int written = 0;
        // A failed assertion leaves only this function; the calling test goes on.
        ASSERT_EQ(writer.inputData(bytes.data() + at, static_cast<int>(n), &written), 0);
        ASSERT_EQ(written, static_cast<int>(n));
        at += n;
        piece = piece * 3 % 1000 + 1;
    }
}

} // namespace

TEST(QuillonPlainWriter, FullDiskIsReportedWhenTheBufferGoesOut)
{
    if (!QFileInfo::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full on this system";
    CFileNoConvert writer;
    // /dev/full can be opened like any file, but each write to it fails for lack of space.
    ASSERT_EQ(writer.open("/dev/full", false), 0);
    int written = 0;
    int result = 0;
    // The earlier writes only fill the buffer. The last one triggers the flush, so `result` ends
    // up with the outcome of the real write.
    for (int i = 0; i < CFileNoConvert::kFlushEvery; ++i)
        result = writer.inputData("0123456789", 10, &written);
    EXPECT_EQ(result, -2);
    EXPECT_EQ(written, 0);
    writer.close();
}

TEST(QuillonAviWriter, FileStartsWithAKeyFrameAndCarriesExpandedSound)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("made/here/clip.avi").toStdString();
    CAVIConver writer;
    ASSERT_EQ(writer.open(path.c_str(), true), 0);

    StreamBuilder s;
    s.Header(KAVO_CODEC_G711A, 8000);
    s.Video(false, 100, 0x11); // before the first key frame: dropped
    // Sound before the first key frame is dropped too, which is why only two of the three audio
    // blocks are counted.
    s.Audio(KAVO_CODEC_G711A, std::vector<uint8_t>(160, 0xD5));
    s.Video(true, 300, 0x22);
    s.Audio(KAVO_CODEC_G711A, std::vector<uint8_t>(160, 0xD5));
    s.Video(false, 120, 0x33);
    // A block larger than any before must be expanded whole.
    s.Audio(KAVO_CODEC_G711A, std::vector<uint8_t>(4000, 0x55));
    s.Video(false, 130, 0x44);
    Feed(writer, s.bytes);
    EXPECT_EQ(writer.VideoFrames(), 3u);
    EXPECT_EQ(writer.AudioBlocks(), 2u);
    ASSERT_EQ(writer.close(), 0);

    avifile::AviReader reader;
    ASSERT_TRUE(reader.Open(path));
    EXPECT_EQ(reader.Video().width, 64u);
    EXPECT_EQ(reader.Video().height, 48u);
    ASSERT_TRUE(reader.HasAudio());
    EXPECT_EQ(reader.Audio().sampleRate, 8000u);
    EXPECT_EQ(reader.Audio().bitsPerSample, 16);
    std::vector<std::pair<int, uint32_t>> chunks;
    for (const auto& c : reader.Chunks())
        chunks.emplace_back(c.stream, c.size);
    // A-law sound doubles in size as 16-bit samples: 160 bytes become 320 and 4000 become 8000.
    // Video sizes stay as they were, and the order of arrival is kept.
    const std::vector<std::pair<int, uint32_t>> expected{{0, 300}, {1, 320}, {0, 120}, {1, 8000}, {0, 130}};
    EXPECT_EQ(chunks, expected);
    EXPECT_TRUE(reader.Chunks()[0].keyFrame);
    EXPECT_FALSE(reader.Chunks()[2].keyFrame);
    std::vector<uint8_t> data;
    ASSERT_TRUE(reader.ReadChunk(reader.Chunks()[3], data));
    ASSERT_EQ(data.size(), 8000u);
    int16_t last;
    // The last sample shows that the large block was expanded to its end: 0x55 stands for -8.
    memcpy(&last, data.data() + data.size() - 2, 2);
    EXPECT_EQ(last, -8);
    ASSERT_TRUE(reader.ReadChunk(reader.Chunks()[0], data));
    EXPECT_EQ(data, std::vector<uint8_t>(300, 0x22));
}

TEST(QuillonAviWriter, StreamWithoutSoundGetsNoAudioStreamAndClosedWriterTakesNothing)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("v.avi").toStdString();
    CAVIConver writer;
    ASSERT_EQ(writer.open(path.c_str(), true), 0);
    StreamBuilder s;
    // The stream header decides whether there is an audio stream. It names no audio codec, so the
    // audio frame that follows is dropped although it has one.
    s.Header(KAVO_CODEC_NONE, 0);
    s.Video(true, 50, 1);
    s.Audio(KAVO_CODEC_G711A, std::vector<uint8_t>(80, 0xD5));
    Feed(writer, s.bytes);
    EXPECT_EQ(writer.AudioBlocks(), 0u);
    writer.close();
    int written = 5;
    // The same bytes that were accepted before are refused after close(), and the file keeps its
    // single chunk.
    EXPECT_EQ(writer.inputData(s.bytes.data(), static_cast<int>(s.bytes.size()), &written), -1);
    EXPECT_EQ(written, 0);
    avifile::AviReader reader;
    ASSERT_TRUE(reader.Open(path));
    EXPECT_FALSE(reader.HasAudio());
    EXPECT_EQ(reader.Chunks().size(), 1u);
}

Q_LOGGING_CATEGORY(lcQuillon, "vistrel.plugin.quillon")
