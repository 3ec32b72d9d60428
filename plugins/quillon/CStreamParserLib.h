// The stream parser library (StreamReaderModule), loaded once for the process from the plugin's own
// folder by absolute path; the working folder is never changed. A load that fails is tried again by the
// next writer that asks.
#pragma once

#include "StreamReaderModule.h"

#include <string>

struct StreamParserApi
{
    STREAM_PARSER_CreateFn Create = nullptr;
    STREAM_PARSER_DestroyFn Destroy = nullptr;
    STREAM_PARSER_InputDataFn InputData = nullptr;
    STREAM_PARSER_ResetFn Reset = nullptr;
    STREAM_PARSER_GetNextFrameFn GetNextFrame = nullptr;
    STREAM_PARSER_GetNextKeyFrameFn GetNextKeyFrame = nullptr;
    STREAM_PARSER_GetStreamTypeFn GetStreamType = nullptr;
};

namespace CStreamParserLib
{
// The library's functions, loading it on first use; null when it cannot be loaded.
const StreamParserApi* Get();
// The file the library is loaded from: the folder of this plugin, then the library's file name.
std::string LibraryPath();
} // namespace CStreamParserLib
