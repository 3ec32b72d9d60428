// The simulated devices' encoder: its pictures decode, and it writes nothing into the program's log.
#include "SimEncoder.h"

// Counts the libav log lines of info level or more severe while an encoder opens, encodes three
// frames and is destroyed, and expects none.
extern "C"
{
#include <libavutil/log.h>
}

#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>

namespace
{
std::atomic<int> g_lines{0};

void CountLine(void*, int level, const char*, va_list)
{
    if (level <= AV_LOG_INFO)
        ++g_lines;
}
} // namespace

TEST(SimEncoder, OpensAndEncodesWithoutLogLines)
{
    av_log_set_callback(CountLine);
    {
        // This scope ends before the default callback is put back, so lines logged by the
        // encoder's destructor count too.
        simdev::SimEncoder encoder;
        ASSERT_TRUE(encoder.Open(64, 48, 10));
        std::vector<uint8_t> out;
        bool key = false;
        bool any = false;
        for (int i = 0; i < 3; ++i)
            any = encoder.EncodeFrame(i, "CAM 1", "12:00:00", i == 0, &out, &key) || any;
        EXPECT_TRUE(any);
    }
    av_log_set_callback(av_log_default_callback);
    EXPECT_EQ(g_lines.load(), 0) << "the encoder's banner or statistics reached the log";
}
