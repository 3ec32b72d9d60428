/*
 * Stands in for HCNetSDK (the NET_DVR_ functions) and its LAN discovery library Sadp (the SADP_
 * functions), the vendor network SDK under the Brontel device plugin; the devices behind it are the
 * simulated ones of sim/simdevice.
 *
 * The records below are this stand-in's own layouts (fixed-width fields, offsets named where the plugin
 * reads raw bytes). Plain C. Every call is recorded with the simulated-device hub under its own name, and
 * HCNetSDK_Test* functions let tests steer what the hub cannot express.
 */
#ifndef VISTREL_HCNETSDK_H
#define VISTREL_HCNETSDK_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C"
{
#endif

#define HCNET_API __attribute__((visibility("default")))

    /* ---- records ----------------------------------------------------------------------------------- */

    /* Device information filled by the login (80 bytes). A count of 255 means "not reported". */
    typedef struct HC_DEVICE_INFO
    {
        char serialNumber[48]; /* 0 */
        uint8_t alarmInCount;  /* 48 */
        uint8_t alarmOutCount; /* 49 */
        uint8_t diskCount;     /* 50 */
        uint8_t dvrType;       /* 51 HC_DVRTYPE_* ranges */
        uint8_t analogCount;   /* 52 */
        uint8_t firstAnalog;   /* 53 SDK number of the first analog channel */
        uint8_t audioCount;    /* 54 */
        uint8_t ipCount;       /* 55 */
        uint8_t firstIp;       /* 56 SDK number of the first IP channel */
        uint8_t reserved[23];  /* 57 */
    } HC_DEVICE_INFO;
#define HC_COUNT_NOT_REPORTED 255
/* Device types the stand-in reports: DVR 1, NVR 20, hybrid 27, IP camera 30. */
#define HC_DVRTYPE_DVR 1
#define HC_DVRTYPE_NVR 20
#define HC_DVRTYPE_HYBRID 27
#define HC_DVRTYPE_IPC 30
#define HC_FIRST_IP_CHANNEL 33

    /* Client information of a live start. linkMode: 0 main stream, bit 31 set: sub stream. */
    typedef struct HC_CLIENT_INFO
    {
        int32_t channel;
        uint32_t linkMode;
        intptr_t window;         /* unused: the stream always goes to the data callback */
        const char* multicastIp; /* unused */
    } HC_CLIENT_INFO;
#define HC_LINK_SUB_STREAM 0x80000000u

    /* Local date and time (24 bytes). */
    typedef struct HC_TIME
    {
        int32_t year, month, day, hour, minute, second;
    } HC_TIME;

    /* One found recording (NET_DVR_FindNextFile_V30). */
    typedef struct HC_FIND_DATA
    {
        char fileName[100];  /* 0 */
        HC_TIME start;       /* 100 */
        HC_TIME end;         /* 124 */
        uint32_t fileSize;   /* 148 bytes */
        uint8_t fileType;    /* 152 0 timed, 1 motion, 2 alarm, 3 motion or alarm, 6 manual */
        uint8_t reserved[3]; /* 153 */
    } HC_FIND_DATA;

/* NET_DVR_FindFile file types and NET_DVR_FindNextFile_V30 results. */
#define HC_FILE_ALL 0xFF
#define HC_FILE_SUCCESS 1000
#define HC_FILE_NOFIND 1001
#define HC_ISFINDING 1002
#define HC_NOMOREFILE 1003

/* Playback control codes. */
#define HC_PLAYSTART 1
#define HC_PLAYPAUSE 3
#define HC_PLAYRESTART 4
#define HC_PLAYFAST 5
#define HC_PLAYSLOW 6
#define HC_PLAYSETPOS 12 /* value: percent 0..100 */

    /* Who raised a message of the message callback. */
    typedef struct HC_ALARMER
    {
        int32_t userIdValid; /* 1: userId is the login the message belongs to */
        int32_t userId;
        char deviceIp[128]; /* address text the login was made with */
    } HC_ALARMER;

/* Message commands and the alarm blocks they carry. */
#define HC_COMM_ALARM 0x1100     /* 152 bytes: type at 0, 16 int32 channel entries from 88 */
#define HC_COMM_ALARM_V30 0x4000 /* 200 bytes: type at 0, 32 channel bytes from 168 */
#define HC_ALARM_SIZE 152
#define HC_ALARM_CHANNELS 88
#define HC_ALARM_V30_SIZE 200
#define HC_ALARM_V30_CHANNELS 168
/* Alarm types of the blocks. */
#define HC_ALARMTYPE_INPUT 0
#define HC_ALARMTYPE_DISK_FULL 1
#define HC_ALARMTYPE_VIDEO_LOSS 2
#define HC_ALARMTYPE_MOTION 3
#define HC_ALARMTYPE_DISK_ERROR 4
#define HC_ALARMTYPE_TAMPERING 6

/* Exception types of the exception callback. */
#define HC_EXCEPTION_EXCHANGE 0x8000 /* the connection to a logged-in device broke */

    /* One cruise route of NET_DVR_GetPTZCruise: 32 points. */
    typedef struct HC_CRUISE_POINT
    {
        uint8_t preset;
        uint8_t dwell;
        uint8_t speed;
        uint8_t reserved;
    } HC_CRUISE_POINT;
    typedef struct HC_CRUISE_RET
    {
        HC_CRUISE_POINT points[32];
    } HC_CRUISE_RET;

/* PTZ commands of the stand-in (NET_DVR_PTZControl*, NET_DVR_PTZPreset, NET_DVR_PTZCruise, NET_DVR_PTZTrack).
 */
#define HC_LIGHT_PWRON 2
#define HC_WIPER_PWRON 3
#define HC_SET_PRESET 8
#define HC_CLE_PRESET 9
#define HC_ZOOM_IN 11
#define HC_ZOOM_OUT 12
#define HC_FOCUS_NEAR 13
#define HC_FOCUS_FAR 14
#define HC_IRIS_OPEN 15
#define HC_IRIS_CLOSE 16
#define HC_TILT_UP 21
#define HC_TILT_DOWN 22
#define HC_PAN_LEFT 23
#define HC_PAN_RIGHT 24
#define HC_UP_LEFT 25
#define HC_UP_RIGHT 26
#define HC_DOWN_LEFT 27
#define HC_DOWN_RIGHT 28
#define HC_PAN_AUTO 29
#define HC_FILL_PRE_SEQ 30
#define HC_SET_SEQ_DWELL 31
#define HC_SET_SEQ_SPEED 32
#define HC_CLE_PRE_SEQ 33
#define HC_STA_MEM_CRUISE 34
#define HC_STO_MEM_CRUISE 35
#define HC_RUN_CRUISE 36
#define HC_RUN_SEQ 37
#define HC_STOP_SEQ 38
#define HC_GOTO_PRESET 39

/* NET_DVR_SetDVRConfig command that sets the device clock (an HC_TIME). */
#define HC_SET_TIMECFG 119

    /* One device found by Sadp. */
    typedef struct SADP_DEVICE
    {
        char description[24]; /* 0 */
        char ipv4[16];        /* 24 */
        char mask[16];        /* 40 */
        int32_t port;         /* 56 */
        char mac[20];         /* 60 */
        int32_t deviceType;   /* 80 the dvrType ranges of HC_DEVICE_INFO, plus 701..704 and 2201..2206 for
                                 recorders */
    } SADP_DEVICE;

    /* ---- callbacks ---------------------------------------------------------------------------------- */
    typedef void (*HC_ExceptionCallback)(uint32_t type, int32_t userId, int32_t handle, void* user);
    typedef void (*HC_MessageCallback)(int32_t command, const HC_ALARMER* alarmer, const char* buffer,
                                       uint32_t length, void* user);
    typedef void (*HC_RealDataCallback)(int32_t handle, uint32_t dataType, const uint8_t* buffer,
                                        uint32_t size, void* user);
    typedef void (*HC_VoiceDataCallback)(int32_t voiceHandle, const char* buffer, uint32_t size,
                                         uint8_t dataType, void* user);
    typedef void (*SADP_DeviceCallback)(const SADP_DEVICE* device, void* user);

    /* ---- HCNetSDK ----------------------------------------------------------------------------------- */
    HCNET_API bool NET_DVR_Init(void);
    HCNET_API bool NET_DVR_Cleanup(void);
    HCNET_API uint32_t NET_DVR_GetLastError(void);
    HCNET_API bool NET_DVR_SetConnectTime(uint32_t waitMs, uint32_t tryTimes);
    HCNET_API bool NET_DVR_SetReconnect(uint32_t intervalMs, bool enable);
    HCNET_API bool NET_DVR_SetExceptionCallBack_V30(uint32_t message, intptr_t window,
                                                    HC_ExceptionCallback callback, void* user);
    HCNET_API int32_t NET_DVR_Login_V30(const char* address, uint16_t port, const char* user,
                                        const char* password, HC_DEVICE_INFO* info);
    HCNET_API bool NET_DVR_Logout(int32_t userId);
    HCNET_API int32_t NET_DVR_SetupAlarmChan(int32_t userId);
    HCNET_API bool NET_DVR_CloseAlarmChan(int32_t alarmHandle);
    HCNET_API bool NET_DVR_SetDVRMessageCallBack(HC_MessageCallback callback, void* user);
    HCNET_API int32_t NET_DVR_RealPlay_V30(int32_t userId, const HC_CLIENT_INFO* client,
                                           HC_RealDataCallback callback, void* user, bool blocked);
    HCNET_API bool NET_DVR_StopRealPlay(int32_t realHandle);
    HCNET_API bool NET_DVR_MakeKeyFrame(int32_t userId, int32_t channel);
    HCNET_API bool NET_DVR_MakeKeyFrameSub(int32_t userId, int32_t channel);
    HCNET_API bool NET_DVR_PTZControlWithSpeed(int32_t realHandle, uint32_t command, uint32_t stop,
                                               uint32_t speed);
    HCNET_API bool NET_DVR_PTZControl(int32_t realHandle, uint32_t command, uint32_t stop);
    HCNET_API bool NET_DVR_PTZTrack(int32_t realHandle, uint32_t command);
    HCNET_API bool NET_DVR_PTZPreset(int32_t realHandle, uint32_t command, uint32_t preset);
    HCNET_API bool NET_DVR_PTZCruise(int32_t realHandle, uint32_t command, uint8_t route, uint8_t point,
                                     uint16_t value);
    HCNET_API bool NET_DVR_GetPTZCruise(int32_t realHandle, int32_t channel, int32_t route,
                                        HC_CRUISE_RET* out);
    HCNET_API int32_t NET_DVR_StartVoiceCom(int32_t userId, HC_VoiceDataCallback callback, void* user);
    HCNET_API bool NET_DVR_StopVoiceCom(int32_t voiceHandle);
    HCNET_API bool NET_DVR_VoiceComSendData(int32_t voiceHandle, const char* buffer, uint32_t size);
    HCNET_API bool NET_DVR_SetDVRConfig(int32_t userId, uint32_t command, int32_t channel, const void* buffer,
                                        uint32_t size);
    HCNET_API int32_t NET_DVR_FindFile(int32_t userId, int32_t channel, uint32_t fileType,
                                       const HC_TIME* start, const HC_TIME* end);
    HCNET_API int32_t NET_DVR_FindNextFile_V30(int32_t findHandle, HC_FIND_DATA* out);
    HCNET_API bool NET_DVR_FindClose_V30(int32_t findHandle);
    HCNET_API int32_t NET_DVR_PlayBackByName(int32_t userId, const char* fileName, intptr_t window);
    HCNET_API int32_t NET_DVR_PlayBackByTime(int32_t userId, int32_t channel, const HC_TIME* start,
                                             const HC_TIME* end, intptr_t window);
    HCNET_API bool NET_DVR_SetPlayDataCallBack_V40(int32_t playHandle, HC_RealDataCallback callback,
                                                   void* user);
    HCNET_API bool NET_DVR_PlayBackControl_V40(int32_t playHandle, uint32_t code, const void* in,
                                               uint32_t inLength, void* out, uint32_t* outLength);
    HCNET_API bool NET_DVR_PlayBackControl(int32_t playHandle, uint32_t code, uint32_t in, uint32_t* out);
    HCNET_API bool NET_DVR_StopPlayBack(int32_t playHandle);
    HCNET_API int32_t NET_DVR_GetFileByName(int32_t userId, const char* fileName, const char* targetPath);
    HCNET_API bool NET_DVR_StopGetFile(int32_t fileHandle);
    HCNET_API int32_t NET_DVR_GetDownloadPos(int32_t fileHandle);

    /* ---- Sadp --------------------------------------------------------------------------------------- */
    /* Starts discovery: the callback is called once per device found, on Sadp's own thread. */
    HCNET_API bool SADP_Start_V30(SADP_DeviceCallback callback, int32_t mode, void* user);
    HCNET_API bool SADP_SetAutoRequestInterval(uint32_t seconds);
    /* Ends discovery; every device found was reported once Stop returns. */
    HCNET_API bool SADP_Stop(void);

    /* ---- test control -------------------------------------------------------------------------------- */
    /* The message command alarms are raised with: HC_COMM_ALARM_V30 (the default) or HC_COMM_ALARM. */
    HCNET_API void HCNetSDK_TestSetAlarmCommand(int32_t command);
    /* When set, alarms name their device by this address text and carry no login (an SDK that reports the
     * device's numeric address rather than the name it was logged in with); empty: the login's address. */
    HCNET_API void HCNetSDK_TestSetAlarmAddress(const char* address);
    /* Makes the next SDK handles start at `first` (the stand-in counts handles of its own). */
    HCNET_API void HCNetSDK_TestSetNextHandle(int32_t first);

#ifdef __cplusplus
}
static_assert(sizeof(HC_DEVICE_INFO) == 80, "HC_DEVICE_INFO");
static_assert(sizeof(HC_TIME) == 24, "HC_TIME");
static_assert(sizeof(HC_FIND_DATA) == 156, "HC_FIND_DATA");
static_assert(sizeof(HC_CRUISE_RET) == 128, "HC_CRUISE_RET");
static_assert(sizeof(SADP_DEVICE) == 84, "SADP_DEVICE");
#endif

#endif /* VISTREL_HCNETSDK_H */
