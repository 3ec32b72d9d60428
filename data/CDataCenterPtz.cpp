// PTZ presets and cruise tours per channel key; counts from devices are clamped to the records'
// room, and callers get copies, never pointers into the stores.
#include "CDataCenter.h"

#include <QMutexLocker>

#include <cstring>

// Merges a device's list into the channel's store: a preset number already known is overwritten, a
// new one is appended, and a stored preset that the list lacks stays. Only an empty list takes
// presets away, and then all of the channel's.
void CDataCenter::SetPtzPresets(const QString& key, const PtzPresetList& list)
{
    // The count comes from outside and bounds the reads of list.presets below. A count of -1
    // becomes 0 and so counts as an empty list.
    const int count = qBound(0, list.count, KAVO_MAX_PRESETS);
    if (count == 0)
    {
        QMutexLocker lock(&m_presetMutex);
        // The subscript makes the entry when the key is new, so HasPtzPresets then answers true: a
        // channel known to have no presets differs from one never stored.
        m_presets[key].clear();
        return;
    }
    // SetPtzPreset takes the lock for each record, so this loop runs without it, and another
    // thread may see the list half merged.
    for (int i = 0; i < count; ++i)
        SetPtzPreset(key, list.presets[i]);
}

void CDataCenter::SetPtzPreset(const QString& key, const PtzPresetInfo& rec)
{
    QMutexLocker lock(&m_presetMutex);
    QList<PtzPresetInfo>& list = m_presets[key];
    // Replacing in place keeps the preset's position and keeps each number once in the list, which
    // lets the lookups and RemovePtzPreset stop at the first match.
    for (PtzPresetInfo& p : list)
        if (p.preset == rec.preset)
        {
            p = rec;
            return;
        }
    // One list answer holds at most KAVO_MAX_PRESETS presets: the store never holds more.
    if (list.size() < KAVO_MAX_PRESETS)
        list.append(rec);
}

// Removing the last preset leaves an empty list under the key, so HasPtzPresets stays true. Tours
// that visit the preset are not touched here; RemovePresetFromTours does that.
void CDataCenter::RemovePtzPreset(const QString& key, const PtzPresetInfo& rec)
{
    QMutexLocker lock(&m_presetMutex);
    auto it = m_presets.find(key);
    if (it == m_presets.end())
        return;
    for (int i = 0; i < it->size(); ++i)
        if (it->at(i).preset == rec.preset)
        {
            it->removeAt(i);
            return;
        }
}

bool CDataCenter::GetPtzPreset(const QString& key, int presetNum, PtzPresetInfo& out)
{
    QMutexLocker lock(&m_presetMutex);
    auto it = m_presets.constFind(key);
    if (it == m_presets.constEnd())
        return false;
    for (const PtzPresetInfo& p : *it)
        if (p.preset == presetNum)
        {
            out = p;
            return true;
        }
    return false;
}

// A channel with an empty list gives true and a count of 0. For an unknown channel the answer is
// false and out keeps what it held.
bool CDataCenter::GetPtzPresetList(const QString& key, PtzPresetList& out)
{
    QMutexLocker lock(&m_presetMutex);
    auto it = m_presets.constFind(key);
    if (it == m_presets.constEnd())
        return false;
    const int count = qMin<int>(it->size(), KAVO_MAX_PRESETS);
    out.count = count;
    // Slots from count on are not written, so readers of out must go by its count.
    for (int i = 0; i < count; ++i)
        out.presets[i] = it->at(i);
    return true;
}

bool CDataCenter::HasPtzPresets(const QString& key)
{
    QMutexLocker lock(&m_presetMutex);
    return m_presets.contains(key);
}

// Takes over speed and dwell alone. A preset that is not stored is not added, unlike in
// SetPtzPreset.
void CDataCenter::UpdatePtzPresetFlags(const QString& key, const PtzPresetInfo& rec)
{
    QMutexLocker lock(&m_presetMutex);
    auto it = m_presets.find(key);
    if (it == m_presets.end())
        return;
    for (PtzPresetInfo& p : *it)
        if (p.preset == rec.preset)
        {
            p.speed = rec.speed;
            p.dwell = rec.dwell;
            return;
        }
}

void CDataCenter::ClearPtzPresets()
{
    QMutexLocker lock(&m_presetMutex);
    m_presets.clear();
}

// Replaces the tours of the channel, where SetPtzPresets merges. The lock is taken anew by each
// call made here, so a reader in between may find the channel gone or partly filled.
void CDataCenter::LoadPtzTours(const QString& key, const PtzCruiseList& list)
{
    ClearPtzToursOfChannel(key);
    const int routes = qBound(0, list.count, KAVO_MAX_CRUISES);
    for (int r = 0; r < routes; ++r)
    {
        const Kavo_CruiseRoute& route = list.routes[r];
        const int points = qMin<int>(route.count, KAVO_MAX_CRUISE_POINTS);
        for (int i = 0; i < points; ++i)
        {
            PtzCruisePoint request{};
            // AddPtzTourPoint files the point by key and RouteNo and does not read Channel.
            request.Channel = 0;
            request.RouteNo = route.route;
            request.Point = route.points[i];
            AddPtzTourPoint(key, request);
        }
    }
    if (routes == 0)
    {
        QMutexLocker lock(&m_tourMutex);
        // The bare subscript is there for its side effect: it makes an empty entry, so HasPtzTours
        // tells a channel without tours from one never loaded.
        m_tours[key];
    }
}

void CDataCenter::AddPtzTourPoint(const QString& key, const PtzCruisePoint& point)
{
    QMutexLocker lock(&m_tourMutex);
    // Both subscripts create what is absent, so the first point of a route also makes the route
    // and its channel. Points are not checked for repeats, as a tour may visit one preset twice.
    QList<PtzPresetInfo>& route = m_tours[key][point.RouteNo];
    // A route record holds KAVO_MAX_CRUISE_POINTS points: the store never holds more.
    if (route.size() < KAVO_MAX_CRUISE_POINTS)
        route.append(point.Point);
}

// An index of -1 removes the first point with the given preset number; any other index is a
// position, ignored when out of range. With points 5, 7, 5 and preset 5, index -1 leaves 7, 5 and
// index 2 leaves 5, 7.
void CDataCenter::RemovePtzTourPoint(const QString& key, const PtzCruisePoint& point, int index)
{
    QMutexLocker lock(&m_tourMutex);
    auto channel = m_tours.find(key);
    if (channel == m_tours.end())
        return;
    auto route = channel->find(point.RouteNo);
    if (route == channel->end())
        return;
    if (index == -1)
    {
        for (int i = 0; i < route->size(); ++i)
            if (route->at(i).preset == point.Point.preset)
            {
                route->removeAt(i);
                return;
            }
        return;
    }
    if (index >= 0 && index < route->size())
        route->removeAt(index);
}

// Takes out every visit to the preset, in all routes of the channel. A route left without points
// stays as an empty list.
void CDataCenter::RemovePresetFromTours(const QString& key, const PtzPresetInfo& rec)
{
    QMutexLocker lock(&m_tourMutex);
    auto channel = m_tours.find(key);
    if (channel == m_tours.end())
        return;
    for (QList<PtzPresetInfo>& route : *channel)
        route.removeIf([&](const PtzPresetInfo& p) { return p.preset == rec.preset; });
}

void CDataCenter::RemovePtzTour(const QString& key, int routeNo)
{
    QMutexLocker lock(&m_tourMutex);
    auto channel = m_tours.find(key);
    if (channel != m_tours.end())
        channel->remove(routeNo);
}

// Drops the key itself, so HasPtzTours turns false. RemovePtzTour keeps the channel's entry even
// when its last route goes.
void CDataCenter::ClearPtzToursOfChannel(const QString& key)
{
    QMutexLocker lock(&m_tourMutex);
    m_tours.remove(key);
}

// Points are added from out.count on, so the caller must pass a record whose count is already set,
// 0 for a fresh one. An unknown channel or route leaves out unchanged.
void CDataCenter::GetPtzTour(const QString& key, int routeNo, PtzCruiseRoute& out)
{
    QMutexLocker lock(&m_tourMutex);
    auto channel = m_tours.constFind(key);
    if (channel == m_tours.constEnd())
        return;
    auto route = channel->constFind(routeNo);
    if (route == channel->constEnd())
        return;
    for (const PtzPresetInfo& p : *route)
    {
        if (out.count >= KAVO_MAX_CRUISE_POINTS)
            break;
        out.points[out.count++] = p;
    }
}

// Returns the number of points. A 0 for an unknown route leaves out as it was, while a 0 for a
// stored empty route empties it.
int CDataCenter::GetPtzTourInfo(const QString& key, int routeNo, QList<PtzPresetInfo>& out)
{
    QMutexLocker lock(&m_tourMutex);
    auto channel = m_tours.constFind(key);
    if (channel == m_tours.constEnd())
        return 0;
    auto route = channel->constFind(routeNo);
    if (route == channel->constEnd())
        return 0;
    out = *route;
    return out.size();
}

bool CDataCenter::HasPtzTours(const QString& key)
{
    QMutexLocker lock(&m_tourMutex);
    return m_tours.contains(key);
}

void CDataCenter::ClearPtzTours()
{
    QMutexLocker lock(&m_tourMutex);
    m_tours.clear();
}
