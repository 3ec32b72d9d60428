// A download's file writer: takes the stream of a download (the recording-file form, a block header and
// the block, in pieces of any size) and keeps it in a local file. CFileNoConvert writes it unchanged,
// CAVIConver turns it into an AVI file.
#pragma once

#include "StreamReaderModule.h"

class CDecodeConvert
{
public:
    // Writer states.
    enum
    {
        StateIdle = 0,
        StateOpen = 1,
        StateClosed = 2
    };

    virtual ~CDecodeConvert() = default;
    // 0 on success.
    virtual int open(const char* path, bool withParser) = 0;
    virtual int close() = 0;
    // One parsed frame (`frame` describes it; `data`/`length` are its bytes).
    virtual int writeFrame(const char* data, int length, int width, int height, int frameRate,
                           const STREAM_FRAME* frame) = 0;
    // A piece of the stream; *written: the bytes taken.
    virtual int inputData(const char* data, int length, int* written) = 0;
};
