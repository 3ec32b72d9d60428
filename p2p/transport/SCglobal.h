// SCT: libzelkio's reliable, message-oriented transport over UDP. Plain functions over one
// process-wide engine; callers name sockets by integer ids. An SCT socket never owns its UDP socket:
// the caller creates and binds it and hands it to SCTBind. Every function reports by return value.
#pragma once

#include "p2p/foundation/Export.h"

#include <cstdint>
#include <netinet/in.h>

// Socket status, readable with option SCT_OPT_STATUS.
enum SCTStatus
{
    SCT_LISTHEAD = 26,
    SCT_OPENED = 27,
    SCT_BOUND = 28,
    SCT_LISTENING = 29,
    SCT_CONNECTING = 30,
    SCT_CONNECTED = 31,
    SCT_CLOSING = 33,
    SCT_CLOSED = 34,
};

enum SCTOption
{
    SCT_OPT_SNDBUF = 1,   // send buffer in bytes
    SCT_OPT_PKTSIZE = 3,  // packet size (MSS + 14)
    SCT_OPT_STATUS = 4,   // read only
    SCT_OPT_MSGCOUNT = 5, // complete messages waiting, read only
    SCT_OPT_SNDFILL = 6,  // send-queue fill in percent, read only
};

enum SCTGlobalOperation
{
    SCT_GLOBAL_START = 10,
    SCT_GLOBAL_QUERY = 11,
    SCT_GLOBAL_STOP = 12,
};

// One piece of a message given to SCTDiscreteSend.
struct SCTPiece
{
    const char* data;
    int len;
};

namespace tarvik
{
// Start and stop the engine; both return 1.
ZELKIO_EXPORT int startup();
ZELKIO_EXPORT int cleanup();
} // namespace tarvik

extern "C"
{

    ZELKIO_EXPORT int SCTGlobalOperate(int operation, void** engine);
    ZELKIO_EXPORT int SCTOpen();
    ZELKIO_EXPORT int SCTBind(int id, int udpSocket);
    ZELKIO_EXPORT int SCTListen(int id, int backlog);
    ZELKIO_EXPORT int SCTAccept(int id, sockaddr* addr, int* addrlen);
    ZELKIO_EXPORT int SCTAcceptTimeOut(int id, sockaddr* addr, int* addrlen, int timeoutMs);
    ZELKIO_EXPORT int SCTConnectTimeOut(int id, const char* ip, int port, int timeoutMs);
    ZELKIO_EXPORT int SCTConnectNoBlock(int id, const char* ip, int port);
    ZELKIO_EXPORT int SCTSend(int id, const char* data, int len);
    ZELKIO_EXPORT int SCTSendTimeOut(int id, const char* data, int len, int timeoutMs);
    ZELKIO_EXPORT int SCTDiscreteSend(int id, const SCTPiece* pieces, int count);
    ZELKIO_EXPORT int SCTDiscreteSendTimeOut(int id, const SCTPiece* pieces, int count, int timeoutMs);
    ZELKIO_EXPORT int SCTRecv(int id, char* buf, int len);
    ZELKIO_EXPORT int SCTRecvTimeOut(int id, char* buf, int len, int timeoutMs);
    ZELKIO_EXPORT int SCTRecvMsgByPort(unsigned short localPort, char* buf, int len, sockaddr* addr);
    ZELKIO_EXPORT int SCTClose(int* id);
    ZELKIO_EXPORT int SCTSetOption(int id, int option, int value);
    ZELKIO_EXPORT int SCTGetOption(int id, int option, int* value);
    // addr in the byte order of a socket address, port in host order.
    ZELKIO_EXPORT int SCTCheckConnection(uint32_t addr, unsigned short port);

    // Local port (host order) of a socket, 0 when it has none.
    ZELKIO_EXPORT int get_socket_port(int id);

    // 31-bit sequence arithmetic: the successor of 2^31 - 1 is 0.
    ZELKIO_EXPORT int sequence_cmp(uint32_t a, uint32_t b);
    ZELKIO_EXPORT int sequence_off(uint32_t a, uint32_t b);
    ZELKIO_EXPORT int sequence_len(uint32_t a, uint32_t b);
    ZELKIO_EXPORT uint32_t sequence_inc(uint32_t a);
    ZELKIO_EXPORT uint32_t sequence_dec(uint32_t a);
    ZELKIO_EXPORT uint32_t sequence_incN(uint32_t a, uint32_t n);

    ZELKIO_EXPORT int intsqrt(int x);
    ZELKIO_EXPORT int speedadjust(int x);
    ZELKIO_EXPORT int stdint_nth_element(int* values, int count, int k);
    ZELKIO_EXPORT int partation(int* values, int low, int high);
    ZELKIO_EXPORT void swap_int(int* a, int* b);
    ZELKIO_EXPORT int stdint_ceil(float value);
    ZELKIO_EXPORT int isthesame(const void* a, const void* b, int len);
}
