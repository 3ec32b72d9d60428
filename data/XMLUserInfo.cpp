/*
 * Reads one user's record from its XML file, holds it in memory and writes it back. Load fills the
 * scalar fields and the device list through read, and Save builds a new document from them. Markup
 * that read does not understand is set aside while loading and put back by Save, so a load
 * followed by a save keeps it. Devices are matched mainly by address, and FirstUserDevice and
 * NextUserDevice share one cursor, so a record supports one walk at a time.
 */
#include "XMLUserInfo.h"

#include "LeftOutXml.h"
#include "XmlFile.h"
#include "core/TextField.h"

#include <QByteArray>
#include <cstring>
#include <tinyxml.h>

using namespace XmlFile;

int XMLUserInfo::Load(const char* path)
{
    if (!path)
        return kBadArgument;
    TiXmlDocument doc;
    TiXmlElement* root = nullptr;
    const int loaded = LoadRoot(doc, path, "Userinfo", root, kUserCard);
    // Returning before the lists are cleared leaves the record as it was when the file cannot be
    // loaded.
    if (loaded == kFileError)
        return kFileError;
    // read only appends, so a second Load on the same object would double the devices without
    // this.
    m_devices.clear();
    m_unread.clear();
    m_notRead = {};
    m_deviceNotRead.Clear();
    m_cursor = 0;
    // The root is null here for kNoRoot: the lists are already empty, while the name, password and
    // numbers keep their earlier values.
    if (!root)
        return loaded;
    return KeepAsideUnlessRead(path, read(root));
}

int XMLUserInfo::read(const TiXmlElement* root)
{
    const char* texts[4] = {root->Attribute("UserName"), root->Attribute("PicturePath"),
                            root->Attribute("UserPhone"), root->Attribute("UserPassword")};
    // All four texts are checked before a field is written, so a missing one leaves the scalar
    // fields untouched.
    for (const char* t : texts)
        if (!t)
            return kMissingText;
    // The numbers are stored as they are read: with UserType missing, m_userId has already been
    // replaced.
    if (!ReadInt(root, "UserID", m_userId) || !ReadInt(root, "UserType", m_userType) ||
        !ReadInt(root, "UserPower", m_userPower))
        return kMissingNumber;
    CopyTextField(m_userName, sizeof m_userName, texts[0]);
    CopyTextField(m_picturePath, sizeof m_picturePath, texts[1]);
    CopyTextField(m_phone, sizeof m_phone, texts[2]);
    CopyTextField(m_password, sizeof m_password, texts[3]);
    // The names listed are those read above. An attribute newly read must be added here too, or it
    // is also kept as unread.
    m_notRead = LeftOutXml::KeepNotRead(
        root, {"UserName", "PicturePath", "UserPhone", "UserPassword", "UserID", "UserType", "UserPower"}, {},
        false);
    for (const TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement())
    {
        if (e->ValueStr() != "UserDevice")
        {
            m_unread.append(LeftOutXml::Keep(e));
            continue;
        }
        UserDevice d;
        const char* name = e->Attribute("DeviceName");
        const char* ip = e->Attribute("DeviceIP");
        if (!name || !ip)
            return kMissingText;
        CopyTextField(d.DeviceName, sizeof d.DeviceName, name);
        CopyTextField(d.DeviceIP, sizeof d.DeviceIP, ip);
        if (!ReadInt(e, "DeviceType", d.DeviceType) || !ReadInt(e, "DevicePort", d.DevicePort) ||
            !ReadInt(e, "ID", d.ID))
            return kMissingNumber;
        m_devices.append(d);
        // The key is taken from the copied field, not the raw attribute, so that Save, which looks
        // it up by the same field, finds it even for an address cut to fit.
        m_deviceNotRead.Keep(
            QByteArray(d.DeviceIP),
            LeftOutXml::KeepNotRead(e, {"DeviceName", "DeviceIP", "DeviceType", "DevicePort", "ID"}));
    }
    return kOk;
}

int XMLUserInfo::Save(const char* path) const
{
    if (!path)
        return kBadArgument;
    TiXmlDocument doc;
    AddDeclaration(doc);
    auto* root = new TiXmlElement("Userinfo");
    root->SetAttribute("UserName", FieldText(m_userName));
    root->SetAttribute("PicturePath", FieldText(m_picturePath));
    root->SetAttribute("UserPhone", FieldText(m_phone));
    root->SetAttribute("UserPassword", FieldText(m_password));
    // Written as unsigned, an id of -1 becomes 4294967295, which ReadInt wraps back to -1.
    WriteUnsigned(root, "UserID", m_userId);
    WriteInt(root, "UserType", m_userType);
    WriteInt(root, "UserPower", m_userPower);
    LeftOutXml::NotReadByKey<QByteArray>::Writer notRead(m_deviceNotRead);
    for (const UserDevice& d : m_devices)
    {
        auto* e = new TiXmlElement("UserDevice");
        e->SetAttribute("DeviceName", FieldText(d.DeviceName));
        e->SetAttribute("DeviceIP", FieldText(d.DeviceIP));
        WriteInt(e, "DeviceType", d.DeviceType);
        WriteInt(e, "DevicePort", d.DevicePort);
        WriteUnsigned(e, "ID", d.ID);
        notRead.PutBack(e, QByteArray(d.DeviceIP));
        root->LinkEndChild(e);
    }
    // Unread elements go after the devices, so one that stood between two devices moves behind
    // them on the first save.
    LeftOutXml::PutBack(root, m_unread);
    LeftOutXml::PutBackNotRead(root, m_notRead);
    doc.LinkEndChild(root);
    // The file holds the enciphered password: owner only.
    return XmlFile::Save(doc, path, true);
}

bool XMLUserInfo::HasDeviceAddress(const char* address) const
{
    if (!address)
        return false;
    for (const UserDevice& d : m_devices)
        if (std::strcmp(d.DeviceIP, address) == 0)
            return true;
    return false;
}

int XMLUserInfo::AddDevice(const UserDevice& dev)
{
    UserDevice copy = dev;
    // The caller's arrays may lack a terminator, and strcmp in HasDeviceAddress would then run
    // past the field.
    copy.DeviceIP[sizeof copy.DeviceIP - 1] = '\0';
    copy.DeviceName[sizeof copy.DeviceName - 1] = '\0';
    if (HasDeviceAddress(copy.DeviceIP))
        return -1;
    m_devices.append(copy);
    return 0;
}

int XMLUserInfo::UpdateDevice(const UserDevice& dev)
{
    UserDevice copy = dev;
    copy.DeviceIP[sizeof copy.DeviceIP - 1] = '\0';
    copy.DeviceName[sizeof copy.DeviceName - 1] = '\0';
    // The address is the key, so this cannot change it. Load does not filter duplicates, and only
    // the first match is replaced.
    for (UserDevice& d : m_devices)
        if (std::strcmp(d.DeviceIP, copy.DeviceIP) == 0)
        {
            d = copy;
            return 0;
        }
    return -1;
}

int XMLUserInfo::RemoveDeviceByAddress(const char* addressAndPort)
{
    if (!addressAndPort)
        return -1;
    for (int i = 0; i < m_devices.size(); ++i)
    {
        const QByteArray key = QByteArray::fromStdString(FieldText(m_devices[i].DeviceIP)) + ':' +
                               QByteArray::number(m_devices[i].DevicePort);
        if (key == addressAndPort)
        {
            m_devices.removeAt(i);
            break;
        }
    }
    return -1;
}

int XMLUserInfo::RemoveDevice(qint32 id)
{
    for (int i = 0; i < m_devices.size(); ++i)
        if (m_devices[i].ID == id)
        {
            m_devices.removeAt(i);
            break;
        }
    return -1;
}

int XMLUserInfo::ClearDevices()
{
    m_devices.clear();
    m_cursor = 0;
    return 0;
}

int XMLUserInfo::FirstUserDevice(UserDevice& out)
{
    m_cursor = 0;
    if (m_devices.isEmpty())
        return -1;
    out = m_devices.first();
    return 0;
}

int XMLUserInfo::NextUserDevice(UserDevice& out)
{
    // Keeps the cursor from growing past the end. With two devices, the first call returns index
    // 1, the second moves to 2 and fails, and later calls stop here.
    if (m_cursor >= m_devices.size())
        return -1;
    ++m_cursor;
    if (m_cursor >= m_devices.size())
        return -1;
    out = m_devices.at(m_cursor);
    return 0;
}

int XMLUserInfo::CopyFrom(const XMLUserInfo* src)
{
    if (!src)
        return -1;
    m_devices.clear();
    // A walk in progress on the source is not carried over.
    m_cursor = 0;
    m_userId = src->m_userId;
    m_userType = src->m_userType;
    m_userPower = src->m_userPower;
    std::memcpy(m_userName, src->m_userName, sizeof m_userName);
    std::memcpy(m_password, src->m_password, sizeof m_password);
    std::memcpy(m_picturePath, src->m_picturePath, sizeof m_picturePath);
    std::memcpy(m_phone, src->m_phone, sizeof m_phone);
    m_devices = src->m_devices;
    m_unread = src->m_unread;
    m_notRead = src->m_notRead;
    m_deviceNotRead = src->m_deviceNotRead;
    return 0;
}

// The caller owns the returned object and must delete it.
XMLUserInfo* XMLUserInfo::Clone() const
{
    auto* copy = new XMLUserInfo;
    copy->CopyFrom(this);
    return copy;
}
