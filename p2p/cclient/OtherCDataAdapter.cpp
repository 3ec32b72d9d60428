/*
 * Hands the events of a data channel to a caller's C table and checks such a table beforehand.
 * Each override makes one call through the stored table pointer, with no null check, so a table
 * has to pass complete() before its adapter is given to a channel. Arguments go through as they
 * came, except in onConnecting, onVideoDataManu, onAudioDataManu and the TLV 1072 case of
 * onIOCtrl. Nothing is copied or queued: the callback runs on the thread that called the adapter,
 * with the data pointers that thread passed in.
 */
#include "OtherCDataAdapter.h"

#include <cstring>

// Looks at the table as a plain array, so that one loop covers all entries whatever their
// signatures. A null table counts as incomplete.
bool OtherCDataAdapter::complete(const DataSourceCListener* callbacks)
{
    if (callbacks == nullptr)
        return false;
    // The table is 33 function pointers in a row.
    static_assert(sizeof(DataSourceCListener) == 33 * sizeof(void (*)()), "33 entries");
    void (*entries[33])();
    // The bytes are copied into an array of one generic pointer type; the entries are compared
    // with null and never called through that type.
    std::memcpy(entries, callbacks, sizeof entries);
    for (auto* entry : entries)
        if (entry == nullptr)
            return false;
    return true;
}

// The channel argument stops here: the C side has no use for a DataChannel pointer and knows its
// channel by the user data.
void OtherCDataAdapter::onConnecting(tarvik::DataChannel*)
{
    mCb->onConnecting(mUserData);
}
void OtherCDataAdapter::onConnected(int mode, const char* address, unsigned short port)
{
    mCb->onConnected(mUserData, mode, address, port);
}
void OtherCDataAdapter::onModeChanged(int mode, const char* address, unsigned short port)
{
    mCb->onModeChanged(mUserData, mode, address, port);
}
void OtherCDataAdapter::onDisconnected(int errorCode)
{
    mCb->onDisconnected(mUserData, errorCode);
}
void OtherCDataAdapter::onAuthorized(int loginResult, int loginPermit)
{
    mCb->onAuthorized(mUserData, loginResult, loginPermit);
}
void OtherCDataAdapter::onDataRate(unsigned int bytes)
{
    mCb->onDataRate(mUserData, bytes);
}
void OtherCDataAdapter::onReConnecting()
{
    mCb->onReConnecting(mUserData);
}
void OtherCDataAdapter::onAVStreamFormat(void* format, unsigned int size)
{
    mCb->onAVStreamFormat(mUserData, format, size);
}
void OtherCDataAdapter::onAudioData(const void* data, unsigned int length, unsigned int codec)
{
    mCb->onAudioData(mUserData, data, length, codec);
}
void OtherCDataAdapter::onVideoData(const void* data, unsigned int length, unsigned int w1, unsigned int w2,
                                    int key)
{
    mCb->onVideoData(mUserData, data, length, w1, w2, key);
}
void OtherCDataAdapter::onIOCtrl(unsigned short type, const void* value, unsigned short length)
{
    // Type 1072 goes to its own entry and returns, so the caller does not see the same answer
    // again in onIOCtrl.
    if (type == kChangeStreamModeResp)
    {
        // Starts as zeros, so a short or null value still gives a defined number: a two-byte value
        // 05 00 is read as 5. Bytes after the fourth are ignored.
        unsigned char word[4] = {};
        if (value != nullptr)
            std::memcpy(word, value, length < 4 ? length : 4);
        // Little-endian, whatever the byte order of the host: 2E 01 00 00 gives 302. The bytes are
        // widened to unsigned first, because a high top byte shifted by 24 would not fit an int.
        const int first = int(unsigned(word[0]) | unsigned(word[1]) << 8 | unsigned(word[2]) << 16 |
                              unsigned(word[3]) << 24);
        // Just the middle number comes from the device's answer; the 1 and the 0 are fixed.
        mCb->onChangeStreamModeResp(mUserData, 1, first, 0);
        return;
    }
    mCb->onIOCtrl(mUserData, type, value, length);
}
void OtherCDataAdapter::onKeepliveResp(int value)
{
    mCb->onKeepliveResp(mUserData, value);
}
void OtherCDataAdapter::onTalkingResp(int a, int b, int c, int d, int e)
{
    mCb->onTalkingResp(mUserData, a, b, c, d, e);
}
void OtherCDataAdapter::onVideoDataManu(const void* data, unsigned int length, const void* header,
                                        unsigned int headerLength, unsigned int w1, unsigned int w2, int key)
{
    // The order changes here: the table entry takes the header and its length last, after the key
    // flag.
    mCb->onVideoDataManu(mUserData, data, length, w1, w2, key, header, headerLength);
}
void OtherCDataAdapter::onAudioDataManu(const void* data, unsigned int length, const void* header,
                                        unsigned int headerLength, unsigned int codec)
{
    // As with the video call, header and length move behind the codec.
    mCb->onAudioDataManu(mUserData, data, length, codec, header, headerLength);
}
void OtherCDataAdapter::onIOCtrlByManu(const void* value, unsigned short length)
{
    mCb->onIOCtrlByManu(mUserData, value, length);
}
void OtherCDataAdapter::onRemoteFileSearchResp(int a, int b)
{
    mCb->onRemoteFileSearchResp(mUserData, a, b);
}
void OtherCDataAdapter::onRemoteFileSearchItem(const char* name, int a1, int a2, int a3, int a4, int a5,
                                               int a6, int a7, int a8, int a9, int a10, int a11, int a12,
                                               int a13, int a14, int a15, int a16)
{
    // All sixteen numbers are plain ints, so the compiler would not notice two of them swapped;
    // keep them in order.
    mCb->onRemoteFileSearchItem(mUserData, name, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14,
                                a15, a16);
}
void OtherCDataAdapter::onRemoteFileResp(int a, int b, int c)
{
    mCb->onRemoteFileResp(mUserData, a, b, c);
}
void OtherCDataAdapter::onRemoteFileEOF()
{
    mCb->onRemoteFileEOF(mUserData);
}
void OtherCDataAdapter::onRemoteFileCtrlResp(int a, int b)
{
    mCb->onRemoteFileCtrlResp(mUserData, a, b);
}
void OtherCDataAdapter::onRemoteFileSearchResp2(int a, int b)
{
    mCb->onRemoteFileSearchResp2(mUserData, a, b);
}
void OtherCDataAdapter::onRemoteFileSearchItem2(int a1, int a2, int a3, int a4, int a5, int a6, int a7,
                                                int a8, int a9, int a10, int a11, int a12, int a13, int a14,
                                                int a15)
{
    // Fifteen numbers and no name, unlike the first search item call.
    mCb->onRemoteFileSearchItem2(mUserData, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15);
}
void OtherCDataAdapter::onRemoteFileCtrlResp2(int a, int b)
{
    mCb->onRemoteFileCtrlResp2(mUserData, a, b);
}
void OtherCDataAdapter::onRemoteFileResp2(int a, int b, int c)
{
    mCb->onRemoteFileResp2(mUserData, a, b, c);
}
void OtherCDataAdapter::onEndofPlaybackRequest2(int a)
{
    mCb->onEndofPlaybackRequest2(mUserData, a);
}
void OtherCDataAdapter::onGetPlayBackVersionRsp(int a, int b)
{
    mCb->onGetPlayBackVersionRsp(mUserData, a, b);
}
void OtherCDataAdapter::onDownloadResp(int a, int b)
{
    mCb->onDownloadResp(mUserData, a, b);
}
void OtherCDataAdapter::onDownloadData(void* data, int length)
{
    mCb->onDownloadData(mUserData, data, length);
}
void OtherCDataAdapter::onDownloadDataInfo(int a, int b)
{
    mCb->onDownloadDataInfo(mUserData, a, b);
}
void OtherCDataAdapter::onDownloadEOF(int a)
{
    mCb->onDownloadEOF(mUserData, a);
}
void OtherCDataAdapter::onSwitchStreamResp(void* value, int size)
{
    mCb->onSwitchStreamResp(mUserData, value, size);
}
