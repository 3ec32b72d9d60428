/*
 * Checks the hub that passes messages between the user interface and the five device modules, each
 * running in its own thread. A test builds the hub from factories that make recording modules,
 * posts commands, and waits until records reach a module or the user-interface callback. Requests
 * go from the hub to the module picked by their code, and the answer comes back through the hub
 * with the request's number. Further tests cover sleeping at rest, order under load, shutdown, a
 * thread that will not end, and the context that owns the hub. As the work happens in other
 * threads, results are waited for before they are read.
 */
#include "BusTestUtil.h"
#include "app/CAppContext.h"
#include "core/LeftThreads.h"
#include "device/bus/CLogicMdl.h"
#include "tests/common/RestWakes.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>

namespace
{
// Collects what the hub hands to the user interface.
struct UiSink
{
    QMutex mutex;
    std::vector<ModuleMessage> got;

    // A plain function with the sink passed as user pointer. It copies the record, so the sink
    // does not depend on how long the hub keeps its own, and it locks because the test reads the
    // list from another thread.
    static int Callback(ModuleMessage* msg, void* user)
    {
        auto* self = static_cast<UiSink*>(user);
        QMutexLocker lock(&self->mutex);
        self->got.push_back(*msg);
        return 0;
    }
    size_t Size()
    {
        QMutexLocker lock(&mutex);
        return got.size();
    }
    // Returns a copy made under the lock, so a test can loop over it while further records may
    // still come in.
    std::vector<ModuleMessage> Copy()
    {
        QMutexLocker lock(&mutex);
        return got;
    }
};

// Pointers to the modules that a hub has made. The hub deletes the modules, so these are valid
// only as long as it lives.
struct Modules
{
    CRecordingMdl* realPlay = nullptr;
    CRecordingMdl* login = nullptr;
    CRecordingMdl* configure = nullptr;
    CRecordingMdl* devTalk = nullptr;
    CRecordingMdl* playBack = nullptr;
};

// Each factory notes its module in m and returns it to the hub. The modules exist once the hub's
// constructor has returned. The factories hold m by reference, so m is declared before the hub in
// each test.
CLogicMdl::ModuleFactories RecordingFactories(Modules& m)
{
    CLogicMdl::ModuleFactories f;
    f.realPlay = [&m](CProcessBase* hub) { return m.realPlay = new CRecordingMdl(hub); };
    f.login = [&m](CProcessBase* hub) { return m.login = new CRecordingMdl(hub); };
    f.configure = [&m](CProcessBase* hub) { return m.configure = new CRecordingMdl(hub); };
    f.devTalk = [&m](CProcessBase* hub) { return m.devTalk = new CRecordingMdl(hub); };
    f.playBack = [&m](CProcessBase* hub) { return m.playBack = new CRecordingMdl(hub); };
    return f;
}
} // namespace

// A message code and the module it must be routed to.
struct RouteCase
{
    int code;
    int module;
};

class HubRouting : public ::testing::TestWithParam<RouteCase>
{
};

TEST_P(HubRouting, CodeRangePicksTheModule)
{
    EXPECT_EQ(CLogicMdl::ModuleForCode(GetParam().code), GetParam().module);
}

// The rows sit on the edges of the ranges: 152 and 199 are live view, 202 and 249 login, 252 and
// 349 configure, 352 and 399 talk, 402 and 499 playback. Codes between or outside them, such as
// 200, 500 and the negative one, stay with the hub itself.
INSTANTIATE_TEST_SUITE_P(Ranges, HubRouting,
                         ::testing::Values(RouteCase{151, MODULE_LOGIC}, RouteCase{152, MODULE_REALPLAY},
                                           RouteCase{199, MODULE_REALPLAY}, RouteCase{200, MODULE_LOGIC},
                                           RouteCase{202, MODULE_LOGIN}, RouteCase{249, MODULE_LOGIN},
                                           RouteCase{250, MODULE_LOGIC}, RouteCase{252, MODULE_CONFIGURE},
                                           RouteCase{349, MODULE_CONFIGURE}, RouteCase{350, MODULE_LOGIC},
                                           RouteCase{352, MODULE_DEVTALK}, RouteCase{399, MODULE_DEVTALK},
                                           RouteCase{402, MODULE_PLAYBACK}, RouteCase{499, MODULE_PLAYBACK},
                                           RouteCase{500, MODULE_LOGIC}, RouteCase{101, MODULE_LOGIC},
                                           RouteCase{-5, MODULE_LOGIC}));

TEST(Hub, UiRequestsReachTheirModuleAndAnswersTheCallback)
{
    Modules m;
    UiSink ui;
    CLogicMdl hub(RecordingFactories(m));
    hub.SetUiCallback(&UiSink::Callback, &ui);

    // One code for each module, in the order in which the modules are listed below.
    const int codes[] = {161, 202, 264, 352, 403};
    int seq = 0;
    for (int code : codes)
    {
        // The recording module returns the last argument as its result, so code 161 must come back
        // with 1161, and an answer mixed up with another's would show.
        AppMessage req = MakeMsg(code, MSG_KIND_REQUEST, 3, code + 1000);
        req.nSeq = ++seq;
        hub.PostCommand(req);
    }
    ASSERT_TRUE(WaitFor([&] { return ui.Size() == 5; }));
    for (CRecordingMdl* module : {m.realPlay, m.login, m.configure, m.devTalk, m.playBack})
    {
        // Guards the access to element 0 and shows that no module received a request meant for
        // another.
        ASSERT_EQ(module->Received().size(), 1u);
        EXPECT_EQ(module->Received()[0].nSrcModule, MODULE_UI);
    }
    EXPECT_EQ(m.configure->Received()[0].msg.nCode, 264);
    EXPECT_EQ(m.configure->Received()[0].nDstModule, MODULE_CONFIGURE);
    for (const ModuleMessage& r : ui.Copy())
    {
        EXPECT_EQ(r.nDstModule, MODULE_UI);
        EXPECT_EQ(r.msg.nKind, MSG_KIND_RESPONSE);
        EXPECT_EQ(r.msg.nResult, r.msg.nCode + 1000);
        // The modules answer from different threads, so the order of the answers is open. The
        // position of the code gives the expected number: 264 is at index 2 and must carry 3.
        const int index = int(std::find(std::begin(codes), std::end(codes), r.msg.nCode) - std::begin(codes));
        EXPECT_EQ(r.msg.nSeq, index + 1) << "the answer carries the number of its request";
    }
}

// The hub and its modules have no duty of their own: at rest each sleeps until a record comes, and a
// record posted to them is taken because the post woke them, not at a next look.
TEST(Hub, ThreadsSleepAtRestAndWakeForARecord)
{
    Modules m;
    UiSink ui;
    CLogicMdl hub(RecordingFactories(m));
    hub.SetUiCallback(&UiSink::Callback, &ui);
    const std::vector<std::pair<std::string, CProcessBase*>> threads{
        {"hub", &hub},       {"live", m.realPlay},    {"login", m.login}, {"configure", m.configure},
        {"talk", m.devTalk}, {"playback", m.playBack}};
    std::vector<RestWorker> workers;
    // The pointer is copied into the lambda by name, since the lambda is kept and called after
    // this round of the loop is over.
    for (const auto& [name, thread] : threads)
        workers.push_back({name, [thread = thread] { return thread->Wakes(); }});
    for (const RestVerdict& v : WatchAtRest(workers, kShortRestWatchMs))
        EXPECT_LE(v.timedWakes, v.allowed) << v.name << " woke with nothing to do";

    // Read before the posts and kept in the order of threads, so that index i means the same
    // thread in both lists.
    std::vector<WakeCount::Counts> before;
    for (const auto& [name, thread] : threads)
        before.push_back(thread->Wakes());
    const std::vector<CRecordingMdl*> modules{m.realPlay, m.login, m.configure, m.devTalk, m.playBack};
    for (int code : {170, 203, 300, 370, 450}) // one notification for each module
        hub.PostCommand(MakeMsg(code, MSG_KIND_NOTIFY));
    // A module has been woken for certain once its record has arrived, so the counts are compared
    // after this wait.
    ASSERT_TRUE(WaitFor(
        [&]
        {
            return std::all_of(modules.begin(), modules.end(),
                               [](CRecordingMdl* module) { return !module->Received().empty(); });
        }));
    // This includes the hub at index 0, which the posts themselves must have woken.
    for (size_t i = 0; i < threads.size(); ++i)
        EXPECT_TRUE(WokenByCall(before[i], threads[i].second->Wakes())) << threads[i].first;
}

TEST(Hub, DeviceGoneBecomesOne172AndOne354)
{
    Modules m;
    CLogicMdl hub(RecordingFactories(m));
    // The 99 here and the 5 in nParam7 are set so that the zeros expected below prove the hub
    // builds fresh notifications, with nothing but the device id carried over.
    AppMessage gone = MakeMsg(MSG_DEVICE_GONE, MSG_KIND_NOTIFY, 12, 99);
    gone.nParam7 = 5;
    hub.PostCommand(gone);
    ASSERT_TRUE(
        WaitFor([&] { return m.realPlay->Received().size() == 1 && m.devTalk->Received().size() == 1; }));
    const ModuleMessage live = m.realPlay->Received()[0];
    const ModuleMessage talk = m.devTalk->Received()[0];
    EXPECT_EQ(live.msg.nCode, MSG_REALPLAY_DEVICE_GONE);
    EXPECT_EQ(talk.msg.nCode, MSG_TALK_DEVICE_GONE);
    for (const ModuleMessage& r : {live, talk})
    {
        EXPECT_EQ(r.msg.nKind, MSG_KIND_NOTIFY);
        EXPECT_EQ(r.msg.nDeviceId, 12);
        EXPECT_EQ(r.msg.nParam1, 0);
        EXPECT_EQ(r.msg.nParam7, 0);
        // The hub is named as the source, because it made these two records itself instead of
        // passing on the one it got.
        EXPECT_EQ(r.nSrcModule, MODULE_LOGIC);
    }
    EXPECT_EQ(live.nDstModule, MODULE_REALPLAY);
    EXPECT_EQ(talk.nDstModule, MODULE_DEVTALK);
    // Nothing else moves: a further probe through the login module arrives after both.
    hub.PostCommand(MakeMsg(MSG_QUEUE_LOGIN, MSG_KIND_NOTIFY, 1));
    ASSERT_TRUE(WaitFor([&] { return m.login->Received().size() == 1; }));
    EXPECT_EQ(m.realPlay->Received().size(), 1u);
    EXPECT_EQ(m.devTalk->Received().size(), 1u);
}

TEST(Hub, RequestOutsideEveryRangeGetsNoAnswer)
{
    Modules m;
    UiSink ui;
    CLogicMdl hub(RecordingFactories(m));
    hub.SetUiCallback(&UiSink::Callback, &ui);
    // Both codes lie on an edge that belongs to no module, so they stay with the hub, which must
    // not answer them.
    hub.PostCommand(MakeMsg(350, MSG_KIND_REQUEST));
    hub.PostCommand(MakeMsg(500, MSG_KIND_REQUEST));
    // A request to a module behind them proves the two were handled first.
    hub.PostCommand(MakeMsg(202, MSG_KIND_REQUEST, 1, 0));
    ASSERT_TRUE(WaitFor([&] { return ui.Size() == 1; }));
    EXPECT_EQ(ui.Copy()[0].msg.nCode, 202);
    // The login module is left out of the list, as it received the closing request 202.
    for (CRecordingMdl* module : {m.realPlay, m.configure, m.devTalk, m.playBack})
        EXPECT_TRUE(module->Received().empty());
}

TEST(Hub, RecordForTheUiBeforeRegistrationIsLost)
{
    Modules m;
    UiSink ui;
    CLogicMdl hub(RecordingFactories(m));
    // No callback is registered yet, so the answer to this request has nowhere to go.
    hub.PostCommand(MakeMsg(202, MSG_KIND_REQUEST, 1, 0));
    ASSERT_TRUE(WaitFor([&] { return m.login->Received().size() == 1 && hub.QueuedCount() == 0; }));
    // The answer has passed the hub once the login module's queue and the hub's are empty.
    ASSERT_TRUE(WaitFor([&] { return m.login->QueuedCount() == 0 && hub.QueuedCount() == 0; }));
    hub.SetUiCallback(&UiSink::Callback, &ui);
    hub.PostCommand(MakeMsg(203, MSG_KIND_REQUEST, 2, 0));
    ASSERT_TRUE(WaitFor([&] { return ui.Size() >= 1; }));
    // Had the first answer been kept for later, there would be two records, or the one here would
    // carry 202.
    EXPECT_EQ(ui.Size(), 1u);
    EXPECT_EQ(ui.Copy()[0].msg.nCode, 203);
}

TEST(Hub, ModuleToModuleRequestsAreMatchedInTheSendersOwnMap)
{
    Modules m;
    UiSink ui;
    CLogicMdl hub(RecordingFactories(m));
    hub.SetUiCallback(&UiSink::Callback, &ui);
    // The user interface and the configure module both use sequence number 1.
    AppMessage fromUi = MakeMsg(202, MSG_KIND_REQUEST, 4, 10);
    // Gives the request the same number that the configure module's own counter will hand out
    // first, so the two can be told apart by sender alone.
    fromUi.nSeq = 1;
    hub.PostCommand(fromUi);
    // Same code, device and number as the request above; the parameter 20 instead of 10 is what
    // tells the two answers apart.
    ModuleMessage fromModule(MakeMsg(202, MSG_KIND_REQUEST, 4, 20), MODULE_CONFIGURE, MODULE_LOGIN);
    m.configure->SendMessage(fromModule);
    // SendMessage writes the number into the record it was given, which shows that the clash
    // really happens.
    EXPECT_EQ(fromModule.msg.nSeq, 1);
    ASSERT_TRUE(WaitFor([&] { return ui.Size() == 1 && m.configure->Answered().size() == 1; }));
    EXPECT_EQ(ui.Copy()[0].msg.nResult, 10);
    // The answer is the last record the configure module received; with a map shared by both
    // senders, the 10 and the 20 could change places.
    EXPECT_EQ(m.configure->Received().back().msg.nResult, 20);
}

TEST(Hub, ConcurrentPostersGetEveryAnswerInTheirOwnOrder)
{
    Modules m;
    UiSink ui;
    CLogicMdl hub(RecordingFactories(m));
    hub.SetUiCallback(&UiSink::Callback, &ui);
    // Six threads with 300 requests each make 1800 answers to wait for.
    constexpr int kThreads = 6;
    constexpr int kPerThread = 300;
    // One code for each thread. Two of them, 202 and 206, go to the login module, so that module
    // also has to keep two posters apart.
    const int codes[] = {161, 202, 264, 352, 403, 206};
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
    {
        posters.emplace_back(
            [&, t]
            {
                for (int i = 0; i < kPerThread; ++i)
                {
                    // The thread's index travels as the device id and the running number comes
                    // back as the result, so each answer says who posted it and in which place.
                    AppMessage req = MakeMsg(codes[t], MSG_KIND_REQUEST, t, i);
                    // Makes the numbers unique over all threads: thread 2 starts at 2 * 300 + 0 +
                    // 1 = 601 and ends at 900.
                    req.nSeq = t * kPerThread + i + 1;
                    hub.PostCommand(req);
                }
            });
    }
    for (auto& p : posters)
        p.join();
    ASSERT_TRUE(WaitFor([&] { return ui.Size() == size_t(kThreads * kPerThread); }, 20000));
    // The place expected next for each poster. Answers of different posters may mix freely; just
    // the order within one poster is checked.
    std::vector<int> next(kThreads, 0);
    for (const ModuleMessage& r : ui.Copy())
    {
        const int t = r.msg.nDeviceId;
        ASSERT_EQ(r.msg.nCode, codes[t]);
        ASSERT_EQ(r.msg.nResult, next[t]) << "answers of one poster arrived out of order";
        ASSERT_EQ(r.msg.nSeq, t * kPerThread + next[t] + 1);
        ++next[t];
    }
}

namespace
{
// Notes the order of destruction and whether any bus thread still ran at that moment.
struct Shutdown
{
    QMutex mutex;
    std::vector<int> order;
    // Holds the modules, which enter themselves, and the hub, which the test adds. An entry
    // becomes null when its module is destroyed.
    std::vector<CProcessBase*> all;
    bool sawRunning = false;
};

// A module that does no work of its own and reports its destruction to the shared record.
class CTracedMdl : public CProcessBase
{
public:
    CTracedMdl(CProcessBase* hub, int id, Shutdown& s) : CProcessBase(hub, false), m_id(id), m_s(s)
    {
        QMutexLocker lock(&m_s.mutex);
        m_s.all.push_back(this);
    }
    // Looks at all bus threads that still exist, its own and the hub's included, before noting its
    // id. One thread found running at any of these moments is enough to set the flag.
    ~CTracedMdl() override
    {
        QMutexLocker lock(&m_s.mutex);
        for (CProcessBase* p : m_s.all)
            if (p && p->isRunning())
                m_s.sawRunning = true;
        m_s.order.push_back(m_id);
        // Clears its own entry, because the destructors that follow would otherwise call isRunning
        // on a deleted object.
        for (auto& p : m_s.all)
            if (p == this)
                p = nullptr;
    }

private:
    int m_id;
    Shutdown& m_s;
};
} // namespace

TEST(Hub, DeletionStopsEveryThreadFirstAndDeletesLoginLast)
{
    Shutdown s;
    CLogicMdl::ModuleFactories f;
    f.realPlay = [&](CProcessBase* hub) { return new CTracedMdl(hub, MODULE_REALPLAY, s); };
    f.login = [&](CProcessBase* hub) { return new CTracedMdl(hub, MODULE_LOGIN, s); };
    f.configure = [&](CProcessBase* hub) { return new CTracedMdl(hub, MODULE_CONFIGURE, s); };
    f.devTalk = [&](CProcessBase* hub) { return new CTracedMdl(hub, MODULE_DEVTALK, s); };
    f.playBack = [&](CProcessBase* hub) { return new CTracedMdl(hub, MODULE_PLAYBACK, s); };
    auto hub = std::make_unique<CLogicMdl>(f);
    // The hub does not enter itself as the modules do, so it is added here to have its thread
    // checked too.
    s.all.push_back(hub.get());
    // Fills the queues just before the deletion, so that stopping may meet threads with work still
    // waiting.
    for (int i = 0; i < 50; ++i)
        hub->PostCommand(MakeMsg(203, MSG_KIND_NOTIFY, i));
    // The hub's destructor stops the threads and deletes the modules before this returns, so the
    // record can be read right after it.
    hub.reset();
    EXPECT_FALSE(s.sawRunning);
    EXPECT_EQ(s.order, (std::vector<int>{MODULE_REALPLAY, MODULE_CONFIGURE, MODULE_DEVTALK, MODULE_PLAYBACK,
                                         MODULE_LOGIN}));
}

namespace
{
// A module whose thread is held in a call that does not return (a plugin's, say) until released.
class CHeldMdl : public CProcessBase
{
public:
    explicit CHeldMdl(CProcessBase* hub) : CProcessBase(hub, false) {}
    // Reports that the thread is inside the call and then blocks it. Waiting on a condition means
    // that a release given beforehand lets it straight through, and a wake without a release does
    // not.
    int HandleNotify(const ModuleMessage&) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_held = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_released; });
        return 0;
    }
    // True once the thread has entered the call; it stays true after the release.
    bool Held()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_held;
    }
    // Lets the held call return. The flag is not set back, so later notifications pass without a
    // stop.
    void Release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_released = false;
};
} // namespace

// A module thread that does not end within the stop's bound is left alive, and noted as left, so
// that the process's end tears down nothing it may still reach.
TEST(Hub, AModuleThreadLeftAliveIsNotedAsLeft)
{
    Modules m;
    CLogicMdl::ModuleFactories f = RecordingFactories(m);
    CHeldMdl* held = nullptr;
    // Replaces the configure factory alone; the other modules remain recording ones that stop in
    // the normal way.
    f.configure = [&held](CProcessBase* hub) { return held = new CHeldMdl(hub); };
    auto hub = std::make_unique<CLogicMdl>(f);
    hub->PostCommand(MakeMsg(264, MSG_KIND_NOTIFY, 1));
    // The thread must be inside the call before the hub goes, or it could end in time and nothing
    // would be left over.
    ASSERT_TRUE(WaitFor([&] { return held->Held(); }, 20000));
    // The counter covers the whole process, so the test compares the difference and not the total.
    const int noted = LeftThreads::Noted();
    hub.reset();
    EXPECT_EQ(LeftThreads::Noted() - noted, 1);
    // The hub is gone but has not deleted this module, so the pointer is still good and its thread
    // still runs.
    EXPECT_TRUE(held->isRunning());
    held->Release();
    // A QThread must not be destroyed while it runs, so the end of the thread is awaited before
    // the module is deleted.
    EXPECT_TRUE(held->wait(QDeadlineTimer(20000)));
    // The hub gave the module up when it left it alive, so the test has to delete it.
    delete held;
}

TEST(Hub, AbsentModuleAnswersMinusOne)
{
    UiSink ui;
    // Empty factories leave the hub without modules. Code 161 belongs to live view, so the hub
    // finds the target missing and answers in its place.
    CLogicMdl hub(CLogicMdl::ModuleFactories{});
    hub.SetUiCallback(&UiSink::Callback, &ui);
    AppMessage req = MakeMsg(161, MSG_KIND_REQUEST);
    req.nSeq = 3;
    hub.PostCommand(req);
    ASSERT_TRUE(WaitFor([&] { return ui.Size() == 1; }));
    EXPECT_EQ(ui.Copy()[0].msg.nResult, -1);
    // The answer must still carry the request's number, or the sender could not match the failure
    // to what it asked.
    EXPECT_EQ(ui.Copy()[0].msg.nSeq, 3);
}

// The main window's teardown destroys the hub before the message thread stops: a handler still
// running there and posting finds no hub, instead of starting every module thread again. A new main
// window of the same process reopens it.
TEST(Hub, ContextMakesNoHubAgainOnceItsTeardownDestroyedIt)
{
    // Declared before the context, so the directory is removed after the context that uses it is
    // gone.
    QTemporaryDir appDir;
    ASSERT_TRUE(appDir.isValid());
    CAppContext context(appDir.path());
    ASSERT_NE(context.LogicModel(), nullptr);
    EXPECT_TRUE(context.PostToHub(MakeMsg(203, MSG_KIND_NOTIFY)));
    context.DestroyLogicModel();
    // A refused post is told by the return value; it must neither reach a hub nor make one.
    EXPECT_FALSE(context.PostToHub(MakeMsg(203, MSG_KIND_NOTIFY)));
    // Asking for the hub directly gives null as well, so callers have to be ready for that after
    // the teardown.
    EXPECT_EQ(context.LogicModel(), nullptr);
    // Lifts the block that the destruction set; the post that follows is accepted again.
    context.ReopenLogicModel();
    EXPECT_TRUE(context.PostToHub(MakeMsg(203, MSG_KIND_NOTIFY)));
    EXPECT_NE(context.LogicModel(), nullptr);
    // Takes the second hub down by an explicit call, as the first was, before the context itself
    // is destroyed.
    context.DestroyLogicModel();
}
