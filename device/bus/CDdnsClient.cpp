/*
 * Keeps the DDNS server address and account under one mutex, and reads the address and port out of
 * a query's answer record. LoadSettings takes the values from Config.ini and hands them to
 * SetServer, which also decides whether the server is an IP text or a host name. QueryDeviceById
 * relies on that flag and on the resolved address kept beside it. Two getter calls in a row may
 * fall on either side of a SetServer.
 */
#include "device/bus/CDdnsClient.h"

#include "core/OutsideFile.h"
#include "core/TextField.h"
#include "core/UserRoot.h"
#include "data/IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSettings>
#include <cstring>

namespace
{
QMutex g_ddnsInstanceMutex; // held around the lookup of the one client

const char* const kErrorTextTable[CDdnsClient::kErrorTexts] = {
    "DDNS Interal Error",
    "DDNSNo Error",
    "DDNS Invalid Ip or Port",
    "DDNS Cannot Connect to The DDNS Server",
    "DDNS Send Login Request Failed",
    "DDNS User Name or Password Is Not Correct",
    "DDNS Login to The DDNS Server Timeout",
    "DDNS Send Query By ID Request Failed",
    "DDNS The Device of This ID Is Not Existed",
    "DDNS Query By ID Timeout",
};

// An IPv4 dotted quad or an IPv6 text; anything else is a host name to resolve.
bool LooksLikeIpAddress(const QString& text)
{
    static const QRegularExpression v4(QStringLiteral(
        "^((25[0-5]|2[0-4]\\d|1\\d\\d|[1-9]?\\d)\\.){3}(25[0-5]|2[0-4]\\d|1\\d\\d|[1-9]?\\d)$"));
    // Checks the characters, not the structure; LooksLikeIpAddress also wants a colon, so a name
    // made of hex letters, such as cafe, stays a host name.
    static const QRegularExpression v6(QStringLiteral("^[0-9A-Fa-f:.]+$"));
    return v4.match(text).hasMatch() || (text.contains(QLatin1Char(':')) && v6.match(text).hasMatch());
}
} // namespace

QByteArray DdnsAnswer::Address() const
{
    const char* text = reinterpret_cast<const char*>(bytes + kAddressOffset);
    // Reads at most 63 of the 64 bytes, so a field without a terminator still ends inside itself.
    return QByteArray(text, int(strnlen(text, kAddressSize - 1)));
}

qint32 DdnsAnswer::Word(int offset) const
{
    qint32 value = 0;
    // Copied because the offset need not be aligned for a qint32; the caller keeps offset + 4
    // within kSize.
    std::memcpy(&value, bytes + offset, sizeof(value));
    return value;
}

qint32 DdnsAnswer::DevicePort() const
{
    if (Word(kPortOffset) == 0 && Word(kPort2Offset) == 0 && Word(kPort3Offset) == 0)
        return Word(kPortAltOffset);
    return Word(kPortOffset);
}

CDdnsClient* CDdnsClient::GetInstance()
{
    QMutexLocker lock(&g_ddnsInstanceMutex);
    static CDdnsClient client;
    return &client;
}

int CDdnsClient::LoadSettings()
{
    return LoadSettings(QCoreApplication::applicationDirPath());
}

int CDdnsClient::LoadSettings(const QString& appDir)
{
    const QDir dir(UserRootFor(appDir));
    if (!dir.exists())
    {
        // SetServer is not reached, so the server and account held so far stay.
        return 0;
    }
    const QString configPath = dir.absolutePath() + QStringLiteral("/Config.ini");
    OutsideFile::PrepareSettingsFile(configPath);
    const QSettings config(configPath, QSettings::IniFormat);
    const auto text = [&](const char* key)
    {
        // QSettings splits an unquoted INI value at its commas; a password a,b arrives as a list
        // and is joined again.
        const QVariant v = config.value(QLatin1String(key));
        return v.typeId() == QMetaType::QStringList ? v.toStringList().join(QLatin1Char(',')) : v.toString();
    };
    SetServer(text("DDNS/ServerIP"), IniFile::Number(config, QStringLiteral("DDNS/ServerPort"), 0, 65535),
              text("DDNS/LoginName"), text("DDNS/LoginPwd"));
    return 1;
}

void CDdnsClient::SetServer(const QString& serverIp, int port, const QString& loginName,
                            const QString& loginPwd)
{
    QMutexLocker lock(&m_mutex);
    CopyTextField(m_serverIp, serverIp);
    CopyTextField(m_loginName, loginName);
    CopyTextField(m_loginPwd, loginPwd);
    m_serverPort = port;
    // Otherwise a query would go on using the address resolved for the former host name.
    m_resolvedIp[0] = '\0';
    m_serverIsHostName = !LooksLikeIpAddress(serverIp);
}

QString CDdnsClient::ServerIP() const
{
    QMutexLocker lock(&m_mutex);
    return TextOfField(m_serverIp, sizeof(m_serverIp));
}

QString CDdnsClient::LoginName() const
{
    QMutexLocker lock(&m_mutex);
    return TextOfField(m_loginName, sizeof(m_loginName));
}

QString CDdnsClient::LoginPwd() const
{
    QMutexLocker lock(&m_mutex);
    return TextOfField(m_loginPwd, sizeof(m_loginPwd));
}

int CDdnsClient::ServerPort() const
{
    QMutexLocker lock(&m_mutex);
    return m_serverPort;
}

bool CDdnsClient::ServerIsHostName() const
{
    QMutexLocker lock(&m_mutex);
    return m_serverIsHostName;
}

QString CDdnsClient::ErrorText(int code)
{
    // QueryDeviceById passes on the library's code unchecked, so the index is bounded here: 9 is
    // the last entry, 10 reads as unknown.
    if (code < 0 || code >= kErrorTexts)
        return QStringLiteral("Tip.DDNS UnKnown Error");
    return QString::fromLatin1(kErrorTextTable[code]);
}
