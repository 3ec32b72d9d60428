// The CPU-load stand-in's arithmetic over two "cpu" lines of /proc/stat.
#include "GetCPURate.h"

#include <gtest/gtest.h>

struct LoadCase
{
    const char* name;
    const char* before;
    const char* after;
    // Expected busy share in percent, or -1 where the two lines give no usable figure. For "half"
    // the counters grow by 200 in all and the idle one by 100, so 100 of 200 is 50. For "iowait
    // counts as idle" the total grows by 100, idle and iowait by 75, which leaves 25.
    int load;
};

class LoadBetweenTest : public ::testing::TestWithParam<LoadCase>
{
};

TEST_P(LoadBetweenTest, Computes)
{
    const LoadCase& c = GetParam();
    EXPECT_EQ(GetCPURate::LoadBetween(QByteArray(c.before), QByteArray(c.after)), c.load);
}

// Fields: user nice system idle iowait irq softirq steal.
INSTANTIATE_TEST_SUITE_P(
    Lines, LoadBetweenTest,
    ::testing::Values(LoadCase{"half", "cpu  100 0 100 200 0 0 0 0", "cpu  150 0 150 300 0 0 0 0", 50},
                      LoadCase{"idle", "cpu  100 0 100 200 0", "cpu  100 0 100 300 0", 0},
                      LoadCase{"iowait counts as idle", "cpu  0 0 0 0 0", "cpu  25 0 0 50 25", 25},
                      LoadCase{"busy", "cpu  0 0 0 0", "cpu  100 0 0 0", 100},
                      LoadCase{"no time passed", "cpu  1 2 3 4", "cpu  1 2 3 4", -1},
                      LoadCase{"counter went back", "cpu  9 9 9 9", "cpu  1 1 1 1", -1},
                      LoadCase{"not a cpu line", "intr 1 2 3 4", "cpu  2 2 2 2", -1},
                      LoadCase{"too few fields", "cpu  1 2", "cpu  3 4", -1},
                      LoadCase{"not a number", "cpu  1 2 x 4", "cpu  2 3 4 5", -1}),
    [](const ::testing::TestParamInfo<LoadCase>& info)
    {
        std::string name = info.param.name;
        // Test names may not hold spaces, so "no time passed" becomes "no_time_passed". Two case
        // names that differ just in punctuation would collide here.
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });
