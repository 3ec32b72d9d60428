// The demo's devices beside a generated site, as the benches that run the real client at a large site
// lay them out: the demo's devices in the administrator's data.xml, and the simulated devices' file
// of the demo with the wait of a login to an address nobody holds. Needs VISTREL_SOURCE_DIR.
#pragma once

#include "bench/common/ClientTree.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

namespace DemoSite
{
// The demo's devices ahead of the generated site's in the administrator's data.xml, or after them
// (their groups, 1 and 2, are groups of the site as well). Ahead, they keep their ids, which the
// demo's alarm linkage names. Listed last, they take the ids after the site's, as devices added
// last would: the client goes through a site in the order of its ids.
inline bool AddDemoDevices(const QString& dataXml, bool last)
{
    QFile demo(QStringLiteral(VISTREL_SOURCE_DIR "/demo/User/admin/data.xml"));
    QFile site(dataXml);
    if (!demo.open(QIODevice::ReadOnly) || !site.open(QIODevice::ReadOnly))
        return false;
    QByteArray text = site.readAll();
    site.close();
    const QByteArray nextIdKey = "<GlobalID ID=\"";
    const int nextIdAt = int(text.indexOf(nextIdKey));
    const int nextIdEnd = nextIdAt < 0 ? -1 : int(text.indexOf('"', nextIdAt + nextIdKey.size()));
    if (last && nextIdEnd < 0)
        return false;
    int nextId =
        last ? text.mid(nextIdAt + nextIdKey.size(), nextIdEnd - nextIdAt - nextIdKey.size()).toInt() : 0;
    QByteArray devices;
    for (const QByteArray& line : demo.readAll().split('\n'))
    {
        QByteArray device = line.trimmed();
        if (!device.startsWith("<Device "))
            continue;
        const int id = int(device.indexOf(" ID=\""));
        const int idEnd = id < 0 ? -1 : int(device.indexOf('"', id + 5));
        if (last && idEnd < 0)
            return false;
        if (last)
            device.replace(id + 5, idEnd - id - 5, QByteArray::number(nextId++));
        devices += device + '\n';
    }
    const QByteArray open = "<DeviceInfo>\n";
    const int at = int(last ? text.indexOf("</DeviceInfo>") : text.indexOf(open));
    if (at < 0 || devices.isEmpty())
        return false;
    text.insert(last ? at : at + open.size(), devices);
    if (last)
    {
        const int from = nextIdAt + nextIdKey.size();
        text.replace(from, nextIdEnd - from, QByteArray::number(nextId));
    }
    return ClientTree::WriteFile(dataXml, text);
}

// The demo's simulated devices without the alarms they raise by themselves, and a login to an
// address that no device holds failing after `loginFailDelayS`, as a connect to a host that is not
// there times out. Empty when the demo's file does not read.
inline QByteArray DeviceFileWithoutAlarms(int loginFailDelayS)
{
    QFile demo(QStringLiteral(VISTREL_SOURCE_DIR "/demo/SDK/SimDevices.xml"));
    if (!demo.open(QIODevice::ReadOnly))
        return {};
    QByteArray text;
    for (const QByteArray& line : demo.readAll().split('\n'))
        if (!line.trimmed().startsWith("<AlarmSchedule"))
            text += line + '\n';
    text.replace("<SimDevices>",
                 "<SimDevices loginFailDelay=\"" + QByteArray::number(loginFailDelayS) + "\">");
    return text.contains("loginFailDelay") ? text : QByteArray();
}
} // namespace DemoSite
