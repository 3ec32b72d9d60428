// Statements of the local recording index (StoryageInfo.db). Holds nothing but the name of
// the connection it works on, so each thread can use one of its own.
#pragma once

#include "Kavo.h"

#include <QList>
#include <QString>
#include <QStringList>

// The record type of the client's own local recordings (manual, alarm-linked and timed alike).
constexpr int kRecordTypeManual = 4;

enum StorageIndexKind
{
    INDEX_MANUAL_RECORD = 0, // local recordings (record type 4)
    INDEX_TIME_RECORD = 1,   // recordings of any other type
    INDEX_PICTURE = 2,       // snapshots
};

class CStorageIndexDb
{
public:
    explicit CStorageIndexDb(const QString& connectionName) : m_connection(connectionName) {}

    // Opens the connection to filePath; an empty file name fails.
    bool Open(const QString& filePath);
    void Close();

    void CreateTable(int kind);
    bool Insert(const Record_File_Info& info);
    // Appends the rows matching cond, oldest start first (at most cond.maxCount); rows or -1.
    int Query(const Record_Query_Cond& cond, QList<Record_File_Info>& out);
    // Appends up to maxRows rows of kind stored on drive, oldest start first; rows or -1.
    int QueryByDrive(const QString& drive, QList<Record_File_Info>& out, int maxRows, int kind);
    bool DeleteByPath(const QString& path, int kind);
    // Appends the paths of every row of kind; their number, or -1.
    int Paths(int kind, QStringList& out);
    // Many statements as one write to the file.
    bool Transaction();
    bool Commit();

    static const char* TableName(int kind);
    static int KindOfFile(const Record_File_Info& info);
    static int KindOfQuery(const Record_Query_Cond& cond);

private:
    QString m_connection;
};
