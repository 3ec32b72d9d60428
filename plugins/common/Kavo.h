/*
 * The Kavo_ device-plugin interface: the flat C contract between Vistrel's plugin host and every
 * device plugin (Nauvo, Brontel, Quillon), and the stream format the plugins hand to the play library.
 *
 * Host and plugins are built separately, so every record below keeps its exact byte layout
 * (checked by the size asserts at the end). All integers are little-endian; text fields hold a
 * zero-terminated string with zero bytes after the terminator. Times are 32-bit time_t values.
 * Handles are int; 0 is never a valid login, stream, talk, playback or download handle.
 *
 * The host resolves each export by name with dlsym at each call (the KAVO_* ones are optional:
 * a missing export counts as a failed call). No export throws; failures are 0, false or -1.
 *
 * Plain C: included by the host (C++), the plugins and the play library.
 */
#ifndef VISTREL_KAVO_H
#define VISTREL_KAVO_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C"
{
#endif

#if defined(__GNUC__)
#define KAVO_EXPORT __attribute__((visibility("default")))
#else
#define KAVO_EXPORT
#endif

    /* ------------------------------------------------------------------------------------------------
     * Code tables
     * ---------------------------------------------------------------------------------------------- */

    /* Device kind codes (Dev_Login_Info.DevType, Search_Dev_Info.devClass). */
    enum Kavo_DevType
    {
        KAVO_DEVTYPE_NOT_REPORTED = -1,
        KAVO_DEVTYPE_DVR = 1, /* also any kind a plugin does not recognise */
        KAVO_DEVTYPE_IPC = 2,
        KAVO_DEVTYPE_ZT = 3, /* recorder of the model line whose model name contains "ZT" */
        KAVO_DEVTYPE_NVR = 4,
        KAVO_DEVTYPE_HVR = 5,
        KAVO_DEVTYPE_IVR = 7,
        KAVO_DEVTYPE_MVR = 8
    };

    /* PTZ command codes (third argument of Kavo_SendPtzCtrl). */
    enum Kavo_PtzCommand
    {
        KAVO_PTZ_TILT_UP = 0,
        KAVO_PTZ_TILT_DOWN = 1,
        KAVO_PTZ_PAN_LEFT = 2,
        KAVO_PTZ_PAN_RIGHT = 3,
        KAVO_PTZ_ZOOM_IN = 4,
        KAVO_PTZ_ZOOM_OUT = 5,
        KAVO_PTZ_FOCUS_NEAR = 6,
        KAVO_PTZ_FOCUS_FAR = 7,
        KAVO_PTZ_IRIS_OPEN = 8,
        KAVO_PTZ_IRIS_CLOSE = 9,
        KAVO_PTZ_READ_PRESETS = 10, /* fills a Kavo_PresetList in `out` */
        KAVO_PTZ_GOTO_PRESET = 11,
        KAVO_PTZ_SET_PRESET = 12,
        KAVO_PTZ_CLEAR_PRESET = 13,
        KAVO_PTZ_RUN_CRUISE = 14, /* stop flag 1: stop the cruise */
        KAVO_PTZ_UP_LEFT = 32,
        KAVO_PTZ_UP_RIGHT = 33,
        KAVO_PTZ_DOWN_LEFT = 34,
        KAVO_PTZ_DOWN_RIGHT = 35,
        KAVO_PTZ_READ_CRUISES = 36, /* fills a Kavo_CruiseList in `out` */
        KAVO_PTZ_ADD_CRUISE_POINT = 37,
        KAVO_PTZ_DEL_CRUISE_POINT = 38,
        KAVO_PTZ_DEL_CRUISE = 39,
        KAVO_PTZ_AUTOPAN_START = 40,
        KAVO_PTZ_AUTOPAN_STOP = 41,
        KAVO_PTZ_FUNC_42 = 42,
        KAVO_PTZ_FUNC_43 = 43,
        KAVO_PTZ_FUNC_START = 44,
        KAVO_PTZ_FUNC_STOP = 45,
        KAVO_PTZ_TRACK_REC_START = 46,
        KAVO_PTZ_TRACK_REC_STOP = 47,
        KAVO_PTZ_TRACK_RUN = 48,
        KAVO_PTZ_TRACK_STOP = 49,
        KAVO_PTZ_AUX_ON = 53, /* P0 1: wiper, other: light */
        KAVO_PTZ_AUX_OFF = 54
    };

    /* Stream types (Kavo_StartRealPlay, Kavo_MakeKeyFrame): 0 and 1 main, 2..4 a sub stream, other main. */
    enum Kavo_StreamType
    {
        KAVO_STREAM_MAIN = 0,
        KAVO_STREAM_MAIN_1 = 1,
        KAVO_STREAM_SUB = 2,
        KAVO_STREAM_SUB_3 = 3,
        KAVO_STREAM_SUB_4 = 4
    };

    /* Login modes (sixth argument of Kavo_LoginDevice): the low 4 bits choose the path,
     * KAVO_LOGIN_TEMPORARY marks a login the host makes only to configure or synchronise a device. */
    enum Kavo_LoginMode
    {
        KAVO_LOGIN_DIRECT = 0,
        KAVO_LOGIN_P2P_ID = 1,
        KAVO_LOGIN_P2P_OTHER = 2,
        KAVO_LOGIN_PORT_MAPPED = 3,
        KAVO_LOGIN_PATH_MASK = 0xF,
        KAVO_LOGIN_TEMPORARY = 0x10000
    };

    /* Registration types of Kavo_SetMessageCallback. */
    enum Kavo_MessageCallbackType
    {
        KAVO_CALLBACK_DEVICE_MESSAGE = 0, /* Kavo_DeviceMessageCallback */
        KAVO_CALLBACK_DISCONNECT = 3,     /* Kavo_DisconnectCallback */
        KAVO_CALLBACK_CHANNEL_EVENT = 10  /* registered by the host, kept by no plugin */
    };

    /* Message types delivered through Kavo_DeviceMessageCallback; the data is a state array,
     * byte i is 1 while the condition holds on channel / alarm input / disk i. */
    enum Kavo_MessageType
    {
        KAVO_MSG_ALARM_INPUT = 0,
        KAVO_MSG_MOTION = 1,
        KAVO_MSG_TAMPERING = 2,
        KAVO_MSG_VIDEO_LOSS = 3,
        KAVO_MSG_DISK_FULL = 4,
        KAVO_MSG_DISK_ERROR = 5
    };
#define KAVO_MSG_STATE_LENGTH 32

    /* Configuration commands the host itself uses; every other number is passed through. */
    enum Kavo_ConfigCommand
    {
        KAVO_CFG_CHANNEL_NAMES = 1, /* RZ_CHANNELNAME_CFG, read at every login */
        KAVO_CFG_TALK_FORMATS = 2,  /* Kavo_TalkFormatTable, read at every login */
        KAVO_CFG_DECODER = 5,       /* 2620 bytes */
        KAVO_CFG_NETWORK = 41,      /* RZ_NET_CONFIGURE; the host writes it with sub-type 1 */
        KAVO_CFG_IP_CHANNELS = 49,
        KAVO_CFG_CHANNEL_51 = 51
    };
#define KAVO_DECODER_CFG_SIZE 2620

/* Sub-types of configuration command 41. */
#define KAVO_NET_SUBTYPE_ALL 0
#define KAVO_NET_SUBTYPE_ADDRESS 1 /* address, mask, gateway and port only */

/* Types of KAVO_InitP2PServerAddress. */
#define KAVO_P2P_STORAGE_SERVER 2
#define KAVO_P2P_PORT_MAPPING 3

    /* ------------------------------------------------------------------------------------------------
     * Stream data (RealDataCallback and recording files)
     *
     * Every block a plugin hands to RealDataCallback goes unchanged to the play library. `dataType`
     * says what the block is:
     *   KAVO_DATA_STREAM_HEADER  one Kavo_Stream_Header; sent first on every live stream and playback
     *                            (and again when the stream's format changes).
     *   KAVO_DATA_VIDEO_FRAME    one Kavo_Frame_Header followed by payloadLength bytes of one access unit
     *                            (H.264/H.265 Annex B with start codes; parameter sets precede key frames).
     *   KAVO_DATA_AUDIO_FRAME    one Kavo_Frame_Header followed by payloadLength bytes of audio.
     * Kavo_Frame_Header.wallClockMs is the frame's wall-clock time (UTC milliseconds since 1970): the
     * device clock at capture for live video, the recording time for playback. The play library reports
     * it as the current frame time.
     *
     * A recording file (download, local recording) is a sequence of Kavo_Block_Header + block, the
     * block being exactly what RealDataCallback received for that dataType.
     * ---------------------------------------------------------------------------------------------- */
    enum Kavo_DataType
    {
        KAVO_DATA_STREAM_HEADER = 1,
        KAVO_DATA_VIDEO_FRAME = 2,
        KAVO_DATA_AUDIO_FRAME = 3
    };

    enum Kavo_Codec
    {
        KAVO_CODEC_NONE = 0,
        KAVO_CODEC_H264 = 1,
        KAVO_CODEC_H265 = 2,
        KAVO_CODEC_MPEG4 = 3,
        KAVO_CODEC_PCM16 = 16, /* signed 16-bit little-endian PCM */
        KAVO_CODEC_G711A = 17,
        KAVO_CODEC_G711U = 18
    };

#define KAVO_STREAM_HEADER_MAGIC 0x4853564Bu /* "KVSH" in memory order */
#define KAVO_FRAME_HEADER_MAGIC 0x4846564Bu  /* "KVFH" in memory order */
#define KAVO_FRAME_FLAG_KEY 0x01u

    typedef struct Kavo_Stream_Header
    {
        uint32_t magic;         /* 0  KAVO_STREAM_HEADER_MAGIC */
        uint16_t headerSize;    /* 4  sizeof(Kavo_Stream_Header) */
        uint8_t videoCodec;     /* 6  Kavo_Codec */
        uint8_t audioCodec;     /* 7  Kavo_Codec, NONE when the stream has no sound */
        uint16_t width;         /* 8  pixels */
        uint16_t height;        /* 10 pixels */
        uint32_t frameRate;     /* 12 frames per second */
        uint32_t sampleRate;    /* 16 audio Hz, 0 without sound */
        uint16_t channels;      /* 20 audio channels */
        uint16_t bitsPerSample; /* 22 */
        int64_t startMs;        /* 24 wall-clock time of the first frame (UTC ms), 0 unknown */
    } Kavo_Stream_Header;

    typedef struct Kavo_Frame_Header
    {
        uint32_t magic;         /* 0  KAVO_FRAME_HEADER_MAGIC */
        uint16_t headerSize;    /* 4  sizeof(Kavo_Frame_Header) */
        uint8_t codec;          /* 6  Kavo_Codec */
        uint8_t flags;          /* 7  KAVO_FRAME_FLAG_KEY */
        uint32_t payloadLength; /* 8  bytes after this header */
        uint16_t width;         /* 12 video: pixels; audio: channels */
        uint16_t height;        /* 14 video: pixels; audio: bits per sample */
        uint32_t rate;          /* 16 video: frames per second; audio: samples per second */
        uint32_t frameNumber;   /* 20 counts from 0 per stream */
        int64_t wallClockMs;    /* 24 UTC milliseconds since 1970 */
    } Kavo_Frame_Header;

    typedef struct Kavo_Block_Header
    {
        int32_t dataType; /* Kavo_DataType */
        int32_t length;   /* bytes of the block that follows */
    } Kavo_Block_Header;

    /* ------------------------------------------------------------------------------------------------
     * Records
     * ---------------------------------------------------------------------------------------------- */

    /* In and out of Kavo_LoginDevice. */
    typedef struct Dev_Login_Info
    {
        int32_t TotalChannel;    /* 0  analog plus IP channels */
        int32_t AlarmChannel;    /* 4  alarm inputs */
        int32_t AlarmOutChannel; /* 8  alarm outputs */
        int32_t AudioChannel;    /* 12 channels from 0 that carry sound */
        int32_t DigitChannel;    /* 16 IP channels */
        int32_t TalkChannel;     /* 20 voice-talk channels */
        int32_t Reserved;        /* 24 not read by the host */
        int32_t DevType;         /* 28 Kavo_DevType */
        uint8_t P2PConfigFlag;   /* 32 1: remote configuration over the peer-to-peer link */
        uint8_t Reserved2[3];    /* 33 */
        int32_t LimitFlag;       /* 36 nonzero: restricted kind */
    } Dev_Login_Info;

    /* Input of Kavo_QueryRecrodFile. */
    typedef struct Record_Query_Cond
    {
        uint8_t picture;      /* 0  nonzero: search snapshots */
        uint8_t secondFlag;   /* 1  paged configuration search (Quillon only) */
        uint8_t reserved0[2]; /* 2 */
        int32_t queryId;      /* 4  host's key, not read by plugins */
        int32_t login;        /* 8 */
        int32_t deviceId;     /* 12 copied into every result */
        int32_t channel;      /* 16 0-based */
        int32_t startTime;    /* 20 time_t */
        int32_t endTime;      /* 24 time_t */
        int32_t recordType;   /* 28 plugin-specific; 10 and more mark snapshot results (Nauvo) */
        int32_t maxCount;     /* 32 size of the result array wanted */
        int32_t standAlone;   /* 36 host only: 1 for a query no search panel waits for */
        char address[256];    /* 40 host only: the device's address text (local index) */
    } Record_Query_Cond;

    /* One found recording; also passed back for playback and download. */
    typedef struct Record_File_Info
    {
        int32_t deviceId;      /* 0  from the query */
        uint8_t local;         /* 4  host only: 1 for an entry of the local recording index */
        uint8_t picture;       /* 5  1: snapshot entry */
        uint8_t recordType;    /* 6  low byte of the query's record type */
        uint8_t channel;       /* 7  as the device reports it */
        int32_t reserved1;     /* 8 */
        int32_t startTime;     /* 12 time_t */
        int32_t endTime;       /* 16 time_t */
        char fileName[256];    /* 20 the device's own name */
        int32_t fileSize;      /* 276 bytes */
        char hostAddress[256]; /* 280 host only (local index: device address); plugins leave it zero */
        int32_t pluginData[4]; /* 536 kept by the plugin to find the file again */
    } Record_File_Info;

/* The device's own network block found by the LAN search (RZ_CONFIG_NET_COMMON), kept opaque. */
#define RZ_CONFIG_NET_COMMON_SIZE 144
#define RZ_CONFIG_NET_COMMON_IPV4_OFFSET 64 /* 4 bytes, memory order = the dotted numbers */
#define RZ_CONFIG_NET_COMMON_PORT_OFFSET 80 /* int32 */

/* One device found on the local network; Kavo_SearchDevice fills at most KAVO_SEARCH_MAX. */
#define KAVO_SEARCH_MAX 100
    typedef struct Search_Dev_Info
    {
        char name[64];       /* 0  display name (the address text when the device has none) */
        char ip[32];         /* 64 dotted text */
        char user[64];       /* 96 user name to propose */
        char password[64];   /* 160 password to propose */
        int32_t port;        /* 224 service port */
        char mac[32];        /* 228 MAC address or serial number */
        uint8_t reserved[8]; /* 260 */
        int32_t devClass;    /* 268 Kavo_DevType */
        int32_t fac;         /* 272 the plugin's fac */
        uint8_t netBlock[RZ_CONFIG_NET_COMMON_SIZE]; /* 276 handed back to KAVO_SetConfigOverNet */
    } Search_Dev_Info;

    /* Input of Kavo_SendPtzCtrl; meaning of P0..P4 depends on the command. */
    typedef struct Ptz_Ctrl_Param
    {
        int32_t P0;
        int32_t P1;
        int32_t P2;
        int32_t P3;
        int32_t P4;
        uint8_t stop; /* 20 1: end the movement / stop the cruise */
        uint8_t reserved[3];
    } Ptz_Ctrl_Param;

    /* Input of Kavo_StartTalk. */
    typedef struct TalkParam
    {
        int32_t encodeType;
        int32_t bitsPerSample;
        int32_t sampleRate; /* Hz */
        int32_t reserved;
    } TalkParam;

/* Answer of configuration command 2. */
#define KAVO_TALK_FORMAT_MAX 68
    typedef struct Kavo_TalkFormatTable
    {
        int32_t count;
        TalkParam formats[KAVO_TALK_FORMAT_MAX];
    } Kavo_TalkFormatTable;

/* Answer of configuration command 1: 32 channel names (UTF-8). */
#define KAVO_MAX_CHANNELS 32
    typedef struct RZ_CHANNELNAME_ENTRY
    {
        int32_t channel; /* 0..31 */
        char name[128];  /* UTF-8 */
    } RZ_CHANNELNAME_ENTRY;
    typedef struct RZ_CHANNELNAME_CFG
    {
        RZ_CHANNELNAME_ENTRY entries[KAVO_MAX_CHANNELS];
    } RZ_CHANNELNAME_CFG;

    /* Block of configuration command 41 (network settings). */
    typedef struct RZ_NET_CONFIGURE
    {
        char ip[20];      /* 0  dotted text */
        char mask[20];    /* 20 */
        char gateway[20]; /* 40 */
        char text[32];    /* 60 */
        int32_t port;     /* 92 */
        int32_t value96;  /* 96 */
        int32_t value100; /* 100 */
        int32_t value104; /* 104 1 in every block a plugin returns */
        uint8_t flags[4]; /* 108 1 or 0 */
    } RZ_NET_CONFIGURE;

/* Answer records of PTZ commands 10 (presets) and 36 (cruise routes); byte-packed. */
#pragma pack(push, 1)
    typedef struct PtzPresetInfo
    {
        uint8_t channel; /* presets: channel; cruise points: 0 */
        uint8_t index;   /* index of the point in its route */
        uint8_t preset;  /* preset number */
        uint8_t speed;
        uint8_t dwell;
        char name[32];
    } PtzPresetInfo;
#pragma pack(pop)

#define KAVO_MAX_PRESETS 256
#define KAVO_MAX_CRUISES 32
#define KAVO_MAX_CRUISE_POINTS 64
    typedef struct Kavo_PresetList
    {
        int32_t reserved;
        int32_t count;
        PtzPresetInfo presets[KAVO_MAX_PRESETS];
    } Kavo_PresetList;

    typedef struct Kavo_CruiseRoute
    {
        uint8_t route;
        uint8_t reserved1;
        uint8_t count;
        uint8_t reserved3;
        PtzPresetInfo points[KAVO_MAX_CRUISE_POINTS];
    } Kavo_CruiseRoute;

    typedef struct Kavo_CruiseList
    {
        int32_t reserved;
        int32_t count;
        Kavo_CruiseRoute routes[KAVO_MAX_CRUISES];
    } Kavo_CruiseList;

    /* ------------------------------------------------------------------------------------------------
     * Callbacks. Each receives the caller's `user` value last. They arrive on SDK or plugin threads.
     * ---------------------------------------------------------------------------------------------- */

    /* For every block of stream data (live or playback); dataType is a Kavo_DataType. Result ignored. */
    typedef int (*RealDataCallback)(int handle, int dataType, const char* data, int length, void* user);
    /* Playback / download progress; position -1: finished, else position / total is the fraction done. */
    typedef void (*PlaybackPosCallback)(int handle, int total, int position, void* user);
    /* Audio received during voice talk; low byte of dataType: the encode type. */
    typedef void (*TalkDataCallback)(int talk, const char* data, int length, int dataType, void* user);
    /* Once per accepted query: count -1 first search failed, 0 nothing found; records valid during call. */
    typedef void (*RecordQueryCallback)(const Record_File_Info* records, int count, void* user);
    /* Alarm / state change; data is a state array of `length` bytes (Kavo_MessageType in `type`). */
    typedef void (*DeviceMessageCallback)(int login, int type, const void* data, int length, void* user);
    /* The connection to a logged-in device broke; the two values are the SDK's own. */
    typedef void (*DisconnectCallback)(int login, int value1, int value2, void* user);

    /* ------------------------------------------------------------------------------------------------
     * Exports. The host looks each name up with dlsym; Kavo_*Fn are the pointer types to cast to.
     * ---------------------------------------------------------------------------------------------- */

    typedef bool (*Kavo_InitSDKFn)(int fac);
    typedef void (*Kavo_UnInitSDKFn)(void);
    typedef int (*Kavo_LoginDeviceFn)(const char* address, int port, const char* user, const char* password,
                                      Dev_Login_Info* info, int mode);
    typedef void (*Kavo_LogoutFn)(int login);
    typedef int (*Kavo_StartRealPlayFn)(int login, int channel, int streamType, int reserved,
                                        RealDataCallback callback, void* user, int* error);
    typedef int (*Kavo_StopRealPlayFn)(int stream, int login, int channel);
    typedef int (*Kavo_StartTalkFn)(int login, const TalkParam* param, TalkDataCallback callback, void* user);
    typedef bool (*Kavo_StopTalkFn)(int talk, int reserved);
    typedef int (*Kavo_SendTalkDataFn)(int talk, const char* frame, int length);
    typedef bool (*Kavo_GetDevConfigFn)(int login, int command, int channel, const void* condition, void* out,
                                        int timeoutMs, int subType, bool raw);
    typedef bool (*Kavo_SetDevConfigFn)(int login, int command, int channel, const void* in, int subType,
                                        bool raw);
    typedef bool (*Kavo_MakeKeyFrameFn)(int login, int channel, int streamType);
    typedef bool (*Kavo_SendPtzCtrlFn)(int login, int channel, int command, Ptz_Ctrl_Param* param, void* out,
                                       int flag, bool reserved);
    typedef int (*Kavo_QueryRecrodFileFn)(const Record_Query_Cond* cond, RecordQueryCallback callback,
                                          void* user);
    typedef int (*Kavo_PlaybackByRecordFileFn)(int login, int channel, const Record_File_Info* file,
                                               PlaybackPosCallback posCallback, RealDataCallback dataCallback,
                                               void* user);
    typedef int (*Kavo_DownLoadByRecordFileFn)(int login, int channel, const Record_File_Info* file,
                                               const char* targetPath, PlaybackPosCallback posCallback,
                                               void* user);
    typedef int (*Kavo_PlaybackByTimeFn)(int login, int channel, int start, int end,
                                         PlaybackPosCallback posCallback, RealDataCallback dataCallback,
                                         void* user, int window);
    typedef bool (*Kavo_PlaybackControlFn)(int handle, int mode, int level, int reserved1, int reserved2);
    typedef bool (*Kavo_PausePlaybackFn)(int handle, int reserved1, int reserved2, bool pause);
    typedef bool (*Kavo_StopPlaybackFn)(int handle, int reserved1, int reserved2);
    typedef bool (*Kavo_StopDownLoadFn)(int handle, int reserved1, int reserved2);
    typedef bool (*Kavo_SeekPlayBackFn)(int handle, int timePos, int bytePos, int reserved1, int reserved2);
    typedef bool (*Kavo_SearchDeviceFn)(Search_Dev_Info* out, int* count, int timeoutMs);
    /* callback: a DeviceMessageCallback (type 0) or DisconnectCallback (type 3), cast to void*. */
    typedef void (*Kavo_SetMessageCallbackFn)(int type, void* callback, void* user);
    typedef bool (*Kavo_SynDeviceTimeFn)(int login);
    typedef bool (*Kavo_IoControlFn)(int login, int code, void* buffer, int length);
    typedef bool (*KAVO_InitP2PServerAddressFn)(const char* server, int port, const char* loginName,
                                                const char* loginPassword, int type);
    typedef int (*KAVO_SetConfigOverNetFn)(int type, int channel, const void* block, int length,
                                           int timeoutMs);
    typedef bool (*KAVO_AudioEnableSendFn)(int stream, bool on);
    typedef int (*KAVO_DownLoadByTimeFn)(int login, int channel, int start, int end, int recordType,
                                         const char* targetPath, bool reserved,
                                         PlaybackPosCallback posCallback, void* user, int reserved2);

    /* Declarations of the exports, for the plugins that define them. The host never links them. */
    KAVO_EXPORT bool Kavo_InitSDK(int fac);
    KAVO_EXPORT void Kavo_UnInitSDK(void);
    KAVO_EXPORT int Kavo_LoginDevice(const char* address, int port, const char* user, const char* password,
                                     Dev_Login_Info* info, int mode);
    KAVO_EXPORT void Kavo_Logout(int login);
    KAVO_EXPORT int Kavo_StartRealPlay(int login, int channel, int streamType, int reserved,
                                       RealDataCallback callback, void* user, int* error);
    KAVO_EXPORT int Kavo_StopRealPlay(int stream, int login, int channel);
    KAVO_EXPORT int Kavo_StartTalk(int login, const TalkParam* param, TalkDataCallback callback, void* user);
    KAVO_EXPORT bool Kavo_StopTalk(int talk, int reserved);
    KAVO_EXPORT int Kavo_SendTalkData(int talk, const char* frame, int length);
    KAVO_EXPORT bool Kavo_GetDevConfig(int login, int command, int channel, const void* condition, void* out,
                                       int timeoutMs, int subType, bool raw);
    KAVO_EXPORT bool Kavo_SetDevConfig(int login, int command, int channel, const void* in, int subType,
                                       bool raw);
    KAVO_EXPORT bool Kavo_MakeKeyFrame(int login, int channel, int streamType);
    KAVO_EXPORT bool Kavo_SendPtzCtrl(int login, int channel, int command, Ptz_Ctrl_Param* param, void* out,
                                      int flag, bool reserved);
    KAVO_EXPORT int Kavo_QueryRecrodFile(const Record_Query_Cond* cond, RecordQueryCallback callback,
                                         void* user);
    KAVO_EXPORT int Kavo_PlaybackByRecordFile(int login, int channel, const Record_File_Info* file,
                                              PlaybackPosCallback posCallback, RealDataCallback dataCallback,
                                              void* user);
    KAVO_EXPORT int Kavo_DownLoadByRecordFile(int login, int channel, const Record_File_Info* file,
                                              const char* targetPath, PlaybackPosCallback posCallback,
                                              void* user);
    KAVO_EXPORT int Kavo_PlaybackByTime(int login, int channel, int start, int end,
                                        PlaybackPosCallback posCallback, RealDataCallback dataCallback,
                                        void* user, int window);
    KAVO_EXPORT bool Kavo_PlaybackControl(int handle, int mode, int level, int reserved1, int reserved2);
    KAVO_EXPORT bool Kavo_PausePlayback(int handle, int reserved1, int reserved2, bool pause);
    KAVO_EXPORT bool Kavo_StopPlayback(int handle, int reserved1, int reserved2);
    KAVO_EXPORT bool Kavo_StopDownLoad(int handle, int reserved1, int reserved2);
    KAVO_EXPORT bool Kavo_SeekPlayBack(int handle, int timePos, int bytePos, int reserved1, int reserved2);
    KAVO_EXPORT bool Kavo_SearchDevice(Search_Dev_Info* out, int* count, int timeoutMs);
    KAVO_EXPORT void Kavo_SetMessageCallback(int type, void* callback, void* user);
    KAVO_EXPORT bool Kavo_SynDeviceTime(int login);
    KAVO_EXPORT bool Kavo_IoControl(int login, int code, void* buffer, int length);
    KAVO_EXPORT bool KAVO_InitP2PServerAddress(const char* server, int port, const char* loginName,
                                               const char* loginPassword, int type);
    KAVO_EXPORT int KAVO_SetConfigOverNet(int type, int channel, const void* block, int length,
                                          int timeoutMs);
    KAVO_EXPORT bool KAVO_AudioEnableSend(int stream, bool on);
    KAVO_EXPORT int KAVO_DownLoadByTime(int login, int channel, int start, int end, int recordType,
                                        const char* targetPath, bool reserved,
                                        PlaybackPosCallback posCallback, void* user, int reserved2);

/* ------------------------------------------------------------------------------------------------
 * Layout checks
 * ---------------------------------------------------------------------------------------------- */
#ifdef __cplusplus
#define KAVO_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define KAVO_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif
    KAVO_STATIC_ASSERT(sizeof(Dev_Login_Info) == 40, "Dev_Login_Info");
    KAVO_STATIC_ASSERT(sizeof(Record_Query_Cond) == 296, "Record_Query_Cond");
    KAVO_STATIC_ASSERT(sizeof(Record_File_Info) == 552, "Record_File_Info");
    KAVO_STATIC_ASSERT(offsetof(Record_Query_Cond, queryId) == 4, "Record_Query_Cond.queryId");
    KAVO_STATIC_ASSERT(offsetof(Record_Query_Cond, recordType) == 28, "Record_Query_Cond.recordType");
    KAVO_STATIC_ASSERT(offsetof(Record_Query_Cond, standAlone) == 36, "Record_Query_Cond.standAlone");
    KAVO_STATIC_ASSERT(offsetof(Record_Query_Cond, address) == 40, "Record_Query_Cond.address");
    KAVO_STATIC_ASSERT(offsetof(Record_File_Info, local) == 4, "Record_File_Info.local");
    KAVO_STATIC_ASSERT(offsetof(Record_File_Info, startTime) == 12, "Record_File_Info.startTime");
    KAVO_STATIC_ASSERT(offsetof(Record_File_Info, fileName) == 20, "Record_File_Info.fileName");
    KAVO_STATIC_ASSERT(offsetof(Record_File_Info, fileSize) == 276, "Record_File_Info.fileSize");
    KAVO_STATIC_ASSERT(sizeof(Search_Dev_Info) == 420, "Search_Dev_Info");
    KAVO_STATIC_ASSERT(sizeof(Ptz_Ctrl_Param) == 24, "Ptz_Ctrl_Param");
    KAVO_STATIC_ASSERT(sizeof(TalkParam) == 16, "TalkParam");
    KAVO_STATIC_ASSERT(sizeof(Kavo_TalkFormatTable) == 1092, "Kavo_TalkFormatTable");
    KAVO_STATIC_ASSERT(sizeof(RZ_CHANNELNAME_CFG) == 4224, "RZ_CHANNELNAME_CFG");
    KAVO_STATIC_ASSERT(sizeof(RZ_NET_CONFIGURE) == 112, "RZ_NET_CONFIGURE");
    KAVO_STATIC_ASSERT(sizeof(PtzPresetInfo) == 37, "PtzPresetInfo");
    KAVO_STATIC_ASSERT(sizeof(Kavo_PresetList) == 9480, "Kavo_PresetList");
    KAVO_STATIC_ASSERT(sizeof(Kavo_CruiseRoute) == 2372, "Kavo_CruiseRoute");
    KAVO_STATIC_ASSERT(sizeof(Kavo_CruiseList) == 75912, "Kavo_CruiseList");
    KAVO_STATIC_ASSERT(sizeof(Kavo_Stream_Header) == 32, "Kavo_Stream_Header");
    KAVO_STATIC_ASSERT(sizeof(Kavo_Frame_Header) == 32, "Kavo_Frame_Header");
    KAVO_STATIC_ASSERT(sizeof(Kavo_Block_Header) == 8, "Kavo_Block_Header");

#ifdef __cplusplus
}
#endif

#endif /* VISTREL_KAVO_H */
