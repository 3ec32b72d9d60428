// The generated site bench_site logs in to: the demo's user tree whose administrator holds a site of
// many devices in 100 device groups and four video groups, and, where asked, many operators. The same
// shape gives the same file in every run and every child.
#pragma once

#include <QString>
#include <QtGlobal>

namespace SiteBench
{
constexpr int kGroups = 100;
constexpr int kVideoGroups = 4;
constexpr int kFirstGroupId = 1; // the root is 0
constexpr int kFirstDeviceId = 1000;
constexpr int kVideoEvery = 25;

struct SiteShape
{
    int devices = 0;
    qint64 channels = 0; // > 0: that total spread over the devices; else 4 to 32 each
};

// Devices of a site of `devices` that are looked up by serial number (a DDNS server gives their
// address): a tenth of them.
constexpr int SerialNumberDevices(int devices)
{
    return devices > 3 ? (devices + 6) / 10 : 0;
}

// The demo's user tree (administrator "admin", password "admin") with the site's data.xml and
// nothing that names the demo's devices, and `operators` users beside the administrator.
bool WriteUserTree(const QString& users, const SiteShape& shape, qint64& channels, int operators = 0);
} // namespace SiteBench
