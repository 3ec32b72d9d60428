// The settings in memory: loaded after login from the global and the per-user Config.ini,
// edited in place by the settings page and written back by CDataCenter::SaveConfig.
#pragma once

#include <QMap>
#include <QString>
#include <QTime>
#include <QtGlobal>

// Deployment values: the servers the client reaches when Config.ini names none.
inline constexpr const char* kDefaultDdnsServer = "ddns.vistrel.net";
inline constexpr const char* kDefaultNatServer = "nat.vistrel.net";
inline constexpr const char* kDefaultDdnsPassword = "804719";
inline constexpr const char* kAdminUserName = "admin";

struct BasicSettings
{
    QString Language = QStringLiteral("English"); // Basic/Language
    bool AutoStart = false;                       // Login/AutoStart
    bool AutoLogin = false;                       // Login/AutoLogin
    bool StartRecordPlan = false;                 // Basic/StartRecordPlan
    bool RecoverPreview = false;                  // Basic/RecoverPreview
    bool VideoGroup = false;                      // Login/videogroup
    bool DisableCloud = false;                    // Basic/Disablecloud
    bool DisableQnCloud = false;                  // Basic/Disableqncloud
};

struct DdnsSettings
{
    QString ServerIP = QString::fromLatin1(kDefaultDdnsServer);
    qint32 ServerPort = 15000;
    QString LoginName = QString::fromLatin1(kAdminUserName);
    QString LoginPwd = QString::fromLatin1(kDefaultDdnsPassword);
};

// The NAT service handed to every plugin when the plugin host creates it.
struct NatServiceSettings
{
    QString ServerIP = QString::fromLatin1(kDefaultNatServer);
    qint32 ServerPort = 8000;
    QString LoginName;
    QString LoginPwd;
    qint32 Type = 3; // 3 port-mapping service, 2 storage server
};

struct AlarmSettings
{
    bool Sound = false;
    QString SoundFile;
    bool PopDialog = false;
    bool PopEmap = false;
    qint32 WindowsCount = 0;
    bool AcceptAll = false;
};

struct TimeCheckSettings
{
    qint32 DayMask = 0; // bit 0 on, bit n for ISO weekday n
    QTime CheckTime = QTime(0, 0, 0);
};

struct StorageSettings
{
    QString PicturePath;
    QString HandleRecordPath;
    QString RemoteRecordPath;
    QString BackupRecordPath;
    qint32 MiniLimitSpace = 1;     // megabytes
    qint32 HandlePackInterval = 0; // minutes; 0 means kDefaultManualFileMinutes
    qint32 PicBMP = 0;             // 0 ".jpg", else ".bmp"
    qint32 RecordType = 0;         // 0 ".h264", 1 ".avi"
    bool isCover = false;
    qint32 TimePackInterval = 15;
    bool isTimeCover = false;

    // The length of a manual recording file in force, in minutes: the stored one, or the default
    // for a stored 0.
    static constexpr qint32 kDefaultManualFileMinutes = 30;
    qint32 ManualFileMinutes() const
    {
        return HandlePackInterval == 0 ? kDefaultManualFileMinutes : HandlePackInterval;
    }
};

struct LogRetentionSettings
{
    qint32 AlarmLogSaveTime = 0;  // days
    qint32 SystemLogSaveTime = 0; // days
};

// What the device editor fills in when the operator picks a model (device-type key): the port
// (0: the editor's own default port), user and password, and the device type it sets (0: leaves
// it) with whether the type list is then locked. Factory passwords live here, not in the code.
struct ModelDefault
{
    qint32 Port = 0;
    QString User = QString::fromLatin1(kAdminUserName);
    QString PassWord;
    qint32 DevType = 0;
    bool LockDevType = false;
};
// Global Config.ini section [ModelDefaults], one group per device-type key ("4\Port", "4\User",
// "4\PassWord", "4\DevType", "4\LockDevType"); a key the file leaves out keeps this table's value.
QMap<qint32, ModelDefault> BuiltInModelDefaults();

struct SystemSettings
{
    BasicSettings Basic;
    DdnsSettings Ddns;
    NatServiceSettings NatService;
    AlarmSettings Alarm;
    TimeCheckSettings TimeCheck;
    StorageSettings Storage;
    LogRetentionSettings LogRetention;
    QMap<qint32, ModelDefault> ModelDefaults = BuiltInModelDefaults();

    // The defaults of a device-type key; a key without an entry resets to port 0 and "admin".
    ModelDefault ModelDefaultOf(qint32 fac) const { return ModelDefaults.value(fac, ModelDefault()); }
};
