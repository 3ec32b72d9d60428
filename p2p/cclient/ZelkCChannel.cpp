// The data-channel handle functions of the flat interface.
#include "CClientHandles.h"
#include "OtherCDataAdapter.h"

#include "p2p/service/DataChannelIOCtrl.h"

#include <cstring>
#include <new>

using tarvik::DataChannel;
using tarvik::DataChannelIOCtrl;
using tarvik::sp;
using tarvik::ZelkService;

namespace
{
// Copies the handle's reference, so the channel object lives until the calling function returns. A
// null handle and a handle without a channel both give null, which the functions below turn into
// -1 or, where they return nothing, into no action.
sp<DataChannel> channelOf(zelk_channel* handle)
{
    return handle != nullptr ? handle->channel : sp<DataChannel>();
}

// Length of a text, looking at no more than limit bytes. With limit 33, "admin" gives 5, a null
// text gives 0, and a text with no terminator in its first 33 bytes gives 33.
int textLength(const char* text, size_t limit)
{
    if (text == nullptr)
        return 0;
    const void* end = std::memchr(text, 0, limit);
    return end != nullptr ? int(static_cast<const char*>(end) - text) : int(limit);
}
} // namespace

extern "C"
{

    int zelk_cclient_zelkchannel_create(zelk_channel** out, zelk_cclient* client,
                                        DataSourceCListener* callbacks, void* userData)
    {
        if (out == nullptr)
            return -1;
        *out = nullptr;
        // A reference of its own keeps the service alive while the channel is being created from
        // it.
        sp<ZelkService> service = client != nullptr ? client->service : sp<ZelkService>();
        // Every entry is called unchecked from the channel's thread: a table with a hole is refused here.
        if (service == nullptr || !OtherCDataAdapter::complete(callbacks))
            return -1;
        sp<DataChannel> channel = DataChannel::Create(service, service->getId());
        if (channel == nullptr)
            return -1;
        zelk_channel* handle = new (std::nothrow) zelk_channel;
        OtherCDataAdapter* adapter = new (std::nothrow) OtherCDataAdapter(callbacks, userData);
        // The order of the tests matters: the listener is set only when both allocations worked,
        // so the channel never gets a null adapter from here.
        if (handle == nullptr || adapter == nullptr || channel->setDataChannelListener(adapter) != 0)
        {
            // Either pointer may be null, which delete accepts. The adapter needs its own delete
            // because the handle holds it as a raw pointer and has no destructor that frees it.
            delete handle;
            delete adapter;
            return -1;
        }
        // The handle is filled only after the channel has taken the listener; from here on release
        // is what frees the adapter.
        handle->channel = channel;
        handle->adapter = adapter;
        *out = handle;
        // The channel is not started yet: its data and modes are set through the handle first,
        // then start is called.
        return 0;
    }

    // Measures the three texts and passes each with its length. A gid of 32 characters is reported
    // as 32, one of 40 as 33, which is enough to tell that it does not fit.
    int zelk_cclient_zelkchannel_setMetaData(zelk_channel* handle, const char* gid, const char* user,
                                             const char* password, int channelNo, int streamType,
                                             int dataType)
    {
        sp<DataChannel> channel = channelOf(handle);
        if (channel == nullptr)
            return -1;
        // Lengths are taken a little beyond the fields, so that the channel sees what is too long.
        return channel->setMetaData(gid, textLength(gid, 33), user, textLength(user, 33), password,
                                    textLength(password, 17), channelNo, streamType, dataType);
    }

    // Takes an address and a port in place of a gid. The two unnamed integers after user and
    // password are ignored; the lengths are measured here as in setMetaData.
    int zelk_cclient_zelkchannel_setMetaData2(zelk_channel* handle, const char* address, int port,
                                              const char* user, int, const char* password, int, int channelNo,
                                              int streamType, int dataType)
    {
        sp<DataChannel> channel = channelOf(handle);
        if (channel == nullptr)
            return -1;
        // Only the low 16 bits of the port count: 65616 becomes 80.
        return channel->setMetaData2(address, static_cast<unsigned short>(port & 0xFFFF), user,
                                     textLength(user, 33), password, textLength(password, 17), channelNo,
                                     streamType, dataType);
    }

    // Any value other than 0 switches it on. Like the next two setters it returns nothing, so a
    // null handle goes unreported.
    void zelk_cclient_zelkchannel_setReconnectable(zelk_channel* handle, int on)
    {
        sp<DataChannel> channel = channelOf(handle);
        if (channel != nullptr)
            channel->setReconnectable(on != 0);
    }

    void zelk_cclient_zelkchannel_setModeChangeable(zelk_channel* handle, int on)
    {
        sp<DataChannel> channel = channelOf(handle);
        if (channel != nullptr)
            channel->setModeChangeable(on != 0);
    }

    void zelk_cclient_zelkchannel_setAuthMode(zelk_channel* handle, int mode)
    {
        sp<DataChannel> channel = channelOf(handle);
        if (channel != nullptr)
            channel->setAuthMode(mode);
    }

    int zelk_cclient_zelkchannel_start(zelk_channel* handle)
    {
        sp<DataChannel> channel = channelOf(handle);
        return channel != nullptr ? channel->start() : -1;
    }

    // Sends the bytes without a type and leaves the length to the channel; sendData2 is the call
    // that adds a type and checks the length.
    int zelk_cclient_zelkchannel_sendData(zelk_channel* handle, const unsigned char* data,
                                          unsigned int length)
    {
        sp<DataChannel> channel = channelOf(handle);
        return channel != nullptr ? channel->sendData(data, length) : -1;
    }

    int zelk_cclient_zelkchannel_sendData2(zelk_channel* handle, int type, const unsigned char* value,
                                           int length)
    {
        sp<DataChannel> channel = channelOf(handle);
        // A TLV says its length in 16 bits: a longer value is refused, not sent cut short as if whole.
        if (channel == nullptr || length < 0 || length > 0xFFFF)
            return -1;
        // The length is known to fit by now, while the type is cut to its low 16 bits without a
        // check.
        return channel->sendData2(static_cast<unsigned short>(type & 0xFFFF), value,
                                  static_cast<unsigned short>(length));
    }

    // A sendData2 call with the fixed type 437, so the same rule applies: a length below 0 or
    // above 65535 gives -1.
    int zelk_cclient_zelkchannel_sendManuData(zelk_channel* handle, const unsigned char* data, int length)
    {
        return zelk_cclient_zelkchannel_sendData2(handle, 437, data, length);
    }

    // Packs the two numbers into eight bytes, a first, each little-endian: a = 1 and b = 258 give
    // 01 00 00 00 02 01 00 00. The send result is dropped; the device's answer comes back as type
    // 1072 through onChangeStreamModeResp.
    void zelk_cclient_zelkchannel_operatorChangeStreamMode(zelk_channel* handle, int a, int b)
    {
        unsigned char value[8];
        for (int i = 0; i < 4; ++i)
        {
            // Shifting as unsigned keeps negative numbers well defined: -1 becomes four bytes of
            // FF. Writing byte by byte makes the layout independent of the host.
            value[i] = static_cast<unsigned char>(unsigned(a) >> (8 * i));
            value[4 + i] = static_cast<unsigned char>(unsigned(b) >> (8 * i));
        }
        zelk_cclient_zelkchannel_sendData2(handle, 1071, value, sizeof value);
    }

    int zelk_cclient_zelkchannel_keepliveReq(zelk_channel* handle)
    {
        sp<DataChannel> channel = channelOf(handle);
        return channel != nullptr ? channel->sendAliveReq() : -1;
    }

    // With a null handle the result is -1 and out is left untouched.
    int zelk_cclient_zelkchannel_getDeviceInfo(zelk_channel* handle, _TLV_V_DeviceInfo* out)
    {
        sp<DataChannel> channel = channelOf(handle);
        return channel != nullptr ? channel->getDeviceInfo(out) : -1;
    }

    void zelk_cclient_zelkchannel_stop(zelk_channel* handle)
    {
        sp<DataChannel> channel = channelOf(handle);
        if (channel != nullptr)
            channel->stop();
    }

    void zelk_cclient_zelkchannel_release(zelk_channel* handle)
    {
        if (handle == nullptr || handle->channel == nullptr)
            return;
        // This reference keeps the channel alive through stop() and detachListener() after the
        // handle's own is cleared; it is dropped when the function returns, once adapter and
        // handle are gone.
        sp<DataChannel> channel = handle->channel;
        handle->channel.clear();
        // The adapter goes with the handle: a running channel is stopped first, and the channel forgets
        // the adapter once no callback to it is running.
        channel->stop();
        // Has to stand before the delete below: until it returns, a callback may still be using
        // the adapter.
        channel->detachListener();
        delete handle->adapter;
        handle->adapter = nullptr;
        delete handle;
    }

    // ---- device commands ----

    int zelk_cclient_zelkchannel_startTalking(zelk_channel* handle)
    {
        sp<DataChannel> channel = channelOf(handle);
        // Starting and stopping are the same command with a different number: 1 here, 2 in
        // stopTalking.
        return channel != nullptr ? DataChannelIOCtrl::sendTalkCmd(channel, 1) : -1;
    }

    int zelk_cclient_zelkchannel_stopTalking(zelk_channel* handle)
    {
        sp<DataChannel> channel = channelOf(handle);
        return channel != nullptr ? DataChannelIOCtrl::sendTalkCmd(channel, 2) : -1;
    }

    // The codec goes along with the data as the caller gave it; no conversion takes place here.
    int zelk_cclient_zelkchannel_sendAudioData(zelk_channel* handle, int codec, const signed char* data,
                                               unsigned int length)
    {
        sp<DataChannel> channel = channelOf(handle);
        return channel != nullptr ? DataChannelIOCtrl::sendAudioData(channel, codec, data, length) : -1;
    }

    // Takes a header of the caller's in place of a codec number, and the header comes before the
    // data.
    int zelk_cclient_zelkchannel_sendAudioDataByManu(zelk_channel* handle, const signed char* header,
                                                     unsigned int headerLength, const signed char* data,
                                                     unsigned int length)
    {
        sp<DataChannel> channel = channelOf(handle);
        return channel != nullptr
                   ? DataChannelIOCtrl::sendAudioDataByManu(channel, header, headerLength, data, length)
                   : -1;
    }

    // The short form with one parameter; sendPTZCmd2 reaches the overload with four.
    int zelk_cclient_zelkchannel_sendPTZCmd(zelk_channel* handle, int command, int parameter)
    {
        sp<DataChannel> channel = channelOf(handle);
        return channel != nullptr ? DataChannelIOCtrl::sendPTZCmd(channel, command, parameter) : -1;
    }

    int zelk_cclient_zelkchannel_sendPTZCmd2(zelk_channel* handle, int command, int p1, int p2, int p3,
                                             int p4)
    {
        sp<DataChannel> channel = channelOf(handle);
        return channel != nullptr ? DataChannelIOCtrl::sendPTZCmd(channel, command, p1, p2, p3, p4) : -1;
    }

    // Passes m and the thirteen numbers on by position. They share one type, so a swapped pair
    // would still compile.
    int zelk_cclient_zelkchannel_searchRemoteFile(zelk_channel* handle, unsigned long long m, int a1, int a2,
                                                  int a3, int a4, int a5, int a6, int a7, int a8, int a9,
                                                  int a10, int a11, int a12, int a13)
    {
        sp<DataChannel> channel = channelOf(handle);
        return channel != nullptr ? DataChannelIOCtrl::searchRemoteFile(channel, m, a1, a2, a3, a4, a5, a6,
                                                                        a7, a8, a9, a10, a11, a12, a13)
                                  : -1;
    }

    // Same arguments as searchRemoteFile, but sent through the second search command. The listener
    // likewise has separate callbacks for the two searches, such as onRemoteFileSearchItem and
    // onRemoteFileSearchItem2.
    int zelk_cclient_zelkchannel_searchRemoteFile2(zelk_channel* handle, unsigned long long m, int a1, int a2,
                                                   int a3, int a4, int a5, int a6, int a7, int a8, int a9,
                                                   int a10, int a11, int a12, int a13)
    {
        sp<DataChannel> channel = channelOf(handle);
        return channel != nullptr ? DataChannelIOCtrl::searchRemoteFile2(channel, m, a1, a2, a3, a4, a5, a6,
                                                                         a7, a8, a9, a10, a11, a12, a13)
                                  : -1;
    }

    int zelk_cclient_zelkchannel_remoteFileRequest(zelk_channel* handle, const char* fileName)
    {
        sp<DataChannel> channel = channelOf(handle);
        return channel != nullptr ? DataChannelIOCtrl::remoteFileRequest(channel, fileName) : -1;
    }

    // Identifies the recording by six numbers where remoteFileRequest takes a file name.
    int zelk_cclient_zelkchannel_remoteFileRequest2(zelk_channel* handle, int t1, int t2, int t3, int t4,
                                                    int t5, int t6)
    {
        sp<DataChannel> channel = channelOf(handle);
        return channel != nullptr ? DataChannelIOCtrl::remoteFileRequest2(channel, t1, t2, t3, t4, t5, t6)
                                  : -1;
    }

    int zelk_cclient_zelkchannel_remoteFileCtrlRequest(zelk_channel* handle, int a, int b, int c, int d)
    {
        sp<DataChannel> channel = channelOf(handle);
        return channel != nullptr ? DataChannelIOCtrl::remoteFileCtrlRequest(channel, a, b, c, d) : -1;
    }

    // Same four numbers as remoteFileCtrlRequest, sent through the second control command.
    int zelk_cclient_zelkchannel_remoteFileCtrlRequest2(zelk_channel* handle, int a, int b, int c, int d)
    {
        sp<DataChannel> channel = channelOf(handle);
        return channel != nullptr ? DataChannelIOCtrl::remoteFileCtrlRequest2(channel, a, b, c, d) : -1;
    }

    // The return value only tells about sending; the version itself arrives through
    // onGetPlayBackVersionRsp.
    int zelk_cclient_zelkchannel_getPlayBackVersion(zelk_channel* handle)
    {
        sp<DataChannel> channel = channelOf(handle);
        return channel != nullptr ? DataChannelIOCtrl::getPlayBackVersion(channel) : -1;
    }

    int zelk_cclient_zelkchannel_downloadFile(zelk_channel* handle, char* fileName, int a, int b)
    {
        sp<DataChannel> channel = channelOf(handle);
        // The last two arguments are fixed at 0; the flat interface offers no way to set them.
        return channel != nullptr ? DataChannelIOCtrl::downloadFile(channel, fileName, a, b, 0, 0) : -1;
    }

    int zelk_cclient_zelkchannel_switchStream(zelk_channel* handle, int a, int streamType)
    {
        sp<DataChannel> channel = channelOf(handle);
        // The C side passes a plain int, which is turned into the enum by a cast and not checked
        // against its values.
        return channel != nullptr ? DataChannelIOCtrl::switchStream(
                                        channel, a, static_cast<tarvik::_KWMP_StreamType>(streamType))
                                  : -1;
    }
}
