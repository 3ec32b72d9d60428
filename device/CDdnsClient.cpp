/*
 * Holds the DDNS server address and account, copied from Config.ini into fixed-size fields.
 * LoadSettings fills them and the getters return copies, both under m_mutex, so a load may run
 * beside readers. Until a load succeeds the texts are empty and the port is 0.
 */
#include "device/CDdnsClient.h"

#include "core/TextField.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutexLocker>
#include <QSettings>

namespace
{
QMutex g_ddnsInstanceMutex; // held around the lookup of the one client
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
    QDir dir(appDir);
    // Without the folder the fields keep what they held before.
    if (!dir.cd(QStringLiteral("../User")))
    {
        return 0;
    }
    const QSettings config(dir.absolutePath() + QStringLiteral("/Config.ini"), QSettings::IniFormat);
    const auto text = [&](const char* key)
    {
        const QVariant v = config.value(QLatin1String(key));
        // QSettings splits an unquoted INI value at its commas into a list; joining turns "a", "b"
        // back into "a,b".
        return v.typeId() == QMetaType::QStringList ? v.toStringList().join(QLatin1Char(',')) : v.toString();
    };
    // Held over all the fields, so no getter runs while a load is half done.
    QMutexLocker lock(&m_mutex);
    CopyTextField(m_serverIp, text("DDNS/ServerIP"));
    CopyTextField(m_loginName, text("DDNS/LoginName"));
    CopyTextField(m_loginPwd, text("DDNS/LoginPwd"));
    m_serverPort = config.value(QStringLiteral("DDNS/ServerPort")).toInt();
    return 1;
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
