// The process-wide client of the DDNS service, through which devices registered by serial
// number are found. It reads its server and account from the global settings file once at
// start-up.
#pragma once

#include <QMutex>
#include <QString>

class CDdnsClient
{
public:
    static constexpr int kServerIpSize = 512;
    static constexpr int kLoginNameSize = 64;
    static constexpr int kLoginPwdSize = 64;

    // The one client; never null.
    static CDdnsClient* GetInstance();

    // Reads DDNS/ServerIP, LoginName, LoginPwd and ServerPort of "../User/Config.ini" beside the
    // application folder, without defaults: an absent key gives an empty text or port 0.
    // 1, or 0 when the folder "../User" does not exist.
    int LoadSettings();
    int LoadSettings(const QString& appDir);

    QString ServerIP() const;
    QString LoginName() const;
    QString LoginPwd() const;
    int ServerPort() const;

private:
    CDdnsClient() = default;

    mutable QMutex m_mutex; // guards the fields below
    char m_serverIp[kServerIpSize] = {};
    char m_loginName[kLoginNameSize] = {};
    char m_loginPwd[kLoginPwdSize] = {};
    int m_serverPort = 0;
};
