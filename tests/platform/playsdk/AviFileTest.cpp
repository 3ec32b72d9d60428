#include "AviFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

extern "C"
{
#include <libavformat/avformat.h>
}

using namespace avifile;

namespace
{
std::vector<uint8_t> Bytes(size_t n, uint8_t seed)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(seed + i * 7);
    return v;
}

struct Written
{
    std::vector<std::vector<uint8_t>> chunks;
    std::vector<int> streams;
    std::vector<bool> keys;
};

Written WriteSample(const std::string& path, bool close)
{
    AviWriter w;
    AviVideoFormat v;
    v.width = 352;
    v.height = 288;
    v.framesPerSecond = 25;
    AviAudioFormat a;
    a.sampleRate = 8000;
    Written out;
    EXPECT_TRUE(w.Open(path, v, a, 1704443415000));
    for (int i = 0; i < 7; ++i)
    {
        // Odd sizes check the pad byte after a chunk.
        out.chunks.push_back(Bytes(size_t(101 + i * 10), uint8_t(i)));
        out.streams.push_back(0);
        out.keys.push_back(i % 3 == 0);
        EXPECT_TRUE(w.WriteVideo(out.chunks.back().data(), uint32_t(out.chunks.back().size()), i % 3 == 0));
        out.chunks.push_back(Bytes(320, uint8_t(100 + i)));
        out.streams.push_back(1);
        out.keys.push_back(true);
        EXPECT_TRUE(w.WriteAudio(out.chunks.back().data(), 320));
    }
    if (close)
        EXPECT_TRUE(w.Close());
    else
        std::fflush(nullptr);
    return out;
}
} // namespace

// What the writer stores, the reader gives back: formats, start time, every chunk with its stream,
// bytes and key flag.
TEST(AviFile, WriterAndReaderRoundTrip)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("a.avi").toStdString();
    const Written w = WriteSample(path, true);
    AviReader r;
    ASSERT_TRUE(r.Open(path));
    EXPECT_EQ(std::string(r.Video().fourcc, 4), "H264");
    EXPECT_EQ(r.Video().width, 352u);
    EXPECT_EQ(r.Video().height, 288u);
    EXPECT_EQ(r.Video().framesPerSecond, 25u);
    ASSERT_TRUE(r.HasAudio());
    EXPECT_EQ(r.Audio().sampleRate, 8000u);
    EXPECT_EQ(r.Audio().bitsPerSample, 16);
    EXPECT_EQ(r.StartMs(), 1704443415000);
    ASSERT_EQ(r.Chunks().size(), w.chunks.size());
    std::vector<uint8_t> data;
    for (size_t i = 0; i < w.chunks.size(); ++i)
    {
        EXPECT_EQ(r.Chunks()[i].stream, w.streams[i]) << i;
        EXPECT_EQ(r.Chunks()[i].keyFrame, bool(w.keys[i])) << i;
        ASSERT_TRUE(r.ReadChunk(r.Chunks()[i], data));
        EXPECT_EQ(data, w.chunks[i]) << i;
    }
    // The RIFF size covers the whole file.
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray head = f.read(8);
    const uint32_t riff =
        uint8_t(head[4]) | uint8_t(head[5]) << 8 | uint8_t(head[6]) << 16 | uint32_t(uint8_t(head[7])) << 24;
    EXPECT_EQ(riff + 8, uint32_t(f.size()));
}

// A recording that was never closed (no index, header counts zero) is still read chunk by chunk.
TEST(AviFile, ReadsFileWithoutIndex)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("cut.avi").toStdString();
    Written w;
    {
        // Copy the file while the writer still has it open, as a crash would leave it.
        w = WriteSample(path, false);
        ASSERT_TRUE(QFile::copy(QString::fromStdString(path), dir.filePath("copy.avi")));
    }
    AviReader r;
    ASSERT_TRUE(r.Open(dir.filePath("copy.avi").toStdString()));
    ASSERT_EQ(r.Chunks().size(), w.chunks.size());
    std::vector<uint8_t> data;
    ASSERT_TRUE(r.ReadChunk(r.Chunks().back(), data));
    EXPECT_EQ(data, w.chunks.back());
}

namespace
{
uint32_t Le32(const QByteArray& b, qsizetype at)
{
    return uint8_t(b[at]) | uint8_t(b[at + 1]) << 8 | uint8_t(b[at + 2]) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

// Video packets another program reads from the file through its index (libavformat's AVI reader).
int PacketsReadByLibavformat(const std::string& path, int64_t* frameCount)
{
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0)
        return -1;
    int packets = -1;
    // Only the container is read: the sample chunks are not real pictures.
    if (fmt->nb_streams > 0)
    {
        *frameCount = fmt->streams[0]->nb_frames;
        packets = 0;
        AVPacket* pkt = av_packet_alloc();
        while (av_read_frame(fmt, pkt) >= 0)
        {
            packets += pkt->stream_index == 0;
            av_packet_unref(pkt);
        }
        av_packet_free(&pkt);
    }
    avformat_close_input(&fmt);
    return packets;
}
} // namespace

// A recording killed while it runs keeps an index and headers that count what it indexed: at most
// the last two seconds are lost. The start time is a date text other programs show.
TEST(AviFile, KilledRecordingKeepsItsIndexAndCounts)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("killed.avi").toStdString();
    AviWriter w;
    AviVideoFormat v;
    v.width = 64;
    v.height = 48;
    v.framesPerSecond = 25;
    AviAudioFormat a;
    a.sampleRate = 8000;
    ASSERT_TRUE(w.Open(path, v, a, 1704443415000));
    for (int i = 0; i < 120; ++i)
    {
        const auto frame = Bytes(size_t(60 + i % 7), uint8_t(i));
        ASSERT_TRUE(w.WriteVideo(frame.data(), uint32_t(frame.size()), i % 25 == 0));
        const auto sound = Bytes(320, uint8_t(i));
        ASSERT_TRUE(w.WriteAudio(sound.data(), 320));
    }
    std::fflush(nullptr);
    const QString copy = dir.filePath("copy.avi"); // the file as the kill left it
    ASSERT_TRUE(QFile::copy(QString::fromStdString(path), copy));

    QFile f(copy);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_EQ(Le32(bytes, 48), 100u) << "avih total frames at the last checkpoint";
    EXPECT_LE(Le32(bytes, 4) + 8, uint32_t(bytes.size()));
    const qsizetype idit = bytes.indexOf("IDIT");
    ASSERT_GT(idit, 0);
    const QByteArray date = bytes.mid(idit + 8, 32);
    EXPECT_TRUE(date.contains("2024")) << date.constData();
    EXPECT_FALSE(date.contains("1704443415000"));

    int64_t frames = 0;
    // Another reader finds at least everything indexed (it may read on past the last checkpoint).
    const int packets = PacketsReadByLibavformat(copy.toStdString(), &frames);
    EXPECT_GE(packets, 100);
    EXPECT_LE(packets, 120);
    EXPECT_EQ(frames, 100);
    AviReader r;
    ASSERT_TRUE(r.Open(copy.toStdString()));
    EXPECT_EQ(r.StartMs(), 1704443415000);
    size_t video = 0;
    for (const AviChunk& c : r.Chunks())
        video += c.stream == 0;
    EXPECT_EQ(video, 100u);

    // Closed, the file holds everything, for both readers.
    ASSERT_TRUE(w.Close());
    EXPECT_EQ(PacketsReadByLibavformat(path, &frames), 120);
    ASSERT_TRUE(r.Open(path));
    EXPECT_EQ(r.Chunks().size(), 240u);
}

// Files that are not AVI, or are damaged in their headers, are refused without reading past them.
TEST(AviFile, RefusesDamagedFiles)
{
    QTemporaryDir dir;
    const std::string good = dir.filePath("good.avi").toStdString();
    WriteSample(good, true);
    QFile f(QString::fromStdString(good));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    struct Case
    {
        const char* name;
        QByteArray data;
    };
    QByteArray badList = bytes;
    badList[16] = char(0xFF); // "hdrl" list size far past the end
    badList[17] = char(0xFF);
    badList[18] = char(0xFF);
    const Case cases[] = {{"empty", QByteArray()},
                          {"text", QByteArray(200, 'x')},
                          {"riff-only", bytes.left(12)},
                          {"headers-cut", bytes.left(100)},
                          {"list-too-long", badList}};
    for (const Case& c : cases)
    {
        const QString path = dir.filePath(QString("%1.avi").arg(c.name));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(c.data);
        out.close();
        AviReader r;
        EXPECT_FALSE(r.Open(path.toStdString())) << c.name;
        EXPECT_TRUE(r.Chunks().empty()) << c.name;
    }
}
