/*
 * Covers three small foundation parts: the table of permanent strings, base64 conversion and the
 * hierarchical state machine. The atomizer is judged by pointer identity, also across threads, and
 * base64 by running byte strings through both directions and by feeding it bad text. For the state
 * machine, Recorded states append their entries, exits and messages to one shared log, and the
 * test compares that log after every transition.
 */
#include "p2p/foundation/AAtomizer.h"
#include "p2p/foundation/AHierarchicalStateMachine.h"
#include "p2p/foundation/base64.h"

#include "platform/p2pposix/P2pPosix.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace tarvik;

namespace
{
TEST(AAtomizer, EqualTextsGiveOnePermanentPointer)
{
    std::string first = "ZelkService";
    // Built separately so that equal text lies at a different address; equal pointers must then
    // come from the table.
    std::string second = std::string("Zelk") + "Service";
    const char* a = AAtomizer::Atomize(first.c_str());
    // Overwriting the caller's string shows that the returned pointer refers to the atomizer's own
    // storage.
    first = "changed";
    EXPECT_EQ(AAtomizer::Atomize(second.c_str()), a);
    EXPECT_STREQ(a, "ZelkService");
    EXPECT_NE(AAtomizer::Atomize("ZelkDevice"), a);
    EXPECT_STREQ(AAtomizer::Atomize(""), "");
    EXPECT_EQ(AAtomizer::Hash("ab"), 3105u);
    // The byte enters the hash as a signed char, so 0xE9 counts as -23 and wraps to a large
    // unsigned value.
    EXPECT_EQ(AAtomizer::Hash("\xE9"), uint32_t(-23));

    // From several threads at once: still one pointer per text.
    std::vector<const char*> seen(4);
    std::vector<std::thread> threads;
    // The vector has its final size before the threads start, and each thread writes its own
    // element, so no lock is needed; the joins come before the elements are read.
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = AAtomizer::Atomize("shared-name"); });
    for (auto& t : threads)
        t.join();
    for (const char* p : seen)
        EXPECT_EQ(p, seen[0]);
}

// bytes is a std::string because a case may contain zero bytes, which a C string would cut short.
struct Base64Case
{
    std::string bytes;
    const char* text;
};
class Base64 : public ::testing::TestWithParam<Base64Case>
{
};
TEST_P(Base64, EncodesAndDecodesTheRfcVectors)
{
    // Starts non-empty to show that encoding replaces the target's text and does not append to it.
    AString text("old");
    encodeBase64(GetParam().bytes.data(), GetParam().bytes.size(), &text);
    EXPECT_STREQ(text.c_str(), GetParam().text);
    sp<ABuffer> decoded = decodeBase64(AString(GetParam().text));
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(decoded->data()), decoded->size()), GetParam().bytes);
}
// The lengths 0 to 6 cover both kinds of padding. The last case reaches the two symbols outside
// letters and digits: FB FF 00 splits into the 6-bit values 62, 63, 60 and 0, written as +/8A.
INSTANTIATE_TEST_SUITE_P(Rfc4648, Base64,
                         ::testing::Values(Base64Case{"", ""}, Base64Case{"f", "Zg=="},
                                           Base64Case{"fo", "Zm8="}, Base64Case{"foo", "Zm9v"},
                                           Base64Case{"foob", "Zm9vYg=="}, Base64Case{"fooba", "Zm9vYmE="},
                                           Base64Case{"foobar", "Zm9vYmFy"},
                                           Base64Case{std::string("\xfb\xff\x00", 3), "+/8A"}));

TEST(Base64Invalid, TextsThatAreNotBase64GiveNull)
{
    // The refused texts have, in turn, a length that is not a multiple of 4, padding before the
    // last character, and a character outside the alphabet.
    EXPECT_EQ(decodeBase64(AString("Zm9vY")), nullptr);
    EXPECT_EQ(decodeBase64(AString("Zm=v")), nullptr);
    EXPECT_EQ(decodeBase64(AString("Zm9v!A==")), nullptr);
    sp<ABuffer> one = decodeBase64(AString("Zg=="));
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->size(), 1u);
    // Three padding characters leave no whole byte; the result is an empty buffer and not null.
    sp<ABuffer> none = decodeBase64(AString("A==="));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->size(), 0u);
}

// A state that records its entries and exits and handles messages whose code it names.
class Recorded : public AState
{
public:
    // The name and the log are kept as plain pointers, so both must outlive the state. Without a
    // parent the state is a root.
    Recorded(const char* name, std::vector<std::string>* log, uint32_t handles,
             const sp<AState>& parent = nullptr)
        : AState(parent), mName(name), mLog(log), mHandles(handles)
    {
    }

protected:
    void stateEntered() override { mLog->push_back(std::string("enter ") + mName); }
    void stateExited() override { mLog->push_back(std::string("exit ") + mName); }
    // Logs before deciding, so a message passed upwards leaves a trace in each state asked;
    // returning false sends it on to the parent.
    bool onMessageReceived(const sp<AMessage>& msg) override
    {
        mLog->push_back(std::string("msg ") + mName);
        return msg->what() == mHandles;
    }

private:
    const char* mName;
    std::vector<std::string>* mLog;
    uint32_t mHandles;
};

// Makes the two operations callable from the test through using-declarations.
class Machine : public AHierarchicalStateMachine
{
public:
    using AHierarchicalStateMachine::changeState;
    using AHierarchicalStateMachine::handleMessage;
};

std::vector<std::string> g_lines;
void captureDebug(const char* line)
{
    g_lines.emplace_back(line);
}

TEST(StateMachine, ChangesLeaveAndEnterOnlyWhatDiffers)
{
    std::vector<std::string> log;
    sp<AState> root = new Recorded("root", &log, 1);
    sp<AState> child = new Recorded("child", &log, 2, root);
    sp<AState> sibling = new Recorded("sibling", &log, 3, root);
    Machine machine;
    machine.changeState(root);
    EXPECT_EQ(log, (std::vector<std::string>{"enter root"}));
    log.clear();
    // root is an ancestor of child and already active, so it is not entered again.
    machine.changeState(child);
    EXPECT_EQ(log, (std::vector<std::string>{"enter child"}));
    log.clear();
    // The siblings share root, which is neither left nor re-entered; the exit comes before the
    // entry.
    machine.changeState(sibling);
    EXPECT_EQ(log, (std::vector<std::string>{"exit child", "enter sibling"}));
    log.clear();
    // Changing to the current state runs no exit and no entry.
    machine.changeState(sibling);
    EXPECT_TRUE(log.empty());

    // sibling handles code 3 and declines 1, so the message climbs to root, which accepts it.
    machine.handleMessage(new AMessage(1));
    EXPECT_EQ(log, (std::vector<std::string>{"msg sibling", "msg root"}));
    log.clear();
    g_lines.clear();
    p2pposix::setDebugOutputHook(captureDebug);
    ::testing::internal::CaptureStdout();
    // No state handles 9, so after root has declined the machine itself writes a warning.
    machine.handleMessage(new AMessage(9));
    ::testing::internal::GetCapturedStdout();
    p2pposix::setDebugOutputHook(nullptr);
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0], "[AHierarchicalStateMachine] Warning message AMessage(what = 0x00000009) = {\n} "
                          "unhandled in root state.\n");
}
} // namespace
