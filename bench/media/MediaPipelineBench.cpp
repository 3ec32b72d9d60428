// The live road from the stream data a device plugin hands over to the picture a pane receives:
// decode channel, play library port (queue, decode thread), display object and QImage renderer,
// against bare single-thread libavcodec decoding of the same stream, in the same run.
//
// The streams are encoded before anything is measured (the simulated devices' encoder), so the
// measured CPU holds no encoding. A feeder thread hands each stream's blocks to its decode channel
// at 25 fps, as a plugin's stream callback does; the main thread runs the event loop (no spinning).
//
// 1. CPU per frame, one stream painted into a 480x360 pane, for D1, 720p and 1080p: median of
//    several pairs (pipeline, bare), ratio printed per pair; for the simulated devices' test picture
//    (flat, cheap to decode, so the pipeline's fixed costs per frame weigh heavily) and for a busy
//    camera-like scene. The bare side is measured three ways: back to back, paced at 25 fps, and
//    paced with each picture scaled and converted for the pane by the road's own renderer, so that
//    the last ratio leaves what the road adds by handing pictures between threads.
// 2. N D1 streams (N up to 64) of the camera-like scene into the panes of a 64-pane grid, in rounds:
//    painted fps of the slowest pane and the median pane, decoded fps per stream, pictures the play
//    library dropped (a full buffer, or a live stream that fell behind skipping to its next key
//    frame), the largest decode queue seen, the slowest first picture of a pane after its stream
//    started, and the cores used against the cores the bare decoders need for the same streams.
// Run it on two cores: `taskset -c 0,1 bench/bench_media`. The last line is the D1 ratio.
// `--load [N]` runs only part 2 (only N streams when given). `--profile [camera] [seconds]` plays only the D1
// stream (the test picture, or the camera-like scene) into one pane for 20 s or the seconds given, for a
// profiler.
#include "CDecodeChannel.h"
#include "CDecodeChannelPool.h"
#include "Kavo.h"
#include "NewPlayer.h"
#include "QImageRender.h"
#include "SimEncoder.h"
#include "bench/common/BareH264.h"
#include "device/bus/CPlaySdkInterface.h"
#include "device/bus/CSdkManager.h"
#include "platform/playsdk/CStreamBlock.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QSize>
#include <QTemporaryDir>
#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using BareH264::CpuSeconds;
using BareH264::Median;

constexpr int kFps = 25;
constexpr int kStreamFrames = 100; // two key-frame periods, played in a loop
constexpr int kPairs = 3;
constexpr int kRatioRunMs = 3000;
constexpr int kLoadRunMs = 4000;
constexpr int kLoadRounds = 3;
constexpr int kDecodeType = 0; // the play library's key in SDKInfo.xml
constexpr int kDecodeNice = 5; // the play library's decode threads run at this niceness

class BenchPane : public QObject
{
    Q_OBJECT
public:
    explicit BenchPane(const QSize& size) { setProperty("size", size); }
    std::atomic<int> pictures{0};
    std::chrono::steady_clock::time_point first{}; // the first picture; main thread
public slots:
    void slot_SetImage(const QImage& image)
    {
        // The white page of a renderer before its first frame is no picture.
        if (!image.isNull() && image.pixel(0, 0) != qRgb(255, 255, 255))
        {
            if (first == std::chrono::steady_clock::time_point{})
                first = std::chrono::steady_clock::now();
            ++pictures;
        }
    }
};

void RunEvents(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// One encoded stream: its header block, then one video block per frame (frame header + payload).
struct Stream
{
    const char* name = "";
    int width = 0;
    int height = 0;
    std::vector<uint8_t> header;
    std::vector<std::vector<uint8_t>> blocks;
    std::vector<std::vector<uint8_t>> payloads; // what a bare decoder reads
};

Stream Encode(const char* name, int width, int height)
{
    Stream s;
    s.name = name;
    simdev::SimEncoder enc;
    if (!enc.Open(width, height, kFps))
        return s;
    s.width = enc.Width();
    s.height = enc.Height();
    Kavo_Stream_Header h{};
    h.magic = KAVO_STREAM_HEADER_MAGIC;
    h.headerSize = sizeof h;
    h.videoCodec = uint8_t(enc.KavoCodec());
    h.width = uint16_t(s.width);
    h.height = uint16_t(s.height);
    h.frameRate = kFps;
    s.header.assign(reinterpret_cast<const uint8_t*>(&h), reinterpret_cast<const uint8_t*>(&h) + sizeof h);
    std::vector<uint8_t> payload;
    for (int n = 0; n < kStreamFrames; ++n)
    {
        bool key = false;
        char line2[32];
        std::snprintf(line2, sizeof line2, "FRAME %05d", n);
        if (!enc.EncodeFrame(n, std::string("BENCH ") + name, line2, n == 0, &payload, &key))
            continue;
        s.blocks.push_back(playsdk::MakeFrameBlock(true, enc.KavoCodec(), key, 0, s.width, s.height, kFps,
                                                   uint32_t(n), payload.data(), uint32_t(payload.size())));
        s.payloads.push_back(payload);
    }
    return s;
}

// The camera-like scene (see BareH264): key frames where the loop starts again, so that the looped
// stream decodes cleanly.
Stream EncodeCameraLike(const char* name, int width, int height)
{
    Stream s;
    s.name = name;
    s.width = width;
    s.height = height;
    BareH264::SceneOptions options;
    options.fps = kFps;
    options.frames = kStreamFrames;
    options.gop = kStreamFrames / 2;
    options.threads = 1;
    options.forcedKeyEvery = kStreamFrames / 2;
    const bool encoded =
        BareH264::EncodeCameraLike(width, height, options,
                                   [&](const AVPacket& pkt)
                                   {
                                       s.blocks.push_back(playsdk::MakeFrameBlock(
                                           true, KAVO_CODEC_H264, (pkt.flags & AV_PKT_FLAG_KEY) != 0, 0,
                                           width, height, kFps, 0, pkt.data, uint32_t(pkt.size)));
                                       s.payloads.emplace_back(pkt.data, pkt.data + pkt.size);
                                   });
    if (!encoded)
        return s;
    Kavo_Stream_Header h{};
    h.magic = KAVO_STREAM_HEADER_MAGIC;
    h.headerSize = sizeof h;
    h.videoCodec = KAVO_CODEC_H264;
    h.width = uint16_t(width);
    h.height = uint16_t(height);
    h.frameRate = kFps;
    s.header.assign(reinterpret_cast<const uint8_t*>(&h), reinterpret_cast<const uint8_t*>(&h) + sizeof h);
    return s;
}

// Bare libavcodec decoding of the same access units, `loops` times over; CPU seconds per frame.
double BareDecodePerFrame(const Stream& s, int loops)
{
    BareH264::Decoder decoder;
    if (!decoder.IsOpen())
        return 0;
    int frames = 0;
    const double start = CpuSeconds();
    for (int l = 0; l < loops; ++l)
        for (const auto& au : s.payloads)
            frames += decoder.Decode(au);
    const double used = CpuSeconds() - start;
    return frames ? used / frames : 0;
}

// The same bare decoding paced as a live stream is: one access unit every 40 ms on a thread of its
// own, for `ms`, starting where the road's measurement starts in the loop. A decoder woken 25 times a
// second finds its caches cold, as the road's does; CPU seconds of the process per frame. With a
// `pane` size, each picture is also scaled and converted for a pane of that size by the renderer the
// road paints with, on the same thread (not handed to anyone): what the road does beyond decoding
// apart from its hand-overs between threads.
double BarePacedPerFrame(const Stream& s, int ms, const QSize& pane = QSize())
{
    BareH264::Decoder decoder;
    if (!decoder.IsOpen())
        return 0;
    QImageRender render;
    if (pane.isValid())
    {
        render.Init(0, s.width, s.height, false);
        render.SetTargetSize(pane);
        decoder.onPicture = [&](const AVFrame* f)
        {
            const uchar* const planes[3] = {f->data[0], f->data[1], f->data[2]};
            const int strides[3] = {f->linesize[0], f->linesize[1], f->linesize[2]};
            render.Prepare(planes, strides, f->width, f->height, nullptr);
        };
    }
    int frames = 0;
    double used = 0;
    std::thread paced(
        [&]
        {
            auto next = std::chrono::steady_clock::now();
            size_t k = 0;
            // Decodes the stream's next access units, one a period, until `end`; their pictures.
            auto playUntil = [&](std::chrono::steady_clock::time_point end)
            {
                int pictures = 0;
                for (; next < end; ++k)
                {
                    pictures += decoder.Decode(s.payloads[k % s.payloads.size()]);
                    next += std::chrono::milliseconds(1000 / kFps);
                    std::this_thread::sleep_until(next);
                }
                return pictures;
            };
            // As the road: 600 ms of stream before the measurement starts.
            playUntil(next + std::chrono::milliseconds(600));
            const double start = CpuSeconds();
            frames = playUntil(next + std::chrono::milliseconds(ms));
            used = CpuSeconds() - start;
        });
    paced.join();
    return frames ? used / frames : 0;
}

struct RunResult
{
    double cpuPerFrame = 0; // CPU seconds of the whole process per decoded frame
    double paintedFps = 0;  // slowest pane
    double medianPaneFps = 0;
    int queueMax = 0;        // largest decode queue (frames) seen, sampled every 100 ms
    double firstFrameMs = 0; // slowest pane, from the start of its stream to its first picture
    double decodedFps = 0;  // per stream
    long dropped = 0;       // blocks the play library refused (dropped to the next key frame)
    long skipped = 0;       // pictures a live stream that fell behind skipped
    double cores = 0;       // CPU seconds of the process per second of wall time
    double presentsPerS = 0; // times the user-interface thread presented new pictures
};

// The play library's own counters of a port (decoded pictures, pictures dropped or skipped).
int PortCount(const char* name, int port)
{
    CPlaySdkInterface* sdk = CSdkManager::GetInstance()->GetPlaySdk(kDecodeType);
    using CountFn = int32_t (*)(int32_t);
    auto fn = sdk ? reinterpret_cast<CountFn>(dlsym(sdk->Library(), name)) : nullptr;
    return fn ? fn(port) : 0;
}

long SumOverPorts(const char* name, int n)
{
    long sum = 0;
    for (int i = 0; i < n; ++i)
        sum += PortCount(name, i);
    return sum;
}

struct BareLoad
{
    double cores = 0;     // CPU seconds per second of wall time
    double lateMaxMs = 0; // the most a decoder fell behind its stream
    bool keptUp = false;  // no decoder fell a frame period or more behind
};

// N bare decoders, each on a thread of its own decoding its copy of the stream paced at 25 fps, for
// `ms`: what the road's decode threads do, without the road, at the niceness the play library gives
// its decode threads, so that both sides get the same share of a busy machine.
BareLoad BarePacedLoad(const Stream& s, int n, int ms)
{
    BareLoad r;
    std::vector<double> lateMs(size_t(n), 0.0);
    std::vector<std::thread> threads;
    const auto start = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
    const auto end = start + std::chrono::milliseconds(ms);
    const double cpu0 = CpuSeconds();
    for (int i = 0; i < n; ++i)
        threads.emplace_back(
            [&, i]
            {
                setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), kDecodeNice);
                BareH264::Decoder decoder;
                if (!decoder.IsOpen())
                    return;
                auto due = start;
                for (size_t k = 0; due < end; ++k)
                {
                    std::this_thread::sleep_until(due);
                    const auto late = std::chrono::steady_clock::now() - due;
                    lateMs[size_t(i)] =
                        std::max(lateMs[size_t(i)], std::chrono::duration<double, std::milli>(late).count());
                    decoder.Decode(s.payloads[k % s.payloads.size()]);
                    due += std::chrono::milliseconds(1000 / kFps);
                }
            });
    for (auto& t : threads)
        t.join();
    const double wallS = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.cores = (CpuSeconds() - cpu0) / wallS;
    r.lateMaxMs = *std::max_element(lateMs.begin(), lateMs.end());
    r.keptUp = r.lateMaxMs < 1000.0 / kFps;
    return r;
}

// Plays `n` copies of the stream into n panes of `pane` size for `ms`.
RunResult RunPipeline(const Stream& s, int n, const QSize& pane, int ms)
{
    RunResult r;
    std::vector<std::unique_ptr<BenchPane>> panes;
    std::vector<CDecodeChannel*> channels;
    for (int i = 0; i < n; ++i)
    {
        CDecodeChannel* ch = CDecodeChannelPool::GetInstance()->GetChannel(i);
        panes.push_back(std::make_unique<BenchPane>(pane));
        if (!ch || !ch->OpenStream(kDecodeType, true))
        {
            std::fprintf(stderr, "channel %d: open failed\n", i);
            return r;
        }
        ch->AddRenderTarget(panes.back().get(), 0);
        if (!ch->StartPlay(0) ||
            !ch->InputData(s.header.data(), int(s.header.size()), KAVO_DATA_STREAM_HEADER))
        {
            std::fprintf(stderr, "channel %d: start failed\n", i);
            return r;
        }
        channels.push_back(ch);
    }
    std::atomic<bool> stop{false};
    std::atomic<long> dropped{0};
    const auto started = std::chrono::steady_clock::now();
    // The feeder: every 40 ms the next block of every stream, as the devices' callbacks would.
    std::thread feeder(
        [&]
        {
            auto next = std::chrono::steady_clock::now();
            for (size_t k = 0; !stop; ++k)
            {
                const auto& block = s.blocks[k % s.blocks.size()];
                for (CDecodeChannel* ch : channels)
                {
                    if (!ch->InputData(block.data(), int(block.size()), KAVO_DATA_VIDEO_FRAME))
                        ++dropped;
                }
                next += std::chrono::milliseconds(1000 / kFps);
                std::this_thread::sleep_until(next);
            }
        });
    auto largestQueue = [&]
    {
        int q = 0;
        for (CDecodeChannel* ch : channels)
            q = std::max(q, ch->GetBufferValue(PLAYAPI_BUFFER_FRAMES));
        return q;
    };
    RunEvents(600); // first key frame, renderers created
    for (auto& p : panes)
        p->pictures = 0;
    const long dropped0 = dropped;
    const long decoded0 = SumOverPorts("PlayApi_GetDecodedFrameCount", n);
    const long lost0 = SumOverPorts("PlayApi_GetDroppedFrameCount", n);
    const auto wall0 = std::chrono::steady_clock::now();
    const int presents0 = NewPlayer::GetInstance()->PresentCount();
    const double cpu0 = CpuSeconds();
    // The queues are sampled only where they are reported (several streams): the sampling wakes this
    // thread, which the one-stream ratios would charge to the road.
    const int sampleMs = n > 1 ? 100 : ms;
    for (int t = 0; t < ms; t += sampleMs)
    {
        RunEvents(std::min(sampleMs, ms - t));
        r.queueMax = std::max(r.queueMax, largestQueue());
    }
    const double cpu = CpuSeconds() - cpu0;
    // A loaded event loop comes back later than asked: rates are per second of wall time.
    const double wallMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall0).count();
    r.dropped = dropped - dropped0;
    r.skipped = SumOverPorts("PlayApi_GetDroppedFrameCount", n) - lost0 - r.dropped;
    const long decoded = std::max(1L, SumOverPorts("PlayApi_GetDecodedFrameCount", n) - decoded0);
    r.cores = cpu * 1000.0 / wallMs;
    r.presentsPerS = (NewPlayer::GetInstance()->PresentCount() - presents0) * 1000.0 / wallMs;
    std::vector<double> paneFps;
    for (auto& p : panes)
    {
        paneFps.push_back(p->pictures.load() * 1000.0 / wallMs);
        const double firstMs = p->first == std::chrono::steady_clock::time_point{}
                                   ? 600.0 + ms
                                   : std::chrono::duration<double, std::milli>(p->first - started).count();
        r.firstFrameMs = std::max(r.firstFrameMs, firstMs);
    }
    r.paintedFps = *std::min_element(paneFps.begin(), paneFps.end());
    r.medianPaneFps = Median(paneFps);
    r.decodedFps = double(decoded) / n * 1000.0 / wallMs;
    r.cpuPerFrame = cpu / double(decoded);
    stop = true;
    feeder.join();
    for (size_t i = 0; i < channels.size(); ++i)
    {
        channels[i]->StopPlay(0);
        channels[i]->CloseStream();
    }
    RunEvents(100); // the display objects go away on this thread
    return r;
}

// N D1 streams into the panes of a 64-pane grid, in rounds: in each, N bare decoders paced as the
// streams are, then the road; painted fps per pane, drops, skips, queues, first pictures, cores.
void RunLoad(const Stream& s, int onlyN)
{
    std::printf(
        "\n2. N D1 streams (%s) at %d fps into panes of a 64-pane grid (240x135), %d rounds of %d ms\n",
        s.name, kFps, kLoadRounds, kLoadRunMs);
    std::printf("%4s %5s %10s %10s %9s %9s %9s %8s %8s %6s %9s %7s %10s\n", "N", "round", "bare late",
                "bare cores", "slowest/s", "median/s", "decoded/s", "dropped", "skipped", "queue", "first ms",
                "cores", "presents/s");
    for (int n : {1, 4, 16, 32, 64})
        for (int round = 0; round < kLoadRounds && (onlyN == 0 || onlyN == n); ++round)
        {
            const BareLoad bare = BarePacedLoad(s, n, kLoadRunMs);
            const RunResult r = RunPipeline(s, n, QSize(240, 135), kLoadRunMs);
            std::printf("%4d %5d %8.0f%s %10.2f %9.1f %9.1f %9.1f %8ld %8ld %6d %9.0f %7.2f %10.1f\n", n,
                        round + 1, bare.lateMaxMs, bare.keptUp ? "  " : " !", bare.cores, r.paintedFps,
                        r.medianPaneFps, r.decodedFps, r.dropped, r.skipped, r.queueMax, r.firstFrameMs,
                        r.cores, r.presentsPerS);
            std::fflush(stdout);
        }
    std::printf("bare late: the most a paced bare decoder fell behind its stream, ms (! a frame period or "
                "more: the bare decoders did not keep up); queue: the largest decode queue; first ms: the "
                "slowest pane's first picture after its stream started (a key frame every %d frames)\n",
                kStreamFrames / 2);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir temp;
    const QString sdk = temp.path() + QStringLiteral("/SDK");
    QDir().mkpath(sdk);
    QFile::link(QStringLiteral(PLAYSDK_DIR), sdk + QStringLiteral("/PlaySdk"));
    QFile info(sdk + QStringLiteral("/SDKInfo.xml"));
    if (!info.open(QIODevice::WriteOnly))
        return 1;
    info.write(
        "<?xml version=\"1.0\"?>\n<NetSDK><Total Number=\"0\"></Total></NetSDK>\n<PlaySDK><Total "
        "Number=\"1\">"
        "<PlaySDKName path=\"PlaySdk/VistrelPlay.dll\" fac=\"0\" Dirpath=\"PlaySdk\"/></Total></PlaySDK>\n");
    info.close();
    CSdkManager::GetInstance()->LoadAllSdkFrom(sdk);
    if (!CSdkManager::GetInstance()->GetPlaySdk(kDecodeType))
    {
        std::fprintf(stderr, "play library missing\n");
        return 1;
    }
    CDecodeChannelPool::GetInstance()->CreateChannels(CDecodeChannelPool::kMaxChannels);

    av_log_set_level(AV_LOG_ERROR);
    if (argc > 1 && QByteArray(argv[1]) == "--profile")
    {
        // Only the D1 road into one pane, long enough for a profiler; nothing else is encoded, so
        // that a slow profiler reaches the road soon.
        const bool camera = argc > 2 && QByteArray(argv[2]) == "camera";
        const int seconds = argc > 3 ? std::max(1, QByteArray(argv[3]).toInt()) : 20;
        const Stream s = camera ? EncodeCameraLike("D1", 704, 576) : Encode("D1", 704, 576);
        const RunResult r = RunPipeline(s, 1, QSize(480, 360), seconds * 1000);
        std::printf(
            "D1 road alone: %.3f ms CPU per frame, bare decode %.3f ms (back to back), %.3f ms (paced), "
            "%.3f ms (paced, with the pane's conversion)\n",
            r.cpuPerFrame * 1e3, BareDecodePerFrame(s, 3) * 1e3, BarePacedPerFrame(s, 3000) * 1e3,
            BarePacedPerFrame(s, 3000, QSize(480, 360)) * 1e3);
        CDecodeChannelPool::ReleaseInstance();
        return 0;
    }
    if (argc > 1 && QByteArray(argv[1]) == "--load")
    {
        // Only the N-stream part, on the camera-like scene: the test picture decodes several times
        // faster than a camera's and hides the load.
        RunLoad(EncodeCameraLike("D1", 704, 576), argc > 2 ? QByteArray(argv[2]).toInt() : 0);
        CDecodeChannelPool::ReleaseInstance();
        return 0;
    }
    std::printf("Encoding the streams (not measured)...\n");
    const Stream streams[] = {Encode("D1", 704, 576), Encode("720p", 1280, 720), Encode("1080p", 1920, 1080)};
    const Stream cameraLike[] = {EncodeCameraLike("D1", 704, 576), EncodeCameraLike("720p", 1280, 720),
                                 EncodeCameraLike("1080p", 1920, 1080)};
    for (const Stream& s : streams)
        if (s.blocks.empty())
        {
            std::fprintf(stderr, "%s: no stream\n", s.name);
            return 1;
        }

    // Ratios against the bare decoder run back to back (warm caches) and paced at 25 fps as the road is;
    // the last column against the paced decoder that also converts each picture for the pane, which
    // leaves the road's hand-overs between threads.
    double d1Ratio[2][3] = {{0, 0, 0}, {0, 0, 0}};
    const QSize pane(480, 360);
    for (int set = 0; set < 2; ++set)
    {
        std::printf("\n1%c. CPU per frame, one stream into a 480x360 pane (process CPU / bare libavcodec "
                    "decode), %s\n",
                    set ? 'b' : 'a',
                    set ? "a busy camera-like scene" : "the simulated devices' test picture");
        std::printf("%-6s %5s %12s %12s %12s %12s %8s %8s %8s\n", "stream", "pair", "road ms/frm", "bare ms/frm",
                    "paced ms/frm", "p+conv ms/f", "ratio", "paced", "p+conv");
        for (const Stream& s : set ? cameraLike : streams)
        {
            if (s.blocks.empty())
                continue;
            std::vector<double> ratios, pacedRatios, convRatios;
            for (int pair = 0; pair < kPairs; ++pair)
            {
                const RunResult road = RunPipeline(s, 1, pane, kRatioRunMs);
                const double bare = BareDecodePerFrame(s, 3);
                const double paced = BarePacedPerFrame(s, kRatioRunMs);
                const double converted = BarePacedPerFrame(s, kRatioRunMs, pane);
                ratios.push_back(bare > 0 ? road.cpuPerFrame / bare : 0);
                pacedRatios.push_back(paced > 0 ? road.cpuPerFrame / paced : 0);
                convRatios.push_back(converted > 0 ? road.cpuPerFrame / converted : 0);
                std::printf("%-6s %5d %12.3f %12.3f %12.3f %12.3f %8.2f %8.2f %8.2f\n", s.name, pair + 1,
                            road.cpuPerFrame * 1e3, bare * 1e3, paced * 1e3, converted * 1e3, ratios.back(),
                            pacedRatios.back(), convRatios.back());
                std::fflush(stdout);
            }
            std::printf("%-6s median ratio %.2f, paced %.2f, paced with the conversion %.2f\n", s.name,
                        Median(ratios), Median(pacedRatios), Median(convRatios));
            if (s.width == 704)
            {
                d1Ratio[set][0] = Median(ratios);
                d1Ratio[set][1] = Median(pacedRatios);
                d1Ratio[set][2] = Median(convRatios);
            }
        }
    }

    RunLoad(cameraLike[0], 0);
    CDecodeChannelPool::ReleaseInstance();
    std::printf("\nD1 pipeline CPU per frame / bare decode (back to back, paced, paced with the conversion): "
                "%.2f %.2f %.2f (test picture), %.2f %.2f %.2f (camera-like)\n",
                d1Ratio[0][0], d1Ratio[0][1], d1Ratio[0][2], d1Ratio[1][0], d1Ratio[1][1], d1Ratio[1][2]);
    return 0;
}

#include "MediaPipelineBench.moc"
