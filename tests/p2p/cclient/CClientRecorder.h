/* What the C callbacks of the flat-interface tests write down, and the scenarios written in C against
 * zelk_cclient.h alone: the C compiler checks the header and the linker the library's C names. */
#ifndef CCLIENT_RECORDER_H
#define CCLIENT_RECORDER_H

#include "p2p/cclient/zelk_cclient.h"

#include <pthread.h>

#ifdef __cplusplus
extern "C"
{
#endif

    typedef struct CRecorder
    {
        pthread_mutex_t lock;
        int calls[33]; /* per table entry */
        int lastDisconnect;
        int lastAuthResult;
        int lastAuthPermit;
        int lastConnectedMode;
        int changeStream[3]; /* arguments of entry 21 */
        long long videoBytes;
        int statusCalls;
        int lastStatus;
        char lastGid[40];
        /* When set, the status callback adds this GID to the client: a callback that calls back in. */
        zelk_cclient* reenterClient;
        const char* reenterGid;
        int reenterResult;
    } CRecorder;

    void crecorder_init(CRecorder* recorder);
    /* A copy of the counts, taken under the lock. */
    int crecorder_calls(CRecorder* recorder, int entry);
    /* The table with all 33 entries set, writing into the recorder given as user data. */
    DataSourceCListener crecorder_table(void);
    DeviceStatusChangedCListener crecorder_status_table(void);

    /* Calls every function of the interface with null handles; returns how many did not refuse. */
    int cclient_null_handles_refused(void);
    /* Opens a channel on a client to a device at a fixed address (started); 0 or the failing step. */
    int cclient_open_fixed(zelk_cclient* client, CRecorder* recorder, const char* address, int port,
                           zelk_channel** out);
    /* A table with one entry missing is refused at create. */
    int cclient_incomplete_table_refused(zelk_cclient* client, CRecorder* recorder, int missingEntry);

#ifdef __cplusplus
}
#endif

#endif
