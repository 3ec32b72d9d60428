/*
 * Stand-in for the outside play SDK: the flat PlayApi_ functions through which Vistrel decodes,
 * plays, records, snapshots and captures audio. Vistrel loads this library at run time from the
 * SDK folder and resolves every function by name; the device plugins' stream blocks (Kavo.h) go
 * in unchanged through PlayApi_InputData.
 *
 * Ports: 0..PLAYAPI_MAX_PORT-1. Each open port has its own decode thread; decoded pictures come
 * back as packed I420 (Y, then U, then V, no row padding) through the decoded-frame callback on
 * that thread, or, once a picture callback is set, by reference without a copy. A live stream whose
 * pictures waited in the port's buffer longer than a live picture may (500 ms) goes on from its
 * newest queued key frame. No function throws; failures are false, 0 or -1.
 *
 * Plain C, callable from C and C++.
 */
#ifndef VISTREL_PLAYAPI_H
#define VISTREL_PLAYAPI_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C"
{
#endif

#if defined(__GNUC__)
#define PLAYAPI_EXPORT __attribute__((visibility("default")))
#else
#define PLAYAPI_EXPORT
#endif

#define PLAYAPI_MAX_PORT 128
/* Paths handed in are limited to what the host's path buffers hold (terminator excluded). */
#define PLAYAPI_MAX_PATH 255

/* Stream modes of PlayApi_OpenStreamEx. */
#define PLAYAPI_STREAM_LIVE 0 /* decode as data arrives */
#define PLAYAPI_STREAM_FILE 1 /* recorded data: paced by the frames' times, speed and pause apply */

/* Record types of PlayApi_StartDataRecord. */
#define PLAYAPI_RECORD_RAW                                                                                   \
    0 /* an elementary stream, the block headers in SEI units (older files: "264DV" header, then the blocks) \
       */
#define PLAYAPI_RECORD_AVI 1

/* Picture types of PlayApi_CatchPic. */
#define PLAYAPI_PICTURE_JPEG 0
#define PLAYAPI_PICTURE_BMP 1

/* Information types of PlayApi_QueryInfo. */
#define PLAYAPI_INFO_FRAME_TIME 1 /* six int32: year, month, day, hour, minute, second (local time) */
/* One int32: once a write of the port's recording fails (disk full, I/O error, file-size limit), the
 * recorder writes nothing more and this is the system's error number (errno) of that write, until
 * the next PlayApi_StartDataRecord; the file stays open until PlayApi_StopDataRecord closes it. 0
 * while the recording writes or none runs. */
#define PLAYAPI_INFO_RECORD_ERROR 2
/* One int64: the bytes of the port's current recording file, or of its last one once
 * PlayApi_StopDataRecord closed it, in which case it is the file's length as it was closed (an AVI
 * file's index included). While it records, what was handed to the file so far. The library answers
 * from what it wrote, without looking the file up, so the answer stands when the file's folder can no
 * longer be read. 0 before the port's first recording; a new PlayApi_StartDataRecord starts again
 * from 0. */
#define PLAYAPI_INFO_RECORD_BYTES 3

/* Buffer kinds of PlayApi_GetBufferValue / PlayApi_ResetBuffer. */
#define PLAYAPI_BUFFER_SOURCE 1 /* bytes of stream data waiting */
#define PLAYAPI_BUFFER_FRAMES 3 /* video frames waiting to be decoded */

/* SetParam ids. */
#define PLAYAPI_PARAM_CAPTURE 10      /* value: address of a capture block (format, type, path) */
#define PLAYAPI_PARAM_CAPTURE_TYPE 11 /* value: address of a 32-bit capture type */

/* The second to last word of the decoded-frame callback. */
#define PLAYAPI_FRAME_I420 1

/* Length of the header of raw recordings; a raw recording starts with "264DV". */
#define PLAYAPI_RAW_HEADER_SIZE 1036

    /* One decoded frame: width x height x 3 / 2 bytes of packed I420. `frameType` is PLAYAPI_FRAME_I420,
     * `timeMs` the low 32 bits of the frame's wall-clock time in ms. */
    typedef void (*PlayApi_DecodedFrameCallback)(int32_t port, const uint8_t* buffer, int32_t size,
                                                 int32_t width, int32_t height, int32_t frameType,
                                                 int32_t timeMs, void* user);
    /* One decoded picture handed over by reference: the three planes of a 4:2:0 picture (Y of
     * width x height, U and V of width / 2 x height / 2, each with its own row stride in bytes), the low 32
     * bits of its wall-clock time in ms. The planes stay valid and unchanged for as long as a reference is
     * held: the picture callback's caller holds one for the length of the call; `addRef` takes another,
     * which `release` gives back (from any thread). A picture is never written once handed over. */
    typedef struct PlayApi_Picture PlayApi_Picture;
    struct PlayApi_Picture
    {
        const uint8_t* planes[3];
        int32_t strides[3];
        int32_t width;
        int32_t height;
        int32_t timeMs;
        void (*addRef)(PlayApi_Picture* picture);
        void (*release)(PlayApi_Picture* picture);
    };
    /* Called for every decoded picture instead of the decoded-frame callback, once set. */
    typedef void (*PlayApi_PictureCallback)(int32_t port, PlayApi_Picture* picture, void* user);
    /* The file's frame index is built (port, number of video frames). */
    typedef void (*PlayApi_FileRefDoneCallback)(int32_t port, int32_t frameCount);
    /* The last frame of a file was shown. */
    typedef void (*PlayApi_FileEndCallback)(int32_t port, void* user);
    /* The stream needs a decode password (code says why). */
    typedef void (*PlayApi_DecodePasswordCallback)(int32_t port, int32_t code, void* user);
    /* One block of captured microphone audio. */
    typedef void (*PlayApi_AudioCaptureCallback)(const uint8_t* buffer, int32_t length, void* user);

    PLAYAPI_EXPORT bool PlayApi_OpenStreamEx(int32_t port, int32_t bufferSize, int32_t streamMode,
                                             PlayApi_DecodedFrameCallback callback, int32_t flag, void* user);
    PLAYAPI_EXPORT bool PlayApi_OpenStream(int32_t port, const uint8_t* header, int32_t headerSize,
                                           int32_t bufferSize);
    PLAYAPI_EXPORT bool PlayApi_SetStreamOpenMode(int32_t port, int32_t mode);
    PLAYAPI_EXPORT bool PlayApi_SetDisplayBuf(int32_t port, int32_t frames);
    PLAYAPI_EXPORT bool PlayApi_CloseStream(int32_t port);
    /* `window` is a native window for the decoders that draw themselves; this library never draws. */
    PLAYAPI_EXPORT bool PlayApi_StartPlay(int32_t port, intptr_t window);
    PLAYAPI_EXPORT bool PlayApi_StopPlay(int32_t port);
    /* Never blocks: when the port's buffer is full the frame and every following video frame up to the
     * next key frame are dropped (false, counted by PlayApi_GetDroppedFrameCount). */
    PLAYAPI_EXPORT bool PlayApi_InputData(int32_t port, const uint8_t* data, int32_t length,
                                          int32_t dataType);

    PLAYAPI_EXPORT bool PlayApi_PlaySound(int32_t port);
    PLAYAPI_EXPORT bool PlayApi_StopSoundShare(int32_t port);
    PLAYAPI_EXPORT bool PlayApi_StopSound(void);
    PLAYAPI_EXPORT bool PlayApi_SetVolume(int32_t port, int32_t volume); /* 0..65535 */
    PLAYAPI_EXPORT int32_t PlayApi_GetVolume(int32_t port);

    PLAYAPI_EXPORT bool PlayApi_PlayPause(int32_t port, int32_t pause);
    PLAYAPI_EXPORT bool PlayApi_PlayFast(int32_t port);
    PLAYAPI_EXPORT bool PlayApi_PlaySlow(int32_t port);
    PLAYAPI_EXPORT bool PlayApi_PlayOneByOneForhead(int32_t port);
    PLAYAPI_EXPORT bool PlayApi_PlayOneByOneBack(int32_t port);
    PLAYAPI_EXPORT float PlayApi_GetPlayPos(int32_t port);
    PLAYAPI_EXPORT bool PlayApi_SetPlayPos(int32_t port, float position);

    PLAYAPI_EXPORT bool PlayApi_OpenFileEx(int32_t port, const char* path,
                                           PlayApi_FileRefDoneCallback refDone,
                                           PlayApi_DecodedFrameCallback callback, void* user);
    PLAYAPI_EXPORT bool PlayApi_OpenFile(int32_t port, const char* path);
    PLAYAPI_EXPORT bool PlayApi_CloseFile(int32_t port);
    PLAYAPI_EXPORT bool PlayApi_SetFileEndCallBack(int32_t port, PlayApi_FileEndCallback callback,
                                                   void* user);
    PLAYAPI_EXPORT bool PlayApi_SetFileRefCallBack(int32_t port, PlayApi_FileRefDoneCallback callback,
                                                   void* user);

    PLAYAPI_EXPORT bool PlayApi_CatchPic(int32_t port, const char* path, int32_t pictureType);
    PLAYAPI_EXPORT bool PlayApi_SetColor(int32_t port, int32_t region, int32_t brightness, int32_t contrast,
                                         int32_t saturation, int32_t hue);
    PLAYAPI_EXPORT bool PlayApi_GetColor(int32_t port, int32_t region, int32_t* brightness, int32_t* contrast,
                                         int32_t* saturation, int32_t* hue);

    PLAYAPI_EXPORT int32_t PlayApi_GetBufferValue(int32_t port, int32_t kind);
    PLAYAPI_EXPORT int32_t PlayApi_GetSourceBufferRemain(int32_t port);
    PLAYAPI_EXPORT bool PlayApi_ResetBuffer(int32_t port, int32_t kind);
    PLAYAPI_EXPORT bool PlayApi_ResetSourceBuffer(int32_t port);
    PLAYAPI_EXPORT bool PlayApi_RefreshPlay(int32_t port);
    PLAYAPI_EXPORT bool PlayApi_QueryInfo(int32_t port, int32_t type, void* buffer, int32_t size,
                                          int32_t* returned);

    PLAYAPI_EXPORT bool PlayApi_StartDataRecord(int32_t port, const char* path, int32_t recordType);
    PLAYAPI_EXPORT bool PlayApi_StopDataRecord(int32_t port);
    PLAYAPI_EXPORT bool PlayApi_SetParam(int32_t port, int32_t id, intptr_t value);
    PLAYAPI_EXPORT bool PlayApi_SetNeedDecodePasswordCallbackFun(int32_t port,
                                                                 PlayApi_DecodePasswordCallback callback,
                                                                 void* user);

    /* Captures the default microphone: `bitsPerSample` 8 or 16, `sampleRate` Hz, blocks of `frameSize` bytes.
     * False where there is no audio input. */
    PLAYAPI_EXPORT bool PlayApi_OpenAudioRecord(PlayApi_AudioCaptureCallback callback, int32_t bitsPerSample,
                                                int32_t sampleRate, int32_t frameSize, int32_t reserved,
                                                void* user);
    PLAYAPI_EXPORT bool PlayApi_CloseAudioRecord(void);

    PLAYAPI_EXPORT bool PlayApi_InitDDraw(int32_t window);
    PLAYAPI_EXPORT bool PlayApi_SetDisplayCallBack(int32_t port, PlayApi_DecodedFrameCallback callback,
                                                   void* user);

    /* Pictures of an open port go to `callback` by reference, without the copy into a packed frame; a null
     * callback goes back to the decoded-frame callback. Reset when the port is opened again. */
    PLAYAPI_EXPORT bool PlayApi_SetPictureCallBack(int32_t port, PlayApi_PictureCallback callback,
                                                   void* user);

    /* Video frames dropped on this port since it was opened because its buffer was full, or skipped because a
     * live stream fell behind and went on from its newest queued key frame (-1: no port). */
    PLAYAPI_EXPORT int32_t PlayApi_GetDroppedFrameCount(int32_t port);
    /* Video frames decoded and handed to the frame callback since the port was opened (-1: no port). */
    PLAYAPI_EXPORT int32_t PlayApi_GetDecodedFrameCount(int32_t port);

#ifdef __cplusplus
}
#endif

#endif
