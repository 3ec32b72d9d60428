// The peers' program takes "ADDR:PORT" only with a dotted IPv4 address and a port it can listen on.
#include "sim/zelkpeers/ServerPeerOptions.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

// Checks how address options are read and how a bad option keeps the program from starting. The
// first suite calls the host and port parser directly and compares its result and both of its
// outputs. The second hands option pairs to an options object one after another, where each must
// be accepted, and then expects the start to fail. A malformed value therefore has to be caught at
// the start, not while the options are being taken.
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
    // Neither start value occurs in a valid row, so a refused text that still wrote to host or
    // port fails the comparison below.
    std::string host = "untouched";
    uint16_t port = 7;
    ASSERT_EQ(zelkpeers::hostPort(c.text, host, port), c.valid) << c.text;
    EXPECT_EQ(host, c.host);
    EXPECT_EQ(port, c.port);
}

// Port 0 and 65535 are the ends of the accepted range and 65536 is one past it. 4294967297 is 2^32
// + 1, which would pass as port 1 if the number were cut to 32 bits before the range check.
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

// Each server of the program listens only where it is told: an address that is not dotted IPv4 stops
// the start instead of opening the server on every interface; so does a device port that is not a
// port number, or a name the name server would answer with anything but an address.
struct OptionsCase
{
    std::vector<std::pair<std::string, std::string>> options;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// OptionsCase; without it a failing case is printed as raw bytes.
void PrintTo(const OptionsCase& c, std::ostream* out)
{
    for (const auto& [option, value] : c.options)
        *out << option << " " << value << " ";
}

class MalformedOptionsTest : public ::testing::TestWithParam<OptionsCase>
{
};

TEST_P(MalformedOptionsTest, StopTheStart)
{
    zelkpeers::ServerPeerOptions options;
    for (const auto& [option, value] : GetParam().options)
        ASSERT_TRUE(options.take(option, value)) << option;
    EXPECT_FALSE(options.start());
    options.stop();
}

// Port 0 lets the system pick a free port, so a busy port cannot be what stops the start. In the
// two punch device rows the server address is well formed, which leaves the device address as the
// only cause.
INSTANTIATE_TEST_SUITE_P(
    Addresses, MalformedOptionsTest,
    ::testing::Values(OptionsCase{{{"--dns", "localhost:0"}}}, OptionsCase{{{"--cloud", "localhost:0"}}},
                      OptionsCase{{{"--cloud", ":0"}}}, OptionsCase{{{"--cloud", "127.0.0.1.5:0"}}},
                      OptionsCase{{{"--lan", "localhost:0"}}}, OptionsCase{{{"--rask-udp", "localhost:0"}}},
                      OptionsCase{{{"--rask-udp", "127.0.0.1:0"}, {"--punch-device", "localhost:0"}}},
                      OptionsCase{{{"--rask-udp", "127.0.0.1:0"}, {"--punch-device", ":0"}}}));

INSTANTIATE_TEST_SUITE_P(
    Names, MalformedOptionsTest,
    ::testing::Values(OptionsCase{{{"--dns", "127.0.0.1:0"}, {"--dns-name", "cam.test"}}},
                      OptionsCase{{{"--dns", "127.0.0.1:0"}, {"--dns-name", "cam.test="}}},
                      OptionsCase{{{"--dns", "127.0.0.1:0"}, {"--dns-name", "cam.test=cam"}}}));

// The part after the equals sign needs two numbers with a colon between them: the rows leave out
// the colon, put a word first, leave either side empty, and go one past 65535.
INSTANTIATE_TEST_SUITE_P(
    LanDevices, MalformedOptionsTest,
    ::testing::Values(OptionsCase{{{"--lan", "127.0.0.1:0"}, {"--lan-device", "ZKLAN=1500"}}},
                      OptionsCase{{{"--lan", "127.0.0.1:0"}, {"--lan-device", "ZKLAN=udp:80"}}},
                      OptionsCase{{{"--lan", "127.0.0.1:0"}, {"--lan-device", "ZKLAN=1500:"}}},
                      OptionsCase{{{"--lan", "127.0.0.1:0"}, {"--lan-device", "ZKLAN=:80"}}},
                      OptionsCase{{{"--lan", "127.0.0.1:0"}, {"--lan-device", "ZKLAN=1500:65536"}}}));
