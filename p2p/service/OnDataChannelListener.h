// What a data channel tells its user: connection progress, the device login, media and the answers
// to device commands. Every callback runs on the channel's own looper thread; pointers handed to a
// callback are valid only during the call.
#pragma once

#include "p2p/foundation/Export.h"

namespace tarvik
{
// Defines the abstract set of events that a data channel reports to the object using it, with no
// state or logic of its own. Control runs one way: the channel calls, the listener reacts, and
// since the callbacks return void, none can refuse an event through its result. All events but the
// last are pure virtual, so a concrete listener has to define each of them, if only with an empty
// body.
class DataChannel;

// Unlike LanSearchListener this class has no reference count, so a pointer to it does not keep the
// listener alive.
class ZELKIO_EXPORT OnDataChannelListener
{
public:
    virtual ~OnDataChannelListener() = default;

    virtual void onConnecting(DataChannel* channel) = 0;
    virtual void onConnected(int mode, const char* address, unsigned short port) = 0;
    virtual void onModeChanged(int mode, const char* address, unsigned short port) = 0;
    virtual void onDisconnected(int errorCode) = 0;
    virtual void onAuthorized(int loginResult, int loginPermit) = 0;
    virtual void onDataRate(unsigned int bytes) = 0;
    virtual void onReConnecting() = 0;
    virtual void onAVStreamFormat(void* format, unsigned int size) = 0;
    virtual void onAudioData(const void* data, unsigned int length, unsigned int codec) = 0;
    virtual void onVideoData(const void* data, unsigned int length, unsigned int w1, unsigned int w2,
                             int key) = 0;
    // The 16-bit length limits one call to 65535 bytes of value.
    virtual void onIOCtrl(unsigned short type, const void* value, unsigned short length) = 0;
    virtual void onKeepliveResp(int value) = 0;
    virtual void onTalkingResp(int a, int b, int c, int d, int e) = 0;
    // Header and payload come as two buffers, each with its own length; don't assume that they
    // adjoin in memory.
    virtual void onVideoDataManu(const void* data, unsigned int length, const void* header,
                                 unsigned int headerLength, unsigned int w1, unsigned int w2, int key) = 0;
    virtual void onAudioDataManu(const void* data, unsigned int length, const void* header,
                                 unsigned int headerLength, unsigned int codec) = 0;
    virtual void onIOCtrlByManu(const void* value, unsigned short length) = 0;
    virtual void onRemoteFileSearchResp(int a, int b) = 0;
    virtual void onRemoteFileSearchItem(const char* name, int a1, int a2, int a3, int a4, int a5, int a6,
                                        int a7, int a8, int a9, int a10, int a11, int a12, int a13, int a14,
                                        int a15, int a16) = 0;
    virtual void onRemoteFileResp(int a, int b, int c) = 0;
    virtual void onRemoteFileEOF() = 0;
    virtual void onRemoteFileCtrlResp(int a, int b) = 0;
    virtual void onRemoteFileSearchResp2(int a, int b) = 0;
    // Carries no name and 15 numbers, where onRemoteFileSearchItem has a name and 16. As all are
    // plain ints, the compiler won't notice swapped arguments.
    virtual void onRemoteFileSearchItem2(int a1, int a2, int a3, int a4, int a5, int a6, int a7, int a8,
                                         int a9, int a10, int a11, int a12, int a13, int a14, int a15) = 0;
    virtual void onRemoteFileCtrlResp2(int a, int b) = 0;
    virtual void onRemoteFileResp2(int a, int b, int c) = 0;
    virtual void onEndofPlaybackRequest2(int a) = 0;
    virtual void onGetPlayBackVersionRsp(int a, int b) = 0;
    virtual void onDownloadResp(int a, int b) = 0;
    virtual void onDownloadData(void* data, int length) = 0;
    virtual void onDownloadDataInfo(int a, int b) = 0;
    virtual void onDownloadEOF(int a) = 0;
    // The empty body lets a listener leave this event out; adding another pure virtual method
    // would break each concrete listener until it defines it.
    virtual void onSwitchStreamResp(void* /*value*/, int /*size*/) {}
};
} // namespace tarvik
