#include "XMLDeviceInfo.h"

#include "core/TsanAnnotations.h"

#include "IdCounter.h"
#include "LeftOutXml.h"
#include "XmlFile.h"
#include "core/LeftOutEntries.h"
#include "core/TextField.h"

#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QSet>

#include <bit>
#include <cstring>
#include <tinyxml.h>

using namespace XmlFile;

namespace
{
// Passes of every writer since the last writer save; one counter for the process, as the
// periodic save has always counted.
std::atomic<int> g_writerPasses{0};
constexpr int kPassesPerSave = 30;
constexpr int kPassMs = 1000;

void readText(const TiXmlElement* e, const char* name, char* dst, size_t cap)
{
    const char* v = e->Attribute(name);
    CopyTextField(dst, cap, v ? v : "");
}

// An id or number read into its 32-bit field: kMissingNumber when absent, kNumberPastField when it
// does not fit. Wrapped, an id past the field would name another element ("4294967306" the device
// of id 10), so an element whose ids do not fit is out of use: the walks pass over it, no lookup
// finds it, the load tells it, and the file keeps it as it is.
int readId(const TiXmlElement* e, const char* name, qint32& out)
{
    long long v = 0;
    if (!LeftOutXml::ReadWide(e, name, v))
        return kMissingNumber;
    if (!LeftOutXml::FitsField(v))
        return kNumberPastField;
    out = static_cast<qint32>(static_cast<quint32>(v));
    return kOk;
}

// The first of the results that is not kOk, in the order read.
int firstFault(std::initializer_list<int> results)
{
    for (int rc : results)
        if (rc != kOk)
            return rc;
    return kOk;
}

// Why a device element is out of use for an id that does not fit: its own, and in full mode its
// group's (which places it); empty when they fit.
QString devicePastField(const TiXmlElement* e, bool fullMode)
{
    return fullMode ? LeftOutXml::FirstPastField(e, {"ID", "OrgID"}) : LeftOutXml::FirstPastField(e, {"ID"});
}

// Reads the four attributes of an "Org"; -401 when "ID" or "OrgID" is missing, -403 when one does
// not fit. A type other than a device group's or a video group's reads as a device group, as a
// missing one does.
int readOrg(const TiXmlElement* e, GroupInfo& g)
{
    if (const int rc = readId(e, "ID", g.ID); rc != kOk)
        return rc;
    if (const int rc = readId(e, "OrgID", g.ParentID); rc != kOk)
        return rc;
    readText(e, "OrgName", g.Name, sizeof g.Name);
    if (!ReadInt(e, "OrgType", g.Type) || !LeftOutXml::Within(e, "OrgType", 0, 1))
        g.Type = 0;
    return kOk;
}

// Numbers of a device read in full outside their domain: the record holds 0 in their place and
// names them in OutOfDomain. A kind code no plugin gives reads as the kind a plugin does not know.
void fitDeviceNumbers(const TiXmlElement* e, DEVICE_INFO& d)
{
    for (const DeviceNumberDomain& n : kDeviceNumberDomains)
    {
        if (!LeftOutXml::Within(e, n.attribute, 0, n.high))
        {
            d.*n.field = 0;
            d.OutOfDomain |= n.bit;
        }
    }
    if (!LeftOutXml::Within(e, "DevType", -1, kMaxDeviceKind))
        d.DevType = kUnknownDeviceKind;
}

// The channels a device element counts for the tree's bound: its count when that lies in its domain
// (one past it is kept out of use, not counted).
qint64 channelsOf(const TiXmlElement* e)
{
    long long channels = 0;
    return LeftOutXml::ReadWide(e, "TotalChannel", channels) && CountInDomain(channels) ? channels : 0;
}

void writeOrg(TiXmlElement* e, const GroupInfo& g)
{
    WriteUnsigned(e, "ID", g.ID);
    WriteUnsigned(e, "OrgID", g.ParentID);
    e->SetAttribute("OrgName", FieldText(g.Name));
    WriteInt(e, "OrgType", g.Type);
}

int readVideo(const TiXmlElement* e, Video_Channel& v)
{
    return firstFault(
        {readId(e, "ID", v.DevID), readId(e, "ChannelNo", v.Channel), readId(e, "OrgID", v.GroupID)});
}
} // namespace

XMLDeviceInfo::XMLDeviceInfo() = default;

XMLDeviceInfo::~XMLDeviceInfo()
{
    StopSaveThread();
}

bool XMLDeviceInfo::SetFilePath(const char* path)
{
    if (!PathFits(path))
        return false;
    QMutexLocker lock(&m_mutex);
    CopyTextField(m_path, sizeof m_path, path);
    return true;
}

QByteArray XMLDeviceInfo::FilePath() const
{
    QMutexLocker lock(&m_mutex);
    return QByteArray::fromStdString(FieldText(m_path));
}

int XMLDeviceInfo::Load(const char* path)
{
    if (!path)
        return kBadArgument;
    if (!PathFits(path))
        return kBadArgument;
    QMutexLocker lock(&m_mutex);
    CopyTextField(m_path, sizeof m_path, path);
    if (!m_doc)
        m_doc = std::make_unique<TiXmlDocument>();
    m_deviceWalk = Walk{};
    m_orgWalk = Walk{};
    structureChanged();
    int rc = XmlFile::Load(*m_doc, m_path, kDeviceTree);
    // The index counts the tree's channels as it is built.
    rebuildIndexesLocked();
    if (rc == kOk && m_treeChannels > kMaxChannelsPerTree)
    {
        qCWarning(lcData) << m_path << "holds more channels than a device tree may (" << kMaxChannelsPerTree
                          << ")";
        m_doc->Clear();
        clearIndexesLocked();
        OutsideFile::KeepAside(QString::fromUtf8(m_path), KeptAsideFiles::Reason::PastChannelBound);
        rc = kFileError;
    }
    m_loaded = rc == kOk;
    m_idCounter = rc == kOk ? firstFreeIdLocked() : 1;
    if (rc == kOk)
        noteIdsPastFieldsLocked();
    return rc;
}

void XMLDeviceInfo::noteIdsPastFieldsLocked() const
{
    const QString path = QString::fromUtf8(m_path);
    const auto note = [&path](const TiXmlElement* e, const QString& reason)
    { LeftOutEntries::Note(path, LeftOutXml::Describe(e) + QStringLiteral(" - ") + reason); };
    if (const TiXmlElement* g = topLevel("GlobalID"))
    {
        // Read as missing: the counter starts above the stored ids.
        if (const QString reason = LeftOutXml::FirstPastField(g, {"ID"}); !reason.isEmpty())
            note(g, reason);
    }
    // A group past its field hides the groups it holds; they are not told one by one.
    std::function<void(const TiXmlElement*)> orgs = [&](const TiXmlElement* parent)
    {
        for (const TiXmlElement* e = parent ? parent->FirstChildElement("Org") : nullptr; e;
             e = e->NextSiblingElement("Org"))
        {
            const QString reason = LeftOutXml::FirstPastField(e, {"ID", "OrgID"});
            if (reason.isEmpty())
                orgs(e);
            else
                note(e, reason);
        }
    };
    orgs(topLevel("OrgInfo"));
    const TiXmlElement* devices = topLevel("DeviceInfo");
    for (const TiXmlElement* e = devices ? devices->FirstChildElement("Device") : nullptr; e;
         e = e->NextSiblingElement("Device"))
    {
        const QString reason = devicePastField(e, m_fullMode);
        if (reason.isEmpty())
            continue;
        // Named as every device is told, by its name or address: its other attributes hold its
        // password.
        DeviceFields named;
        readText(e, "DevName", named.DevName, sizeof named.DevName);
        readText(e, "Adress", named.Adress, sizeof named.Adress);
        const char* id = e->Attribute("ID");
        LeftOutEntries::Note(path,
                             QStringLiteral("%1 (ID %2): %3")
                                 .arg(DeviceDisplayName(named), QString::fromUtf8(id ? id : ""), reason));
    }
    const TiXmlElement* videos = topLevel("VideoChannelInfo");
    for (const TiXmlElement* e = videos ? videos->FirstChildElement("Video") : nullptr; e;
         e = e->NextSiblingElement("Video"))
    {
        if (const QString reason = LeftOutXml::FirstPastField(e, {"ID", "ChannelNo", "OrgID"});
            !reason.isEmpty())
            note(e, reason);
    }
}

qint32 XMLDeviceInfo::firstFreeIdLocked() const
{
    // Ids are never given twice: the counter starts above every stored group and device, whatever
    // "GlobalID" says (it may be missing, lower, or edited by hand).
    qint32 highest = 0;
    std::function<void(const TiXmlElement*)> orgs = [&](const TiXmlElement* parent)
    {
        for (const TiXmlElement* e = parent ? parent->FirstChildElement("Org") : nullptr; e;
             e = e->NextSiblingElement("Org"))
        {
            qint32 id = 0;
            if (readId(e, "ID", id) == kOk)
                highest = qMax(highest, id);
            orgs(e);
        }
    };
    orgs(topLevel("OrgInfo"));
    const TiXmlElement* devices = topLevel("DeviceInfo");
    for (const TiXmlElement* e = devices ? devices->FirstChildElement("Device") : nullptr; e;
         e = e->NextSiblingElement("Device"))
    {
        qint32 id = 0;
        if (readId(e, "ID", id) == kOk)
            highest = qMax(highest, id);
    }
    qint32 stored = 0;
    if (const TiXmlElement* g = topLevel("GlobalID"))
        readId(g, "ID", stored);
    return IdCounter::FirstFree(stored, highest);
}

bool XMLDeviceInfo::takeIdLocked(qint32& id)
{
    if (id != 0)
        return true;
    if (!IdCounter::Take(m_idCounter, id))
    {
        qCWarning(lcData) << "no id left to give in" << m_path;
        return false;
    }
    return true;
}

int XMLDeviceInfo::Save()
{
    QMutexLocker lock(&m_mutex);
    return saveLocked();
}

int XMLDeviceInfo::saveLocked()
{
    if (m_path[0] == '\0' || !m_doc)
        return kBadArgument;
    // Device passwords are stored in clear: owner only.
    const int rc = XmlFile::Save(*m_doc, m_path, true);
    if (rc == kOk)
    {
        m_changed = false;
        m_saveSoon = false;
    }
    return rc;
}

void XMLDeviceInfo::SetFullMode(bool full)
{
    QMutexLocker lock(&m_mutex);
    if (m_fullMode.exchange(full) != full)
    {
        // The mode decides what a device reads as: the values are keyed again when asked.
        m_valueIndex.clear();
        m_valueKinds = 0;
    }
}

void XMLDeviceInfo::SaveSoon()
{
    m_saveSoon = true;
    m_changed = true;
    qCDebug(lcData, "SaveSoon XMLDevinfo change the m_bInfoChange=true");
}

void XMLDeviceInfo::StartSaveThread()
{
    if (isRunning())
        return;
    m_stop = false;
    start(QThread::InheritPriority);
}

int XMLDeviceInfo::StopSaveThread()
{
    {
        QMutexLocker lock(&m_sleepMutex);
        m_stop = true;
        m_wake.wakeAll();
    }
    while (isRunning() && !wait(QDeadlineTimer(10000)))
        qCWarning(lcData) << "device file writer still busy, waiting";
    return 0;
}

void XMLDeviceInfo::Close()
{
    QMutexLocker lock(&m_mutex);
    if (!m_doc)
        return;
    m_doc->Clear();
    clearIndexesLocked();
    m_loaded = false;
    m_deviceWalk = Walk{};
    structureChanged();
}

void XMLDeviceInfo::ResetToSkeleton()
{
    QMutexLocker lock(&m_mutex);
    m_doc.reset();
    clearIndexesLocked();
    ensureDocument(true);
    ensureTopLevel("DeviceInfo");
    m_loaded = false;
    m_deviceWalk = Walk{};
    m_orgWalk = Walk{};
    structureChanged();
    m_changed = true;
}

int XMLDeviceInfo::CopyFrom(const XMLDeviceInfo& other)
{
    if (&other == this)
        return 0;
    std::unique_ptr<TiXmlDocument> doc;
    char path[sizeof m_path] = {};
    int counter = 1;
    bool loaded = false;
    bool changed = false;
    bool saveSoon = false;
    {
        QMutexLocker lock(&other.m_mutex);
        if (other.m_doc)
            doc = std::make_unique<TiXmlDocument>(*other.m_doc);
        std::memcpy(path, other.m_path, sizeof path);
        counter = other.m_idCounter;
        loaded = other.m_loaded;
        changed = other.m_changed;
        saveSoon = other.m_saveSoon;
    }
    QMutexLocker lock(&m_mutex);
    m_doc = std::move(doc);
    rebuildIndexesLocked();
    std::memcpy(m_path, path, sizeof m_path);
    m_idCounter = counter;
    m_loaded = loaded;
    m_changed = changed;
    m_saveSoon = saveSoon;
    m_deviceWalk = Walk{};
    m_orgWalk = Walk{};
    structureChanged();
    return 0;
}

int XMLDeviceInfo::GetGlobalID(int& out)
{
    QMutexLocker lock(&m_mutex);
    TiXmlElement* g = topLevel("GlobalID");
    if (!g)
        return -1;
    qint32 v = 0;
    if (const int rc = readId(g, "ID", v); rc != kOk)
        return rc;
    // The counter found at loading is never lowered to what the file says.
    m_idCounter = qMax(m_idCounter, v);
    out = m_idCounter;
    return 0;
}

int XMLDeviceInfo::IdCounter() const
{
    QMutexLocker lock(&m_mutex);
    return m_idCounter;
}

void XMLDeviceInfo::ensureDocument(bool withGlobalId)
{
    if (m_doc)
        return;
    m_doc = std::make_unique<TiXmlDocument>();
    AddDeclaration(*m_doc);
    if (withGlobalId)
    {
        auto* g = new TiXmlElement("GlobalID");
        WriteInt(g, "ID", m_idCounter);
        m_doc->LinkEndChild(g);
    }
}

TiXmlElement* XMLDeviceInfo::topLevel(const char* name) const
{
    return m_doc ? m_doc->FirstChildElement(name) : nullptr;
}

TiXmlElement* XMLDeviceInfo::ensureTopLevel(const char* name)
{
    TiXmlElement* e = topLevel(name);
    if (e)
        return e;
    if (!topLevel("GlobalID") && std::strcmp(name, "VideoChannelInfo") != 0)
    {
        auto* g = new TiXmlElement("GlobalID");
        WriteInt(g, "ID", m_idCounter);
        m_doc->LinkEndChild(g);
    }
    e = new TiXmlElement(name);
    m_doc->LinkEndChild(e);
    return e;
}

void XMLDeviceInfo::setGlobalIdLocked()
{
    TiXmlElement* g = topLevel("GlobalID");
    if (!g)
    {
        g = new TiXmlElement("GlobalID");
        m_doc->LinkEndChild(g);
    }
    WriteInt(g, "ID", m_idCounter);
}

TiXmlElement* XMLDeviceInfo::walkOrg(TiXmlElement* parent, qint32 id) const
{
    for (TiXmlElement* e = parent ? parent->FirstChildElement("Org") : nullptr; e;
         e = e->NextSiblingElement("Org"))
    {
        GroupInfo g;
        if (readOrg(e, g) != kOk)
            continue; // passed over with its sub-groups
        if (g.ID == id)
            return e;
        if (TiXmlElement* found = walkOrg(e, id))
            return found;
    }
    return nullptr;
}

bool XMLDeviceInfo::AddOrg(GroupInfo& group)
{
    QMutexLocker lock(&m_mutex);
    structureChanged();
    ensureDocument(false);
    if (!takeIdLocked(group.ID))
        return false;
    TiXmlElement* info = ensureTopLevel("OrgInfo");
    TiXmlElement* parent = findOrg(group.ParentID);
    if (!parent)
        parent = info;
    auto* e = new TiXmlElement("Org");
    writeOrg(e, group);
    parent->LinkEndChild(e);
    if (GroupInfo written; readOrg(e, written) == kOk)
        m_orgIndex.insert(written.ID, e);
    setGlobalIdLocked();
    m_changed = true;
    qCDebug(lcData, "XMLDevinfo change the m_bInfoChange=true");
    return true;
}

bool XMLDeviceInfo::ModifyOrg(const GroupInfo& group)
{
    QMutexLocker lock(&m_mutex);
    TiXmlElement* e = findOrg(group.ID);
    if (!e)
        return false;
    writeOrg(e, group);
    m_changed = true;
    qCDebug(lcData, "XMLDevinfo change the m_bInfoChange=true");
    return true;
}

void XMLDeviceInfo::collectSubOrgs(TiXmlElement* org, QList<GroupInfo>& list, bool recursive) const
{
    for (TiXmlElement* c = org->FirstChildElement("Org"); c; c = c->NextSiblingElement("Org"))
    {
        GroupInfo g;
        if (readOrg(c, g) == kNumberPastField)
            continue; // out of use, with the groups it holds
        list.append(g);
        if (recursive)
            collectSubOrgs(c, list, true);
    }
}

int XMLDeviceInfo::GetSubOrgList(qint32 id, QList<GroupInfo>& list, bool recursive)
{
    QMutexLocker lock(&m_mutex);
    TiXmlElement* org = findOrg(id);
    if (org)
        collectSubOrgs(org, list, recursive);
    return 0;
}

void XMLDeviceInfo::RemoveOrg(qint32 id, bool removeItself)
{
    QMutexLocker lock(&m_mutex);
    structureChanged();
    TiXmlElement* info = topLevel("OrgInfo");
    if (!info)
        return;
    QList<GroupInfo> all;
    TiXmlElement* org = findOrg(id);
    if (org)
    {
        collectSubOrgs(org, all, true);
        if (removeItself)
        {
            unindexOrgTreeLocked(org);
            org->Parent()->RemoveChild(org);
        }
        else
        {
            QList<GroupInfo> direct;
            collectSubOrgs(org, direct, false);
            for (const GroupInfo& g : direct)
            {
                if (TiXmlElement* sub = findOrg(g.ID))
                {
                    unindexOrgTreeLocked(sub);
                    sub->Parent()->RemoveChild(sub);
                }
            }
        }
    }
    if (TiXmlElement* devices = topLevel("DeviceInfo"))
    {
        // One pass over the devices for every group that goes.
        QSet<qint32> groups{id};
        for (const GroupInfo& g : all)
            groups.insert(g.ID);
        TiXmlElement* e = devices->FirstChildElement("Device");
        while (e)
        {
            TiXmlElement* next = e->NextSiblingElement("Device");
            DEVICE_INFO d;
            if (readDevice(e, d) == kOk && groups.contains(d.OrgID))
            {
                unindexDeviceLocked(e);
                devices->RemoveChild(e);
            }
            e = next;
        }
    }
    m_changed = true;
}

TiXmlElement* XMLDeviceInfo::nthChild(const char* section, const char* name, int index) const
{
    TiXmlElement* s = topLevel(section);
    TiXmlElement* e = s ? s->FirstChildElement(name) : nullptr;
    for (int i = 0; e && i < index; ++i)
        e = e->NextSiblingElement(name);
    return e;
}

TiXmlElement* XMLDeviceInfo::walkStep(Walk& walk, const char* section, const char* name)
{
    const bool hop = walk.last && walk.structure == m_structure && std::strcmp(walk.name, name) == 0;
    TiXmlElement* e = hop ? walk.last->NextSiblingElement(name) : nthChild(section, name, walk.index);
    if (!e)
    {
        walk.last = nullptr;
        return nullptr;
    }
    walk.last = e;
    walk.name = name;
    walk.structure = m_structure;
    ++walk.index;
    return e;
}

template <class Record, class Reader>
int XMLDeviceInfo::nextInUseLocked(Walk& walk, const char* section, const char* name, Record& out,
                                   Reader read)
{
    for (TiXmlElement* e = walkStep(walk, section, name); e; e = walkStep(walk, section, name))
    {
        if (read(e, out) != kNumberPastField)
            return 0;
        out = Record{};
    }
    return -1;
}

int XMLDeviceInfo::FirstOrg(GroupInfo& out)
{
    QMutexLocker lock(&m_mutex);
    m_orgWalk = Walk{};
    return nextInUseLocked(m_orgWalk, "OrgInfo", "Org", out, readOrg);
}

int XMLDeviceInfo::NextOrg(GroupInfo& out)
{
    QMutexLocker lock(&m_mutex);
    return nextInUseLocked(m_orgWalk, "OrgInfo", "Org", out, readOrg);
}

void XMLDeviceInfo::writeDevice(TiXmlElement* e, const DEVICE_INFO& d) const
{
    WriteUnsigned(e, "ID", d.ID);
    if (!m_fullMode)
        return;
    auto text = [e](const char* name, const auto& field) { e->SetAttribute(name, FieldText(field)); };
    WriteInt(e, "bIp", d.bIp);
    text("MAC", d.MAC);
    text("DevName", d.DevName);
    text("Adress", d.Adress);
    WriteUnsigned(e, "Port", d.Port);
    text("UserName", d.UserName);
    text("PassWord", d.PassWord);
    WriteInt(e, "TotalChannel", d.TotalChannel);
    WriteInt(e, "DigitChannel", d.DigitChannel);
    WriteInt(e, "AlarmChannel", d.AlarmChannel);
    WriteInt(e, "DevFac", d.DevFac);
    WriteInt(e, "DevType", d.DevType);
    WriteUnsigned(e, "OrgID", d.OrgID);
}

// The element is out of the indexes meanwhile: the tree's channels are those of the other devices.
bool XMLDeviceInfo::rewriteDevice(TiXmlElement* e, const DEVICE_INFO& held, const DEVICE_INFO& next)
{
    bool changed = false;
    const auto number =
        [&](const char* name, qint32 was, qint32 now, void (*write)(TiXmlElement*, const char*, qint32))
    {
        if (was == now)
            return;
        write(e, name, now);
        changed = true;
    };
    number("ID", held.ID, next.ID, WriteUnsigned);
    if (!m_fullMode)
        return changed;
    const auto text = [&](const char* name, const std::string& was, const std::string& now)
    {
        if (was == now)
            return;
        e->SetAttribute(name, now);
        changed = true;
    };
    text("MAC", FieldText(held.MAC), FieldText(next.MAC));
    text("DevName", FieldText(held.DevName), FieldText(next.DevName));
    text("Adress", FieldText(held.Adress), FieldText(next.Adress));
    text("UserName", FieldText(held.UserName), FieldText(next.UserName));
    text("PassWord", FieldText(held.PassWord), FieldText(next.PassWord));
    for (const DeviceNumberDomain& n : kDeviceNumberDomains)
    {
        const qint32 value = next.*n.field;
        // The record holds no number of its own in the place of one out of its domain.
        if ((next.OutOfDomain & n.bit) || value < 0 || value > n.high)
            continue;
        if (!(held.OutOfDomain & n.bit) && held.*n.field == value)
            continue;
        if (n.bit == NumberTotalChannel && m_treeChannels + value > kMaxChannelsPerTree)
        {
            // A count that would take the tree past its bound: the file keeps the count it had,
            // so that the next load still takes the tree.
            qCWarning(lcData) << "device" << held.ID << "keeps its stored channel count: the tree would pass"
                              << kMaxChannelsPerTree << "channels";
            continue;
        }
        // Written also when it equals the 0 held in the place of one out of its domain.
        (n.bit == NumberPort ? WriteUnsigned : WriteInt)(e, n.attribute, value);
        changed = true;
    }
    number("DevType", held.DevType, next.DevType, WriteInt);
    number("OrgID", held.OrgID, next.OrgID, WriteUnsigned);
    return changed;
}

// Fills the record as the mode reads it; fields read before a missing attribute stay set.
int XMLDeviceInfo::readDevice(const TiXmlElement* e, DEVICE_INFO& d) const
{
    d.RefCount = 0;
    if (const int rc = readId(e, "ID", d.ID); rc != kOk)
        return rc;
    if (!m_fullMode)
        return kOk;
    d.OutOfDomain = 0;
    if (!ReadInt(e, "bIp", d.bIp))
        return kMissingNumber;
    readText(e, "MAC", d.MAC, sizeof d.MAC);
    readText(e, "DevName", d.DevName, sizeof d.DevName);
    readText(e, "Adress", d.Adress, sizeof d.Adress);
    if (!ReadInt(e, "Port", d.Port))
        return kMissingNumber;
    readText(e, "UserName", d.UserName, sizeof d.UserName);
    readText(e, "PassWord", d.PassWord, sizeof d.PassWord);
    const std::pair<const char*, qint32*> numbers[] = {{"TotalChannel", &d.TotalChannel},
                                                       {"DigitChannel", &d.DigitChannel},
                                                       {"AlarmChannel", &d.AlarmChannel},
                                                       {"DevFac", &d.DevFac},
                                                       {"DevType", &d.DevType}};
    for (const auto& [name, field] : numbers)
        if (!ReadInt(e, name, *field))
            return kMissingNumber;
    if (const int rc = readId(e, "OrgID", d.OrgID); rc != kOk)
        return rc;
    fitDeviceNumbers(e, d);
    return kOk;
}

QByteArray XMLDeviceInfo::DeviceAttribute(qint32 id, const char* name) const
{
    QMutexLocker lock(&m_mutex);
    const TiXmlElement* e = findDeviceElement(id);
    const char* v = e ? e->Attribute(name) : nullptr;
    return v ? QByteArray(v) : QByteArray();
}

QStringList XMLDeviceInfo::NumberTexts(qint32 id, quint32 numbers) const
{
    QMutexLocker lock(&m_mutex);
    const TiXmlElement* e = findDeviceElement(id);
    QStringList texts;
    for (const DeviceNumberDomain& n : kDeviceNumberDomains)
    {
        if (!(numbers & n.bit))
            continue;
        const char* v = e ? e->Attribute(n.attribute) : nullptr;
        texts << QStringLiteral("%1=\"%2\"").arg(QLatin1String(n.attribute), QString::fromUtf8(v ? v : ""));
    }
    return texts;
}

bool XMLDeviceInfo::AddDevice(DEVICE_INFO& dev)
{
    QMutexLocker lock(&m_mutex);
    if (CountInDomain(dev.TotalChannel) && m_treeChannels + dev.TotalChannel > kMaxChannelsPerTree)
    {
        qCWarning(lcData) << "a device of" << dev.TotalChannel << "channels would take the tree past"
                          << kMaxChannelsPerTree << "channels: not added";
        return false;
    }
    structureChanged();
    ensureDocument(true);
    if (!takeIdLocked(dev.ID))
        return false;
    TiXmlElement* s = ensureTopLevel("DeviceInfo");
    auto* e = new TiXmlElement("Device");
    writeDevice(e, dev);
    s->LinkEndChild(e);
    indexDeviceLocked(e);
    setGlobalIdLocked();
    m_changed = true;
    qCDebug(lcData, "XMLDevinfo change the m_bInfoChange=true");
    return true;
}

bool XMLDeviceInfo::ModifyDevice(qint32 id, const DEVICE_INFO& dev, DEVICE_INFO* now, bool atOnce)
{
    QMutexLocker lock(&m_mutex);
    TiXmlElement* e = findDeviceElement(id);
    if (!e)
        return false;
    DEVICE_INFO held;
    readDevice(e, held);
    unindexDeviceLocked(e);
    const bool changed = rewriteDevice(e, held, dev);
    indexDeviceLocked(e);
    if (now)
    {
        now->Clear();
        readDevice(e, *now);
    }
    if (!changed)
        return true;
    m_changed = true;
    qCDebug(lcData, "XMLDevinfo change the m_bInfoChange=true");
    if (atOnce)
        saveLocked();
    else
        m_saveSoon = true;
    return true;
}

bool XMLDeviceInfo::ReadDevice(qint32 id, DEVICE_INFO& out) const
{
    QMutexLocker lock(&m_mutex);
    const TiXmlElement* e = findDeviceElement(id);
    if (!e)
        return false;
    out.Clear();
    return readDevice(e, out) == kOk;
}

int XMLDeviceInfo::RemoveDevice(qint32 id)
{
    QMutexLocker lock(&m_mutex);
    structureChanged();
    TiXmlElement* s = topLevel("DeviceInfo");
    if (!s)
        return -1;
    TiXmlElement* e = findDeviceElement(id);
    if (!e)
        return -1;
    unindexDeviceLocked(e);
    s->RemoveChild(e);
    m_changed = true;
    qCDebug(lcData, "XMLDevinfo change the m_bInfoChange=%d", int(m_changed));
    return 0;
}

int XMLDeviceInfo::FirstDevice(DEVICE_INFO& out)
{
    QMutexLocker lock(&m_mutex);
    m_deviceWalk = Walk{};
    return nextInUseLocked(m_deviceWalk, "DeviceInfo", "Device", out,
                           [this](const TiXmlElement* e, DEVICE_INFO& d) { return readDevice(e, d); });
}

int XMLDeviceInfo::NextDevice(DEVICE_INFO& out)
{
    QMutexLocker lock(&m_mutex);
    return nextInUseLocked(m_deviceWalk, "DeviceInfo", "Device", out,
                           [this](const TiXmlElement* e, DEVICE_INFO& d) { return readDevice(e, d); });
}

bool XMLDeviceInfo::FindDeviceEx(const char* address, qint32 port)
{
    if (!address)
        return false;
    QMutexLocker lock(&m_mutex);
    return anyDeviceWith(ValueAddressPort, valueKey(ValueAddressPort, address, port),
                         [&](const DEVICE_INFO& d)
                         { return std::strcmp(d.Adress, address) == 0 && d.Port == port; });
}

bool XMLDeviceInfo::FindDevice(const char* mac)
{
    if (!mac)
        return false;
    QMutexLocker lock(&m_mutex);
    return anyDeviceWith(ValueMac, valueKey(ValueMac, mac),
                         [&](const DEVICE_INFO& d) { return std::strcmp(d.MAC, mac) == 0; });
}

bool XMLDeviceInfo::HasDeviceName(const char* name)
{
    if (!name)
        return false;
    QMutexLocker lock(&m_mutex);
    return anyDeviceWith(ValueName, valueKey(ValueName, name),
                         [&](const DEVICE_INFO& d) { return std::strcmp(d.DevName, name) == 0; });
}

bool XMLDeviceInfo::FindDeviceByAddress(const char* address)
{
    if (!address)
        return false;
    QMutexLocker lock(&m_mutex);
    return anyDeviceWith(ValueAddress, valueKey(ValueAddress, address),
                         [&](const DEVICE_INFO& d) { return std::strcmp(d.Adress, address) == 0; });
}

bool XMLDeviceInfo::SetVideoChannel(const Video_Channel& entry, const Video_Channel* neighbour, bool insert)
{
    QMutexLocker lock(&m_mutex);
    structureChanged();
    ensureDocument(true);
    TiXmlElement* s = ensureTopLevel("VideoChannelInfo");
    TiXmlElement e("Video");
    WriteUnsigned(&e, "ID", entry.DevID);
    WriteInt(&e, "ChannelNo", entry.Channel);
    WriteUnsigned(&e, "OrgID", entry.GroupID);
    TiXmlNode* placed = nullptr;
    if (insert && neighbour)
    {
        TiXmlElement* after = neighbour->DevID != -1 ? findVideoElement(*neighbour) : nullptr;
        if (after)
            placed = s->InsertAfterChild(after, e);
        else if (TiXmlElement* first = s->FirstChildElement("Video"))
            placed = s->InsertBeforeChild(first, e);
    }
    if (!placed)
        placed = s->InsertEndChild(e);
    if (!placed)
        return false;
    indexVideoLocked(placed->ToElement());
    m_changed = true;
    qCDebug(lcData, "XMLDevinfo change the m_bInfoChange=true");
    return true;
}

int XMLDeviceInfo::RemoveVideoChannel(qint32 devId, qint32 groupId, qint32 channel)
{
    QMutexLocker lock(&m_mutex);
    structureChanged();
    TiXmlElement* s = topLevel("VideoChannelInfo");
    if (!s)
        return -1;
    TiXmlElement* v = findVideoElement(Video_Channel{devId, groupId, channel});
    if (!v)
        return -1;
    unindexVideoLocked(v);
    s->RemoveChild(v);
    m_changed = true;
    qCDebug(lcData, "XMLDevinfo change the m_bInfoChange=%d", int(m_changed));
    return 0;
}

bool XMLDeviceInfo::FindVideoChannel(qint32 devId, qint32 groupId, qint32 channel)
{
    QMutexLocker lock(&m_mutex);
    return findVideoElement(Video_Channel{devId, groupId, channel}) != nullptr;
}

int XMLDeviceInfo::FirstVideoChannel(Video_Channel& out)
{
    QMutexLocker lock(&m_mutex);
    m_deviceWalk = Walk{};
    return nextInUseLocked(m_deviceWalk, "VideoChannelInfo", "Video", out, readVideo);
}

int XMLDeviceInfo::NextVideoChannel(Video_Channel& out)
{
    QMutexLocker lock(&m_mutex);
    return nextInUseLocked(m_deviceWalk, "VideoChannelInfo", "Video", out, readVideo);
}

std::string XMLDeviceInfo::DocumentText() const
{
    QMutexLocker lock(&m_mutex);
    return m_doc ? XmlFile::ToText(*m_doc) : std::string();
}

void XMLDeviceInfo::ResetWriterPasses()
{
    g_writerPasses = 0;
}

int XMLDeviceInfo::SaveCheck()
{
    if (!m_changed)
        return 1;
    if (m_saveSoon)
    {
        g_writerPasses = 0;
        const int rc = Save();
        qCDebug(lcData, "XMLDeviceInfo saveFile----%d", rc);
        return 1;
    }
    if (++g_writerPasses >= kPassesPerSave)
    {
        g_writerPasses = 0;
        const int rc = Save();
        qCDebug(lcData, "XMLDeviceInfo saveFile----%d", rc);
        return rc;
    }
    return 1;
}

void XMLDeviceInfo::run()
{
    const ThreadEndMark endMark(this);
    while (!m_stop)
    {
        if (SaveCheck() == 0)
            continue;
        QMutexLocker lock(&m_sleepMutex);
        if (!m_stop)
            m_wake.wait(&m_sleepMutex, kPassMs);
    }
}

// ---- Indexes ----------------------------------------------------------------------------------

void XMLDeviceInfo::clearIndexesLocked()
{
    m_deviceIndex.clear();
    m_orgIndex.clear();
    m_videoIndex.clear();
    m_valueIndex.clear();
    m_valueKinds = 0;
    m_treeChannels = 0;
}

void XMLDeviceInfo::rebuildIndexesLocked()
{
    clearIndexesLocked();
    rebuildOrgIndexLocked();
    TiXmlElement* devices = topLevel("DeviceInfo");
    for (TiXmlElement* e = devices ? devices->FirstChildElement("Device") : nullptr; e;
         e = e->NextSiblingElement("Device"))
        indexDeviceLocked(e);
    TiXmlElement* videos = topLevel("VideoChannelInfo");
    for (TiXmlElement* v = videos ? videos->FirstChildElement("Video") : nullptr; v;
         v = v->NextSiblingElement("Video"))
        indexVideoLocked(v);
}

void XMLDeviceInfo::rebuildOrgIndexLocked()
{
    m_orgIndex.clear();
    // The groups a walk from the top reaches: one that does not read hides the groups below it.
    std::function<void(TiXmlElement*)> reach = [&](TiXmlElement* parent)
    {
        for (TiXmlElement* e = parent ? parent->FirstChildElement("Org") : nullptr; e;
             e = e->NextSiblingElement("Org"))
        {
            GroupInfo g;
            if (readOrg(e, g) != kOk)
                continue;
            m_orgIndex.insert(g.ID, e);
            reach(e);
        }
    };
    reach(topLevel("OrgInfo"));
}

void XMLDeviceInfo::unindexOrgTreeLocked(TiXmlElement* org)
{
    qint32 id = 0;
    if (ReadInt(org, "ID", id))
        m_orgIndex.remove(id, org);
    for (TiXmlElement* e = org->FirstChildElement("Org"); e; e = e->NextSiblingElement("Org"))
        unindexOrgTreeLocked(e);
}

TiXmlElement* XMLDeviceInfo::findOrg(qint32 id) const
{
    const auto [first, last] = m_orgIndex.equal_range(id);
    if (first == last)
        return nullptr;
    if (std::next(first) == last)
        return *first;
    return walkOrg(topLevel("OrgInfo"), id); // an edited file repeats the id: the first in order
}

void XMLDeviceInfo::indexDeviceLocked(TiXmlElement* e)
{
    qint32 id = 0;
    if (readId(e, "ID", id) == kOk)
    {
        DeviceSlot& slot = m_deviceIndex[id];
        slot.only = slot.count == 0 ? e : nullptr;
        ++slot.count;
    }
    keyDeviceValuesLocked(e, true, m_valueKinds);
    m_treeChannels += channelsOf(e);
}

void XMLDeviceInfo::unindexDeviceLocked(TiXmlElement* e)
{
    qint32 id = 0;
    auto slot = readId(e, "ID", id) == kOk ? m_deviceIndex.find(id) : m_deviceIndex.end();
    if (slot != m_deviceIndex.end() && --slot->count <= 0)
    {
        m_deviceIndex.erase(slot);
    }
    else if (slot != m_deviceIndex.end())
    {
        // The id repeated: the element left of it is found once, when it is the last.
        slot->only = nullptr;
        TiXmlElement* s = slot->count == 1 ? topLevel("DeviceInfo") : nullptr;
        for (TiXmlElement* other = s ? s->FirstChildElement("Device") : nullptr; other;
             other = other->NextSiblingElement("Device"))
        {
            qint32 otherId = 0;
            if (other != e && readId(other, "ID", otherId) == kOk && otherId == id)
            {
                slot->only = other;
                break;
            }
        }
    }
    keyDeviceValuesLocked(e, false, m_valueKinds);
    m_treeChannels -= channelsOf(e);
}

TiXmlElement* XMLDeviceInfo::findDeviceElement(qint32 id) const
{
    DEVICE_INFO d;
    const auto slot = m_deviceIndex.constFind(id);
    if (slot == m_deviceIndex.constEnd())
        return nullptr;
    if (slot->count == 1)
        return readDevice(slot->only, d) == kOk ? slot->only : nullptr;
    // An edited file repeats the id: the first readable one in the file's order.
    TiXmlElement* s = topLevel("DeviceInfo");
    for (TiXmlElement* e = s ? s->FirstChildElement("Device") : nullptr; e;
         e = e->NextSiblingElement("Device"))
        if (readDevice(e, d) == kOk && d.ID == id)
            return e;
    return nullptr;
}

size_t XMLDeviceInfo::valueKey(ValueKind kind, const char* value, qint32 port)
{
    return qHash(QByteArrayView(value), qHashMulti(0, int(kind), port));
}

void XMLDeviceInfo::keyDeviceValuesLocked(TiXmlElement* e, bool add, unsigned kinds)
{
    if (kinds == 0)
        return;
    const auto wanted = [kinds](ValueKind kind) { return (kinds & (1u << kind)) != 0; };
    // The values as a device reads them, its texts cut to their fields; read by id alone, none. An
    // element that does not read is keyed too: the question reads its candidates again.
    DeviceFields d;
    if (m_fullMode)
    {
        if (wanted(ValueAddressPort) || wanted(ValueAddress))
            readText(e, "Adress", d.Adress, sizeof d.Adress);
        if (wanted(ValueAddressPort))
            ReadInt(e, "Port", d.Port);
        if (wanted(ValueMac))
            readText(e, "MAC", d.MAC, sizeof d.MAC);
        if (wanted(ValueName))
            readText(e, "DevName", d.DevName, sizeof d.DevName);
    }
    const std::pair<ValueKind, const char*> values[] = {
        {ValueAddressPort, d.Adress}, {ValueAddress, d.Adress}, {ValueMac, d.MAC}, {ValueName, d.DevName}};
    for (const auto& [kind, value] : values)
    {
        if (!wanted(kind))
            continue;
        const size_t key = valueKey(kind, value, kind == ValueAddressPort ? d.Port : 0);
        if (add)
        {
            m_valueIndex[key].append(e);
            continue;
        }
        auto it = m_valueIndex.find(key);
        if (it == m_valueIndex.end())
            continue;
        it->removeOne(e);
        if (it->isEmpty())
            m_valueIndex.erase(it);
    }
}

void XMLDeviceInfo::buildValueIndexLocked(unsigned kinds)
{
    m_valueIndex.reserve(m_valueIndex.size() + m_deviceIndex.size() * qsizetype(std::popcount(kinds)));
    TiXmlElement* s = topLevel("DeviceInfo");
    for (TiXmlElement* e = s ? s->FirstChildElement("Device") : nullptr; e;
         e = e->NextSiblingElement("Device"))
        keyDeviceValuesLocked(e, true, kinds);
    m_valueKinds |= kinds;
}

bool XMLDeviceInfo::anyDeviceWith(ValueKind kind, size_t key,
                                  const std::function<bool(const DEVICE_INFO&)>& match)
{
    // Each kind is keyed from its first question on: a login asks none of them.
    if (!(m_valueKinds & (1u << kind)))
        buildValueIndexLocked(1u << kind);
    const auto candidates = m_valueIndex.constFind(key);
    if (candidates == m_valueIndex.constEnd())
        return false;
    for (const TiXmlElement* e : *candidates)
    {
        DEVICE_INFO d;
        if (readDevice(e, d) == kOk && match(d))
            return true;
    }
    return false;
}

void XMLDeviceInfo::indexVideoLocked(TiXmlElement* v)
{
    Video_Channel c;
    if (v && readVideo(v, c) == kOk)
        m_videoIndex.insert(VideoKey{c.DevID, c.GroupID, c.Channel}, v);
}

void XMLDeviceInfo::unindexVideoLocked(TiXmlElement* v)
{
    Video_Channel c;
    if (readVideo(v, c) == kOk)
        m_videoIndex.remove(VideoKey{c.DevID, c.GroupID, c.Channel}, v);
}

TiXmlElement* XMLDeviceInfo::findVideoElement(const Video_Channel& entry) const
{
    const auto [first, last] = m_videoIndex.equal_range(VideoKey{entry.DevID, entry.GroupID, entry.Channel});
    if (first == last)
        return nullptr;
    if (std::next(first) == last)
        return *first;
    // The same entry more than once: the first in the file's order.
    TiXmlElement* s = topLevel("VideoChannelInfo");
    for (TiXmlElement* v = s ? s->FirstChildElement("Video") : nullptr; v; v = v->NextSiblingElement("Video"))
    {
        Video_Channel c;
        if (readVideo(v, c) == kOk && c == entry)
            return v;
    }
    return nullptr;
}
