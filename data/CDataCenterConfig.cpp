// The settings files: the global ../User/Config.ini and the user's own Config.ini.
#include "CDataCenter.h"

#include "IniFile.h"

#include <QDir>

#include <limits>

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

bool CDataCenter::LoadConfig()
{
    // Read into a copy and stored whole under the lock: other threads (the recorders, the log
    // purge) take their copies while a login loads the file.
    SystemSettings s = SettingsCopy();
    if (QDir(UserRoot()).exists())
    {
        auto ini = IniFile::Open(GlobalConfigPath());
        s.Basic.AutoStart = ini->value(QStringLiteral("Login/AutoStart"), false).toBool();
        s.Basic.AutoLogin = ini->value(QStringLiteral("Login/AutoLogin"), false).toBool();
        s.Basic.VideoGroup = ini->value(QStringLiteral("Login/videogroup"), false).toBool();
        s.Storage.PicBMP = IniFile::Number(*ini, QStringLiteral("Storyage/Capture"), 0, 1);
        s.Storage.RecordType = IniFile::Number(*ini, QStringLiteral("Storyage/RecordType"), 0, 1);
        const QString language = text(*ini, QStringLiteral("Basic/Language"));
        if (!language.isEmpty())
            s.Basic.Language = language;
        s.Basic.DisableCloud = ini->value(QStringLiteral("Basic/Disablecloud"), false).toBool();
        s.Basic.DisableQnCloud = ini->value(QStringLiteral("Basic/Disableqncloud"), false).toBool();
        loadModelDefaults(*ini, s.ModelDefaults);
        const QString ddns = text(*ini, QStringLiteral("DDNS/ServerIP"));
        if (!ddns.isEmpty())
        {
            s.Ddns.ServerIP = ddns;
            s.Ddns.ServerPort = IniFile::Number(*ini, QStringLiteral("DDNS/ServerPort"), 0, kMaxPort);
        }
        if (const QString v = text(*ini, QStringLiteral("DDNS/LoginName")); !v.isEmpty())
            s.Ddns.LoginName = v;
        if (const QString v = text(*ini, QStringLiteral("DDNS/LoginPwd")); !v.isEmpty())
            s.Ddns.LoginPwd = v;
        const QString nat = natGroup(*ini);
        const QString natServer = text(*ini, nat + QStringLiteral("/ServerIP"));
        if (!natServer.isEmpty())
        {
            s.NatService.ServerIP = natServer;
            s.NatService.ServerPort = IniFile::Number(*ini, nat + QStringLiteral("/ServerPort"), 0, kMaxPort);
        }
        if (const QString v = text(*ini, nat + QStringLiteral("/LoginName")); !v.isEmpty())
            s.NatService.LoginName = v;
        if (const QString v = text(*ini, nat + QStringLiteral("/LoginPwd")); !v.isEmpty())
            s.NatService.LoginPwd = v;
        // The saved service type comes back; without one it stays at its default.
        s.NatService.Type = IniFile::Number(*ini, nat + QStringLiteral("/type"), 0,
                                            std::numeric_limits<int>::max(), s.NatService.Type);
    }

    auto ini = IniFile::Open(m_userFolder + QStringLiteral("/Config.ini"));
    auto flag = [&](const char* key) { return ini->value(QLatin1String(key), false).toBool(); };
    // Every number is range-checked here; out of range counts as absent (0), which the rules
    // below and the users of each setting turn into its default.
    auto number = [&](const char* key, int max) { return IniFile::Number(*ini, QLatin1String(key), 0, max); };
    auto string = [&](const char* key) { return ini->value(QLatin1String(key)).toString(); };
    s.Basic.StartRecordPlan = flag("Basic/StartRecordPlan");
    s.Basic.RecoverPreview = flag("Basic/RecoverPreview");
    s.Alarm.Sound = flag("Alarm/Sound");
    s.Alarm.SoundFile = string("Alarm/SoundFile");
    s.Alarm.PopDialog = flag("Alarm/PopDialog");
    s.Alarm.WindowsCount = number("Alarm/WindowsCount", kMaxAlarmPanes);
    s.Alarm.AcceptAll = flag("Alarm/AcceptAll");
    s.Alarm.PopEmap = flag("Alarm/PopEmap");
    s.TimeCheck.DayMask = number("Time/isCheck", kDayMaskBits);
    s.TimeCheck.CheckTime = QTime::fromString(string("Time/CheckTime"), QStringLiteral("hh:mm:ss"));
    s.Storage.PicturePath = string("Storage/PicturePath");
    s.Storage.PicBMP = number("Storage/PicBMP", 1);
    s.Storage.HandleRecordPath = string("Storage/HandleRecordPath");
    s.Storage.RemoteRecordPath = string("Storage/RemoteRecordPath");
    s.Storage.BackupRecordPath = string("Storage/BackupRecordPath");
    s.Storage.MiniLimitSpace = number("Storage/MiniLimitSpace", std::numeric_limits<int>::max());
    s.Storage.HandlePackInterval = number("Storage/HandlePackInterval", kMaxPackMinutes);
    s.Storage.isCover = flag("Storage/isCover");
    s.Storage.isTimeCover = flag("Storage/isTimeCover");
    s.Storage.TimePackInterval = number("Storage/TimePackInterval", kMaxPackMinutes);
    s.LogRetention.AlarmLogSaveTime = number("Others/AlarmLogSaveTime", kMaxRetentionDays);
    s.LogRetention.SystemLogSaveTime = number("Others/SystemLogSaveTime", kMaxRetentionDays);

    auto orDefault = [this](QString& folder, const char* sub)
    {
        if (folder.isEmpty())
            folder = m_userFolder + QLatin1Char('/') + QLatin1String(sub);
    };
    orDefault(s.Storage.PicturePath, "Picture");
    orDefault(s.Storage.HandleRecordPath, "ManualRecord");
    orDefault(s.Storage.RemoteRecordPath, "DeviceRecord");
    orDefault(s.Storage.BackupRecordPath, "BackRecord");
    if (s.Storage.MiniLimitSpace == 0)
        s.Storage.MiniLimitSpace = 1;
    if (s.LogRetention.AlarmLogSaveTime == 0)
        s.LogRetention.AlarmLogSaveTime = 10;
    if (s.LogRetention.SystemLogSaveTime == 0)
        s.LogRetention.SystemLogSaveTime = 10;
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
        // Switches are stored as the numbers 0 and 1.
        ini->setValue(QStringLiteral("Login/AutoStart"), int(s.Basic.AutoStart));
        ini->setValue(QStringLiteral("Login/AutoLogin"), int(s.Basic.AutoLogin));
        ini->setValue(QStringLiteral("Basic/Language"), s.Basic.Language);
        ini->setValue(QStringLiteral("Storyage/Capture"), s.Storage.PicBMP);
        ini->setValue(QStringLiteral("Storyage/RecordType"), s.Storage.RecordType);
        ini->setValue(QStringLiteral("DDNS/ServerIP"), s.Ddns.ServerIP);
        ini->setValue(QStringLiteral("DDNS/LoginName"), s.Ddns.LoginName);
        ini->setValue(QStringLiteral("DDNS/LoginPwd"), s.Ddns.LoginPwd);
        ini->setValue(QStringLiteral("DDNS/ServerPort"), s.Ddns.ServerPort);
        IniFile::MergeGroup(*ini, QStringLiteral("Pelora"), QStringLiteral("pelora"));
        ini->setValue(QStringLiteral("pelora/ServerIP"), s.NatService.ServerIP);
        ini->setValue(QStringLiteral("pelora/LoginName"), s.NatService.LoginName);
        ini->setValue(QStringLiteral("pelora/LoginPwd"), s.NatService.LoginPwd);
        ini->setValue(QStringLiteral("pelora/ServerPort"), s.NatService.ServerPort);
        ini->setValue(QStringLiteral("pelora/type"), s.NatService.Type);
        // Holds the DDNS and NAT-service passwords and the remembered login password.
        ok = IniFile::Finish(*ini, true) && ok;
    }

    // A folder that cannot be made fails the write below, which keeps the values and tells.
    QDir().mkpath(m_userFolder);
    auto ini = IniFile::Open(m_userFolder + QStringLiteral("/Config.ini"));
    ini->setValue(QStringLiteral("Basic/StartRecordPlan"), s.Basic.StartRecordPlan);
    ini->setValue(QStringLiteral("Basic/RecoverPreview"), s.Basic.RecoverPreview);
    ini->setValue(QStringLiteral("Alarm/Sound"), s.Alarm.Sound);
    ini->setValue(QStringLiteral("Alarm/SoundFile"), s.Alarm.SoundFile);
    ini->setValue(QStringLiteral("Alarm/PopDialog"), s.Alarm.PopDialog);
    ini->setValue(QStringLiteral("Alarm/WindowsCount"), s.Alarm.WindowsCount);
    ini->setValue(QStringLiteral("Alarm/AcceptAll"), s.Alarm.AcceptAll);
    ini->setValue(QStringLiteral("Alarm/PopEmap"), s.Alarm.PopEmap);
    ini->setValue(QStringLiteral("Time/isCheck"), static_cast<quint32>(s.TimeCheck.DayMask));
    ini->setValue(QStringLiteral("Time/CheckTime"),
                  s.TimeCheck.CheckTime.isValid() ? s.TimeCheck.CheckTime.toString(QStringLiteral("hh:mm:ss"))
                                                  : QString());
    ini->setValue(QStringLiteral("Storage/PicturePath"), s.Storage.PicturePath);
    ini->setValue(QStringLiteral("Storage/PicBMP"), s.Storage.PicBMP);
    ini->setValue(QStringLiteral("Storage/HandleRecordPath"), s.Storage.HandleRecordPath);
    ini->setValue(QStringLiteral("Storage/RemoteRecordPath"), s.Storage.RemoteRecordPath);
    ini->setValue(QStringLiteral("Storage/BackupRecordPath"), s.Storage.BackupRecordPath);
    ini->setValue(QStringLiteral("Storage/MiniLimitSpace"), s.Storage.MiniLimitSpace);
    ini->setValue(QStringLiteral("Storage/HandlePackInterval"), s.Storage.HandlePackInterval);
    ini->setValue(QStringLiteral("Storage/isCover"), s.Storage.isCover);
    ini->setValue(QStringLiteral("Storage/isTimeCover"), s.Storage.isTimeCover);
    ini->setValue(QStringLiteral("Storage/TimePackInterval"), s.Storage.TimePackInterval);
    ini->setValue(QStringLiteral("Others/AlarmLogSaveTime"), s.LogRetention.AlarmLogSaveTime);
    ini->setValue(QStringLiteral("Others/SystemLogSaveTime"), s.LogRetention.SystemLogSaveTime);
    return IniFile::Finish(*ini, false) && ok;
}
