// When each device that waits for its login is tried next. Every device keeps its own rhythm in
// time (at once, one and two seconds later, then every five seconds, slower the longer it stays
// silent, at most a minute apart), and two global bounds on attempts a second share the time out: a
// fast one for devices that dropped this run and for devices queued only minutes ago, a slow one for
// devices silent for long. The slow bound grows with the devices that wait, so that every one of them
// is still tried every minute or two however large the site, and costs little at a small one.
// Devices that dropped go before devices that never answered. Plain data: the caller holds the lock
// and passes the time (milliseconds of a monotonic clock), so tests drive it without waiting.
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
    // Most logins at once. A login that waits on an unreachable address (a connect that times out after
    // seconds) holds one worker; the others go on. The pool holds what the due work needs, attempts a
    // second times how long a login takes (LoginPool), and this bound only caps it: at rest, a site of
    // 30,000 that all wait 3 s to fail needs the slow bound's most (300 a second) times 3 s, 900, and
    // 1,024 carry 341 a second. In its first minutes (the fast bound) such a site goes at those 341 a
    // second, a round of 88 s instead of 50 s. Threads take small stacks, are made as the work needs
    // them, and end when more live than the work needs or after a while with nothing to do, so a site
    // at rest whose logins fail at once keeps one or two.
    int workers = 1024;
    // Logins at once are the work's need times this share in percent: room for logins that take
    // longer than the mean and for a bound that a burst lets through at once.
    int poolRoomPercent = 125;
    // Attempts a second for devices that dropped and for devices queued less than freshForMs ago: a
    // site of 30,000 that all fail at once is gone through in 50 s. A failed attempt cost 44 us of
    // CPU in the sanitizer build, a fraction of it in a Release build: a few % of a core at most,
    // while it lasts.
    // The burst is what one wake of the workers may start at once (a wake every 100 ms at most).
    int fastPerSecond = 600;
    int fastBurst = 60;
    // Attempts a second for devices silent for long: enough for every waiting device once per
    // slowRoundMs (3,000 devices: 60 a second, each tried every 50 s, inside the minute its own rhythm
    // asks for), never less than slowPerSecond, never more than slowMostPerSecond (30,000 devices: a
    // round of 100 s, inside two minutes). Measured with the program itself, logins failing after 3 s
    // go at about 88 % of the bound (a round of some 113 s at 30,000), which leaves no room for a
    // lower most. What a site that never answers costs at rest is this bound: 300 failed logins a
    // second. Started a burst per wake (a quarter of a second's worth, at least slowBurst), never one
    // wake per attempt.
    int slowPerSecond = 10;
    qint64 slowRoundMs = 50000;
    int slowMostPerSecond = 300;
    int slowBurst = 40;
    // A worker that has just ended a login goes on with the next device up to this long ahead of the
    // slow bound (see TakeDue): logins that fail together end together, in numbers the bound
    // builds up again only over a while (the first minutes leave the pool's logins bunched, a
    // thousand in under two seconds of every three). Each that has to wait is called by the
    // scheduler, two wakes more; measured at 30,000 failing after 3 s, half a second ahead left
    // 1.2 to 1.3 % of a core at rest, a second 0.9 %.
    qint64 slowAheadMs = 1000;
    // A login of a device silent for long (the slow bound's) lets the kernel end the login's timed
    // waits up to this much late (the thread's timer slack), so that the waits of logins that time
    // out about together end in one wake of the core instead of one each. Every login waits on a
    // thread of its own, and at a site of 30,000 that never answer some 270 a second end on their
    // time-outs: measured side by side at 30,000 failing after 3 s, the default slack (50 us) cost
    // 1.5 % of a core at rest, 200 ms 1.1 %, a second 0.95 %. A login that answers is not held back:
    // only what waits on time may wait longer, here a second at most on a wait of seconds. Logins of
    // devices that dropped lately or were queued lately keep the thread's own slack. 0: no change.
    qint64 silentTimerSlackMs = 1000;
    // A device never online this run stays on the fast bound this long after it was queued, a device
    // that dropped this long after it dropped.
    qint64 freshForMs = 150000;
    qint64 droppedFastForMs = 600000;
    // A worker with nothing to do this long ends.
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
        qint64 sinceMs = 0; // when it began to wait
        int attempts = 0;   // attempts made since
        qint64 dueMs = 0;
        quint64 ticket = 0; // queue order among devices due at the same time
        int lane = LANE_FRESH;
    };

    explicit LoginSchedule(const LoginPacing& pacing = LoginPacing());

    // Queues a device to be tried at once; false when it waits already.
    bool Add(int deviceId, bool dropped, qint64 nowMs);
    // Takes a waiting device out; false when it did not wait.
    bool Remove(int deviceId, Entry* entry = nullptr);
    bool Contains(int deviceId) const { return m_entries.count(deviceId) > 0; }
    bool Find(int deviceId, Entry* entry) const;
    size_t Size() const { return m_entries.size(); }

    // Takes the device to try now: the first due one by lane, then due time, within its bound.
    // false when none is due or the bounds are spent. A worker that has just ended a login goes on
    // (`goingOn`) with a device of the slow bound up to the pacing's slowAheadMs ahead of it: logins
    // that fail together end together, more at once than the bound has built up since, and each
    // would otherwise wait to be called, a wake more per attempt. The bound holds over time.
    bool TakeDue(qint64 nowMs, Entry& entry, bool goingOn = false);
    // Takes the next device by lane and due time, whether due or not and beyond the bounds (a turn
    // asked for by hand).
    bool TakeNext(qint64 nowMs, Entry& entry);
    // Puts a device whose attempt failed back, due its next gap after the attempt began (and not
    // before it ended): a login that takes seconds to fail does not stretch the rhythm. Returns when
    // it is due, kNever when it was queued afresh meanwhile.
    qint64 Failed(Entry entry, qint64 startedMs, qint64 endedMs);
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
    bool TakeFrom(int lane, qint64 nowMs, Entry& entry);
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
// the scheduler and after every login, with hundreds of logins running. Kept as an array in begin
// order: logins begin in time order, so a begin lands at the end, and an end moves the later ones
// down, a few kilobytes at most, which costs less than a tree's scattered nodes.
class RunningLogins
{
public:
    using Handle = std::pair<qint64, quint64>; // when it began, and a number that tells equal times apart

    Handle Begin(qint64 startMs);
    void End(const Handle& login);
    size_t Size() const { return m_starts.size(); }
    bool Empty() const { return m_starts.empty(); }
    // When the middle one began (by begin time, the one at index size / 2); only while some run.
    qint64 MiddleStartMs() const { return m_starts[m_starts.size() / 2].first; }

private:
    std::vector<Handle> m_starts; // in order
    quint64 m_next = 0;
};

// How many logins run at once: the attempts a second the schedule hands out times how long a login
// takes. The time is learnt from the logins that ended (a running mean) and, while the first ones
// still run, from how long the running ones have been at it, so a site whose every login waits
// seconds reaches its pool within seconds. Plain data, like the schedule.
class LoginPool
{
public:
    explicit LoginPool(const LoginPacing& pacing = LoginPacing()) : m_pacing(pacing) {}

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
    qint64 m_meanMs = 0;
    bool m_learnt = false;
};
