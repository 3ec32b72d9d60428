// The DDNS query itself, over the DDNS client library; built into the device layer, which
// links that library.
#include "device/bus/CDdnsClient.h"

#include "DDNSClientApi.h"
#include "TextField.h"
#include "device/bus/DeviceLog.h"

#include <QHostInfo>
#include <cstring>

bool CDdnsClient::QueryDeviceById(const QByteArray& ddnsId, DdnsAnswer& answer, int& errorCode)
{
    QByteArray address;
    QString hostName;
    int port;
    {
        QMutexLocker lock(&m_mutex);
        port = m_serverPort;
        if (!m_serverIsHostName)
            address = QByteArray(m_serverIp, int(strnlen(m_serverIp, sizeof(m_serverIp))));
        else if (m_resolvedIp[0])
            address = QByteArray(m_resolvedIp, int(strnlen(m_resolvedIp, sizeof(m_resolvedIp))));
        else
            hostName = TextOfField(m_serverIp, sizeof(m_serverIp));
    }
    if (!hostName.isEmpty())
    {
        // The lookup blocks; it runs without the lock.
        const QHostInfo info = QHostInfo::fromName(hostName);
        if (!info.addresses().isEmpty())
        {
            address = info.addresses().first().toString().toUtf8();
            QMutexLocker lock(&m_mutex);
            CopyTextField(m_resolvedIp, sizeof(m_resolvedIp), address);
        }
    }

    const int handle = DDNSClientApi_ConnectDDNSServer(address.constData(), port);
    if (handle < 0)
    {
        QMutexLocker lock(&m_mutex);
        m_resolvedIp[0] = '\0'; // the next query resolves the name again
        errorCode = kErrCannotConnect;
        return false;
    }
    DdnsAnswer found;
    const int result = DDNSClientApi_QueryDevByID(handle, ddnsId.constData(), found.bytes, kQueryTimeoutMs);
    DDNSClientApi_Close(handle);
    if (result != 0)
    {
        // The query's own code says why; codes outside the table read as unknown.
        errorCode = result;
        qCDebug(lcDevice) << "DDNS query failed:" << ErrorText(result);
        return false;
    }
    answer = found;
    return true;
}
