/*
 * Stands in for libmodel, the vendor network library under the Quillon device plugin, with its LAN search
 * function SDK_SearchDevices; the devices behind it are the simulated ones of sim/simdevice.
 *
 * The vendor library exports its functions by ordinal, but for SDK_SearchDevices. ELF has no ordinals, so
 * each ordinal is a named symbol here and LIBMODEL_ORDINAL_TABLE is the one catalogue of which name serves
 * which ordinal. Plain C; the records keep fixed layouts (offsets named below). Every call is recorded with
 * the simulated-device hub under its symbol name.
 */
#ifndef VISTREL_LIBMODEL_H
#define VISTREL_LIBMODEL_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C"
{
#endif

#define LIBMODEL_API __attribute__((visibility("default")))

/* ---- records ----------------------------------------------------------------------------------- */

/* Device information filled by the login (48 bytes read; the caller's block is larger). */
#define LM_DEVINFO_SIZE 64
#define LM_DEVINFO_SERIAL 0     /* text, 48 bytes */
#define LM_DEVINFO_ALARM_IN 48  /* u8 */
#define LM_DEVINFO_ALARM_OUT 49 /* u8 */
#define LM_DEVINFO_DISKS 50     /* u8 */
#define LM_DEVINFO_TYPE 51      /* u8: 100 DVR, 101 IPC, 102 DVR, 103 NVR, 104 DVR */
#define LM_DEVINFO_CHANNELS 52  /* u8: analog channels */
#define LM_COUNT_NOT_REPORTED 255

    /* Local date and time (24 bytes). */
    typedef struct LM_TIME
    {
        int32_t year, month, day, hour, minute, second;
    } LM_TIME;

    /* One recording as the library finds, plays and downloads it (204 bytes). */
    typedef struct LM_FILE_RECORD
    {
        int32_t channel;     /* 0 */
        char fileName[128];  /* 4 */
        uint32_t sizeKiB;    /* 132 */
        LM_TIME start;       /* 136 */
        LM_TIME end;         /* 160 */
        int32_t value184;    /* 184 */
        int32_t value188;    /* 188 */
        uint8_t recordType;  /* 192 */
        uint8_t reserved[3]; /* 193 */
        int32_t value196;    /* 196 */
        int32_t value200;    /* 200 */
    } LM_FILE_RECORD;

/* Device commands the stand-in gives a meaning of its own. */
#define LM_CMD_CLOCK 8         /* write: an LM_TIME */
#define LM_CMD_CHANNEL_NAMES 3 /* 32 entries of 372 bytes, name at 4 (32 bytes) */
#define LM_CMD_NAME_FORMAT 53  /* short read: 1 byte, 0 */
#define LM_CMD_IP_CHANNELS 41  /* short read: 24 bytes, u16 IP channels at 0, byte 8: 1 NVR, 0 hybrid */
#define LM_CMD_DECODER_CFG 43  /* decoders: the screen division, 2624 bytes, channel -1 */
#define LM_CMD_DECODER_TOUR                                                                                  \
    105                       /* decoders: the output tours from the block's start; a write of channel n     \
                                 carries output n's record at its place in the block */
#define LM_CMD_P2P 130        /* short read: 16 bytes, bit 0 of word 0: remote configuration */
#define LM_CMD_TALK_FORMATS 9 /* talk-format read: int count, then entries of 76 bytes */
#define LM_CMD_RECORD_PAGE 0x10003D /* configuration read with a 164-byte condition: 164-byte entries */
#define LM_PAGE_ENTRY_SIZE 164
#define LM_PAGE_ENTRY_END 36  /* eight int32: year, month, day, 0, hour, minute, second, 0 */
#define LM_PAGE_ENTRY_NAME 68 /* text: channel_start_end_v1_v2_v3_v4_x_type_size */
#define LM_PAGE_ENTRIES 16

/* Stream settings, device command 87 (18364 bytes): int32 channel count at 0, then 32 channel records of
   572 bytes from byte 60, each a main-stream record at 0 and a sub-stream record at 284. */
#define LM_CMD_STREAMS 87
#define LM_STREAMS_SIZE 18364
#define LM_STREAMS_COUNT 0
#define LM_STREAMS_FIRST 60
#define LM_STREAMS_CHANNEL_SIZE 572
#define LM_STREAMS_SUB 284
/* One stream record, from its start. */
#define LM_STREAM_VIDEO 0         /* u8: 1 on */
#define LM_STREAM_AUDIO 1         /* u8: 1 on */
#define LM_STREAM_RESOLUTION 4    /* int32: the device's resolution code */
#define LM_STREAM_FRAME_RATE 8    /* int32: frames per second */
#define LM_STREAM_RATE_MODE 12    /* int32: 0 constant, 1 variable */
#define LM_STREAM_BIT_RATE 16     /* int32: kbit/s */
#define LM_STREAM_QUALITY 20      /* int32 */
#define LM_STREAM_KEY_INTERVAL 24 /* int32: frames between key frames */

/* Week schedules, device command 54 (recording) and 55 to 57 (the alarm schedules of kinds 0 to 2), each
   134640 bytes: int32 channel count at 0, then 32 channel records of 4200 bytes from byte 240. A record
   holds its on flag (u8) at 0 and from byte 8 seven days, Sunday first, of 48 half-hour slots as bits
   (6 bytes a day; slot s of a day is bit s % 8 of the day's byte s / 8). */
#define LM_CMD_RECORD_SCHEDULE 54
#define LM_CMD_ALARM_SCHEDULE 55
#define LM_SCHEDULE_SIZE 134640
#define LM_SCHEDULE_COUNT 0
#define LM_SCHEDULE_FIRST 240
#define LM_SCHEDULE_CHANNEL_SIZE 4200
#define LM_SCHEDULE_ON 0
#define LM_SCHEDULE_SLOTS 8
#define LM_SCHEDULE_DAY_BYTES 6
#define LM_SCHEDULE_DAY_SLOTS 48

/* Message numbers of the message callback. */
#define LM_MSG_ALARM_INPUT 0x2101
#define LM_MSG_MOTION 0x2102
#define LM_MSG_VIDEO_LOSS 0x2103
#define LM_MSG_TAMPERING 0x2104
#define LM_MSG_DISK_FULL 0x2106
#define LM_MSG_DISK_ERROR 0x2107

/* One device of SDK_SearchDevices (156 bytes). */
#define LM_SEARCH_RECORD_SIZE 156
#define LM_SEARCH_ADDRESS 0 /* text, 16 bytes */
#define LM_SEARCH_PORT 16   /* int32 */
#define LM_SEARCH_MAC 52    /* text, 40 bytes */
#define LM_SEARCH_KIND 92   /* decimal text: 0 IPC, 1 DVR, 2 NVR */

    /* ---- callbacks ---------------------------------------------------------------------------------- */
    typedef void (*LM_DisconnectCallback)(int32_t login, int32_t value1, int32_t value2, void* user);
    typedef void (*LM_MessageCallback)(int32_t message, int32_t login, const char* buffer, int32_t length,
                                       int32_t value1, int32_t value2, void* user);
    typedef void (*LM_DataCallback)(int32_t handle, int32_t dataType, const char* buffer, int32_t size,
                                    void* user);
    /* position -1: the stream reached its end. */
    typedef void (*LM_PosCallback)(int32_t handle, int32_t total, int32_t position, void* user);
    typedef void (*LM_TalkCallback)(int32_t talk, const char* data, int32_t length, int32_t dataType,
                                    void* user);

/* ---- the ordinal catalogue ---------------------------------------------------------------------- */
#define LIBMODEL_ORDINAL_TABLE(X)                                                                            \
    X(8, LM_Cleanup)                                                                                         \
    X(15, LM_DownloadFile)                                                                                   \
    X(18, LM_PlaySpeedUp)                                                                                    \
    X(19, LM_FindFileClose)                                                                                  \
    X(20, LM_FindFileStart)                                                                                  \
    X(21, LM_FindNextFile)                                                                                   \
    X(23, LM_GetConfig)                                                                                      \
    X(27, LM_GetLastError)                                                                                   \
    X(38, LM_Init)                                                                                           \
    X(41, LM_Login)                                                                                          \
    X(42, LM_Logout)                                                                                         \
    X(43, LM_MakeKeyFrame)                                                                                   \
    X(50, LM_PtzControl)                                                                                     \
    X(51, LM_PlayPause)                                                                                      \
    X(52, LM_PlayBackByFile)                                                                                 \
    X(53, LM_PlayBackByTime)                                                                                 \
    X(55, LM_GetTalkFormats)                                                                                 \
    X(63, LM_GetShortConfig)                                                                                 \
    X(66, LM_StartStream)                                                                                    \
    X(75, LM_PlaySetPos)                                                                                     \
    X(81, LM_SetMessageCallback)                                                                             \
    X(82, LM_SetConfig)                                                                                      \
    X(83, LM_SetTalkFormat)                                                                                  \
    X(85, LM_SetNetParams)                                                                                   \
    X(89, LM_SetDataCallback)                                                                                \
    X(99, LM_PlaySlowDown)                                                                                   \
    X(102, LM_LoginAttach)                                                                                   \
    X(104, LM_StartTalk)                                                                                     \
    X(108, LM_StopDownload)                                                                                  \
    X(111, LM_LoginRelease)                                                                                  \
    X(114, LM_StopPlayBack)                                                                                  \
    X(115, LM_StopStream)                                                                                    \
    X(118, LM_StopTalk)                                                                                      \
    X(121, LM_SendTalk)

    /* The symbol serving an ordinal, or null. */
    LIBMODEL_API const char* LM_OrdinalName(int ordinal);

    LIBMODEL_API int32_t LM_Init(LM_DisconnectCallback callback, void* user);
    LIBMODEL_API void LM_Cleanup(void);
    LIBMODEL_API void LM_SetMessageCallback(LM_MessageCallback callback, void* user);
    LIBMODEL_API void LM_SetNetParams(const void* block52);
    LIBMODEL_API int32_t LM_Login(const char* address, uint16_t port, const char* user, const char* password,
                                  void* deviceInfo, int32_t* error, int32_t reserved1, int32_t reserved2);
    LIBMODEL_API int32_t LM_GetLastError(void);
    LIBMODEL_API int32_t LM_LoginAttach(int32_t login);
    LIBMODEL_API int32_t LM_LoginRelease(int32_t login);
    LIBMODEL_API int32_t LM_Logout(int32_t login);
    LIBMODEL_API int32_t LM_StartStream(int32_t login, int32_t channel, int32_t reserved, int32_t streamCode,
                                        int32_t reserved2);
    LIBMODEL_API int32_t LM_SetDataCallback(int32_t stream, LM_DataCallback callback, void* user);
    LIBMODEL_API int32_t LM_StopStream(int32_t stream);
    LIBMODEL_API int32_t LM_MakeKeyFrame(int32_t login, int32_t channel, int32_t streamType);
    LIBMODEL_API int32_t LM_PtzControl(int32_t login, int32_t channel, int32_t code, uint8_t p1, uint8_t p2,
                                       uint8_t p3, uint8_t stop);
    LIBMODEL_API int32_t LM_SetTalkFormat(int32_t login, int32_t kind, const void* block76);
    LIBMODEL_API int32_t LM_StartTalk(int32_t login, LM_TalkCallback callback, void* user);
    LIBMODEL_API int32_t LM_StopTalk(int32_t talk);
    LIBMODEL_API int32_t LM_SendTalk(int32_t talk, const char* data, int32_t length);
    LIBMODEL_API int32_t LM_FindFileStart(int32_t login, int32_t channel, int32_t fileType, int32_t reserved,
                                          const LM_TIME* start, const LM_TIME* end, int32_t reserved2,
                                          int32_t timeoutMs);
    LIBMODEL_API int32_t LM_FindNextFile(int32_t find, LM_FILE_RECORD* out);
    LIBMODEL_API int32_t LM_FindFileClose(int32_t find);
    LIBMODEL_API int32_t LM_PlayBackByFile(int32_t login, const LM_FILE_RECORD* file, int32_t reserved,
                                           LM_PosCallback posCallback, void* posUser,
                                           LM_DataCallback dataCallback, void* dataUser);
    LIBMODEL_API int32_t LM_PlayBackByTime(int32_t login, int32_t channel, const LM_TIME* start,
                                           const LM_TIME* end, int32_t reserved, LM_PosCallback posCallback,
                                           void* posUser, LM_DataCallback dataCallback, void* dataUser,
                                           int32_t reserved2);
    LIBMODEL_API int32_t LM_DownloadFile(int32_t login, const LM_FILE_RECORD* file, const char* targetPath,
                                         LM_PosCallback posCallback, void* user);
    LIBMODEL_API int32_t LM_PlaySpeedUp(int32_t handle);
    LIBMODEL_API int32_t LM_PlaySlowDown(int32_t handle);
    LIBMODEL_API int32_t LM_PlayPause(int32_t handle, int32_t pause);
    LIBMODEL_API int32_t LM_PlaySetPos(int32_t handle, int32_t timePos, int32_t bytePos);
    LIBMODEL_API int32_t LM_StopPlayBack(int32_t handle);
    LIBMODEL_API int32_t LM_StopDownload(int32_t handle);
    LIBMODEL_API int32_t LM_GetConfig(int32_t login, int32_t command, int32_t channel, void* buffer,
                                      int32_t size, int32_t* returned, int32_t timeoutMs,
                                      const void* condition, int32_t conditionSize);
    LIBMODEL_API int32_t LM_GetShortConfig(int32_t login, int32_t command, void* buffer, int32_t size,
                                           int32_t* returned, int32_t timeoutMs);
    LIBMODEL_API int32_t LM_GetTalkFormats(int32_t login, int32_t command, void* buffer, int32_t size,
                                           int32_t* returned, int32_t timeoutMs);
    LIBMODEL_API int32_t LM_SetConfig(int32_t login, int32_t command, int32_t channel, const void* buffer,
                                      int32_t size, int32_t timeoutMs);

    /* Imported by name: LAN search into 156-byte records. */
    LIBMODEL_API int32_t SDK_SearchDevices(void* buffer, int32_t size, int32_t* returned, int32_t timeoutMs);

#ifdef __cplusplus
}
static_assert(sizeof(LM_TIME) == 24, "LM_TIME");
static_assert(sizeof(LM_FILE_RECORD) == 204, "LM_FILE_RECORD");
#endif

#endif /* VISTREL_LIBMODEL_H */
