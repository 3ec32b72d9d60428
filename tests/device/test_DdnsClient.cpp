/*
 * Runs the DDNS client against a test-controlled DDNSClientApi, whose servers and devices are
 * registered through its Test functions. The client is one shared instance that keeps its server
 * settings between tests, so the fixture rebuilds the API's table and the settings before each
 * query test. Those tests check the return value, the error code and that no connection stays
 * open. The remaining tests do without the fixture and cover the port choice inside the raw
 * answer, the error texts and the settings file.
 */
#include "DDNSClientApi.h"
#include "device/bus/CDdnsClient.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>

namespace
{
class DdnsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DDNSClientApi_TestReset();
        DDNSClientApi_TestAddServer("127.0.0.1", 15000);
        DDNSClientApi_TestAddDevice("ABC123", "10.0.0.8", 9000);
        client->SetServer(QStringLiteral("127.0.0.1"), 15000, QStringLiteral("user"),
                          QStringLiteral("secret"));
    }
    CDdnsClient* client = CDdnsClient::GetInstance();
};
} // namespace

TEST_F(DdnsTest, KnownIdGivesAddressAndPort)
{
    DdnsAnswer answer;
    int error = 0;
    ASSERT_TRUE(client->QueryDeviceById("ABC123", answer, error));
    EXPECT_EQ(answer.Address(), QByteArray("10.0.0.8"));
    EXPECT_EQ(answer.DevicePort(), 9000);
    EXPECT_EQ(DDNSClientApi_TestOpenConnections(), 0); // closed after the query
}

struct FailureCase
{
    // Becomes the test name's suffix, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    const char* server;
    int port;
    const char* id;
    int error;
};

class DdnsFailure : public DdnsTest, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(DdnsFailure, ReportsItsOwnReason)
{
    // Overrides the settings from SetUp; the next case gets them back because SetUp runs again.
    client->SetServer(QString::fromLatin1(GetParam().server), GetParam().port, QString(), QString());
    DdnsAnswer answer;
    // A non-zero pattern makes a write by the failed query visible, even one that only clears the
    // record.
    std::memset(answer.bytes, 0x5A, sizeof(answer.bytes));
    int error = 0;
    EXPECT_FALSE(client->QueryDeviceById(GetParam().id, answer, error));
    EXPECT_EQ(error, GetParam().error);
    EXPECT_EQ(answer.bytes[64], 0x5A); // the caller's record is left alone
    EXPECT_EQ(DDNSClientApi_TestOpenConnections(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, DdnsFailure,
    ::testing::Values(FailureCase{"unknown_id", "127.0.0.1", 15000, "NOPE", DDNS_ERR_NO_SUCH_DEVICE},
                      FailureCase{"wrong_port", "127.0.0.1", 15001, "ABC123", CDdnsClient::kErrCannotConnect},
                      FailureCase{"unresolvable_name", "no-such-host.invalid", 15000, "ABC123",
                                  CDdnsClient::kErrCannotConnect},
                      FailureCase{"empty_settings", "", 0, "ABC123", CDdnsClient::kErrCannotConnect}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST(DdnsAnswerPort, FallsBackToTheAlternativeWordOnlyWhenTheOthersAreZero)
{
    struct Case
    {
        // Each number is a byte offset in the record. With {1, 0, 0, 0} the word at 132 is used;
        // {1, 2, 0, 0} gives 0, because a non-zero word at 140 blocks the fallback without being
        // returned; {1, 0, 3, 0} gives 3 from 144.
        int p132, p140, p144, p148, expected;
    } cases[] = {{1, 0, 0, 0, 1}, {1, 2, 0, 0, 0}, {1, 0, 3, 0, 3}, {1, 0, 0, 4, 0}, {0, 0, 0, 0, 0}};
    for (const Case& c : cases)
    {
        DdnsAnswer a;
        std::memcpy(a.bytes + 132, &c.p132, 4);
        std::memcpy(a.bytes + 140, &c.p140, 4);
        std::memcpy(a.bytes + 144, &c.p144, 4);
        std::memcpy(a.bytes + 148, &c.p148, 4);
        EXPECT_EQ(a.DevicePort(), c.expected);
    }
}

TEST(DdnsErrorText, TableAndUnknownCodes)
{
    EXPECT_EQ(CDdnsClient::ErrorText(0), QStringLiteral("DDNS Interal Error"));
    EXPECT_EQ(CDdnsClient::ErrorText(3), QStringLiteral("DDNS Cannot Connect to The DDNS Server"));
    EXPECT_EQ(CDdnsClient::ErrorText(9), QStringLiteral("DDNS Query By ID Timeout"));
    EXPECT_EQ(CDdnsClient::ErrorText(10), QStringLiteral("Tip.DDNS UnKnown Error"));
    EXPECT_EQ(CDdnsClient::ErrorText(-1), QStringLiteral("Tip.DDNS UnKnown Error"));
}

TEST(DdnsSettings, ReadFromTheGlobalConfigBesideTheProgram)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("bin")));
    CDdnsClient* client = CDdnsClient::GetInstance();
    EXPECT_EQ(client->LoadSettings(dir.path() + QStringLiteral("/bin")), 0); // no ../User yet
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("User")));
    QFile ini(dir.path() + QStringLiteral("/User/Config.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[DDNS]\nServerIP=ddns.example.org\nServerPort=15010\nLoginName=op\nLoginPwd=pw\n");
    // Closing flushes the buffered text, so LoadSettings finds the whole section on disk.
    ini.close();
    ASSERT_EQ(client->LoadSettings(dir.path() + QStringLiteral("/bin")), 1);
    EXPECT_EQ(client->ServerIP(), QStringLiteral("ddns.example.org"));
    EXPECT_EQ(client->ServerPort(), 15010);
    EXPECT_TRUE(client->ServerIsHostName());
    client->SetServer(QStringLiteral("192.168.1.2"), 1, QString(), QString());
    EXPECT_FALSE(client->ServerIsHostName());
}
