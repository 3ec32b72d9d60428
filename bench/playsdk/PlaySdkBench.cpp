// Drives camera-like streams (D1 and 1080p H.264) through the play library (PlayApi_InputData ->
// decode thread -> picture by reference) and compares the CPU time per decoded frame with bare
// libavcodec decoding of the same stream: the library alone (the pictures only counted), and with
// the renderer as the client runs it (each picture put in place in the pane's display object, the
// main thread's running event loop presenting the newest one to the pane at its size). Then decodes N streams
// at once (at most the library's PLAYAPI_MAX_PORT ports, every open checked) to find how many the machine
// sustains at 25 fps. The D1 ratio with the renderer is printed last.
#include "CRenderTarget.h"
#include "CWndInfo.h"
#include "Kavo.h"
#include "NewPlayer.h"
#include "PlayApi.h"
#include "bench/common/BareH264.h"
#include "platform/playsdk/CStreamBlock.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr int kFps = 25;
constexpr int kFrames = 100;
constexpr int kPairs = 5;
constexpr int kUnpacedQueueFrames = 25; // pictures an unpaced feeder lets wait in a port (well below the live lag)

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

// The pane widget as the renderer sees it: a surface with the client's slot, counting pictures.
class BenchSurface : public QObject
{
    Q_OBJECT
public:
    int pictures = 0; // main thread
public slots:
    void slot_SetImage(const QImage& image)
    {
        if (!image.isNull())
            ++pictures;
    }
};

struct PaneSink
{
    BenchSurface surface;
    CRenderTarget* target = nullptr; // with paint: the pane's display object's key
    std::atomic<int> frames{0};
};

void OnPicture(int32_t, PlayApi_Picture* picture, void* user)
{
    auto* sink = static_cast<PaneSink*>(user);
    if (sink->target)
        NewPlayer::GetInstance()->InputPicture(sink->target, picture);
    ++sink->frames;
}

// Runs the main thread's event loop until `done` holds or the bound passes.
bool RunEventsUntil(const std::function<bool()>& done, int boundMs)
{
    QDeadlineTimer deadline(boundMs);
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop,
                     [&]
                     {
                         if (done() || deadline.hasExpired())
                             loop.quit();
                     });
    poll.start(5);
    if (!done())
        loop.exec();
    return done();
}

struct RunResult
{
    double cpuPerFrame = 0;
    double wallSeconds = 0;
    int decoded = 0;
    int dropped = 0;
    double lagSeconds = 0; // from the last block fed to the last picture decoded
    int painted = 0;       // pictures the panes were handed
    bool opened = true;    // every port opened and started
};

// Runs `streams` ports at once. Paced: each fed at 25 fps as a camera would; otherwise as fast as
// the port takes it.
RunResult RunPipeline(const std::vector<Block>& blocks, int streams, const QSize& pane, bool paint,
                      bool paced)
{
    RunResult r;
    std::vector<std::unique_ptr<PaneSink>> sinks;
    auto detach = [&]
    {
        for (auto& sink : sinks)
            if (sink->target)
            {
                NewPlayer::GetInstance()->StopWindow(sink->target);
                NewPlayer::GetInstance()->RemoveWindow(sink->target);
                sink->target->Release();
                sink->target = nullptr;
            }
        RunEventsUntil([] { return false; }, 50); // the display objects go on this thread
    };
    for (int s = 0; s < streams; ++s)
    {
        sinks.push_back(std::make_unique<PaneSink>());
        PaneSink& sink = *sinks.back();
        sink.surface.setProperty("size", pane);
        if (paint)
        {
            sink.target = new CRenderTarget(&sink.surface);
            sink.target->AddRef();
            NewPlayer::GetInstance()->AddWindow(sink.target);
            NewPlayer::GetInstance()->PlayWindow(sink.target);
        }
    }
    if (paint)
        RunEventsUntil(
            [&]
            {
                for (auto& sink : sinks)
                {
                    CWndInfo* w = NewPlayer::GetInstance()->FindWnd(sink->target);
                    if (!w || w->State() != CWndInfo::StatePlaying)
                        return false;
                }
                return true;
            },
            5000);
    for (int s = 0; s < streams; ++s)
    {
        if (s >= PLAYAPI_MAX_PORT ||
            !PlayApi_OpenStreamEx(s, 7680000, PLAYAPI_STREAM_LIVE, nullptr, 1, sinks[size_t(s)].get()) ||
            !PlayApi_SetPictureCallBack(s, &OnPicture, sinks[size_t(s)].get()) || !PlayApi_StartPlay(s, 0))
        {
            std::printf("port %d: open or start failed\n", s);
            r.opened = false;
            for (int o = 0; o <= s && o < PLAYAPI_MAX_PORT; ++o)
            {
                PlayApi_StopPlay(o);
                PlayApi_CloseStream(o);
            }
            detach();
            return r;
        }
    }
    for (auto& sink : sinks)
        sink->surface.pictures = 0;
    const double cpu0 = CpuSeconds();
    const double wall0 = WallSeconds();
    std::vector<std::thread> feeders;
    std::atomic<int> feeding{streams};
    std::atomic<double> fedAt{0};
    for (int s = 0; s < streams; ++s)
        feeders.emplace_back(
            [&, s]
            {
                const auto start = std::chrono::steady_clock::now();
                for (size_t i = 0; i < blocks.size(); ++i)
                {
                    if (paced)
                        std::this_thread::sleep_until(start + std::chrono::milliseconds(i * 1000 / kFps));
                    else
                        // As fast as the port takes it, yet never so far ahead that the live port finds
                        // its pictures late and skips them: every picture is decoded, as the bare side's.
                        while (PlayApi_GetBufferValue(s, PLAYAPI_BUFFER_FRAMES) >= kUnpacedQueueFrames)
                            std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    PlayApi_InputData(s, blocks[i].bytes.data(), int32_t(blocks[i].bytes.size()),
                                      blocks[i].type);
                }
                if (feeding.fetch_sub(1) == 1)
                    fedAt = WallSeconds();
            });
    // The main thread runs its event loop meanwhile, as the client's does: it presents the pictures.
    RunEventsUntil(
        [&]
        {
            if (feeding.load() > 0)
                return false;
            for (int s = 0; s < streams; ++s)
                if (sinks[size_t(s)]->frames.load() < int(blocks.size()) - PlayApi_GetDroppedFrameCount(s))
                    return false;
            return true;
        },
        120000);
    for (auto& f : feeders)
        f.join();
    for (int s = 0; s < streams; ++s)
    {
        r.decoded += sinks[size_t(s)]->frames.load();
        r.dropped += PlayApi_GetDroppedFrameCount(s);
    }
    // The last pictures put in place are presented within a display refresh.
    if (paint)
        RunEventsUntil([] { return false; }, 2 * NewPlayer::kPresentIntervalMs);
    const double now = WallSeconds();
    for (auto& sink : sinks)
        r.painted += sink->surface.pictures;
    r.wallSeconds = now - wall0;
    r.lagSeconds = now - fedAt.load();
    r.cpuPerFrame = r.decoded ? (CpuSeconds() - cpu0) / r.decoded : 0;
    for (int s = 0; s < streams; ++s)
    {
        PlayApi_StopPlay(s);
        PlayApi_CloseStream(s);
    }
    detach();
    return r;
}

bool Sustained(const std::vector<Block>& blocks, int streams, const QSize& pane)
{
    const RunResult r = RunPipeline(blocks, streams, pane, true, true);
    return r.opened && r.dropped == 0 && r.lagSeconds < 0.5;
}
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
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
        std::vector<double> bares, decodes, paints, paintedShares;
        for (int pair = 0; pair < kPairs; ++pair)
        {
            bares.push_back(BareDecode(blocks));
            decodes.push_back(RunPipeline(blocks, 1, c.pane, false, false).cpuPerFrame);
            const RunResult withRenderer = RunPipeline(blocks, 1, c.pane, true, false);
            paints.push_back(withRenderer.cpuPerFrame);
            paintedShares.push_back(withRenderer.decoded ? double(withRenderer.painted) / withRenderer.decoded
                                                         : 0);
        }
        const double bare = Median(bares);
        const double decodeOnly = Median(decodes);
        const double painted = Median(paints);
        std::printf(
            "%s: bare libavcodec %.2f ms CPU/frame; play library %.2f ms (ratio %.2f); with the QImage "
            "renderer at %dx%d %.2f ms (ratio %.2f); medians of %d\n",
            c.name, bare * 1e3, decodeOnly * 1e3, bare > 0 ? decodeOnly / bare : 0.0, c.pane.width(),
            c.pane.height(), painted * 1e3, bare > 0 ? painted / bare : 0.0, kPairs);
        // Fed as fast as the port takes it, a stream decodes faster than the display refreshes: the
        // panes are shown the newest picture of each refresh.
        std::printf("%s: share of the decoded pictures presented (unpaced, at most one a refresh): %.2f\n",
                    c.name, Median(paintedShares));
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

#include "PlaySdkBench.moc"
