// The playback handle without the modules: the requests it posts, the pane records it keeps, the
// day time bar it paints and the clips it ends.
#include "CAppContext.h"
#include "CDecodeChannelPool.h"
#include "CDecodeSoftChannel.h"
#include "CPlayWndInfo.h"
#include "CPlaybackHandle.h"
#include "CPlaybackRegistry.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
// Checks the playback handle by collecting the messages it posts in a vector instead of sending
// them on, and comparing them with the pane records it changes. Those records belong to the
// CAppContext singleton and outlive a test, so the fixture resets them before and after each one.
// The bar tests need no fixture: they call a static painter with hand-made files and look at
// single seconds of the result. The clip tests extend the fixture with a pool of fake ports that
// write header-only files, and with a counter in place of the dialog.
class PlaybackHandle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The poster gets a reference; push_back keeps a copy, so a test can still read the
        // message after the call that posted it.
        handle.SetPoster([this](AppMessage& m) { posted.push_back(m); });
        for (int i = 0; i < CPlaybackHandle::kPaneCount; ++i)
            CAppContext::GetInstance()->PlaybackPane(i)->Reset();
    }
    void TearDown() override
    {
        for (int i = 0; i < CPlaybackHandle::kPaneCount; ++i)
            CAppContext::GetInstance()->PlaybackPane(i)->Reset();
        // A talk device left set would keep sound refused in whichever test runs next.
        CAppContext::GetInstance()->m_talkDevice = 0;
    }
    // Puts a pane into the state of a running remote playback without starting one: type 2 is what
    // StartPlaybackByFile sets, status 1 is playing and 2 paused. The play ID only has to be
    // non-zero and distinct, for example 902 for pane 2.
    CPlayWndInfo* RemotePane(int index)
    {
        CPlayWndInfo* pane = CAppContext::GetInstance()->PlaybackPane(index);
        pane->nPlayType = 2;
        pane->nPlayStatus = 1;
        pane->nPlayID = 900 + index;
        return pane;
    }
    // Returns the posted speed changes as pairs of direction (1 faster, 0 slower) and step number.
    // It empties the whole list, other message codes included, so each call sees only what was
    // posted since the last one.
    std::vector<std::pair<int, int>> SpeedSteps()
    {
        std::vector<std::pair<int, int>> out;
        for (const AppMessage& m : posted)
            if (m.nCode == MSG_PLAYBACK_SPEED)
                out.emplace_back(m.nParam3, m.nParam7);
        posted.clear();
        return out;
    }

    CPlaybackHandle handle;
    std::vector<AppMessage> posted;
};

// Builds a record from local times as whole epoch seconds; the fields not set here stay zero.
Record_File_Info File(const QDateTime& start, const QDateTime& end, int type)
{
    Record_File_Info f{};
    f.startTime = qint32(start.toSecsSinceEpoch());
    f.endTime = qint32(end.toSecsSinceEpoch());
    f.recordType = quint8(type);
    return f;
}
} // namespace

TEST_F(PlaybackHandle, SpeedStepsStopAtTheirLimitsAndWhilePaused)
{
    CPlayWndInfo* pane = RemotePane(1);
    // Four presses give three messages: 8192 is eight times 1024, which is three doublings, and
    // the fourth press changes nothing.
    for (int i = 0; i < 4; ++i)
        handle.PlayFast(1);
    EXPECT_EQ(SpeedSteps(), (std::vector<std::pair<int, int>>{{1, 1}, {1, 2}, {1, 3}}));
    EXPECT_EQ(pane->nSpeed, 8192);
    // Back to 1024, so that the slow steps are counted from there and not from the fast limit; 128
    // is an eighth of it.
    pane->nSpeed = 1024;
    for (int i = 0; i < 4; ++i)
        handle.PlaySlow(1);
    EXPECT_EQ(SpeedSteps(), (std::vector<std::pair<int, int>>{{0, 1}, {0, 2}, {0, 3}}));
    EXPECT_EQ(pane->nSpeed, 128);
    pane->nSpeed = 1024;
    pane->nPlayStatus = 2;
    handle.PlayFast(1);
    handle.PlaySlow(1);
    EXPECT_TRUE(SpeedSteps().empty()) << "a paused pane keeps its speed";
    EXPECT_EQ(pane->nSpeed, 1024);
}

TEST_F(PlaybackHandle, PauseOfARemotePaneFlipsItAndItsPartner)
{
    CPlayWndInfo* pane = RemotePane(2);
    CPlayWndInfo* partner = CAppContext::GetInstance()->PlaybackPane(5);
    pane->pLinked = partner;
    handle.PausePlayback(2);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].nCode, MSG_PAUSE_PLAYBACK);
    // In this message nDeviceId holds the new pause state, 1 for pause and 0 for resume, not a
    // device.
    EXPECT_EQ(posted[0].nDeviceId, 1);
    // The partner travels as its pane index, so one message serves both panes.
    EXPECT_EQ(posted[0].nParam4, 5);
    EXPECT_EQ(pane->nPlayStatus, 2);
    EXPECT_EQ(partner->nPlayStatus, 2);
    handle.PausePlayback(2);
    EXPECT_EQ(posted.back().nDeviceId, 0);
    EXPECT_EQ(pane->nPlayStatus, 1);
    // The record outlives the test, so the link is undone by hand.
    pane->pLinked = nullptr;
}

TEST_F(PlaybackHandle, SoundStaysOffDuringVoiceTalk)
{
    CPlayWndInfo* pane = RemotePane(0);
    CAppContext::GetInstance()->m_talkDevice = 5;
    EXPECT_FALSE(handle.EnableSound(0, true));
    EXPECT_FALSE(pane->bSound);
    // Only switching on is refused; switching off still succeeds during a talk.
    EXPECT_TRUE(handle.EnableSound(0, false));
}

// A file that runs over midnight is painted on each day only for the part that lies in it.
TEST(PlaybackTimeBar, FilesAreCutToTheDayShown)
{
    const QDate day(2024, 3, 9);
    // Midnight is taken in local time, as the file times are, so the offsets into the bar do not
    // depend on the zone's distance from UTC.
    const qint64 dayStart = day.startOfDay().toSecsSinceEpoch();
    const qint64 nextStart = day.addDays(1).startOfDay().toSecsSinceEpoch();
    // Relative to dayStart, the first file covers 82800 to 90000 and must be cut at 86400, the
    // second covers 3600 to 3610, and the third lies wholly at negative offsets.
    const Record_File_Info files[] = {
        File(QDateTime(day, QTime(23, 0)), QDateTime(day.addDays(1), QTime(1, 0)), 4),
        File(QDateTime(day, QTime(1, 0)), QDateTime(day, QTime(1, 0, 10)), 1),
        File(QDateTime(day.addDays(-2), QTime(1, 0)), QDateTime(day.addDays(-2), QTime(2, 0)), 2),
    };
    // One element for each second of the day; 0 means nothing is recorded there.
    std::vector<qint32> bar(CPlaybackHandle::kDaySeconds, 0);
    CPlaybackHandle::OnQueryRecordResult(bar.data(), 3, files, dayStart);
    const qint32 blue = qint32(CPlaybackHandle::RecordColor(4));
    const qint32 red = qint32(CPlaybackHandle::RecordColor(1));
    EXPECT_EQ(bar[82799], 0);
    EXPECT_EQ(bar[82800], blue);
    EXPECT_EQ(bar[86398], blue);
    EXPECT_EQ(bar[86399], blue) << "a file that runs past midnight covers the day's last second";
    EXPECT_EQ(bar[3600], red);
    EXPECT_EQ(bar[3609], red);
    EXPECT_EQ(bar[3610], 0);
    EXPECT_EQ(std::count(bar.begin(), bar.end(), qint32(CPlaybackHandle::RecordColor(2))), 0)
        << "a file of another day paints nothing";

    std::vector<qint32> next(CPlaybackHandle::kDaySeconds, 0);
    // The count of 1 passes only the file over midnight. Seen from the next day it runs from -3600
    // to 3600, so painting has to begin at 0 and not at a negative index.
    CPlaybackHandle::OnQueryRecordResult(next.data(), 1, files, nextStart);
    EXPECT_EQ(next[0], blue) << "the next day shows the file's first hour after midnight";
    EXPECT_EQ(next[3599], blue);
    EXPECT_EQ(next[3600], 0);
    EXPECT_EQ(next[82800], 0) << "not the hours it had on the day before";
}

// Only the five record types have a colour; a file that ends before midnight leaves the last
// second grey.
TEST(PlaybackTimeBar, UnknownTypesPaintNothingAndTheEndIsExclusive)
{
    const QDate day(2024, 3, 9);
    const qint64 dayStart = day.startOfDay().toSecsSinceEpoch();
    // Type 5 is the first value past the coloured ones and 200 lies far beyond. The last file runs
    // from 86340 to 86399, and its end second stays unpainted.
    const Record_File_Info files[] = {
        File(QDateTime(day, QTime(2, 0)), QDateTime(day, QTime(3, 0)), 5),
        File(QDateTime(day, QTime(4, 0)), QDateTime(day, QTime(5, 0)), 200),
        File(QDateTime(day, QTime(23, 59, 0)), QDateTime(day, QTime(23, 59, 59)), 3),
    };
    std::vector<qint32> bar(CPlaybackHandle::kDaySeconds, 0);
    CPlaybackHandle::OnQueryRecordResult(bar.data(), 3, files, dayStart);
    EXPECT_EQ(CPlaybackHandle::RecordColor(5), 0u);
    EXPECT_EQ(CPlaybackHandle::RecordColor(-1), 0u);
    // The first 23 hours hold both files of unknown type, so each of these 82800 seconds must
    // still be 0.
    EXPECT_EQ(std::count(bar.begin(), bar.begin() + 23 * 3600, 0), 23 * 3600);
    EXPECT_EQ(bar[86340], qint32(CPlaybackHandle::RecordColor(3)));
    EXPECT_EQ(bar[86398], qint32(CPlaybackHandle::RecordColor(3)));
    EXPECT_EQ(bar[86399], 0);
}

TEST_F(PlaybackHandle, RefusedStartEmptiesThePaneAndForgetsTheRequest)
{
    Series_Play_Info_t info;
    info.deviceId = 5;
    info.paneIndex = 3;
    info.files.resize(1);
    info.files[0].fileSize = 4096;
    // The request id is made by the call and returned; it is also the key of the stored play info.
    const int id = handle.StartPlaybackByFile(info);
    ASSERT_NE(id, 0);
    ASSERT_FALSE(posted.empty());
    // A copy, because further posts may make the vector grow and would leave a reference dangling.
    const AppMessage start = posted.back();
    EXPECT_EQ(start.nCode, MSG_START_PLAYBACK);
    EXPECT_EQ(start.nParam1, id);
    CPlayWndInfo* pane = CAppContext::GetInstance()->PlaybackPane(3);
    EXPECT_EQ(pane->nPlayType, 2);
    EXPECT_EQ(pane->nFileSize, 4096);
    // The answer is the request with a result filled in; a negative one makes OnResponse clear the
    // pane and drop the stored info.
    AppMessage answer = start;
    answer.nResult = -1;
    handle.OnResponse(start, answer);
    EXPECT_EQ(pane->nPlayType, 0);
    Series_Play_Info_t gone;
    EXPECT_FALSE(CPlaybackRegistry::GetInstance()->FindSeriesPlayInfo(id, gone));
    EXPECT_FALSE(handle.StopPlayback(id, true, -1, 0, false)) << "a stale request posts nothing";
}

namespace
{
// A playback pane's port whose clips hold what the test says: a clip file begins with a header
// alone, and the bytes the port tells grow by each picture written after it, as the play library's.
class ClipPort : public CDecodeSoftChannel
{
public:
    using CDecodeSoftChannel::CDecodeSoftChannel;
    bool StartDataRecord(const char* path, int) override
    {
        // The file is closed when this object goes out of scope, so the header is on disk and no
        // open handle stands in the way of removing the clip.
        QFile file(QString::fromUtf8(path));
        m_recording =
            file.open(QIODevice::WriteOnly) && file.write(QByteArray(kHeaderBytes, '\0')) == kHeaderBytes;
        m_asked = false;
        return m_recording;
    }
    // Tells whether a recording was running and ends it, so a second stop returns false.
    bool StopDataRecord() override { return std::exchange(m_recording, false); }
    // The header at the first question after the start; the pictures have come by any later one.
    qint64 GetDataRecordBytes() override
    {
        // With 3 pictures the first answer is 66 and later ones 66 + 3 * 4096 = 12354; with none
        // each answer is 66, so the count never grows.
        return kHeaderBytes + (std::exchange(m_asked, true) ? qint64(pictures) * 4096 : 0);
    }

    int pictures = 0;

private:
    static constexpr int kHeaderBytes = 66;
    bool m_recording = false;
    bool m_asked = false;
};

class ToldUi : public IPlaybackUi
{
public:
    void TellClipHeldNoPicture() override { ++told; }
    int told = 0;
};

struct ClipCase
{
    // Becomes the suffix of the test name, where gtest takes only letters, digits and underscores,
    // and each name once.
    const char* name;
    int pictures;
    bool byPaneStop; // the clip ends with the pane, not with its button
};

class PlaybackClip : public PlaybackHandle, public ::testing::WithParamInterface<ClipCase>
{
protected:
    void SetUp() override
    {
        PlaybackHandle::SetUp();
        // An earlier pool would still hold other channels; it has to go before the new one is
        // filled with ClipPorts.
        CDecodeChannelPool::ReleaseInstance();
        ASSERT_TRUE(CDecodeChannelPool::GetInstance()->CreateChannels(
            CDecodeChannelPool::kMaxChannels, [](int port) { return new ClipPort(port); }));
        handle.SetPlaybackDlg(&ui);
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override
    {
        // The dialog is a member of this derived fixture and is destroyed before the handle in the
        // base, so the handle must let go of it first.
        handle.SetPlaybackDlg(nullptr);
        CDecodeChannelPool::ReleaseInstance();
        PlaybackHandle::TearDown();
    }
    ToldUi ui;
    QTemporaryDir dir;
};
} // namespace

// A clip keeps what it holds; one that ended without a picture is only a header: it leaves no file,
// and the operator is told why, whether the clip ended with its button or with its pane.
TEST_P(PlaybackClip, ClipWithoutPictureLeavesNoFileAndIsTold)
{
    const ClipCase c = GetParam();
    CPlayWndInfo* pane = CAppContext::GetInstance()->PlaybackPane(2);
    pane->nPlayType = 3;
    pane->nPlayStatus = 1;
    // The cast holds because the factory in SetUp makes nothing but ClipPorts; pane 2 plays on
    // port kPortBase + 2.
    auto* port =
        static_cast<ClipPort*>(CDecodeChannelPool::GetInstance()->GetChannel(CPlaybackHandle::kPortBase + 2));
    port->pictures = c.pictures;
    const QString path = dir.filePath(QStringLiteral("clip.h264"));
    ASSERT_TRUE(handle.ClipRecord(2, path, 0, true));
    EXPECT_TRUE(port->IsClipRecording());
    // Neither way of ending passes the path, so the file to remove has to be the one named at the
    // start.
    if (c.byPaneStop)
        handle.StopPane(2);
    else
        EXPECT_TRUE(handle.ClipRecord(2, QString(), 0, false));
    EXPECT_FALSE(port->IsClipRecording());
    EXPECT_EQ(QFileInfo::exists(path), c.pictures > 0);
    EXPECT_EQ(ui.told, c.pictures > 0 ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Ends, PlaybackClip,
                         ::testing::Values(ClipCase{"Pictures", 3, false}, ClipCase{"None", 0, false},
                                           ClipCase{"NoneWithThePane", 0, true}),
                         [](const ::testing::TestParamInfo<ClipCase>& info) { return info.param.name; });
