// Download writer that keeps the stream's bytes unchanged (the recording-file form the play library
// reads back).
#pragma once

#include "CDecodeConvert.h"

#include <QFile>

class CFileNoConvert : public CDecodeConvert
{
public:
    CFileNoConvert() = default;
    ~CFileNoConvert() override;

    int open(const char* path, bool withParser) override;
    int close() override;
    int writeFrame(const char* data, int length, int width, int height, int frameRate,
                   const STREAM_FRAME* frame) override;
    int inputData(const char* data, int length, int* written) override;

    int WriteCount() const { return m_writeCount; }

    // Every so many writes the file is flushed, so a download cut short keeps most of what came.
    static constexpr int kFlushEvery = 40;

private:
    // -1 not open, -2 disk full, else 0; *bytes: what was written.
    int Write(const char* a, int aLength, const char* b, int bLength, qint64* bytes);

    QFile m_file;
    int m_writeCount = 0;
    int m_state = StateIdle;
};
