// When each device that waits for its login is tried next. Every device keeps its own rhythm in
// time (at once, one and two seconds later, then every five seconds, slower the longer it stays
// silent, at most a minute apart), and two global bounds on attempts a second share the time out: a
// fast one for devices that dropped this run and for devices queued only minutes ago, a slow one for
// devices silent for long. The slow bound grows with the devices that wait, so that every one of them
// is still tried every minute or two however large the site, and costs little at a small one.
// Devices that dropped go before devices that never answered. A device taken out for its attempt
// waits no more until that attempt has ended: one login of a device at a time, however long it hangs.
// Plain data: the caller holds the lock and passes the time (milliseconds of a monotonic clock), so
// tests drive it without waiting.
#pragma once

#include <QtGlobal>

#include <limits>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

// The figures of the login pacing, in one place.
struct LoginPacing
{
    // Most logins at once; 0: as many as the threads the system has room for allow
    // (LoginPool::ThreadsMost). A login that waits on an unreachable address (a connect that times
    // out after seconds) holds one worker; the others go on. The pool holds what the due work needs,
    // attempts a second times how long a login takes (LoginPool), and this bound only caps it: a site
    // whose logins all wait seconds to fail needs the slow bound's most times those seconds, and with
    // fewer workers each device waits longer for its turn. Threads take small stacks, are made as the
    // work needs them, and end when more live than the work needs or after a while with nothing to
    // do, so a site at rest whose logins fail at once keeps one or two.
    int workers = 0;
    // Logins at once kept for devices that dropped lately and for those asked for at once: the
    // others never hold the whole pool, so that a drop does not wait for a worker behind devices
    // silent for long. A quarter of the pool at most.
    int droppedRoom = 64;
    // Logins at once are the work's need times this share in percent: room for logins that take
    // longer than the mean and for a bound that a burst lets through at once.
    int poolRoomPercent = 125;
    // Attempts a second for devices that dropped and for devices queued less than freshForMs ago: a
    // site of 30,000 that all fail at once is gone through in 50 s. What a failed attempt costs is
    // bench_reconnect's to say (bench/README.md).
    // The burst is what one wake of the workers may start at once (a wake every 100 ms at most).
    int fastPerSecond = 600;
    int fastBurst = 60;
    // Attempts a second for devices silent for long: enough for every waiting device once per
    // slowRoundMs (3,000 devices: 60 a second, each tried every 50 s, inside the minute its own rhythm
    // asks for), never less than slowPerSecond, never more than slowMostPerSecond (30,000 devices: a
    // round of 110 s, inside two minutes with room for a login's own time and its timer slack). The
    // pool follows what the bound lets through however long a login waits, so the bound is what
    // the logins go at, and what a site that never answers costs at rest. Started a burst per wake (a
    // quarter of a second's worth, at least slowBurst), never one wake per attempt.
    int slowPerSecond = 10;
    qint64 slowRoundMs = 50000;
    int slowMostPerSecond = 272;
    int slowBurst = 40;
    // A worker that has just ended a login goes on with the next device up to this long ahead of the
    // slow bound (see TakeDue): logins that fail together end together, in numbers the bound
    // builds up again only over a while (the first minutes leave the pool's logins bunched). Each
    // that has to wait is called by the scheduler, two wakes more; a longer lead costs less at rest
    // (bench_reconnect, bench/README.md).
    qint64 slowAheadMs = 1000;
    // A login of a device silent for long (the slow bound's) lets the kernel end the login's timed
    // waits up to this much late (the thread's timer slack), so that the waits of logins that time
    // out about together end in one wake of the core instead of one each. Every login waits on a
    // thread of its own, and at a large site that never answers hundreds a second end on their
    // time-outs: what the slack saves is bench_thread_wakes' (bench/README.md). A login that answers is
    // not held back: only what waits on time may wait longer, here a second at most on a wait of
    // seconds. Logins of devices that dropped lately or were queued lately keep the thread's own
    // slack. 0: no change.
    qint64 silentTimerSlackMs = 1000;
    // A device never online this run stays on the fast bound this long after it was queued, a device
    // that dropped this long after it dropped.
    qint64 freshForMs = 150000;
    qint64 droppedFastForMs = 600000;
    // A worker with nothing to do this long ends, unless the pool holds no more than the due work
    // needs.
    qint64 workerIdleMs = 30000;
    // A stop waits this long for logins that hang in a plugin; they are left to end on their own.
    qint64 stopWaitMs = 3000;
};

class LoginSchedule
{
public:
    static constexpr qint64 kNever = std::numeric_limits<qint64>::max();
    // The rhythm of one device: the gap after its first and after its second attempt, the steady gap
    // for its first minute, then a gap that doubles each time its silence doubles, up to the longest.
    // The longest leaves room within a minute for the wait until the bound lets the attempt through
    // and for the login itself, so that a device that answers is online within the minute.
    static constexpr qint64 kFirstGapsMs = 1000;
    static constexpr qint64 kSteadyGapMs = 5000;
    static constexpr qint64 kSteadyForMs = 60000;
    static constexpr qint64 kLongestGapMs = 50000;

    // The order devices are taken in when several are due: dropped first.
    enum Lane
    {
        LANE_DROPPED = 0,      // online this run and dropped, lately
        LANE_FRESH = 1,        // never online this run, queued lately
        LANE_DROPPED_LONG = 2, // dropped, silent for long
        LANE_SILENT = 3,       // never online this run, silent for long
        LANE_COUNT = 4,
    };

    struct Entry
    {
        int deviceId = 0;
        bool dropped = false;
        bool asked = false; // asked for at once (what its login uses changed): ahead of the others once
        qint64 sinceMs = 0; // when it began to wait
        int attempts = 0;   // attempts made since
        qint64 dueMs = 0;
        quint64 ticket = 0; // queue order among devices due at the same time
        int lane = LANE_FRESH;
    };

    explicit LoginSchedule(const LoginPacing& pacing = LoginPacing());

    // Queues a device to be tried at once; false when it waits already. One `asked` for goes ahead
    // of every other device for its next attempt, as a drop does.
    bool Add(int deviceId, bool dropped, qint64 nowMs, bool asked = false);
    // Takes a waiting device out; false when it did not wait.
    bool Remove(int deviceId, Entry* entry = nullptr);
    bool Contains(int deviceId) const { return m_entries.count(deviceId) > 0; }
    bool Find(int deviceId, Entry* entry) const;
    size_t Size() const { return m_entries.size(); }

    // Takes the device to try now: the first due one by lane, then due time, within its bound.
    // false when none is due or the bounds are spent. A worker that has just ended a login goes on
    // (`goingOn`) with a device of the slow bound up to the pacing's slowAheadMs ahead of it: logins
    // that fail together end together, more at once than the bound has built up since, and each
    // would otherwise wait to be called, a wake more per attempt. The bound holds over time. Only the
    // lanes below `lanes` are looked at. A device taken waits no more: it is put back (Failed) once its
    // attempt has ended, so that no device is ever tried twice at once.
    bool TakeDue(qint64 nowMs, Entry& entry, bool goingOn = false, int lanes = LANE_COUNT);
    // Takes the next device by lane and due time, whether due or not and beyond the bounds (a turn
    // asked for by hand).
    bool TakeNext(qint64 nowMs, Entry& entry);
    // Puts a device whose attempt failed back, due its next gap after the attempt began (and not
    // before it ended): a login that takes seconds to fail does not stretch the rhythm. Returns when
    // it is due, kNever when it was queued afresh meanwhile.
    qint64 Failed(Entry entry, qint64 startedMs, qint64 endedMs);
    // Due devices of the first lane, those that dropped lately, that its bound lets through now.
    int DroppedDue(qint64 nowMs);
    // Devices for the scheduler to hand out now, counted up to the bursts: the due devices of the
    // fast bound as far as it lets them through, those of the slow bound only once a burst of them
    // has built up (what NextWakeMs waits for). TakeDue hands out single ones within the bounds.
    int Available(qint64 nowMs);
    // Attempts a second the schedule hands out at most while its devices wait as they do now: each
    // bound's rate, or one a second per waiting device when fewer wait.
    double DemandPerSecond() const;
    // The slow bound's attempts a second with the devices waiting now.
    int SlowPerSecond() const { return m_slow.perSecond; }
    // When the next device can be taken, kNever with none waiting. Devices of the slow bound are
    // taken a burst at a time: while more are due than its bound lets through, the time is when
    // a burst has built up.
    qint64 NextWakeMs(qint64 nowMs);

    // The gap after an attempt: attempts made so far, time waited when it ended.
    static qint64 GapAfter(int attempts, qint64 waitedMs);
    // Waiting devices in the order TakeNext hands them out.
    std::vector<Entry> Waiting() const;
    const LoginPacing& Pacing() const { return m_pacing; }

private:
    struct Key
    {
        qint64 dueMs;
        quint64 ticket;
        int deviceId;
        bool operator<(const Key& o) const
        {
            return dueMs != o.dueMs     ? dueMs < o.dueMs
                   : ticket != o.ticket ? ticket < o.ticket
                                        : deviceId < o.deviceId;
        }
    };
    // Milli-tokens, refilled by time up to the burst.
    struct Bucket
    {
        int perSecond = 1;
        int burst = 1;
        // Tokens it keeps at most, bursts' worth: a wake that comes late loses none of the rate.
        int bursts = 1;
        qint64 milli = 0;
        qint64 atMs = 0;
        void Refill(qint64 nowMs);
        bool Has(int tokens) const { return milli >= qint64(tokens) * 1000; }
        // Whether a token can be taken up to `ahead` tokens before it has built up.
        bool HasAhead(int ahead) const { return milli + qint64(ahead) * 1000 >= 1000; }
        // When the bucket holds `tokens`.
        qint64 TimeFor(int tokens, qint64 nowMs) const;
    };

    int LaneOf(const Entry& e, qint64 nowMs) const;
    // Tokens a worker going on may take ahead of the slow bound.
    int AheadOf(const Bucket& slow) const
    {
        return int(qint64(slow.perSecond) * m_pacing.slowAheadMs / 1000);
    }
    Bucket& BucketOf(int lane) { return lane < LANE_DROPPED_LONG ? m_fast : m_slow; }
    void Insert(Entry& e);
    void Erase(const Entry& e);
    // Sets the slow bound by the devices that wait.
    void FitSlowBound();
    // Moves devices whose lane ran out by time (fresh, dropped lately) to their long lane.
    void Age(qint64 nowMs);
    bool TakeFrom(int lane, Entry& entry);
    // Due devices of `count` lanes from `lanes`, counted up to `upTo`.
    static int CountDue(const std::set<Key>* lanes, int count, qint64 nowMs, int upTo);

    LoginPacing m_pacing;
    std::unordered_map<int, Entry> m_entries;
    std::set<Key> m_lanes[LANE_COUNT];
    // Nodes of devices taken out, kept for the next ones put in (at most kSpareNodes each).
    using KeyNode = std::set<Key>::node_type;
    using EntryNode = std::unordered_map<int, Entry>::node_type;
    static constexpr size_t kSpareNodes = 1024;
    std::vector<KeyNode> m_spareKeys;
    std::vector<EntryNode> m_spareEntries;
    quint64 m_nextTicket = 0;
    Bucket m_fast;
    Bucket m_slow;
};

// When each running login began, with its middle one at hand: the pool reads it at every look of
// the scheduler and after every login, with thousands of logins running when each waits seconds on
// an address that does not answer. Kept as an array in begin order (logins begin in time order, so
// a begin lands at the end); an end only marks its slot, and the slots of ended logins go at once
// from the front and otherwise when they are as many as the running ones, so that neither a begin
// nor an end moves the array. The middle is followed from one change to the next.
class RunningLogins
{
public:
    using Handle = std::pair<qint64, quint64>; // when it began, and a number that tells equal times apart

    Handle Begin(qint64 startMs);
    void End(const Handle& login);
    size_t Size() const { return m_running; }
    bool Empty() const { return m_running == 0; }
    // When the middle one began (by begin time, the one at index size / 2); only while some run.
    qint64 MiddleStartMs() const { return m_slots[m_middle].login.first; }

private:
    struct Slot
    {
        Handle login;
        bool running;
    };
    // Moves the middle to the running slot after (or before) it.
    void Forward();
    void Back();
    // Keeps the middle at the running slot of rank size / 2.
    void Fit();
    void Compact();

    std::vector<Slot> m_slots; // in begin order
    size_t m_running = 0;
    size_t m_middle = 0;     // slot of the middle running login
    size_t m_middleRank = 0; // running logins before it
    size_t m_ended = 0;      // the slots before it are of logins that ended
    quint64 m_next = 0;
};

// What the system leaves for more threads of the process, read when the login module starts; -1
// where nothing bounds it or it could not be read.
struct LoginThreadRoom
{
    qint64 threads = -1;     // threads the system, the user's limit and the control group still allow
    qint64 mappings = -1;    // memory mappings the process may still make (two a thread's stack)
    qint64 memoryBytes = -1; // memory available
    // Reads it from the system.
    static LoginThreadRoom Now();
};

// How many logins run at once: the attempts a second the schedule hands out times how long a login
// takes. The time is learnt from the logins that ended (a running mean) and, while the first ones
// still run, from how long the running ones have been at it, so a site whose every login waits
// seconds reaches its pool within seconds. Plain data, like the schedule.
class LoginPool
{
public:
    // What a login thread costs: its stack as far as a login touches it, the system's own stack and
    // record of the thread, with room.
    static constexpr qint64 kThreadBytes = 64 * 1024;
    // The pool when nothing of the system's room is known, and the fewest it is bounded to.
    static constexpr int kUnknownRoomMost = 1024;
    static constexpr int kFewestMost = 16;

    // `most` bounds the logins at once when the pacing does not (its workers 0); 0: kUnknownRoomMost.
    explicit LoginPool(const LoginPacing& pacing = LoginPacing(), int most = 0);

    // The most threads the pool may hold with this room: a quarter of the threads and of the
    // mappings left, and what a sixteenth of the memory available pays for, so that a site whose
    // logins all hang leaves the rest of the program and of the system the room they need.
    static int ThreadsMost(const LoginThreadRoom& room);
    // The most logins at once.
    int Most() const { return m_most; }

    // A login took this long.
    void Ended(qint64 durationMs);
    // How long a login takes: the running mean, or twice the middle age of the running logins (half
    // way through on average) when that is longer. `running` holds when each began.
    qint64 LoginMs(const RunningLogins& running, qint64 nowMs) const;
    // Logins at once for the given attempts a second: at least one, at most the pacing's bound.
    int Target(double perSecond, qint64 loginMs) const;
    qint64 MeanMs() const { return m_meanMs; }

private:
    LoginPacing m_pacing;
    int m_most;
    qint64 m_meanMs = 0;
    bool m_learnt = false;
};
