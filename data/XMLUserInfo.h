// A user's own record and its file userinfo.xml: name, enciphered password, picture, phone,
// kind, rights mask and the devices the user may see.
#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include "LeftOutXml.h"

class TiXmlElement;

// One device a user may see.
struct UserDevice
{
    char DeviceName[256] = {};
    char DeviceIP[256] = {};
    qint32 DevicePort = 0;
    qint32 DeviceType = 0;
    qint32 ID = 0;
};

// Bits of the rights mask ("UserPower").
enum UserRight
{
    RightMonitorPlan = 0,
    RightPlayback = 1,
    RightPtzControl = 2,
    RightBackup = 3,
    RightDeviceManage = 4,
    RightDecodeControl = 5,
    RightAlarmLink = 6,
    RightEmap = 7,
};

class XMLUserInfo
{
public:
    XMLUserInfo() = default;
    virtual ~XMLUserInfo() = default;

    int Load(const char* path);
    int Save(const char* path) const;
    bool HasDeviceAddress(const char* address) const;
    int AddDevice(const UserDevice& dev);
    int UpdateDevice(const UserDevice& dev);
    int RemoveDeviceByAddress(const char* addressAndPort);
    int RemoveDevice(qint32 id);
    int ClearDevices();
    int FirstUserDevice(UserDevice& out);
    int NextUserDevice(UserDevice& out);
    int CopyFrom(const XMLUserInfo* src);
    XMLUserInfo* Clone() const;
    int DeviceCount() const { return m_devices.size(); }

    qint32 m_userId = 0;
    char m_userName[256] = {};
    char m_password[256] = {}; // enciphered, upper-case hexadecimal
    char m_picturePath[256] = {};
    char m_phone[128] = {};
    static constexpr qint32 kTypeSystemManager = 1; // m_userType of a system manager
    qint32 m_userType = 0;
    qint32 m_userPower = 0;

private:
    // The record from its element; a code of the first attribute missing, entries read before it kept.
    int read(const TiXmlElement* root);

    QList<UserDevice> m_devices;
    int m_cursor = 0;
    // Elements of the file the record does not read, written back after the devices.
    QList<QByteArray> m_unread;
    // What the record's element and each device's hold beyond what is read, by the device's
    // address: a page that lists the devices anew finds each one's again.
    LeftOutXml::NotRead m_notRead;
    LeftOutXml::NotReadByKey<QByteArray> m_deviceNotRead;
};
