/*
 * Turns a group's member list into a look-up from id to position: members 7, 4, 7 give 7 at 0 and
 * 4 at 1.
 */
#include "ui/sitetree/SiteOrder.h"

#include "data/DataRecords.h"

namespace SiteOrder
{
QHash<qint32, int> GroupRanks::Below(const GroupInfo& parent)
{
    if (m_keep)
    {
        const auto kept = m_kept.constFind(parent.ID);
        if (kept != m_kept.cend())
        {
            return *kept;
        }
    }
    QHash<qint32, int> ranks;
    ranks.reserve(parent.Members.size());
    for (int i = 0; i < parent.Members.size(); ++i)
    {
        if (!ranks.contains(parent.Members.at(i)))
        {
            ranks.insert(parent.Members.at(i), i); // a repeated id keeps its first place
        }
    }
    if (m_keep)
    {
        m_kept.insert(parent.ID, ranks);
    }
    return ranks;
}

void GroupRanks::Keep(bool keep)
{
    m_keep = keep;
    // Emptied at both switches, so places kept during one build never serve after it.
    m_kept.clear();
}
} // namespace SiteOrder
