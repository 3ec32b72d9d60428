#include "FrameSink.h"
#include "PlayApi.h"
#include "TestStream.h"

#include <QAudioDevice>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMediaDevices>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <thread>

namespace
{
constexpr int32_t kLiveBuffer = 7680000;

void Feed(int32_t port, const std::vector<TestBlock>& blocks, size_t from = 0, size_t to = SIZE_MAX)
{
    for (size_t i = from; i < blocks.size() && i < to; ++i)
        PlayApi_InputData(port, blocks[i].bytes.data(), int32_t(blocks[i].bytes.size()), blocks[i].dataType);
}

size_t VideoCount(const std::vector<TestBlock>& blocks)
{
    size_t n = 0;
    for (const auto& b : blocks)
        n += b.dataType == KAVO_DATA_VIDEO_FRAME;
    return n;
}

// Mean absolute difference between a decoded luma plane and the pattern of picture n.
double LumaError(const FrameSink::Frame& f, int n)
{
    double sum = 0;
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x)
            sum += std::abs(int(f.data[size_t(y) * f.width + x]) - int(PatternLuma(n, x, y)));
    return sum / (double(f.width) * f.height);
}

class PlayApiPorts : public ::testing::Test
{
protected:
    void TearDown() override
    {
        for (int32_t p : m_used)
        {
            PlayApi_StopPlay(p);
            PlayApi_CloseStream(p);
            PlayApi_CloseFile(p);
        }
    }
    int32_t Use(int32_t port)
    {
        m_used.push_back(port);
        return port;
    }
    std::vector<int32_t> m_used;
};

struct DecodeCase
{
    int codec;
    int width;
    int height;
};

class PlayApiDecode : public PlayApiPorts, public ::testing::WithParamInterface<DecodeCase>
{
};

} // namespace

// Every picture comes back as packed I420 of the stream's size, with the pattern it was made from:
// a padded row or a wrong plane order would show as a large error.
TEST_P(PlayApiDecode, DecodesEveryPictureToPackedI420)
{
    const DecodeCase c = GetParam();
    if (!EncoderAvailable(c.codec))
        GTEST_SKIP() << "no encoder for this codec in this FFmpeg build";
    TestStreamSpec spec;
    spec.codec = c.codec;
    spec.width = c.width;
    spec.height = c.height;
    spec.frames = 8;
    const auto blocks = MakeTestStream(spec);
    ASSERT_EQ(VideoCount(blocks), 8u);

    FrameSink sink;
    const int32_t port = Use(3);
    ASSERT_TRUE(PlayApi_OpenStreamEx(port, kLiveBuffer, PLAYAPI_STREAM_LIVE, &FrameSink::OnFrame, 1, &sink));
    ASSERT_TRUE(PlayApi_StartPlay(port, 0));
    Feed(port, blocks);
    ASSERT_TRUE(sink.WaitFrames(8));
    std::lock_guard<std::mutex> lk(sink.mutex);
    for (size_t n = 0; n < sink.frames.size(); ++n)
    {
        const auto& f = sink.frames[n];
        EXPECT_EQ(f.port, port);
        EXPECT_EQ(f.width, c.width);
        EXPECT_EQ(f.height, c.height);
        EXPECT_EQ(f.size, c.width * c.height * 3 / 2);
        EXPECT_EQ(f.type, PLAYAPI_FRAME_I420);
        EXPECT_LT(LumaError(f, int(n)), 6.0) << "picture " << n;
        // Neutral chroma: both chroma planes sit right after the luma, unpadded.
        const uint8_t* u = f.data.data() + size_t(f.width) * f.height;
        EXPECT_NEAR(u[0], 128, 4);
        EXPECT_NEAR(u[size_t(f.width) * f.height / 2 - 1], 128, 4);
    }
    EXPECT_EQ(PlayApi_GetDecodedFrameCount(port), 8);
    EXPECT_EQ(PlayApi_GetDroppedFrameCount(port), 0);
}

INSTANTIATE_TEST_SUITE_P(Codecs, PlayApiDecode,
                         ::testing::Values(DecodeCase{KAVO_CODEC_H264, 176, 144},
                                           DecodeCase{KAVO_CODEC_H264, 352, 288},
                                           DecodeCase{KAVO_CODEC_H264, 200, 120},
                                           DecodeCase{KAVO_CODEC_H265, 192, 128},
                                           DecodeCase{KAVO_CODEC_MPEG4, 176, 144}));

// Two ports decode at once; each callback carries its own port and user value.
TEST_F(PlayApiPorts, EachPortCallsBackWithItsOwnPortAndUser)
{
    TestStreamSpec spec;
    spec.frames = 6;
    const auto blocks = MakeTestStream(spec);
    ASSERT_FALSE(blocks.empty());
    FrameSink a, b;
    const int32_t pa = Use(10), pb = Use(11);
    ASSERT_TRUE(PlayApi_OpenStreamEx(pa, kLiveBuffer, PLAYAPI_STREAM_LIVE, &FrameSink::OnFrame, 1, &a));
    ASSERT_TRUE(PlayApi_OpenStreamEx(pb, kLiveBuffer, PLAYAPI_STREAM_LIVE, &FrameSink::OnFrame, 1, &b));
    ASSERT_TRUE(PlayApi_StartPlay(pa, 0));
    ASSERT_TRUE(PlayApi_StartPlay(pb, 0));
    std::thread ta([&] { Feed(pa, blocks); });
    std::thread tb([&] { Feed(pb, blocks, 0, 4); }); // header + 3 pictures
    ta.join();
    tb.join();
    ASSERT_TRUE(a.WaitFrames(6));
    ASSERT_TRUE(b.WaitFrames(3));
    for (const auto& f : a.frames)
        EXPECT_EQ(f.port, pa);
    for (const auto& f : b.frames)
        EXPECT_EQ(f.port, pb);
    EXPECT_EQ(PlayApi_GetDecodedFrameCount(pb), 3);
}

// A full buffer drops the picture and every following one up to the next key frame, even once the
// buffer has room again, and counts each; the key frame and what follows it decode again.
TEST_F(PlayApiPorts, FullBufferDropsUpToNextKeyFrameAndCounts)
{
    TestStreamSpec spec;
    spec.frames = 15;
    spec.gop = 5;
    const auto blocks = MakeTestStream(spec);
    ASSERT_EQ(VideoCount(blocks), 15u);
    ASSERT_TRUE(blocks[1].keyFrame && blocks[6].keyFrame && blocks[11].keyFrame);
    ASSERT_FALSE(blocks[2].keyFrame);

    // Room for the payloads of the key frame and the picture after it, and no decoding yet: the
    // buffer only fills.
    auto payload = [&](size_t i) { return int32_t(blocks[i].bytes.size() - sizeof(Kavo_Frame_Header)); };
    FrameSink sink;
    const int32_t port = Use(12);
    ASSERT_TRUE(PlayApi_OpenStreamEx(port, payload(1) + payload(2), PLAYAPI_STREAM_LIVE, &FrameSink::OnFrame,
                                     1, &sink));
    auto input = [&](size_t i)
    {
        return PlayApi_InputData(port, blocks[i].bytes.data(), int32_t(blocks[i].bytes.size()),
                                 blocks[i].dataType);
    };
    EXPECT_TRUE(input(0));
    size_t firstRefused = 1;
    while (firstRefused < 6 && input(firstRefused))
        ++firstRefused;
    ASSERT_EQ(firstRefused, 3u);
    EXPECT_EQ(PlayApi_GetDroppedFrameCount(port), 1);

    // Decoding empties the buffer, yet the rest of this group is still dropped.
    ASSERT_TRUE(PlayApi_StartPlay(port, 0));
    ASSERT_TRUE(sink.WaitFrames(2));
    ASSERT_TRUE(sink.WaitUntil([&] { return PlayApi_GetSourceBufferRemain(port) == 0; }));
    EXPECT_FALSE(input(4));
    EXPECT_FALSE(input(5));
    EXPECT_EQ(PlayApi_GetDroppedFrameCount(port), 3);
    // The next key frame is taken, and the pictures after it.
    for (size_t k = 6; k < 9; ++k)
        EXPECT_TRUE(input(k)) << "block " << k;
    ASSERT_TRUE(sink.WaitFrames(5));
    EXPECT_EQ(PlayApi_GetDecodedFrameCount(port), 5);
    EXPECT_EQ(PlayApi_GetDroppedFrameCount(port), 3);
}

// Snapshots of the picture shown last, in both formats, readable at the stream's size.
TEST_F(PlayApiPorts, CatchPicWritesReadableJpegAndBmp)
{
    TestStreamSpec spec;
    spec.width = 320;
    spec.height = 240;
    spec.frames = 3;
    const auto blocks = MakeTestStream(spec);
    FrameSink sink;
    const int32_t port = Use(13);
    ASSERT_TRUE(PlayApi_OpenStreamEx(port, kLiveBuffer, PLAYAPI_STREAM_LIVE, &FrameSink::OnFrame, 1, &sink));
    QTemporaryDir dir;
    const std::string early = dir.filePath("early.jpg").toStdString();
    EXPECT_FALSE(PlayApi_CatchPic(port, early.c_str(), PLAYAPI_PICTURE_JPEG)) << "no picture yet";
    ASSERT_TRUE(PlayApi_StartPlay(port, 0));
    Feed(port, blocks);
    ASSERT_TRUE(sink.WaitFrames(3));

    struct Case
    {
        const char* name;
        int type;
        const char* format;
    };
    for (const Case& c :
         {Case{"shot.jpg", PLAYAPI_PICTURE_JPEG, "JPEG"}, Case{"shot.bmp", PLAYAPI_PICTURE_BMP, "BMP"}})
    {
        const QString path = dir.filePath(c.name);
        ASSERT_TRUE(PlayApi_CatchPic(port, path.toUtf8().constData(), c.type)) << c.name;
        QImage image;
        ASSERT_TRUE(image.load(path, c.format)) << c.name;
        EXPECT_EQ(image.size(), QSize(320, 240));
        // Picture 2 of the pattern: the block at the origin has luma 140 (a grey near 140..150).
        const QRgb px = image.pixel(4, 4);
        EXPECT_NEAR(qGreen(px), 144, 12) << c.name;
        EXPECT_NEAR(qRed(px), qBlue(px), 8) << c.name;
    }
    // A path longer than the host's path buffers is refused, not cut to another name.
    const std::string longPath = dir.path().toStdString() + "/" + std::string(300, 'a') + ".jpg";
    EXPECT_FALSE(PlayApi_CatchPic(port, longPath.c_str(), PLAYAPI_PICTURE_JPEG));
    EXPECT_FALSE(PlayApi_CatchPic(port, dir.filePath("no/such/folder/x.jpg").toUtf8().constData(), 0));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
}

// A recorded stream (remote playback) follows pause and single steps like a file: one picture per
// step while paused, then the rest once resumed.
TEST_F(PlayApiPorts, RecordedStreamStepsWhilePaused)
{
    TestStreamSpec spec;
    spec.frames = 6;
    const auto blocks = MakeTestStream(spec);
    FrameSink sink;
    const int32_t port = Use(16);
    ASSERT_TRUE(PlayApi_OpenStreamEx(port, kLiveBuffer, PLAYAPI_STREAM_FILE, &FrameSink::OnFrame, 1, &sink));
    ASSERT_TRUE(PlayApi_PlayPause(port, 1));
    ASSERT_TRUE(PlayApi_StartPlay(port, 0));
    Feed(port, blocks);
    EXPECT_EQ(PlayApi_GetBufferValue(port, PLAYAPI_BUFFER_FRAMES), 6);
    for (size_t n = 1; n <= 2; ++n)
    {
        ASSERT_TRUE(PlayApi_PlayOneByOneForhead(port));
        ASSERT_TRUE(sink.WaitFrames(n));
        EXPECT_EQ(sink.Last().timeMs, int32_t(uint32_t(blocks[n].wallClockMs)));
    }
    EXPECT_EQ(sink.Count(), 2u);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(PlayApi_PlayFast(port));
    ASSERT_TRUE(PlayApi_PlayPause(port, 0));
    ASSERT_TRUE(sink.WaitFrames(6));
    EXPECT_EQ(sink.Last().timeMs, int32_t(uint32_t(blocks[6].wallClockMs)));
}

// The capture parameter block (format, type, path) takes a snapshot of the picture shown, or of the
// next one when none was decoded yet; a path that fills its field without a terminator is refused.
TEST_F(PlayApiPorts, CaptureParameterBlockTakesSnapshot)
{
    TestStreamSpec spec;
    spec.frames = 2;
    const auto blocks = MakeTestStream(spec);
    FrameSink sink;
    const int32_t port = Use(17);
    ASSERT_TRUE(PlayApi_OpenStreamEx(port, kLiveBuffer, PLAYAPI_STREAM_LIVE, &FrameSink::OnFrame, 1, &sink));
    QTemporaryDir dir;
    const QByteArray path = dir.filePath("[RealCapture][Gate_1]20240105_093015.bmp").toUtf8();
    std::vector<uint8_t> block(1044, 0);
    std::memcpy(block.data() + 20, path.constData(), size_t(path.size()));
    ASSERT_TRUE(PlayApi_SetParam(port, PLAYAPI_PARAM_CAPTURE, reinterpret_cast<intptr_t>(block.data())));
    EXPECT_TRUE(
        PlayApi_SetParam(port, PLAYAPI_PARAM_CAPTURE_TYPE, reinterpret_cast<intptr_t>(block.data() + 12)));
    EXPECT_FALSE(PlayApi_SetParam(port, 99, reinterpret_cast<intptr_t>(block.data())));
    ASSERT_TRUE(PlayApi_StartPlay(port, 0));
    Feed(port, blocks);
    ASSERT_TRUE(sink.WaitFrames(2));
    QImage image;
    EXPECT_TRUE(image.load(QString::fromUtf8(path), "BMP"));
    EXPECT_EQ(image.size(), QSize(spec.width, spec.height));

    std::vector<uint8_t> unterminated(1044, 'a');
    EXPECT_FALSE(
        PlayApi_SetParam(port, PLAYAPI_PARAM_CAPTURE, reinterpret_cast<intptr_t>(unterminated.data())));
    EXPECT_FALSE(PlayApi_SetParam(port, PLAYAPI_PARAM_CAPTURE, 0));
}

// QueryInfo type 1 gives the wall-clock time of the picture shown, in local time.
TEST_F(PlayApiPorts, QueryInfoGivesTimeOfFrameShown)
{
    struct tm when = {};
    when.tm_year = 2024 - 1900;
    when.tm_mon = 0;
    when.tm_mday = 5;
    when.tm_hour = 9;
    when.tm_min = 30;
    when.tm_sec = 15;
    when.tm_isdst = -1;
    TestStreamSpec spec;
    spec.frames = 30; // 1.2 s at 25 fps: the last picture is one second later
    spec.startMs = int64_t(mktime(&when)) * 1000;
    const auto blocks = MakeTestStream(spec);
    FrameSink sink;
    const int32_t port = Use(14);
    ASSERT_TRUE(PlayApi_OpenStreamEx(port, kLiveBuffer, PLAYAPI_STREAM_LIVE, &FrameSink::OnFrame, 1, &sink));
    int32_t fields[6] = {};
    int32_t returned = 0;
    EXPECT_FALSE(PlayApi_QueryInfo(port, PLAYAPI_INFO_FRAME_TIME, fields, sizeof fields, &returned));
    ASSERT_TRUE(PlayApi_StartPlay(port, 0));
    Feed(port, blocks);
    ASSERT_TRUE(sink.WaitFrames(30));
    ASSERT_TRUE(PlayApi_QueryInfo(port, PLAYAPI_INFO_FRAME_TIME, fields, sizeof fields, &returned));
    EXPECT_EQ(returned, int32_t(sizeof fields));
    const int32_t expected[6] = {2024, 1, 5, 9, 30, 16};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(fields[k], expected[k]) << "field " << k;
    EXPECT_FALSE(PlayApi_QueryInfo(port, PLAYAPI_INFO_FRAME_TIME, fields, 20, &returned))
        << "buffer too small";
    EXPECT_FALSE(PlayApi_QueryInfo(port, 99, fields, sizeof fields, &returned));
}

// Colour values apply to the pictures handed out: here brighter luma and no colour at all.
TEST_F(PlayApiPorts, ColourValuesChangeThePictures)
{
    TestStreamSpec spec;
    spec.frames = 3;
    const auto blocks = MakeTestStream(spec);
    FrameSink sink;
    const int32_t port = Use(18);
    ASSERT_TRUE(PlayApi_OpenStreamEx(port, kLiveBuffer, PLAYAPI_STREAM_LIVE, &FrameSink::OnFrame, 1, &sink));
    ASSERT_TRUE(PlayApi_SetColor(port, 0, 96, 64, 0, 64)); // brightness +64 luma steps, saturation 0
    ASSERT_TRUE(PlayApi_StartPlay(port, 0));
    Feed(port, blocks);
    ASSERT_TRUE(sink.WaitFrames(3));
    const auto f = sink.Last();
    double error = 0;
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x)
            error +=
                std::abs(int(f.data[size_t(y) * f.width + x]) - std::min(255, PatternLuma(2, x, y) + 64));
    EXPECT_LT(error / (f.width * f.height), 6.0);
    for (size_t i = size_t(f.width) * f.height; i < f.data.size(); ++i)
        ASSERT_EQ(f.data[i], 128) << "chroma sample " << i;
}

TEST_F(PlayApiPorts, KeepsColourAndVolume)
{
    const int32_t port = Use(15);
    ASSERT_TRUE(PlayApi_OpenStreamEx(port, kLiveBuffer, PLAYAPI_STREAM_LIVE, nullptr, 1, nullptr));
    ASSERT_TRUE(PlayApi_SetColor(port, 0, 10, 20, 30, 40));
    int32_t b = 0, c = 0, s = 0, h = 0;
    ASSERT_TRUE(PlayApi_GetColor(port, 0, &b, &c, &s, &h));
    EXPECT_EQ((std::vector<int32_t>{b, c, s, h}), (std::vector<int32_t>{10, 20, 30, 40}));
    EXPECT_FALSE(PlayApi_GetColor(port, 0, &b, nullptr, &s, &h));
    ASSERT_TRUE(PlayApi_SetVolume(port, 65530));
    EXPECT_EQ(PlayApi_GetVolume(port), 65530);
    EXPECT_FALSE(PlayApi_SetVolume(port, 70000));
    EXPECT_EQ(PlayApi_GetVolume(port), 65530);
}

// Calls on ports that are not open, out of range or already taken fail and change nothing.
TEST_F(PlayApiPorts, RefusesWhatCannotBeDone)
{
    const uint8_t junk[64] = {1, 2, 3};
    EXPECT_FALSE(PlayApi_InputData(20, junk, sizeof junk, KAVO_DATA_VIDEO_FRAME)) << "port not open";
    EXPECT_FALSE(PlayApi_OpenStreamEx(-1, kLiveBuffer, 0, nullptr, 1, nullptr));
    EXPECT_FALSE(PlayApi_OpenStreamEx(PLAYAPI_MAX_PORT, kLiveBuffer, 0, nullptr, 1, nullptr));
    const int32_t port = Use(20);
    ASSERT_TRUE(PlayApi_OpenStreamEx(port, kLiveBuffer, PLAYAPI_STREAM_LIVE, nullptr, 1, nullptr));
    EXPECT_FALSE(PlayApi_OpenStreamEx(port, kLiveBuffer, PLAYAPI_STREAM_LIVE, nullptr, 1, nullptr))
        << "taken";
    EXPECT_FALSE(PlayApi_InputData(port, junk, sizeof junk, 77)) << "unknown data type";
    EXPECT_FALSE(PlayApi_InputData(port, junk, 4, KAVO_DATA_STREAM_HEADER)) << "short header";
    EXPECT_FALSE(PlayApi_InputData(port, nullptr, 10, KAVO_DATA_VIDEO_FRAME));
    EXPECT_FALSE(PlayApi_CloseFile(port)) << "a stream is not a file";
    EXPECT_FALSE(PlayApi_SetPlayPos(port, 0.5f)) << "a stream has no position";
    EXPECT_FALSE(PlayApi_PlayOneByOneBack(port));
    EXPECT_FALSE(PlayApi_StopDataRecord(port)) << "nothing is recording";
    EXPECT_FALSE(PlayApi_StartDataRecord(port, "/tmp/x.bin", 7)) << "unknown record type";
    EXPECT_TRUE(PlayApi_CloseStream(port));
    EXPECT_FALSE(PlayApi_CloseStream(port)) << "already closed";
    EXPECT_FALSE(PlayApi_InitDDraw(0)) << "this library never draws";
    QTemporaryDir dir;
    const QString text = dir.filePath("text.h264");
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));
    f.close();
    EXPECT_FALSE(PlayApi_OpenFileEx(21, text.toUtf8().constData(), nullptr, nullptr, nullptr));
    EXPECT_FALSE(
        PlayApi_OpenFileEx(21, dir.filePath("missing.avi").toUtf8().constData(), nullptr, nullptr, nullptr));
    EXPECT_FALSE(PlayApi_CloseFile(21));
}

// Without an audio device, sound and capture fail instead of pretending to work.
TEST_F(PlayApiPorts, SoundFailsCleanlyWithoutAudioDevice)
{
    if (!QMediaDevices::audioOutputs().isEmpty() || !QMediaDevices::audioInputs().isEmpty())
        GTEST_SKIP() << "this machine has audio devices";
    const int32_t port = Use(22);
    ASSERT_TRUE(PlayApi_OpenStream(port, nullptr, 0, 1024000));
    EXPECT_TRUE(PlayApi_SetStreamOpenMode(port, 0));
    EXPECT_TRUE(PlayApi_SetDisplayBuf(port, 6));
    EXPECT_TRUE(PlayApi_StartPlay(port, 0));
    EXPECT_FALSE(PlayApi_PlaySound(port));
    // The device's talk audio comes raw, its data type naming the talk encoding; it is audio, never
    // taken for video.
    const std::vector<uint8_t> alaw(480, 0xD5);
    EXPECT_TRUE(PlayApi_InputData(port, alaw.data(), int32_t(alaw.size()), 2));
    EXPECT_FALSE(PlayApi_InputData(port, alaw.data(), int32_t(alaw.size()), 3))
        << "an encoding without audio";
    EXPECT_EQ(PlayApi_GetDecodedFrameCount(port), 0);
    EXPECT_EQ(PlayApi_GetDroppedFrameCount(port), 0);
    auto capture = [](const uint8_t*, int32_t, void*) {};
    EXPECT_FALSE(PlayApi_OpenAudioRecord(capture, 16, 8000, 1024, 0, nullptr));
    EXPECT_FALSE(PlayApi_CloseAudioRecord());
    EXPECT_TRUE(PlayApi_StopSound());
}

// The host loads the library by absolute path and resolves every function by name.
namespace
{
// Keeps every picture handed over by reference, holding a reference on each until it goes.
struct PictureKeeper
{
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<PlayApi_Picture*> pictures;

    ~PictureKeeper()
    {
        for (PlayApi_Picture* p : pictures)
            p->release(p);
    }
    static void OnPicture(int32_t, PlayApi_Picture* picture, void* user)
    {
        auto* self = static_cast<PictureKeeper*>(user);
        picture->addRef(picture);
        std::lock_guard<std::mutex> lk(self->mutex);
        self->pictures.push_back(picture);
        self->cv.notify_all();
    }
    bool WaitPictures(size_t n)
    {
        std::unique_lock<std::mutex> lk(mutex);
        return cv.wait_for(lk, std::chrono::seconds(10), [&] { return pictures.size() >= n; });
    }
};

double PictureLumaError(const PlayApi_Picture& p, int n)
{
    double sum = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            sum += std::abs(int(p.planes[0][size_t(y) * p.strides[0] + x]) - int(PatternLuma(n, x, y)));
    return sum / (double(p.width) * p.height);
}
} // namespace

// With a picture callback, pictures come by reference, each its own: one that is held keeps what it
// showed while the decoder goes on to the pictures after it.
TEST_F(PlayApiPorts, PicturesByReferenceStayTheirOwnWhileHeld)
{
    TestStreamSpec spec;
    spec.frames = 8;
    const auto blocks = MakeTestStream(spec);
    ASSERT_EQ(VideoCount(blocks), 8u);
    FrameSink sink;
    PictureKeeper keeper;
    const int32_t port = Use(13);
    ASSERT_TRUE(PlayApi_OpenStreamEx(port, kLiveBuffer, PLAYAPI_STREAM_LIVE, &FrameSink::OnFrame, 1, &sink));
    ASSERT_TRUE(PlayApi_SetPictureCallBack(port, &PictureKeeper::OnPicture, &keeper));
    ASSERT_TRUE(PlayApi_StartPlay(port, 0));
    Feed(port, blocks);
    ASSERT_TRUE(keeper.WaitPictures(8));
    EXPECT_EQ(PlayApi_GetDecodedFrameCount(port), 8);
    EXPECT_EQ(sink.Count(), 0u) << "the packed frame callback is not called besides";
    std::lock_guard<std::mutex> lk(keeper.mutex);
    for (size_t n = 0; n < keeper.pictures.size(); ++n)
    {
        const PlayApi_Picture& p = *keeper.pictures[n];
        EXPECT_EQ(p.width, spec.width);
        EXPECT_EQ(p.height, spec.height);
        EXPECT_GE(p.strides[0], p.width);
        EXPECT_LT(PictureLumaError(p, int(n)), 6.0) << "picture " << n;
    }
    EXPECT_FALSE(PlayApi_SetPictureCallBack(PLAYAPI_MAX_PORT, &PictureKeeper::OnPicture, &keeper));
}

// A live stream whose queued pictures waited longer than a live picture may skips to the newest
// queued key frame instead of showing the past, and counts what it skipped.
TEST_F(PlayApiPorts, LiveStreamThatFellBehindSkipsToTheNewestKeyFrame)
{
    TestStreamSpec spec;
    spec.frames = 15;
    spec.gop = 5;
    const auto blocks = MakeTestStream(spec);
    ASSERT_EQ(VideoCount(blocks), 15u);
    ASSERT_TRUE(blocks[11].keyFrame);
    FrameSink sink;
    const int32_t port = Use(14);
    ASSERT_TRUE(PlayApi_OpenStreamEx(port, kLiveBuffer, PLAYAPI_STREAM_LIVE, &FrameSink::OnFrame, 1, &sink));
    Feed(port, blocks);
    // Not decoding yet: the pictures only age, past what a live picture may wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    ASSERT_TRUE(PlayApi_StartPlay(port, 0));
    ASSERT_TRUE(sink.WaitFrames(5));
    ASSERT_TRUE(sink.WaitUntil([&] { return PlayApi_GetSourceBufferRemain(port) == 0; }));
    EXPECT_EQ(PlayApi_GetDecodedFrameCount(port), 5);
    EXPECT_EQ(PlayApi_GetDroppedFrameCount(port), 10);
    EXPECT_EQ(sink.Count(), 5u);
    EXPECT_LT(LumaError(sink.Last(), 14), 6.0) << "the pictures from the newest key frame on";
}

TEST(PlayApiLibrary, ExportsEveryFunctionByName)
{
    Dl_info info;
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&PlayApi_InputData), &info), 0);
    void* lib = dlopen(info.dli_fname, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    const char* names[] = {"PlayApi_OpenStreamEx",
                           "PlayApi_OpenStream",
                           "PlayApi_SetStreamOpenMode",
                           "PlayApi_SetDisplayBuf",
                           "PlayApi_CloseStream",
                           "PlayApi_StartPlay",
                           "PlayApi_StopPlay",
                           "PlayApi_InputData",
                           "PlayApi_PlaySound",
                           "PlayApi_StopSoundShare",
                           "PlayApi_StopSound",
                           "PlayApi_SetVolume",
                           "PlayApi_GetVolume",
                           "PlayApi_PlayPause",
                           "PlayApi_PlayFast",
                           "PlayApi_PlaySlow",
                           "PlayApi_PlayOneByOneForhead",
                           "PlayApi_PlayOneByOneBack",
                           "PlayApi_GetPlayPos",
                           "PlayApi_SetPlayPos",
                           "PlayApi_OpenFileEx",
                           "PlayApi_CloseFile",
                           "PlayApi_SetFileEndCallBack",
                           "PlayApi_CatchPic",
                           "PlayApi_SetColor",
                           "PlayApi_GetColor",
                           "PlayApi_GetBufferValue",
                           "PlayApi_GetSourceBufferRemain",
                           "PlayApi_ResetBuffer",
                           "PlayApi_ResetSourceBuffer",
                           "PlayApi_RefreshPlay",
                           "PlayApi_QueryInfo",
                           "PlayApi_StartDataRecord",
                           "PlayApi_StopDataRecord",
                           "PlayApi_SetParam",
                           "PlayApi_SetNeedDecodePasswordCallbackFun",
                           "PlayApi_OpenAudioRecord",
                           "PlayApi_CloseAudioRecord",
                           "PlayApi_InitDDraw",
                           "PlayApi_SetDisplayCallBack",
                           "PlayApi_SetPictureCallBack",
                           "PlayApi_OpenFile",
                           "PlayApi_SetFileRefCallBack",
                           "PlayApi_GetDroppedFrameCount"};
    for (const char* name : names)
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    EXPECT_EQ(dlsym(lib, "_ZN7playsdk9CPlayPort5InputEPKhji"), nullptr) << "internals stay hidden";
    dlclose(lib);
}
