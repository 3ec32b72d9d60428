#include "AviFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
