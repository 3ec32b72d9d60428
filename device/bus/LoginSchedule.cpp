#include "device/bus/LoginSchedule.h"

#include <algorithm>
#include <iterator>
#include <limits>

LoginSchedule::LoginSchedule(const LoginPacing& pacing) : m_pacing(pacing)
{
    m_fast.perSecond = qMax(1, pacing.fastPerSecond);
    m_fast.burst = qMax(1, pacing.fastBurst);
    m_fast.milli = qint64(m_fast.burst) * 1000;
    m_slow.perSecond = qMax(1, pacing.slowPerSecond);
    m_slow.burst = qMax(1, pacing.slowBurst);
    m_slow.milli = qint64(m_slow.burst) * 1000;
    // The slow bound's devices are handed out a burst at a time, once it has built up: the
    // scheduler wakes as the burst is there, and a wake that comes late on a busy machine (or
    // workers that take a moment to come) would otherwise let the tokens of that moment go, some
    // tenth of the rate. A wake still starts at most a burst (Available).
    m_slow.bursts = 2;
    FitSlowBound();
}

void LoginSchedule::FitSlowBound()
{
    const qint64 round = qMax<qint64>(1000, m_pacing.slowRoundMs);
    const qint64 needed = (qint64(m_entries.size()) * 1000 + round - 1) / round;
    const int most = qMax(1, qMax(m_pacing.slowPerSecond, m_pacing.slowMostPerSecond));
    m_slow.perSecond = int(std::clamp<qint64>(needed, qMax(1, m_pacing.slowPerSecond), most));
    m_slow.burst = qMax(qMax(1, m_pacing.slowBurst), m_slow.perSecond / 4);
}

double LoginSchedule::DemandPerSecond() const
{
    double demand = 0;
    for (int first : {int(LANE_DROPPED), int(LANE_DROPPED_LONG)})
    {
        const qint64 waiting = qint64(m_lanes[first].size() + m_lanes[first + 1].size());
        const Bucket& bucket = first == LANE_DROPPED ? m_fast : m_slow;
        demand += double(qMin<qint64>(waiting * 1000 / kFirstGapsMs, bucket.perSecond));
    }
    return demand;
}

void LoginSchedule::Bucket::Refill(qint64 nowMs)
{
    if (nowMs > atMs)
        milli = std::min<qint64>(qint64(burst) * bursts * 1000, milli + (nowMs - atMs) * perSecond);
    atMs = std::max(atMs, nowMs);
}

qint64 LoginSchedule::Bucket::TimeFor(int tokens, qint64 nowMs) const
{
    const qint64 missing = qint64(tokens) * 1000 - milli;
    if (missing <= 0)
        return nowMs;
    return nowMs + (missing + perSecond - 1) / perSecond;
}

qint64 LoginSchedule::GapAfter(int attempts, qint64 waitedMs)
{
    if (attempts <= 2)
        return kFirstGapsMs;
    qint64 gap = kSteadyGapMs;
    for (qint64 silence = kSteadyForMs; waitedMs >= silence && gap < kLongestGapMs; silence *= 2)
        gap *= 2;
    return std::min(gap, kLongestGapMs);
}

int LoginSchedule::LaneOf(const Entry& e, qint64 nowMs) const
{
    if (e.asked)
        return LANE_DROPPED;
    const qint64 waited = nowMs - e.sinceMs;
    if (e.dropped)
        return waited < m_pacing.droppedFastForMs ? LANE_DROPPED : LANE_DROPPED_LONG;
    return waited < m_pacing.freshForMs ? LANE_FRESH : LANE_SILENT;
}

void LoginSchedule::Insert(Entry& e)
{
    e.ticket = ++m_nextTicket;
    const Key key{e.dueMs, e.ticket, e.deviceId};
    // The nodes of a device taken out come back with the next one put in: hundreds of failed
    // logins a second at a large site allocate nothing here.
    if (!m_spareEntries.empty() && !m_entries.count(e.deviceId))
    {
        EntryNode node = std::move(m_spareEntries.back());
        m_spareEntries.pop_back();
        node.key() = e.deviceId;
        node.mapped() = e;
        m_entries.insert(std::move(node));
    }
    else
    {
        m_entries[e.deviceId] = e;
    }
    // A device put back is due after those put back before it, as a rule: looked for from the end,
    // its place is found without a walk down the lane (thousands at a large site).
    std::set<Key>& lane = m_lanes[e.lane];
    if (!m_spareKeys.empty())
    {
        KeyNode node = std::move(m_spareKeys.back());
        m_spareKeys.pop_back();
        node.value() = key;
        lane.insert(lane.end(), std::move(node));
    }
    else
    {
        lane.insert(lane.end(), key);
    }
    FitSlowBound();
}

void LoginSchedule::Erase(const Entry& e)
{
    m_lanes[e.lane].erase(Key{e.dueMs, e.ticket, e.deviceId});
    m_entries.erase(e.deviceId);
    FitSlowBound();
}

bool LoginSchedule::Add(int deviceId, bool dropped, qint64 nowMs, bool asked)
{
    if (m_entries.count(deviceId))
        return false;
    Entry e;
    e.deviceId = deviceId;
    e.dropped = dropped;
    e.asked = asked;
    e.sinceMs = nowMs;
    e.dueMs = nowMs;
    e.lane = LaneOf(e, nowMs);
    Insert(e);
    return true;
}

bool LoginSchedule::Remove(int deviceId, Entry* entry)
{
    const auto it = m_entries.find(deviceId);
    if (it == m_entries.end())
        return false;
    const Entry e = it->second;
    Erase(e);
    if (entry)
        *entry = e;
    return true;
}

bool LoginSchedule::Find(int deviceId, Entry* entry) const
{
    const auto it = m_entries.find(deviceId);
    if (it == m_entries.end())
        return false;
    if (entry)
        *entry = it->second;
    return true;
}

void LoginSchedule::Age(qint64 nowMs)
{
    // Only the head of a lane is taken, so only the heads need their lane right: a device whose
    // time on the fast bound ran out moves as it comes to the head.
    for (int lane : {LANE_DROPPED, LANE_FRESH})
    {
        std::set<Key>& keys = m_lanes[lane];
        while (!keys.empty() && keys.begin()->dueMs <= nowMs)
        {
            Entry& e = m_entries[keys.begin()->deviceId];
            const int now = LaneOf(e, nowMs);
            if (now == lane)
                break;
            e.lane = now;
            m_lanes[now].insert(keys.extract(keys.begin()));
        }
    }
}

bool LoginSchedule::TakeFrom(int lane, Entry& entry)
{
    std::set<Key>& keys = m_lanes[lane];
    if (keys.empty())
        return false;
    KeyNode key = keys.extract(keys.begin());
    EntryNode node = m_entries.extract(key.value().deviceId);
    entry = node.mapped();
    if (m_spareKeys.size() < kSpareNodes)
        m_spareKeys.push_back(std::move(key));
    if (m_spareEntries.size() < kSpareNodes)
        m_spareEntries.push_back(std::move(node));
    FitSlowBound();
    return true;
}

bool LoginSchedule::TakeDue(qint64 nowMs, Entry& entry, bool goingOn, int lanes)
{
    Age(nowMs);
    m_fast.Refill(nowMs);
    m_slow.Refill(nowMs);
    for (int lane = 0; lane < std::min<int>(lanes, LANE_COUNT); ++lane)
    {
        const std::set<Key>& keys = m_lanes[lane];
        Bucket& bucket = BucketOf(lane);
        const bool within = goingOn && &bucket == &m_slow ? bucket.HasAhead(AheadOf(bucket)) : bucket.Has(1);
        if (keys.empty() || keys.begin()->dueMs > nowMs || !within)
            continue;
        bucket.milli -= 1000;
        return TakeFrom(lane, entry);
    }
    return false;
}

bool LoginSchedule::TakeNext(qint64 nowMs, Entry& entry)
{
    Age(nowMs);
    for (int lane = 0; lane < LANE_COUNT; ++lane)
        if (TakeFrom(lane, entry))
            return true;
    return false;
}

qint64 LoginSchedule::Failed(Entry entry, qint64 startedMs, qint64 endedMs)
{
    if (m_entries.count(entry.deviceId))
        return kNever; // queued afresh meanwhile
    ++entry.attempts;
    entry.asked = false;
    entry.dueMs = std::max(endedMs, startedMs + GapAfter(entry.attempts, endedMs - entry.sinceMs));
    entry.lane = LaneOf(entry, endedMs);
    Insert(entry);
    return entry.dueMs;
}

int LoginSchedule::DroppedDue(qint64 nowMs)
{
    Age(nowMs);
    m_fast.Refill(nowMs);
    return int(
        std::min<qint64>(CountDue(&m_lanes[LANE_DROPPED], 1, nowMs, m_fast.burst), m_fast.milli / 1000));
}

int LoginSchedule::CountDue(const std::set<Key>* lanes, int count, qint64 nowMs, int upTo)
{
    int due = 0;
    for (int l = 0; l < count && due < upTo; ++l)
        for (auto it = lanes[l].begin(); it != lanes[l].end() && it->dueMs <= nowMs && due < upTo; ++it)
            ++due;
    return due;
}

int LoginSchedule::Available(qint64 nowMs)
{
    Age(nowMs);
    m_fast.Refill(nowMs);
    m_slow.Refill(nowMs);
    int available = 0;
    for (int first : {int(LANE_DROPPED), int(LANE_DROPPED_LONG)})
    {
        const Bucket& bucket = BucketOf(first);
        const int due = CountDue(&m_lanes[first], 2, nowMs, bucket.burst);
        const qint64 tokens = bucket.milli / 1000;
        // The slow bound's devices go a burst at a time, once it has built up (see NextWakeMs).
        // Meanwhile the workers that end a login take them one by one as the bound lets them: a
        // burst of logins that fail together ends together, and its workers go on with the next
        // burst without being called.
        if (first == LANE_DROPPED || tokens >= due)
            available += int(std::min<qint64>(due, tokens));
    }
    return available;
}

qint64 LoginSchedule::NextWakeMs(qint64 nowMs)
{
    Age(nowMs);
    m_fast.Refill(nowMs);
    m_slow.Refill(nowMs);
    qint64 wake = kNever;
    for (int first : {int(LANE_DROPPED), int(LANE_DROPPED_LONG)})
    {
        const Bucket& bucket = BucketOf(first);
        const std::set<Key>* lanes = &m_lanes[first];
        const int due = CountDue(lanes, 2, nowMs, bucket.burst);
        if (due > 0)
        {
            // A device that dropped is not held back for a burst to build up.
            const bool urgent =
                first == LANE_DROPPED && !lanes[0].empty() && lanes[0].begin()->dueMs <= nowMs;
            wake = std::min(wake, bucket.TimeFor(urgent ? 1 : due, nowMs));
            continue;
        }
        for (int l = 0; l < 2; ++l)
            if (!lanes[l].empty())
                wake = std::min(wake, std::max(lanes[l].begin()->dueMs, bucket.TimeFor(1, nowMs)));
    }
    return wake;
}

std::vector<LoginSchedule::Entry> LoginSchedule::Waiting() const
{
    std::vector<Entry> out;
    for (const std::set<Key>& keys : m_lanes)
        for (const Key& k : keys)
            out.push_back(m_entries.at(k.deviceId));
    return out;
}

void LoginPool::Ended(qint64 durationMs)
{
    durationMs = qMax<qint64>(0, durationMs);
    // A mean over the last dozen or so logins: it follows a site whose logins change from failing at
    // once to failing after seconds within a few seconds of work.
    m_meanMs = m_learnt ? m_meanMs + (durationMs - m_meanMs) / 8 : durationMs;
    m_learnt = true;
}

RunningLogins::Handle RunningLogins::Begin(qint64 startMs)
{
    const Handle login{startMs, ++m_next};
    const auto at = std::upper_bound(m_slots.begin(), m_slots.end(), login,
                                     [](const Handle& h, const Slot& s) { return h < s.login; });
    const size_t index = size_t(at - m_slots.begin());
    m_slots.insert(at, Slot{login, true});
    m_ended = std::min(m_ended, index);
    ++m_running;
    if (m_running == 1)
    {
        m_middle = index;
        m_middleRank = 0;
        return login;
    }
    if (index <= m_middle)
    {
        ++m_middle;
        ++m_middleRank;
    }
    Fit();
    return login;
}

void RunningLogins::End(const Handle& login)
{
    const auto at = std::lower_bound(m_slots.begin(), m_slots.end(), login,
                                     [](const Slot& s, const Handle& h) { return s.login < h; });
    if (at == m_slots.end() || at->login != login || !at->running)
        return;
    at->running = false;
    const size_t index = size_t(at - m_slots.begin());
    if (--m_running == 0)
    {
        m_slots.clear();
        m_middle = m_middleRank = m_ended = 0;
        return;
    }
    if (index < m_middle)
    {
        --m_middleRank;
    }
    else if (index == m_middle)
    {
        // The middle one ended: the next running one takes its rank, or the one before when none
        // is after it.
        size_t i = m_middle + 1;
        while (i < m_slots.size() && !m_slots[i].running)
            ++i;
        if (i < m_slots.size())
        {
            m_middle = i;
        }
        else
        {
            Back();
            --m_middleRank;
        }
    }
    Fit();
    Compact();
}

void RunningLogins::Forward()
{
    do
        ++m_middle;
    while (!m_slots[m_middle].running);
}

void RunningLogins::Back()
{
    do
        --m_middle;
    while (!m_slots[m_middle].running);
}

void RunningLogins::Fit()
{
    const size_t rank = m_running / 2;
    while (m_middleRank < rank)
    {
        Forward();
        ++m_middleRank;
    }
    while (m_middleRank > rank)
    {
        Back();
        --m_middleRank;
    }
}

void RunningLogins::Compact()
{
    // Logins end about in the order they began: the ended ones gather at the front, looked at from
    // where the last look stopped.
    while (m_ended < m_slots.size() && !m_slots[m_ended].running)
        ++m_ended;
    const size_t front = m_ended;
    if (front > 0 && front * 2 >= m_slots.size() - front)
    {
        m_slots.erase(m_slots.begin(), m_slots.begin() + std::ptrdiff_t(front));
        m_middle -= front;
        m_ended = 0;
        return;
    }
    if (m_slots.size() < 2 * m_running + 64)
        return;
    const qint64 middleStart = m_slots[m_middle].login.first;
    const quint64 middleNumber = m_slots[m_middle].login.second;
    m_slots.erase(std::remove_if(m_slots.begin(), m_slots.end(), [](const Slot& s) { return !s.running; }),
                  m_slots.end());
    const auto middle = std::lower_bound(m_slots.begin(), m_slots.end(), Handle{middleStart, middleNumber},
                                         [](const Slot& s, const Handle& h) { return s.login < h; });
    m_middle = size_t(middle - m_slots.begin());
    m_ended = 0;
}

qint64 LoginPool::LoginMs(const RunningLogins& running, qint64 nowMs) const
{
    if (running.Empty())
        return m_meanMs;
    // The middle one, not the oldest: a few logins that hang in a plugin do not make every login
    // count as long.
    return qMax(m_meanMs, 2 * qMax<qint64>(0, nowMs - running.MiddleStartMs()));
}

LoginPool::LoginPool(const LoginPacing& pacing, int most)
    : m_pacing(pacing), m_most(pacing.workers > 0 ? pacing.workers
                               : most > 0         ? most
                                                  : kUnknownRoomMost)
{
}

int LoginPool::ThreadsMost(const LoginThreadRoom& room)
{
    qint64 most = -1;
    const auto bound = [&most](qint64 limit)
    {
        if (limit >= 0)
            most = most < 0 ? limit : std::min(most, limit);
    };
    bound(room.threads < 0 ? -1 : room.threads / 4);
    bound(room.mappings < 0 ? -1 : room.mappings / 2 / 4);
    bound(room.memoryBytes < 0 ? -1 : room.memoryBytes / 16 / kThreadBytes);
    if (most < 0)
        return kUnknownRoomMost;
    return int(std::clamp<qint64>(most, kFewestMost, std::numeric_limits<int>::max()));
}

int LoginPool::Target(double perSecond, qint64 loginMs) const
{
    const double need = perSecond * double(qMax<qint64>(0, loginMs)) / 1000.0;
    const double withRoom = need * double(qMax(100, m_pacing.poolRoomPercent)) / 100.0;
    const int most = qMax(1, m_most);
    if (withRoom >= double(most))
        return most;
    return qBound(1, int(withRoom) + 1, most);
}
