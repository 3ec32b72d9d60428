// The peers' program takes "ADDR:PORT" only with a port it can listen on.
#include "platform/zelkpeers/ServerPeerOptions.h"

#include <gtest/gtest.h>

// For a refused text, host and port hold the values the test sets before the call.
struct HostPortCase
{
    const char* text;
    bool valid;
    const char* host;
    uint16_t port;
};

class HostPortTest : public ::testing::TestWithParam<HostPortCase>
{
};

TEST_P(HostPortTest, AcceptsOnlyAPortNumberAfterTheLastColon)
{
    const HostPortCase& c = GetParam();
    // A refused text must leave both outputs as they were, so they start with values that no
    // accepted case expects.
    std::string host = "untouched";
    uint16_t port = 7;
    ASSERT_EQ(zelkpeers::hostPort(c.text, host, port), c.valid) << c.text;
    EXPECT_EQ(host, c.host);
    EXPECT_EQ(port, c.port);
}

// Port 0 is accepted; binding to it lets the system pick a port. The large numbers catch a parser
// that narrows too early: 65536 would become 0 in 16 bits, and 4294967297 would become 1 in 32
// bits. "80x" must fail although it begins with digits.
INSTANTIATE_TEST_SUITE_P(Texts, HostPortTest,
                         ::testing::Values(HostPortCase{"127.0.0.1:48500", true, "127.0.0.1", 48500},
                                           HostPortCase{"10.78.2.2:0", true, "10.78.2.2", 0},
                                           HostPortCase{"0.0.0.0:65535", true, "0.0.0.0", 65535},
                                           HostPortCase{"no-port", false, "untouched", 7},
                                           HostPortCase{"127.0.0.1:", false, "untouched", 7},
                                           HostPortCase{"127.0.0.1:http", false, "untouched", 7},
                                           HostPortCase{"127.0.0.1:80x", false, "untouched", 7},
                                           HostPortCase{"127.0.0.1:-1", false, "untouched", 7},
                                           HostPortCase{"127.0.0.1:65536", false, "untouched", 7},
                                           HostPortCase{"127.0.0.1:4294967297", false, "untouched", 7}));
