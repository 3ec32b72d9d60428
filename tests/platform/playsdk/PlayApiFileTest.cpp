#include "FrameSink.h"
#include "PlayApi.h"
#include "RecordInfo.h"
#include "TestStream.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

extern "C"
{
#include <libavcodec/avcodec.h>
}

#include <cmath>
#include <cstring>

namespace
{
constexpr int32_t kLiveBuffer = 7680000;

void Feed(int32_t port, const std::vector<TestBlock>& blocks, size_t from = 0)
{
    for (size_t i = from; i < blocks.size(); ++i)
        PlayApi_InputData(port, blocks[i].bytes.data(), int32_t(blocks[i].bytes.size()), blocks[i].dataType);
}

std::vector<int64_t> VideoTimes(const std::vector<TestBlock>& blocks, size_t from = 0)
{
    std::vector<int64_t> t;
    for (size_t i = from; i < blocks.size(); ++i)
        if (blocks[i].dataType == KAVO_DATA_VIDEO_FRAME)
            t.push_back(blocks[i].wallClockMs);
    return t;
}

// Records `blocks` from block `from` on through a live port into `path`.
bool Record(int32_t port, const std::vector<TestBlock>& blocks, size_t from, const std::string& path,
            int type)
{
    FrameSink sink;
    sink.keepData = false;
    if (!PlayApi_OpenStreamEx(port, kLiveBuffer, PLAYAPI_STREAM_LIVE, &FrameSink::OnFrame, 1, &sink))
        return false;
    bool ok = PlayApi_StartPlay(port, 0);
    Feed(port, std::vector<TestBlock>(blocks.begin(), blocks.begin() + 1)); // the stream header first
    ok = ok && PlayApi_StartDataRecord(port, path.c_str(), type);
    Feed(port, blocks, from);
    ok = ok && PlayApi_StopDataRecord(port);
    PlayApi_StopPlay(port);
    return PlayApi_CloseStream(port) && ok;
}

// The bytes of the port's recording as the play library tells them; -1 when it answers nothing.
int64_t RecordBytes(int32_t port)
{
    return RecordInfo<int64_t>(port, PLAYAPI_INFO_RECORD_BYTES);
}

struct RecordCase
{
    int type;
    const char* name;
    bool audio;
};

class PlayApiRecording : public ::testing::TestWithParam<RecordCase>
{
};

} // namespace

// A recording started in the middle of a group begins at the next key frame; played back frame by
// frame it gives every recorded picture with its original time, then the file end.
TEST_P(PlayApiRecording, RoundTripFrameByFrame)
{
    const RecordCase c = GetParam();
    TestStreamSpec spec;
    spec.frames = 12;
    spec.gop = 4;
    spec.audio = c.audio;
    const auto blocks = MakeTestStream(spec);
    ASSERT_FALSE(blocks.empty());
    // Start recording at picture 2 (not a key frame): pictures 4..11 end up in the file.
    size_t from = 0, pictures = 0;
    for (size_t i = 1; i < blocks.size(); ++i)
        if (blocks[i].dataType == KAVO_DATA_VIDEO_FRAME && pictures++ == 2)
            from = i;
    ASSERT_FALSE(blocks[from].keyFrame);
    QTemporaryDir dir;
    const std::string path = dir.filePath(c.name).toStdString();
    ASSERT_TRUE(Record(30, blocks, from, path, c.type));

    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray head = file.read(5);
    if (c.type == PLAYAPI_RECORD_RAW)
        EXPECT_EQ(head.left(4), QByteArray("\0\0\0\1", 4)) << "an elementary stream from the first byte";
    else
        EXPECT_EQ(head.left(4), QByteArray("RIFF"));

    const std::vector<int64_t> all = VideoTimes(blocks);
    const std::vector<int64_t> expected(all.begin() + 4, all.end());
    FrameSink sink;
    const int32_t port = 31;
    ASSERT_TRUE(PlayApi_OpenFileEx(port, path.c_str(), nullptr, &FrameSink::OnFrame, &sink));
    ASSERT_TRUE(PlayApi_SetFileEndCallBack(port, &FrameSink::OnFileEnd, &sink));
    ASSERT_TRUE(PlayApi_PlayPause(port, 1));
    ASSERT_TRUE(PlayApi_StartPlay(port, 0));
    for (size_t n = 0; n < expected.size(); ++n)
    {
        ASSERT_TRUE(PlayApi_PlayOneByOneForhead(port));
        ASSERT_TRUE(sink.WaitFrames(n + 1)) << "step " << n;
        const auto f = sink.Last();
        EXPECT_EQ(f.width, spec.width);
        EXPECT_EQ(f.height, spec.height);
        EXPECT_EQ(f.timeMs, int32_t(uint32_t(expected[n]))) << "step " << n;
        EXPECT_FLOAT_EQ(PlayApi_GetPlayPos(port), float(n) / float(expected.size() - 1));
    }
    EXPECT_EQ(sink.Count(), expected.size()) << "one picture per step";
    // One more step runs into the end of the file.
    PlayApi_PlayOneByOneForhead(port);
    EXPECT_TRUE(sink.WaitUntil([&] { return sink.fileEnds == 1; }));
    EXPECT_EQ(sink.Count(), expected.size());
    PlayApi_StopPlay(port);
    EXPECT_TRUE(PlayApi_CloseFile(port));
}

// The library tells the bytes of a port's recording from what it wrote, not from the file: while it
// records, what went to the file so far; once stopped, the closed file's length (an AVI file's index
// included), which stands after the file has left its folder; a new recording counts its own.
TEST_P(PlayApiRecording, TellsTheBytesItWroteToTheRecording)
{
    const RecordCase c = GetParam();
    TestStreamSpec spec;
    spec.frames = 40;
    spec.gop = 10;
    spec.audio = c.audio;
    const auto blocks = MakeTestStream(spec);
    ASSERT_GT(blocks.size(), 4u);
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromLatin1(c.name));
    const QString next = dir.filePath(QStringLiteral("next_") + QString::fromLatin1(c.name));
    const int32_t port = 32;
    const auto feed = [&](size_t from, size_t to)
    {
        for (size_t i = from; i < to; ++i)
            PlayApi_InputData(port, blocks[i].bytes.data(), int32_t(blocks[i].bytes.size()),
                              blocks[i].dataType);
    };
    FrameSink sink;
    sink.keepData = false;
    ASSERT_TRUE(PlayApi_OpenStreamEx(port, kLiveBuffer, PLAYAPI_STREAM_LIVE, &FrameSink::OnFrame, 1, &sink));
    const auto close = qScopeGuard(
        [&]
        {
            PlayApi_StopDataRecord(port);
            PlayApi_StopPlay(port);
            PlayApi_CloseStream(port);
        });
    ASSERT_TRUE(PlayApi_StartPlay(port, 0));
    EXPECT_EQ(RecordBytes(port), 0) << "nothing recorded yet";
    feed(0, 1); // the stream header
    ASSERT_TRUE(PlayApi_StartDataRecord(port, path.toUtf8().constData(), c.type));
    const size_t half = blocks.size() / 2;
    feed(1, half);
    const int64_t midway = RecordBytes(port);
    EXPECT_GT(midway, 0);
    feed(half, blocks.size());
    const int64_t beforeStop = RecordBytes(port);
    EXPECT_GT(beforeStop, midway);
    ASSERT_TRUE(PlayApi_StopDataRecord(port));
    const int64_t closed = RecordBytes(port);
    EXPECT_EQ(closed, QFileInfo(path).size());
    EXPECT_GE(closed, beforeStop);
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(RecordBytes(port), closed) << "the library does not look the file up";

    ASSERT_TRUE(PlayApi_StartDataRecord(port, next.toUtf8().constData(), c.type));
    EXPECT_LT(RecordBytes(port), midway) << "a new recording counts from its start";
    feed(1, half);
    ASSERT_TRUE(PlayApi_StopDataRecord(port));
    EXPECT_EQ(RecordBytes(port), QFileInfo(next).size());

    int32_t small = 0;
    int32_t returned = 0;
    EXPECT_FALSE(PlayApi_QueryInfo(port, PLAYAPI_INFO_RECORD_BYTES, &small, int32_t(sizeof small), &returned))
        << "a buffer too small for the answer";
    EXPECT_EQ(RecordBytes(77), -1) << "no such port";
}

INSTANTIATE_TEST_SUITE_P(
    Types, PlayApiRecording,
    ::testing::Values(RecordCase{PLAYAPI_RECORD_RAW, "01_Gate_1_20240105_093015.h264", false},
                      RecordCase{PLAYAPI_RECORD_AVI, "01_Gate_1_20240105_093015.avi", false},
                      RecordCase{PLAYAPI_RECORD_RAW, "with_sound.h264", true},
                      RecordCase{PLAYAPI_RECORD_AVI, "with_sound.avi", true}),
    [](const auto& info) { return std::to_string(info.index); });

class PlayApiFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestStreamSpec spec;
        spec.frames = 20;
        spec.gop = 5;
        m_blocks = MakeTestStream(spec);
        ASSERT_FALSE(m_blocks.empty());
        m_times = VideoTimes(m_blocks);
        m_path = m_dir.filePath("clip.h264").toStdString();
        ASSERT_TRUE(Record(40, m_blocks, 1, m_path, PLAYAPI_RECORD_RAW));
    }
    void TearDown() override
    {
        PlayApi_StopPlay(kPort);
        PlayApi_CloseFile(kPort);
    }
    void OpenPaused()
    {
        ASSERT_TRUE(PlayApi_OpenFileEx(kPort, m_path.c_str(), nullptr, &FrameSink::OnFrame, &m_sink));
        ASSERT_TRUE(PlayApi_SetFileEndCallBack(kPort, &FrameSink::OnFileEnd, &m_sink));
        ASSERT_TRUE(PlayApi_PlayPause(kPort, 1));
        ASSERT_TRUE(PlayApi_StartPlay(kPort, 0));
    }
    int32_t Time(size_t n) const { return int32_t(uint32_t(m_times[n])); }

    static constexpr int32_t kPort = 41;
    QTemporaryDir m_dir;
    std::vector<TestBlock> m_blocks;
    std::vector<int64_t> m_times;
    std::string m_path;
    FrameSink m_sink;
};

// Position jumps show the picture at the position (decoded from the key frame before it), steps
// back show the picture before, and all of it while paused.
TEST_F(PlayApiFile, PositionAndStepBackWhilePaused)
{
    OpenPaused();
    EXPECT_FLOAT_EQ(PlayApi_GetPlayPos(kPort), 0.0f);
    ASSERT_TRUE(PlayApi_SetPlayPos(kPort, 0.5f)); // picture round(0.5 * 19) = 10, a key frame
    ASSERT_TRUE(m_sink.WaitFrames(1));
    EXPECT_EQ(m_sink.Last().timeMs, Time(10));
    ASSERT_TRUE(PlayApi_SetPlayPos(kPort, 13.0f / 19.0f)); // picture 13: decoded from key frame 10
    ASSERT_TRUE(m_sink.WaitFrames(2));
    EXPECT_EQ(m_sink.Last().timeMs, Time(13));
    EXPECT_FLOAT_EQ(PlayApi_GetPlayPos(kPort), 13.0f / 19.0f);
    ASSERT_TRUE(PlayApi_PlayOneByOneBack(kPort));
    ASSERT_TRUE(m_sink.WaitFrames(3));
    EXPECT_EQ(m_sink.Last().timeMs, Time(12));
    ASSERT_TRUE(PlayApi_SetPlayPos(kPort, 1.0f));
    ASSERT_TRUE(m_sink.WaitFrames(4));
    EXPECT_EQ(m_sink.Last().timeMs, Time(19));
    EXPECT_FLOAT_EQ(PlayApi_GetPlayPos(kPort), 1.0f);
    EXPECT_EQ(m_sink.Count(), 4u) << "paused: only the requested pictures";
    EXPECT_FALSE(PlayApi_SetPlayPos(kPort, 1.5f));
    EXPECT_FALSE(PlayApi_SetPlayPos(kPort, std::nanf("")));
}

// Playing at the fastest speed runs through the whole file and reports its end once; the last
// picture shown is the file's last.
TEST_F(PlayApiFile, PlaysToTheEndAndReportsIt)
{
    m_sink.keepData = false;
    OpenPaused();
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(PlayApi_PlayFast(kPort)); // beyond the fastest step stays at the fastest
    ASSERT_TRUE(PlayApi_PlayPause(kPort, 0));
    ASSERT_TRUE(m_sink.WaitUntil([&] { return m_sink.fileEnds == 1; }));
    EXPECT_EQ(m_sink.Count(), m_times.size());
    EXPECT_EQ(m_sink.Last().timeMs, Time(m_times.size() - 1));
    EXPECT_FLOAT_EQ(PlayApi_GetPlayPos(kPort), 1.0f);
    EXPECT_FALSE(PlayApi_PlayOneByOneForhead(kPort)) << "nothing after the end";
    // A jump back after the end plays again.
    ASSERT_TRUE(PlayApi_SetPlayPos(kPort, 0.0f));
    ASSERT_TRUE(m_sink.WaitUntil([&] { return m_sink.fileEnds == 2; }));
    EXPECT_EQ(m_sink.Count(), 2 * m_times.size());
    EXPECT_TRUE(PlayApi_PlaySlow(kPort));
}

// A paused file repaints its last picture on request, and the clip of a file that plays can be
// recorded again.
TEST_F(PlayApiFile, RefreshAndClipRecordingOfAFile)
{
    OpenPaused();
    EXPECT_FALSE(PlayApi_RefreshPlay(kPort)) << "no picture yet";
    ASSERT_TRUE(PlayApi_PlayOneByOneForhead(kPort));
    ASSERT_TRUE(m_sink.WaitFrames(1));
    ASSERT_TRUE(PlayApi_RefreshPlay(kPort));
    ASSERT_TRUE(m_sink.WaitFrames(2));
    EXPECT_EQ(m_sink.frames[1].data, m_sink.frames[0].data);

    const std::string clip = m_dir.filePath("clip2.avi").toStdString();
    ASSERT_TRUE(PlayApi_SetPlayPos(kPort, 0.0f));
    ASSERT_TRUE(m_sink.WaitFrames(3));
    ASSERT_TRUE(PlayApi_StartDataRecord(kPort, clip.c_str(), PLAYAPI_RECORD_AVI));
    for (int i = 0; i < 4; ++i)
        PlayApi_PlayFast(kPort);
    ASSERT_TRUE(PlayApi_PlayPause(kPort, 0));
    ASSERT_TRUE(m_sink.WaitUntil([&] { return m_sink.fileEnds == 1; }));
    ASSERT_TRUE(PlayApi_StopDataRecord(kPort));

    FrameSink again;
    again.keepData = false;
    ASSERT_TRUE(PlayApi_OpenFileEx(42, clip.c_str(), nullptr, &FrameSink::OnFrame, &again));
    ASSERT_TRUE(PlayApi_SetFileEndCallBack(42, &FrameSink::OnFileEnd, &again));
    for (int i = 0; i < 4; ++i)
        PlayApi_PlayFast(42);
    ASSERT_TRUE(PlayApi_StartPlay(42, 0));
    ASSERT_TRUE(again.WaitUntil([&] { return again.fileEnds == 1; }));
    // The clip starts at the first key frame after the recording started (picture 5).
    EXPECT_EQ(again.Count(), m_times.size() - 5);
    PlayApi_StopPlay(42);
    PlayApi_CloseFile(42);
}

// A clip started between two key pictures and stopped before the next holds its header alone: the
// bytes the library reports do not move past what the file held as the recording began.
TEST_F(PlayApiFile, ClipStoppedBeforeTheNextKeyPictureHoldsOnlyItsHeader)
{
    OpenPaused();
    int64_t began = -1;
    for (size_t shown = 1; shown <= 5; ++shown) // pictures 3 and 4 recorded; the next key picture is 5
    {
        if (shown == 4)
        {
            const std::string clip = m_dir.filePath("short.h264").toStdString();
            ASSERT_TRUE(PlayApi_StartDataRecord(kPort, clip.c_str(), PLAYAPI_RECORD_RAW));
            began = RecordInfo<int64_t>(kPort, PLAYAPI_INFO_RECORD_BYTES);
        }
        ASSERT_TRUE(PlayApi_PlayOneByOneForhead(kPort));
        ASSERT_TRUE(m_sink.WaitFrames(shown));
    }
    EXPECT_EQ(RecordInfo<int64_t>(kPort, PLAYAPI_INFO_RECORD_BYTES), began);
    ASSERT_TRUE(PlayApi_StopDataRecord(kPort));
    EXPECT_GT(began, 0);
    EXPECT_EQ(RecordInfo<int64_t>(kPort, PLAYAPI_INFO_RECORD_BYTES), began);
}

// Files are refused whole when their path would not fit the host's path buffers, and a recording
// that cannot be created reports it.
TEST_F(PlayApiFile, RefusesPathsItCannotUse)
{
    const std::string longPath = m_dir.path().toStdString() + "/" + std::string(260, 'b') + ".h264";
    EXPECT_FALSE(PlayApi_OpenFileEx(kPort, longPath.c_str(), nullptr, nullptr, nullptr));
    const int32_t live = 43;
    ASSERT_TRUE(PlayApi_OpenStreamEx(live, kLiveBuffer, PLAYAPI_STREAM_LIVE, nullptr, 1, nullptr));
    EXPECT_FALSE(PlayApi_StartDataRecord(live, longPath.c_str(), PLAYAPI_RECORD_RAW));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(longPath.substr(0, 255))));
    const std::string missingFolder = m_dir.filePath("no/such/folder/clip").toStdString();
    EXPECT_FALSE(PlayApi_StartDataRecord(live, (missingFolder + ".h264").c_str(), PLAYAPI_RECORD_RAW));
    EXPECT_FALSE(PlayApi_StartDataRecord(live, (missingFolder + ".avi").c_str(), PLAYAPI_RECORD_AVI));
    EXPECT_FALSE(PlayApi_StopDataRecord(live)) << "nothing was recording";
    PlayApi_CloseStream(live);
}

namespace
{
// Decodes a whole file the way other players read an H.264 elementary stream: libavcodec's parser
// splits it into access units, its decoder decodes them. Returns the pictures decoded.
int DecodeWithLibavcodec(const QByteArray& bytes, int* errors)
{
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecParserContext* parser = av_parser_init(AV_CODEC_ID_H264);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int pictures = 0;
    *errors = 0;
    if (!codec || !parser || !ctx || !packet || !frame || avcodec_open2(ctx, codec, nullptr) < 0)
    {
        *errors = -1;
    }
    else
    {
        auto drain = [&]
        {
            while (avcodec_receive_frame(ctx, frame) == 0)
                ++pictures;
        };
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
        int left = int(bytes.size());
        // A null input at the end flushes the parser's last access unit.
        for (bool flushing = false;;)
        {
            uint8_t* out = nullptr;
            int outSize = 0;
            const int used = av_parser_parse2(parser, ctx, &out, &outSize, flushing ? nullptr : data,
                                              flushing ? 0 : left, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
            if (!flushing)
            {
                data += used;
                left -= used;
            }
            if (outSize > 0)
            {
                packet->data = out;
                packet->size = outSize;
                if (avcodec_send_packet(ctx, packet) < 0)
                    ++*errors;
                drain();
            }
            if (flushing && outSize == 0)
                break;
            if (left == 0)
                flushing = true;
        }
        avcodec_send_packet(ctx, nullptr);
        drain();
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
    if (parser)
        av_parser_close(parser);
    return pictures;
}
// The file is nothing but NAL units from its first byte on, each of a type the standard defines
// for a stream (1 to 12): the types of those that are not, and -1 when the file does not start with
// a start code.
QList<int> NalTypesOutsideTheStandard(const QByteArray& bytes)
{
    QList<int> bad;
    if (!bytes.startsWith(QByteArray("\0\0\1", 3)) && !bytes.startsWith(QByteArray("\0\0\0\1", 4)))
        bad.append(-1);
    for (qsizetype at = bytes.indexOf(QByteArray("\0\0\1", 3)); at >= 0;
         at = bytes.indexOf(QByteArray("\0\0\1", 3), at + 3))
    {
        const int header = at + 3 < bytes.size() ? uint8_t(bytes[at + 3]) : 0x80;
        const int type = header & 0x1F;
        if ((header & 0x80) != 0 || type < 1 || type > 12)
            bad.append(type);
    }
    return bad;
}
} // namespace

// A ".h264" recording is read whole by a standard H.264 parser and decoder, sound and all, however
// the block headers' bytes fall: every recorded picture decodes and nothing is an error.
TEST(PlayApiRecordingFile, DecodesWholeWithAStandardParser)
{
    for (int64_t startMs : {int64_t(1704443415000), int64_t(0x0100000001), int64_t(0x010001)})
    {
        TestStreamSpec spec;
        spec.frames = 30;
        spec.gop = 10;
        spec.audio = true;
        spec.startMs = startMs; // times whose low bytes are 1 or 0 next to the frame numbers
        const auto blocks = MakeTestStream(spec);
        ASSERT_FALSE(blocks.empty());
        QTemporaryDir dir;
        const std::string path = dir.filePath("clip.h264").toStdString();
        ASSERT_TRUE(Record(45, blocks, 1, path, PLAYAPI_RECORD_RAW));
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_EQ(NalTypesOutsideTheStandard(bytes), QList<int>()) << "start " << startMs;
        int errors = 0;
        EXPECT_EQ(DecodeWithLibavcodec(bytes, &errors), spec.frames) << "start " << startMs;
        EXPECT_EQ(errors, 0);
    }
}

// A recording made before the elementary-stream layout ("264DV" header, then the blocks) still plays.
TEST(PlayApiRecordingFile, OlderLayoutStillPlays)
{
    TestStreamSpec spec;
    spec.frames = 8;
    const auto blocks = MakeTestStream(spec);
    ASSERT_FALSE(blocks.empty());
    QTemporaryDir dir;
    const QString path = dir.filePath("old.h264");
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    QByteArray head(PLAYAPI_RAW_HEADER_SIZE, '\0');
    std::memcpy(head.data(), "264DV", 5);
    const uint32_t version = 1;
    const uint32_t headerSize = uint32_t(blocks[0].bytes.size());
    std::memcpy(head.data() + 8, &version, 4);
    std::memcpy(head.data() + 12, &headerSize, 4);
    std::memcpy(head.data() + 16, blocks[0].bytes.data(), headerSize);
    out.write(head);
    for (const auto& b : blocks)
    {
        const Kavo_Block_Header bh{b.dataType, int32_t(b.bytes.size())};
        out.write(reinterpret_cast<const char*>(&bh), sizeof bh);
        out.write(reinterpret_cast<const char*>(b.bytes.data()), qint64(b.bytes.size()));
    }
    out.close();
    FrameSink sink;
    sink.keepData = false;
    const int32_t port = 46;
    ASSERT_TRUE(PlayApi_OpenFileEx(port, path.toUtf8().constData(), nullptr, &FrameSink::OnFrame, &sink));
    ASSERT_TRUE(PlayApi_SetFileEndCallBack(port, &FrameSink::OnFileEnd, &sink));
    for (int i = 0; i < 4; ++i)
        PlayApi_PlayFast(port);
    ASSERT_TRUE(PlayApi_StartPlay(port, 0));
    ASSERT_TRUE(sink.WaitUntil([&] { return sink.fileEnds == 1; }));
    EXPECT_EQ(sink.Count(), 8u);
    PlayApi_StopPlay(port);
    EXPECT_TRUE(PlayApi_CloseFile(port));
}

// A stream a plugin saved as it came (blocks without the "264DV" header) and without frame times
// still plays to its end, paced by the frame rate.
TEST(PlayApiDownload, PlaysPluginFileWithoutTimes)
{
    TestStreamSpec spec;
    spec.frames = 10;
    spec.startMs = 0;
    auto blocks = MakeTestStream(spec);
    ASSERT_FALSE(blocks.empty());
    QTemporaryDir dir;
    const QString path = dir.filePath("05_Gate_1_20240105_093015.h264");
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    for (auto& b : blocks)
    {
        if (b.dataType == KAVO_DATA_VIDEO_FRAME)
        {
            Kavo_Frame_Header h;
            std::memcpy(&h, b.bytes.data(), sizeof h);
            h.wallClockMs = 0;
            std::memcpy(b.bytes.data(), &h, sizeof h);
        }
        const Kavo_Block_Header bh{b.dataType, int32_t(b.bytes.size())};
        out.write(reinterpret_cast<const char*>(&bh), sizeof bh);
        out.write(reinterpret_cast<const char*>(b.bytes.data()), qint64(b.bytes.size()));
    }
    out.close();

    FrameSink sink;
    sink.keepData = false;
    const int32_t port = 44;
    ASSERT_TRUE(PlayApi_OpenFileEx(port, path.toUtf8().constData(), nullptr, &FrameSink::OnFrame, &sink));
    ASSERT_TRUE(PlayApi_SetFileEndCallBack(port, &FrameSink::OnFileEnd, &sink));
    for (int i = 0; i < 4; ++i)
        PlayApi_PlayFast(port);
    ASSERT_TRUE(PlayApi_StartPlay(port, 0));
    ASSERT_TRUE(sink.WaitUntil([&] { return sink.fileEnds == 1; }));
    EXPECT_EQ(sink.Count(), 10u);
    EXPECT_EQ(sink.Last().timeMs, 9 * 1000 / spec.fps);
    PlayApi_StopPlay(port);
    EXPECT_TRUE(PlayApi_CloseFile(port));
}
