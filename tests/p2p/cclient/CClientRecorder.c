/*
 * Turns channel and device-status callbacks into counts and last-seen values that a test can poll
 * from another thread. A listener table carries the callbacks, and the user pointer handed back to
 * each of them is the CRecorder they write to. Each channel callback ends in count(), and those
 * that keep arguments store them first, so a test that sees the count can rely on the values. The
 * recorder's one mutex guards all of this and must be set up by crecorder_init before a callback
 * can run. The scenarios at the end call the library from C and boil the outcome down to one int.
 */
#include "CClientRecorder.h"

#include <stddef.h>
#include <string.h>

/* Index of each callback in calls[], in the same order as the initializer in crecorder_table:
   E_CONNECTING is 0, E_CHANGE_STREAM is 21 and E_SWITCH_STREAM is 32, which fills the 33 slots.
   The C++ tests repeat some of these numbers by hand, so inserting a name in the middle shifts the
   later ones and silently breaks those tests. */
enum
{
    E_CONNECTING,
    E_CONNECTED,
    E_MODE_CHANGED,
    E_DISCONNECTED,
    E_RECONNECTING,
    E_AUTHORIZED,
    E_DATA_RATE,
    E_FORMAT,
    E_VIDEO,
    E_AUDIO,
    E_IOCTRL,
    E_KEEPLIVE,
    E_TALKING,
    E_VIDEO_MANU,
    E_AUDIO_MANU,
    E_IOCTRL_MANU,
    E_SEARCH_RESP,
    E_SEARCH_ITEM,
    E_FILE_RESP,
    E_FILE_EOF,
    E_FILE_CTRL,
    E_CHANGE_STREAM,
    E_SEARCH_RESP2,
    E_SEARCH_ITEM2,
    E_FILE_CTRL2,
    E_FILE_RESP2,
    E_END_PLAYBACK2,
    E_PLAYBACK_VERSION,
    E_DOWNLOAD_RESP,
    E_DOWNLOAD_DATA,
    E_DOWNLOAD_INFO,
    E_DOWNLOAD_EOF,
    E_SWITCH_STREAM
};

/* Takes the lock itself, and the mutex is a default one that the same thread must not lock twice,
   so callers have to release it first. There is no range check: entry must be 0 to 32. */
static void count(void* user, int entry)
{
    CRecorder* r = (CRecorder*)user;
    pthread_mutex_lock(&r->lock);
    r->calls[entry]++;
    pthread_mutex_unlock(&r->lock);
}

void crecorder_init(CRecorder* recorder)
{
    /* Clearing comes before the mutex is initialised, since a later memset would wipe the live
       mutex. The zeros also give lastGid its final terminator and leave reenterClient unset. */
    memset(recorder, 0, sizeof *recorder);
    pthread_mutex_init(&recorder->lock, NULL);
}

/* Takes an index from 0 to 32, unchecked. The lock pairs with the one in count(): once a reader
   sees a raised count, everything the callback stored before counting is visible to it too. */
int crecorder_calls(CRecorder* recorder, int entry)
{
    int n;
    pthread_mutex_lock(&recorder->lock);
    n = recorder->calls[entry];
    pthread_mutex_unlock(&recorder->lock);
    return n;
}

static void onConnecting(void* u)
{
    count(u, E_CONNECTING);
}
static void onConnected(void* u, int mode, const char* address, int port)
{
    CRecorder* r = (CRecorder*)u;
    (void)address;
    (void)port;
    /* The mode is stored before the call is counted. With the order reversed, a test waiting for
       calls[1] to reach 1 could wake up and still read the old mode. */
    pthread_mutex_lock(&r->lock);
    r->lastConnectedMode = mode;
    pthread_mutex_unlock(&r->lock);
    count(u, E_CONNECTED);
}
static void onModeChanged(void* u, int mode, const char* address, int port)
{
    (void)mode, (void)address, (void)port;
    count(u, E_MODE_CHANGED);
}
static void onDisconnected(void* u, int code)
{
    CRecorder* r = (CRecorder*)u;
    pthread_mutex_lock(&r->lock);
    /* Holds only the latest code; the number of disconnects is in calls[3]. A 0 here may just be
       the initial value, so the count has to be looked at as well. */
    r->lastDisconnect = code;
    pthread_mutex_unlock(&r->lock);
    count(u, E_DISCONNECTED);
}
static void onReConnecting(void* u)
{
    count(u, E_RECONNECTING);
}
static void onAuthorized(void* u, int result, int permit)
{
    CRecorder* r = (CRecorder*)u;
    /* Both values are written in one locked section, so a reader holding the lock never sees the
       result of one login paired with the permit of another. */
    pthread_mutex_lock(&r->lock);
    r->lastAuthResult = result;
    r->lastAuthPermit = permit;
    pthread_mutex_unlock(&r->lock);
    count(u, E_AUTHORIZED);
}
static void onDataRate(void* u, unsigned int bytes)
{
    (void)bytes;
    count(u, E_DATA_RATE);
}
static void onAVStreamFormat(void* u, void* format, unsigned int size)
{
    (void)format, (void)size;
    count(u, E_FORMAT);
}
static void onVideoData(void* u, const void* data, unsigned int length, unsigned int w1, unsigned int w2,
                        int key)
{
    CRecorder* r = (CRecorder*)u;
    (void)data, (void)w1, (void)w2, (void)key;
    pthread_mutex_lock(&r->lock);
    /* Adds up over the life of the recorder: packets of 100 and 50 bytes leave 150 here and 2 in
       calls[8]. The sum is a long long because a single unsigned length can already exceed an int. */
    r->videoBytes += length;
    pthread_mutex_unlock(&r->lock);
    count(u, E_VIDEO);
}
static void onAudioData(void* u, const void* d, unsigned int l, unsigned int c)
{
    (void)d, (void)l, (void)c;
    count(u, E_AUDIO);
}
static void onIOCtrl(void* u, int type, const void* v, int l)
{
    (void)type, (void)v, (void)l;
    count(u, E_IOCTRL);
}
static void onKeepliveResp(void* u, int v)
{
    (void)v;
    count(u, E_KEEPLIVE);
}
static void onTalkingResp(void* u, int a, int b, int c, int d, int e)
{
    (void)a, (void)b, (void)c, (void)d, (void)e;
    count(u, E_TALKING);
}
static void onVideoDataManu(void* u, const void* d, unsigned int l, unsigned int w1, unsigned int w2, int k,
                            const void* h, unsigned int hl)
{
    (void)d, (void)l, (void)w1, (void)w2, (void)k, (void)h, (void)hl;
    count(u, E_VIDEO_MANU);
}
static void onAudioDataManu(void* u, const void* d, unsigned int l, unsigned int c, const void* h,
                            unsigned int hl)
{
    (void)d, (void)l, (void)c, (void)h, (void)hl;
    count(u, E_AUDIO_MANU);
}
static void onIOCtrlByManu(void* u, const void* v, int l)
{
    (void)v, (void)l;
    count(u, E_IOCTRL_MANU);
}
static void onRemoteFileSearchResp(void* u, int a, int b)
{
    (void)a, (void)b;
    count(u, E_SEARCH_RESP);
}
static void onRemoteFileSearchItem(void* u, const char* n, int a1, int a2, int a3, int a4, int a5, int a6,
                                   int a7, int a8, int a9, int a10, int a11, int a12, int a13, int a14,
                                   int a15, int a16)
{
    (void)n, (void)a1, (void)a2, (void)a3, (void)a4, (void)a5, (void)a6, (void)a7, (void)a8, (void)a9,
        (void)a10;
    (void)a11, (void)a12, (void)a13, (void)a14, (void)a15, (void)a16;
    count(u, E_SEARCH_ITEM);
}
static void onRemoteFileResp(void* u, int a, int b, int c)
{
    (void)a, (void)b, (void)c;
    count(u, E_FILE_RESP);
}
static void onRemoteFileEOF(void* u)
{
    count(u, E_FILE_EOF);
}
static void onRemoteFileCtrlResp(void* u, int a, int b)
{
    (void)a, (void)b;
    count(u, E_FILE_CTRL);
}
static void onChangeStreamModeResp(void* u, int one, int value, int zero)
{
    CRecorder* r = (CRecorder*)u;
    pthread_mutex_lock(&r->lock);
    /* Keeps the three arguments in call order, so a test can check the fixed ones as well as the
       value. A callback of (1, 7, 0) leaves exactly {1, 7, 0}; a second one overwrites it. */
    r->changeStream[0] = one;
    r->changeStream[1] = value;
    r->changeStream[2] = zero;
    pthread_mutex_unlock(&r->lock);
    count(u, E_CHANGE_STREAM);
}
static void onRemoteFileSearchResp2(void* u, int a, int b)
{
    (void)a, (void)b;
    count(u, E_SEARCH_RESP2);
}
static void onRemoteFileSearchItem2(void* u, int a1, int a2, int a3, int a4, int a5, int a6, int a7, int a8,
                                    int a9, int a10, int a11, int a12, int a13, int a14, int a15)
{
    (void)a1, (void)a2, (void)a3, (void)a4, (void)a5, (void)a6, (void)a7, (void)a8, (void)a9, (void)a10;
    (void)a11, (void)a12, (void)a13, (void)a14, (void)a15;
    count(u, E_SEARCH_ITEM2);
}
static void onRemoteFileCtrlResp2(void* u, int a, int b)
{
    (void)a, (void)b;
    count(u, E_FILE_CTRL2);
}
static void onRemoteFileResp2(void* u, int a, int b, int c)
{
    (void)a, (void)b, (void)c;
    count(u, E_FILE_RESP2);
}
static void onEndofPlaybackRequest2(void* u, int a)
{
    (void)a;
    count(u, E_END_PLAYBACK2);
}
static void onGetPlayBackVersionRsp(void* u, int a, int b)
{
    (void)a, (void)b;
    count(u, E_PLAYBACK_VERSION);
}
static void onDownloadResp(void* u, int a, int b)
{
    (void)a, (void)b;
    count(u, E_DOWNLOAD_RESP);
}
static void onDownloadData(void* u, void* d, int l)
{
    (void)d, (void)l;
    count(u, E_DOWNLOAD_DATA);
}
static void onDownloadDataInfo(void* u, int a, int b)
{
    (void)a, (void)b;
    count(u, E_DOWNLOAD_INFO);
}
static void onDownloadEOF(void* u, int a)
{
    (void)a;
    count(u, E_DOWNLOAD_EOF);
}
static void onSwitchStreamResp(void* u, void* v, int s)
{
    (void)v, (void)s;
    count(u, E_SWITCH_STREAM);
}

DataSourceCListener crecorder_table(void)
{
    /* The initializer is positional, so the order here must match the struct's fields and the enum
       above. The compiler catches a swap only when the signatures differ: onGetPlayBackVersionRsp
       and onDownloadResp both take a pointer and two ints, and exchanging them would compile and
       count under the wrong index. */
    DataSourceCListener t = {onConnecting,
                             onConnected,
                             onModeChanged,
                             onDisconnected,
                             onReConnecting,
                             onAuthorized,
                             onDataRate,
                             onAVStreamFormat,
                             onVideoData,
                             onAudioData,
                             onIOCtrl,
                             onKeepliveResp,
                             onTalkingResp,
                             onVideoDataManu,
                             onAudioDataManu,
                             onIOCtrlByManu,
                             onRemoteFileSearchResp,
                             onRemoteFileSearchItem,
                             onRemoteFileResp,
                             onRemoteFileEOF,
                             onRemoteFileCtrlResp,
                             onChangeStreamModeResp,
                             onRemoteFileSearchResp2,
                             onRemoteFileSearchItem2,
                             onRemoteFileCtrlResp2,
                             onRemoteFileResp2,
                             onEndofPlaybackRequest2,
                             onGetPlayBackVersionRsp,
                             onDownloadResp,
                             onDownloadData,
                             onDownloadDataInfo,
                             onDownloadEOF,
                             onSwitchStreamResp};
    return t;
}

/* Records the status, then carries out at most one armed call back into the client. The request is
   copied out under the lock but run after it is released, because addGID may lead to another
   status callback, which would block on the same mutex. The GID string is not copied, so it must
   stay valid until the call is over. */
static void onDeviceStatusChanged(void* u, const char* gid, int status)
{
    CRecorder* r = (CRecorder*)u;
    zelk_cclient* reenter;
    const char* reenterGid;
    pthread_mutex_lock(&r->lock);
    r->statusCalls++;
    r->lastStatus = status;
    /* A null GID is recorded as an empty string. At most 39 characters are copied and the fortieth
       byte is never written, so the zero from crecorder_init always ends the text; a longer GID is
       cut. */
    strncpy(r->lastGid, gid != NULL ? gid : "", sizeof r->lastGid - 1);
    reenter = r->reenterClient;
    reenterGid = r->reenterGid;
    /* Disarms the request before it is used, so that a status callback caused by the added GID
       does not add it again. */
    r->reenterClient = NULL;
    pthread_mutex_unlock(&r->lock);
    if (reenter != NULL)
    {
        int result = zelk_cclient_addGID(reenter, reenterGid);
        pthread_mutex_lock(&r->lock);
        /* Written only after addGID has returned, under a fresh lock. A test can put an impossible
           value here beforehand and wait for it to change. */
        r->reenterResult = result;
        pthread_mutex_unlock(&r->lock);
    }
}

DeviceStatusChangedCListener crecorder_status_table(void)
{
    DeviceStatusChangedCListener t = {onDeviceStatusChanged};
    return t;
}

/* Each comparison adds 1 when a call returns anything but -1, so 0 means that all checks passed
   and a larger number tells how many failed, not which. The void functions have no result to
   compare; for them the check is that the call returns at all. */
int cclient_null_handles_refused(void)
{
    int wrong = 0;
    _TLV_V_DeviceInfo info;
    unsigned char byte = 0;
    signed char audio[4] = {0};
    char name[8] = "f";
    /* A pointer that is not null and is never dereferenced here. It lets the check after the
       create call tell a handle that was set to NULL from one that was left alone. */
    zelk_channel* channel = (zelk_channel*)&byte;
    DataSourceCListener table = crecorder_table();
    wrong += zelk_cclient_setStatusChangedListener(NULL, NULL) != -1;
    wrong += zelk_cclient_start(NULL) != -1;
    wrong += zelk_cclient_addGID(NULL, "ABCDEFG") != -1;
    wrong += zelk_cclient_setStatusAutoUpdate(NULL, 1) != -1;
    wrong += zelk_cclient_setNameserver(NULL, ZELK_CCLIENT_NET_GUARD, "127.0.0.1") != -1;
    wrong += zelk_cclient_setLocalIP(NULL, ZELK_CCLIENT_NET_GUARD, "127.0.0.1") != -1;
    wrong += zelk_cclient_setNetworkType(NULL, ZELK_CCLIENT_NET_GUARD, 1, 1) != -1;
    wrong += zelk_cclient_networkChangeTo(NULL, ZELK_CCLIENT_NET_GUARD, 1, 1) != -1;
    wrong += zelk_cclient_release(NULL) != -1;
    /* Here the client is the null handle, while the table is complete, so the refusal cannot be
       blamed on a missing callback. The next line adds a separate failure if the output handle was
       not cleared. */
    wrong += zelk_cclient_zelkchannel_create(&channel, NULL, &table, NULL) != -1;
    wrong += channel != NULL;
    wrong += zelk_cclient_zelkchannel_setMetaData(NULL, "ABCDEFG", "u", "p", 0, 0, 0) != -1;
    wrong += zelk_cclient_zelkchannel_setMetaData2(NULL, "127.0.0.1", 80, "u", 1, "p", 1, 0, 0, 0) != -1;
    zelk_cclient_zelkchannel_setReconnectable(NULL, 1);
    zelk_cclient_zelkchannel_setModeChangeable(NULL, 1);
    zelk_cclient_zelkchannel_setAuthMode(NULL, 1);
    wrong += zelk_cclient_zelkchannel_start(NULL) != -1;
    wrong += zelk_cclient_zelkchannel_sendData(NULL, &byte, 1) != -1;
    wrong += zelk_cclient_zelkchannel_sendData2(NULL, 1, &byte, 1) != -1;
    wrong += zelk_cclient_zelkchannel_sendManuData(NULL, &byte, 1) != -1;
    zelk_cclient_zelkchannel_operatorChangeStreamMode(NULL, 1, 2);
    wrong += zelk_cclient_zelkchannel_keepliveReq(NULL) != -1;
    wrong += zelk_cclient_zelkchannel_getDeviceInfo(NULL, &info) != -1;
    zelk_cclient_zelkchannel_stop(NULL);
    zelk_cclient_zelkchannel_release(NULL);
    wrong += zelk_cclient_zelkchannel_startTalking(NULL) != -1;
    wrong += zelk_cclient_zelkchannel_stopTalking(NULL) != -1;
    wrong += zelk_cclient_zelkchannel_sendAudioData(NULL, 1, audio, 4) != -1;
    wrong += zelk_cclient_zelkchannel_sendAudioDataByManu(NULL, audio, 4, audio, 4) != -1;
    wrong += zelk_cclient_zelkchannel_sendPTZCmd(NULL, 1, 1) != -1;
    wrong += zelk_cclient_zelkchannel_sendPTZCmd2(NULL, 1, 1, 2, 3, 4) != -1;
    wrong += zelk_cclient_zelkchannel_searchRemoteFile(NULL, 1ULL, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12,
                                                       13) != -1;
    wrong += zelk_cclient_zelkchannel_searchRemoteFile2(NULL, 1ULL, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12,
                                                        13) != -1;
    wrong += zelk_cclient_zelkchannel_remoteFileRequest(NULL, "f") != -1;
    wrong += zelk_cclient_zelkchannel_remoteFileRequest2(NULL, 1, 2, 3, 4, 5, 6) != -1;
    wrong += zelk_cclient_zelkchannel_remoteFileCtrlRequest(NULL, 1, 2, 3, 4) != -1;
    wrong += zelk_cclient_zelkchannel_remoteFileCtrlRequest2(NULL, 1, 2, 3, 4) != -1;
    wrong += zelk_cclient_zelkchannel_getPlayBackVersion(NULL) != -1;
    wrong += zelk_cclient_zelkchannel_downloadFile(NULL, name, 1, 2) != -1;
    wrong += zelk_cclient_zelkchannel_switchStream(NULL, 1, 1) != -1;
    return wrong;
}

/* Gives 1 when create fails, 2 when the address or login is not accepted and 3 when start fails.
   After 2 or 3 the channel is still in *out and is the caller's to release, as it is after
   success. */
int cclient_open_fixed(zelk_cclient* client, CRecorder* recorder, const char* address, int port,
                       zelk_channel** out)
{
    /* Static storage keeps the table valid after the return, for as long as the channel may use
       the pointer. Every call writes the same function pointers into it, so channels opened
       through here can share it. */
    static DataSourceCListener table;
    table = crecorder_table();
    if (zelk_cclient_zelkchannel_create(out, client, &table, recorder) != 0)
        return 1;
    /* The 5 and the 4 are the lengths of "admin" and "pass" without the terminating zero, and must
       change along with the strings. */
    if (zelk_cclient_zelkchannel_setMetaData2(*out, address, port, "admin", 5, "pass", 4, 0, 0, 0) != 0)
        return 2;
    /* Reconnecting is turned off before the start, so a lost connection is not followed by a
       second one that would upset the exact counts the tests expect. */
    zelk_cclient_zelkchannel_setReconnectable(*out, 0);
    if (zelk_cclient_zelkchannel_start(*out) != 0)
        return 3;
    return 0;
}

/* Returns 1 only if create gives -1 and also clears the handle; any other outcome is 0.
   missingEntry must be 0 to 32, as it indexes the array unchecked. */
int cclient_incomplete_table_refused(zelk_cclient* client, CRecorder* recorder, int missingEntry)
{
    DataSourceCListener table = crecorder_table();
    /* Starts out as a borrowed address that is not null, so the final comparison proves that
       create wrote NULL. */
    zelk_channel* channel = (zelk_channel*)recorder;
    void (*entries[33])(void);
    /* Viewing the struct as an array lets a number choose the field to blank. This holds only
       while the struct is exactly 33 function pointers without gaps; a new field means changing
       the array size here and calls[] in the recorder. */
    memcpy(entries, &table, sizeof entries);
    entries[missingEntry] = NULL;
    memcpy(&table, entries, sizeof entries);
    if (zelk_cclient_zelkchannel_create(&channel, client, &table, recorder) != -1)
        return 0;
    return channel == NULL;
}
