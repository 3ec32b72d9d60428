// The settings files: the global ../User/Config.ini and the user's own Config.ini.
#include "CDataCenter.h"

#include "IniFile.h"
#include "core/UnreadFiles.h"

#include <QDir>
#include <QList>
#include <QSettings>
#include <QTime>
#include <QVariant>

#include <functional>
#include <limits>
#include <utility>

namespace
{
constexpr int kMaxAlarmPanes = 64;
constexpr int kDayMaskBits = 0xFF;       // bit 0 switch, bits 1 to 7 the weekdays
constexpr int kMaxPackMinutes = 24 * 60; // one recording file covers a day at most
constexpr int kMaxRetentionDays = 3650;
// The NAT-service group is written "pelora"; older files may spell it "Pelora", and keys
// are case-sensitive here.
QString natGroup(const QSettings& ini)
{
    const QString written = QStringLiteral("pelora");
    const QString other = QStringLiteral("Pelora");
    if (ini.contains(written + QStringLiteral("/ServerIP")) || ini.childGroups().contains(written) ||
        !ini.childGroups().contains(other))
        return written;
    return other;
}

QString text(const QSettings& ini, const QString& key)
{
    return ini.value(key).toString();
}

// The section only overrides what it names; its passwords are never logged.
void loadModelDefaults(const QSettings& ini, QMap<qint32, ModelDefault>& table)
{
    table = BuiltInModelDefaults();
    const QString section = QStringLiteral("ModelDefaults/");
    const QStringList keys = ini.allKeys();
    for (const QString& key : keys)
    {
        if (!key.startsWith(section))
            continue;
        const QStringList parts = key.mid(section.size()).split(QLatin1Char('/'));
        bool ok = false;
        const qint32 fac = parts.value(0).toInt(&ok);
        if (!ok || parts.size() != 2)
            continue;
        const QVariant value = ini.value(key);
        ModelDefault& entry = table[fac];
        const QString field = parts.at(1);
        if (field == QLatin1String("Port"))
            entry.Port = value.toInt();
        else if (field == QLatin1String("User"))
            entry.User = value.toString();
        else if (field == QLatin1String("PassWord"))
            entry.PassWord = value.toString();
        else if (field == QLatin1String("DevType"))
            entry.DevType = value.toInt();
        else if (field == QLatin1String("LockDevType"))
            entry.LockDevType = value.toBool();
    }
}
} // namespace

QMap<qint32, ModelDefault> BuiltInModelDefaults()
{
    auto entry = [](qint32 port, const char* password, qint32 type = 0, bool lock = false)
    {
        ModelDefault d;
        d.Port = port;
        d.PassWord = QString::fromLatin1(password);
        d.DevType = type;
        d.LockDevType = lock;
        return d;
    };
    QMap<qint32, ModelDefault> table;
    table.insert(1, entry(0, "", 2, true));
    table.insert(3, entry(37777, "tarpu"));
    table.insert(4, entry(8000, "80619"));
    table.insert(5, entry(34567, ""));
    table.insert(6, entry(6666, "tarpu", 2, false));
    table.insert(7, entry(554, "tarpu"));
    table.insert(9, entry(80, ""));
    table.insert(14, entry(30001, "tarpu"));
    return table;
}

namespace
{
// One setting of a settings file: how the load reads its key into the record, true when the file's
// own text gives the value and may stay as it is (an empty language or a port without its server
// leave the record as it was, a switch spelled otherwise than a save writes it is written anew), and
// what a save writes of the record (nothing for a key only read).
struct Setting
{
    QString key;
    std::function<bool(const QSettings&, SystemSettings&)> read;
    std::function<QVariant(const SystemSettings&)> write;
};

// A field of the record, by its block and its name in the block.
template <class Block, class T> struct Field
{
    Block SystemSettings::*block;
    T Block::*name;
    T& Of(SystemSettings& s) const { return (s.*block).*name; }
    const T& Of(const SystemSettings& s) const { return (s.*block).*name; }
};

// A switch, which the file may hold as anything QVariant reads as a boolean; written as the numbers
// 0 and 1 (asNumber) or as "true" and "false".
template <class Block> Setting Switch(const char* key, Field<Block, bool> field, bool asNumber)
{
    const QString name = QLatin1String(key);
    return {name,
            [name, field, asNumber](const QSettings& ini, SystemSettings& s)
            {
                const QVariant v = ini.value(name, false);
                field.Of(s) = v.toBool();
                const QString spelled = v.toString();
                return !asNumber || spelled == QLatin1String("0") || spelled == QLatin1String("1");
            },
            [field, asNumber](const SystemSettings& s)
            { return asNumber ? QVariant(int(field.Of(s))) : QVariant(field.Of(s)); }};
}

// A switch the save does not write.
template <class Block> Setting ReadOnlySwitch(const char* key, Field<Block, bool> field)
{
    Setting setting = Switch(key, field, false);
    setting.write = {};
    return setting;
}

// A number within [0, max]; absentAs stands for 0 (and so for a value out of range or none).
template <class Block>
Setting Number(const QString& key, int max, Field<Block, qint32> field, qint32 absentAs = 0)
{
    return {key,
            [key, max, field, absentAs](const QSettings& ini, SystemSettings& s)
            {
                const int n = IniFile::Number(ini, key, 0, max);
                field.Of(s) = n == 0 ? absentAs : n;
                return true;
            },
            [field](const SystemSettings& s) { return QVariant(field.Of(s)); }};
}

// A text taken only when the file's is not empty: an empty one leaves the value in use.
template <class Block> Setting TextIfAny(const QString& key, Field<Block, QString> field)
{
    return {key,
            [key, field](const QSettings& ini, SystemSettings& s)
            {
                const QString v = text(ini, key);
                if (v.isEmpty())
                    return false;
                field.Of(s) = v;
                return true;
            },
            [field](const SystemSettings& s) { return QVariant(field.Of(s)); }};
}

// A text that is `fallback` when empty (or none).
template <class Block>
Setting Text(const QString& key, Field<Block, QString> field, const QString& fallback = {})
{
    return {key,
            [key, field, fallback](const QSettings& ini, SystemSettings& s)
            {
                const QString v = text(ini, key);
                field.Of(s) = v.isEmpty() ? fallback : v;
                return true;
            },
            [field](const SystemSettings& s) { return QVariant(field.Of(s)); }};
}

// A port, read only beside its server: without one the port stays as it was.
template <class Block>
Setting PortBeside(const QString& key, const QString& server, Field<Block, qint32> field)
{
    return {key,
            [key, server, field](const QSettings& ini, SystemSettings& s)
            {
                if (text(ini, server).isEmpty())
                    return false;
                field.Of(s) = IniFile::Number(ini, key, 0, kMaxPort);
                return true;
            },
            [field](const SystemSettings& s) { return QVariant(field.Of(s)); }};
}

// The global file's settings, the NAT service's in the group `nat` (as the file spells it).
QList<Setting> GlobalSettings(const QString& nat)
{
    using S = SystemSettings;
    const auto natKey = [&nat](const char* name) { return nat + QLatin1Char('/') + QLatin1String(name); };
    const QString ddnsServer = QStringLiteral("DDNS/ServerIP");
    Setting natType = Number(natKey("type"), std::numeric_limits<int>::max(),
                             Field<NatServiceSettings, qint32>{&S::NatService, &NatServiceSettings::Type});
    // The saved service type comes back; without one it stays at its default.
    natType.read = [key = natKey("type")](const QSettings& ini, SystemSettings& s)
    {
        s.NatService.Type = IniFile::Number(ini, key, 0, std::numeric_limits<int>::max(), s.NatService.Type);
        return true;
    };
    return {
        Switch("Login/AutoStart", Field<BasicSettings, bool>{&S::Basic, &BasicSettings::AutoStart}, true),
        Switch("Login/AutoLogin", Field<BasicSettings, bool>{&S::Basic, &BasicSettings::AutoLogin}, true),
        ReadOnlySwitch("Login/videogroup", Field<BasicSettings, bool>{&S::Basic, &BasicSettings::VideoGroup}),
        Number(QStringLiteral("Storyage/Capture"), 1,
               Field<StorageSettings, qint32>{&S::Storage, &StorageSettings::PicBMP}),
        Number(QStringLiteral("Storyage/RecordType"), 1,
               Field<StorageSettings, qint32>{&S::Storage, &StorageSettings::RecordType}),
        TextIfAny(QStringLiteral("Basic/Language"),
                  Field<BasicSettings, QString>{&S::Basic, &BasicSettings::Language}),
        ReadOnlySwitch("Basic/Disablecloud",
                       Field<BasicSettings, bool>{&S::Basic, &BasicSettings::DisableCloud}),
        ReadOnlySwitch("Basic/Disableqncloud",
                       Field<BasicSettings, bool>{&S::Basic, &BasicSettings::DisableQnCloud}),
        TextIfAny(ddnsServer, Field<DdnsSettings, QString>{&S::Ddns, &DdnsSettings::ServerIP}),
        TextIfAny(QStringLiteral("DDNS/LoginName"),
                  Field<DdnsSettings, QString>{&S::Ddns, &DdnsSettings::LoginName}),
        TextIfAny(QStringLiteral("DDNS/LoginPwd"),
                  Field<DdnsSettings, QString>{&S::Ddns, &DdnsSettings::LoginPwd}),
        PortBeside(QStringLiteral("DDNS/ServerPort"), ddnsServer,
                   Field<DdnsSettings, qint32>{&S::Ddns, &DdnsSettings::ServerPort}),
        TextIfAny(natKey("ServerIP"),
                  Field<NatServiceSettings, QString>{&S::NatService, &NatServiceSettings::ServerIP}),
        TextIfAny(natKey("LoginName"),
                  Field<NatServiceSettings, QString>{&S::NatService, &NatServiceSettings::LoginName}),
        TextIfAny(natKey("LoginPwd"),
                  Field<NatServiceSettings, QString>{&S::NatService, &NatServiceSettings::LoginPwd}),
        PortBeside(natKey("ServerPort"), natKey("ServerIP"),
                   Field<NatServiceSettings, qint32>{&S::NatService, &NatServiceSettings::ServerPort}),
        natType,
    };
}

// The user's own file. Every number is range-checked; out of range counts as absent (0), which the
// rules here and the users of each setting turn into its default. An empty folder is the user's own
// sub-folder of that name.
QList<Setting> UserSettings(const QString& userFolder)
{
    using S = SystemSettings;
    const auto folder = [&userFolder](const char* sub)
    { return userFolder + QLatin1Char('/') + QLatin1String(sub); };
    Setting dayMask = Number(QStringLiteral("Time/isCheck"), kDayMaskBits,
                             Field<TimeCheckSettings, qint32>{&S::TimeCheck, &TimeCheckSettings::DayMask});
    dayMask.write = [](const SystemSettings& s)
    { return QVariant(static_cast<quint32>(s.TimeCheck.DayMask)); };
    const QString checkTime = QStringLiteral("Time/CheckTime");
    const Setting time{checkTime,
                       [checkTime](const QSettings& ini, SystemSettings& s)
                       {
                           s.TimeCheck.CheckTime =
                               QTime::fromString(text(ini, checkTime), QStringLiteral("hh:mm:ss"));
                           return true;
                       },
                       [](const SystemSettings& s)
                       {
                           return QVariant(s.TimeCheck.CheckTime.isValid()
                                               ? s.TimeCheck.CheckTime.toString(QStringLiteral("hh:mm:ss"))
                                               : QString());
                       }};
    return {
        Switch("Basic/StartRecordPlan",
               Field<BasicSettings, bool>{&S::Basic, &BasicSettings::StartRecordPlan}, false),
        Switch("Basic/RecoverPreview", Field<BasicSettings, bool>{&S::Basic, &BasicSettings::RecoverPreview},
               false),
        Switch("Alarm/Sound", Field<AlarmSettings, bool>{&S::Alarm, &AlarmSettings::Sound}, false),
        Text(QStringLiteral("Alarm/SoundFile"),
             Field<AlarmSettings, QString>{&S::Alarm, &AlarmSettings::SoundFile}),
        Switch("Alarm/PopDialog", Field<AlarmSettings, bool>{&S::Alarm, &AlarmSettings::PopDialog}, false),
        Number(QStringLiteral("Alarm/WindowsCount"), kMaxAlarmPanes,
               Field<AlarmSettings, qint32>{&S::Alarm, &AlarmSettings::WindowsCount}),
        Switch("Alarm/AcceptAll", Field<AlarmSettings, bool>{&S::Alarm, &AlarmSettings::AcceptAll}, false),
        Switch("Alarm/PopEmap", Field<AlarmSettings, bool>{&S::Alarm, &AlarmSettings::PopEmap}, false),
        dayMask,
        time,
        Text(QStringLiteral("Storage/PicturePath"),
             Field<StorageSettings, QString>{&S::Storage, &StorageSettings::PicturePath}, folder("Picture")),
        Number(QStringLiteral("Storage/PicBMP"), 1,
               Field<StorageSettings, qint32>{&S::Storage, &StorageSettings::PicBMP}),
        Text(QStringLiteral("Storage/HandleRecordPath"),
             Field<StorageSettings, QString>{&S::Storage, &StorageSettings::HandleRecordPath},
             folder("ManualRecord")),
        Text(QStringLiteral("Storage/RemoteRecordPath"),
             Field<StorageSettings, QString>{&S::Storage, &StorageSettings::RemoteRecordPath},
             folder("DeviceRecord")),
        Text(QStringLiteral("Storage/BackupRecordPath"),
             Field<StorageSettings, QString>{&S::Storage, &StorageSettings::BackupRecordPath},
             folder("BackRecord")),
        Number(QStringLiteral("Storage/MiniLimitSpace"), std::numeric_limits<int>::max(),
               Field<StorageSettings, qint32>{&S::Storage, &StorageSettings::MiniLimitSpace}, 1),
        Number(QStringLiteral("Storage/HandlePackInterval"), kMaxPackMinutes,
               Field<StorageSettings, qint32>{&S::Storage, &StorageSettings::HandlePackInterval}),
        Switch("Storage/isCover", Field<StorageSettings, bool>{&S::Storage, &StorageSettings::isCover},
               false),
        Switch("Storage/isTimeCover",
               Field<StorageSettings, bool>{&S::Storage, &StorageSettings::isTimeCover}, false),
        Number(QStringLiteral("Storage/TimePackInterval"), kMaxPackMinutes,
               Field<StorageSettings, qint32>{&S::Storage, &StorageSettings::TimePackInterval}),
        Number(QStringLiteral("Others/AlarmLogSaveTime"), kMaxRetentionDays,
               Field<LogRetentionSettings, qint32>{&S::LogRetention, &LogRetentionSettings::AlarmLogSaveTime},
               10),
        Number(
            QStringLiteral("Others/SystemLogSaveTime"), kMaxRetentionDays,
            Field<LogRetentionSettings, qint32>{&S::LogRetention, &LogRetentionSettings::SystemLogSaveTime},
            10),
    };
}

void ReadSettings(const QSettings& ini, const QList<Setting>& settings, SystemSettings& s)
{
    for (const Setting& setting : settings)
        setting.read(ini, s);
}

// Writes the record's settings into ini, but for each key the file already holds as a text that the
// load reads as the value in use: what the load leaves out of that text (a number out of range, an
// empty folder that reads as the user's own, a switch spelled "true") stays in the file as it is. Of
// a file that could not be read (unread), ini holds nothing: only what changed since the load
// (`loaded`) is a change to keep.
void WriteSettings(QSettings& ini, const QList<Setting>& settings, const SystemSettings& s,
                   const SystemSettings& loaded, bool unread)
{
    for (const Setting& setting : settings)
    {
        if (!setting.write)
            continue;
        const QVariant value = setting.write(s);
        if (unread && setting.write(loaded) == value)
            continue;
        SystemSettings fromFile = s;
        if (ini.contains(setting.key) && setting.read(ini, fromFile) && setting.write(fromFile) == value)
            continue;
        ini.setValue(setting.key, value);
    }
}
} // namespace

bool CDataCenter::LoadConfig()
{
    // Read into a copy and stored whole under the lock: other threads (the recorders, the log
    // purge) take their copies while a login loads the file.
    SystemSettings s = SettingsCopy();
    if (QDir(UserRoot()).exists())
    {
        auto ini = IniFile::Open(GlobalConfigPath());
        ReadSettings(*ini, GlobalSettings(natGroup(*ini)), s);
        loadModelDefaults(*ini, s.ModelDefaults);
    }
    // The user's own file gives the picture format, over the global one.
    auto ini = IniFile::Open(m_userFolder + QStringLiteral("/Config.ini"));
    ReadSettings(*ini, UserSettings(m_userFolder), s);
    m_settingsAsLoaded = s;
    ApplySettings([&s](SystemSettings& settings) { settings = std::move(s); });
    return true;
}

bool CDataCenter::SaveConfig()
{
    const SystemSettings s = SettingsCopy();
    bool ok = true;
    if (QDir(UserRoot()).exists())
    {
        auto ini = IniFile::Open(GlobalConfigPath());
        IniFile::MergeGroup(*ini, QStringLiteral("Pelora"), QStringLiteral("pelora"));
        WriteSettings(*ini, GlobalSettings(QStringLiteral("pelora")), s, m_settingsAsLoaded,
                      UnreadFiles::Of(GlobalConfigPath()).has_value());
        // Holds the DDNS and NAT-service passwords and the remembered login password.
        ok = IniFile::Finish(*ini, true) && ok;
    }

    // A folder that cannot be made fails the write below, which keeps the values and tells.
    QDir().mkpath(m_userFolder);
    const QString own = m_userFolder + QStringLiteral("/Config.ini");
    auto ini = IniFile::Open(own);
    WriteSettings(*ini, UserSettings(m_userFolder), s, m_settingsAsLoaded, UnreadFiles::Of(own).has_value());
    return IniFile::Finish(*ini, false) && ok;
}
