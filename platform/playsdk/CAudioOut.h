// Sound output of a port through QtMultimedia (signed 16-bit PCM). Where the machine has no audio
// output device, Available() is false and PlayApi_PlaySound fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class QAudioSink;
class QIODevice;

namespace playsdk
{

class CAudioOut
{
public:
    static bool Available();
    // Null where no output device can be opened.
    static std::unique_ptr<CAudioOut> Create(int sampleRate, int channels);
    ~CAudioOut();

    bool Matches(int sampleRate, int channels) const
    {
        return sampleRate == m_rate && channels == m_channels;
    }
    // `volume` 0..65535 scales the samples.
    void Write(const int16_t* samples, size_t count, int volume);

private:
    CAudioOut() = default;
    int m_rate = 0;
    int m_channels = 0;
    std::unique_ptr<QAudioSink> m_sink;
    QIODevice* m_device = nullptr; // owned by the sink
};

} // namespace playsdk
