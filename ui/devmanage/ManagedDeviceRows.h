// The rows of the managed-device table in the order a fill lists them: by the place of the row's
// group in the walk of the chosen group's subtree (all in one place when no group is chosen), then
// by device id, as the store answers each group's devices. A change finds the row of its device by
// that order (a binary search), so that it updates the rows it touches without a refill.
#pragma once

#include <QHash>
#include <QList>
#include <QtGlobal>

class ManagedDeviceRows
{
public:
    // Filtered: `places` holds each listed group's place in the walk. Not filtered: every group is
    // listed, all in one place. The rows are given in their order.
    void Reset(bool filtered, const QHash<qint32, int>& places, const QList<qint32>& devices,
               const QList<qint32>& groups);
    // New places, the listed groups having kept their order among themselves (a group added).
    void SetPlaces(const QHash<qint32, int>& places) { m_places = places; }
    bool Filtered() const { return m_filtered; }
    // Whether a device of the group has a row (for an unfiltered table: whether the store has the
    // group, which the caller asks).
    bool Lists(qint32 group) const { return !m_filtered || m_places.contains(group); }

    int Count() const { return int(m_devices.size()); }
    qint32 DeviceAt(int row) const { return m_devices.value(row, 0); }
    qint32 GroupAt(int row) const { return m_groups.value(row, 0); }
    const QList<qint32>& Devices() const { return m_devices; }
    // The device's row; -1 when it has none.
    int RowOf(qint32 device) const;
    // The row a device of a listed group takes.
    int RowFor(qint32 device, qint32 group) const;
    void Insert(int row, qint32 device, qint32 group);
    void Remove(int row);
    // Keeps the rows whose device `keep` keeps, in their order; returns whether any went.
    template <class Keep> bool RemoveUnless(Keep keep)
    {
        QList<qint32> devices;
        QList<qint32> groups;
        for (int row = 0; row < Count(); ++row)
        {
            if (keep(m_devices.at(row)))
            {
                devices << m_devices.at(row);
                groups << m_groups.at(row);
            }
        }
        if (devices.size() == m_devices.size())
        {
            return false;
        }
        Reset(m_filtered, m_places, devices, groups);
        return true;
    }

private:
    int placeOf(qint32 group) const { return m_filtered ? m_places.value(group, -1) : 0; }
    // The first row whose key is not below (place, device).
    int lowerBound(int place, qint32 device) const;

    bool m_filtered = false;
    QHash<qint32, int> m_places;
    QList<qint32> m_devices;         // the device of each row
    QList<qint32> m_groups;          // the group each row's device was listed under
    QHash<qint32, qint32> m_groupOf; // device -> the group of its row
};
