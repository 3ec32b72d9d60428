/*
 * Records from the default microphone on a dedicated thread and hands the sound to a callback, on
 * that same thread, in frames of exactly frameSize bytes. Open checks the format, starts the
 * thread and waits for it to report whether the source started. Close asks the thread's event loop
 * to quit and waits for the thread to end. A set g_thread marks a capture as open, and g_mutex
 * keeps Open and Close from overlapping.
 */
#include "CAudioCapture.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QEventLoop>
#include <QMediaDevices>
#include <QPointer>
#include <QThread>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace playsdk
{
namespace
{
constexpr auto kStartTimeout = std::chrono::seconds(3);
constexpr unsigned long kStopTimeoutMs = 3000;
constexpr int kMaxFrameSize = 1 << 16;

// Guards the capture thread and its loop.
std::mutex g_mutex;
QThread* g_thread = nullptr;
QPointer<QEventLoop> g_loop;
} // namespace

bool CAudioCapture::Open(PlayApi_AudioCaptureCallback callback, int bitsPerSample, int sampleRate,
                         int frameSize, void* user)
{
    if (!callback || (bitsPerSample != 8 && bitsPerSample != 16) || sampleRate <= 0 || frameSize <= 0 ||
        frameSize > kMaxFrameSize)
        return false;
    std::lock_guard<std::mutex> lk(g_mutex);
    if (g_thread)
        return false;
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull())
        return false;
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(bitsPerSample == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
    if (!device.isFormatSupported(format))
        return false;

    struct StartState
    {
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
        bool ok = false;
        QEventLoop* loop = nullptr;
    };
    // The lambda copies this pointer, so the state still exists for the thread when Open stops
    // waiting first.
    auto state = std::make_shared<StartState>();
    QThread* thread = QThread::create(
        [=]
        {
            QAudioSource source(device, format);
            QIODevice* io = source.start();
            QEventLoop loop;
            QByteArray pending;
            if (io)
                QObject::connect(io, &QIODevice::readyRead, &loop,
                                 [&]
                                 {
                                     pending += io->readAll();
                                     // Reads need not match frames, so the remainder is carried
                                     // over: with a frameSize of 320, reads of 500 and 200 bytes
                                     // give one frame each and leave 180, then 60.
                                     while (pending.size() >= frameSize)
                                     {
                                         callback(reinterpret_cast<const uint8_t*>(pending.constData()),
                                                  frameSize, user);
                                         pending.remove(0, frameSize);
                                     }
                                 });
            {
                std::lock_guard<std::mutex> sl(state->mutex);
                state->done = true;
                state->ok = io != nullptr;
                state->loop = &loop;
            }
            state->cv.notify_all();
            // Without a device there is nothing to wait for: the thread ends by itself and the
            // wait in Open's failure path is short.
            if (io)
                loop.exec();
            source.stop();
        });
    thread->start();
    std::unique_lock<std::mutex> sl(state->mutex);
    // Testing done under the mutex catches a report made before this wait began.
    const bool started = state->cv.wait_for(sl, kStartTimeout, [&] { return state->done; }) && state->ok;
    if (!started)
    {
        sl.unlock();
        thread->wait(kStopTimeoutMs);
        delete thread;
        return false;
    }
    g_loop = state->loop;
    g_thread = thread;
    return true;
}

bool CAudioCapture::Close()
{
    std::lock_guard<std::mutex> lk(g_mutex);
    if (!g_thread)
        return false;
    // Queued, so that the call is delivered inside exec: a direct quit before the thread has
    // entered its loop would have no effect.
    if (g_loop)
        QMetaObject::invokeMethod(g_loop.data(), "quit", Qt::QueuedConnection);
    const bool stopped = g_thread->wait(kStopTimeoutMs);
    // Destroying a QThread that still runs is fatal, so after a time-out the object is left alone
    // and the caller gets false.
    if (stopped)
        delete g_thread;
    g_thread = nullptr;
    return stopped;
}

} // namespace playsdk
