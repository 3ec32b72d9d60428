/* The C side of the LAN-search handle tests: a callback table written in C that records what the
 * search reports, so that the C compiler checks the header and the linker the exported names. */
#ifndef LAN_SEARCH_RECORDER_H
#define LAN_SEARCH_RECORDER_H

#include "p2p/cclient/zelk_cclient.h"

#include <pthread.h>

#ifdef __cplusplus
extern "C"
{
#endif

#define LAN_RECORD_MAX 16

    typedef struct LanSearchRecord
    {
        pthread_mutex_t lock;
        pthread_cond_t changed;
        char found[LAN_RECORD_MAX][96]; /* "gid@address" */
        int foundCount;
        int finished;
    } LanSearchRecord;

    void lanRecordInit(LanSearchRecord* record);
    void lanRecordDestroy(LanSearchRecord* record);
    /* 1 once `count` searches finished, 0 after the time-out (real time). */
    int lanRecordWaitFinished(LanSearchRecord* record, int count, int timeoutMs);
    /* Copies of the counters, under the lock. */
    int lanRecordFinished(LanSearchRecord* record);
    int lanRecordFoundCount(LanSearchRecord* record);
    /* zelk_cclient_LanSearchIndep_create with the recorder's table. */
    int lanRecordCreateSearch(lan_searchIndep** out, LanSearchRecord* record);

#ifdef __cplusplus
}
#endif

#endif
