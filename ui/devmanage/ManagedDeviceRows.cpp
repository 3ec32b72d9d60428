/*
 * Keeps two parallel lists, the device and the group of each row, in step with a map from device
 * to group. Lookups search the lists by place and device, so they work only while the rows stay in
 * that order; Insert does not sort and relies on a row from RowFor.
 */
#include "ManagedDeviceRows.h"

void ManagedDeviceRows::Reset(bool filtered, const QHash<qint32, int>& places, const QList<qint32>& devices,
                              const QList<qint32>& groups)
{
    m_filtered = filtered;
    m_places = places;
    m_devices = devices;
    m_groups = groups;
    m_groupOf.clear();
    m_groupOf.reserve(devices.size());
    for (int row = 0; row < Count(); ++row)
    {
        m_groupOf.insert(m_devices.at(row), m_groups.at(row));
    }
}

int ManagedDeviceRows::lowerBound(int place, qint32 device) const
{
    // Example: with the keys (0,5), (0,9), (1,2), a search for (1,1) ends at row 2, where it would
    // be inserted.
    int low = 0;
    int high = Count();
    while (low < high)
    {
        const int mid = low + (high - low) / 2;
        const int midPlace = placeOf(m_groups.at(mid));
        if (midPlace < place || (midPlace == place && m_devices.at(mid) < device))
        {
            low = mid + 1;
        }
        else
        {
            high = mid;
        }
    }
    return low;
}

int ManagedDeviceRows::RowOf(qint32 device) const
{
    const auto group = m_groupOf.constFind(device);
    if (group == m_groupOf.constEnd())
    {
        return -1;
    }
    const int row = lowerBound(placeOf(*group), device);
    return row < Count() && m_devices.at(row) == device ? row : -1;
}

int ManagedDeviceRows::RowFor(qint32 device, qint32 group) const
{
    return lowerBound(placeOf(group), device);
}

void ManagedDeviceRows::Insert(int row, qint32 device, qint32 group)
{
    m_devices.insert(row, device);
    m_groups.insert(row, group);
    m_groupOf.insert(device, group);
}

void ManagedDeviceRows::Remove(int row)
{
    if (row < 0 || row >= Count())
    {
        return;
    }
    // The map entry goes first, while m_devices still names the row's device.
    m_groupOf.remove(m_devices.at(row));
    m_devices.removeAt(row);
    m_groups.removeAt(row);
}
