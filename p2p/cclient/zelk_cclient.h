/* libzelkcclient: the peer-to-peer service of libzelkio as flat C functions over opaque handles, for
 * modules that cannot use its classes. A handle holds a reference to its libzelkio object until its
 * release function; callbacks are C function pointers in a caller-owned table that must stay valid
 * until the handle is released, and each gets the caller's user data first.
 *
 * Every function returns -1 for a null handle (or does nothing, where it returns no result). */
#ifndef ZELK_CCLIENT_H
#define ZELK_CCLIENT_H

#if defined(ZELK_CCLIENT_BUILDING)
#define ZELK_CCLIENT_API __attribute__((visibility("default")))
#else
#define ZELK_CCLIENT_API
#endif

#include "p2p/service/kwmp_records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The value the four network-setting functions expect as their guard argument; with any other value
 * they do nothing. It guards against calls made by mistake (a wrong argument order, a stray call from
 * another module). It is not a security measure: every caller that includes this header knows it. */
#define ZELK_CCLIENT_NET_GUARD 0x7A656C6B

/* ---- service handle ------------------------------------------------------------------------------ */

typedef struct zelk_cclient zelk_cclient;

typedef struct DeviceStatusChangedCListener
{
    /* A device's status (event 1 of the service), on the service's thread (or on the caller's during
     * zelk_cclient_setStatusChangedListener and a repeated zelk_cclient_addGID). The service calls it
     * without holding its lock, so the callback may call the service's functions. */
    void (*onDeviceStatusChanged)(void* userData, const char* gid, int status);
} DeviceStatusChangedCListener;

/* 0 and a handle in *out; -1 and *out null when the service could not be made. The first client also
 * starts the process-wide reliable-UDP engine; it stops with the last client released. */
ZELK_CCLIENT_API int zelk_cclient_create(zelk_cclient** out, DeviceStatusChangedCListener* callbacks,
                                         void* userData);
ZELK_CCLIENT_API int zelk_cclient_init(void);
/* 1 when user data was already set (nothing changes); else the result of re-reporting every known
 * device's status, which arrives on the calling thread during this call. */
ZELK_CCLIENT_API int zelk_cclient_setStatusChangedListener(zelk_cclient* client, void* userData);
ZELK_CCLIENT_API int zelk_cclient_start(zelk_cclient* client);
ZELK_CCLIENT_API int zelk_cclient_addGID(zelk_cclient* client, const char* gid);
ZELK_CCLIENT_API int zelk_cclient_setStatusAutoUpdate(zelk_cclient* client, int on);
ZELK_CCLIENT_API int zelk_cclient_setNameserver(zelk_cclient* client, int guard, const char* address);
ZELK_CCLIENT_API int zelk_cclient_setLocalIP(zelk_cclient* client, int guard, const char* ip);
ZELK_CCLIENT_API int zelk_cclient_setNetworkType(zelk_cclient* client, int guard, int type, int flag);
ZELK_CCLIENT_API int zelk_cclient_networkChangeTo(zelk_cclient* client, int guard, int type, int flag);
ZELK_CCLIENT_API const char* zelk_cclient_getZelkCVersion(void);
ZELK_CCLIENT_API const char* zelk_cclient_getZelkBuildDate(void);
/* Release every channel handle of the client first. */
ZELK_CCLIENT_API int zelk_cclient_release(zelk_cclient* client);

/* ---- data-channel handle ------------------------------------------------------------------------- */

typedef struct zelk_channel zelk_channel;

/* _TLV_V_DeviceInfo: the device information record as the device sends it (72 bytes). */

/* All 33 entries must be set; they are called on the channel's own thread. */
typedef struct DataSourceCListener
{
    void (*onConnecting)(void* userData);
    void (*onConnected)(void* userData, int mode, const char* address, int port);
    void (*onModeChanged)(void* userData, int mode, const char* address, int port);
    void (*onDisconnected)(void* userData, int errorCode);
    void (*onReConnecting)(void* userData);
    void (*onAuthorized)(void* userData, int loginResult, int loginPermit);
    void (*onDataRate)(void* userData, unsigned int bytes);
    void (*onAVStreamFormat)(void* userData, void* format, unsigned int size);
    void (*onVideoData)(void* userData, const void* data, unsigned int length, unsigned int w1,
                        unsigned int w2, int key);
    void (*onAudioData)(void* userData, const void* data, unsigned int length, unsigned int codec);
    void (*onIOCtrl)(void* userData, int type, const void* value, int length);
    void (*onKeepliveResp)(void* userData, int value);
    void (*onTalkingResp)(void* userData, int a, int b, int c, int d, int e);
    void (*onVideoDataManu)(void* userData, const void* data, unsigned int length, unsigned int w1,
                            unsigned int w2, int key, const void* header, unsigned int headerLength);
    void (*onAudioDataManu)(void* userData, const void* data, unsigned int length, unsigned int codec,
                            const void* header, unsigned int headerLength);
    void (*onIOCtrlByManu)(void* userData, const void* value, int length);
    void (*onRemoteFileSearchResp)(void* userData, int a, int b);
    void (*onRemoteFileSearchItem)(void* userData, const char* name, int a1, int a2, int a3, int a4,
                                   int a5, int a6, int a7, int a8, int a9, int a10, int a11, int a12,
                                   int a13, int a14, int a15, int a16);
    void (*onRemoteFileResp)(void* userData, int a, int b, int c);
    void (*onRemoteFileEOF)(void* userData);
    void (*onRemoteFileCtrlResp)(void* userData, int a, int b);
    /* The answer to zelk_cclient_zelkchannel_operatorChangeStreamMode: (1, first word of the answer, 0). */
    void (*onChangeStreamModeResp)(void* userData, int one, int value, int zero);
    void (*onRemoteFileSearchResp2)(void* userData, int a, int b);
    void (*onRemoteFileSearchItem2)(void* userData, int a1, int a2, int a3, int a4, int a5, int a6,
                                    int a7, int a8, int a9, int a10, int a11, int a12, int a13, int a14,
                                    int a15);
    void (*onRemoteFileCtrlResp2)(void* userData, int a, int b);
    void (*onRemoteFileResp2)(void* userData, int a, int b, int c);
    void (*onEndofPlaybackRequest2)(void* userData, int a);
    void (*onGetPlayBackVersionRsp)(void* userData, int a, int b);
    void (*onDownloadResp)(void* userData, int a, int b);
    void (*onDownloadData)(void* userData, void* data, int length);
    void (*onDownloadDataInfo)(void* userData, int a, int b);
    void (*onDownloadEOF)(void* userData, int a);
    void (*onSwitchStreamResp)(void* userData, void* value, int size);
} DataSourceCListener;

/* 0 and a handle in *out; -1 (and *out null) for a client without a service, a null or incomplete
 * callback table. */
ZELK_CCLIENT_API int zelk_cclient_zelkchannel_create(zelk_channel** out, zelk_cclient* client,
                                                     DataSourceCListener* callbacks, void* userData);
ZELK_CCLIENT_API int zelk_cclient_zelkchannel_setMetaData(zelk_channel* channel, const char* gid,
                                                          const char* user, const char* password,
                                                          int channelNo, int streamType, int dataType);
ZELK_CCLIENT_API int zelk_cclient_zelkchannel_setMetaData2(zelk_channel* channel, const char* address,
                                                           int port, const char* user, int userLength,
                                                           const char* password, int passwordLength,
                                                           int channelNo, int streamType, int dataType);
ZELK_CCLIENT_API void zelk_cclient_zelkchannel_setReconnectable(zelk_channel* channel, int on);
ZELK_CCLIENT_API void zelk_cclient_zelkchannel_setModeChangeable(zelk_channel* channel, int on);
ZELK_CCLIENT_API void zelk_cclient_zelkchannel_setAuthMode(zelk_channel* channel, int mode);
ZELK_CCLIENT_API int zelk_cclient_zelkchannel_start(zelk_channel* channel);
ZELK_CCLIENT_API int zelk_cclient_zelkchannel_sendData(zelk_channel* channel, const unsigned char* data,
                                                       unsigned int length);
/* One packet with one TLV (type cut to 16 bits); -1 for a value longer than 65535 bytes, which the TLV
 * cannot say, as for one the channel did not send. */
ZELK_CCLIENT_API int zelk_cclient_zelkchannel_sendData2(zelk_channel* channel, int type,
                                                        const unsigned char* value, int length);
ZELK_CCLIENT_API int zelk_cclient_zelkchannel_sendManuData(zelk_channel* channel, const unsigned char* data,
                                                           int length);
ZELK_CCLIENT_API void zelk_cclient_zelkchannel_operatorChangeStreamMode(zelk_channel* channel, int a, int b);
ZELK_CCLIENT_API int zelk_cclient_zelkchannel_keepliveReq(zelk_channel* channel);
/* 0 with the record copied; -1 (out untouched) while no device information is held. */
ZELK_CCLIENT_API int zelk_cclient_zelkchannel_getDeviceInfo(zelk_channel* channel, _TLV_V_DeviceInfo* out);
/* Waits (at most about 2 s) until the channel's thread has stopped its work. */
ZELK_CCLIENT_API void zelk_cclient_zelkchannel_stop(zelk_channel* channel);
/* Stops a running channel first (waiting as zelk_cclient_zelkchannel_stop does), then frees the handle. */
ZELK_CCLIENT_API void zelk_cclient_zelkchannel_release(zelk_channel* channel);

/* Device commands: 0 sent or queued, -1 not sent. */
ZELK_CCLIENT_API int zelk_cclient_zelkchannel_startTalking(zelk_channel* channel);
ZELK_CCLIENT_API int zelk_cclient_zelkchannel_stopTalking(zelk_channel* channel);
ZELK_CCLIENT_API int zelk_cclient_zelkchannel_sendAudioData(zelk_channel* channel, int codec,
                                                            const signed char* data, unsigned int length);
ZELK_CCLIENT_API int zelk_cclient_zelkchannel_sendAudioDataByManu(zelk_channel* channel,
                                                                  const signed char* header,
                                                                  unsigned int headerLength,
                                                                  const signed char* data,
                                                                  unsigned int length);
ZELK_CCLIENT_API int zelk_cclient_zelkchannel_sendPTZCmd(zelk_channel* channel, int command, int parameter);
ZELK_CCLIENT_API int zelk_cclient_zelkchannel_sendPTZCmd2(zelk_channel* channel, int command, int p1, int p2,
                                                          int p3, int p4);
ZELK_CCLIENT_API int zelk_cclient_zelkchannel_searchRemoteFile(zelk_channel* channel, unsigned long long m,
                                                               int a1, int a2, int a3, int a4, int a5, int a6,
                                                               int a7, int a8, int a9, int a10, int a11,
                                                               int a12, int a13);
ZELK_CCLIENT_API int zelk_cclient_zelkchannel_searchRemoteFile2(zelk_channel* channel, unsigned long long m,
                                                                int a1, int a2, int a3, int a4, int a5, int a6,
                                                                int a7, int a8, int a9, int a10, int a11,
                                                                int a12, int a13);
ZELK_CCLIENT_API int zelk_cclient_zelkchannel_remoteFileRequest(zelk_channel* channel, const char* fileName);
ZELK_CCLIENT_API int zelk_cclient_zelkchannel_remoteFileRequest2(zelk_channel* channel, int t1, int t2, int t3,
                                                                 int t4, int t5, int t6);
ZELK_CCLIENT_API int zelk_cclient_zelkchannel_remoteFileCtrlRequest(zelk_channel* channel, int a, int b, int c,
                                                                    int d);
ZELK_CCLIENT_API int zelk_cclient_zelkchannel_remoteFileCtrlRequest2(zelk_channel* channel, int a, int b,
                                                                     int c, int d);
ZELK_CCLIENT_API int zelk_cclient_zelkchannel_getPlayBackVersion(zelk_channel* channel);
ZELK_CCLIENT_API int zelk_cclient_zelkchannel_downloadFile(zelk_channel* channel, char* fileName, int a, int b);
ZELK_CCLIENT_API int zelk_cclient_zelkchannel_switchStream(zelk_channel* channel, int a, int streamType);

/* ---- LAN search handle ---------------------------------------------------------------------------- */
/* A stand-alone search of the local network by broadcast; it needs no service handle. Both callbacks
 * run on the search's own thread: every onSearched of a search comes in one burst, in GID order, once
 * the search time is over, and onSearchFinish one second later. A search stopped before its time is
 * over reports neither. */

typedef struct lan_searchIndep lan_searchIndep;

typedef struct OnLanSearchCListener
{
    void (*onSearched)(void* userData, const char* gid, const char* address);
    void (*onSearchFinish)(void* userData);
} OnLanSearchCListener;

/* 0 with the handle in *out; -1 for a null out or when the search cannot be made. */
ZELK_CCLIENT_API int zelk_cclient_LanSearchIndep_create(lan_searchIndep** out, OnLanSearchCListener* callbacks,
                                                        void* userData);
/* 3000 ms of search, a request every 250 ms, every device asked. 0 started, 1 a search already runs,
 * -1 the search is ending (or a null handle). */
ZELK_CCLIENT_API int zelk_cclient_LanSearchIndep_start(lan_searchIndep* search);
/* The same with the search time (1 to 3600000 ms, else 3000) and the resend interval (above 0, else 250). */
ZELK_CCLIENT_API int zelk_cclient_LanSearchIndep_start2(lan_searchIndep* search, int searchMs, int resendMs);
ZELK_CCLIENT_API void zelk_cclient_LanSearchIndep_stop(lan_searchIndep* search);
/* Ends the search and frees the handle. */
ZELK_CCLIENT_API void zelk_cclient_LanSearchIndep_release(lan_searchIndep* search);

#ifdef __cplusplus
}
#endif

#endif /* ZELK_CCLIENT_H */
