// The process-wide data store: devices, groups, video groups, users and rights, settings, plans,
// alarm linkage and the per-device caches that the module threads fill while devices are online.
// Locks: m_deviceMutex (recursive) guards the device map and the group map; every cache has its
// own mutex, named beside it; the settings, user records and plans belong to the UI thread.
#pragma once

#include "DataRecords.h"
#include "DeviceIndex.h"
#include "SystemSettings.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

class XMLDeviceInfo;
class XMLMonitorScheme;
class CAlarmLinkManager;
class CXmlBackUpManager;
class CXmlBackupPeriodTimeManager;
class CUserListXml;
class XMLUserInfo;
class XMLDrivesInfo;
class CProcessInfoDb;

// Linked-channel record kept for the live-view tools.
inline constexpr int kAddressRecordSize = 276;

// Per-thread walks over a keyed store: each walk is a snapshot of the keys taken under the
// store's lock, so walkers on different threads and removals never disturb one another.
template <class Key> class WalkCursors
{
public:
    void Start(const QList<Key>& keys) { m_walks[threadKey()] = {keys, 0}; }
    // Next key of the calling thread's walk; false at the end (the walk is then forgotten).
    bool Next(Key& out)
    {
        auto it = m_walks.find(threadKey());
        if (it == m_walks.end())
            return false;
        if (it->second >= it->first.size())
        {
            m_walks.erase(it);
            return false;
        }
        out = it->first.at(it->second++);
        return true;
    }
    void Clear() { m_walks.clear(); }

private:
    static quintptr threadKey();
    QHash<quintptr, std::pair<QList<Key>, int>> m_walks;
};

// Replaces the log database of the store (tests, tools): opened after login, tables per user.
struct LogDatabaseHooks
{
    std::function<bool()> Open;                           // true when the database opened
    std::function<void(const QString&)> CreateUserTables; // by user name
    std::function<void(const QString&)> DropUserTables;   // by user name
    std::function<void()> Close;                          // stops its workers and closes it
};

class CDataCenter
{
public:
    // Results of AddDevice besides the new id.
    static constexpr int kAddNoGroup = -1;
    // Group trees from files are nested elements and cannot loop, but member lists are plain ids:
    // every walk of the groups is bounded so that a corrupt list cannot run away.
    static constexpr int kMaxGroupDepth = 256;
    // The bound as every walk down the groups counts it, the load's and the trees' included: a walk
    // starts at a group (level 0) and goes on to the levels for which this holds. The load keeps
    // kMaxGroupDepth levels below the top group (its children at level 1) and names what lies
    // deeper, so a walk from any group reaches every group the store holds below it.
    static constexpr bool GroupLevelWalked(int level) { return level <= kMaxGroupDepth; }
    static constexpr int kAddClash = 0;
    static constexpr int kAddFileRefused = -2;

    // Results of CheckLogin.
    enum LoginResult
    {
        LoginOk = 0,
        LoginBadName = -1,     // a name that cannot name a user folder
        LoginNoUser = -2,      // no userinfo.xml for the name, or a user the user list does not hold
        LoginBadPassword = -3, // the password does not match the stored one
        LoginUnreadable = -4,  // userinfo.xml exists but does not read
    };

    // Results of LoadAll.
    enum LoadResult
    {
        LoadOk = 0,
        LoadLogDatabaseFailed = 1, // loaded; the login dialog shows "System.Database Error"
        LoadNoUser = -1,           // no current user set
    };

    static CDataCenter* GetInstance();
    static void ReleaseInstance();

    // ---- Login and loading -------------------------------------------------------------
    // Folder that holds the global Config.ini and one folder per user; by default the user folder
    // of the program folder (core/UserRoot.h: "../User" beside it when the installation is writable).
    void SetUserRoot(const QString& folder);
    QString UserRoot() const;
    // Takes the login name: the current user name and the user folder use its lower-case
    // spelling. False (nothing changed) for a name that cannot name a folder.
    bool SetCurrentUser(const QString& loginName);
    QString CurrentUserName() const { return m_userName; }
    QString UserFolder() const { return m_userFolder; }
    // A file of the user's folder by its name ("alarmlink.xml").
    QString UserFile(const char* name) const { return userFile(name); }
    // Compares the password with the one stored in that user's own userinfo.xml, before
    // anything of the user is loaded.
    int CheckLogin(const QString& loginName, const QString& password) const;
    // True for the administrator and for every user of the administrator's userlist.xml
    // (names compared without regard to case).
    bool IsListedUser(const QString& loginName) const;
    // Loads everything of the current user; call only after CheckLogin succeeded. Empties
    // whatever an earlier load left first.
    int LoadAll();
    // Empties devices, groups, video groups, caches, user records and plans, stops the writer.
    void UnloadAll();
    // The alarm and operator log ("ProcessInfo.db" in the user root), opened by LoadAll.
    CProcessInfoDb* LogDatabase();
    void SetLogDatabaseHooks(const LogDatabaseHooks& hooks);

    // ---- Devices -------------------------------------------------------------------------
    DEVICE_INFO* GetDevice(qint32 id);
    // Every change of a stored record's fields goes through here, under the device lock: login
    // threads write them while plugin callbacks look records up by handle from threads of their own.
    void WriteDevice(DEVICE_INFO* dev, const std::function<void(DEVICE_INFO&)>& change);
    DEVICE_INFO* GetDeviceByAddress(const QString& addressAndPort);
    DEVICE_INFO* GetDeviceByLoginHandle(qint32 handle);
    DEVICE_INFO* GetDeviceBySecondHandle(qint32 handle);
    DEVICE_INFO* GetDeviceBySerial(const char* serial);
    DEVICE_INFO* GetDeviceByCloudId(const char* cloudId);
    DEVICE_INFO* FirstDevice();
    DEVICE_INFO* NextDevice();
    QList<qint32> DeviceIds();
    int AddDevice(DEVICE_INFO* dev, int save = 1);
    // An operator's edit of a stored device: the fields of `edit` (DeviceEdit bits) are taken from
    // `data`, every other field stays as the store holds it at the change. -1, and nothing changed,
    // when the device so edited clashes with another. `replaced`, when given, receives the stored
    // record as it was just before the edit went in (all zero when the device is not stored): the
    // handles a plugin change takes out of the record are those of that moment; `after`, when given,
    // the record as the edit left it.
    int CheckDeviceUnique(qint32 id, const DEVICE_INFO* data, DEVICE_INFO* replaced = nullptr,
                          quint32 edit = kEditAllFields, DEVICE_INFO* after = nullptr);
    static int CompareDevices(const DEVICE_INFO& changed, const DEVICE_INFO& stored);
    bool RemoveDevice(qint32 id);
    // Writes the stored record into the file as ChangeDevice writes a change.
    void SaveDevice(qint32 id);
    // Changes a stored device in the record and in the file together, so that the two never part:
    // the file takes what it may hold (SettleNumbers; a channel count within the tree's bound), and
    // the record then holds the numbers as the file holds them. A number out of its domain stays out,
    // and the device out of use, until a change gives one within its domain and clears its
    // OutOfDomain bit. The file is saved at once, or with saveAtOnce false by its writer within a
    // second (what devices answer at a login: a site's answers then cost a few saves, not one each).
    // `before` and `after`, when given, receive the record as it was and as it is. False when the
    // store holds no such device.
    bool ChangeDevice(qint32 id, const std::function<void(DEVICE_INFO&)>& change,
                      DEVICE_INFO* before = nullptr, DEVICE_INFO* after = nullptr, bool saveAtOnce = true);
    // What a login answered, taken as ChangeDevice takes a change (TakeLoginAnswer);
    // `countsChanged` tells whether the channel or the alarm-input count changed.
    bool TakeDeviceLoginAnswer(qint32 id, const Dev_Login_Info& info, bool& countsChanged);
    // The address and port a DDNS server answered. A port outside 0 to kMaxPort is not taken, nor
    // the address with it: false, and the device keeps what it had.
    bool TakeDeviceDdnsAnswer(qint32 id, const QByteArray& address, qint32 port);
    // The attribute of the device as the file that holds its fields has it (the administrator's
    // file for another user); empty when absent.
    QByteArray StoredDeviceText(qint32 id, const char* attribute);
    // The numbers that keep the device out of use as the file holds them (`Port="70000"`); empty
    // when it is in use.
    QStringList NumbersOutOfUse(qint32 id);
    int SaveDeviceFile();
    // True while the user's data.xml holds edits its writer has not written yet.
    bool IsDeviceFileChanged() const;

    // ---- Groups ----------------------------------------------------------------------------
    int FirstGroup(GroupInfo& out);
    int NextGroup(GroupInfo& out);
    int GetGroup(qint32 id, GroupInfo& out);
    int GetGroup(qint32 id, GroupInfo* out) { return out ? GetGroup(id, *out) : -1; }
    int GroupNameExists(const char* name);
    int AddGroup(GroupInfo& group);
    int AddGroup(GroupInfo* group) { return group ? AddGroup(*group) : -1; }
    int UpdateGroup(const GroupInfo& group);
    int DeleteGroup(qint32 id, bool removeFromFile);
    void RemoveGroupDevices(qint32 id);
    int DevicesOfGroup(qint32 id, QList<qint32>& out);
    int GroupDevicesRecursive(qint32 id, QList<GroupDeviceEntry>& out);

    // ---- Video groups ----------------------------------------------------------------------
    void LoadVideoGroups();
    int AddVideoGroupChannel(const Video_Channel& entry);
    int InsertVideoGroupChannel(const Video_Channel& entry, const Video_Channel& neighbour);
    // 0 when the entry was removed from memory and file, -1 when it was in neither.
    int RemoveVideoGroupChannel(const Video_Channel& entry);
    int RemoveDeviceFromVideoGroups(qint32 devId);
    int ClearVideoGroup(qint32 groupId);
    int FirstVideoGroup(qint32& groupId, QList<Video_Channel>& list);
    int NextVideoGroup(qint32& groupId, QList<Video_Channel>& list);
    bool FindVideoGroupByName(GroupInfo& group);
    bool FindVideoGroupByName(GroupInfo* group) { return group && FindVideoGroupByName(*group); }

    // ---- Users and rights ------------------------------------------------------------------
    int LoadUserList();
    int SaveUserList();
    int LoadUserInfo();
    int SaveUserInfo(bool savePassword);
    int DropUserTables(qint32 userId);
    bool IsAdmin() const;
    bool HasRight(int right) const;
    CUserListXml* UserBlock() { return m_userList.get(); }
    XMLUserInfo* CurrentUserInfo() { return m_userInfo.get(); }

    // ---- Settings ---------------------------------------------------------------------------
    bool LoadConfig();
    bool SaveConfig();
    // Loading and the GUI thread's own reads; a change other threads may see goes through
    // ApplySettings, and readers on other threads take SettingsCopy.
    SystemSettings& Settings() { return m_settings; }
    SystemSettings SettingsCopy() const;
    void ApplySettings(const std::function<void(SystemSettings&)>& change);
    int GetStorageSettings(StorageSettings& out) const;
    QString GlobalConfigPath() const;

    // ---- Plans, alarm linkage, backup ------------------------------------------------------
    XMLMonitorScheme* MonitorScheme() { return m_monitorScheme.get(); }
    // Held by the plan pages while they change the scheme and by the plan runner while it reads
    // the running task, so that no task, window or channel list changes under the runner.
    QRecursiveMutex& MonitorSchemeLock() { return m_monitorSchemeMutex; }
    CAlarmLinkManager* AlarmLinkManager() { return m_alarmLink.get(); }
    void LockAlarmLink() { m_alarmLinkMutex.lock(); }
    void UnlockAlarmLink() { m_alarmLinkMutex.unlock(); }
    bool HasAlarmLink(qint32 devId, qint32 channel, qint32 channelType);
    // Writes <user folder>/alarmlink.xml; 0, or the file layer's negative code.
    int SaveAlarmLinks();
    // The decoders of the TV wall (device ids, ascending), as the wall last published its decoder
    // map; the alarm linkage lists them and links alarm video only to them. Any thread.
    void SetTvWallDecoders(const QList<qint32>& ids);
    QList<qint32> TvWallDecoders() const;
    bool IsTvWallDecoder(qint32 id) const;
    CXmlBackUpManager* GetBackupManager() { return m_backup.get(); }
    CXmlBackupPeriodTimeManager* GetBackupPeriodManager() { return m_backupPeriod.get(); }
    XMLDrivesInfo* DrivesInfo() { return m_drives.get(); }

    // ---- Per-device and per-channel caches -------------------------------------------------
    qint32 GetDeviceStatus(qint32 devId);
    void SetDeviceStatus(qint32 devId, qint32 status);
    void EraseDeviceStatus(qint32 devId);
    int SetTalkFormats(qint32 devId, const Kavo_TalkFormatTable& table);
    int GetTalkFormats(qint32 devId, Kavo_TalkFormatTable& out);
    int GetTalkParam(qint32 devId, qint32 encodeType, TalkParam* out);
    int SetChannelConfig(qint32 devId, const RZ_CHANNELNAME_CFG* block);
    int GetChannelConfig(qint32 devId, RZ_CHANNELNAME_CFG* out);
    QString ChannelDisplayName(qint32 devId, int channel);
    QString ChannelFullName(qint32 devId, int channel);
    bool GetStringKeyedRecord(const QString& key, OpenChannelRecord& out);
    void SetStringKeyedRecord(const QString& key, const OpenChannelRecord& rec);
    void UpdateStringKeyedRecords(qint32 devId, const OpenChannelRecord& rec);
    bool IsChannelRecording(const QString& key);
    int SetChannelRecording(const QString& key, bool recording);
    // Whether any channel records now.
    bool AnyChannelRecording();
    int FirstRecordingChannel(bool& recording, QString& key);
    int NextRecordingChannel(bool& recording, QString& key);
    int GetChannelPtzParams(const QString& key, ChannelPtzParams& out);
    int SetChannelPtzParams(const QString& key, const ChannelPtzParams& rec);
    void PurgeDeviceCaches(qint32 devId);
    // Decoder tables of the TV wall: kept, never interpreted.
    QMap<qint32, qint32>& ScreenDivMap() { return m_screenDiv; }
    qint32 GetOnlineDeviceEntry(qint32 devId);
    QVariant DecoderList() const { return m_decoderList; }
    void SetDecoderList(const QVariant& decoders) { m_decoderList = decoders; }
    int GetAddressRecord(int a, int b, void* out276);
    void SetAddressRecord(int a, int b, const void* rec276);

    // ---- PTZ presets and cruise tours (handed out as copies) -------------------------------
    void SetPtzPresets(const QString& key, const PtzPresetList& list);
    void SetPtzPreset(const QString& key, const PtzPresetInfo& rec);
    void RemovePtzPreset(const QString& key, const PtzPresetInfo& rec);
    bool GetPtzPreset(const QString& key, int presetNum, PtzPresetInfo& out);
    bool GetPtzPresetList(const QString& key, PtzPresetList& out);
    bool HasPtzPresets(const QString& key);
    void UpdatePtzPresetFlags(const QString& key, const PtzPresetInfo& rec);
    void ClearPtzPresets();
    void LoadPtzTours(const QString& key, const PtzCruiseList& list);
    void AddPtzTourPoint(const QString& key, const PtzCruisePoint& point);
    void RemovePtzTourPoint(const QString& key, const PtzCruisePoint& point, int index);
    void SetPtzTours(const QString& key, const PtzCruisePoint& point) { AddPtzTourPoint(key, point); }
    void SetPtzTour(const QString& key, const PtzCruisePoint& point, int index)
    {
        RemovePtzTourPoint(key, point, index);
    }
    void RemovePresetFromTours(const QString& key, const PtzPresetInfo& rec);
    void RemovePtzTour(const QString& key, int routeNo);
    void ClearPtzToursOfChannel(const QString& key);
    void GetPtzTour(const QString& key, int routeNo, PtzCruiseRoute& out);
    int GetPtzTourInfo(const QString& key, int routeNo, QList<PtzPresetInfo>& out);
    bool HasPtzTours(const QString& key);
    void ClearPtzTours();

    // ---- LAN-search results and plugin types -----------------------------------------------
    void ClearSearchResults();
    void StoreSearchResults(const Search_Dev_Info& rec);
    int FirstSearchResult(Search_Dev_Info& out, qint32 fac);
    int NextSearchResult(Search_Dev_Info& out, qint32 fac);
    int FillDeviceFromSearch(DEVICE_INFO& dev);
    int FindSearchResultByIp(Search_Dev_Info& rec);
    int UpdateSearchResultNet(const char* oldIp, const RZ_NET_CONFIGURE& net);
    // block: the 144-byte network block of the search record.
    int UpdateSearchResultNetOverNet(const char* oldIp, const void* block);
    void RegisterSdkType(qint32 fac, const SdkTypeInfo& info);
    int GetSdkType(qint32 fac, SdkTypeInfo& out);
    int FirstSdkType(SdkTypeInfo& out);
    int NextSdkType(SdkTypeInfo& out);

    // Device files, for the loading code and tests.
    XMLDeviceInfo* UserDeviceFile() { return m_userDevFile.get(); }
    // True when the devices came from device files read whole by the last load: only then is a
    // device the store does not know one that was deleted, whose entries in the other files a
    // page may drop with it.
    bool DevicesReadWhole() const;

private:
    CDataCenter();
    ~CDataCenter();
    CDataCenter(const CDataCenter&) = delete;
    CDataCenter& operator=(const CDataCenter&) = delete;

    // The stored record of an id the index gave, with a reference added.
    DEVICE_INFO* heldDeviceLocked(bool found, qint32 id);
    void insertDeviceLocked(const DEVICE_INFO& dev);
    // The file that holds the devices' fields: the user's own in full mode, else the administrator's.
    XMLDeviceInfo& fieldsFile() const;
    // The files take the numbers of `next`; `next` then holds them as the files do.
    void fileTakesNumbersLocked(const DEVICE_INFO& held, DEVICE_INFO& next);
    QString userFile(const char* name) const;
    void loadGroups();
    // Loads the groups below top into target, and top's members.
    void loadChildGroups(XMLDeviceInfo& file, GroupInfo& top, QMap<qint32, GroupInfo>& target, bool lock);
    bool loadAdminFile();
    void loadAdminGroups();
    void loadDevices();
    int removeVideoEntryFromMemory(const Video_Channel& entry);
    bool openLogDatabase();

    // Device map and group map, guarded by m_deviceMutex.
    QMap<qint32, DEVICE_INFO*> m_devices;
    DeviceIndex m_deviceIndex;                // every record of m_devices under its keys
    QMap<qint32, DEVICE_INFO> m_adminDevices; // filled while loading, before other threads run
    QMutex m_videoMutex;                      // guards m_videoGroups and m_videoWalks
    QMap<qint32, QList<Video_Channel>> m_videoGroups;
    WalkCursors<qint32> m_videoWalks;
    QRecursiveMutex m_deviceMutex;
    WalkCursors<qint32> m_deviceWalks;
    WalkCursors<qint32> m_groupWalks;
    QMap<qint32, GroupInfo> m_adminGroups;
    QMap<qint32, GroupInfo> m_groups;

    QMutex m_talkMutex;
    QMap<qint32, Kavo_TalkFormatTable> m_talkFormats;
    QMutex m_channelNameMutex;
    QMap<qint32, RZ_CHANNELNAME_CFG> m_channelNames;
    QMutex m_statusMutex;
    QMap<qint32, qint32> m_status;
    QMutex m_openChannelMutex;
    QMap<QString, OpenChannelRecord> m_openChannels;
    QMutex m_recordingMutex; // guards m_recording and m_recordingWalks
    QMap<QString, bool> m_recording;
    WalkCursors<QString> m_recordingWalks;
    QMutex m_presetMutex;
    QMap<QString, QList<PtzPresetInfo>> m_presets;
    QMutex m_tourMutex;
    QMap<QString, QMap<int, QList<PtzPresetInfo>>> m_tours;
    QMutex m_searchMutex; // guards m_search and m_searchWalks
    QMap<qint32, QList<Search_Dev_Info>> m_search;
    WalkCursors<Search_Dev_Info> m_searchWalks;

    std::unique_ptr<XMLDeviceInfo> m_adminDevFile;
    std::unique_ptr<XMLDeviceInfo> m_userDevFile;
    std::unique_ptr<XMLMonitorScheme> m_monitorScheme;
    QRecursiveMutex m_monitorSchemeMutex; // see MonitorSchemeLock
    std::unique_ptr<CAlarmLinkManager> m_alarmLink;
    QMutex m_alarmLinkMutex; // taken by the users of m_alarmLink around their work
    std::unique_ptr<CXmlBackUpManager> m_backup;
    std::unique_ptr<CXmlBackupPeriodTimeManager> m_backupPeriod;
    QMutex m_ptzActivityMutex;
    QMap<QString, ChannelPtzParams> m_ptzActivity;
    std::unique_ptr<CUserListXml> m_userList;
    std::unique_ptr<XMLUserInfo> m_userInfo;
    QString m_userName;
    QString m_userFolder;
    QString m_userRootSet; // empty: "../User" beside the program folder
    std::unique_ptr<XMLDrivesInfo> m_drives;
    SystemSettings m_settings;
    // The settings as the last LoadConfig gave them: a save of a settings file that could not be read
    // writes only what was changed since (GUI thread).
    SystemSettings m_settingsAsLoaded;
    mutable QMutex m_settingsMutex; // guards m_settings between ApplySettings and the copies
    QMap<qint32, qint32> m_screenDiv;
    LogDatabaseHooks m_logDb;
    std::unique_ptr<CProcessInfoDb> m_logDatabase; // created on first use, after the application
    bool m_logDbOpen = false;
    QVariant m_decoderList;
    mutable QMutex m_tvWallMutex; // guards m_tvWallDecoders
    QList<qint32> m_tvWallDecoders;
    QMap<QString, QByteArray> m_addressRecords;
    QMap<qint32, SdkTypeInfo> m_sdkTypes;
    WalkCursors<qint32> m_sdkWalks;
};
