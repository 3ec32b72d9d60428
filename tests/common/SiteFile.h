// The administrator's data.xml of a generated site: `devices` four-channel devices of plugin family 1
// in one group, ids 1 to `devices`, each at the address and port `where` gives it. Addresses no
// device holds make a site that never answers.
#pragma once

#include <QByteArray>

#include <functional>
#include <utility>

inline QByteArray SiteFile(int devices, const std::function<std::pair<QByteArray, int>(int)>& where)
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<GlobalID ID=\"" +
                      QByteArray::number(devices + 2) +
                      "\" />\n<OrgInfo>\n<Org ID=\"0\" OrgID=\"0\" OrgName=\"Site\" OrgType=\"0\" />\n"
                      "</OrgInfo>\n<DeviceInfo>\n";
    for (int d = 1; d <= devices; ++d)
    {
        const QByteArray n = QByteArray::number(d);
        const auto [address, port] = where(d);
        text += "<Device ID=\"" + n + "\" bIp=\"0\" MAC=\"\" DevName=\"Device " + n + "\" Adress=\"" +
                address + "\" Port=\"" + QByteArray::number(port) +
                "\" UserName=\"admin\" PassWord=\"admin\" TotalChannel=\"4\" DigitChannel=\"0\" "
                "AlarmChannel=\"4\" DevFac=\"1\" DevType=\"1\" OrgID=\"0\" />\n";
    }
    return text + "</DeviceInfo>\n";
}
