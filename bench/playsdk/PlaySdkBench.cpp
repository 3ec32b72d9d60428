// Drives camera-like streams (D1 and 1080p H.264) through the play library (PlayApi_InputData ->
// decode thread -> I420 callback -> QImage renderer at pane size) and compares the CPU time per
// decoded frame with bare libavcodec decoding of the same stream. Then decodes N streams at once
// (at most the library's PLAYAPI_MAX_PORT ports, every open checked) to find how many the machine
// sustains at 25 fps. The D1 ratio with the renderer is printed last.
#include "Kavo.h"
#include "PlayApi.h"
#include "QImageRender.h"
#include "bench/common/BareH264.h"
#include "platform/playsdk/CStreamBlock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr int kFps = 25;
constexpr int kFrames = 100;
constexpr int kPairs = 5;

using BareH264::CpuSeconds;
using BareH264::Median;

struct Block
{
    int32_t type;
    std::vector<uint8_t> bytes; // Kavo frame header + access unit
    std::vector<uint8_t> au;    // the access unit alone
};

double WallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The camera-like scene of BareH264, every key frame with its parameter sets, as frame blocks.
std::vector<Block> Encode(int width, int height)
{
    std::vector<Block> out;
    BareH264::SceneOptions options;
    options.fps = kFps;
    options.frames = kFrames;
    options.gop = kFps;
    options.x264Params = "repeat-headers=1:scenecut=0";
    BareH264::EncodeCameraLike(width, height, options,
                               [&](const AVPacket& pkt)
                               {
                                   Block b;
                                   b.type = KAVO_DATA_VIDEO_FRAME;
                                   b.au.assign(pkt.data, pkt.data + pkt.size);
                                   b.bytes = playsdk::MakeFrameBlock(
                                       true, KAVO_CODEC_H264, (pkt.flags & AV_PKT_FLAG_KEY) != 0,
                                       1704443415000 + pkt.pts * 1000 / kFps, width, height, kFps, 0,
                                       b.au.data(), uint32_t(b.au.size()));
                                   out.push_back(std::move(b));
                               });
    return out;
}

// CPU seconds per frame of bare libavcodec decoding, opened as the play library opens its decoder.
double BareDecode(const std::vector<Block>& blocks)
{
    BareH264::Decoder decoder;
    if (!decoder.IsOpen())
        return 0;
    int frames = 0;
    const double start = CpuSeconds();
    for (const Block& b : blocks)
        frames += decoder.Decode(b.au);
    frames += decoder.Flush();
    const double cpu = CpuSeconds() - start;
    return frames ? cpu / frames : 0;
}

struct PaneSink
{
    QImageRender render;
    bool paint = true;
    std::mutex mutex;
    std::condition_variable cv;
    int frames = 0;
};

void OnFrame(int32_t, const uint8_t* buffer, int32_t size, int32_t width, int32_t height, int32_t, int32_t,
             void* user)
{
    auto* sink = static_cast<PaneSink*>(user);
    if (sink->paint)
        VideoRender::RenderI420(&sink->render, buffer, size, width, height, nullptr);
    std::lock_guard<std::mutex> lk(sink->mutex);
    ++sink->frames;
    sink->cv.notify_all();
}

struct RunResult
{
    double cpuPerFrame = 0;
    double wallSeconds = 0;
    int decoded = 0;
    int dropped = 0;
    double lagSeconds = 0; // from the last block fed to the last picture painted
    bool opened = true;    // every port opened and started
};

// Runs `streams` ports at once. Paced: each fed at 25 fps as a camera would; otherwise as fast as
// the port takes it.
RunResult RunPipeline(const std::vector<Block>& blocks, int streams, const QSize& pane, bool paint,
                      bool paced)
{
    RunResult r;
    std::vector<std::unique_ptr<PaneSink>> sinks;
    for (int s = 0; s < streams; ++s)
    {
        sinks.push_back(std::make_unique<PaneSink>());
        sinks.back()->paint = paint;
        sinks.back()->render.Init(0, pane.width(), pane.height(), true);
        sinks.back()->render.SetTargetSize(pane);
        if (s >= PLAYAPI_MAX_PORT ||
            !PlayApi_OpenStreamEx(s, 7680000, PLAYAPI_STREAM_LIVE, &OnFrame, 1, sinks.back().get()) ||
            !PlayApi_StartPlay(s, 0))
        {
            std::printf("port %d: open or start failed\n", s);
            r.opened = false;
            for (int o = 0; o <= s && o < PLAYAPI_MAX_PORT; ++o)
            {
                PlayApi_StopPlay(o);
                PlayApi_CloseStream(o);
            }
            return r;
        }
    }
    const double cpu0 = CpuSeconds();
    const double wall0 = WallSeconds();
    std::vector<std::thread> feeders;
    for (int s = 0; s < streams; ++s)
        feeders.emplace_back(
            [&, s]
            {
                const auto start = std::chrono::steady_clock::now();
                for (size_t i = 0; i < blocks.size(); ++i)
                {
                    if (paced)
                        std::this_thread::sleep_until(start + std::chrono::milliseconds(i * 1000 / kFps));
                    PlayApi_InputData(s, blocks[i].bytes.data(), int32_t(blocks[i].bytes.size()),
                                      blocks[i].type);
                }
            });
    for (auto& f : feeders)
        f.join();
    const double fedAt = WallSeconds();
    for (int s = 0; s < streams; ++s)
    {
        PaneSink& sink = *sinks[size_t(s)];
        std::unique_lock<std::mutex> lk(sink.mutex);
        const int expect = int(blocks.size()) - PlayApi_GetDroppedFrameCount(s);
        sink.cv.wait_for(lk, std::chrono::seconds(120), [&] { return sink.frames >= expect; });
        r.decoded += sink.frames;
        r.dropped += PlayApi_GetDroppedFrameCount(s);
    }
    const double now = WallSeconds();
    r.wallSeconds = now - wall0;
    r.lagSeconds = now - fedAt;
    r.cpuPerFrame = r.decoded ? (CpuSeconds() - cpu0) / r.decoded : 0;
    for (int s = 0; s < streams; ++s)
    {
        PlayApi_StopPlay(s);
        PlayApi_CloseStream(s);
    }
    return r;
}

bool Sustained(const std::vector<Block>& blocks, int streams, const QSize& pane)
{
    const RunResult r = RunPipeline(blocks, streams, pane, true, true);
    return r.opened && r.dropped == 0 && r.lagSeconds < 0.5;
}
} // namespace

int main()
{
    av_log_set_level(AV_LOG_ERROR);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // The cores this process may run on (taskset), not those of the machine.
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        cores = unsigned(std::max(1, CPU_COUNT(&allowed)));
    struct Case
    {
        const char* name;
        int width, height;
        QSize pane;
    };
    const Case cases[] = {{"D1 704x576", 704, 576, QSize(480, 360)}, {"1080p", 1920, 1080, QSize(960, 540)}};
    std::printf(
        "play library benchmark: %d frames per stream, %u cores (shared machines give noisy counts)\n",
        kFrames, cores);
    double d1Ratio = 0;
    for (const Case& c : cases)
    {
        const auto blocks = Encode(c.width, c.height);
        if (blocks.empty())
        {
            std::printf("%s: no H.264 encoder in this FFmpeg build\n", c.name);
            continue;
        }
        // Interleaved triples (bare, play library alone, with the renderer), medians of each.
        std::vector<double> bares, decodes, paints;
        for (int pair = 0; pair < kPairs; ++pair)
        {
            bares.push_back(BareDecode(blocks));
            decodes.push_back(RunPipeline(blocks, 1, c.pane, false, false).cpuPerFrame);
            paints.push_back(RunPipeline(blocks, 1, c.pane, true, false).cpuPerFrame);
        }
        const double bare = Median(bares);
        const double decodeOnly = Median(decodes);
        const double painted = Median(paints);
        std::printf(
            "%s: bare libavcodec %.2f ms CPU/frame; play library %.2f ms (ratio %.2f); with the QImage "
            "renderer at %dx%d %.2f ms (ratio %.2f); medians of %d\n",
            c.name, bare * 1e3, decodeOnly * 1e3, bare > 0 ? decodeOnly / bare : 0.0, c.pane.width(),
            c.pane.height(), painted * 1e3, bare > 0 ? painted / bare : 0.0, kPairs);
        if (&c == &cases[0] && bare > 0)
            d1Ratio = painted / bare;
        // Largest N whose streams, fed at 25 fps, are all painted without drops and keep up.
        int good = 0, bad = 0;
        for (int n = 1; n <= PLAYAPI_MAX_PORT; n *= 2)
        {
            if (!Sustained(blocks, n, c.pane))
            {
                bad = n;
                break;
            }
            good = n;
        }
        while (bad && bad - good > 1 && bad - good > good / 8)
        {
            const int mid = (good + bad) / 2;
            (Sustained(blocks, mid, c.pane) ? good : bad) = mid;
        }
        std::printf("%s: largest number of streams sustained at %d fps: %d%s\n", c.name, kFps, good,
                    good == PLAYAPI_MAX_PORT ? " (every port)" : "");
    }
    std::printf("D1 play library with the renderer / bare decode: %.2f\n", d1Ratio);
    return 0;
}
