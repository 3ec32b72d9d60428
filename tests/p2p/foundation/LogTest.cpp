/*
 * Checks the text that the Android-style log functions write and where it goes. Each test captures
 * the standard stream it expects output on, while the fixture's hook collects what is sent to the
 * debugger, so the two copies of a line can be compared. The parameterised suites run one body
 * over a table of priorities or assertion texts.
 */
#include "p2p/foundation/Log.h"

#include "platform/p2pposix/P2pPosix.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::vector<std::string> g_debugLines;
void captureDebug(const char* line)
{
    g_debugLines.emplace_back(line);
}

class LogSink : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_debugLines.clear();
        p2pposix::setDebugOutputHook(captureDebug);
    }
    void TearDown() override { p2pposix::setDebugOutputHook(nullptr); }
};

struct RouteCase
{
    int priority;
    bool toStderr;
};
// Takes the hook from LogSink and the case from the parameter interface, so each priority starts
// with an empty list.
class LogRouting : public LogSink, public ::testing::WithParamInterface<RouteCase>
{
};
TEST_P(LogRouting, LineGoesToDebuggerAndToItsStream)
{
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int count = __android_log_print(GetParam().priority, nullptr, "x");
    const std::string out = ::testing::internal::GetCapturedStdout();
    // Both captures end before the first check, because a failed ASSERT returns early and would
    // leave a stream captured for the next case.
    const std::string err = ::testing::internal::GetCapturedStderr();
    // The count covers the whole line: "[] x" and the line end make 5. A null tag prints as an
    // empty one.
    EXPECT_EQ(count, 5);
    EXPECT_EQ(GetParam().toStderr ? err : out, "[] x\n");
    EXPECT_EQ(GetParam().toStderr ? out : err, "");
    // Must stop the test on failure, since the next line reads element 0.
    ASSERT_EQ(g_debugLines.size(), 1u);
    EXPECT_EQ(g_debugLines[0], "[] x\n");
}
INSTANTIATE_TEST_SUITE_P(Priorities, LogRouting,
                         ::testing::Values(RouteCase{2, false}, RouteCase{3, false}, RouteCase{4, false},
                                           RouteCase{5, false}, RouteCase{6, true}, RouteCase{7, true}));

TEST_F(LogSink, FormatsWithTheTagAndPrintsSixtyFourBitValues)
{
    ::testing::internal::CaptureStdout();
    __android_log_print(ANDROID_LOG_DEBUG, "ZelkService", "id: %d, at %lld", 7, 1LL << 40);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[ZelkService] id: 7, at 1099511627776\n");
}

TEST_F(LogSink, LongTextIsCutTo1023Characters)
{
    const std::string longText(3000, 'a');
    ::testing::internal::CaptureStdout();
    __android_log_print(ANDROID_LOG_INFO, "T", "%s", longText.c_str());
    const std::string out = ::testing::internal::GetCapturedStdout();
    // The limit applies to the message alone; the tag, brackets and line end come on top, 1028
    // characters in all.
    EXPECT_EQ(out, "[T] " + std::string(1023, 'a') + "\n");
    ASSERT_EQ(g_debugLines.size(), 1u);
    EXPECT_EQ(g_debugLines[0], out);
}

TEST_F(LogSink, OverlongTagIsCutSoTheLineKeepsItsTextAndEnd)
{
    const std::string tag(5000, 't');
    ::testing::internal::CaptureStdout();
    __android_log_write(ANDROID_LOG_INFO, tag.c_str(), "text");
    const std::string out = ::testing::internal::GetCapturedStdout();
    // The ending "] text" with its line end takes 7 characters and the opening bracket one, so
    // 1027 characters of the tag remain.
    EXPECT_EQ(out.size(), 1035u);
    EXPECT_EQ(out.substr(out.size() - 7), "] text\n");
    ASSERT_EQ(g_debugLines.size(), 1u);
    EXPECT_EQ(g_debugLines[0], out);
}

struct AssertCase
{
    // Appears in the output only when there is no formatted text; null means that no condition is
    // given either.
    const char* cond;
    const char* text; // formatted text when not null
    const char* expected;
};
class LogAssert : public LogSink, public ::testing::WithParamInterface<AssertCase>
{
};
// Reading the captured stream after the call is possible only because the assert function returns
// instead of ending the process.
TEST_P(LogAssert, WritesAtPrioritySevenAndReturns)
{
    ::testing::internal::CaptureStderr();
    if (GetParam().text)
        __android_log_assert(GetParam().cond, "RefBase", "%s", GetParam().text);
    else
    {
        // With a null format the line falls back to the condition, and without a condition to a
        // fixed sentence.
        const char* noFormat = nullptr;
        __android_log_assert(GetParam().cond, "RefBase", noFormat);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              std::string("[RefBase] ") + GetParam().expected + "\n");
}
INSTANTIATE_TEST_SUITE_P(Texts, LogAssert,
                         ::testing::Values(AssertCase{"c <= 0", "decStrong() called on 0x1 too many times",
                                                      "decStrong() called on 0x1 too many times"},
                                           AssertCase{"index < size", nullptr,
                                                      "Assertion failed: index < size"},
                                           AssertCase{nullptr, nullptr, "Unspecified assertion failed"}));
} // namespace
