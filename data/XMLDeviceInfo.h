// One device tree file (data.xml): groups, devices, video-group channels and the id counter,
// kept as a document in memory and written back by a writer thread of its own.
// Every access to the document holds m_mutex, so the writer never sees a half-made change.
// An element whose ids do not fit their 32-bit fields is out of use: the walks and lookups pass over
// it, Load tells the operator of it (LeftOutEntries), and the document keeps it as it was read.
#pragma once

#include "DataRecords.h"
#include "core/WakeCount.h"

#include <QHash>
#include <QList>
#include <QMultiHash>
#include <QMutex>
#include <QStringList>
#include <QThread>
#include <QVarLengthArray>
#include <QWaitCondition>

#include <atomic>
#include <functional>
#include <limits>
#include <memory>

class TiXmlDocument;
class TiXmlElement;

class XMLDeviceInfo : public QThread
{
public:
    XMLDeviceInfo();
    ~XMLDeviceInfo() override;

    int Load(const char* path);
    // True when the last Load read its file (until Close).
    bool IsLoaded() const { return m_loaded.load(); }
    int Save();
    // Sets the path a later Save writes to; a path longer than its field is refused.
    bool SetFilePath(const char* path);
    QByteArray FilePath() const;
    void SetFullMode(bool full);
    bool IsFullMode() const { return m_fullMode; }
    void SaveSoon();
    void StartSaveThread();
    int StopSaveThread();
    void Close();
    // Empties the document down to its skeleton (declaration, GlobalID with the counter and an
    // empty DeviceInfo), so that a file saved without devices still reads as a device file.
    void ResetToSkeleton();
    // Takes a copy of the other file's document, path, id counter and changed flags; the walks
    // start over and the mode stays. Each object keeps a document of its own, so neither can free
    // or change the other's.
    int CopyFrom(const XMLDeviceInfo& other);
    int GetGlobalID(int& out);
    int IdCounter() const;
    bool IsChanged() const { return m_changed; }

    // Groups. The add/modify operations return true when the element resulted.
    bool AddOrg(GroupInfo& group);
    bool ModifyOrg(const GroupInfo& group);
    void RemoveOrg(qint32 id, bool removeItself);
    int GetSubOrgList(qint32 id, QList<GroupInfo>& list, bool recursive);
    int FirstOrg(GroupInfo& out);
    int NextOrg(GroupInfo& out);

    // Devices.
    bool AddDevice(DEVICE_INFO& dev);
    // Writes into the device's element what the record changes of it; the rest of the element stays
    // as the file holds it, byte for byte. A number is not written over when the record marks it
    // out of its domain (OutOfDomain), holds it outside its domain, or would take the tree past
    // kMaxChannelsPerTree channels. `now`, when given, receives the device as the element reads
    // afterwards (the id alone in id-only mode). A change is saved at once, or soon by the writer
    // when atOnce is false. False when the file holds no such device.
    bool ModifyDevice(qint32 id, const DEVICE_INFO& dev, DEVICE_INFO* now = nullptr, bool atOnce = true);
    // The device as the file reads it; false when the file holds no such device.
    bool ReadDevice(qint32 id, DEVICE_INFO& out) const;
    int RemoveDevice(qint32 id);
    int FirstDevice(DEVICE_INFO& out);
    int NextDevice(DEVICE_INFO& out);
    bool FindDeviceEx(const char* address, qint32 port);
    bool FindDevice(const char* mac);
    bool HasDeviceName(const char* name);
    bool FindDeviceByAddress(const char* address);
    // The attribute of the device's element as the file holds it; empty when absent.
    QByteArray DeviceAttribute(qint32 id, const char* name) const;
    // `TotalChannel="2147483647"`: each number of the DeviceNumber bits as the file holds it.
    QStringList NumberTexts(qint32 id, quint32 numbers) const;
    // The name a line tells a device by, as the file holds it (its field would cut a long one): its
    // DevName, or its Adress when it has none. Of the first device of the id, or of the device the
    // device walk handed out last; empty when there is none.
    QString ToldName(qint32 id) const;
    QString WalkedToldName() const;
    static QString ToldName(const TiXmlElement* e);

    // Video-group channels (FirstVideoChannel/NextVideoChannel share the device cursor).
    bool SetVideoChannel(const Video_Channel& entry, const Video_Channel* neighbour, bool insert);
    int RemoveVideoChannel(qint32 devId, qint32 groupId, qint32 channel);
    bool FindVideoChannel(qint32 devId, qint32 groupId, qint32 channel);
    int FirstVideoChannel(Video_Channel& out);
    int NextVideoChannel(Video_Channel& out);

    // Serialised document, for tests and diagnostics.
    std::string DocumentText() const;

    // One pass of the writer: 0 when a periodic save succeeded (next pass follows at once).
    int SaveCheck();
    static void ResetWriterPasses();
    // Why the writer thread woke from its waits.
    WakeCount::Counts WriterWakes() const { return m_wakes.Read(); }

protected:
    void run() override;

private:
    int saveLocked();
    // Marks the document changed, and wakes a writer that waits for a change.
    void noteChanged();
    qint32 firstFreeIdLocked() const;
    // Gives id the next free id when it is 0; false (nothing taken) when the ids are used up.
    bool takeIdLocked(qint32& id);
    void ensureDocument(bool withGlobalId);
    TiXmlElement* topLevel(const char* name) const;
    TiXmlElement* ensureTopLevel(const char* name);
    void setGlobalIdLocked();
    // The group with that id: the first readable one in the file's order, a group below an
    // unreadable one passed over.
    TiXmlElement* findOrg(qint32 id) const;
    TiXmlElement* walkOrg(TiXmlElement* parent, qint32 id) const;
    void collectSubOrgs(TiXmlElement* org, QList<GroupInfo>& list, bool recursive) const;
    TiXmlElement* findDeviceElement(qint32 id) const;
    TiXmlElement* findVideoElement(const Video_Channel& entry) const;
    void writeDevice(TiXmlElement* e, const DEVICE_INFO& dev) const;
    // Writes the attributes whose values `next` changes from `held` (the element as it reads);
    // true when any was written.
    bool rewriteDevice(TiXmlElement* e, const DEVICE_INFO& held, const DEVICE_INFO& next);
    int readDevice(const TiXmlElement* e, DEVICE_INFO& out) const;
    TiXmlElement* nthChild(const char* section, const char* name, int index) const;
    // Tells every element of the document left out of use for an id that does not fit its field.
    void noteIdsPastFieldsLocked() const;

    // Indexes of the document, so that a lookup by id, by video-group
    // entry or by a device's address, MAC or name costs what it touches rather than the whole
    // file. Every change of the document keeps them; the caller holds m_mutex.
    struct VideoKey
    {
        qint32 devId = 0;
        qint32 groupId = 0;
        qint32 channel = 0;
        bool operator==(const VideoKey&) const = default;
        friend size_t qHash(const VideoKey& key, size_t seed = 0) noexcept
        {
            return qHashMulti(seed, key.devId, key.groupId, key.channel);
        }
    };
    // What the Find... questions ask about a readable device: its address and port, address, MAC
    // or name.
    enum ValueKind
    {
        ValueAddressPort = 1,
        ValueAddress,
        ValueMac,
        ValueName,
    };
    static size_t valueKey(ValueKind kind, const char* value, qint32 port = 0);
    void rebuildIndexesLocked();
    void clearIndexesLocked();
    void rebuildOrgIndexLocked();
    void unindexOrgTreeLocked(TiXmlElement* org);
    void buildValueIndexLocked(unsigned kinds);
    // Before an element changes or leaves (unindex), and once it is in place (index).
    void indexDeviceLocked(TiXmlElement* e);
    void unindexDeviceLocked(TiXmlElement* e);
    // Keys or unkeys the element under the value kinds given (bits 1 << ValueKind).
    void keyDeviceValuesLocked(TiXmlElement* e, bool add, unsigned kinds);
    // Whether a readable device has the value.
    bool anyDeviceWith(ValueKind kind, size_t key, const std::function<bool(const DEVICE_INFO&)>& match);
    void indexVideoLocked(TiXmlElement* e);
    void unindexVideoLocked(TiXmlElement* e);

    // A First/Next walk: the index of the next element, and the element handed out last while the
    // document's structure has not changed since, so that a step is one hop to the next sibling
    // rather than a count from the first element (a whole walk stays linear).
    struct Walk
    {
        int index = 0;
        TiXmlElement* last = nullptr;
        const char* name = nullptr;
        quint64 structure = 0;
    };
    // The element at the walk's index; advances the walk when there is one.
    TiXmlElement* walkStep(Walk& walk, const char* section, const char* name);
    // The next element of the walk whose ids fit their fields, read into out by read(element, out);
    // 0, or -1 past the last.
    template <class Record, class Reader>
    int nextInUseLocked(Walk& walk, const char* section, const char* name, Record& out, Reader read);
    // Elements added or removed: walks count their place again.
    void structureChanged() { ++m_structure; }

    char m_path[256] = {};
    int m_idCounter = 1;
    std::unique_ptr<TiXmlDocument> m_doc;
    Walk m_deviceWalk; // the device or video walk (they share their place)
    Walk m_orgWalk;
    quint64 m_structure = 0;
    // The "Device" elements by "ID": the element while there is one of the id; an edited file that
    // repeats an id is looked up by a walk in the file's order.
    struct DeviceSlot
    {
        TiXmlElement* only = nullptr;
        int count = 0;
    };
    QHash<qint32, DeviceSlot> m_deviceIndex;
    QMultiHash<qint32, TiXmlElement*> m_orgIndex; // the groups findOrg can reach, by "ID"
    QMultiHash<VideoKey, TiXmlElement*> m_videoIndex;
    // The devices under a hash of each of their values of the kinds in m_valueKinds (valueKey); a
    // candidate is read again before it answers.
    QHash<size_t, QVarLengthArray<TiXmlElement*, 1>> m_valueIndex;
    unsigned m_valueKinds = 0;
    // The channels of every device element, as the load counts them against kMaxChannelsPerTree: kept
    // with the index, so that no add or edit makes a file that the next load refuses.
    qint64 m_treeChannels = 0;
    std::atomic<bool> m_loaded{false};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_changed{false};
    std::atomic<bool> m_saveSoon{false};
    std::atomic<bool> m_fullMode{false};
    mutable QMutex m_mutex; // guards the document, the path, the counter and the walks
    QMutex m_sleepMutex;    // with m_wake: the writer's waits, cut short by a change or StopSaveThread
    QWaitCondition m_wake;
    WakeCount m_wakes;
};
