// Download writer that turns the device's stream into an AVI file with one H.264 video stream and, when
// the stream carries sound, one 16-bit PCM audio stream (G.711 A-law is expanded). Every file starts with
// a key frame: earlier pictures and sound are dropped.
#pragma once

#include "AviFile.h"
#include "CDecodeConvert.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class CAVIConver : public CDecodeConvert
{
public:
    CAVIConver();
    ~CAVIConver() override;
    CAVIConver(const CAVIConver&) = delete;
    CAVIConver& operator=(const CAVIConver&) = delete;

    // -2 without the stream parser library, an errno value when the file cannot be made, -3 without a
    // parser instance; 0 on success.
    int open(const char* path, bool withParser) override;
    int close() override;
    int writeFrame(const char* data, int length, int width, int height, int frameRate,
                   const STREAM_FRAME* frame) override;
    int inputData(const char* data, int length, int* written) override;

    uint32_t VideoFrames() const { return m_videoFrames; }
    uint32_t AudioBlocks() const { return m_audioBlocks; }

private:
    int CloseLocked();
    int WriteFrameLocked(const char* data, int length, int width, int height, int frameRate,
                         const STREAM_FRAME* frame);

    std::mutex m_mutex; // guards everything below: the download's data thread and its stop both write
    avifile::AviWriter m_avi;
    std::string m_path;
    uint32_t m_videoFrames = 0;
    uint32_t m_audioBlocks = 0;
    bool m_keySeen = false;
    int m_state = StateIdle;
    void* m_parser = nullptr;
    // The stream's description as the parser last reported it; the AVI file is laid out from it when the
    // first key frame arrives.
    uint32_t m_sampleRate = 0;
    uint16_t m_bitsPerSample = 16;
    uint16_t m_channels = 1;
    uint32_t m_audioCodec = 0;
    uint32_t m_frameRate = 0;
    int64_t m_startMs = 0;
    std::vector<int16_t> m_pcm; // expanded sound of one block, grown to the largest block
};
