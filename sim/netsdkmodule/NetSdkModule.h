/*
 * Stands in for NetSdkModule, the vendor network SDK under the Nauvo device plugin; the devices behind it
 * are the simulated ones of sim/simdevice.
 *
 * The vendor library exports most functions by ordinal only. ELF has no ordinals, so each ordinal is a
 * named symbol here and NETSDK_ORDINAL_TABLE is the one catalogue of which name serves which ordinal.
 * Plain C; every record keeps the vendor's byte layout (offsets named below).
 */
#ifndef VISTREL_NETSDKMODULE_H
#define VISTREL_NETSDKMODULE_H

#include "Kavo.h"

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C"
{
#endif

/* Default visibility keeps a function in the library's dynamic symbol table even when the build
   hides symbols by default; without it a lookup by name would not find the function. */
#define NETSDK_API __attribute__((visibility("default")))

/* ---- records ----------------------------------------------------------------------------------- */

/* Device information returned by the login (400 bytes; also configuration 17). */
#define NETSDK_DEVINFO_SIZE 400
/* The block has no struct: each NETSDK_DEVINFO_ field value is a byte offset from its start.
   Copying a field out with memcpy avoids assumptions about the alignment of the caller's buffer. */
#define NETSDK_DEVINFO_FIRMWARE 0     /* text, 64 bytes */
#define NETSDK_DEVINFO_BUILD_DATE 192 /* seven-field date record */
/* The 64 bytes end at 287, directly before the analog count at 288, so a longer name would
   overwrite that count. The text is in the device's code page and needs converting before it is
   used as UTF-8. */
#define NETSDK_DEVINFO_NAME 224       /* text, 64 bytes, device code page */
#define NETSDK_DEVINFO_ANALOG 288
#define NETSDK_DEVINFO_ALARM_IN 296
#define NETSDK_DEVINFO_ALARM_OUT 300
#define NETSDK_DEVINFO_TALK 304
#define NETSDK_DEVINFO_KIND 312 /* 0 DVR, 1 NVR, 2 IPC, 3 hybrid, 4 IVR, 5 MVR */
#define NETSDK_DEVINFO_AUDIO 316
#define NETSDK_DEVINFO_IP 324
#define NETSDK_DEVINFO_MODEL 332 /* text, 64 bytes */
#define NETSDK_DEVINFO_RESTRICTION 396
#define NETSDK_COUNT_NOT_REPORTED 255

    /* Local calendar records. */
    typedef struct NETSDK_TIME6
    {
        /* Six 32-bit fields without padding, 24 bytes. The field names match those in
           NETSDK_TIME7, so sdkstub::FromLocal and ToLocal accept either record; those templates
           use the full year and months from 1 to 12. */
        int32_t year, month, day, hour, minute, second;
    } NETSDK_TIME6;
    typedef struct NETSDK_TIME7
    {
        /* The extra field after day moves hour from offset 12 to 16, so a NETSDK_TIME6 cannot be
           copied over this record as raw bytes; assign the fields by name. */
        int32_t year, month, day, unused, hour, minute, second;
    } NETSDK_TIME7;

    /* Request of a live stream (16 bytes). */
    typedef struct NETSDK_PREVIEW_REQ
    {
        int32_t channel;
        int32_t streamKind; /* 0 main, 1 sub */
        int32_t reserved[2];
    } NETSDK_PREVIEW_REQ;

    /* One block of stream data handed to the stream-data callback (the vendor's record, pointer widened). */
    typedef struct NETSDK_FRAME
    {
        int32_t dataType; /* Kavo_DataType: the stream format of Kavo.h */
        /* On a 64-bit build the pointer is aligned to 8, so four bytes of padding follow dataType
           and the record takes 24 bytes. Its size differs between 32-bit and 64-bit builds, and
           the assertions below leave it out. */
        const char* data;
        int32_t length;
    } NETSDK_FRAME;

    /* Time condition of a search, playback or download by time (92 bytes). */
    typedef struct NETSDK_TIME_COND
    {
        /* The layout adds up without padding: three 32-bit fields make 12, start ends at 36, end
           at 60, and the 32 reserved bytes reach 92. */
        int32_t channel;
        int32_t recordType;
        int32_t reserved;
        NETSDK_TIME6 start; /* 12 */
        NETSDK_TIME6 end;   /* 36 */
        uint8_t reserved2[32];
    } NETSDK_TIME_COND;

    /* One recording (184 bytes). */
    typedef struct NETSDK_FILE_INFO
    {
        int32_t channel;
        int32_t fileSize;
        int32_t reserved;
        /* 12 + 108 = 120, where start begins. The length of this array fixes the offset of both
           dates, so changing it breaks the layout. */
        char fileName[108]; /* 12 */
        NETSDK_TIME7 start; /* 120 */
        int32_t reserved2;  /* 148 */
        NETSDK_TIME7 end;   /* 152 */
        int32_t reserved3;  /* 180 */
    } NETSDK_FILE_INFO;
/* A buffer for a full page takes 64 * 184 = 11776 bytes. */
#define NETSDK_FILES_PER_PAGE 64

    /* Alarm message record {channel, kind, state}; state 0 means the condition holds. */
    typedef struct NETSDK_ALARM_MSG
    {
        int32_t channel;
        int32_t kind; /* 1, 2 alarm input; 3 disk full; 4 motion; 5 video loss; 6 tampering; 7 disk error */
        /* The sense is the reverse of a usual flag: {3, 4, 0} says that motion is present on
           channel 3, and a nonzero state says that it is not. */
        int32_t state;
    } NETSDK_ALARM_MSG;

/* Network block (configuration 20; also the first 144 bytes of a LAN search record). */
#define NETSDK_NET_SIZE 144
/* The octets lie in reading order, the first at byte 64 and the last at 67. Loaded as an integer
   on a little-endian machine they come out reversed, so ntohl is needed before arithmetic or a
   numeric comparison. */
#define NETSDK_NET_IPV4 64 /* 32 bits, network byte order */
#define NETSDK_NET_MASK 68
#define NETSDK_NET_GATEWAY 72
#define NETSDK_NET_VALUE76 76
#define NETSDK_NET_PORT 80
#define NETSDK_NET_VALUE88 88
/* An odd offset, so the text has to be reached through a byte pointer. It runs from 109 to 140,
   inside the 144-byte block. */
#define NETSDK_NET_MAC 109 /* text, 32 bytes */
#define NETSDK_SEARCH_RECORD_SIZE 312
/* Lies past the first 144 bytes, so it exists in a LAN search record but not in the block of
   configuration 20. */
#define NETSDK_SEARCH_KIND 304

/* Configuration numbers the stand-in gives a meaning of its own. */
#define NETSDK_CFG_DEVINFO 17
/* Month counts from 0 here, as in struct tm, whereas sdkstub::ToLocal fills time records from 1:
   March is 2 in this block and 3 in a NETSDK_TIME7 filled that way. Moving a date between the two
   needs that adjustment. */
#define NETSDK_CFG_CLOCK 18 /* 192 bytes: year, month from 0, day, weekday, hour, minute, second, dst */
#define NETSDK_CFG_NET 20
/* The whole block is 32 * 64 = 2048 bytes, and the name at index i starts at 64 * i, for example
   at 128 for index 2. */
#define NETSDK_CFG_NAMES 31    /* 32 names of 64 bytes, device code page */
#define NETSDK_CFG_SET_TIME 45 /* a seven-field date record */

    /* ---- callbacks ---------------------------------------------------------------------------------- */
    typedef void (*NETSDK_DisconnectCallback)(int login, int value1, int value2, void* user);
    typedef void (*NETSDK_MessageCallback)(int login, NETSDK_ALARM_MSG* message, int value, void* user);
    typedef int (*NETSDK_RealDataCallback)(int stream, const NETSDK_FRAME* frame, void* user);

/* ---- the ordinal catalogue ---------------------------------------------------------------------- */
#define NETSDK_ORDINAL_TABLE(X)                                                                              \
    X(1, NET_SDK_Init)                                                                                       \
    X(2, NET_SDK_Cleanup)                                                                                    \
    X(3, NET_SDK_GetLastError)                                                                               \
    X(4, NET_SDK_SetConnectTime)                                                                             \
    X(5, NET_SDK_Login)                                                                                      \
    X(6, NET_SDK_Logout)                                                                                     \
    X(7, NET_SDK_SetMessageCallback)                                                                         \
    X(8, NET_SDK_SetupAlarmChan)                                                                             \
    X(9, NET_SDK_CloseAlarmChan)                                                                             \
    X(10, NET_SDK_GetDevConfig)                                                                              \
    X(11, NET_SDK_SetDevConfig)                                                                              \
    X(12, NET_SDK_SetConfigOverNet)                                                                          \
    X(13, NET_SDK_GetUserList)                                                                               \
    X(14, NET_SDK_StartRealPlay)                                                                             \
    X(15, NET_SDK_StopRealPlay)                                                                              \
    X(19, NET_SDK_SetRealDataCallback)                                                                       \
    X(20, NET_SDK_RemoveRealDataCallback)                                                                    \
    X(21, NET_SDK_FindFile)                                                                                  \
    X(23, NET_SDK_PlayBackByFile)                                                                            \
    X(25, NET_SDK_PlayBackByTime)                                                                            \
    X(26, NET_SDK_StopPlayBack)                                                                              \
    X(27, NET_SDK_PlayBackControl)                                                                           \
    X(28, NET_SDK_DownloadByFile)                                                                            \
    X(30, NET_SDK_StopDownload)                                                                              \
    X(35, NET_SDK_PTZControl)                                                                                \
    X(36, NET_SDK_DeviceControl)                                                                             \
    X(37, NET_SDK_SearchDevice)                                                                              \
    X(38, NET_SDK_StartTalk)                                                                                 \
    X(39, NET_SDK_SendTalkData)                                                                              \
    X(40, NET_SDK_StopTalk)                                                                                  \
    X(56, NET_SDK_MakeKeyFrame)                                                                              \
    X(58, NET_SDK_DownloadByTime)                                                                            \
    X(59, NET_SDK_GetBlock9220)                                                                              \
    X(62, NET_SDK_GetP2PState)                                                                               \
    X(63, NET_SDK_P2PRelease)                                                                                \
    X(67, NET_SDK_EnableAudio)

    /* The symbol serving an ordinal, or null. */
    NETSDK_API const char* NET_SDK_OrdinalName(int ordinal);

    /* The disconnect callback is given here, before a login exists, and learns the affected
       connection from its login argument. */
    NETSDK_API int NET_SDK_Init(NETSDK_DisconnectCallback callback, void* user);
    NETSDK_API void NET_SDK_Cleanup(void);
    NETSDK_API int NET_SDK_GetLastError(void);
    NETSDK_API bool NET_SDK_SetConnectTime(int waitMs, int tryTimes);
    /* deviceInfo400 comes without a size, so the caller must supply at least NETSDK_DEVINFO_SIZE
       bytes. The int returned is the login that the session calls below take as their first
       argument. */
    NETSDK_API int NET_SDK_Login(const char* address, uint16_t port, const char* user, const char* password,
                                 void* deviceInfo400, int flags, int* p2pConfig, int timeoutMs,
                                 int connectionKind);
    NETSDK_API void NET_SDK_Logout(int login);
    NETSDK_API bool NET_SDK_SetMessageCallback(NETSDK_MessageCallback callback, void* user);
    /* Returns nothing, unlike NET_SDK_CloseAlarmChan, so the call itself gives no sign of failure. */
    NETSDK_API void NET_SDK_SetupAlarmChan(int login);
    NETSDK_API bool NET_SDK_CloseAlarmChan(int login);
    NETSDK_API int NET_SDK_GetDevConfig(int login, int number, int channel, void* buffer, int size,
                                        int* returned, int timeoutMs);
    NETSDK_API int NET_SDK_SetDevConfig(int login, int number, int channel, const void* buffer, int size,
                                        int timeoutMs);
    NETSDK_API int NET_SDK_SetConfigOverNet(int number, int channel, const void* block, int length,
                                            int timeoutMs);
    NETSDK_API bool NET_SDK_GetUserList(int login, const void* condition, void* buffer, int size,
                                        int timeoutMs);
    /* The returned stream handle has to exist before NET_SDK_SetRealDataCallback can be called,
       because the callback is attached to that handle and not passed here. */
    NETSDK_API int NET_SDK_StartRealPlay(int login, const NETSDK_PREVIEW_REQ* request, int timeoutMs);
    NETSDK_API bool NET_SDK_StopRealPlay(int stream);
    NETSDK_API bool NET_SDK_SetRealDataCallback(int stream, NETSDK_RealDataCallback callback, void* user);
    NETSDK_API bool NET_SDK_RemoveRealDataCallback(int stream, NETSDK_RealDataCallback callback, void* user);
    NETSDK_API int NET_SDK_FindFile(int login, const NETSDK_TIME_COND* condition, void* buffer, int size,
                                    int* count, int timeoutMs);
    NETSDK_API int NET_SDK_PlayBackByFile(int login, const NETSDK_FILE_INFO* file,
                                          PlaybackPosCallback posCallback, RealDataCallback dataCallback,
                                          void* user);
    /* The data callback comes first here, the reverse of NET_SDK_PlayBackByFile, and each callback
       has its own user pointer. Both pointers are void*, so swapping them compiles without a
       warning. */
    NETSDK_API int NET_SDK_PlayBackByTime(int login, const NETSDK_TIME_COND* condition,
                                          RealDataCallback dataCallback, void* dataUser,
                                          PlaybackPosCallback posCallback, void* posUser);
    NETSDK_API bool NET_SDK_StopPlayBack(int playback);
    NETSDK_API bool NET_SDK_PlayBackControl(int playback, int code, int value);
    NETSDK_API int NET_SDK_DownloadByFile(int login, const NETSDK_FILE_INFO* file, const char* targetPath,
                                          PlaybackPosCallback posCallback, void* user);
    NETSDK_API bool NET_SDK_StopDownload(int download);
    NETSDK_API bool NET_SDK_PTZControl(int login, int channel, int command, int value1, int value2,
                                       int value3, uint8_t stop);
    NETSDK_API bool NET_SDK_DeviceControl(int login, int code, int timeoutMs);
    /* Needs no login. Records are NETSDK_SEARCH_RECORD_SIZE bytes each, so room for ten devices is
       3120 bytes. */
    NETSDK_API bool NET_SDK_SearchDevice(void* buffer, int size, int* returned, int timeoutMs);
    NETSDK_API int NET_SDK_StartTalk(int login, TalkDataCallback callback, void* user);
    NETSDK_API bool NET_SDK_SendTalkData(int talk, const char* data, int length);
    NETSDK_API bool NET_SDK_StopTalk(int talk);
    NETSDK_API bool NET_SDK_MakeKeyFrame(int login, int channel, int subStream);
    NETSDK_API int NET_SDK_DownloadByTime(int login, const NETSDK_TIME_COND* condition,
                                          const char* targetPath, uint8_t flag,
                                          PlaybackPosCallback posCallback, void* user, int last);
    /* The buffer has no size argument, so the function cannot check it; the caller has to know the
       block's length beforehand. */
    NETSDK_API bool NET_SDK_GetBlock9220(int login, int channel, void* buffer, int timeoutMs);
    NETSDK_API int NET_SDK_GetP2PState(const char* deviceId);
    NETSDK_API void NET_SDK_P2PRelease(const char* deviceId);
    NETSDK_API bool NET_SDK_EnableAudio(int stream, bool on);
    /* Imported by name in the vendor library too. */
    NETSDK_API int NET_SDK_GetDevConfigV2(int login, int number, int channel, const void* condition,
                                          int conditionSize, void* buffer, int size, int* returned,
                                          int timeoutMs);

#ifdef __cplusplus
}
/* Compile-time checks that no field change or padding has altered a record's size. NETSDK_TIME6 is
   covered through NETSDK_TIME_COND, which holds two of them. They stand in the C++ branch because
   static_assert is not a plain C keyword before C23. */
static_assert(sizeof(NETSDK_PREVIEW_REQ) == 16, "NETSDK_PREVIEW_REQ");
static_assert(sizeof(NETSDK_TIME_COND) == 92, "NETSDK_TIME_COND");
static_assert(sizeof(NETSDK_FILE_INFO) == 184, "NETSDK_FILE_INFO");
static_assert(sizeof(NETSDK_TIME7) == 28, "NETSDK_TIME7");
static_assert(sizeof(NETSDK_ALARM_MSG) == 12, "NETSDK_ALARM_MSG");
#endif

#endif /* VISTREL_NETSDKMODULE_H */
