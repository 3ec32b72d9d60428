// The LAN-search handle functions through the shared library, with a C callback table, against a
// responder on 127.0.0.1 that the search is pointed at in place of the broadcast address.
#include "LanSearchRecorder.h"

#include "p2p/service/ZelkSettings.h"
#include "tests/p2p/service/LoopbackLanResponder.h"

#include <gtest/gtest.h>

#include <string>

using namespace zelktest;

namespace
{
class LanSearchCClient : public ::testing::Test
{
protected:
    Responder responder;
    LanSearchRecord record;
    lan_searchIndep* search = nullptr;

    void SetUp() override
    {
        tarvik::ZelkSettings::setLanBroadcastAddr("127.0.0.1");
        tarvik::ZelkSettings::setLanSearchPort(responder.port());
        responder.script({{answer("ZKC0000001", 3001, 4001)}});
        lanRecordInit(&record);
        ASSERT_EQ(lanRecordCreateSearch(&search, &record), 0);
        ASSERT_NE(search, nullptr);
    }
    void TearDown() override
    {
        zelk_cclient_LanSearchIndep_release(search);
        lanRecordDestroy(&record);
        tarvik::ZelkSettings::resetToDefaults();
    }
};
} // namespace

TEST_F(LanSearchCClient, ShortSearchReportsTheDeviceAddressThenTheEnd)
{
    ASSERT_EQ(zelk_cclient_LanSearchIndep_start2(search, 200, 50), 0);
    EXPECT_EQ(zelk_cclient_LanSearchIndep_start2(search, 200, 50), 1) << "a search already runs";
    ASSERT_TRUE(lanRecordWaitFinished(&record, 1, 10000));
    ASSERT_EQ(lanRecordFoundCount(&record), 1);
    EXPECT_STREQ(record.found[0], "ZKC0000001@127.0.0.1");
    EXPECT_GE(responder.requests(), 2);
}

TEST_F(LanSearchCClient, StopBeforeTheSearchTimeSuppressesBothCallbacks)
{
    ASSERT_EQ(zelk_cclient_LanSearchIndep_start(search), 0);
    ASSERT_TRUE(responder.waitRequests(1));
    zelk_cclient_LanSearchIndep_stop(search);
    // The next search may begin once the stopped one is over; only it reports.
    responder.script({{}});
    int started = 1;
    for (int i = 0; i < 1000 && started == 1; ++i)
        started = zelk_cclient_LanSearchIndep_start2(search, 100, 50);
    ASSERT_EQ(started, 0);
    ASSERT_TRUE(lanRecordWaitFinished(&record, 1, 10000));
    EXPECT_EQ(lanRecordFinished(&record), 1);
}

TEST_F(LanSearchCClient, ReleaseOfARunningSearchEndsIt)
{
    ASSERT_EQ(zelk_cclient_LanSearchIndep_start2(search, 60000, 50), 0);
    ASSERT_TRUE(responder.waitRequests(2));
    zelk_cclient_LanSearchIndep_release(search);
    search = nullptr;
    const int requests = responder.requests();
    // Another search on a fresh handle runs to its end; the released one sent nothing more after release
    // beyond what was already on its way.
    ASSERT_EQ(lanRecordCreateSearch(&search, &record), 0);
    ASSERT_EQ(zelk_cclient_LanSearchIndep_start2(search, 100, 50), 0);
    ASSERT_TRUE(lanRecordWaitFinished(&record, 1, 10000));
    EXPECT_EQ(lanRecordFinished(&record), 1);
    EXPECT_GE(responder.requests(), requests + 1);
}

TEST(LanSearchCClientHandles, NullHandlesAreRefused)
{
    EXPECT_EQ(zelk_cclient_LanSearchIndep_create(nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(zelk_cclient_LanSearchIndep_start(nullptr), -1);
    EXPECT_EQ(zelk_cclient_LanSearchIndep_start2(nullptr, 1, 1), -1);
    zelk_cclient_LanSearchIndep_stop(nullptr);
    zelk_cclient_LanSearchIndep_release(nullptr);
}
