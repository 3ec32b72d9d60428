// The list of users (userlist.xml) with the counter from which user ids are drawn.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QtGlobal>

#include "LeftOutXml.h"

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
    // A User element of the file left out of use: one of an id that a later one has, which takes
    // its place (as the list has always been read). It is written back right before the users of
    // its id, so that the later one is still the one read last, and its name stays taken: its
    // folder is still there.
    struct KeptUser
    {
        qint32 id = 0;
        QByteArray name;
        QByteArray text; // the element as read
    };

    QMap<qint32, UserListEntry> m_users;
    QList<KeptUser> m_kept;
    QList<QByteArray> m_unread; // other elements of the file, written back after the users
    // What the file's elements hold beyond what the list reads: its top, the counter, each user's.
    LeftOutXml::NotRead m_topNotRead;
    LeftOutXml::NotRead m_counterNotRead;
    QMap<qint32, LeftOutXml::NotRead> m_userNotRead;
    qint32 m_cursorId = 0;
    bool m_cursorValid = false;
    qint32 m_nextId = 1;
};
