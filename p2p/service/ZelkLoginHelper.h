// The device login that every connection strategy runs on a fresh connection: the request with the
// protocol version and the credentials (or, for a DS server, the GID), and a non-blocking reader of the
// answer that the owner polls from its looper until it has a result or its budget is spent.
// The request carries user name and password in clear, as the device expects: nothing here logs them.
#pragma once

#include "kwmp_records.h"

#include "p2p/foundation/ABuffer.h"
#include "p2p/foundation/Export.h"
#include "p2p/foundation/RefBase.h"
#include "p2p/transport/Connection.h"

#include <cstdint>

namespace tarvik
{
constexpr unsigned int kLoginRequestSize = 88;
constexpr unsigned int kDsLoginRequestSize = 36;
constexpr unsigned int kLoginRecordTlvSize = 72; // TLV 41 with its head
constexpr unsigned int kLoginResponseMax = 256;

class ZELKIO_EXPORT ZelkLoginHelper : public RefBase
{
public:
    enum State
    {
        kDsFirstReply = 1,
        kDsSecondReply = 2,
        kWaitHead = 10,
        kReadBody = 20,
        kParsing = 30,
    };

    explicit ZelkLoginHelper(unsigned int id);

    // Writes the 88-byte request in one call; true when it went out whole, else the error value is 11.
    // User and password are read up to 32 and 16 bytes (or their first zero byte).
    bool requestLogin(const sp<Connection>& connection, const char* user, const char* password, int channel,
                      int streamType, int dataType);
    // Writes the 36-byte DS login (TLV 259 with the GID); user and password are not used.
    bool requestLoginDS(const sp<Connection>& connection, const char* gid, const char* user,
                        const char* password);
    // One step of the reader: 0 while the answer is incomplete, the result (> 0) of a complete answer,
    // -1 on a read failure or a malformed length.
    int haveResponse();
    bool haveDeviceInfo(_TLV_V_DeviceInfo* out) const;
    bool haveStreamFormat(_TLV_V_StreamDataFormat* out) const;
    int getReason() const { return mReason; }
    int getError() const { return mError; }
    int getState() const { return mState; }

    // Builds the 88-byte request into `out` (at least 88 bytes); returns 88.
    static int buildLoginRequest(unsigned char* out, const char* user, const char* password, int channel,
                                 int streamType, int dataType);
    // Builds the TLV 41 part alone; returns the 72 bytes written, or -1 for a buffer below 72 bytes.
    static int packLoginPacket(unsigned char* buffer, unsigned int size, const char* user,
                               const char* password, unsigned int low, unsigned char byte64,
                               unsigned char byte65, unsigned int high);
    // "%02x%02x%02x%02x, Date:%d.%2d.%2d" from a 4-character version text, within outSize bytes
    // (always terminated). 0; -1 for another length, a missing buffer or a text that did not fit.
    static int getVersionInfo(const char* version, int unused, char* out, int outSize);

protected:
    ~ZelkLoginHelper() override;

private:
    // Reads into the pending header until `want` bytes are there: 1 complete, 0 not yet, -1 failure.
    int readHeader(unsigned int want);
    int parseBody();

    sp<Connection> mConnection;
    sp<ABuffer> mResponse;
    int mState = 0;
    unsigned int mId;
    int mError = 0;
    _TLV_V_DeviceInfo mDeviceInfo{};
    _TLV_V_StreamDataFormat mStreamFormat{};
    bool mHaveDeviceInfo = false;
    bool mHaveStreamFormat = false;
    int mReason = 0;

    // A response head or DS reply that arrives split across reads is gathered here.
    unsigned char mHeader[8] = {};
    unsigned int mHeaderFilled = 0;
    unsigned int mBodyFilled = 0;
};
} // namespace tarvik
