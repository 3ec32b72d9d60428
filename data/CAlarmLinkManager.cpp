/*
 * Reads the alarm links of device channels from an "AlarmLink" XML file, holds them in memory and
 * writes them back. Each "AlarmDevice" becomes a source owned by the key-ordered map m_sources; it
 * holds one record per alarm kind, and each record holds its "Policy" items. Elements that are
 * unknown or out of range are set aside beside the object they came with, and Save puts them back.
 * A number that cannot be read ends the whole load, while an out-of-range one costs just its own
 * element. Lookups, copying and the cursor walk all work on the same map.
 */
#include "CAlarmLinkManager.h"

#include "LeftOutXml.h"
#include "XmlFile.h"

#include <QHash>

#include <limits>

#include <tinyxml.h>

using namespace XmlFile;

namespace
{
// Kinds in the order the file lists them.
constexpr std::pair<qint16, const char*> kKinds[] = {
    {AlarmKindMotion, "MotionDetecet"},
    {AlarmKindLost, "VideoLost"},
    {AlarmKindSensor, "AlarmSensor"},
    {AlarmKindShelter, "VideoShelter"},
};

// Device ids are written unsigned: a negative one reads back above the signed range.
constexpr long long kMaxId = std::numeric_limits<qint32>::max();
constexpr long long kMaxShort = std::numeric_limits<qint16>::max();

// Leaves out untouched when ReadInt fails. The cast narrows without a check: 65537 would arrive as
// 1. Callers therefore run their range checks on the XML element and not on the narrowed value.
bool read16(const TiXmlElement* e, const char* name, qint16& out)
{
    qint32 v = 0;
    if (!ReadInt(e, name, v))
        return false;
    out = static_cast<qint16>(v);
    return true;
}

// The match is exact and case-sensitive, against the same table that read and Save walk.
bool IsKind(const TiXmlElement* e)
{
    for (const auto& [kind, name] : kKinds)
        if (e->ValueStr() == name)
            return true;
    return false;
}
} // namespace

CAlarmLinkManager::~CAlarmLinkManager()
{
    ClearSources();
}

// A file error returns before anything is cleared, so the links already in memory survive it. Any
// later outcome replaces them, even when no root was found and the list ends up empty.
int CAlarmLinkManager::Load(const char* path)
{
    if (!path)
        return kBadArgument;
    TiXmlDocument doc;
    TiXmlElement* root = nullptr;
    const int loaded = LoadRoot(doc, path, "AlarmLink", root, kAlarmLinks);
    if (loaded == kFileError)
        return kFileError;
    ClearSources();
    m_kept.clear();
    m_rootNotRead = {};
    if (!root)
        return loaded;
    m_rootNotRead = LeftOutXml::KeepNotRead(root, {}, {}, false);
    // The elements seen by read belong to doc, so doc has to live until read is done; pointers to
    // them must not be stored in the sources.
    return KeepAsideUnlessRead(path, read(root, path));
}

// Returns kMissingNumber at the first number that cannot be read; sources added up to then stay in
// m_sources. Range faults do not stop the loop.
int CAlarmLinkManager::read(TiXmlElement* root, const char* path)
{
    // The element each source was read from: a later one of the same source takes its place.
    QHash<QByteArray, const TiXmlElement*> readFrom;
    for (TiXmlElement* d = root->FirstChildElement(); d; d = d->NextSiblingElement())
    {
        if (d->ValueStr() != "AlarmDevice")
        {
            // Nothing the client reads ("AlarmSet" and the like): it stays in the file.
            m_kept.append(LeftOutXml::Keep(d));
            continue;
        }
        qint32 dev = 0;
        qint16 channel = 0, type = 0;
        if (!ReadInt(d, "DevID", dev) || !read16(d, "Channel", channel) || !read16(d, "ChannelType", type))
            return kMissingNumber;
        // Tested before the key is looked up, so a faulty later element cannot displace a good
        // earlier one of the same source.
        if (const QString fault = sourceFault(d); !fault.isEmpty())
        {
            m_kept.append(LeftOutXml::LeaveOut(path, d, fault));
            continue;
        }
        const QByteArray key = CAlarmLinkSource::MakeKey(dev, channel, type).toUtf8();
        QList<QByteArray> earlier;
        if (const TiXmlElement* before = readFrom.value(key, nullptr))
        {
            // Must come before AddSource, which deletes the earlier source along with its list.
            // Copying that list first lets a third duplicate carry on both elements before it.
            earlier = m_sources.value(key)->m_keptEarlier;
            earlier.append(LeftOutXml::LeaveOut(
                path, before, QStringLiteral("a later AlarmDevice of the same source is used")));
        }
        readFrom.insert(key, d);
        CAlarmLinkSource* src = AddSource(dev, channel, type);
        src->m_keptEarlier = earlier;
        // The names listed here must match the attributes read above and written by Save; an
        // attribute added to one place belongs in all three.
        src->m_notRead = LeftOutXml::KeepNotRead(d, {"DevID", "Channel", "ChannelType"}, {}, false);
        for (TiXmlElement* k = d->FirstChildElement(); k; k = k->NextSiblingElement())
        {
            // Only the first element of each kind is read; the client reads no other element here.
            if (!IsKind(k))
                src->m_kept.append(LeftOutXml::Keep(k));
            else if (d->FirstChildElement(k->Value()) != k)
                src->m_kept.append(LeftOutXml::LeaveOut(
                    path, k,
                    QStringLiteral("a second %1 of the same source").arg(QLatin1String(k->Value()))));
        }
        // Walks the table and not the file, so records are added in table order whatever order the
        // elements have.
        for (const auto& [kind, name] : kKinds)
        {
            TiXmlElement* k = d->FirstChildElement(name);
            if (!k)
                continue;
            // The record is added before its numbers are checked, because they are read straight
            // into its fields.
            CAlarmLinkRecord* rec = src->AddRecord(kind);
            if (!read16(k, "AlarmRecord", rec->m_record) || !read16(k, "TimeBefore", rec->m_timeBefore) ||
                !read16(k, "TimeAfter", rec->m_timeAfter) || !read16(k, "Emap", rec->m_emap) ||
                !read16(k, "Capture", rec->m_capture) || !read16(k, "Sound", rec->m_sound))
                return kMissingNumber;
            // Checks the element's own numbers: a "TimeBefore" of 40000 is already -25536 in the
            // record's field, but here it is compared with 0 to 32767.
            const QString fault = LeftOutXml::FirstOutside(k, {{"AlarmRecord", 0, 1},
                                                               {"Emap", 0, 1},
                                                               {"Capture", 0, 1},
                                                               {"Sound", 0, 1},
                                                               {"TimeBefore", 0, kMaxShort},
                                                               {"TimeAfter", 0, kMaxShort}});
            if (!fault.isEmpty())
            {
                // Takes back the record added above; otherwise Save would write it as well as the
                // element set aside. The policies inside are not read either.
                src->RemoveRecord(kind);
                src->m_kept.append(LeftOutXml::LeaveOut(path, k, fault));
                continue;
            }
            rec->m_notRead = LeftOutXml::KeepNotRead(
                k, {"AlarmRecord", "TimeBefore", "TimeAfter", "Emap", "Capture", "Sound"}, {}, false);
            for (TiXmlElement* p = k->FirstChildElement(); p; p = p->NextSiblingElement())
            {
                if (p->ValueStr() != "Policy")
                {
                    rec->m_kept.append(LeftOutXml::Keep(p));
                    continue;
                }
                CAlarmLinkItem item;
                if (!ReadInt(p, "DevID", item.DevID) || !read16(p, "Channel", item.Channel) ||
                    !read16(p, "window", item.Window) || !ReadInt(p, "stayTime", item.StayTime) ||
                    !read16(p, "Prepoint", item.Preset) || !ReadInt(p, "Decoder", item.Decoder) ||
                    !read16(p, "DecoderChanner", item.DecoderChannel))
                    return kMissingNumber;
                // A faulty policy is set aside alone; the record and its other policies remain in
                // use.
                if (const QString policy = policyFault(p); !policy.isEmpty())
                {
                    rec->m_kept.append(LeftOutXml::LeaveOut(path, p, policy));
                    continue;
                }
                rec->AddItem(item);
                // Leftovers are filed under device and channel, the same pair Save uses to find
                // them again for each item.
                rec->m_itemNotRead.Keep(
                    {item.DevID, item.Channel},
                    LeftOutXml::KeepNotRead(p, {"DevID", "Channel", "window", "stayTime", "Prepoint",
                                                "Decoder", "DecoderChanner"}));
            }
        }
    }
    return kOk;
}

// Gives the reason the channel cannot be used, or an empty string. Without m_channelCount an empty
// function is handed on, and the 0 to 32767 range is still checked afterwards.
QString CAlarmLinkManager::channelFault(const TiXmlElement* e, const char* devName, const char* channelName,
                                        int channelType) const
{
    std::function<int(qint32)> count;
    if (m_channelCount)
        count = [this, channelType](qint32 devId) { return m_channelCount(devId, channelType); };
    if (QString fault = LeftOutXml::ChannelReason(e, devName, channelName, count); !fault.isEmpty())
        return fault;
    return LeftOutXml::FirstOutside(e, {{channelName, 0, kMaxShort}});
}

QString CAlarmLinkManager::sourceFault(const TiXmlElement* d) const
{
    // The type is settled as 0 or 1 first, since it is then passed on to select which channels are
    // counted.
    if (QString fault = LeftOutXml::FirstOutside(d, {{"ChannelType", 0, 1}}); !fault.isEmpty())
        return fault;
    return channelFault(d, "DevID", "Channel", int(LeftOutXml::Wide(d, "ChannelType")));
}

// The order matters: "Decoder" is known to lie within 0 to kMaxId before it is cast to qint32 for
// the count. With decoder 0 the output number is not checked at all.
QString CAlarmLinkManager::policyFault(const TiXmlElement* p) const
{
    if (QString fault = channelFault(p, "DevID", "Channel", 0); !fault.isEmpty())
        return fault;
    if (QString fault = LeftOutXml::FirstOutside(p, {{"window", 0, kPopUpPanes - 1},
                                                     {"Prepoint", 0, 255},
                                                     {"stayTime", 0, kMaxStaySeconds},
                                                     {"Decoder", 0, kMaxId}});
        !fault.isEmpty())
        return fault;
    // No decoder, or an output of it: -1 is no output.
    if (LeftOutXml::Wide(p, "Decoder") == 0)
        return QString();
    // The outputs of a decoder the list holds; one it no longer holds is never handed the link.
    int outputs = m_channelCount ? m_channelCount(qint32(LeftOutXml::Wide(p, "Decoder")), 0) : -1;
    // An unknown count becomes 32768, so that the upper bound below is 32767, the largest value
    // the field can hold. A known count of 4 allows -1 to 3, and a count of 0 allows just -1.
    if (outputs < 0)
        outputs = kMaxShort + 1;
    return LeftOutXml::FirstOutside(p, {{"DecoderChanner", -1, outputs - 1}});
}

// Builds a fresh document from memory. LinkEndChild hands each new element to its parent, so doc
// frees the whole tree at the end.
int CAlarmLinkManager::Save(const char* path) const
{
    if (!path)
        return kBadArgument;
    TiXmlDocument doc;
    AddDeclaration(doc);
    auto* root = new TiXmlElement("AlarmLink");
    for (const CAlarmLinkSource* src : m_sources)
    {
        // Replaced duplicates go in front of the live element: read lets the last one win, so the
        // next load picks the same source again.
        LeftOutXml::PutBack(root, src->m_keptEarlier);
        auto* d = new TiXmlElement("AlarmDevice");
        WriteUnsigned(d, "DevID", src->GetDevice());
        WriteInt(d, "Channel", src->GetChannel());
        WriteInt(d, "ChannelType", src->GetChannelType());
        LeftOutXml::PutBackNotRead(d, src->m_notRead);
        for (const auto& [kind, name] : kKinds)
        {
            const CAlarmLinkRecord* rec = src->GetRecord(kind);
            if (!rec)
                continue;
            auto* k = new TiXmlElement(name);
            WriteInt(k, "AlarmRecord", rec->m_record);
            WriteInt(k, "TimeBefore", rec->m_timeBefore);
            WriteInt(k, "TimeAfter", rec->m_timeAfter);
            WriteInt(k, "Emap", rec->m_emap);
            WriteInt(k, "Capture", rec->m_capture);
            WriteInt(k, "Sound", rec->m_sound);
            LeftOutXml::PutBackNotRead(k, rec->m_notRead);
            // One writer serves all items of the record and is asked once per item, in item order.
            LeftOutXml::NotReadByKey<QPair<qint32, qint16>>::Writer notRead(rec->m_itemNotRead);
            for (const CAlarmLinkItem& it : rec->Items())
            {
                auto* p = new TiXmlElement("Policy");
                WriteUnsigned(p, "DevID", it.DevID);
                WriteInt(p, "Channel", it.Channel);
                WriteInt(p, "window", it.Window);
                WriteInt(p, "Prepoint", it.Preset);
                WriteInt(p, "stayTime", it.StayTime);
                WriteUnsigned(p, "Decoder", it.Decoder);
                WriteInt(p, "DecoderChanner", it.DecoderChannel);
                notRead.PutBack(p, {it.DevID, it.Channel});
                k->LinkEndChild(p);
            }
            LeftOutXml::PutBack(k, rec->m_kept);
            d->LinkEndChild(k);
        }
        // Goes behind the live records: read uses the first element of each kind, so a second one
        // put back here cannot take the place of a live record.
        LeftOutXml::PutBack(d, src->m_kept);
        root->LinkEndChild(d);
    }
    LeftOutXml::PutBack(root, m_kept);
    LeftOutXml::PutBackNotRead(root, m_rootNotRead);
    doc.LinkEndChild(root);
    return XmlFile::Save(doc, path);
}

// Makes deep copies through Clone, so the two managers share no source. Pointers obtained from
// this manager before the call are dangling afterwards. m_channelCount is not copied.
int CAlarmLinkManager::CopyFrom(const CAlarmLinkManager* other)
{
    if (!other)
        return -1;
    // Without this test, ClearSources would delete the very sources that are to be copied.
    if (other == this)
        return 0;
    ClearSources();
    m_alarmSets = other->m_alarmSets;
    m_kept = other->m_kept;
    m_rootNotRead = other->m_rootNotRead;
    for (auto it = other->m_sources.begin(); it != other->m_sources.end(); ++it)
        m_sources.insert(it.key(), it.value()->Clone());
    return 0;
}

// The caller owns the returned manager.
CAlarmLinkManager* CAlarmLinkManager::Clone() const
{
    auto* copy = new CAlarmLinkManager;
    copy->CopyFrom(this);
    return copy;
}

// Replaces and deletes a source that has the same key. The returned pointer stays owned by the
// map.
CAlarmLinkSource* CAlarmLinkManager::AddSource(qint32 devId, qint16 channel, qint16 channelType)
{
    auto* src = new CAlarmLinkSource(devId, channel, channelType);
    SetSource(src);
    return src;
}

// Takes ownership of the source; null is ignored.
void CAlarmLinkManager::SetSource(CAlarmLinkSource* source)
{
    if (!source)
        return;
    const QByteArray key = source->Key().toUtf8();
    CAlarmLinkSource* old = m_sources.value(key, nullptr);
    // Setting the object that is already stored must not delete it, or the map would keep a
    // dangling pointer.
    if (old && old != source)
        delete old;
    m_sources.insert(key, source);
}

// Gives null when there is no such source. The pointer is valid until the source is removed,
// replaced or cleared.
CAlarmLinkSource* CAlarmLinkManager::GetSource(qint32 devId, qint16 channel, qint16 channelType) const
{
    return m_sources.value(CAlarmLinkSource::MakeKey(devId, channel, channelType).toUtf8(), nullptr);
}

bool CAlarmLinkManager::HasSource(qint32 devId, qint16 channel, qint16 channelType) const
{
    return m_sources.contains(CAlarmLinkSource::MakeKey(devId, channel, channelType).toUtf8());
}

// Returns -1 when nothing was stored under the key. The cursor needs no repair here, because it
// remembers a key and not a position.
int CAlarmLinkManager::RemoveSource(qint32 devId, qint16 channel, qint16 channelType)
{
    CAlarmLinkSource* src = m_sources.take(CAlarmLinkSource::MakeKey(devId, channel, channelType).toUtf8());
    if (!src)
        return -1;
    delete src;
    return 0;
}

// Starts the walk that NextSource continues. There is one cursor per manager, so a second walk
// begun inside the first moves it for both.
CAlarmLinkSource* CAlarmLinkManager::FirstSource()
{
    m_cursorValid = false;
    if (m_sources.isEmpty())
        return nullptr;
    m_cursorKey = m_sources.firstKey();
    m_cursorValid = true;
    return m_sources.first();
}

CAlarmLinkSource* CAlarmLinkManager::NextSource()
{
    if (!m_cursorValid)
        return nullptr;
    // Finds the first key greater than the last one visited, so the walk goes on even if that
    // source was removed meanwhile. A source added during the walk is met if its key sorts later.
    auto it = m_sources.upperBound(m_cursorKey);
    if (it == m_sources.end())
    {
        // Once past the end, further calls give null until FirstSource is called again.
        m_cursorValid = false;
        return nullptr;
    }
    m_cursorKey = it.key();
    return it.value();
}

// Also ends a walk in progress, so NextSource gives null instead of going on from a key of the old
// contents.
void CAlarmLinkManager::ClearSources()
{
    qDeleteAll(m_sources);
    m_sources.clear();
    m_cursorValid = false;
}
