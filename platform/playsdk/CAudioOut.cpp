/*
 * Plays 16-bit PCM by pushing it into a sink on the default output device. Create hands out an
 * object only once its sink has started, with rate and channels fixed from then on, and the
 * destructor stops the sink.
 */
#include "CAudioOut.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>

#include <vector>

namespace playsdk
{

bool CAudioOut::Available()
{
    return !QMediaDevices::defaultAudioOutput().isNull();
}

std::unique_ptr<CAudioOut> CAudioOut::Create(int sampleRate, int channels)
{
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return nullptr;
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(channels);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format))
        return nullptr;
    std::unique_ptr<CAudioOut> out(new CAudioOut);
    out->m_rate = sampleRate;
    out->m_channels = channels;
    out->m_sink = std::make_unique<QAudioSink>(device, format);
    out->m_device = out->m_sink->start();
    if (!out->m_device)
        return nullptr;
    return out;
}

CAudioOut::~CAudioOut()
{
    if (m_sink)
        m_sink->stop();
}

void CAudioOut::Write(const int16_t* samples, size_t count, int volume)
{
    if (!m_device || count == 0)
        return;
    std::vector<int16_t> scaled(samples, samples + count);
    // Volume 65535 leaves the samples as they are. At 32768 a sample of 10000 becomes 5000, and
    // even the largest product, -32768 * 65534, fits in 32 bits.
    if (volume < 0xFFFF)
        for (int16_t& s : scaled)
            s = int16_t(int32_t(s) * volume / 0xFFFF);
    // A full device buffer drops the rest of the block rather than holding up the decode thread.
    m_device->write(reinterpret_cast<const char*>(scaled.data()), qint64(scaled.size() * sizeof(int16_t)));
}

} // namespace playsdk
