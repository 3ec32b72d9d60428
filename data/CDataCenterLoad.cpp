// Login, loading after login, unloading, and the user files of the data centre.
#include "CDataCenter.h"

#include "CAlarmLinkManager.h"
#include "CUserListXml.h"
#include "CXmlBackUpManager.h"
#include "CXmlBackupPeriodTimeManager.h"
#include "DataRecords.h"
#include "IniFile.h"
#include "XMLDeviceInfo.h"
#include "XMLMonitorScheme.h"
#include "XMLUserInfo.h"
#include "XmlFile.h"
#include "core/LeftOutEntries.h"
#include "core/PasswordCipher.h"
#include "core/ShownText.h"
#include "core/UserName.h"
#include "core/UserRoot.h"
#include "data/sqlite/CProcessInfoDb.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutexLocker>
#include <QSet>
#include <QSettings>
#include <QStringList>

namespace
{

QByteArray utf8(const QString& s)
{
    return s.toUtf8();
}

// The devices of a file read with numbers out of their domain, in a group the tree does not hold
// (no view shows them), or with the id of a device before them (the first keeps it), told once for
// the file.
class OutOfUseDevices
{
public:
    explicit OutOfUseDevices(const XMLDeviceInfo& file) : m_file(file) {}
    void Add(const DEVICE_INFO& dev, bool groupKnown = true)
    {
        if (!dev.OutOfDomain && groupKnown)
            return;
        note(describe(dev, groupKnown));
    }
    // The device the file's walk handed out last, and the first of its id.
    void Repeated(const DEVICE_INFO& dev)
    {
        note(QStringLiteral("%1 (ID %2): the ID of %3, listed before it")
                 .arg(ShownText::Value(m_file.WalkedToldName()), QString::number(dev.ID),
                      ShownText::Value(m_file.ToldName(dev.ID))));
    }

private:
    // Each device with the fields and values that leave it out, in the box and in the log alike.
    void note(const QString& line) const { LeftOutEntries::Note(QString::fromUtf8(m_file.FilePath()), line); }

    // "<name> (ID <id>): TotalChannel="2147483647"", the name and each number as the file holds
    // them.
    QString describe(const DEVICE_INFO& dev, bool groupKnown) const
    {
        QStringList numbers = m_file.NumberTexts(dev.ID, dev.OutOfDomain);
        if (!groupKnown)
            numbers << QStringLiteral("OrgID=\"%1\"").arg(quint32(dev.OrgID));
        return QStringLiteral("%1 (ID %2): %3")
            .arg(ShownText::Value(m_file.WalkedToldName()), QString::number(dev.ID),
                 numbers.join(QLatin1Char(' ')));
    }

    const XMLDeviceInfo& m_file;
};
} // namespace

void CDataCenter::SetUserRoot(const QString& folder)
{
    m_userRootSet = QDir::cleanPath(QDir(folder).absolutePath());
}

QString CDataCenter::UserRoot() const
{
    // Found only when first needed: the store exists before the application object does.
    if (!m_userRootSet.isEmpty())
        return m_userRootSet;
    const QString base =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    return UserRootFor(base);
}

QString CDataCenter::GlobalConfigPath() const
{
    return UserRoot() + QStringLiteral("/Config.ini");
}

bool CDataCenter::SetCurrentUser(const QString& loginName)
{
    if (!IsValidUserName(loginName))
        return false;
    // One spelling for the name and the folder: file systems here tell case apart.
    m_userName = loginName.toLower();
    m_userFolder = UserRoot() + QLatin1Char('/') + m_userName;
    return true;
}

int CDataCenter::CheckLogin(const QString& loginName, const QString& password) const
{
    if (!IsValidUserName(loginName))
        return LoginBadName;
    const QString file =
        UserRoot() + QLatin1Char('/') + loginName.toLower() + QStringLiteral("/userinfo.xml");
    if (!QFileInfo::exists(file))
        return LoginNoUser;
    XMLUserInfo user;
    if (user.Load(utf8(file).constData()) != 0)
        return LoginUnreadable;
    // A user is added by writing its folder first and the list last: a folder that the list does
    // not hold is an unfinished addition that the user page cannot show, and does not log in.
    if (!IsListedUser(loginName))
        return LoginNoUser;
    QString stored;
    if (!DecryptPassword(QString::fromStdString(FieldText(user.m_password)), stored))
        return LoginUnreadable;
    return stored == password ? LoginOk : LoginBadPassword;
}

bool CDataCenter::IsListedUser(const QString& loginName) const
{
    const QString name = loginName.toLower();
    const QString admin = QString::fromLatin1(kAdminUserName);
    if (name == admin)
        return true;
    // The administrator's list is the one the user page keeps.
    CUserListXml list;
    if (list.LoadFile(
            utf8(UserRoot() + QLatin1Char('/') + admin + QStringLiteral("/userlist.xml")).constData()) != 0)
        return false;
    return list.IsNameUsed(utf8(name).constData());
}

void CDataCenter::SetLogDatabaseHooks(const LogDatabaseHooks& hooks)
{
    m_logDb = hooks;
}

CProcessInfoDb* CDataCenter::LogDatabase()
{
    if (!m_logDatabase)
    {
        m_logDatabase = std::make_unique<CProcessInfoDb>();
        m_logDatabase->SetUserNameSource([this] { return m_userName; });
        m_logDatabase->SetRetentionSource(
            [this]
            {
                // Called on the purge worker: the settings page may change them meanwhile.
                QMutexLocker lock(&m_settingsMutex);
                return CProcessInfoDb::RetentionDays{m_settings.LogRetention.AlarmLogSaveTime,
                                                     m_settings.LogRetention.SystemLogSaveTime};
            });
    }
    return m_logDatabase.get();
}

bool CDataCenter::openLogDatabase()
{
    if (m_logDb.Open)
        return m_logDb.Open();
    CProcessInfoDb* db = LogDatabase();
    if (db->IsOpen())
        return true;
    db->SetFilePath(UserRoot() + QStringLiteral("/ProcessInfo.db"));
    return db->Open();
}

int CDataCenter::LoadAll()
{
    if (m_userName.isEmpty())
        return LoadNoUser;
    UnloadAll();
    // Reads the device files; the devices come from the same parse.
    loadGroups();
    loadDevices();
    {
        QMutexLocker lock(&m_alarmLinkMutex);
        m_alarmLink->Load(utf8(userFile("alarmlink.xml")).constData());
    }
    LoadVideoGroups();
    m_userDevFile->StartSaveThread();
    {
        QMutexLocker lock(&m_monitorSchemeMutex);
        m_monitorScheme->Load(utf8(userFile("MonitorScheme.xml")).constData());
    }
    LoadUserList();
    LoadUserInfo();
    m_backup->Load(utf8(userFile("backup.xml")).constData());
    m_backupPeriod->Load(utf8(userFile("backupPeriod.xml")).constData());
    LoadConfig();
    m_logDbOpen = openLogDatabase();
    if (m_logDb.CreateUserTables)
        m_logDb.CreateUserTables(m_userName);
    else if (!m_logDb.Open && m_logDbOpen)
        LogDatabase()->CreateTables(m_userName);
    return m_logDbOpen ? LoadOk : LoadLogDatabaseFailed;
}

void CDataCenter::UnloadAll()
{
    // Edits not yet written reach the disk before the file object goes.
    m_userDevFile->StopSaveThread();
    if (m_userDevFile->IsChanged())
        m_userDevFile->Save();
    QList<qint32> ids;
    {
        QMutexLocker lock(&m_deviceMutex);
        ids = m_devices.keys();
        for (DEVICE_INFO* dev : std::as_const(m_devices))
            dev->Release();
        m_devices.clear();
        m_deviceIndex.Clear();
        m_groups.clear();
        m_deviceWalks.Clear();
        m_groupWalks.Clear();
    }
    for (qint32 id : ids)
        PurgeDeviceCaches(id);
    {
        QMutexLocker lock(&m_videoMutex);
        m_videoGroups.clear();
        m_videoWalks.Clear();
    }
    m_adminDevices.clear();
    m_adminGroups.clear();
    {
        QMutexLocker lock(&m_recordingMutex);
        m_recording.clear();
        m_recordingWalks.Clear();
    }
    {
        QMutexLocker lock(&m_ptzActivityMutex);
        m_ptzActivity.clear();
    }
    {
        QMutexLocker lock(&m_openChannelMutex);
        m_openChannels.clear();
    }
    ClearPtzPresets();
    ClearPtzTours();
    m_userDevFile = std::make_unique<XMLDeviceInfo>();
    m_adminDevFile = std::make_unique<XMLDeviceInfo>();
    {
        QMutexLocker lock(&m_alarmLinkMutex);
        m_alarmLink->ClearSources();
    }
    // Objects that other parts hold pointers to are emptied in place.
    {
        QMutexLocker lock(&m_monitorSchemeMutex);
        m_monitorScheme->ClearTasks();
        m_monitorScheme->ClearProjects();
    }
    m_backup->Reset();
    m_backupPeriod->ClearWeeks();
    const CUserListXml emptyList;
    m_userList->CopyFrom(&emptyList);
    const XMLUserInfo emptyUser;
    m_userInfo->CopyFrom(&emptyUser);
    ApplySettings([](SystemSettings& settings) { settings = SystemSettings{}; });
    m_screenDiv.clear();
}

void CDataCenter::loadChildGroups(XMLDeviceInfo& file, GroupInfo& top, QMap<qint32, GroupInfo>& target,
                                  bool lock)
{
    // Each group id is walked once: a hand-edited file may repeat an id among siblings or below
    // itself, and following every copy would branch without end. A group left out (a repeated id,
    // one that holds itself, one nested past the depth every tree shows) is told by name and id;
    // the file keeps it as it is.
    struct Walker
    {
        XMLDeviceInfo& file;
        QMap<qint32, GroupInfo>& target;
        bool lock;
        QRecursiveMutex& mutex;
        QHash<qint32, QString> names; // of every group id walked
        QList<qint32> holders;        // the groups that hold the one walked now, top first
        const QString path = QString::fromUtf8(file.FilePath());

        // As the line shows it: a stored name is outside text.
        static QString NameOf(const GroupInfo& g) { return ShownText::Value(GroupDisplayName(g)); }
        void leaveOut(const GroupInfo& g, const QString& why) const
        {
            LeftOutEntries::Note(
                path, QStringLiteral("Group %1 (ID %2): %3").arg(NameOf(g), QString::number(g.ID), why));
        }
        // Walks the groups in gid, which is at depth (the top at 0); past the depth bound they are
        // only told.
        void run(qint32 gid, QList<qint32>& members, int depth)
        {
            QList<GroupInfo> subs;
            file.GetSubOrgList(gid, subs, false);
            holders.append(gid);
            for (GroupInfo& sub : subs)
            {
                if (holders.contains(sub.ID))
                {
                    leaveOut(sub, QStringLiteral("ID=\"%1\" is the ID of group %2, which holds it")
                                      .arg(sub.ID)
                                      .arg(names.value(sub.ID)));
                    continue;
                }
                if (const auto first = names.constFind(sub.ID); first != names.cend())
                {
                    leaveOut(sub, QStringLiteral("ID=\"%1\" is the ID of group %2, listed before it")
                                      .arg(sub.ID)
                                      .arg(*first));
                    continue;
                }
                names.insert(sub.ID, NameOf(sub));
                if (!CDataCenter::GroupLevelWalked(depth + 1))
                {
                    leaveOut(sub, QStringLiteral("nested %1 levels deep, past the %2 a tree shows")
                                      .arg(depth + 1)
                                      .arg(CDataCenter::kMaxGroupDepth));
                    QList<qint32> unused;
                    run(sub.ID, unused, depth + 1);
                    continue;
                }
                // The tree is the nesting: a parent id that names another group (a group of its
                // own branch, or one naming it back) would have the views climb from group to
                // group without end. The file keeps what it holds.
                if (sub.ParentID != gid)
                {
                    qCWarning(lcData) << "group id" << sub.ID << "names" << sub.ParentID
                                      << "as its parent but is nested in" << gid << "; shown there";
                    sub.ParentID = gid;
                }
                run(sub.ID, sub.Members, depth + 1);
                if (lock)
                {
                    QMutexLocker locker(&mutex);
                    target.insert(sub.ID, sub);
                }
                else
                {
                    target.insert(sub.ID, sub);
                }
                members.append(sub.ID);
            }
            holders.removeLast();
        }
    } walker{file, target, lock, m_deviceMutex, {{top.ID, Walker::NameOf(top)}}, {}};
    walker.run(top.ID, top.Members, 0);
}

bool CDataCenter::loadAdminFile()
{
    const QString folder = UserRoot() + QStringLiteral("/admin");
    if (!QDir(folder).exists())
        return false;
    m_adminDevFile->SetFullMode(true);
    return m_adminDevFile->Load(utf8(folder + QStringLiteral("/data.xml")).constData()) == 0;
}

void CDataCenter::loadAdminGroups()
{
    GroupInfo top;
    if (m_adminDevFile->FirstOrg(top) != 0)
        return;
    top.ParentID = top.ID; // the top of the tree, whatever its parent id names
    loadChildGroups(*m_adminDevFile, top, m_adminGroups, false);
    m_adminGroups.insert(top.ID, top);
}

void CDataCenter::loadGroups()
{
    const bool admin = IsAdmin();
    // A user other than the administrator sees the administrator's groups and devices.
    if (!admin && loadAdminFile())
        loadAdminGroups();
    m_userDevFile->SetFullMode(admin);
    if (m_userDevFile->Load(utf8(userFile("data.xml")).constData()) != 0)
        return;
    if (admin)
    {
        GroupInfo top;
        if (m_userDevFile->FirstOrg(top) == 0)
        {
            top.ParentID = top.ID; // the top of the tree, whatever its parent id names
            loadChildGroups(*m_userDevFile, top, m_groups, true);
            QMutexLocker lock(&m_deviceMutex);
            m_groups.insert(top.ID, top);
        }
    }
    else
    {
        QMutexLocker lock(&m_deviceMutex);
        m_groups = m_adminGroups;
    }
}

// Reads the devices of the files loadGroups loaded in this load.
void CDataCenter::loadDevices()
{
    const bool admin = IsAdmin();
    const bool adminLoaded = !admin && m_adminDevFile->IsLoaded();
    if (adminLoaded)
    {
        OutOfUseDevices outOfUse(*m_adminDevFile);
        DEVICE_INFO d;
        for (int rc = m_adminDevFile->FirstDevice(d); rc == 0; rc = m_adminDevFile->NextDevice(d))
        {
            // Every user sees the device the administrator sees under an id: the first.
            if (const auto first = m_adminDevices.constFind(d.ID); first != m_adminDevices.constEnd())
            {
                outOfUse.Repeated(d);
            }
            else
            {
                outOfUse.Add(d);
                m_adminDevices.insert(d.ID, d);
            }
            d.Clear();
        }
    }
    if (!m_userDevFile->IsLoaded())
        return;
    QList<qint32> unknown;
    OutOfUseDevices outOfUse(*m_userDevFile);
    DEVICE_INFO d;
    for (int rc = m_userDevFile->FirstDevice(d); rc == 0; rc = m_userDevFile->NextDevice(d))
    {
        if (admin)
        {
            QMutexLocker lock(&m_deviceMutex);
            if (const DEVICE_INFO* first = m_devices.value(d.ID))
            {
                outOfUse.Repeated(d);
            }
            else
            {
                outOfUse.Add(d, m_groups.contains(d.OrgID));
                insertDeviceLocked(d);
            }
        }
        else if (m_adminDevices.contains(d.ID))
        {
            QMutexLocker lock(&m_deviceMutex);
            insertDeviceLocked(m_adminDevices.value(d.ID));
        }
        else
        {
            unknown.append(d.ID);
        }
        d.Clear();
    }
    int next = 0;
    m_userDevFile->GetGlobalID(next);
    // Only the administrator's own list tells which devices were deleted: without it, keep all.
    if (!admin && adminLoaded)
        for (qint32 id : unknown)
            m_userDevFile->RemoveDevice(id);
}

// ---- Users and rights --------------------------------------------------------------------------

int CDataCenter::LoadUserList()
{
    m_userList->LoadFile(utf8(userFile("userlist.xml")).constData());
    return 0;
}

int CDataCenter::SaveUserList()
{
    return m_userList->SaveFile(utf8(userFile("userlist.xml")).constData());
}

int CDataCenter::LoadUserInfo()
{
    m_userInfo->Load(utf8(userFile("userinfo.xml")).constData());
    return 0;
}

int CDataCenter::SaveUserInfo(bool savePassword)
{
    QDir().mkpath(m_userFolder);
    m_userInfo->Save(utf8(userFile("userinfo.xml")).constData());
    if (!QDir(UserRoot()).exists())
        return -1;
    const QString path = GlobalConfigPath();
    auto ini = IniFile::Open(path);
    if (m_userInfo->m_userType == XMLUserInfo::kTypeSystemManager && savePassword)
        ini->setValue(QStringLiteral("Login/PW"), QString::fromStdString(FieldText(m_userInfo->m_password)));
    else
        ini->setValue(QStringLiteral("Login/RemeberPW"), 0);
    IniFile::Finish(*ini, true);
    return 0;
}

int CDataCenter::DropUserTables(qint32 userId)
{
    UserListEntry entry;
    if (m_userList->GetUser(userId, entry) == 0)
    {
        const QString name = QString::fromStdString(FieldText(entry.UserName));
        if (m_logDb.DropUserTables)
            m_logDb.DropUserTables(name);
        else if (m_logDatabase && m_logDatabase->IsOpen())
            m_logDatabase->DropTables(name);
    }
    return m_userList->RemoveUser(userId);
}

bool CDataCenter::IsAdmin() const
{
    return m_userName.toLower() == QLatin1String(kAdminUserName);
}

bool CDataCenter::DevicesReadWhole() const
{
    return m_userDevFile->IsLoaded() && (IsAdmin() || m_adminDevFile->IsLoaded());
}

bool CDataCenter::HasRight(int right) const
{
    if (IsAdmin() && right != RightDecodeControl)
        return true;
    if (right < 0 || right > 31)
        return false;
    return (m_userInfo->m_userPower >> right) & 1;
}
