// The list of users (userlist.xml) with the counter from which user ids are drawn.
#pragma once

#include <QMap>
#include <QtGlobal>

#include <limits>

struct UserListEntry
{
    char UserName[256] = {};
    qint32 UserID = 0;
};

class CUserListXml
{
public:
    CUserListXml() = default;
    virtual ~CUserListXml() = default;

    int LoadFile(const char* path);
    int SaveFile(const char* path) const;
    bool IsNameUsed(const char* name) const;
    int AddUser(UserListEntry& entry);
    int RemoveUser(qint32 id);
    int RemoveUserByName(const char* name);
    int GetUser(qint32 id, UserListEntry& out) const;
    // The cursor remembers the id it stands on, so erasing users never leaves it dangling.
    int GetFirstUser(UserListEntry& out);
    int GetNextUser(UserListEntry& out, bool eraseCurrent = false);
    void Clear();
    int CopyFrom(const CUserListXml* other);
    CUserListXml* Clone() const;
    qint32 NextId() const { return m_nextId; }
    int Count() const { return m_users.size(); }

private:
    QMap<qint32, UserListEntry> m_users;
    qint32 m_cursorId = 0;
    bool m_cursorValid = false;
    qint32 m_nextId = 1;
};
