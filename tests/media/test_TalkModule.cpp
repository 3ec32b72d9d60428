// Two-way talk with a simulated device through the talk module: G.711 frames reach the device,
// the device's audio is played, and the one talk is guarded against a second start.
#include "CVoiceTalk.h"
#include "MediaSdkFixture.h"

#include <atomic>

namespace
{
// Stands in for the microphone: keeps the capture callback so that the test can deliver blocks.
struct Microphone
{
    static inline std::atomic<PlayApi_AudioCaptureCallback> callback{nullptr};
    static inline std::atomic<void*> user{nullptr};
    static inline std::atomic<int> frameSize{0};
    static inline std::atomic<int> closes{0};
};
} // namespace

TEST_F(LiveModule, TalkSendsG711FramesAndEndsOnRequest)
{
    CVoiceTalk::SetCaptureHooks(
        [](PlayApi_AudioCaptureCallback cb, int, int, int frameSize, void* user, int)
        {
            Microphone::callback = cb;
            Microphone::user = user;
            Microphone::frameSize = frameSize;
            return true;
        },
        [](int)
        {
            Microphone::callback = nullptr;
            ++Microphone::closes;
        },
        [](int port, int) { return port == 99; }); // no loudspeaker here: the port is taken as opened
    Login(kGate);
    AppMessage start = Code(MSG_START_TALK, kGate, 2);
    ASSERT_EQ(Request(start), 0);
    ASSERT_NE(Microphone::callback.load(), nullptr);
    EXPECT_EQ(Microphone::frameSize.load(), 960);
    EXPECT_EQ(Request(start), CDevTalkMdl::kTalkBusy) << "one talk at a time, also for the same device";

    const int64_t before = simdev::SimHub::Instance().TalkBytesReceived("127.0.0.1");
    std::vector<uint8_t> block(960, 0);
    for (int i = 0; i < 3; ++i)
        Microphone::callback.load()(block.data(), int(block.size()), Microphone::user.load());
    EXPECT_TRUE(WaitFor(
        [&] { return simdev::SimHub::Instance().TalkBytesReceived("127.0.0.1") >= before + 3 * 488; }))
        << "three frames of 8 + 480 bytes";
    std::vector<uint8_t> tooLong(4000, 0);
    Microphone::callback.load()(tooLong.data(), int(tooLong.size()), Microphone::user.load());

    AppMessage other = Code(MSG_STOP_TALK, kOffline, 0);
    EXPECT_EQ(Request(other), -1) << "another device's stop leaves the talk running";
    const int closesBefore = Microphone::closes.load();
    EXPECT_EQ(Request(Code(MSG_STOP_TALK, kGate, 0)), 0);
    EXPECT_EQ(Microphone::closes.load(), closesBefore + 1);
    EXPECT_EQ(Request(Code(MSG_STOP_TALK, kGate, 0)), 0) << "stopping without a talk answers 0";
    EXPECT_EQ(Request(Code(MSG_START_TALK, 99, 0)), CDevTalkMdl::kUnknownDevice);
    CVoiceTalk::SetCaptureHooks(nullptr, nullptr);
}
