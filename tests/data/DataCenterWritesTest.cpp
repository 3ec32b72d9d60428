// Every change an operator makes to the site reaches data.xml as soon as an added device does, by
// the writer's next pass: a process that is killed a moment later keeps it.
#include "CDataCenter.h"
#include "DataTestUtil.h"
#include "XMLDeviceInfo.h"

#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

using namespace DataTest;

namespace
{
struct SiteChange
{
    const char* name;
    std::function<void(CDataCenter&)> change;
    const char* textBefore; // in the file before the change, gone after it (null: none)
    const char* textAfter;  // in the file after the change only (null: none)
};

void PrintTo(const SiteChange& c, std::ostream* os)
{
    *os << c.name;
}

class DataCenterWritesTest : public FixtureStoreTest<SiteChange>
{
protected:
    DataCenterWritesTest() : FixtureStoreTest(QStringLiteral("Admin")) {}
    void OnStore() override
    {
        // The periodic save counts passes over the whole process: start it over, so that only a
        // prompt save can write within the bound below.
        XMLDeviceInfo::ResetWriterPasses();
    }
    QByteArray file() const { return ReadFile(m_dir.path() + QStringLiteral("/admin/data.xml")); }
};

GroupInfo Group(qint32 id, qint32 parent, const char* name)
{
    GroupInfo g;
    g.ID = id;
    g.ParentID = parent;
    qstrncpy(g.Name, name, sizeof g.Name);
    return g;
}
} // namespace

TEST_P(DataCenterWritesTest, ReachesTheFileByTheWritersNextPass)
{
    const SiteChange& c = GetParam();
    if (c.textBefore)
        ASSERT_TRUE(file().contains(c.textBefore));
    if (c.textAfter)
        ASSERT_FALSE(file().contains(c.textAfter));
    c.change(*dc);
    // A pass is a second; the periodic save would come after thirty.
    const auto written = [&]
    {
        const QByteArray now = file();
        return (!c.textBefore || !now.contains(c.textBefore)) && (!c.textAfter || now.contains(c.textAfter));
    };
    QDeadlineTimer deadline(10000);
    while (!written() && !deadline.hasExpired())
        QThread::msleep(20);
    EXPECT_TRUE(written()) << file().constData();
}

INSTANTIATE_TEST_SUITE_P(
    SiteChanges, DataCenterWritesTest,
    ::testing::Values(SiteChange{"DeleteDevice", [](CDataCenter& dc) { dc.RemoveDevice(5); },
                                 "DevName=\"Gate camera\"", nullptr},
                      SiteChange{"AddGroup",
                                 [](CDataCenter& dc)
                                 {
                                     GroupInfo yard = Group(0, 2, "Yard");
                                     ASSERT_GT(dc.AddGroup(yard), 0);
                                 },
                                 nullptr, "OrgName=\"Yard\""},
                      SiteChange{"RenameGroup",
                                 [](CDataCenter& dc) { dc.UpdateGroup(Group(4, 2, "Renamed")); },
                                 "OrgName=\"Sub A1\"", "OrgName=\"Renamed\""},
                      SiteChange{"DeleteGroup",
                                 [](CDataCenter& dc) { ASSERT_EQ(dc.DeleteGroup(4, true), 0); },
                                 "DevName=\"Yard recorder\"", nullptr},
                      SiteChange{"RemoveVideoGroupChannel",
                                 [](CDataCenter& dc) {
                                     ASSERT_EQ(dc.RemoveVideoGroupChannel({5, 3, 0}), 0);
                                 },
                                 "<Video ID=\"5\"", nullptr}),
    [](const ::testing::TestParamInfo<SiteChange>& info) { return std::string(info.param.name); });
