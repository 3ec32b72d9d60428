/*
 * Stands in for StreamReaderModule, the outside stream parser library the Quillon plugin loads at run time
 * to split a downloaded stream into frames. Its input is the recording-file form of Kavo.h (a
 * Kavo_Block_Header, then the block), in pieces of any size; its output is one frame record at a time.
 * Plain C.
 */
#ifndef VISTREL_STREAMREADERMODULE_H
#define VISTREL_STREAMREADERMODULE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C"
{
#endif

#define STREAMREADER_API __attribute__((visibility("default")))

/* Frame kinds. */
#define STREAM_FRAME_VIDEO 1
#define STREAM_FRAME_AUDIO 2
#define STREAM_FRAME_INFO 3 /* the stream's description: sizes, rates and whether it carries sound */
/* Video frame kinds. */
#define STREAM_VIDEO_KEY 0
#define STREAM_VIDEO_OTHER 1

    /* One parsed frame; `data` stays valid until the next call on the same parser. */
    typedef struct STREAM_FRAME
    {
        const char* data;
        uint32_t length;
        uint32_t frameKind; /* STREAM_FRAME_* */
        uint32_t videoKind; /* STREAM_VIDEO_* */
        uint32_t codec;     /* Kavo_Codec of the frame (for STREAM_FRAME_INFO: the audio codec) */
        uint32_t frameRate;
        uint32_t width;
        uint32_t height;
        uint16_t bitsPerSample;
        uint16_t channels;
        uint32_t sampleRate; /* 0: no sound */
        int64_t wallClockMs;
    } STREAM_FRAME;

    STREAMREADER_API void* STREAM_PARSER_Create(int32_t mode, int32_t reserved);
    STREAMREADER_API void STREAM_PARSER_Destroy(void* parser);
    /* 0: taken; -1: bad arguments or a stream that is not in the recording-file form. */
    STREAMREADER_API int32_t STREAM_PARSER_InputData(void* parser, const char* data, int32_t length);
    STREAMREADER_API int32_t STREAM_PARSER_Reset(void* parser);
    STREAMREADER_API const STREAM_FRAME* STREAM_PARSER_GetNextFrame(void* parser);
    STREAMREADER_API const STREAM_FRAME* STREAM_PARSER_GetNextKeyFrame(void* parser);
    STREAMREADER_API int32_t STREAM_PARSER_GetStreamType(void* parser);

    typedef void* (*STREAM_PARSER_CreateFn)(int32_t, int32_t);
    typedef void (*STREAM_PARSER_DestroyFn)(void*);
    typedef int32_t (*STREAM_PARSER_InputDataFn)(void*, const char*, int32_t);
    typedef int32_t (*STREAM_PARSER_ResetFn)(void*);
    typedef const STREAM_FRAME* (*STREAM_PARSER_GetNextFrameFn)(void*);
    typedef const STREAM_FRAME* (*STREAM_PARSER_GetNextKeyFrameFn)(void*);
    typedef int32_t (*STREAM_PARSER_GetStreamTypeFn)(void*);

#ifdef __cplusplus
}
#endif

#endif /* VISTREL_STREAMREADERMODULE_H */
