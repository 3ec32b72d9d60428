// The device-facing vocabulary of a data channel: the command packets it sends (PTZ, talk, recording
// search, playback, download, stream switch) and the receive side that turns every TLV of the device's
// KWMP stream into a call of the channel's listener, gating media until the first key frame and
// assembling the fragmented frames of a DS server. The receive side runs on the channel's looper thread.
#pragma once

#include "KWMPParser.h"
#include "kwmp_records.h"

#include "p2p/foundation/ABuffer.h"
#include "p2p/foundation/Export.h"
#include "p2p/foundation/RefBase.h"

#include <cstdint>

namespace tarvik
{
class DataChannel;
class OnDataChannelListener;

// The stream a `switchStream` asks for; carried as a 32-bit value.
enum _KWMP_StreamType : int
{
    KWMP_STREAM_MAIN = 0,
    KWMP_STREAM_SUB = 1,
};

class ZELKIO_EXPORT DataChannelIOCtrl : public RefBase, public KWMPParser
{
public:
    static constexpr unsigned int kFileNameMax = 260;

    // The parser starts without a buffer: the channel sizes it.
    DataChannelIOCtrl(OnDataChannelListener* listener, unsigned int id, DataChannel* channel);

    // ---- commands: 0 sent or queued, -1 not sent (all but PTZ refuse a channel over a DS server) ----
    static int sendPTZCmd(const sp<DataChannel>& channel, int command, int parameter);
    static int sendPTZCmd(const sp<DataChannel>& channel, int command, int p1, int p2, int p3, int p4);
    static int sendTalkCmd(const sp<DataChannel>& channel, int action);
    static int sendAudioData(const sp<DataChannel>& channel, int codec, const signed char* data,
                             unsigned int length);
    static int sendAudioDataByManu(const sp<DataChannel>& channel, const signed char* header,
                                   unsigned int headerLength, const signed char* data, unsigned int length);
    static int remoteFileCtrlRequest(const sp<DataChannel>& channel, int a, int b, int c, int d);
    static int searchRemoteFile(const sp<DataChannel>& channel, unsigned long long m, int a1, int a2, int a3,
                                int a4, int a5, int a6, int a7, int a8, int a9, int a10, int a11, int a12,
                                int a13);
    static int remoteFileRequest(const sp<DataChannel>& channel, const char* fileName);
    static int downloadFile(const sp<DataChannel>& channel, const char* fileName, int a, int b, int c, int d);
    static int switchStream(const sp<DataChannel>& channel, int a, _KWMP_StreamType type);
    static int searchRemoteFile2(const sp<DataChannel>& channel, unsigned long long m, int a1, int a2, int a3,
                                 int a4, int a5, int a6, int a7, int a8, int a9, int a10, int a11, int a12,
                                 int a13);
    static int remoteFileRequest2(const sp<DataChannel>& channel, int t1, int t2, int t3, int t4, int t5,
                                  int t6);
    static int remoteFileCtrlRequest2(const sp<DataChannel>& channel, int a, int b, int c, int d);
    static int getPlayBackVersion(const sp<DataChannel>& channel);

    // ---- the packets of the commands, for a channel number `ch` (null when memory is short) ----
    static sp<ABuffer> packPTZCmd(int ch, int command, int parameter);
    static sp<ABuffer> packPTZCmd(int ch, int command, int p1, int p2, int p3, int p4);
    static sp<ABuffer> packTalkCmd(int action);
    // Null for a length above 65535 (the TLV cannot say it).
    static sp<ABuffer> packAudioData(int ch, int codec, const signed char* data, unsigned int length);
    static sp<ABuffer> packAudioDataByManu(const signed char* header, unsigned int headerLength,
                                           const signed char* data, unsigned int length);
    static sp<ABuffer> packRemoteFileCtrl(int dataType, int a, int b, int c, int d);
    static sp<ABuffer> packSearchRemoteFile(unsigned long long m, const int a[13]);
    static sp<ABuffer> packRemoteFileRequest(int ch, const char* fileName);
    static sp<ABuffer> packDownloadFile(const char* fileName, int a, int b, int c, int d);
    static sp<ABuffer> packSwitchStream(int a, _KWMP_StreamType type);
    static sp<ABuffer> packSearchRemoteFile2(unsigned long long m, const int a[13]);
    static sp<ABuffer> packRemoteFileRequest2(int ch, const int t[6]);
    static sp<ABuffer> packRemoteFileCtrl2(int a, int b, int playbackStreamType, int c, int d);
    static sp<ABuffer> packPlayBackVersion();

    // One whole packet of the device's stream (head included); always 0.
    int onParse(uint8_t* packet, uint32_t size) override;

    int getPlayBackStreamType() const { return mPlayBackStreamType; }
    void setPlayBackStreamType(int type) { mPlayBackStreamType = type; }
    // The stream format from the login answer, handed on later with onAVStreamFormat.
    void setStreamFormat(const _TLV_V_StreamDataFormat* format);
    const _TLV_V_StreamDataFormat& getStreamFormat() const { return mStreamFormat; }
    void onAVStreamFormat(void* format, unsigned int size);
    bool keyFrameSeen() const { return mKeyFrameSeen; }

protected:
    ~DataChannelIOCtrl() override;

private:
    static int sendPacket(const sp<DataChannel>& channel, const sp<ABuffer>& packet, bool dsCapable);
    void deliverVideo(const uint8_t* data, uint32_t length, int key, const uint8_t* header,
                      uint32_t headerLength);
    void deliverAudio(const uint8_t* data, uint32_t length, unsigned int codec, const uint8_t* header,
                      uint32_t headerLength);
    void startDsFrame(const uint8_t* data, uint32_t length, int key);
    bool appendDsFrame(const uint8_t* data, uint32_t length);
    // Handles one TLV that is not media; false when its value is too short (the walk ends).
    bool dispatch(uint16_t type, const uint8_t* value, uint16_t length);

    DataChannel* mChannel;
    OnDataChannelListener* mListener;
    sp<ABuffer> mDsFrame; // its 32-bit slot holds the key flag
    bool mDsAssembling = false;
    int mPlayBackStreamType = 0;
    _TLV_V_StreamDataFormat mStreamFormat{};
    uint32_t mFrameInfo[4] = {}; // w0..w3 of the last frame information; w3 is the DS frame size
    unsigned int mId;
    bool mKeyFrameSeen = false;
};
} // namespace tarvik
