// Microphone capture for voice talk (PlayApi_OpenAudioRecord) through QtMultimedia, on a thread of
// its own with an event loop. One capture per process. Fails where there is no audio input.
#pragma once

#include "PlayApi.h"

namespace playsdk
{

class CAudioCapture
{
public:
    static bool Open(PlayApi_AudioCaptureCallback callback, int bitsPerSample, int sampleRate, int frameSize,
                     void* user);
    static bool Close();
};

} // namespace playsdk
