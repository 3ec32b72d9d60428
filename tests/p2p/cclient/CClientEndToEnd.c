/* Drives the flat C interface as a client program would and records what its callbacks deliver.
   e2e_client has to come first; e2e_open then prepares the caller's E2EChannel and starts a
   channel with g_table and that record as the user pointer. From there on the callbacks update the
   record under its lock, and e2e_count and e2e_wait read it under the same lock. e2e_commands
   sends requests whose answers appear in those counters. The LAN search stands apart, with its own
   record and callback table and no client. */
#define _POSIX_C_SOURCE 200809L /* nanosleep under strict C11 */

#include "CClientEndToEnd.h"

#include <string.h>
#include <time.h>

/* Each byte is XORed in before the multiplication, which wraps modulo 2^64, so the order of the
   bytes matters as well as their values. With length 0 the data is not read and the start value is
   returned. The tests hash the sent and the received data with this same function, so a change
   here affects both sides alike. */
unsigned long long e2e_hash(const void* data, unsigned int length)
{
    const unsigned char* p = (const unsigned char*)data;
    unsigned long long h = 1469598103934665603ULL;
    unsigned int i;
    for (i = 0; i < length; ++i)
    {
        h ^= p[i];
        h *= 1099511628211ULL;
    }
    return h;
}

#define REC(u) ((E2EChannel*)(u))
/* Runs one statement under the record's lock; the do/while makes it a single statement that takes
   a semicolon. The argument u is expanded several times, so pass a plain variable. A comma outside
   parentheses would split the macro's arguments, which is why callers bracket their comma
   expressions. A return or break in the statement would skip the unlock. */
#define LOCKED(u, statement)                                                                                   \
    do                                                                                                         \
    {                                                                                                          \
        pthread_mutex_lock(&REC(u)->lock);                                                                     \
        statement;                                                                                             \
        pthread_mutex_unlock(&REC(u)->lock);                                                                   \
    } while (0)

/* Events that the tests do not count still get a function, so that no entry of g_table is null. */
static void onConnecting(void* u) { (void)u; }
static void onConnected(void* u, int mode, const char* a, int p)
{
    (void)a, (void)p;
    LOCKED(u, (REC(u)->connected++, REC(u)->lastMode = mode));
}
/* Overwrites the mode set by onConnected without counting a connection, so lastMode is the newest
   mode from either event. */
static void onModeChanged(void* u, int mode, const char* a, int p)
{
    (void)a, (void)p;
    LOCKED(u, REC(u)->lastMode = mode);
}
static void onDisconnected(void* u, int code) { LOCKED(u, (REC(u)->disconnected++, REC(u)->lastDisconnect = code)); }
static void onReConnecting(void* u) { LOCKED(u, REC(u)->reconnecting++); }
static void onAuthorized(void* u, int r, int p)
{
    (void)p;
    /* Adds 1 only when the result is exactly 1, while lastAuth keeps every result. A refused login
       is therefore visible in lastAuth but never satisfies a wait for E2E_AUTHORIZED. */
    LOCKED(u, (REC(u)->authorized += r == 1, REC(u)->lastAuth = r));
}
static void onDataRate(void* u, unsigned int b) { (void)u, (void)b; }
static void onAVStreamFormat(void* u, void* f, unsigned int s) { (void)u, (void)f, (void)s; }
static void onVideoData(void* u, const void* d, unsigned int l, unsigned int w1, unsigned int w2, int k)
{
    /* Hashed before the lock is taken, so that readers are not held up by a large frame. */
    unsigned long long h = e2e_hash(d, l);
    (void)w1, (void)w2, (void)k;
    /* The index and the counter are the same field, so the hashes stay in order of arrival. At
       E2E_MAX_FRAMES both stop: later frames are dropped and the counter stays at 4096, so a wait
       for more can only time out. */
    LOCKED(u, if (REC(u)->frames < E2E_MAX_FRAMES) REC(u)->frameHash[REC(u)->frames++] = h);
}
static void onAudioData(void* u, const void* d, unsigned int l, unsigned int c)
{
    unsigned long long h = e2e_hash(d, l);
    (void)c;
    /* Only the hash is subject to the limit. The byte sum stands outside the if and goes on
       growing after the array is full. */
    LOCKED(u, if (REC(u)->audio < E2E_MAX_FRAMES) REC(u)->audioHash[REC(u)->audio++] = h;
           REC(u)->audioBytes += l);
}
static void onIOCtrl(void* u, int t, const void* v, int l) { (void)u, (void)t, (void)v, (void)l; }
static void onKeepliveResp(void* u, int v) { (void)u, (void)v; }
static void onTalkingResp(void* u, int a, int b, int c, int d, int e)
{
    (void)a, (void)b, (void)c, (void)d, (void)e;
    LOCKED(u, REC(u)->talkResp++);
}
static void onVideoDataManu(void* u, const void* d, unsigned int l, unsigned int w1, unsigned int w2, int k,
                            const void* h, unsigned int hl)
{
    (void)h, (void)hl;
    /* Forwarded without taking the lock here, because onVideoData takes it itself and a default
       mutex must not be locked twice by one thread. Frames with and without a maker header thus
       share one sequence. */
    onVideoData(u, d, l, w1, w2, k);
}
static void onAudioDataManu(void* u, const void* d, unsigned int l, unsigned int c, const void* h, unsigned int hl)
{
    (void)h, (void)hl;
    onAudioData(u, d, l, c);
}
static void onIOCtrlByManu(void* u, const void* v, int l) { (void)u, (void)v, (void)l; }
static void onRemoteFileSearchResp(void* u, int a, int b)
{
    (void)a, (void)b;
    LOCKED(u, REC(u)->searchResp++);
}
static void onRemoteFileSearchItem(void* u, const char* n, int a1, int a2, int a3, int a4, int a5, int a6, int a7,
                                   int a8, int a9, int a10, int a11, int a12, int a13, int a14, int a15, int a16)
{
    (void)n, (void)a1, (void)a2, (void)a3, (void)a4, (void)a5, (void)a6, (void)a7, (void)a8, (void)a9, (void)a10;
    (void)a11, (void)a12, (void)a13, (void)a14, (void)a15, (void)a16;
    LOCKED(u, REC(u)->searchItems++);
}
static void onRemoteFileResp(void* u, int a, int b, int c)
{
    (void)a, (void)b, (void)c;
    LOCKED(u, REC(u)->fileResp++);
}
static void onRemoteFileEOF(void* u) { LOCKED(u, REC(u)->fileEOF++); }
static void onRemoteFileCtrlResp(void* u, int a, int b) { (void)u, (void)a, (void)b; }
static void onChangeStreamModeResp(void* u, int a, int b, int c) { (void)u, (void)a, (void)b, (void)c; }
/* The entries ending in 2 are accepted but not counted, so waits for search items or file answers
   see only the first forms. */
static void onRemoteFileSearchResp2(void* u, int a, int b) { (void)u, (void)a, (void)b; }
static void onRemoteFileSearchItem2(void* u, int a1, int a2, int a3, int a4, int a5, int a6, int a7, int a8, int a9,
                                    int a10, int a11, int a12, int a13, int a14, int a15)
{
    (void)u, (void)a1, (void)a2, (void)a3, (void)a4, (void)a5, (void)a6, (void)a7, (void)a8, (void)a9, (void)a10;
    (void)a11, (void)a12, (void)a13, (void)a14, (void)a15;
}
static void onRemoteFileCtrlResp2(void* u, int a, int b) { (void)u, (void)a, (void)b; }
static void onRemoteFileResp2(void* u, int a, int b, int c) { (void)u, (void)a, (void)b, (void)c; }
static void onEndofPlaybackRequest2(void* u, int a) { (void)u, (void)a; }
static void onGetPlayBackVersionRsp(void* u, int a, int b) { (void)u, (void)a, (void)b; }
static void onDownloadResp(void* u, int a, int b)
{
    (void)a, (void)b;
    LOCKED(u, REC(u)->downloadResp++);
}
static void onDownloadData(void* u, void* d, int l)
{
    (void)d;
    /* Only the length of a block is kept. The end-to-end test waits for the EOF count and then
       compares this sum with the size of the file. */
    LOCKED(u, REC(u)->downloadBytes += l);
}
static void onDownloadDataInfo(void* u, int a, int b) { (void)u, (void)a, (void)b; }
static void onDownloadEOF(void* u, int a)
{
    (void)a;
    LOCKED(u, REC(u)->downloadEOF++);
}
static void onSwitchStreamResp(void* u, void* v, int s) { (void)u, (void)v, (void)s; }

/* Filled by position, so the order must match the members of DataSourceCListener. Several entries
   share a signature, for example onRemoteFileSearchResp and onRemoteFileCtrlResp, and swapping
   those would compile without a complaint. All channels share the table; the user pointer tells
   their records apart. */
static DataSourceCListener g_table = {
    onConnecting, onConnected, onModeChanged, onDisconnected, onReConnecting, onAuthorized, onDataRate,
    onAVStreamFormat, onVideoData, onAudioData, onIOCtrl, onKeepliveResp, onTalkingResp, onVideoDataManu,
    onAudioDataManu, onIOCtrlByManu, onRemoteFileSearchResp, onRemoteFileSearchItem, onRemoteFileResp,
    onRemoteFileEOF, onRemoteFileCtrlResp, onChangeStreamModeResp, onRemoteFileSearchResp2, onRemoteFileSearchItem2,
    onRemoteFileCtrlResp2, onRemoteFileResp2, onEndofPlaybackRequest2, onGetPlayBackVersionRsp, onDownloadResp,
    onDownloadData, onDownloadDataInfo, onDownloadEOF, onSwitchStreamResp};

/* The result names the step that failed: 1 create, 2 network type, 3 start. After 2 or 3 the
   client already exists in *out, and releasing it is left to the caller. */
int e2e_client(zelk_cclient** out)
{
    if (zelk_cclient_create(out, NULL, NULL) != 0)
        return 1;
    if (zelk_cclient_setNetworkType(*out, ZELK_CCLIENT_NET_GUARD, 1, 1) != 0)
        return 2;
    if (zelk_cclient_start(*out) != 0)
        return 3;
    return 0;
}

int e2e_open(zelk_cclient* client, const char* gid, E2EChannel* record, zelk_channel** out)
{
    /* The record is cleared before the mutex is initialised, since the reverse order would wipe
       the mutex. Both come before the channel is created, because the callbacks lock the record
       through the pointer given there. For the same reason the record must outlive the channel. */
    memset(record, 0, sizeof *record);
    pthread_mutex_init(&record->lock, NULL);
    if (zelk_cclient_zelkchannel_create(out, client, &g_table, record) != 0)
        return 1;
    if (zelk_cclient_zelkchannel_setMetaData(*out, gid, "admin", "12345", 0, 0, 0) != 0)
        return 2;
    /* The reconnection test depends on this: after the device drops the connection, the channel
       has to come back and log in by itself. */
    zelk_cclient_zelkchannel_setReconnectable(*out, 1);
    if (zelk_cclient_zelkchannel_start(*out) != 0)
        return 3;
    return 0;
}

/* Returns a snapshot taken under the lock; the counter may already have moved on. An unknown
   counter reads as 0, so waiting for it with a positive target runs into the timeout. */
int e2e_count(E2EChannel* r, int counter)
{
    int n = 0;
    pthread_mutex_lock(&r->lock);
    switch (counter)
    {
    case E2E_CONNECTED: n = r->connected; break;
    case E2E_AUTHORIZED: n = r->authorized; break;
    case E2E_DISCONNECTED: n = r->disconnected; break;
    case E2E_RECONNECTING: n = r->reconnecting; break;
    case E2E_FRAMES: n = r->frames; break;
    case E2E_AUDIO: n = r->audio; break;
    case E2E_TALK: n = r->talkResp; break;
    case E2E_SEARCH_ITEMS: n = r->searchItems; break;
    case E2E_FILE_RESP: n = r->fileResp; break;
    case E2E_DOWNLOAD_EOF: n = r->downloadEOF; break;
    default: break;
    }
    pthread_mutex_unlock(&r->lock);
    return n;
}

/* The counter is checked before the time, so a timeout of 0 still gives one check, and 10 gives
   three checks with two sleeps. The time is the sum of the 5 ms steps rather than a clock reading,
   so the real wait can be somewhat longer. */
int e2e_wait(E2EChannel* record, int counter, int atLeast, int timeoutMs)
{
    struct timespec step = {0, 5000000};
    int waited = 0;
    while (e2e_count(record, counter) < atLeast)
    {
        if (waited >= timeoutMs)
            return 0;
        nanosleep(&step, NULL);
        waited += 5;
    }
    return 1;
}

/* Every command is tried even if an earlier one failed. Each comparison adds 0 or 1, so the result
   is the number of failed calls, from 0 to 6. It tells only that the calls were accepted; the
   answers come later through the callbacks. */
int e2e_commands(zelk_channel* channel)
{
    signed char talk[320];
    char file[] = "rec-0.h264";
    int failed = 0;
    memset(talk, 0x11, sizeof talk);
    failed += zelk_cclient_zelkchannel_sendPTZCmd(channel, 9, 4) != 0;
    failed += zelk_cclient_zelkchannel_startTalking(channel) != 0;
    failed += zelk_cclient_zelkchannel_sendAudioData(channel, 0x15, talk, sizeof talk) != 0;
    /* The range covers one whole day, from 00:00:00 to 23:59:59. */
    failed += zelk_cclient_zelkchannel_searchRemoteFile(channel, 1ULL, 0, 2026, 12, 14, 0, 0, 0, 2026, 12, 14, 23, 59,
                                                        59) != 0;
    failed += zelk_cclient_zelkchannel_remoteFileRequest(channel, "rec-0.h264") != 0;
    failed += zelk_cclient_zelkchannel_downloadFile(channel, file, 0, 0) != 0;
    return failed;
}

/* Record of one LAN search. The lock guards the two flags; gid is set before the search is created
   and only read afterwards. */
typedef struct LanFound
{
    pthread_mutex_t lock;
    const char* gid;
    int found;
    int finished;
} LanFound;

static void onSearched(void* u, const char* gid, const char* address)
{
    LanFound* f = (LanFound*)u;
    (void)address;
    pthread_mutex_lock(&f->lock);
    /* The flag is only ever set, so reports of other devices or repeated ones do not undo a match.
       A null GID is skipped before strcmp. */
    if (gid != NULL && strcmp(gid, f->gid) == 0)
        f->found = 1;
    pthread_mutex_unlock(&f->lock);
}

static void onSearchFinish(void* u)
{
    LanFound* f = (LanFound*)u;
    pthread_mutex_lock(&f->lock);
    f->finished = 1;
    pthread_mutex_unlock(&f->lock);
}

/* A search that ran but did not see the GID gives 0, while -1 means that it could not be created
   or started. In the second case the search already exists and is released first. */
int e2e_lan_search_finds(const char* gid, int searchMs)
{
    static OnLanSearchCListener table = {onSearched, onSearchFinish};
    LanFound found;
    lan_searchIndep* search = NULL;
    struct timespec step = {0, 5000000};
    int waited = 0;
    int finished = 0;
    memset(&found, 0, sizeof found);
    pthread_mutex_init(&found.lock, NULL);
    found.gid = gid;
    if (zelk_cclient_LanSearchIndep_create(&search, &table, &found) != 0)
        return -1;
    if (zelk_cclient_LanSearchIndep_start2(search, searchMs, 100) != 0)
    {
        zelk_cclient_LanSearchIndep_release(search);
        return -1;
    }
    /* The wait ends with the finish callback or 5 seconds after the search time, so 1000 ms gives
       a limit of 6000 ms. Running out of time is not an error of its own: the result is still
       whatever was found until then. */
    while (!finished && waited < searchMs + 5000)
    {
        nanosleep(&step, NULL);
        waited += 5;
        pthread_mutex_lock(&found.lock);
        finished = found.finished;
        pthread_mutex_unlock(&found.lock);
    }
    /* The search was given the address of found, which lives on this stack frame. It therefore has
       to be released before the function returns and before found is read without the lock. */
    zelk_cclient_LanSearchIndep_release(search);
    return found.found;
}
