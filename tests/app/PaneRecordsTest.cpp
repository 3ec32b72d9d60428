// The 93 pane records of the context and the record's own operations.
#include "app/CAppContext.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

namespace
{
// m_dir must stay declared before m_ctx: members are built in that order, and the context takes
// its path from the folder. They are destroyed in reverse, so the folder outlives the context.
class PaneRecordsTest : public ::testing::Test
{
protected:
    QTemporaryDir m_dir;
    CAppContext m_ctx{m_dir.path() + QStringLiteral("/bin")};
};

// The pointer to the getter lets one test body run over the three groups.
struct PaneRange
{
    const char* name;
    CPlayWndInfo* (CAppContext::*getter)(int);
    int count;
};

class PaneRangeTest : public PaneRecordsTest, public ::testing::WithParamInterface<PaneRange>
{
};
} // namespace

// nWndNo is expected to equal the index within the group, so numbering starts at 0 again in each
// group and does not identify a pane across the context.
TEST_P(PaneRangeTest, IndexesInsideTheGroupOnly)
{
    const PaneRange range = GetParam();
    std::vector<CPlayWndInfo*> seen;
    for (int i = 0; i < range.count; ++i)
    {
        CPlayWndInfo* pane = (m_ctx.*range.getter)(i);
        ASSERT_NE(pane, nullptr) << range.name << " " << i;
        EXPECT_EQ(pane->nWndNo, i);
        seen.push_back(pane);
    }
    // range.count is the first index past the group. 93 is the total, 75 + 9 + 9, so a getter that
    // indexed all the records as one row would be caught at the group's end.
    for (int bad : {-1, range.count, range.count + 1, 93, 1000, -1000})
    {
        EXPECT_EQ((m_ctx.*range.getter)(bad), nullptr) << range.name << " " << bad;
    }
    // Distinct records, also across the groups.
    for (CPlayWndInfo* pane : seen)
    {
        for (int i = 0; i < CAppContext::kLivePaneCount; ++i)
        {
            // For the live group itself the comparison would meet the same record, so it is left
            // out.
            if (range.getter != &CAppContext::LivePane)
            {
                EXPECT_NE(pane, m_ctx.LivePane(i));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Groups, PaneRangeTest,
                         ::testing::Values(PaneRange{"live", &CAppContext::LivePane, 75},
                                           PaneRange{"alarm", &CAppContext::AlarmPane, 9},
                                           PaneRange{"playback", &CAppContext::PlaybackPane, 9}),
                         [](const auto& info) { return std::string(info.param.name); });

// The range test compares with live panes only; this covers the remaining pair of groups.
TEST_F(PaneRecordsTest, AlarmAndPlaybackGroupsAreApart)
{
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_NE(m_ctx.AlarmPane(i), m_ctx.PlaybackPane(i));
    }
}

TEST_F(PaneRecordsTest, BindOnlyInRange)
{
    // A made-up address: the test only stores and compares it, and it must never be used as a
    // widget.
    auto* widget = reinterpret_cast<QWidget*>(quintptr(0x1000));
    m_ctx.BindPlaybackPane(widget, WId(77), 3);
    m_ctx.BindLivePane(widget, WId(78), 75); // no such pane: nothing happens
    m_ctx.BindAlarmPane(widget, WId(79), -1);
    EXPECT_EQ(m_ctx.PlaybackPane(3)->pWnd, widget);
    EXPECT_EQ(m_ctx.PlaybackPane(3)->hWnd, WId(77));
    // Pane 74 and alarm pane 0 are the nearest valid ones to the bad indexes 75 and -1, so
    // clamping instead of refusing would show here.
    EXPECT_EQ(m_ctx.LivePane(74)->pWnd, nullptr);
    EXPECT_EQ(m_ctx.AlarmPane(0)->pWnd, nullptr);
}

TEST_F(PaneRecordsTest, FindLivePaneWantsLiveVideo)
{
    // Sits at a lower index than the live panes set up below, so a search that ignored nPlayType
    // would return it first.
    CPlayWndInfo* playbackLike = m_ctx.LivePane(2);
    playbackLike->nDevID = 4;
    playbackLike->nChannel = 1;
    playbackLike->nPlayType = 2;
    EXPECT_EQ(m_ctx.FindLivePane(4, 1), nullptr);

    CPlayWndInfo* live = m_ctx.LivePane(9);
    live->nDevID = 4;
    live->nChannel = 1;
    live->nPlayType = 1;
    CPlayWndInfo* later = m_ctx.LivePane(30);
    later->nDevID = 4;
    later->nChannel = 1;
    later->nPlayType = 1;
    // Panes 9 and 30 both match device 4, channel 1; the lower index wins.
    EXPECT_EQ(m_ctx.FindLivePane(4, 1), live);
    EXPECT_EQ(m_ctx.FindLivePane(4, 2), nullptr);
}

TEST_F(PaneRecordsTest, FindPlaybackPaneIgnoresIdleAndLive)
{
    // The type doubles as the pane index: pane 0 gets play type 0 and pane 1 gets type 1. Both
    // name the wanted device and channel, so only the type can rule them out.
    for (int type : {0, 1})
    {
        CPlayWndInfo* pane = m_ctx.PlaybackPane(type);
        pane->nDevID = 8;
        pane->nChannel = 3;
        pane->nPlayType = type;
    }
    EXPECT_EQ(m_ctx.FindPlaybackPane(8, 3), nullptr);
    CPlayWndInfo* local = m_ctx.PlaybackPane(5);
    local->nDevID = 8;
    local->nChannel = 3;
    // Type 3 is accepted, so the search must not insist on type 2.
    local->nPlayType = 3;
    EXPECT_EQ(m_ctx.FindPlaybackPane(8, 3), local);
    // Live panes are never searched.
    EXPECT_EQ(m_ctx.FindLivePane(8, 3), nullptr);
}

TEST(PlayWndInfoTest, ResetEmptiesButKeepsBindingAndOptions)
{
    CPlayWndInfo pane(12);
    auto* widget = reinterpret_cast<QWidget*>(quintptr(0x2000));
    CPlayWndInfo other(1);
    pane.Bind(widget, WId(5));
    pane.nPlaybackMode = 1;
    pane.nLinkParam = 9;
    pane.nPlayType = 2;
    pane.nSpeed = 4096;
    pane.nFunction = 2;
    pane.pLinked = &other;
    pane.bLinkFirst = true;
    pane.strName = QStringLiteral("cam");
    // SetRecordPeriods gets a bare pointer with no length, so the source must hold kDaySeconds
    // entries.
    const std::vector<qint32> day(CPlayWndInfo::kDaySeconds, 7);
    pane.SetRecordPeriods(day.data());

    pane.Reset();
    EXPECT_EQ(pane.pWnd, widget);
    EXPECT_EQ(pane.hWnd, WId(5));
    EXPECT_EQ(pane.nWndNo, 12);
    EXPECT_EQ(pane.nPlaybackMode, 1);
    EXPECT_EQ(pane.nLinkParam, 9);
    EXPECT_EQ(pane.nPlayType, 0);
    // Not every field goes back to zero: the speed returns to 1024 and nFunction to -1.
    EXPECT_EQ(pane.nSpeed, 1024);
    EXPECT_EQ(pane.nFunction, -1);
    EXPECT_EQ(pane.pLinked, nullptr);
    EXPECT_FALSE(pane.bLinkFirst);
    EXPECT_EQ(pane.pRecordDay, nullptr);
    EXPECT_TRUE(pane.strName.isEmpty());
}

TEST(PlayWndInfoTest, RecordPeriodsAllocateOnceAndOverwrite)
{
    CPlayWndInfo pane(0);
    std::vector<qint32> day(CPlayWndInfo::kDaySeconds, 1);
    pane.SetRecordPeriods(day.data());
    // Kept to show that the second call fills the same buffer, so a pointer to it stays valid
    // across updates.
    qint32* buffer = pane.pRecordDay;
    ASSERT_NE(buffer, nullptr);
    day.assign(CPlayWndInfo::kDaySeconds, 2);
    // The last entry differs from the others, so a copy that stopped one short would leave the old
    // 1 there and be noticed.
    day.back() = 3;
    pane.SetRecordPeriods(day.data());
    EXPECT_EQ(pane.pRecordDay, buffer);
    EXPECT_EQ(pane.pRecordDay[0], 2);
    EXPECT_EQ(pane.pRecordDay[CPlayWndInfo::kDaySeconds - 1], 3);
}

TEST(PlayWndInfoTest, CopyFromTakesContentNotBindingOrLinks)
{
    CPlayWndInfo source(1);
    source.nPlayStatus = 1;
    source.nPlayType = 1;
    source.nDevID = 6;
    source.nChannel = 2;
    source.nRealPlayType = 2;
    source.bRecording = true;
    source.strName = QStringLiteral("gate");
    // This and the next two are set away from their defaults, so the checks for 0, false and -1 on
    // the target prove they were not copied.
    source.nNeverFocus = 1;
    source.bSound = true;
    source.nFunction = 2;

    CPlayWndInfo target(4);
    auto* widget = reinterpret_cast<QWidget*>(quintptr(0x3000));
    target.Bind(widget, WId(3));
    target.CopyFrom(source);
    EXPECT_EQ(target.nDevID, 6);
    EXPECT_EQ(target.nChannel, 2);
    EXPECT_TRUE(target.bRecording);
    EXPECT_EQ(target.strName, QStringLiteral("gate"));
    EXPECT_EQ(target.nWndNo, 4);
    EXPECT_EQ(target.pWnd, widget);
    EXPECT_EQ(target.nNeverFocus, 0);
    EXPECT_FALSE(target.bSound);
    EXPECT_EQ(target.nFunction, -1);
    EXPECT_TRUE(target.SameSource(source));
    EXPECT_TRUE(target.Shows(6, 2));
    // Device and channel still agree; changing nRealPlayType from 2 to 1 alone makes the sources
    // differ.
    target.nRealPlayType = 1;
    EXPECT_FALSE(target.SameSource(source));
}

// On false the caller's string is left as it was, so a caller must look at the result and not at
// the text.
TEST(PlayWndInfoTest, DeviceNameOfAnUnknownDeviceLeavesTheText)
{
    CPlayWndInfo pane(0);
    pane.nDevID = 987654;
    QString name = QStringLiteral("unchanged");
    EXPECT_FALSE(pane.DeviceName(name));
    EXPECT_EQ(name, QStringLiteral("unchanged"));
}
