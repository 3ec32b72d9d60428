/*
 * Builds command packets for the device and turns received packets into listener calls. On the way
 * out, a send method takes what it needs from the channel, lets a pack method lay out the bytes
 * and hands them to sendPacket(). On the way in, onParse() walks the TLVs of one packet, passes
 * media to the deliver methods and other types to dispatch(). Frame information, the stream format
 * and a half-built DS frame last from packet to packet, so the pieces must arrive in order. Video
 * and audio are held back until a key frame has come.
 */
#include "DataChannelIOCtrl.h"

#include "DataChannel.h"
#include "OnDataChannelListener.h"

#include "p2p/foundation/Log.h"

#include <algorithm>
#include <cstring>

namespace tarvik
{
namespace
{
constexpr const char* kTag = "DataChannelIOCtrl";
// Has to stay equal to the mode that DataChannel::openDS() gives its strategy, because the
// commands barred from a DS server are recognised by it.
constexpr int kModeDS = 1024;

// A packet with one TLV of `size` value bytes, zeroed and then filled by `fill` (given the first value
// byte); null when the packet cannot be made.
template <typename Fill> sp<ABuffer> onePacket(unsigned short type, unsigned short size, Fill fill)
{
    sp<ABuffer> out;
    packetKWMP(&out, 0, type, nullptr, size);
    // The pointer skips both heads, so the offsets in the pack methods count from the first value
    // byte. A fill must stay within the size it was announced with; bytes it leaves out go out as
    // zero.
    if (out != nullptr)
        fill(out->data() + kKwmpHeadSize + kKwmpTlvHeadSize);
    return out;
}

// The head of a PTZ value: the channel counted from 1, the command and the length of what follows.
void putPtzHead(uint8_t* v, int ch, int command)
{
    v[4] = uint8_t(ch + 1);
    v[5] = uint8_t(command);
    // 16 covers the four 32-bit parameters at offsets 8 to 23, even where the one-parameter form
    // sets a single one and leaves the others zero.
    kwmpPutU16(v + 6, 16);
}

// The search fields both file searches share, from `v` on: a2..a7, the fixed 999, a8..a13 and a1.
void putSearchFields(uint8_t* v, const int a[13])
{
    for (int i = 0; i < 6; ++i) // a2..a7
        kwmpPutU32(v + 4 * i, unsigned(a[1 + i]));
    kwmpPutU32(v + 24, 999);
    for (int i = 0; i < 6; ++i) // a8..a13
        kwmpPutU32(v + 28 + 4 * i, unsigned(a[7 + i]));
    kwmpPutU32(v + 52, unsigned(a[0]));
}

// A null name leaves the field zero, and a name of kFileNameMax bytes or more is cut without a
// terminator. In packDownloadFile() the field runs from 4 to 263, so the limit must not exceed
// 260.
void putName(uint8_t* field, const char* name)
{
    if (name)
        std::memcpy(field, name, strnlen(name, DataChannelIOCtrl::kFileNameMax));
}

// Types whose value runs to the end of the packet. A type added here also needs a case in the
// media switch of onParse(), or its packet is dropped there without a word.
bool isMedia(uint16_t type)
{
    switch (type)
    {
    case KWMP_TLV_AUDIO_DATA:
    case KWMP_TLV_KEY_FRAME:
    case KWMP_TLV_FRAME:
    case KWMP_TLV_DS_KEY_FIRST:
    case KWMP_TLV_DS_FIRST:
    case KWMP_TLV_DS_MIDDLE:
    case KWMP_TLV_DS_LAST:
        return true;
    default:
        return false;
    }
}

int u32i(const uint8_t* p)
{
    return int(kwmpU32(p));
}
int u16i(const uint8_t* p)
{
    return int(kwmpU16(p));
}
} // namespace

DataChannelIOCtrl::DataChannelIOCtrl(OnDataChannelListener* listener, unsigned int id, DataChannel* channel)
    : mChannel(channel), mListener(listener), mId(id)
{
}

DataChannelIOCtrl::~DataChannelIOCtrl()
{
    mDsFrame = nullptr;
}

// ---- packets ------------------------------------------------------------------------------------

sp<ABuffer> DataChannelIOCtrl::packPTZCmd(int ch, int command, int parameter)
{
    return onePacket(KWMP_TLV_PTZ, 24,
                     [&](uint8_t* v)
                     {
                         putPtzHead(v, ch, command);
                         // Commands 9 to 12 carry their parameter in the third slot, the others in
                         // the first. Command 10 with parameter 5 writes 5 at offset 16, where the
                         // four-parameter form puts p3.
                         kwmpPutU32(v + (command >= 9 && command <= 12 ? 16 : 8), unsigned(parameter));
                     });
}

sp<ABuffer> DataChannelIOCtrl::packPTZCmd(int ch, int command, int p1, int p2, int p3, int p4)
{
    return onePacket(KWMP_TLV_PTZ, 24,
                     [&](uint8_t* v)
                     {
                         putPtzHead(v, ch, command);
                         kwmpPutU32(v + 8, unsigned(p1));
                         kwmpPutU32(v + 12, unsigned(p2));
                         kwmpPutU32(v + 16, unsigned(p3));
                         kwmpPutU32(v + 20, unsigned(p4));
                     });
}

sp<ABuffer> DataChannelIOCtrl::packTalkCmd(int action)
{
    return onePacket(KWMP_TLV_TALK_REQ, 8, [&](uint8_t* v) { v[4] = uint8_t(action); });
}

sp<ABuffer> DataChannelIOCtrl::packAudioData(int ch, int codec, const signed char* data, unsigned int length)
{
    // The TLV length field has 16 bits, so a longer block cannot be described and is refused.
    if (length > 0xffff || (length != 0 && !data))
        return nullptr;
    // 24 bytes come before the sound: the packet head of 8, a TLV head of 4 with its 8 value
    // bytes, and the second TLV head of 4. With 160 bytes of sound the total is 184 and the data
    // starts at offset 24.
    const unsigned int total = length + 24;
    sp<ABuffer> p = new ABuffer(total);
    if (p->capacity() < total)
        return nullptr;
    uint8_t* b = p->data();
    std::memset(b, 0, 24);
    kwmp_head(b, total, 0, nullptr, total - kKwmpHeadSize);
    kwmpPutU16(b + 8, KWMP_TLV_AUDIO_HEAD);
    kwmpPutU16(b + 10, 8);
    b[12] = uint8_t(ch + 1);
    kwmpPutU32(b + 16, unsigned(codec));
    kwmpPutU16(b + 20, KWMP_TLV_AUDIO_DATA);
    kwmpPutU16(b + 22, length);
    if (length)
        std::memcpy(b + 24, data, length);
    p->setRange(0, total);
    return p;
}

sp<ABuffer> DataChannelIOCtrl::packAudioDataByManu(const signed char* header, unsigned int headerLength,
                                                   const signed char* data, unsigned int length)
{
    if (headerLength > 0xffff || length > 0xffff || (headerLength && !header) || (length && !data))
        return nullptr;
    // The 16 extra bytes are the packet head of 8 and two TLV heads of 4. With a header of 10 and
    // data of 100 the total is 126, the second TLV starts at 22 and its data at 26.
    const unsigned int total = headerLength + length + 16;
    sp<ABuffer> p = new ABuffer(total);
    if (p->capacity() < total)
        return nullptr;
    uint8_t* b = p->data();
    kwmp_head(b, total, 0, nullptr, total - kKwmpHeadSize);
    kwmpPutU16(b + 8, KWMP_TLV_MANU_HEAD);
    kwmpPutU16(b + 10, headerLength);
    if (headerLength)
        std::memcpy(b + 12, header, headerLength);
    uint8_t* second = b + 12 + headerLength;
    kwmpPutU16(second, KWMP_TLV_MANU_TALK_AUDIO);
    kwmpPutU16(second + 2, length);
    if (length)
        std::memcpy(second + 4, data, length);
    p->setRange(0, total);
    return p;
}

sp<ABuffer> DataChannelIOCtrl::packRemoteFileCtrl(int dataType, int a, int b, int c, int d)
{
    return onePacket(KWMP_TLV_PLAYBACK_CTRL_REQ, 16,
                     [&](uint8_t* v)
                     {
                         v[0] = uint8_t(a);
                         v[1] = uint8_t(dataType);
                         // b is sent twice, as a byte and as a 32-bit word. A value of 300 arrives
                         // as 44 in the byte and as 300 in the word.
                         v[2] = uint8_t(b);
                         kwmpPutU32(v + 4, unsigned(b));
                         kwmpPutU32(v + 8, unsigned(c));
                         kwmpPutU32(v + 12, unsigned(d));
                     });
}

sp<ABuffer> DataChannelIOCtrl::packSearchRemoteFile(unsigned long long m, const int a[13])
{
    return onePacket(KWMP_TLV_SEARCH_REQ, 80,
                     [&](uint8_t* v)
                     {
                         // The two halves of m lie apart here, the low one at 4 and the high one
                         // at 76; packSearchRemoteFile2() puts them side by side at 4 and 8.
                         kwmpPutU32(v + 4, unsigned(m));
                         putSearchFields(v + 12, a);
                         kwmpPutU32(v + 72, 255);
                         kwmpPutU32(v + 76, unsigned(m >> 32));
                     });
}

sp<ABuffer> DataChannelIOCtrl::packRemoteFileRequest(int ch, const char* fileName)
{
    return onePacket(KWMP_TLV_PLAYBACK_REQ, 296,
                     [&](uint8_t* v)
                     {
                         putName(v + 4, fileName);
                         // The channel goes in unchanged, as in packRemoteFileRequest2(), whereas
                         // PTZ and audio packets count it from 1.
                         v[292] = uint8_t(ch);
                         v[293] = 1;
                         v[294] = 1;
                     });
}

sp<ABuffer> DataChannelIOCtrl::packDownloadFile(const char* fileName, int a, int b, int c, int d)
{
    return onePacket(KWMP_TLV_DOWNLOAD_REQ, 272,
                     [&](uint8_t* v)
                     {
                         putName(v + 4, fileName);
                         // The bytes do not follow the parameter order: d, a and c come first as
                         // single bytes, then b as a 32-bit word. Byte 267 stays zero.
                         v[264] = uint8_t(d);
                         v[265] = uint8_t(a);
                         v[266] = uint8_t(c);
                         kwmpPutU32(v + 268, unsigned(b));
                     });
}

sp<ABuffer> DataChannelIOCtrl::packSwitchStream(int a, _KWMP_StreamType type)
{
    return onePacket(KWMP_TLV_SWITCH_STREAM_REQ, 12,
                     [&](uint8_t* v)
                     {
                         kwmpPutU16(v + 4, unsigned(a));
                         kwmpPutU32(v + 8, unsigned(type));
                     });
}

sp<ABuffer> DataChannelIOCtrl::packSearchRemoteFile2(unsigned long long m, const int a[13])
{
    return onePacket(KWMP_TLV_SEARCH2_REQ, 76,
                     [&](uint8_t* v)
                     {
                         kwmpPutU32(v + 4, unsigned(m));
                         kwmpPutU32(v + 8, unsigned(m >> 32));
                         putSearchFields(v + 16, a);
                     });
}

sp<ABuffer> DataChannelIOCtrl::packRemoteFileRequest2(int ch, const int t[6])
{
    return onePacket(KWMP_TLV_PLAYBACK2_REQ, 40,
                     [&](uint8_t* v)
                     {
                         v[0] = uint8_t(ch);
                         for (int i = 0; i < 6; ++i)
                             kwmpPutU32(v + 12 + 4 * i, unsigned(t[i]));
                     });
}

sp<ABuffer> DataChannelIOCtrl::packRemoteFileCtrl2(int a, int b, int playbackStreamType, int c, int d)
{
    return onePacket(KWMP_TLV_PLAYBACK2_CTRL_REQ, 36,
                     [&](uint8_t* v)
                     {
                         v[0] = uint8_t(a);
                         v[1] = uint8_t(b);
                         v[2] = uint8_t(playbackStreamType);
                         // c and d are each split into their upper 16 bits and two single bytes,
                         // every part sent as a 32-bit word: 0x00030405 goes out as 3, 4 and 5.
                         // The change to unsigned keeps the shift from spreading the sign, so -1
                         // gives 65535, 255 and 255.
                         const unsigned uc = unsigned(c);
                         const unsigned ud = unsigned(d);
                         kwmpPutU32(v + 8, uc >> 16);
                         kwmpPutU32(v + 12, (uc >> 8) & 255);
                         kwmpPutU32(v + 16, uc & 255);
                         kwmpPutU32(v + 20, ud >> 16);
                         kwmpPutU32(v + 24, (ud >> 8) & 255);
                         kwmpPutU32(v + 28, ud & 255);
                     });
}

sp<ABuffer> DataChannelIOCtrl::packPlayBackVersion()
{
    return onePacket(KWMP_TLV_PLAYBACK_VERSION_REQ, 0, [](uint8_t*) {});
}

// ---- commands -----------------------------------------------------------------------------------

int DataChannelIOCtrl::sendPacket(const sp<DataChannel>& channel, const sp<ABuffer>& packet, bool dsCapable)
{
    // A pack method that could not build its packet returns null, and this is where that becomes
    // -1 for the caller.
    if (channel == nullptr || packet == nullptr)
        return -1;
    if (dsCapable)
    {
        // Copies the reference and not the bytes; the parameter is const, and sendDsData() is
        // given a pointer of its own.
        sp<ABuffer> copy = packet;
        return channel->sendDsData(copy);
    }
    return channel->sendData(packet->data(), unsigned(packet->size()));
}

// Every command but PTZ is refused over a DS server, before anything is built.
#define ZELK_REFUSE_DS(channel)                                                                              \
    if ((channel) == nullptr || (channel)->getConnectMode() == kModeDS)                                      \
    return -1

int DataChannelIOCtrl::sendPTZCmd(const sp<DataChannel>& channel, int command, int parameter)
{
    // Needed although sendPacket() checks as well, because getChannelNO() is called before that.
    // PTZ commands pass true and so take the sendDsData() path.
    if (channel == nullptr)
        return -1;
    return sendPacket(channel, packPTZCmd(channel->getChannelNO(), command, parameter), true);
}

int DataChannelIOCtrl::sendPTZCmd(const sp<DataChannel>& channel, int command, int p1, int p2, int p3, int p4)
{
    if (channel == nullptr)
        return -1;
    return sendPacket(channel, packPTZCmd(channel->getChannelNO(), command, p1, p2, p3, p4), true);
}

int DataChannelIOCtrl::sendTalkCmd(const sp<DataChannel>& channel, int action)
{
    // The macro contains a return: with a null channel or one connected through a DS server the
    // method ends here with -1. The methods below that call the channel while building a packet
    // rely on that null check.
    ZELK_REFUSE_DS(channel);
    return sendPacket(channel, packTalkCmd(action), false);
}

int DataChannelIOCtrl::sendAudioData(const sp<DataChannel>& channel, int codec, const signed char* data,
                                     unsigned int length)
{
    ZELK_REFUSE_DS(channel);
    return sendPacket(channel, packAudioData(channel->getChannelNO(), codec, data, length), false);
}

int DataChannelIOCtrl::sendAudioDataByManu(const sp<DataChannel>& channel, const signed char* header,
                                           unsigned int headerLength, const signed char* data,
                                           unsigned int length)
{
    ZELK_REFUSE_DS(channel);
    return sendPacket(channel, packAudioDataByManu(header, headerLength, data, length), false);
}

int DataChannelIOCtrl::remoteFileCtrlRequest(const sp<DataChannel>& channel, int a, int b, int c, int d)
{
    ZELK_REFUSE_DS(channel);
    return sendPacket(channel, packRemoteFileCtrl(channel->getDataType(), a, b, c, d), false);
}

int DataChannelIOCtrl::searchRemoteFile(const sp<DataChannel>& channel, unsigned long long m, int a1, int a2,
                                        int a3, int a4, int a5, int a6, int a7, int a8, int a9, int a10,
                                        int a11, int a12, int a13)
{
    ZELK_REFUSE_DS(channel);
    const int a[13] = {a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13};
    return sendPacket(channel, packSearchRemoteFile(m, a), false);
}

int DataChannelIOCtrl::remoteFileRequest(const sp<DataChannel>& channel, const char* fileName)
{
    ZELK_REFUSE_DS(channel);
    return sendPacket(channel, packRemoteFileRequest(channel->getChannelNO(), fileName), false);
}

int DataChannelIOCtrl::downloadFile(const sp<DataChannel>& channel, const char* fileName, int a, int b, int c,
                                    int d)
{
    ZELK_REFUSE_DS(channel);
    return sendPacket(channel, packDownloadFile(fileName, a, b, c, d), false);
}

int DataChannelIOCtrl::switchStream(const sp<DataChannel>& channel, int a, _KWMP_StreamType type)
{
    ZELK_REFUSE_DS(channel);
    return sendPacket(channel, packSwitchStream(a, type), false);
}

int DataChannelIOCtrl::searchRemoteFile2(const sp<DataChannel>& channel, unsigned long long m, int a1, int a2,
                                         int a3, int a4, int a5, int a6, int a7, int a8, int a9, int a10,
                                         int a11, int a12, int a13)
{
    ZELK_REFUSE_DS(channel);
    __android_log_print(ANDROID_LOG_ERROR, kTag, "send ZELK_SEARCH_PLAYBACK_REQ");
    const int a[13] = {a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13};
    return sendPacket(channel, packSearchRemoteFile2(m, a), false);
}

int DataChannelIOCtrl::remoteFileRequest2(const sp<DataChannel>& channel, int t1, int t2, int t3, int t4,
                                          int t5, int t6)
{
    ZELK_REFUSE_DS(channel);
    const int t[6] = {t1, t2, t3, t4, t5, t6};
    return sendPacket(channel, packRemoteFileRequest2(channel->getChannelNO(), t), false);
}

int DataChannelIOCtrl::remoteFileCtrlRequest2(const sp<DataChannel>& channel, int a, int b, int c, int d)
{
    ZELK_REFUSE_DS(channel);
    return sendPacket(channel, packRemoteFileCtrl2(a, b, channel->getPlayBackStreamType(), c, d), false);
}

int DataChannelIOCtrl::getPlayBackVersion(const sp<DataChannel>& channel)
{
    ZELK_REFUSE_DS(channel);
    return sendPacket(channel, packPlayBackVersion(), false);
}

#undef ZELK_REFUSE_DS

// ---- receiving ----------------------------------------------------------------------------------

void DataChannelIOCtrl::setStreamFormat(const _TLV_V_StreamDataFormat* format)
{
    // The format from the login answer is the base on which dispatch() later overwrites parts; a
    // null pointer keeps the present one.
    if (format)
        mStreamFormat = *format;
}

void DataChannelIOCtrl::onAVStreamFormat(void* format, unsigned int size)
{
    if (mListener)
        mListener->onAVStreamFormat(format, size);
}

int DataChannelIOCtrl::onParse(uint8_t* packet, uint32_t size)
{
    // A packet shorter than its head carries no TLVs: nothing past `size` is ever read.
    if (!packet || size <= kKwmpHeadSize)
        return 0;
    // The audio head and the maker header live for one packet only and apply to media that follows
    // them in it. maker points into the packet without a copy, so neither it nor the data passed
    // to the listener outlasts the packet buffer.
    uint8_t audioHead[8] = {};
    bool haveAudioHead = false;
    const uint8_t* maker = nullptr;
    uint32_t makerLength = 0;

    KwmpTlvWalker walker(packet + kKwmpHeadSize, size - kKwmpHeadSize);
    KwmpTlv tlv;
    while (walker.next(&tlv))
    {
        if (isMedia(tlv.type))
        {
            // Media runs from the value to the end of the packet, whatever the 16-bit length says.
            const uint8_t* data = tlv.value;
            const uint32_t length = tlv.available;
            switch (tlv.type)
            {
            case KWMP_TLV_AUDIO_DATA:
                // The codec is the second word of the audio head, the place where packAudioData()
                // writes it, and 0 when no head came before.
                deliverAudio(data, length, haveAudioHead ? kwmpU32(audioHead + 4) : 0, maker, makerLength);
                break;
            case KWMP_TLV_KEY_FRAME:
                deliverVideo(data, length, 1, maker, makerLength);
                break;
            case KWMP_TLV_FRAME:
                deliverVideo(data, length, 0, maker, makerLength);
                break;
            case KWMP_TLV_DS_KEY_FIRST:
                startDsFrame(data, length, 1);
                break;
            case KWMP_TLV_DS_FIRST:
                startDsFrame(data, length, 0);
                break;
            case KWMP_TLV_DS_MIDDLE:
                appendDsFrame(data, length);
                break;
            case KWMP_TLV_DS_LAST:
                // The frame is handed over only if every piece since its first one was accepted.
                // The key flag comes back from the buffer, where startDsFrame() stored it, while a
                // maker header counts only if it is in this last packet.
                if (appendDsFrame(data, length))
                {
                    mDsAssembling = false;
                    deliverVideo(mDsFrame->data(), uint32_t(mDsFrame->size()), mDsFrame->int32Data(), maker,
                                 makerLength);
                }
                break;
            default:
                break;
            }
            return 0;
        }
        // A TLV cut off by the end of the packet stops the walk; what was handled before it stays
        // delivered.
        if (!tlv.whole())
            return 0;
        switch (tlv.type)
        {
        case KWMP_TLV_AUDIO_HEAD:
            // A short head leaves the remaining bytes zero and a long one is cut to 8. A head of 4
            // bytes therefore gives codec 0.
            std::memcpy(audioHead, tlv.value, std::min<size_t>(tlv.length, sizeof audioHead));
            haveAudioHead = true;
            continue;
        case KWMP_TLV_FRAME_INFO:
        case KWMP_TLV_FRAME_INFO2:
        case KWMP_TLV_FRAME_INFO3:
        {
            // Starts from the values already held, so a short TLV changes only what it carries:
            // with 8 bytes the first two words are replaced and the last two stay. The result is
            // kept for later packets.
            uint8_t info[16];
            for (int i = 0; i < 4; ++i)
                kwmpPutU32(info + 4 * i, mFrameInfo[i]);
            std::memcpy(info, tlv.value, std::min<size_t>(tlv.length, sizeof info));
            for (int i = 0; i < 4; ++i)
                mFrameInfo[i] = kwmpU32(info + 4 * i);
            continue;
        }
        case KWMP_TLV_MANU_HEAD:
        case KWMP_TLV_MANU_HEAD2:
            maker = tlv.value;
            makerLength = tlv.length;
            continue;
        default:
            break;
        }
        // False means the value was too short for its type, and the rest of the packet is then
        // given up.
        if (!dispatch(tlv.type, tlv.value, tlv.length))
            return 0;
    }
    return 0;
}

bool DataChannelIOCtrl::dispatch(uint16_t type, const uint8_t* v, uint16_t length)
{
    OnDataChannelListener* l = mListener;
    // Minimum length of a case, taken from the last field it reads: the talk answer has a 16-bit
    // field at 18 and so needs 20 bytes. State is updated and true returned even without a
    // listener, so the walk goes on.
    auto need = [length](unsigned n) { return length >= n; };
    switch (type)
    {
    case KWMP_TLV_KEEPALIVE_RSP:
        if (!need(2))
            return false;
        if (l)
            l->onKeepliveResp(u16i(v));
        return true;
    case KWMP_TLV_STREAM_FORMAT:
        // A shorter value replaces only the leading bytes, yet the listener gets the whole record,
        // with the rest as it was.
        std::memcpy(mStreamFormat.bytes, v, std::min<size_t>(length, sizeof mStreamFormat));
        onAVStreamFormat(mStreamFormat.bytes, sizeof mStreamFormat);
        return true;
    case KWMP_TLV_TALK_RSP:
        if (!need(20))
            return false;
        if (l)
            l->onTalkingResp(u16i(v), u16i(v + 12), u16i(v + 14), u32i(v + 4), u16i(v + 18));
        return true;
    case KWMP_TLV_SEARCH_RSP:
        if (!need(4))
            return false;
        // The count is the 16-bit field plus the byte at 1, so 255 and 1 give 256.
        if (l)
            l->onRemoteFileSearchResp(v[0], u16i(v + 2) + v[1]);
        return true;
    case KWMP_TLV_SEARCH_ITEM:
    {
        if (!need(330))
            return false;
        // The name field ends where the numbers begin; the device need not terminate it.
        char name[265];
        const size_t n = strnlen(reinterpret_cast<const char*>(v), 264);
        std::memcpy(name, v, n);
        name[n] = 0;
        // The arguments do not follow the offsets: the word at 272 comes after the one at 296, the
        // word at 300 is last, and the one at 268 is not passed on. Keep that order when adding a
        // field.
        if (l)
            l->onRemoteFileSearchItem(name, v[329], u32i(v + 264), u32i(v + 276), u32i(v + 280),
                                      u32i(v + 284), u32i(v + 288), u32i(v + 292), u32i(v + 296),
                                      u32i(v + 272), u32i(v + 304), u32i(v + 308), u32i(v + 312),
                                      u32i(v + 316), u32i(v + 320), u32i(v + 324), u32i(v + 300));
        return true;
    }
    case KWMP_TLV_PLAYBACK_RSP:
        if (l)
            l->onRemoteFileResp(1, v[0], 0);
        return true;
    case KWMP_TLV_DOWNLOAD_RSP:
        if (!need(8))
            return false;
        if (l)
            l->onDownloadResp(u32i(v), u32i(v + 4));
        return true;
    case KWMP_TLV_REMOTE_FILE_EOF:
        if (l)
            l->onRemoteFileEOF();
        return true;
    case KWMP_TLV_SWITCH_STREAM_RSP:
        if (!need(24))
            return false;
        if (l)
            l->onSwitchStreamResp(const_cast<uint8_t*>(v), 24);
        return true;
    case KWMP_TLV_MANU_DATA:
    case KWMP_TLV_MANU_CTRL:
        if (l)
            l->onIOCtrlByManu(v, length);
        return true;
    case KWMP_TLV_DOWNLOAD_DATA_INFO:
        if (!need(8))
            return false;
        if (l)
            l->onDownloadDataInfo(u32i(v), u32i(v + 4));
        return true;
    case KWMP_TLV_DOWNLOAD_DATA:
        if (l)
            l->onDownloadData(const_cast<uint8_t*>(v), length);
        return true;
    case KWMP_TLV_DOWNLOAD_EOF:
        if (!need(4))
            return false;
        if (l)
            l->onDownloadEOF(u32i(v));
        return true;
    case KWMP_TLV_PLAYBACK_FORMAT_RSP:
        if (!need(52))
            return false;
        if (l)
            l->onRemoteFileResp(2, v[0], u32i(v + 8));
        // Replaces 36 bytes from offset 4 on and keeps the first four of the format held before.
        // The source ends at 16 + 36 = 52, the minimum tested above. The listener hears of the
        // answer first and of the format second.
        std::memcpy(mStreamFormat.bytes + 4, v + 16, 36);
        onAVStreamFormat(mStreamFormat.bytes, sizeof mStreamFormat);
        return true;
    case KWMP_TLV_PLAYBACK_CTRL_RSP:
        if (!need(2))
            return false;
        if (l)
            l->onRemoteFileCtrlResp(v[0], v[1]);
        return true;
    case KWMP_TLV_SEARCH2_RSP:
        if (!need(12))
            return false;
        __android_log_print(ANDROID_LOG_ERROR, kTag, "result = %d,count = %d,reserve = %d", v[0], u32i(v + 4),
                            u32i(v + 8));
        if (l)
            l->onRemoteFileSearchResp2(v[0], u32i(v + 4));
        return true;
    case KWMP_TLV_SEARCH2_ITEM:
        if (!need(64))
            return false;
        // As in the older search item, the order differs from the offsets: the word at 8 follows
        // the one at 32, and the word at 36 comes last.
        if (l)
            l->onRemoteFileSearchItem2(v[0], u32i(v + 12), u32i(v + 16), u32i(v + 20), u32i(v + 24),
                                       u32i(v + 28), u32i(v + 32), u32i(v + 8), u32i(v + 40), u32i(v + 44),
                                       u32i(v + 48), u32i(v + 52), u32i(v + 56), u32i(v + 60), u32i(v + 36));
        return true;
    case KWMP_TLV_PLAYBACK2_FILE_INFO:
        if (!need(44))
            return false;
        __android_log_print(ANDROID_LOG_ERROR, kTag, "ZELK_PLAYBACK_FILE_INFO");
        mPlayBackStreamType = v[1];
        if (l)
            l->onRemoteFileResp2(2, v[0], u32i(v + 4));
        // The same partial replacement as for the older playback answer, from offset 8 here, which
        // gives the minimum of 44.
        std::memcpy(mStreamFormat.bytes + 4, v + 8, 36);
        onAVStreamFormat(mStreamFormat.bytes, sizeof mStreamFormat);
        return true;
    case KWMP_TLV_PLAYBACK2_CTRL_RSP:
        if (!need(8))
            return false;
        __android_log_print(ANDROID_LOG_ERROR, kTag, "ZELK_CONTROL_PLAYBACK_RSP");
        if (l)
            l->onRemoteFileCtrlResp2(v[0], u32i(v + 4));
        return true;
    case KWMP_TLV_PLAYBACK2_END:
        if (!need(4))
            return false;
        __android_log_print(ANDROID_LOG_ERROR, kTag, "ZELK_END_PLAYBACK_REQ");
        if (l)
            l->onEndofPlaybackRequest2(u32i(v));
        return true;
    case KWMP_TLV_PLAYBACK_VERSION_RSP:
        if (!need(8))
            return false;
        __android_log_print(ANDROID_LOG_ERROR, kTag, "ZELK_END_WHICHPLAYBACK_RSP");
        if (l)
            l->onGetPlayBackVersionRsp(u32i(v), u32i(v + 4));
        return true;
    case KWMP_TLV_DEVICE_DROPS_CHANNEL:
        if (!need(4))
            return false;
        // This notice goes to the channel and not to the listener, because it affects whether the
        // channel connects again.
        if (mChannel)
            mChannel->SetDevDisconn(true, u32i(v));
        return true;
    default:
        // An unknown type is no error: the listener gets it raw, and the TLVs behind it are still
        // handled.
        if (l)
            l->onIOCtrl(type, v, length);
        return true;
    }
}

void DataChannelIOCtrl::deliverVideo(const uint8_t* data, uint32_t length, int key, const uint8_t* header,
                                     uint32_t headerLength)
{
    // Frames before the first key frame are dropped, since they build on a picture that never
    // arrived. The mark is set even when the key frame is empty and nothing is delivered.
    if (!mKeyFrameSeen)
    {
        if (key != 1)
            return;
        mKeyFrameSeen = true;
    }
    if (length == 0 || !mListener)
        return;
    if (header)
        mListener->onVideoDataManu(data, length, header, headerLength, mFrameInfo[1], mFrameInfo[2], key);
    else
        mListener->onVideoData(data, length, mFrameInfo[1], mFrameInfo[2], key);
}

void DataChannelIOCtrl::deliverAudio(const uint8_t* data, uint32_t length, unsigned int codec,
                                     const uint8_t* header, uint32_t headerLength)
{
    // Sound waits for the first key frame as well, so it does not start ahead of the picture.
    if (!mKeyFrameSeen || length == 0 || !mListener)
        return;
    if (header)
        mListener->onAudioDataManu(data, length, header, headerLength, codec);
    else
        mListener->onAudioData(data, length, codec);
}

void DataChannelIOCtrl::startDsFrame(const uint8_t* data, uint32_t length, int key)
{
    // The size comes from the frame information TLV, which must therefore arrive before the first
    // piece. Clearing the mark first drops an unfinished older frame, and each early return below
    // makes appendDsFrame() refuse the later pieces of this one.
    const uint32_t frameSize = mFrameInfo[3];
    mDsAssembling = false;
    if (frameSize > getBufferSize())
        return;
    // The buffer is used again and replaced only when too small: after a frame of 8000 bytes, one
    // of 5000 fits without a new allocation. A capacity still below the wanted size is taken as a
    // failed allocation.
    if (mDsFrame == nullptr || mDsFrame->capacity() < frameSize)
    {
        mDsFrame = new ABuffer(frameSize);
        if (mDsFrame->capacity() < frameSize)
        {
            mDsFrame = nullptr;
            return;
        }
    }
    if (length > mDsFrame->capacity())
        return;
    if (length)
        std::memcpy(mDsFrame->base(), data, length);
    // The range holds what has been filled so far, and appendDsFrame() reads it as the place for
    // the next piece.
    mDsFrame->setRange(0, length);
    mDsFrame->setInt32Data(key);
    mDsAssembling = true;
}

bool DataChannelIOCtrl::appendDsFrame(const uint8_t* data, uint32_t length)
{
    if (!mDsAssembling || mDsFrame == nullptr)
        return false;
    const size_t filled = mDsFrame->size();
    // Comparing with the free space avoids a sum that could wrap, as the filled part is never
    // above the capacity. With a capacity of 1000 and 900 filled, a piece of 200 does not fit the
    // remaining 100, and the whole frame is given up.
    if (length > mDsFrame->capacity() - filled)
    {
        mDsAssembling = false;
        return false;
    }
    if (length)
        std::memcpy(mDsFrame->base() + filled, data, length);
    mDsFrame->setRange(0, filled + length);
    return true;
}
} // namespace tarvik
