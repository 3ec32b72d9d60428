/* The end-to-end client of the flat interface, in C against zelk_cclient.h alone: it opens a data channel
 * to a device by GID, writes down what arrives (a hash per video frame, in order), sends the device
 * commands and reports how far it got. The harness around it hosts the simulated servers and devices. */
#ifndef CCLIENT_END_TO_END_H
#define CCLIENT_END_TO_END_H

#include "p2p/cclient/zelk_cclient.h"

#include <pthread.h>

#ifdef __cplusplus
extern "C" {
#endif

#define E2E_MAX_FRAMES 4096

typedef struct E2EChannel
{
    pthread_mutex_t lock;
    int connected;
    int lastMode;
    int authorized;
    int lastAuth;
    int disconnected;
    int lastDisconnect;
    int reconnecting;
    int frames;
    unsigned long long frameHash[E2E_MAX_FRAMES]; /* FNV-1a of each frame, in order of arrival */
    int audio;
    unsigned long long audioBytes;
    unsigned long long audioHash[E2E_MAX_FRAMES]; /* FNV-1a of each audio block, in order */
    int talkResp;
    int searchResp;
    int searchItems;
    int fileResp;
    int fileEOF;
    int downloadResp;
    long long downloadBytes;
    int downloadEOF;
} E2EChannel;

enum E2ECounter
{
    E2E_CONNECTED, E2E_AUTHORIZED, E2E_DISCONNECTED, E2E_RECONNECTING, E2E_FRAMES, E2E_AUDIO, E2E_TALK,
    E2E_SEARCH_ITEMS, E2E_FILE_RESP, E2E_DOWNLOAD_EOF
};

unsigned long long e2e_hash(const void* data, unsigned int length);
/* A client of the service, started, wired network. 0 or the failing step. */
int e2e_client(zelk_cclient** out);
/* A started, reconnectable channel to the device with the GID, user admin/12345, channel 0. */
int e2e_open(zelk_cclient* client, const char* gid, E2EChannel* record, zelk_channel** out);
/* Waits (bounded, real time) until the counter reaches atLeast; 1 when it did. */
int e2e_wait(E2EChannel* record, int counter, int atLeast, int timeoutMs);
int e2e_count(E2EChannel* record, int counter);
/* PTZ, talk start, talk audio, a recording search, playback by name and a download; 0 when all went out. */
int e2e_commands(zelk_channel* channel);
/* A stand-alone LAN search of searchMs: 1 when it reported the GID, 0 when not, -1 when it could not run. */
int e2e_lan_search_finds(const char* gid, int searchMs);

#ifdef __cplusplus
}
#endif

#endif
