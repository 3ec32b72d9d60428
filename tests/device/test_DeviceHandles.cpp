/*
 * Checks how the device side answers: the configuration handle, the alarm handle, the runner that
 * cycles channels through panes, and the handler that decides which panes a plan may use. No
 * device takes part. The configuration tests collect posted requests and feed answers back by
 * hand, while the alarm tests read what arrives in the user-interface queue of the application
 * context. Plan tests mostly pass a chosen time to the runner step by step; the stop test runs its
 * real thread against fake panes. Queue, settings, store and live panes are shared state, so tests
 * empty or reset what they rely on.
 */
#include "CAlarmHandle.h"
#include "CAppContext.h"
#include "CConfigureHandle.h"
#include "CPlayWndInfo.h"
#include "CProcessMonitorProject.h"
#include "CProjectCommandHandler.h"
#include "DeviceTestEnv.h"
#include "IMonitorProjectHandler.h"
#include "MonitorSchemeItems.h"
#include "tests/common/RestWakes.h"

#include <QCoreApplication>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>

namespace
{
// Empties the user-interface queue of the application context and returns what it held.
std::vector<AppMessage> TakeUiQueue()
{
    std::vector<AppMessage> out;
    AppMessage m;
    // A result of 0 means a message was taken into m; the first other result ends the loop.
    while (CAppContext::GetInstance()->TakeFirstMessage(m) == 0)
        out.push_back(m);
    return out;
}

// Fixture for the configuration handle. Its poster replaces sending, so a test sees each request
// as data and decides itself what the device answers and when.
class HandleTest : public DeviceEnvTest
{
protected:
    void SetUp() override
    {
        DeviceEnvTest::SetUp();
        // Throws away whatever the base set-up or an earlier test left in the queue.
        TakeUiQueue();
        // The poster stores a copy of each message, so a request stays readable after the handle
        // has finished with its own.
        handle.SetPoster([this](AppMessage& m) { posted.push_back(m); });
    }
    CConfigureHandle handle;
    // Requests in the order they were posted; tests address them by index, so an extra or missing
    // request shifts the later ones.
    std::vector<AppMessage> posted;
};
} // namespace

// A write sends its names with the request and leaves the store as it is until the device answers:
// one the device takes reaches the store and every tree; one it refuses changes nothing (whether
// the store held names before or not) and is told.
TEST_F(HandleTest, ChannelNamesReachTheStoreOnlyOnceTheDeviceTookThem)
{
    RZ_CHANNELNAME_CFG old{};
    std::strcpy(old.entries[0].name, "Old");
    // Device 5 starts with a stored name, while device 6, used further down, has none. That covers
    // both starting states for a refused write.
    store->SetChannelConfig(5, &old);
    RZ_CHANNELNAME_CFG edited{};
    std::strcpy(edited.entries[0].name, "New");
    int refreshed = 0;
    std::vector<std::pair<long, int>> told;
    QObject::connect(&handle, &CConfigureHandle::sig_RefreshChannelName, [&](long) { ++refreshed; });
    QObject::connect(&handle, &CConfigureHandle::sig_SetChannelResult,
                     [&](long device, int result) { told.emplace_back(device, result); });
    // Plays the device. It turns a copy of the numbered request into a response with the given
    // result and hands both to the handle, as the pair belongs together. An index that was not
    // posted throws through at().
    const auto answer = [&](size_t request, int result)
    {
        AppMessage response = posted.at(request);
        response.nKind = MSG_KIND_RESPONSE;
        response.nResult = result;
        // The response carries no block id, so the handle cannot get the names from it and has to
        // go by the request.
        response.nParam5 = 0;
        handle.OnResponse(posted.at(request), response);
    };
    // Reads the first stored name of a device; a result other than 0 from the store is shown as
    // "none", which keeps a missing entry distinct from an empty name.
    const auto storedName = [&](long device)
    {
        RZ_CHANNELNAME_CFG now{};
        return store->GetChannelConfig(device, &now) == 0 ? std::string(now.entries[0].name)
                                                          : std::string("none");
    };

    handle.SetChannelName(5, edited);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].nCode, MSG_SET_CHANNEL_NAME);
    // The request carries the names; the store still holds the device's.
    ConfigBlock sent = ConfigBlockStore::GetInstance()->Take(posted[0].nParam5);
    // The lines below dereference the block, so a missing one must end the test here.
    ASSERT_TRUE(sent);
    // The size is settled before the cast, since reading the structure from a shorter block would
    // run past its end.
    ASSERT_EQ(sent->size(), qsizetype(sizeof edited));
    EXPECT_STREQ(reinterpret_cast<const RZ_CHANNELNAME_CFG*>(sent->constData())->entries[0].name, "New");
    EXPECT_EQ(storedName(5), "Old");
    // The refusal must leave the store and the trees alone and emit exactly one result, the pair
    // {5, -1}.
    answer(0, -1);
    EXPECT_EQ(storedName(5), "Old");
    EXPECT_EQ(refreshed, 0);
    EXPECT_EQ(told, (std::vector<std::pair<long, int>>{{5, -1}}));

    // A write that succeeds stores the new names and has them shown.
    handle.SetChannelName(5, edited);
    EXPECT_EQ(storedName(5), "Old");
    answer(1, 0);
    EXPECT_EQ(storedName(5), "New");
    EXPECT_EQ(refreshed, 1);
    // A success is not reported through the result signal: the single entry is still the refusal
    // from before.
    EXPECT_EQ(told.size(), 1u);

    // With no names stored before, a refused write leaves none.
    ASSERT_EQ(storedName(6), "none");
    handle.SetChannelName(6, edited);
    answer(2, -1);
    EXPECT_EQ(storedName(6), "none");
    EXPECT_EQ(told.back(), std::make_pair(6L, -1));
    EXPECT_EQ(posted.size(), 3u);
    // Takes the blocks of the second and third request by their ids as well; the first was taken
    // above to check its contents.
    ConfigBlockStore::GetInstance()->Take(posted[1].nParam5);
    ConfigBlockStore::GetInstance()->Take(posted[2].nParam5);
}

// One answer of the device and what must follow from it: code, result and param2 go into the
// messages, signal and screenDiv are the expected outcome.
struct AnswerCase
{
    int code;
    int result;
    int param2;
    int signal;    // 0 none, 1 true, 2 false (bool signals), 3 refresh only
    int screenDiv; // expected map value, 0: not written
};

// Runs the answer table on the configuration fixture, with a fresh handle for each row.
class HandleAnswers : public HandleTest, public ::testing::WithParamInterface<AnswerCase>
{
};

TEST_P(HandleAnswers, AnswerBecomesTheRightSignal)
{
    const AnswerCase& c = GetParam();
    std::vector<bool> flags;
    int refreshes = 0;
    // Both bool signals feed the same list, so an answer that raised the two of them would leave
    // two entries and fail the comparison below.
    QObject::connect(&handle, &CConfigureHandle::updateDigiChTourCfg, [&](bool ok) { flags.push_back(ok); });
    QObject::connect(&handle, &CConfigureHandle::digiChTourSeted, [&](bool ok) { flags.push_back(ok); });
    QObject::connect(&handle, &CConfigureHandle::refreshDecodeScreenDiv, [&](ulong) { ++refreshes; });
    // Without this, a value written by an earlier row for device 9 could pass for one written now.
    store->ScreenDivMap().remove(9);
    AppMessage request;
    request.nCode = c.code;
    request.nDeviceId = 9;
    // Copying the request gives the answer the same code and device; the fields set below are what
    // differs.
    AppMessage answer = request;
    answer.nKind = MSG_KIND_RESPONSE;
    answer.nResult = c.result;
    answer.nParam2 = c.param2;
    handle.OnResponse(request, answer);
    // The expected list has exactly one element: {true} for signal 1 and {false} for signal 2. For
    // 0 and 3 no bool signal may come.
    if (c.signal == 1 || c.signal == 2)
        EXPECT_EQ(flags, std::vector<bool>{c.signal == 1});
    else
        EXPECT_TRUE(flags.empty());
    EXPECT_EQ(refreshes, c.signal == 3 ? 1 : 0);
    // A missing key reads as 0, which is how the table writes "not written".
    EXPECT_EQ(store->ScreenDivMap().value(9, 0), c.screenDiv);
}

// For example, {270, 1, 2, 3, 4} is code 270 with result 1 and param2 2: one refresh, and the map
// holds 4 for device 9. With param2 0 the map holds 1. With result -1 the refresh still comes but
// the map stays unwritten. For code 268 a result of 0 gives false, so 0 does not count as success
// there.
INSTANTIATE_TEST_SUITE_P(Answers, HandleAnswers,
                         ::testing::Values(AnswerCase{267, 1, 0, 1, 0}, AnswerCase{267, -1, 0, 2, 0},
                                           AnswerCase{268, 1, 0, 1, 0}, AnswerCase{268, 0, 0, 2, 0},
                                           AnswerCase{270, 1, 2, 3, 4}, AnswerCase{270, 1, 0, 3, 1},
                                           AnswerCase{270, -1, 2, 3, 0}, AnswerCase{269, 1, 0, 3, 1}));

TEST_F(HandleTest, BlocksTravelByIdAndLoginAsksForDecoderConfig)
{
    auto block = std::make_shared<QByteArray>(678660, '\0');
    // The message has no room for a buffer of this size, so the request carries an id for it in
    // nParam5; the 3 passed here arrives in nParam7.
    handle.GetDigiChTourCfg(9, 3, block);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].nCode, MSG_GET_DIGICH_TOUR);
    EXPECT_EQ(posted[0].nParam7, 3);
    // This compares shared pointers, so the id must lead back to the very same buffer and not to
    // an equal copy.
    EXPECT_EQ(ConfigBlockStore::GetInstance()->Take(int(posted[0].nParam5)), block);

    int logined = 0;
    // Counts signals for device 5 alone; a signal naming another device would leave the count at
    // 0.
    QObject::connect(&handle, &CConfigureHandle::sig_deviceLogined, [&](long d) { logined += d == 5; });
    handle.OnDeviceLogined(5);
    // Looks at the last request, because the tour request from above is still first in the list.
    EXPECT_EQ(posted.back().nCode, MSG_GET_DECODER_CFG);
    EXPECT_EQ(posted.back().nDeviceId, 5);
    EXPECT_EQ(logined, 1);
}

// ---- alarm handle -------------------------------------------------------------------------

namespace
{
// Builds an alarm notification whose status is 1 when the alarm begins and 0 when it ends. The
// time is fixed so that a test can recognise it in the notice.
AppMessage Alarm(int device, int channel, int type, int status)
{
    AppMessage m;
    m.nCode = UI_DEVICE_ALARM;
    m.nKind = MSG_KIND_NOTIFY;
    m.nDeviceId = device;
    m.nParam1 = channel;
    m.nParam2 = type;
    m.nParam3 = status;
    m.nParam7 = 1700000000;
    return m;
}
} // namespace

// One alarm with the number of link records and notices it must leave in the queue. The name
// becomes part of the test's name.
struct AlarmLinkCase
{
    const char* name;
    int device;
    int type;
    int status;
    bool acceptAll;
    int links;   // UI_ALARM_LINK records
    int notices; // UI_LOG_INFO records
};

// Gives each row the shared device environment, in which device 5 has a linkage for alarm type 1
// and device 99 is unknown.
class AlarmLink : public DeviceEnvTest, public ::testing::WithParamInterface<AlarmLinkCase>
{
};

TEST_P(AlarmLink, LinkageAndNotices)
{
    const AlarmLinkCase& c = GetParam();
    // The counts below must come from this one alarm, so older records go first.
    TakeUiQueue();
    store->Settings().Alarm.AcceptAll = c.acceptAll;
    CAlarmHandle alarms;
    // With the thread stopped, ProcessAlarm does its work in the test's own thread, and its
    // records are in the queue when the call returns.
    alarms.StopThread(-1); // driven by hand below
    alarms.ProcessAlarm(Alarm(c.device, 0, c.type, c.status));
    int links = 0, notices = 0;
    for (const AppMessage& m : TakeUiQueue())
    {
        if (m.nCode == UI_ALARM_LINK)
        {
            ++links;
            EXPECT_EQ(m.nParam3, c.status);
            AlarmDetail detail;
            // The link record carries an id in nParam1 under which the alarm's detail is fetched.
            // The checks below read the detail, so a failed fetch ends the test.
            ASSERT_EQ(CAppContext::GetInstance()->TakeAlarmDetail(m.nParam1, detail), 0);
            EXPECT_EQ(detail.nDevId, c.device);
            EXPECT_NE(detail.pLinkRecord, nullptr);
        }
        else if (m.nCode == UI_LOG_INFO)
        {
            ++notices;
            EXPECT_EQ(m.nParam2, c.type);
            // For both statuses in the table this comes to 1, since 1 | 0 and 1 | 1 are equal; an
            // end is told just like a beginning in this field.
            EXPECT_EQ(m.nParam8, 1 | c.status);
            // The notice keeps the time of the alarm itself, not the time at which it was handled.
            EXPECT_EQ(m.nParam7, 1700000000);
        }
    }
    EXPECT_EQ(links, c.links);
    EXPECT_EQ(notices, c.notices);
}

// Type 4 is told at its beginning and its end without linkage. Type 1 is linked and gives a link
// record both times, but a notice at its beginning only. Type 2 is silent unless AcceptAll is on,
// and then tells its beginning alone. An unknown device gives nothing, even with AcceptAll.
INSTANTIATE_TEST_SUITE_P(Alarms, AlarmLink,
                         ::testing::Values(AlarmLinkCase{"disk_full_begins", 5, 4, 1, false, 0, 1},
                                           AlarmLinkCase{"disk_full_ends", 5, 4, 0, false, 0, 1},
                                           AlarmLinkCase{"linked_motion_begins", 5, 1, 1, false, 1, 1},
                                           AlarmLinkCase{"linked_motion_ends", 5, 1, 0, false, 1, 0},
                                           AlarmLinkCase{"unlinked_quiet", 5, 2, 1, false, 0, 0},
                                           AlarmLinkCase{"unlinked_accept_all", 5, 2, 1, true, 0, 1},
                                           AlarmLinkCase{"unlinked_accept_all_end", 5, 2, 0, true, 0, 0},
                                           AlarmLinkCase{"unknown_device", 99, 1, 1, true, 0, 0}),
                         [](const ::testing::TestParamInfo<AlarmLinkCase>& info)
                         { return std::string(info.param.name); });

// The alarm thread sleeps until an alarm is pushed, which wakes it.
TEST_F(DeviceEnvTest, AlarmHandleThreadHandlesPushedAlarmsAndDropsTheRestOnStop)
{
    TakeUiQueue();
    {
        // The inner block destroys the handle before the last check of the queue, so a record
        // written as late as its destruction would still be seen.
        CAlarmHandle alarms;
        for (const RestVerdict& v :
             WatchAtRest({{"alarm thread", [&] { return alarms.Wakes(); }}}, kShortRestWatchMs))
            EXPECT_LE(v.timedWakes, v.allowed) << v.name << " woke with nothing to do";
        // Taken before the push, so the wake that the push causes falls between the two readings.
        const WakeCount::Counts before = alarms.Wakes();
        alarms.PushAlarm(Alarm(5, 0, 4, 1));
        QDeadlineTimer deadline(5000);
        std::vector<AppMessage> got;
        // The alarm is handled in another thread, so the queue is polled every half millisecond
        // for up to five seconds; the first batch that is not empty ends the wait.
        while (got.empty() && !deadline.hasExpired())
        {
            got = TakeUiQueue();
            QThread::usleep(500);
        }
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].nCode, UI_LOG_INFO);
        // Arrival alone could come from a timed look at the queue; the counts show that the push
        // itself woke the thread.
        EXPECT_TRUE(WokenByCall(before, alarms.Wakes()));
        EXPECT_TRUE(alarms.StopThread(5000));
        alarms.PushAlarm(Alarm(5, 0, 4, 1)); // after the stop: dropped
        EXPECT_EQ(alarms.QueuedCount(), 0u);
    }
    EXPECT_TRUE(TakeUiQueue().empty());
}

// ---- monitoring-plan runner ----------------------------------------------------------------

namespace
{
// Stands in for the panes the runner drives. It has four panes, keeps what was opened in each and
// logs calls as text, so a test can compare both the calls and their order.
class FakePanes : public IMonitorProjectHandler
{
public:
    // A device of 0 means that nothing has been opened in the pane.
    struct Pane
    {
        bool busy = false;
        int device = 0;
        int channel = 0;
    };

    // The plan runner calls the handler from its own thread while a test reads what it did: one lock
    // guards the panes and the log, and a test waits on the opening of a pane rather than polling it.
    void SetBusy(int pane)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_panes[pane].busy = true;
    }
    int Device(int pane) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_panes[pane].device;
    }
    std::vector<std::string> Log() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_log;
    }
    // The condition is tested before the first sleep, so a pane that opened earlier returns true
    // at once. False means the pane was still empty when the bound ran out. The pane must be 0 to
    // 3, as it indexes the array directly.
    bool WaitForDevice(int pane, std::chrono::milliseconds bound)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_opened.wait_for(lock, bound, [&] { return m_panes[pane].device != 0; });
    }

    bool IsPaneBusy(int pane) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The bound is tested first, so pane 4 and above count as busy without touching the array.
        return pane >= 4 || m_panes[pane].busy;
    }
    void CloseWindows(int count) override { append("closeAll " + std::to_string(count)); }
    // Returns "device:channel", such as "101:0", or an empty string for a pane that shows nothing
    // or lies past the array.
    QString GetWindowChannelKey(int pane) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (pane >= 4 || m_panes[pane].device == 0)
            return QString();
        return QStringLiteral("%1:%2").arg(m_panes[pane].device).arg(m_panes[pane].channel);
    }
    int OpenChannel(const XMLChannel& c, int pane) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_panes[pane].device = c.m_devId;
            m_panes[pane].channel = c.m_channelNo;
            m_log.push_back("open " + std::to_string(pane) + " " + std::to_string(c.m_devId));
        }
        // Notified after the lock is released, so the woken test does not at once block on it.
        m_opened.notify_all();
        return 0;
    }
    // Logs the call and leaves the pane as it is, so Device() still gives the old channel
    // afterwards.
    void CloseIfOther(int device, int channel, int pane) override
    {
        append("close " + std::to_string(pane) + " " + std::to_string(device) + ":" +
               std::to_string(channel));
    }

private:
    // Takes the lock itself, and std::mutex is not recursive, so a method that already holds it
    // must write to the log directly, as OpenChannel does.
    void append(std::string line)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_log.push_back(std::move(line));
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_opened;
    Pane m_panes[4];
    std::vector<std::string> m_log;
};

// Counts lines that match in full; "open 1 201" does not match a longer line that starts the same
// way.
long Count(const std::vector<std::string>& log, const char* line)
{
    return std::count(log.begin(), log.end(), line);
}

// Window 0 alternates between two channels in a cycle of 5 + 10 = 15 seconds; window 1 has a
// single channel and so nothing to change to. The first two arguments of AddChannel are device and
// channel, the fourth is the dwell time.
std::unique_ptr<XMLTask> TwoWindowTask()
{
    auto task = std::make_unique<XMLTask>(1, "Tour", 2);
    task->CreateWindows(2);
    task->GetWindow(0)->AddChannel(101, 0, 1, 5, -1);  // A: 5 s
    task->GetWindow(0)->AddChannel(102, 0, 1, 10, -1); // B: 10 s
    task->GetWindow(1)->AddChannel(201, 1, 1, 7, -1);
    return task;
}
} // namespace

TEST(MonitorPlan, PanesCycleThroughTheirChannelsByDwellTime)
{
    FakePanes panes;
    CProcessMonitorProject runner(&panes);
    auto task = TwoWindowTask();
    // The second argument asks for the windows to be closed first, which shows up as "closeAll 2",
    // the count being that of the task's windows.
    runner.SetProject(*task, true);
    const qint64 t0 = 1700000000;
    std::vector<int> pane0;
    // Each step covers one second of plan time without waiting for it, so pane0[s] is what pane 0
    // shows at second s.
    for (int s = 0; s <= 16; ++s)
    {
        runner.Step(t0 + s);
        pane0.push_back(panes.Device(0));
    }
    EXPECT_EQ(panes.Log().front(), "closeAll 2");
    // A at 0 s, B from 5 s, A again from 15 s.
    EXPECT_EQ(pane0[0], 101);
    EXPECT_EQ(pane0[4], 101);
    // Both sides of each change are checked: 0 + 5 puts B at second 5 with A still there at 4, and
    // 5 + 10 brings A back at second 15 with B still there at 14.
    EXPECT_EQ(pane0[5], 102);
    EXPECT_EQ(pane0[14], 102);
    EXPECT_EQ(pane0[15], 101);
    // The single-channel window opened once and keeps its channel.
    EXPECT_EQ(Count(panes.Log(), "open 1 201"), 1);
}

TEST(MonitorPlan, BusyPaneIsLeftAloneAndNoCloseWithoutCloseFirst)
{
    FakePanes panes;
    panes.SetBusy(0);
    CProcessMonitorProject runner(&panes);
    auto task = TwoWindowTask();
    runner.SetProject(*task, false);
    runner.Step(1700000000);
    // Comparing the whole log shows both points at once: nothing was opened in busy pane 0, and no
    // "closeAll" came.
    EXPECT_EQ(panes.Log(), (std::vector<std::string>{"open 1 201"}));
}

TEST(MonitorPlan, StopClosesThePlanPanesAndDropsTheTask)
{
    FakePanes panes;
    CProcessMonitorProject runner(&panes);
    auto task = TwoWindowTask();
    runner.SetProject(*task, false);
    runner.Start();
    // A step serves the panes in ascending order, so once pane 1 is open, pane 0 has had its turn
    // too.
    ASSERT_TRUE(panes.WaitForDevice(1, std::chrono::seconds(5)));
    runner.Stop();
    EXPECT_FALSE(runner.HasProject());
    const std::vector<std::string> log = panes.Log();
    EXPECT_EQ(Count(log, "close 0 101:0"), 1);
    // Stopping goes through every channel of a window and not just the one on show: 102 would come
    // up only after five seconds, yet its close is logged.
    EXPECT_EQ(Count(log, "close 0 102:0"), 1);
    EXPECT_EQ(Count(log, "close 1 201:1"), 1);
    // A new project after a restart starts over.
    runner.SetProject(*task, true);
    // The thread is stopped, so the step is made by hand again; the new opening shows that nothing
    // of the old run counts as already shown.
    runner.Step(1700000100);
    EXPECT_EQ(panes.Log().back(), "open 1 201");
}

// A pane's state and whether the plan must keep off it. Going by the rows, purpose 1 is live view,
// 2 alarm video and 3 the plan itself.
struct PaneCase
{
    const char* name;
    int playStatus;
    int purpose;
    bool busy;
};

class PlanPanes : public ::testing::TestWithParam<PaneCase>
{
};

TEST_P(PlanPanes, OnlyIdleAndPlanPanesBelongToThePlan)
{
    CProjectCommandHandler handler;
    std::vector<std::pair<int, int>> closed;
    std::vector<bool> reused;
    // The test asks about panes and closes them but opens nothing, so it supplies the closing
    // operation alone and records its arguments.
    handler.SetLiveOperations(nullptr,
                              [&](int pane, int flag, bool forReuse)
                              {
                                  closed.emplace_back(pane, flag);
                                  reused.push_back(forReuse);
                              });
    // This pane belongs to the application context and outlives the test, which is why its state
    // is put back at the end.
    CPlayWndInfo* pane = CAppContext::GetInstance()->LivePane(3);
    ASSERT_NE(pane, nullptr);
    pane->nPlayStatus = GetParam().playStatus;
    pane->nOpenType = GetParam().purpose;
    pane->nDevID = 5;
    pane->nChannel = 2;
    EXPECT_EQ(handler.IsPaneBusy(3), GetParam().busy);
    EXPECT_TRUE(handler.IsPaneBusy(75)); // no such pane
    EXPECT_EQ(handler.GetWindowChannelKey(3), QStringLiteral("5:2"));
    EXPECT_TRUE(handler.GetWindowChannelKey(-1).isEmpty());
    // The pane shows this channel for another purpose: it stays open.
    handler.CloseIfOther(5, 2, 3);
    // A playing pane stays open when its purpose is not the plan's, as in "live_view" and
    // "alarm_video". The idle pane and the plan's own pane are closed.
    const bool keeps = GetParam().playStatus == 1 && GetParam().purpose != 3;
    EXPECT_EQ(closed.empty(), keeps);
    // Expects one false for each close that happened, which is an empty list when the pane was
    // kept.
    EXPECT_EQ(reused, std::vector<bool>(closed.size(), false)) << "the tour's end closes its own panes";
    // A tour that starts takes its panes from whatever they show: a recording that ends is told.
    closed.clear();
    reused.clear();
    handler.CloseWindows(2);
    // A count of 2 means panes 0 and 1, each closed with flag 1; pane 3 lies beyond the count and
    // is not touched, whatever it shows.
    EXPECT_EQ(closed, (std::vector<std::pair<int, int>>{{0, 1}, {1, 1}}));
    EXPECT_EQ(reused, (std::vector<bool>{true, true}));
    // Puts the shared pane back to idle so that later tests do not find it busy.
    pane->nPlayStatus = 0;
    pane->nOpenType = 0;
}

INSTANTIATE_TEST_SUITE_P(Panes, PlanPanes,
                         ::testing::Values(PaneCase{"idle", 0, 0, false}, PaneCase{"plan", 1, 3, false},
                                           PaneCase{"live_view", 1, 1, true},
                                           PaneCase{"alarm_video", 1, 2, true}),
                         [](const ::testing::TestParamInfo<PaneCase>& info)
                         { return std::string(info.param.name); });

int main(int argc, char** argv)
{
    // The application object has to exist before the tests use Qt's threads and signals, and it
    // lives until the last of them has run.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
