/*
 * Reads the user list from XML into a map keyed by id, changes it in memory and writes it back
 * with the parts of the file it does not use. LoadFile parts the users in use from those displaced
 * by a later one of the same id and from elements and attributes it does not read; SaveFile merges
 * them again. AddUser draws ids from m_nextId, which is stored in the file with the users.
 * GetFirstUser and GetNextUser share one cursor, so only one walk can run at a time.
 */
#include "CUserListXml.h"

#include "IdCounter.h"
#include "LeftOutXml.h"
#include "XmlFile.h"
#include "core/TextField.h"

#include <QString>
#include <algorithm>
#include <cstring>
#include <limits>
#include <tinyxml.h>

using namespace XmlFile;

int CUserListXml::LoadFile(const char* path)
{
    if (!path)
        return kBadArgument;
    TiXmlDocument doc;
    TiXmlElement* root = nullptr;
    const int loaded = LoadRoot(doc, path, "Userinfo", root, kUserList);
    // Leaves before anything is cleared, so a list already in memory outlives a file error. Any
    // other result empties it, even when there is no root.
    if (loaded == kFileError)
        return kFileError;
    m_users.clear();
    m_kept.clear();
    m_unread.clear();
    m_topNotRead = {};
    m_counterNotRead = {};
    m_userNotRead.clear();
    m_cursorValid = false;
    if (!root)
        return loaded;
    TiXmlElement* global = root->FirstChildElement("GlobalID");
    if (global && !ReadInt(global, "ID", m_nextId))
        return KeepAsideUnlessRead(path, kMissingNumber);
    m_topNotRead = LeftOutXml::KeepNotRead(root, {}, {}, false);
    m_counterNotRead = LeftOutXml::KeepNotRead(global, {"ID"});
    // The counter is told by its pointer, not its name, so a second GlobalID is kept here among
    // the unread elements.
    for (TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement())
        if (e != global && e->ValueStr() != "User")
            m_unread.append(LeftOutXml::Keep(e));
    // The element each user was read from: a later one of the same id takes its place.
    QMap<qint32, const TiXmlElement*> readFrom;
    // A user without a number or a name ends the loop, but the users before it stay in the list
    // and the counter is still worked out.
    int rc = kOk;
    for (TiXmlElement* e = root->FirstChildElement("User"); e; e = e->NextSiblingElement("User"))
    {
        UserListEntry u;
        if (!ReadInt(e, "UserID", u.UserID))
        {
            rc = kMissingNumber;
            break;
        }
        const char* name = e->Attribute("UserName");
        if (!name)
        {
            rc = kMissingText;
            break;
        }
        CopyTextField(u.UserName, sizeof u.UserName, name);
        // With "a" and then "b" under id 5, "a" moves to m_kept and "b" takes the map entry; a
        // third one would displace "b" in turn.
        if (const TiXmlElement* earlier = readFrom.value(u.UserID, nullptr))
            m_kept.append(KeptUser{
                u.UserID, QByteArray(earlier->Attribute("UserName")),
                LeftOutXml::LeaveOut(path, earlier, QStringLiteral("a later User has the same UserID"))});
        readFrom.insert(u.UserID, e);
        m_users.insert(u.UserID, u);
        // The remove matters for a repeated id: without it the later user would be saved with the
        // extra content of the earlier one.
        if (LeftOutXml::NotRead notRead = LeftOutXml::KeepNotRead(e, {"UserID", "UserName"});
            !notRead.isEmpty())
            m_userNotRead.insert(u.UserID, notRead);
        else
            m_userNotRead.remove(u.UserID);
    }
    // Ids are never given twice: a list without a usable counter continues above its highest id.
    m_nextId = IdCounter::FirstFree(m_nextId, m_users.isEmpty() ? 0 : m_users.lastKey());
    return KeepAsideUnlessRead(path, rc);
}

int CUserListXml::SaveFile(const char* path) const
{
    if (!path)
        return kBadArgument;
    TiXmlDocument doc;
    AddDeclaration(doc);
    auto* root = new TiXmlElement("Userinfo");
    auto* g = new TiXmlElement("GlobalID");
    WriteUnsigned(g, "ID", m_nextId);
    LeftOutXml::PutBackNotRead(g, m_counterNotRead);
    root->LinkEndChild(g);
    LeftOutXml::PutBackNotRead(root, m_topNotRead);
    // Users in id order, each after the users of its id left out of use.
    auto kept = m_kept;
    // Stable, so that displaced users of one id keep their order from the file.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const KeptUser& a, const KeptUser& b) { return a.id < b.id; });
    auto next = kept.cbegin();
    // Writes the displaced users up to and including this id. With users 3 and 7 and displaced
    // ones of 3 and 5, the order becomes displaced 3, user 3, displaced 5, user 7.
    const auto putBackUpTo = [&](qint64 id)
    {
        for (; next != kept.cend() && next->id <= id; ++next)
            LeftOutXml::PutBack(root, {next->text});
    };
    for (const UserListEntry& u : m_users)
    {
        putBackUpTo(u.UserID);
        auto* e = new TiXmlElement("User");
        WriteUnsigned(e, "UserID", u.UserID);
        e->SetAttribute("UserName", FieldText(u.UserName));
        if (const auto notRead = m_userNotRead.constFind(u.UserID); notRead != m_userNotRead.cend())
            LeftOutXml::PutBackNotRead(e, *notRead);
        root->LinkEndChild(e);
    }
    // Writes those above the last user's id; the limit is beyond any qint32.
    putBackUpTo(std::numeric_limits<qint64>::max());
    LeftOutXml::PutBack(root, m_unread);
    // The document now owns the whole tree and frees it on return.
    doc.LinkEndChild(root);
    return XmlFile::Save(doc, path);
}

// Ignores case, so "Anna" is taken once "ANNA" exists. Names of displaced users count too.
bool CUserListXml::IsNameUsed(const char* name) const
{
    if (!name)
        return false;
    const QString wanted = QString::fromUtf8(name).toLower();
    for (const UserListEntry& u : m_users)
        if (QString::fromStdString(FieldText(u.UserName)).toLower() == wanted)
            return true;
    for (const KeptUser& u : m_kept)
        if (QString::fromUtf8(u.name).toLower() == wanted)
            return true;
    return false;
}

// Fills in entry.UserID, whatever it held before. The name is checked before an id is drawn, so a
// refused name uses none up.
int CUserListXml::AddUser(UserListEntry& entry)
{
    entry.UserName[sizeof entry.UserName - 1] = '\0';
    if (IsNameUsed(entry.UserName))
        return -1;
    if (!IdCounter::Take(m_nextId, entry.UserID))
    {
        qCWarning(lcData) << "no user id left to give";
        return -1;
    }
    m_users.insert(entry.UserID, entry);
    return entry.UserID;
}

int CUserListXml::RemoveUser(qint32 id)
{
    return m_users.remove(id) > 0 ? 0 : -1;
}

// Compares exactly, case included, unlike IsNameUsed. It returns right after the erase, which
// makes the iterator invalid.
int CUserListXml::RemoveUserByName(const char* name)
{
    if (!name)
        return -1;
    for (auto it = m_users.begin(); it != m_users.end(); ++it)
        if (std::strcmp(it->UserName, name) == 0)
        {
            m_users.erase(it);
            return 0;
        }
    return -1;
}

int CUserListXml::GetUser(qint32 id, UserListEntry& out) const
{
    auto it = m_users.find(id);
    if (it == m_users.end())
        return -1;
    out = *it;
    return 0;
}

int CUserListXml::GetFirstUser(UserListEntry& out)
{
    m_cursorValid = false;
    if (m_users.isEmpty())
        return -1;
    out = m_users.first();
    m_cursorId = out.UserID;
    m_cursorValid = true;
    return 0;
}

// Goes on to the next higher id. With eraseCurrent the current user goes even when none follows
// and -1 is returned; after that GetFirstUser must start a new walk.
int CUserListXml::GetNextUser(UserListEntry& out, bool eraseCurrent)
{
    if (!m_cursorValid)
        return -1;
    auto it = m_users.upperBound(m_cursorId);
    if (eraseCurrent)
        m_users.remove(m_cursorId);
    // Searching by id after the removal needs no iterator to survive it: with 2, 5 and 9 and the
    // cursor on 2, erasing 2 still leads to 5.
    it = m_users.upperBound(m_cursorId);
    if (it == m_users.end())
    {
        m_cursorValid = false;
        return -1;
    }
    out = *it;
    m_cursorId = it.key();
    return 0;
}

// Drops only the users in use. The counter, displaced users and unread elements stay, and SaveFile
// still writes them.
void CUserListXml::Clear()
{
    m_users.clear();
    m_cursorValid = false;
}

int CUserListXml::CopyFrom(const CUserListXml* other)
{
    if (!other)
        return -1;
    m_users = other->m_users;
    m_kept = other->m_kept;
    m_unread = other->m_unread;
    m_topNotRead = other->m_topNotRead;
    m_counterNotRead = other->m_counterNotRead;
    m_userNotRead = other->m_userNotRead;
    m_nextId = other->m_nextId;
    m_cursorValid = false;
    return 0;
}

// The caller owns the copy, whose cursor is not set.
CUserListXml* CUserListXml::Clone() const
{
    auto* copy = new CUserListXml;
    copy->CopyFrom(this);
    return copy;
}
