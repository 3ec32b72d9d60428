/*
 * Builds a user tree on disk for the benchmark: it copies the demo's tree, drops two admin files,
 * adds operators where asked, and then replaces the administrator's data.xml with a generated
 * site. Each device's fields follow from its index alone, except the channel count, which is
 * either drawn from a seeded generator or taken as a share of a fixed total. The copy has to come
 * first, because the later steps write into the admin folder it brings. The first step that fails
 * ends the work with false and leaves what was already written.
 */
#include "GeneratedSite.h"

#include "tests/common/FixtureTree.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

namespace SiteBench
{
namespace
{
// A fixed sequence, so that every run and every child reads the same site.
struct Lcg
{
    quint64 state;
    quint32 Next()
    {
        // The unsigned product wraps modulo 2^64, which is the generator's modulus, so no explicit
        // reduction is needed.
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The low bits of such a generator repeat after short periods, so the upper 31 are handed
        // out.
        return quint32(state >> 33);
    }
};

// Channels of device d: 4 to 32 (18 on average), or the share of a fixed total.
int ChannelsOf(const SiteShape& shape, int d, Lcg& rng)
{
    if (shape.channels <= 0)
        return 4 + int(rng.Next() % 29);
    // Differences of rounded-down running totals lose no channel: 10 channels over 4 devices give
    // 2, 3, 2, 3. The divisor is above zero because the caller's loop runs only for d below the
    // device count.
    const qint64 before = shape.channels * d / shape.devices;
    const qint64 upTo = shape.channels * (d + 1) / shape.devices;
    return int(upTo - before);
}

QByteArray DeviceLine(int id, int d, int channels, int group)
{
    const QByteArray n = QByteArray::number(d);
    const int fac = d % 3 == 0 ? 1 : d % 3 == 1 ? 3 : 4;
    const bool recorder = d % 2 == 0;
    QByteArray loginType = "0";
    // Adding 256 before taking the last two hex digits keeps a leading zero: 5 becomes 105, then
    // 05. Device 300 gets 00:16:10:00:01:2c.
    QByteArray mac = "00:16:" + QByteArray::number(0x10 + d / 16777216 % 0xE0, 16) + ":" +
                     QByteArray::number(d / 65536 % 256 + 256, 16).right(2) + ":" +
                     QByteArray::number(d / 256 % 256 + 256, 16).right(2) + ":" +
                     QByteArray::number(d % 256 + 256, 16).right(2);
    // Loopback addresses: whatever runs this site, nothing leaves the machine.
    QByteArray address = "127." + QByteArray::number(1 + d / 65536 % 250) + "." +
                         QByteArray::number(d / 256 % 256) + "." + QByteArray::number(d % 256);
    // The two special cases cannot overlap, since one needs an index ending in 7 and the other an
    // index ending in 3.
    if (d % 20 == 7)
    {
        loginType = "3"; // cloud ID: the ID stands in the address field
        address = "VC" + QByteArray::number(100000000000LL + d);
        mac.clear();
    }
    else if (d % 10 == 3)
    {
        loginType = "2"; // serial number: kept in the MAC field (SerialNumberDevices counts them)
        mac = "SN" + QByteArray::number(700000000LL + d);
        address.clear();
    }
    return "<Device ID=\"" + QByteArray::number(id) + "\" bIp=\"" + loginType + "\" MAC=\"" + mac +
           "\" DevName=\"Site device " + n + "\" Adress=\"" + address +
           "\" Port=\"8000\" UserName=\"admin\" PassWord=\"admin\" TotalChannel=\"" +
           QByteArray::number(channels) + "\" DigitChannel=\"" + QByteArray::number(recorder ? 0 : channels) +
           "\" AlarmChannel=\"4\" DevFac=\"" + QByteArray::number(fac) + "\" DevType=\"" +
           QByteArray(recorder ? "1" : "4") + "\" OrgID=\"" + QByteArray::number(group) + "\" />\n";
}

// The site's data.xml; its channels in `channelsOut`.
bool WriteSiteFile(const QString& path, const SiteShape& shape, qint64& channelsOut)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The seed depends on the device count alone, and a site with a fixed channel total draws
    // nothing from it.
    Lcg rng{quint64(shape.devices) * 7919 + 17};
    // The ID written here lies above every device ID: with 1,000 devices the last is 1999 and this
    // is 2001.
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<GlobalID ID=\"" +
                      QByteArray::number(kFirstDeviceId + shape.devices + 1) +
                      "\" />\n<OrgInfo>\n<Org ID=\"0\" OrgID=\"0\" OrgName=\"Site\" OrgType=\"0\">\n";
    for (int g = 0; g < kGroups + kVideoGroups; ++g)
    {
        const bool video = g >= kGroups;
        text += "  <Org ID=\"" + QByteArray::number(kFirstGroupId + g) + "\" OrgID=\"0\" OrgName=\"" +
                (video ? "Video group " : "Group ") + QByteArray::number(g) + "\" OrgType=\"" +
                (video ? "1" : "0") + "\" />\n";
    }
    text += "</Org>\n</OrgInfo>\n<DeviceInfo>\n";
    // Reset here, so a caller may pass the same variable for several sites.
    channelsOut = 0;
    for (int d = 0; d < shape.devices; ++d)
    {
        const int channels = ChannelsOf(shape, d, rng);
        channelsOut += channels;
        text += DeviceLine(kFirstDeviceId + d, d, channels, kFirstGroupId + d % kGroups);
        // Flushing once the text passes 8 MiB keeps the buffer small however many devices there
        // are.
        if (text.size() > (8 << 20))
        {
            if (file.write(text) != text.size())
                return false;
            text.clear();
        }
    }
    text += "</DeviceInfo>\n<VideoChannelInfo>\n";
    // Entries rotate through the video groups, whose IDs follow the ordinary ones: index 125 is
    // entry 5, so device 1125 goes to group 102.
    for (int d = 0; d < shape.devices; d += kVideoEvery)
        text += "<Video ID=\"" + QByteArray::number(kFirstDeviceId + d) + "\" ChannelNo=\"0\" OrgID=\"" +
                QByteArray::number(kFirstGroupId + kGroups + d / kVideoEvery % kVideoGroups) + "\" />\n";
    text += "</VideoChannelInfo>\n";
    return file.write(text) == text.size();
}

bool WriteText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// `count` operators beside the administrator, each with eight of the site's devices.
bool WriteOperators(const QString& users, int count, int devices)
{
    // Operators take the IDs 2 to count + 1 after the administrator's 1, so count + 2 is the first
    // free one.
    QByteArray list = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Userinfo>\n<GlobalID ID=\"" +
                      QByteArray::number(count + 2) + "\" />\n<User UserID=\"1\" UserName=\"admin\" />\n";
    for (int i = 0; i < count; ++i)
    {
        const QByteArray name = "operator" + QByteArray::number(i);
        const QByteArray id = QByteArray::number(i + 2);
        list += "<User UserID=\"" + id + "\" UserName=\"" + name + "\" />\n";
        const QString folder = users + QLatin1Char('/') + QString::fromLatin1(name);
        QByteArray owned =
            "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<GlobalID ID=\"1\" />\n<DeviceInfo>\n";
        // The check on devices also guards the modulo against zero. Operator 1 gets 1007, 1020,
        // 1033 and so on; from 92 devices up, an operator's eight are all different.
        for (int d = 0; d < 8 && devices > 0; ++d)
            owned +=
                "<Device ID=\"" + QByteArray::number(kFirstDeviceId + (i * 7 + d * 13) % devices) + "\" />\n";
        owned += "</DeviceInfo>\n";
        const QByteArray info = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Userinfo UserName=\"" + name +
                                "\" PicturePath=\"\" UserPhone=\"555-" + id +
                                "\" UserPassword=\"\" UserID=\"" + id +
                                "\" UserType=\"0\" UserPower=\"207\" />\n";
        // The folder must exist before the writes, as opening a QFile does not create directories.
        if (!QDir().mkpath(folder) || !WriteText(folder + QStringLiteral("/userinfo.xml"), info) ||
            !WriteText(folder + QStringLiteral("/data.xml"), owned))
            return false;
    }
    list += "</Userinfo>\n";
    return WriteText(users + QStringLiteral("/admin/userlist.xml"), list);
}
} // namespace

bool WriteUserTree(const QString& users, const SiteShape& shape, qint64& channels, int operators)
{
    if (!FixtureTree::CopyTree(QStringLiteral(VISTREL_SOURCE_DIR "/demo/User"), users))
        return false;
    const QString admin = users + QStringLiteral("/admin");
    // The results are ignored, so a demo tree without these files is no failure.
    QFile::remove(admin + QStringLiteral("/alarmlink.xml"));
    QFile::remove(admin + QStringLiteral("/preview.xml"));
    if (operators > 0 && !WriteOperators(users, operators, shape.devices))
        return false;
    return WriteSiteFile(admin + QStringLiteral("/data.xml"), shape, channels);
}
} // namespace SiteBench
