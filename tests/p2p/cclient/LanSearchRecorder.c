/* Turns the callbacks of a LAN search into counters that a test thread can read and wait on.
   lanRecordCreateSearch gives the library the static table with the record as user data; the
   callbacks cast that pointer back, update the record under its lock and wake the waiter.
   lanRecordInit has to run before the search is created, and the record must outlive the search,
   because the callbacks use its mutex and condition. */
#define _POSIX_C_SOURCE 200809L /* clock_gettime and the timed wait under strict C11 */

#include "LanSearchRecorder.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

static void onSearched(void* userData, const char* gid, const char* address)
{
    LanSearchRecord* r = (LanSearchRecord*)userData;
    pthread_mutex_lock(&r->lock);
    /* Once 16 results are stored, further ones are dropped and not counted, so foundCount stays a
       valid bound for found. */
    if (r->foundCount < LAN_RECORD_MAX)
    {
        snprintf(r->found[r->foundCount], sizeof r->found[0], "%s@%s", gid, address);
        r->foundCount++;
    }
    pthread_cond_broadcast(&r->changed);
    pthread_mutex_unlock(&r->lock);
}

static void onSearchFinish(void* userData)
{
    LanSearchRecord* r = (LanSearchRecord*)userData;
    pthread_mutex_lock(&r->lock);
    r->finished++;
    pthread_cond_broadcast(&r->changed);
    pthread_mutex_unlock(&r->lock);
}

static OnLanSearchCListener s_table = {onSearched, onSearchFinish};

void lanRecordInit(LanSearchRecord* record)
{
    memset(record, 0, sizeof *record);
    pthread_mutex_init(&record->lock, NULL);
    pthread_cond_init(&record->changed, NULL);
}

void lanRecordDestroy(LanSearchRecord* record)
{
    pthread_cond_destroy(&record->changed);
    pthread_mutex_destroy(&record->lock);
}

int lanRecordWaitFinished(LanSearchRecord* record, int count, int timeoutMs)
{
    struct timespec until;
    /* The timed wait takes an absolute time, and a condition created with default attributes
       measures it on CLOCK_REALTIME. */
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += timeoutMs / 1000;
    until.tv_nsec += (long)(timeoutMs % 1000) * 1000000L;
    /* tv_nsec must stay below one second: 700 ms now plus 500 ms gives 1200000000, carried into
       one second and 200000000. */
    if (until.tv_nsec >= 1000000000L)
    {
        until.tv_sec++;
        until.tv_nsec -= 1000000000L;
    }
    pthread_mutex_lock(&record->lock);
    int rc = 0;
    /* A found device also signals this condition and wake-ups can be spurious, so the count is
       tested again each time. */
    while (record->finished < count && rc != ETIMEDOUT)
        rc = pthread_cond_timedwait(&record->changed, &record->lock, &until);
    /* Decided by the count and not by rc, so a finish that coincides with the time-out still
       counts. */
    const int done = record->finished >= count;
    pthread_mutex_unlock(&record->lock);
    return done;
}

int lanRecordFinished(LanSearchRecord* record)
{
    pthread_mutex_lock(&record->lock);
    const int n = record->finished;
    pthread_mutex_unlock(&record->lock);
    return n;
}

int lanRecordFoundCount(LanSearchRecord* record)
{
    pthread_mutex_lock(&record->lock);
    const int n = record->foundCount;
    pthread_mutex_unlock(&record->lock);
    return n;
}

int lanRecordCreateSearch(lan_searchIndep** out, LanSearchRecord* record)
{
    return zelk_cclient_LanSearchIndep_create(out, &s_table, record);
}
