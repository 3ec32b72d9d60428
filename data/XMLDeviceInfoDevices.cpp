// The devices of the device tree file: how a record reads from and writes to its "Device" element,
// the change of one device that keeps what it does not change, and the lookups by value.
#include "XMLDeviceInfo.h"

#include "XMLDeviceElements.h"
#include "XmlFile.h"
#include "core/ShownText.h"
#include "core/TextField.h"

#include <QMutexLocker>

#include <cstring>
#include <string>
#include <tinyxml.h>
#include <utility>

using namespace XmlFile;
using namespace XmlDeviceElements;

// Fills a new element for AddDevice. In id-only mode it gets its ID and nothing else, which is
// also all that readDevice asks for in that mode; in full mode it gets every attribute whose
// absence would make readDevice fail. An existing element goes through rewriteDevice instead,
// which keeps what the record does not change.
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
    // The writer is passed in because ids are stored through WriteUnsigned and DevType through
    // WriteInt. An equal value is not written, so the file's own spelling of the number survives.
    const auto number =
        [&](const char* name, qint32 was, qint32 now, void (*write)(TiXmlElement*, const char*, qint32))
    {
        if (was == now)
            return;
        write(e, name, now);
        changed = true;
    };
    // A record with another ID moves the element to that id, which is one reason the caller must
    // have taken it out of the indexes first.
    number("ID", held.ID, next.ID, WriteUnsigned);
    if (!m_fullMode)
        return changed;
    // Both sides are compared as their fields hold them. A name in the file that is longer than
    // its field was cut when read, so a record handing back the cut name compares equal and the
    // long one stays in the file.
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
        // The sum leaves this device out. With 100 channels in the tree, 16 of them its own,
        // m_treeChannels is 84 here, and a change to 32 is tested as 116 rather than 132.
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
    // The count is no attribute of the element, so each read starts it at 0.
    d.RefCount = 0;
    if (const int rc = readId(e, "ID", d.ID); rc != kOk)
        return rc;
    if (!m_fullMode)
        return kOk;
    // Cleared before the first return of the full read, so that a read that stops at a missing
    // number does not leave the marks of an earlier device in the record.
    d.OutOfDomain = 0;
    if (!ReadInt(e, "bIp", d.bIp))
        return kMissingNumber;
    readText(e, "MAC", d.MAC, sizeof d.MAC);
    const char* name = e->Attribute("DevName");
    SetDeviceName(d, name ? name : "");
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
    // Runs last because it judges the numbers read above against their domains; a read that
    // returned earlier has not been through it.
    fitDeviceNumbers(e, d);
    return kOk;
}

// Gives the text uncut by any record field, as a copy that stays valid after the lock is released.
// A missing device, a missing attribute and an empty one all give an empty result.
QByteArray XMLDeviceInfo::DeviceAttribute(qint32 id, const char* name) const
{
    QMutexLocker lock(&m_mutex);
    const TiXmlElement* e = findDeviceElement(id);
    const char* v = e ? e->Attribute(name) : nullptr;
    return v ? QByteArray(v) : QByteArray();
}

// The texts come in the order of the domain table, not in that of the bits. Each number asked for
// gets its entry, even when the device or the attribute is absent.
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
        texts << QStringLiteral("%1=\"%2\"").arg(QLatin1String(n.attribute), ShownText::Value(v));
    }
    return texts;
}

// An empty DevName counts as none and falls back to the address. Takes no lock itself: the callers
// hold m_mutex while the element is read.
QString XMLDeviceInfo::ToldName(const TiXmlElement* e)
{
    const char* name = e ? e->Attribute("DevName") : nullptr;
    if (!name || !*name)
        name = e ? e->Attribute("Adress") : nullptr;
    return QString::fromUtf8(name ? name : "");
}

QString XMLDeviceInfo::ToldName(qint32 id) const
{
    QMutexLocker lock(&m_mutex);
    return ToldName(findDeviceElement(id));
}

QString XMLDeviceInfo::WalkedToldName() const
{
    QMutexLocker lock(&m_mutex);
    return ToldName(m_deviceWalk.last);
}

// Adds the device in memory and leaves the file to the writer's periodic save. A dev.ID of 0 is
// replaced by the id taken, so the caller learns it from the record; any other ID is kept as
// given.
bool XMLDeviceInfo::AddDevice(DEVICE_INFO& dev)
{
    QMutexLocker lock(&m_mutex);
    // Checked before anything is touched, so a refused device uses up no id and creates no
    // section. A count outside its domain is not held against the bound.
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
    // Only after the attributes are written and the element is linked, since the index keys it by
    // what it reads from it.
    indexDeviceLocked(e);
    // Follows the taking of the id, so that the stored counter goes to disk together with the
    // device that used it.
    setGlobalIdLocked();
    noteChanged();
    qCDebug(lcData, "XMLDevinfo change the m_bInfoChange=true");
    return true;
}

// Reads the element as it stands, writes only the differences and reads it back for the caller. No
// element is added or removed, so running walks keep their place and structureChanged is not
// called.
bool XMLDeviceInfo::ModifyDevice(qint32 id, const DEVICE_INFO& dev, DEVICE_INFO* now, bool atOnce)
{
    QMutexLocker lock(&m_mutex);
    TiXmlElement* e = findDeviceElement(id);
    if (!e)
        return false;
    DEVICE_INFO held;
    readDevice(e, held);
    // Must come before the rewrite: the index finds the element by its old ID and values, and the
    // tree's channel sum has to drop its old count.
    unindexDeviceLocked(e);
    const bool changed = rewriteDevice(e, held, dev);
    // Needed also when nothing changed, because the element was taken out above.
    indexDeviceLocked(e);
    if (now)
    {
        // Read from the element rather than copied from dev, so the caller sees the stored value
        // wherever a number was refused.
        now->Clear();
        readDevice(e, *now);
    }
    if (!changed)
        return true;
    noteChanged();
    qCDebug(lcData, "XMLDevinfo change the m_bInfoChange=true");
    // Save() would lock m_mutex a second time and hang. If the write fails, m_changed stays set
    // and the periodic save tries again.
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
    // readDevice sets only the fields it reaches, in id-only mode little more than the ID; without
    // this, values of an earlier device would remain in the record.
    out.Clear();
    return readDevice(e, out) == kOk;
}

int XMLDeviceInfo::RemoveDevice(qint32 id)
{
    QMutexLocker lock(&m_mutex);
    // RemoveChild frees the element, and a walk may have handed it out last. The new structure
    // number makes the next step count from the first element instead of hopping from the freed
    // one.
    structureChanged();
    TiXmlElement* s = topLevel("DeviceInfo");
    if (!s)
        return -1;
    TiXmlElement* e = findDeviceElement(id);
    if (!e)
        return -1;
    // Before the removal, while the element can still be read for its keys; otherwise the indexes
    // would keep a pointer to freed memory.
    unindexDeviceLocked(e);
    s->RemoveChild(e);
    noteChanged();
    qCDebug(lcData, "XMLDevinfo change the m_bInfoChange=%d", int(m_changed));
    return 0;
}

// Restarts the cursor that the video channel walk also uses, so the two walks cannot be
// interleaved.
int XMLDeviceInfo::FirstDevice(DEVICE_INFO& out)
{
    QMutexLocker lock(&m_mutex);
    m_deviceWalk = Walk{};
    return nextInUseLocked(m_deviceWalk, "DeviceInfo", "Device", out,
                           [this](const TiXmlElement* e, DEVICE_INFO& d) { return readDevice(e, d); });
}

// After two elements the index is 2 and the step hops from the last one to its sibling. If a
// device was added meanwhile, it counts to position 2 from the start. Past the end, further calls
// keep reporting the end unless elements are added.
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
    // The key only narrows the search. Different values can share a hash, so the comparison on the
    // device as read decides, and both address and port must match on the same device.
    return anyDeviceWith(ValueAddressPort, valueKey(ValueAddressPort, address, port),
                         [&](const DEVICE_INFO& d)
                         { return std::strcmp(d.Adress, address) == 0 && d.Port == port; });
}

bool XMLDeviceInfo::FindDevice(const char* mac)
{
    if (!mac)
        return false;
    QMutexLocker lock(&m_mutex);
    // An exact comparison: the same MAC in other letter case or with other separators is not
    // found.
    return anyDeviceWith(ValueMac, valueKey(ValueMac, mac),
                         [&](const DEVICE_INFO& d) { return std::strcmp(d.MAC, mac) == 0; });
}

bool XMLDeviceInfo::HasDeviceName(const char* name)
{
    if (!name)
        return false;
    QMutexLocker lock(&m_mutex);
    // Compares with the name as its field holds it, so a stored name longer than the field is
    // found by its cut form.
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
