// The process-wide client of the DDNS service, through which devices registered by serial
// number (DDNS id) are found: it asks the DDNS server for a device's current address and
// ports. It reads its server and account from the global settings file once at start-up.
#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>

// The answer record of a DDNS query (284 bytes); only the address and the port words are read.
struct DdnsAnswer
{
    static constexpr int kSize = 284;
    static constexpr int kAddressOffset = 64;
    static constexpr int kAddressSize = 64;
    static constexpr int kPortAltOffset = 132;
    static constexpr int kPort2Offset = 140;
    static constexpr int kPortOffset = 144;
    static constexpr int kPort3Offset = 148;

    unsigned char bytes[kSize] = {};

    QByteArray Address() const;
    qint32 Word(int offset) const;
    // The port word at 144, or the one at 132 when the words at 144, 140 and 148 are all 0.
    qint32 DevicePort() const;
};
static_assert(sizeof(DdnsAnswer) == 284);

class CDdnsClient
{
public:
    static constexpr int kServerIpSize = 256;
    static constexpr int kLoginNameSize = 64;
    static constexpr int kLoginPwdSize = 64;
    static constexpr int kErrorTexts = 10;
    static constexpr int kQueryTimeoutMs = 6000;
    // Error codes of a failed query.
    static constexpr int kErrInternal = 0;
    static constexpr int kErrCannotConnect = 3;

    // The one client; never null.
    static CDdnsClient* GetInstance();

    // Reads DDNS/ServerIP, LoginName, LoginPwd and ServerPort of Config.ini in the application
    // folder's user folder (core/UserRoot.h), without defaults: an absent key gives an empty text
    // or port 0. 1, or 0 when the user folder does not exist.
    int LoadSettings();
    int LoadSettings(const QString& appDir);
    // Sets the server and account directly (tests, the device edit page's trial).
    void SetServer(const QString& serverIp, int port, const QString& loginName, const QString& loginPwd);

    QString ServerIP() const;
    QString LoginName() const;
    QString LoginPwd() const;
    int ServerPort() const;
    bool ServerIsHostName() const;

    // Asks the server for the device with this DDNS id. On failure errorCode holds the
    // reason: 3 when the server cannot be reached, else the query's own code (0 when the
    // library gave none).
    bool QueryDeviceById(const QByteArray& ddnsId, DdnsAnswer& answer, int& errorCode);
    // The text of an error code ("Tip.DDNS UnKnown Error" outside 0 to 9).
    static QString ErrorText(int code);

private:
    CDdnsClient() = default;

    // Guards every field below, the resolved address included; never held across a query.
    mutable QMutex m_mutex;
    int m_serverPort = 0;
    char m_serverIp[kServerIpSize] = {};
    char m_resolvedIp[kServerIpSize] = {};
    char m_loginName[kLoginNameSize] = {};
    char m_loginPwd[kLoginPwdSize] = {};
    bool m_serverIsHostName = false;
};
