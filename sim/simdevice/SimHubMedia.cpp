// The simulated devices' media threads: live streams, playback, download and talk audio.
#include "AviFile.h"
#include "Kavo.h"
#include "SimEncoder.h"
#include "SimHubPrivate.h"

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <strings.h>

namespace simdev
{
namespace
{

// Builds the bodies that worker threads run to produce simulated media: live video with an
// optional tone, playback, downloads into a file, and talk audio. Each builder returns a lambda
// that keeps copies of its arguments, so the hub steers a running body only through the shared
// atomics and its SimWorker. Live and playback open an encoder, send a stream header and then
// frame blocks to the sink. Downloads write to a file and report through the progress callback,
// where a position of -1 means the end. The loops pause through WaitFor and leave when it returns
// false.
constexpr int kDownloadFrameMs = 50;

// Taken from the system clock because the value is shown and sent as a time of day. LiveBody paces
// itself on the steady clock instead, which a change of the computer's time does not move.
int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Gives local time in whole seconds: the division drops the milliseconds, so 1999 is shown as
// second 1.
std::string TimeText(int64_t ms)
{
    const time_t t = static_cast<time_t>(ms / 1000);
    struct tm local;
    // The reentrant form is needed because several media threads format times at once, and
    // localtime would share one static buffer between them.
    localtime_r(&t, &local);
    char text[64];
    snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
             local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

// Size and codec are read from the opened encoder rather than the device configuration, so that
// the header agrees with the frame blocks, which take them from the same place.
std::vector<uint8_t> StreamHeader(const SimEncoder& enc, int frameRate, bool audio, int64_t startMs)
{
    Kavo_Stream_Header h;
    // The struct is sent as raw bytes, so fields not set below and any padding must be zero rather
    // than stack contents.
    memset(&h, 0, sizeof h);
    h.magic = KAVO_STREAM_HEADER_MAGIC;
    h.headerSize = sizeof h;
    h.videoCodec = static_cast<uint8_t>(enc.KavoCodec());
    h.audioCodec = audio ? KAVO_CODEC_PCM16 : KAVO_CODEC_NONE;
    h.width = static_cast<uint16_t>(enc.Width());
    h.height = static_cast<uint16_t>(enc.Height());
    h.frameRate = static_cast<uint32_t>(frameRate);
    h.sampleRate = audio ? 8000 : 0;
    h.channels = audio ? 1 : 0;
    h.bitsPerSample = audio ? 16 : 0;
    h.startMs = startMs;
    const auto* p = reinterpret_cast<const uint8_t*>(&h);
    return std::vector<uint8_t>(p, p + sizeof h);
}

// Puts header and payload into one buffer, so that a sink receives a complete frame in a single
// call. Audio blocks use the same layout with other meanings for w, h and rate, see LiveBody.
std::vector<uint8_t> FrameBlock(int codec, bool key, int w, int h, int rate, uint32_t number, int64_t wallMs,
                                const uint8_t* payload, size_t length)
{
    Kavo_Frame_Header f;
    memset(&f, 0, sizeof f);
    f.magic = KAVO_FRAME_HEADER_MAGIC;
    f.headerSize = sizeof f;
    f.codec = static_cast<uint8_t>(codec);
    f.flags = key ? KAVO_FRAME_FLAG_KEY : 0;
    f.payloadLength = static_cast<uint32_t>(length);
    f.width = static_cast<uint16_t>(w);
    f.height = static_cast<uint16_t>(h);
    f.rate = static_cast<uint32_t>(rate);
    f.frameNumber = number;
    f.wallClockMs = wallMs;
    std::vector<uint8_t> block(sizeof f + length);
    memcpy(block.data(), &f, sizeof f);
    // An empty payload yields a block of the header alone; its pointer may be null, which memcpy
    // does not allow even for length 0.
    if (length)
        memcpy(block.data() + sizeof f, payload, length);
    return block;
}

// 8 kHz 16-bit tone of `samples` samples, continuing at sample `phase`.
std::vector<uint8_t> Tone(int samples, int64_t phase)
{
    std::vector<uint8_t> out(static_cast<size_t>(samples) * 2);
    for (int i = 0; i < samples; ++i)
    {
        // The phase counts samples since the stream began. A 320-sample block holds 17.6 cycles of
        // 440 Hz, so starting each block at zero would make an audible jump at every seam. The
        // peak of 3000 stays well inside 16 bits.
        const double v = 3000.0 * std::sin(2.0 * M_PI * 440.0 * static_cast<double>(phase + i) / 8000.0);
        const auto s = static_cast<int16_t>(v);
        // Low byte first, whatever the byte order of the computer.
        out[2 * i] = static_cast<uint8_t>(s & 0xFF);
        out[2 * i + 1] = static_cast<uint8_t>((s >> 8) & 0xFF);
    }
    return out;
}

} // namespace

// Channels count from 0 inside the hub and from 1 in names: channel 0 with prefix "Cam" becomes
// "Cam01". A long prefix is cut to fit the buffer.
std::string ChannelName(const DeviceConfig& dev, int channel)
{
    char text[64];
    snprintf(text, sizeof text, "%s%02d", dev.channelNamePrefix.c_str(), channel + 1);
    return text;
}

// Runs until the worker stops or `alive` turns false. keyRequest and audio are polled once per
// frame, so a change takes effect with the next frame.
SimWorker::Body LiveBody(int id, DeviceConfig dev, int channel, int streamIndex, int64_t clockOffset,
                         DataSink sink, std::shared_ptr<std::atomic<bool>> alive,
                         std::shared_ptr<std::atomic<bool>> keyRequest,
                         std::shared_ptr<std::atomic<bool>> audio)
{
    return [=](SimWorker& self)
    {
        const bool sub = streamIndex != 0;
        const int w = sub ? dev.subWidth : dev.width;
        const int h = sub ? dev.subHeight : dev.height;
        const int fps = sub ? dev.subFrameRate : dev.frameRate;
        SimEncoder enc;
        // On failure the body ends before anything was sent, so the sink does not even see a
        // header.
        if (!enc.Open(w, h, fps))
            return;
        const std::string line1 = dev.name + " " + ChannelName(dev, channel) + (sub ? " SUB" : " MAIN");
        bool headerSent = false;
        bool lastAudio = false;
        // A frame rate of zero or less counts as 10, which also keeps the division valid: 25 gives
        // 40 ms, 0 gives 100 ms.
        const int periodMs = 1000 / (fps > 0 ? fps : 10);
        auto next = std::chrono::steady_clock::now();
        std::vector<uint8_t> payload;
        int64_t samplePhase = 0;
        for (uint32_t n = 0; !self.Stopping(); ++n)
        {
            if (!alive->load())
                break;
            // The offset is in seconds, so the stream carries the device's clock and not this
            // computer's.
            const int64_t wallMs = NowMs() + clockOffset * 1000;
            const bool withAudio = audio->load();
            // The header says whether there is audio, so it is sent again when audio is switched,
            // ahead of the first frame that follows the change.
            if (!headerSent || withAudio != lastAudio)
            {
                const auto header = StreamHeader(enc, fps, withAudio, wallMs);
                sink(id, KAVO_DATA_STREAM_HEADER, header.data(), static_cast<int>(header.size()));
                headerSent = true;
                lastAudio = withAudio;
            }
            bool key = false;
            // Reading and clearing in one step makes a request force one key frame, and a request
            // that arrives just afterwards is kept for the next turn.
            const bool force = keyRequest->exchange(false);
            if (enc.EncodeFrame(n, line1, TimeText(wallMs), force, &payload, &key))
            {
                const auto block = FrameBlock(enc.KavoCodec(), key, enc.Width(), enc.Height(), fps, n, wallMs,
                                              payload.data(), payload.size());
                sink(id, KAVO_DATA_VIDEO_FRAME, block.data(), static_cast<int>(block.size()));
            }
            if (withAudio)
            {
                // As much sound as one frame lasts: 8000 / 25 = 320 samples, or 40 ms.
                const int samples = 8000 / (fps > 0 ? fps : 10);
                const auto pcm = Tone(samples, samplePhase);
                samplePhase += samples;
                // For audio the width, height and rate arguments carry 1 channel, 16 bits and 8000
                // samples a second, the same values as in the stream header.
                const auto block =
                    FrameBlock(KAVO_CODEC_PCM16, false, 1, 16, 8000, n, wallMs, pcm.data(), pcm.size());
                sink(id, KAVO_DATA_AUDIO_FRAME, block.data(), static_cast<int>(block.size()));
            }
            // The deadline moves by a fixed period, so encoding time does not add up: with a 40 ms
            // period and 12 ms of work, the wait is about 28 ms. A late turn waits 0 and catches
            // up.
            next += std::chrono::milliseconds(periodMs);
            const auto wait =
                std::chrono::duration_cast<std::chrono::milliseconds>(next - std::chrono::steady_clock::now())
                    .count();
            if (!self.WaitFor(static_cast<int>(wait > 0 ? wait : 0)))
                break;
        }
    };
}

// The place in the recording is kept in posMs, milliseconds from start. Speed changes only the
// wait between frames, not the recorded time from one frame to the next.
SimWorker::Body PlaybackBody(int id, DeviceConfig dev, int channel, int64_t start, int64_t end, DataSink sink,
                             ProgressSink progress, std::shared_ptr<std::atomic<bool>> paused,
                             std::shared_ptr<std::atomic<int>> speedSteps,
                             std::shared_ptr<std::atomic<int64_t>> seekTo)
{
    return [=](SimWorker& self)
    {
        const int fps = dev.frameRate > 0 ? dev.frameRate : 10;
        SimEncoder enc;
        if (!enc.Open(dev.width, dev.height, fps))
            return;
        const std::string line1 = dev.name + " " + ChannelName(dev, channel) + " PLAYBACK";
        const int64_t spanMs = (end - start) * 1000;
        int64_t posMs = 0;
        const auto header = StreamHeader(enc, fps, false, start * 1000);
        sink(id, KAVO_DATA_STREAM_HEADER, header.data(), static_cast<int>(header.size()));
        std::vector<uint8_t> payload;
        bool forceKey = true;
        // The end is included: a 10 s span at 25 fps shows positions 0, 40 up to 10000, and a span
        // of zero still shows one frame.
        for (uint32_t n = 0; !self.Stopping() && posMs <= spanMs; ++n)
        {
            // Takes the pending seek and leaves "none" behind. This comes before the pause check,
            // so a seek during a pause moves the position at once and its key frame is sent on
            // resuming.
            const int64_t seek = seekTo->exchange(INT64_MIN);
            if (seek != INT64_MIN)
            {
                // A time inside the span is a time; anything smaller is a byte offset into the file,
                // taken as a share of the span at a nominal 64 KiB per second.
                posMs = seek >= start ? (seek - start) * 1000 : (seek / 65536) * 1000;
                // With start at 1700000000, a seek to 1700000090 gives 90000 ms and an offset of
                // 6553600 gives 100000 ms. A result outside the span plays from the beginning.
                if (posMs < 0 || posMs > spanMs)
                    posMs = 0;
                forceKey = true;
            }
            if (paused->load())
            {
                if (!self.WaitFor(20))
                    break;
                continue;
            }
            bool key = false;
            const int64_t wallMs = start * 1000 + posMs;
            if (enc.EncodeFrame(n, line1, TimeText(wallMs), forceKey, &payload, &key))
            {
                const auto block = FrameBlock(enc.KavoCodec(), key, enc.Width(), enc.Height(), fps, n, wallMs,
                                              payload.data(), payload.size());
                sink(id, KAVO_DATA_VIDEO_FRAME, block.data(), static_cast<int>(block.size()));
            }
            forceKey = false;
            if (progress)
                progress(id, static_cast<int>(end - start), static_cast<int>(posMs / 1000));
            posMs += 1000 / fps;
            const int steps = speedSteps->load();
            // The same limits as in PlaybackControl, giving 1/16 to 16 times normal speed. At 25
            // fps, 2 steps wait 10 ms a frame and -4 steps wait 640 ms.
            const double speed = std::pow(2.0, steps < -4 ? -4 : (steps > 4 ? 4 : steps));
            if (!self.WaitFor(static_cast<int>(1000.0 / fps / speed)))
                break;
        }
        // The end is reported only when the span has played out; a stopped playback does not send
        // it.
        if (!self.Stopping() && progress)
            progress(id, static_cast<int>(end - start), -1);
    };
}

SimWorker::Body DownloadBody(int id, DeviceConfig dev, int channel, int64_t start, int64_t end,
                             std::string path, ProgressSink progress)
{
    return [=](SimWorker& self)
    {
        // The host names the container by the extension: ".avi" gets an AVI file, as a device's
        // SDK converts on the way; anything else the block stream as it comes.
        const bool avi = path.size() >= 4 && strcasecmp(path.c_str() + path.size() - 4, ".avi") == 0;
        FILE* file = avi ? nullptr : fopen(path.c_str(), "wb");
        avifile::AviWriter aviFile;
        SimEncoder enc;
        const bool ok = enc.Open(dev.width, dev.height, 1);
        if (avi && ok)
        {
            avifile::AviVideoFormat v;
            if (enc.KavoCodec() == KAVO_CODEC_MPEG4)
                std::memcpy(v.fourcc, "FMP4", 4);
            v.width = static_cast<uint32_t>(enc.Width());
            v.height = static_cast<uint32_t>(enc.Height());
            v.framesPerSecond = 1;
            aviFile.Open(path, v, avifile::AviAudioFormat(), start * 1000);
        }
        // A target that could not be opened is reported as a total of 0 with position -1, so the
        // host is not left waiting for progress.
        if (avi ? !aviFile.IsOpen() : !file)
        {
            if (file)
                fclose(file);
            if (progress)
                progress(id, 0, -1);
            return;
        }
        // A download carries one frame a second of the span (at most 60), which keeps it quick while
        // its frames still show the recording's times.
        const int64_t seconds = end > start ? end - start : 1;
        const int frames = static_cast<int>(seconds < 60 ? seconds : 60);
        // Type and length go ahead of each block, so a reader can step from one block to the next.
        auto writeBlock = [file](int type, const std::vector<uint8_t>& block)
        {
            Kavo_Block_Header bh{type, static_cast<int32_t>(block.size())};
            fwrite(&bh, sizeof bh, 1, file);
            fwrite(block.data(), 1, block.size(), file);
        };
        if (file)
            writeBlock(KAVO_DATA_STREAM_HEADER, StreamHeader(enc, 1, false, start * 1000));
        const std::string line1 = dev.name + " " + ChannelName(dev, channel) + " DOWNLOAD";
        std::vector<uint8_t> payload;
        int n = 0;
        for (; ok && n < frames && !self.Stopping(); ++n)
        {
            // Spreads the frames evenly over the span: 300 s in 60 frames is one every 5 s, so
            // frame 3 shows start + 15 s.
            const int64_t wallMs = (start + n * seconds / frames) * 1000;
            bool key = false;
            if (enc.EncodeFrame(n, line1, TimeText(wallMs), n == 0, &payload, &key))
            {
                if (avi)
                    aviFile.WriteVideo(payload.data(), static_cast<uint32_t>(payload.size()), key);
                else
                    writeBlock(KAVO_DATA_VIDEO_FRAME,
                               FrameBlock(enc.KavoCodec(), key, enc.Width(), enc.Height(), 1,
                                          static_cast<uint32_t>(n), wallMs, payload.data(), payload.size()));
            }
            if (progress)
                progress(id, frames, n + 1);
            // A transfer takes its time, as from a real recorder: a frame every 50 ms.
            if (!self.WaitFor(kDownloadFrameMs))
                break;
        }
        // Either kind of file is closed before the final report, so a host that opens it on -1
        // finds it fully written.
        if (file)
            fclose(file);
        if (avi)
            aviFile.Close();
        if (!self.Stopping() && progress)
            progress(id, frames, -1);
    };
}

SimWorker::Body PictureDownloadBody(int id, DeviceConfig dev, Recording picture, std::string path,
                                    ProgressSink progress)
{
    return [=](SimWorker& self)
    {
        std::vector<uint8_t> jpeg;
        const std::string line1 = dev.name + " " + ChannelName(dev, picture.channel) + " PICTURE";
        // The file is opened only after the picture was encoded, so a failed encoding does not
        // create or empty it.
        FILE* file =
            SimEncoder::EncodePicture(dev.width, dev.height, line1, TimeText(picture.start * 1000), &jpeg)
                ? fopen(path.c_str(), "wb")
                : nullptr;
        const bool ok = file && fwrite(jpeg.data(), 1, jpeg.size(), file) == jpeg.size();
        if (file)
            fclose(file);
        if (self.Stopping() || !progress)
            return;
        // Success reports 1 of 1 and then the end; failure reports only the end, with a total of 0
        // as in DownloadBody.
        if (ok)
            progress(id, 1, 1);
        progress(id, ok ? 1 : 0, -1);
    };
}

// Sends bare PCM without stream or frame headers, until the worker stops or `alive` turns false.
SimWorker::Body TalkBody(int id, AudioSink sink, std::shared_ptr<std::atomic<bool>> alive)
{
    return [=](SimWorker& self)
    {
        int64_t phase = 0;
        while (!self.Stopping() && alive->load())
        {
            const auto pcm = Tone(320, phase); // 40 ms at 8 kHz
            phase += 320;
            sink(id, pcm.data(), static_cast<int>(pcm.size()));
            if (!self.WaitFor(40))
                break;
        }
    };
}

} // namespace simdev
