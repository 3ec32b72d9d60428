/*
 * Stand-in for the outside DDNS client library (DDNSClientApi): looks a device up by its DDNS
 * id and answers its current address and ports. There is no DDNS server here; the library
 * answers from a local table of servers and devices, read from the file named by the
 * environment variable VISTREL_DDNS_TABLE, else from "ddns.table" beside the library, and
 * changed at run time through the test-control functions below.
 *
 * Table file, one entry a line ('#' starts a comment):
 *   server <address> <port>
 *   device <ddns id> <address> <port>
 */
#ifndef VISTREL_DDNSCLIENTAPI_H
#define VISTREL_DDNSCLIENTAPI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C"
{
#endif

#if defined(__GNUC__)
#define DDNSAPI_EXPORT __attribute__((visibility("default")))
#else
#define DDNSAPI_EXPORT
#endif

/* The answer record of a query: 284 bytes; only the fields named here are filled. */
#define DDNS_ANSWER_SIZE 284
#define DDNS_ANSWER_ADDRESS_OFFSET 64 /* zero-terminated text, at most 63 characters */
#define DDNS_ANSWER_PORT_ALT_OFFSET 132
#define DDNS_ANSWER_PORT2_OFFSET 140
#define DDNS_ANSWER_PORT_OFFSET 144 /* the device's service port */
#define DDNS_ANSWER_PORT3_OFFSET 148

/* Query results besides 0 (found). */
#define DDNS_ERR_NOT_CONNECTED 3
#define DDNS_ERR_SEND_QUERY 7
#define DDNS_ERR_NO_SUCH_DEVICE 8

    /* A handle (>= 0) to a server of the table, or -1 when no such server is known. */
    DDNSAPI_EXPORT int DDNSClientApi_ConnectDDNSServer(const char* address, int port);
    /* 0 and the record filled when the id is known; otherwise one of the DDNS_ERR_ codes. */
    DDNSAPI_EXPORT int DDNSClientApi_QueryDevByID(int handle, const char* ddnsId, void* answer,
                                                  int timeoutMs);
    DDNSAPI_EXPORT int DDNSClientApi_Close(int handle);

    /* Test control. */
    DDNSAPI_EXPORT void DDNSClientApi_TestReset(void);
    DDNSAPI_EXPORT void DDNSClientApi_TestAddServer(const char* address, int port);
    DDNSAPI_EXPORT void DDNSClientApi_TestAddDevice(const char* ddnsId, const char* address, int port);
    /* Connections currently open (opened and not closed). */
    DDNSAPI_EXPORT int DDNSClientApi_TestOpenConnections(void);

#ifdef __cplusplus
}
#endif

#endif
