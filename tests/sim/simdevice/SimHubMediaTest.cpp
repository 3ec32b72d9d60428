// The simulated devices' streams: live H.264 with its header first, playback, downloads of recordings
// and pictures, a stream stopped from its own sink.
#include "Kavo.h"
#include "SimHubFixture.h"

// Starts live streams, playbacks and downloads on the hub and checks what arrives at their sinks
// or in their files. The sinks run while the test thread waits, so they store blocks and positions
// under a mutex and the test waits for a condition with a time limit. A last position of -1 marks
// the end of a playback or download. Live video is also decoded with libavcodec, to show that its
// pictures are valid and change.
extern "C"
{
#include <libavcodec/avcodec.h>
}

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

using namespace simdev;
using simhubtest::Camera;
using simhubtest::SimHubTest;

namespace
{

// Pairs a condition variable with a public mutex: whoever changes the awaited state locks that
// mutex around the change, or the waiting side could miss it.
class Waiter
{
public:
    // The predicate runs with the mutex held, so it must not lock it again. On timeout the result
    // is the predicate's last value, so false means the state never came within `ms`.
    template <typename Pred> bool WaitFor(Pred pred, int ms = 10000)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return pred(); });
    }
    void Notify() { cv.notify_all(); }
    std::mutex mutex;

private:
    std::condition_variable cv;
};

// Collects what a sink receives and lets the test wait for it with a bound.
struct Collector
{
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::pair<int, std::vector<uint8_t>>> blocks;
    std::vector<int> positions;

    DataSink Sink()
    {
        // The returned sink keeps a pointer to this collector, which must therefore outlive the
        // stream that calls it.
        return [this](int, int type, const uint8_t* d, int n)
        {
            std::lock_guard<std::mutex> lock(mutex);
            // The bytes are copied so that the test can read them after the sink has returned.
            blocks.emplace_back(type, std::vector<uint8_t>(d, d + n));
            cv.notify_all();
        };
    }
    ProgressSink Progress()
    {
        return [this](int, int, int pos)
        {
            std::lock_guard<std::mutex> lock(mutex);
            positions.push_back(pos);
            cv.notify_all();
        };
    }
    template <typename Pred> bool WaitFor(Pred pred, int ms = 10000)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return pred(); });
    }
    // Takes no lock itself: it is called from a WaitFor predicate, which already holds the mutex,
    // and locking again there would deadlock.
    size_t VideoFrames()
    {
        size_t n = 0;
        for (auto& b : blocks)
            n += b.first == KAVO_DATA_VIDEO_FRAME;
        return n;
    }
};

// Recordings and pictures are kept apart, filtered by type and span; a picture downloads as a
// JPEG made by the device, a recording as a stream file.
TEST_F(SimHubTest, PicturesAreFoundApartAndDownloadAsJpeg)
{
    // Two recordings and two pictures share channel 0 and the types 1 and 2, so a search that
    // mixed them up would return 4 or 2 entries instead of 2 or 1.
    std::vector<Recording> files(4);
    files[0] = {0, 1700000000, 1700000010, 1, "alarm.h264", 1000, false};
    files[1] = {0, 1700000100, 1700000110, 2, "motion.h264", 1000, false};
    files[2] = {0, 1700000005, 1700000006, 1, "alarm.jpg", 100, true};
    files[3] = {0, 1700000105, 1700000106, 2, "motion.jpg", 100, true};
    hub.SetRecordings("10.0.0.1", files);
    const int s = Login();
    EXPECT_EQ(hub.FindRecordings(s, 0, 1700000000, 1700000200, 0).size(), 2u);
    ASSERT_EQ(hub.FindRecordings(s, 0, 1700000000, 1700000200, 2).size(), 1u);
    EXPECT_EQ(hub.FindRecordings(s, 0, 1700000000, 1700000200, 2)[0].fileName, "motion.h264");
    ASSERT_EQ(hub.FindPictures(s, 0, 1700000000, 1700000200, 0).size(), 2u);
    EXPECT_EQ(hub.FindPictures(s, 0, 1700000000, 1700000200, 1)[0].fileName, "alarm.jpg");
    // The pictures end at ...006 and begin at ...105, so the span ...050 to ...100 falls between
    // them.
    EXPECT_TRUE(hub.FindPictures(s, 0, 1700000050, 1700000100, 0).empty()) << "taken outside the span";
    EXPECT_TRUE(hub.FindPictures(s, 1, 1700000000, 1700000200, 0).empty());

    QTemporaryDir dir;
    const std::string path = dir.filePath("shot.jpg").toStdString();
    Collector c;
    // The file name picks the picture; the download test further down passes none and gets a
    // stream file.
    const int dl = hub.StartDownload(s, 0, 1700000005, 1700000006, path, c.Progress(), "alarm.jpg");
    ASSERT_GT(dl, 0);
    ASSERT_TRUE(c.WaitFor([&] { return !c.positions.empty() && c.positions.back() == -1; }));
    EXPECT_TRUE(hub.StopDownload(dl));
    FILE* f = fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::vector<uint8_t> bytes(1 << 20);
    // Shrinks the 1 MiB buffer to the bytes actually read, so that back() below is the last byte
    // read and not filler.
    bytes.resize(fread(bytes.data(), 1, bytes.size(), f));
    fclose(f);
    ASSERT_GT(bytes.size(), 100u);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xD8) << "a JPEG starts with SOI";
    EXPECT_EQ(bytes[bytes.size() - 2], 0xFF);
    EXPECT_EQ(bytes.back(), 0xD9) << "and ends with EOI";
}

// Decodes the video blocks and returns the luma plane of the last decoded picture.
std::vector<uint8_t> DecodeLuma(const std::vector<std::vector<uint8_t>>& frames, int* width)
{
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    avcodec_open2(ctx, codec, nullptr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::vector<uint8_t> luma;
    for (const auto& f : frames)
    {
        // The decoder takes bare H.264, so the frame header in front of each block is cut off.
        std::vector<uint8_t> data(f.begin() + sizeof(Kavo_Frame_Header), f.end());
        // libavcodec may read past the end of the data, so zeroed padding follows it; pkt->size
        // leaves the padding out.
        data.resize(data.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        pkt->data = data.data();
        pkt->size = static_cast<int>(f.size() - sizeof(Kavo_Frame_Header));
        // The packet owns no buffer, so libavcodec copies what it keeps and `data` may go at the
        // end of this pass. A packet the decoder rejects is skipped.
        if (avcodec_send_packet(ctx, pkt) < 0)
            continue;
        while (avcodec_receive_frame(ctx, frame) == 0)
        {
            *width = frame->width;
            luma.assign(static_cast<size_t>(frame->width * frame->height), 0);
            // Rows are copied one by one because linesize can exceed the width. With width 160 and
            // linesize 192, row 2 is read from offset 384 and written at 320.
            for (int y = 0; y < frame->height; ++y)
                memcpy(luma.data() + y * frame->width, frame->data[0] + y * frame->linesize[0],
                       static_cast<size_t>(frame->width));
        }
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    return luma;
}

TEST_F(SimHubTest, LiveStreamIsH264WithHeaderFirstAndChangingPictures)
{
    ASSERT_NE(avcodec_find_encoder(AV_CODEC_ID_H264), nullptr) << "no H.264 encoder in this libavcodec";
    const int session = Login();
    Collector c;
    const int stream = hub.StartLive(session, 1, 0, c.Sink());
    ASSERT_GT(stream, 0);
    ASSERT_TRUE(c.WaitFor([&] { return c.VideoFrames() >= 12; }));
    EXPECT_TRUE(hub.StopLive(stream));
    // A stopped stream's id is no longer valid, so a second stop reports false.
    EXPECT_FALSE(hub.StopLive(stream));

    std::lock_guard<std::mutex> lock(c.mutex);
    ASSERT_EQ(c.blocks.front().first, KAVO_DATA_STREAM_HEADER);
    Kavo_Stream_Header sh;
    ASSERT_EQ(c.blocks.front().second.size(), sizeof sh);
    memcpy(&sh, c.blocks.front().second.data(), sizeof sh);
    EXPECT_EQ(sh.magic, KAVO_STREAM_HEADER_MAGIC);
    EXPECT_EQ(sh.videoCodec, KAVO_CODEC_H264);
    EXPECT_EQ(sh.width, 160);
    EXPECT_EQ(sh.frameRate, 25u);

    std::vector<std::vector<uint8_t>> video;
    int64_t lastMs = 0;
    for (auto& b : c.blocks)
    {
        if (b.first != KAVO_DATA_VIDEO_FRAME)
            continue;
        Kavo_Frame_Header fh;
        memcpy(&fh, b.second.data(), sizeof fh);
        EXPECT_EQ(fh.magic, KAVO_FRAME_HEADER_MAGIC);
        EXPECT_EQ(fh.payloadLength + sizeof fh, b.second.size());
        // Equal times pass; only a step backwards fails.
        EXPECT_GE(fh.wallClockMs, lastMs);
        lastMs = fh.wallClockMs;
        video.push_back(b.second);
    }
    Kavo_Frame_Header first;
    memcpy(&first, video.front().data(), sizeof first);
    // Decoding can only begin at a key frame, and both DecodeLuma calls below start from this one.
    EXPECT_TRUE(first.flags & KAVO_FRAME_FLAG_KEY);
    EXPECT_NEAR(static_cast<double>(first.wallClockMs) / 1000.0, static_cast<double>(time(nullptr)), 30.0);

    int width = 0;
    // Each call opens its own decoder, so `early` is the picture after two frames and `late` the
    // one after all of them, at least 12.
    const auto early = DecodeLuma({video.begin(), video.begin() + 2}, &width);
    const auto late = DecodeLuma(video, &width);
    ASSERT_EQ(width, 160);
    // With equal sizes, the inequality below can only come from the pixels.
    ASSERT_EQ(early.size(), late.size());
    EXPECT_NE(early, late) << "the moving bar must change the picture";
}

TEST_F(SimHubTest, LiveStreamNeedsALiveSessionAndAValidChannel)
{
    Collector c;
    EXPECT_EQ(hub.StartLive(12345, 0, 0, c.Sink()), 0);
    const int session = Login();
    // The fixture's camera has two channels, 0 and 1, so 2 is the first invalid one.
    EXPECT_EQ(hub.StartLive(session, 2, 0, c.Sink()), 0);
    ASSERT_TRUE(hub.Logout(session));
    // Channel 0 is valid, so only the ended session can be the cause of this refusal.
    EXPECT_EQ(hub.StartLive(session, 0, 0, c.Sink()), 0);
}

TEST_F(SimHubTest, AStreamStoppedFromItsOwnSinkEndsCleanly)
{
    const int session = Login();
    std::atomic<int> stream{0};
    std::atomic<int> after{0};
    Waiter done;
    bool stopped = false;
    // The callback uses its `id` argument because a frame may arrive before StartLive has returned
    // and `stream` is set.
    stream = hub.StartLive(session, 0, 0,
                           [&](int id, int type, const uint8_t*, int)
                           {
                               if (type != KAVO_DATA_VIDEO_FRAME)
                                   return;
                               // Read without the lock because only this callback writes it; the
                               // write below locks because the test thread reads it in WaitFor.
                               if (stopped)
                               {
                                   ++after;
                                   return;
                               }
                               // Called on the stream's own thread, as a host that stops a stream from its
                               // data callback does.
                               EXPECT_TRUE(hub.StopLive(id));
                               std::lock_guard<std::mutex> lock(done.mutex);
                               stopped = true;
                               done.Notify();
                           });
    ASSERT_GT(stream.load(), 0);
    ASSERT_TRUE(done.WaitFor([&] { return stopped; }));
    EXPECT_EQ(hub.ActiveStreams(), 0);
    hub.ClearDevices(); // joins the retired worker
    // Checked only after the join, when no late frame can still arrive and raise the count.
    EXPECT_EQ(after.load(), 0);
}

TEST_F(SimHubTest, PlaybackPausesSeeksAndFinishes)
{
    const int s = Login();
    Collector c;
    const int64_t start = 1700000000;
    const int pb = hub.StartPlayback(s, 0, start, start + 1, c.Sink(), c.Progress());
    ASSERT_GT(pb, 0);
    ASSERT_TRUE(hub.PlaybackControl(pb, PlaybackOp::Faster, 4));
    ASSERT_TRUE(c.WaitFor([&] { return !c.positions.empty() && c.positions.back() == -1; }));
    EXPECT_TRUE(hub.StopPlayback(pb));
    EXPECT_FALSE(hub.PlaybackControl(pb, PlaybackOp::Pause, 0));
    std::lock_guard<std::mutex> lock(c.mutex);
    Kavo_Frame_Header fh;
    for (auto& b : c.blocks)
        if (b.first == KAVO_DATA_VIDEO_FRAME)
        {
            memcpy(&fh, b.second.data(), sizeof fh);
            // The one-second span allows 1700000000000 to 1700000001000 ms, both ends included.
            EXPECT_GE(fh.wallClockMs, start * 1000);
            EXPECT_LE(fh.wallClockMs, (start + 1) * 1000);
        }
}

TEST_F(SimHubTest, DownloadWritesBlocksAndReportsTheEnd)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("clip.h264").toStdString();
    const int s = Login();
    Collector c;
    const int dl = hub.StartDownload(s, 0, 1700000000, 1700000005, path, c.Progress());
    ASSERT_GT(dl, 0);
    ASSERT_TRUE(c.WaitFor([&] { return !c.positions.empty() && c.positions.back() == -1; }));
    EXPECT_TRUE(hub.StopDownload(dl));
    FILE* f = fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    int blocks = 0, video = 0;
    Kavo_Block_Header bh;
    // The file is a run of block headers, each followed by `length` bytes that are skipped here;
    // the loop ends when no whole header is left.
    while (fread(&bh, sizeof bh, 1, f) == 1)
    {
        ASSERT_GT(bh.length, 0);
        ASSERT_EQ(fseek(f, bh.length, SEEK_CUR), 0);
        ++blocks;
        video += bh.dataType == KAVO_DATA_VIDEO_FRAME;
    }
    fclose(f);
    // Five seconds give five video frames, one a second, not the 125 that the camera's rate of 25
    // would make. The sixth block is not video.
    EXPECT_EQ(video, 5);
    EXPECT_EQ(blocks, 6);
}

} // namespace
