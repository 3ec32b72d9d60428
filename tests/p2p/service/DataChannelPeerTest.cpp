// A data channel at a fixed address on 127.0.0.1 against the simulated KWMP device: live H.264 and audio
// arrive complete, in order and byte for byte; every device command reaches the device as the packet
// builders lay it out, and the device's answers reach the listener; maker headers and the device
// dropping the channel.
#include "ServiceChannelFixture.h"

#include "p2p/service/DataChannel.h"
#include "p2p/service/DataChannelIOCtrl.h"
#include "p2p/service/ZelkService.h"

#include "sim/zelkpeers/KwmpDevice.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

using namespace tarvik;
using zelkpeers::KwmpDevice;
using zelktest::RecordingListener;
using Bytes = std::vector<uint8_t>;

namespace
{
// Drops the 12 bytes a builder puts in front of the value, which leaves what the device records as
// a command's value. The packet must hold at least 12 bytes, or the range is invalid.
Bytes valueOf(const sp<ABuffer>& packet)
{
    return Bytes(packet->data() + 12, packet->data() + packet->size());
}

class DataChannelPeer : public zelktest::KwmpChannelFixture
{
protected:
    // Returns once the login has been accepted, so a test can send commands straight away. The
    // script is set before the channel starts, so it already governs the login.
    void open(const KwmpDevice::Script& script = KwmpDevice::Script(), int streamType = 0)
    {
        device.setScript(script);
        // A fatal assertion leaves just the function it stands in, so without this wrapper a
        // failed makeChannel() would go on to use the channel.
        ASSERT_NO_FATAL_FAILURE(makeChannel());
        // Channel 2 and data type 1 come back later: in the device's login record and, for the 2,
        // in the packets that carry a channel number.
        ASSERT_EQ(channel->setMetaData2("127.0.0.1", device.port(), "admin", 5, "12345", 5, 2, streamType, 1),
                  0);
        ASSERT_EQ(channel->start(), 0);
        ASSERT_TRUE(events.waitCall("authorized(1,")) << ::testing::PrintToString(events.callsCopy());
    }
    // The value of the first command of the type that the device recorded.
    Bytes received(uint16_t type)
    {
        // EXPECT, not ASSERT: a fatal assertion cannot be used in a function that returns a value.
        EXPECT_TRUE(device.waitCommand(type)) << type;
        // The first match wins, so a type sent twice in one test would still give the value of its
        // first sending.
        for (const auto& c : device.commands())
            if (c.type == type)
                return c.value;
        // An empty value also stands for a command without content, such as 1208. The expectation
        // above is what tells that from a command that did not arrive.
        return {};
    }
};
} // namespace

TEST_F(DataChannelPeer, LiveVideoAndAudioArriveCompleteInOrderByteForByte)
{
    open();
    ASSERT_TRUE(events.waitCount("video(", 30));
    ASSERT_TRUE(events.waitCount("audio(", 20));
    const auto video = events.payloadsOf("video");
    const auto sent = device.videoSent();
    ASSERT_GE(sent.size(), 30u);
    // The stream runs on between the two snapshots, so their lengths may differ and the common
    // start is compared. The waits and size checks keep that start from being empty, which would
    // let the loop pass without comparing.
    const size_t n = std::min(video.size(), sent.size());
    for (size_t i = 0; i < n; ++i)
        ASSERT_EQ(video[i], sent[i]) << "frame " << i;
    EXPECT_EQ(device.keysSent().front(), 1) << "the stream starts with a key frame";
    const auto audio = events.payloadsOf("audio");
    const auto audioSent = device.audioSent();
    const size_t m = std::min(audio.size(), audioSent.size());
    ASSERT_GE(m, 20u);
    for (size_t i = 0; i < m; ++i)
        ASSERT_EQ(audio[i], audioSent[i]) << "audio block " << i;
    // Both counts from one look at the calls: audio goes on arriving meanwhile.
    const auto calls = events.callsCopy();
    const auto starting = [&calls](const std::string& prefix)
    {
        // rfind with position 0 can match at the very start alone, which makes it a starts-with
        // test.
        return std::count_if(calls.begin(), calls.end(),
                             [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
    };
    // Equal counts mean that each audio call had 320 bytes and the device's codec; one differing
    // block would make the left side smaller.
    EXPECT_EQ(starting("audio(320," + std::to_string(KwmpDevice::kAudioCodec) + ")"), starting("audio("));
    EXPECT_TRUE(events.waitCall("format(40)")) << "the stream format of the login answer";
    const auto logins = device.logins();
    // A single login also shows that the channel did not reconnect during the stream.
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].channel, 2);
    EXPECT_EQ(logins[0].dataType, 1);
}

TEST_F(DataChannelPeer, EveryCommandReachesTheDeviceAsBuiltAndItsAnswersReachTheListener)
{
    KwmpDevice::Script script;
    // With live media off, the video calls counted later can come from the requested recording
    // alone.
    script.sendVideo = false;
    script.sendAudio = false;
    open(script);
    // The same 13 numbers that the search calls take one by one, all different so that swapped
    // arguments show up.
    const int a[13] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    const int t[6] = {2026, 12, 14, 10, 0, 0};

    EXPECT_EQ(DataChannelIOCtrl::sendPTZCmd(channel, 9, 33), 0);
    // The caller does not pass the 2: the send adds the channel number given in open().
    EXPECT_EQ(received(51), valueOf(DataChannelIOCtrl::packPTZCmd(2, 9, 33)));

    EXPECT_EQ(DataChannelIOCtrl::sendTalkCmd(channel, 1), 0);
    EXPECT_EQ(received(331), valueOf(DataChannelIOCtrl::packTalkCmd(1)));
    EXPECT_TRUE(events.waitCall("talking(0,0,0,1,0)"));

    const signed char talk[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(DataChannelIOCtrl::sendAudioData(channel, 7, talk, 6), 0);
    EXPECT_EQ(received(98), Bytes({1, 2, 3, 4, 5, 6}));
    // Two little-endian 32-bit numbers, 3 and 7; the 7 is the second argument of sendAudioData.
    EXPECT_EQ(received(97), Bytes({3, 0, 0, 0, 7, 0, 0, 0}));

    // The first argument needs more than 32 bits: cut to 32 it would be 2, and the recorded value
    // would no longer match.
    EXPECT_EQ(DataChannelIOCtrl::searchRemoteFile(channel, 0x100000002ull, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11,
                                                  12, 13),
              0);
    EXPECT_EQ(received(333), valueOf(DataChannelIOCtrl::packSearchRemoteFile(0x100000002ull, a)));
    EXPECT_TRUE(events.waitCall("searchResp(0,2)"));
    EXPECT_TRUE(events.waitCount("searchItem(rec-", 2));

    EXPECT_EQ(DataChannelIOCtrl::searchRemoteFile2(channel, 5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13), 0);
    EXPECT_EQ(received(1200), valueOf(DataChannelIOCtrl::packSearchRemoteFile2(5, a)));
    EXPECT_TRUE(events.waitCall("searchResp2(0,2)"));
    EXPECT_TRUE(events.waitCount("searchItem2(", 2));

    EXPECT_EQ(DataChannelIOCtrl::remoteFileRequest(channel, "rec-0.h264"), 0);
    EXPECT_EQ(received(336), valueOf(DataChannelIOCtrl::packRemoteFileRequest(2, "rec-0.h264")));
    EXPECT_TRUE(events.waitCall("fileResp(1,0,0)"));
    EXPECT_TRUE(events.waitCall("fileEOF"));
    // Counted after the end-of-file call, when the frames have been delivered; an earlier count
    // could be short.
    EXPECT_EQ(events.count("video("), 5u) << "the recording's frames";

    EXPECT_EQ(DataChannelIOCtrl::remoteFileRequest2(channel, t[0], t[1], t[2], t[3], t[4], t[5]), 0);
    EXPECT_EQ(received(1203), valueOf(DataChannelIOCtrl::packRemoteFileRequest2(2, t)));
    EXPECT_TRUE(events.waitCall("fileResp2(2,0,5)"));
    EXPECT_TRUE(events.waitCall("endPlayback2(0)"));
    // This type is set by the playback request above. The control request 1205 below carries it as
    // its 3, so the playback request has to come first.
    EXPECT_EQ(channel->getPlayBackStreamType(), 3);

    EXPECT_EQ(DataChannelIOCtrl::remoteFileCtrlRequest(channel, 4, 1, 2, 3), 0);
    // The leading 1 is put in by the send; the caller's own arguments are 4, 1, 2, 3.
    EXPECT_EQ(received(1001), valueOf(DataChannelIOCtrl::packRemoteFileCtrl(1, 4, 1, 2, 3)));
    EXPECT_TRUE(events.waitCall("ctrlResp(4,0)"));

    EXPECT_EQ(DataChannelIOCtrl::remoteFileCtrlRequest2(channel, 5, 1, 0x010203, 0x040506), 0);
    EXPECT_EQ(received(1205), valueOf(DataChannelIOCtrl::packRemoteFileCtrl2(5, 1, 3, 0x010203, 0x040506)));
    EXPECT_TRUE(events.waitCall("ctrlResp2(5,0)"));

    EXPECT_EQ(DataChannelIOCtrl::getPlayBackVersion(channel), 0);
    EXPECT_EQ(received(1208), Bytes{});
    EXPECT_TRUE(events.waitCall("version(2,1)"));

    EXPECT_EQ(DataChannelIOCtrl::downloadFile(channel, "rec-1.h264", 0, 0, 0, 0), 0);
    EXPECT_EQ(received(338), valueOf(DataChannelIOCtrl::packDownloadFile("rec-1.h264", 0, 0, 0, 0)));
    EXPECT_TRUE(events.waitCall("downloadEOF(0)"));
    // The file arrives in chunks, joined here in order of arrival. Waiting for the end of the
    // download first makes sure that none is missing.
    Bytes file;
    for (const auto& chunk : events.payloadsOf("downloadData"))
        file.insert(file.end(), chunk.begin(), chunk.end());
    EXPECT_EQ(file, KwmpDevice::fileContent("rec-1.h264"));
    EXPECT_TRUE(events.waitCall("downloadResp(0,20000)"));
    EXPECT_TRUE(events.waitCall("downloadInfo(20000,3)"));

    EXPECT_EQ(DataChannelIOCtrl::switchStream(channel, 1, KWMP_STREAM_SUB), 0);
    EXPECT_EQ(received(431), valueOf(DataChannelIOCtrl::packSwitchStream(1, KWMP_STREAM_SUB)));
    EXPECT_TRUE(events.waitCall("switchStream(24)"));

    const unsigned char mode[8] = {1, 0, 0, 0, 2, 0, 0, 0};
    EXPECT_EQ(channel->sendData2(1071, mode, 8), 0);
    EXPECT_EQ(received(1071), Bytes(mode, mode + 8));
    EXPECT_TRUE(events.waitCall("ioctrl(1072,8)"));

    EXPECT_EQ(channel->sendAliveReq(), 0);
    EXPECT_EQ(received(49), Bytes({2, 0, 0, 0}));
    EXPECT_TRUE(events.waitCall("keeplive(1)"));

    const unsigned char maker[3] = {9, 8, 7};
    EXPECT_EQ(channel->sendData2(437, maker, 3), 0);
    EXPECT_TRUE(events.waitCall("manu(3)"));
}

TEST_F(DataChannelPeer, MakerHeadersTravelWithTheMedia)
{
    KwmpDevice::Script script;
    script.makerHeader = 112;
    open(script);
    ASSERT_TRUE(events.waitCount("videoManu(", 3));
    ASSERT_TRUE(events.waitCount("audioManu(", 3));
    const auto blocks = events.payloadsOf("videoManu");
    ASSERT_GE(blocks.size(), 2u);
    EXPECT_EQ(blocks[1], Bytes({'M', 'K', 'H', 1, 2, 3}));
    // Media with a maker header reaches the listener through the Manu calls instead of the plain
    // ones.
    EXPECT_EQ(events.count("video("), 0u);
}

TEST_F(DataChannelPeer, DeviceDroppingTheChannelIsReportedWithItsCode)
{
    open();
    // Waits for a frame so that the drop hits a running stream, not one still starting.
    ASSERT_TRUE(events.waitCall("video("));
    device.dropChannel(4711);
    EXPECT_TRUE(events.waitCall("disconnected(4711)")) << ::testing::PrintToString(events.callsCopy());
}

TEST_F(DataChannelPeer, RefusedLoginReportsTheDevicesCode)
{
    KwmpDevice::Script script;
    // Differs from the "12345" the channel logs in with, so the device refuses it.
    script.password = "other";
    device.setScript(script);
    // Built by hand because open() waits for an accepted login, which does not come here.
    channel = DataChannel::Create(service, service->getId());
    ASSERT_EQ(channel->setDataChannelListener(&events), 0);
    ASSERT_EQ(channel->setMetaData2("127.0.0.1", device.port(), "admin", 5, "12345", 5, 0, 0, 0), 0);
    // Must precede start(), as a started channel refuses the setting. Without reconnection the
    // refusal ends in a reported disconnection rather than a silent new attempt.
    channel->setReconnectable(false);
    ASSERT_EQ(channel->start(), 0);
    EXPECT_TRUE(events.waitCall("authorized(3,1)"));
    EXPECT_TRUE(events.waitCall("disconnected(-20)"));
}
