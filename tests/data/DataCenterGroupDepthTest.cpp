// A chain of groups as deep as the store loads: deleting a group takes every group and device the
// store holds below it, in memory and in data.xml, and the devices counted with the group are
// those that go.
#include "CDataCenter.h"
#include "DataTestUtil.h"
#include "XMLDeviceInfo.h"
#include "tests/common/GroupChain.h"

#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace DataTest;

namespace
{
// The fixture's groups: root 0 holds group 2, which holds group 4; the chain hangs below group 4.
constexpr qint32 kRoot = 0;
constexpr qint32 kTopGroup = 2;
constexpr qint32 kChainParent = 4;

class DataCenterGroupDepthTest : public FixtureStoreTest<qint32>
{
protected:
    DataCenterGroupDepthTest() : FixtureStoreTest(QStringLiteral("Admin")) {}
    void OnStore() override
    {
        // Group 4 stands two levels below the root; the chain goes on past what the store loads,
        // a device in each of its groups.
        ASSERT_TRUE(GroupChain::Add(dc, kChainParent, 3, true, m_chain));
        ASSERT_EQ(dc->SaveDeviceFile(), 0);
        dc->LoadAll();
    }
    // The groups the store holds below `top` (climbing each group's parents) and their devices.
    void HeldBelow(qint32 top, QSet<qint32>& groups, QSet<qint32>& devices)
    {
        GroupInfo g;
        for (int rc = dc->FirstGroup(g); rc == 0; rc = dc->NextGroup(g))
        {
            GroupInfo up = g;
            for (int steps = 0;
                 up.ID != top && up.ParentID != up.ID && steps <= 2 * CDataCenter::kMaxGroupDepth; ++steps)
                if (dc->GetGroup(up.ParentID, up) != 0)
                    break;
            if (up.ID == top && g.ID != top)
                groups.insert(g.ID);
        }
        for (qint32 id : dc->DeviceIds())
            if (DEVICE_INFO* d = dc->GetDevice(id))
            {
                if (groups.contains(d->OrgID) || d->OrgID == top)
                    devices.insert(id);
                d->Release();
            }
    }

    GroupChain::Chain m_chain; // from level 3 down
};
} // namespace

TEST_P(DataCenterGroupDepthTest, DeletingAGroupTakesAllTheStoreHoldsBelowIt)
{
    const qint32 top = GetParam();
    QSet<qint32> groups;
    QSet<qint32> devices;
    HeldBelow(top, groups, devices);
    // The store holds the chain down to kMaxGroupDepth levels below the root (chain levels 3 on),
    // not further; the deepest group it holds has its device.
    int held = 0;
    for (qint32 id : std::as_const(m_chain.groups))
        held += groups.contains(id) ? 1 : 0;
    ASSERT_EQ(held, CDataCenter::kMaxGroupDepth - 2);
    ASSERT_LT(held, m_chain.groups.size());
    ASSERT_TRUE(devices.contains(m_chain.devices.at(held - 1)));

    // The devices counted with the group are those that go with it.
    QList<GroupDeviceEntry> counted;
    ASSERT_EQ(dc->GroupDevicesRecursive(top, counted), 0);
    QSet<qint32> countedIds;
    for (const GroupDeviceEntry& e : counted)
        countedIds.insert(e.DevID);
    EXPECT_EQ(counted.size(), devices.size());
    EXPECT_EQ(countedIds, devices);

    ASSERT_EQ(dc->DeleteGroup(top, true), 0);
    for (qint32 id : groups)
    {
        GroupInfo g;
        EXPECT_NE(dc->GetGroup(id, g), 0) << "group " << id << " stayed";
    }
    for (qint32 id : dc->DeviceIds())
        EXPECT_FALSE(devices.contains(id)) << "device " << id << " stayed";

    ASSERT_EQ(dc->SaveDeviceFile(), 0);
    XMLDeviceInfo file;
    file.SetFullMode(true);
    ASSERT_EQ(file.Load((m_dir.path() + QStringLiteral("/admin/data.xml")).toUtf8().constData()), 0);
    QList<GroupInfo> subs;
    file.GetSubOrgList(top, subs, true);
    EXPECT_TRUE(subs.isEmpty());
    DEVICE_INFO d;
    for (int rc = file.FirstDevice(d); rc == 0; rc = file.NextDevice(d))
        EXPECT_FALSE(devices.contains(d.ID) || groups.contains(d.OrgID)) << "device " << d.ID << " stayed";
}

INSTANTIATE_TEST_SUITE_P(Tops, DataCenterGroupDepthTest, ::testing::Values(kRoot, kTopGroup),
                         [](const ::testing::TestParamInfo<qint32>& info) {
                             return info.param == kRoot ? std::string("Root") : std::string("TopOfTheChain");
                         });
