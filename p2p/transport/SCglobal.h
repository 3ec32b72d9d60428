// SCT: libzelkio's reliable, message-oriented transport over UDP. Plain functions over one
// process-wide engine; callers name sockets by integer ids. An SCT socket never owns its UDP socket:
// the caller creates and binds it and hands it to SCTBind. Every function reports by return value.
#pragma once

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
int startup();
int cleanup();
} // namespace tarvik

extern "C"
{

    int SCTGlobalOperate(int operation, void** engine);
    int SCTOpen();
    int SCTBind(int id, int udpSocket);
    int SCTListen(int id, int backlog);
    int SCTAccept(int id, sockaddr* addr, int* addrlen);
    int SCTAcceptTimeOut(int id, sockaddr* addr, int* addrlen, int timeoutMs);
    int SCTConnectTimeOut(int id, const char* ip, int port, int timeoutMs);
    int SCTConnectNoBlock(int id, const char* ip, int port);
    int SCTSend(int id, const char* data, int len);
    int SCTSendTimeOut(int id, const char* data, int len, int timeoutMs);
    int SCTDiscreteSend(int id, const SCTPiece* pieces, int count);
    int SCTDiscreteSendTimeOut(int id, const SCTPiece* pieces, int count, int timeoutMs);
    int SCTRecv(int id, char* buf, int len);
    int SCTRecvTimeOut(int id, char* buf, int len, int timeoutMs);
    int SCTRecvMsgByPort(unsigned short localPort, char* buf, int len, sockaddr* addr);
    int SCTClose(int* id);
    int SCTSetOption(int id, int option, int value);
    int SCTGetOption(int id, int option, int* value);
    // addr in the byte order of a socket address, port in host order.
    int SCTCheckConnection(uint32_t addr, unsigned short port);

    // Local port (host order) of a socket, 0 when it has none.
    int get_socket_port(int id);

    // 31-bit sequence arithmetic: the successor of 2^31 - 1 is 0.
    int sequence_cmp(uint32_t a, uint32_t b);
    int sequence_off(uint32_t a, uint32_t b);
    int sequence_len(uint32_t a, uint32_t b);
    uint32_t sequence_inc(uint32_t a);
    uint32_t sequence_dec(uint32_t a);
    uint32_t sequence_incN(uint32_t a, uint32_t n);

    int intsqrt(int x);
    int speedadjust(int x);
    int stdint_nth_element(int* values, int count, int k);
    int partation(int* values, int low, int high);
    void swap_int(int* a, int* b);
    int stdint_ceil(float value);
    int isthesame(const void* a, const void* b, int len);
}
