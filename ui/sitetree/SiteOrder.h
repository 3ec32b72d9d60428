// The order of a group's children in every tree of the site, the same after any change as in a tree
// built afresh from the store (at the next start): first the sub-groups, in the order the store lists
// them below their parent (the file's order, then the order of creation, as the device page's group
// tree shows them), then the devices by id (the order in which they were added); an item of any
// other kind (a video group) keeps its place after them. A group's place thus never depends on its
// devices: deleting or moving one moves no group, and a moved device takes the place a new start
// gives it. GUI thread only.
#pragma once

#include <QHash>
#include <QtGlobal>

#include <limits>
#include <tuple>

struct GroupInfo;

namespace SiteOrder
{
struct Place
{
    int section = 2; // 0 a sub-group, 1 a device, 2 anything else
    qint64 rank = 0; // a sub-group's place in its parent's list, a device's id
    qint32 id = 0;
    bool operator<(const Place& other) const
    {
        return std::tie(section, rank, id) < std::tie(other.section, other.rank, other.id);
    }
};

inline Place DevicePlace(qint32 id)
{
    return Place{1, id, id};
}

inline Place OtherPlace()
{
    return Place{};
}

// A group's place among its parent's sub-groups, by the places the parent's list gives them
// (GroupRanks); a group the list does not hold goes after those it holds.
inline Place GroupPlace(const QHash<qint32, int>& ranks, qint32 groupId)
{
    return Place{0, ranks.value(groupId, std::numeric_limits<qint32>::max()), groupId};
}

// The places of the sub-groups of a group, from the store's list of them in the group's record
// (which the caller has just read). While a tree is built whole nothing changes the groups, and
// the places found are kept; else each list is read afresh.
class GroupRanks
{
public:
    QHash<qint32, int> Below(const GroupInfo& parent);
    void Keep(bool keep);

private:
    QHash<qint32, QHash<qint32, int>> m_kept;
    bool m_keep = false;
};

// The row at which an item of `place` goes among `count` children in this order, `at(row)` giving
// each child's place: after every child placed before it or alike.
template <class PlaceAt> int Row(int count, const Place& place, PlaceAt at)
{
    // Built in order, most items go last: one look at the last child.
    if (count == 0 || !(place < at(count - 1)))
    {
        return count;
    }
    int low = 0;
    int high = count - 1;
    while (low < high)
    {
        const int mid = low + (high - low) / 2;
        if (place < at(mid))
        {
            high = mid;
        }
        else
        {
            low = mid + 1;
        }
    }
    return low;
}
} // namespace SiteOrder
