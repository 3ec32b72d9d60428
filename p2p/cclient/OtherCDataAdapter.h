// A data channel's listener for the flat interface: every callback goes to one entry of the caller's
// table, user data first. The change-stream-mode answer (TLV 1072) has an entry of its own.
#pragma once

#include "p2p/cclient/zelk_cclient.h"
#include "p2p/service/OnDataChannelListener.h"

// Stands between a channel and the C caller. The 32 overrides feed 33 table entries, because
// onIOCtrl serves two of them. A zelk_channel handle owns the adapter and deletes it after the
// channel has been stopped and its listener detached; deleting it earlier would leave the channel
// with a dangling listener.
class OtherCDataAdapter : public tarvik::OnDataChannelListener
{
public:
    // The answer to the request of type 1071 that operatorChangeStreamMode sends.
    static constexpr unsigned short kChangeStreamModeResp = 1072;

    // Stores the two pointers and checks nothing. The creator calls complete() first, since the
    // overrides use the table without testing it.
    OtherCDataAdapter(const DataSourceCListener* callbacks, void* userData)
        : mCb(callbacks), mUserData(userData)
    {
    }
    // True when every entry of the table is set.
    static bool complete(const DataSourceCListener* callbacks);

    void onConnecting(tarvik::DataChannel* channel) override;
    void onConnected(int mode, const char* address, unsigned short port) override;
    void onModeChanged(int mode, const char* address, unsigned short port) override;
    void onDisconnected(int errorCode) override;
    void onAuthorized(int loginResult, int loginPermit) override;
    void onDataRate(unsigned int bytes) override;
    void onReConnecting() override;
    void onAVStreamFormat(void* format, unsigned int size) override;
    void onAudioData(const void* data, unsigned int length, unsigned int codec) override;
    void onVideoData(const void* data, unsigned int length, unsigned int w1, unsigned int w2,
                     int key) override;
    // Splits on the type: 1072 is decoded into a number for onChangeStreamModeResp, any other type
    // is passed on undecoded.
    void onIOCtrl(unsigned short type, const void* value, unsigned short length) override;
    void onKeepliveResp(int value) override;
    void onTalkingResp(int a, int b, int c, int d, int e) override;
    // Header before the picture values here, after them in the table entry; the definition
    // reorders them.
    void onVideoDataManu(const void* data, unsigned int length, const void* header, unsigned int headerLength,
                         unsigned int w1, unsigned int w2, int key) override;
    void onAudioDataManu(const void* data, unsigned int length, const void* header, unsigned int headerLength,
                         unsigned int codec) override;
    void onIOCtrlByManu(const void* value, unsigned short length) override;
    void onRemoteFileSearchResp(int a, int b) override;
    void onRemoteFileSearchItem(const char* name, int a1, int a2, int a3, int a4, int a5, int a6, int a7,
                                int a8, int a9, int a10, int a11, int a12, int a13, int a14, int a15,
                                int a16) override;
    void onRemoteFileResp(int a, int b, int c) override;
    void onRemoteFileEOF() override;
    void onRemoteFileCtrlResp(int a, int b) override;
    void onRemoteFileSearchResp2(int a, int b) override;
    void onRemoteFileSearchItem2(int a1, int a2, int a3, int a4, int a5, int a6, int a7, int a8, int a9,
                                 int a10, int a11, int a12, int a13, int a14, int a15) override;
    void onRemoteFileCtrlResp2(int a, int b) override;
    void onRemoteFileResp2(int a, int b, int c) override;
    void onEndofPlaybackRequest2(int a) override;
    void onGetPlayBackVersionRsp(int a, int b) override;
    void onDownloadResp(int a, int b) override;
    void onDownloadData(void* data, int length) override;
    void onDownloadDataInfo(int a, int b) override;
    void onDownloadEOF(int a) override;
    void onSwitchStreamResp(void* value, int size) override;

private:
    // Both members are const and set once, so callbacks can read them from the channel's thread
    // without a lock. A new table or new user data needs a new adapter.
    const DataSourceCListener* const mCb; // the caller's table, valid until release
    // Handed back as the first argument of each entry and never looked into.
    void* const mUserData;
};
