// The week schedule of the storage plan (backupPeriod.xml): per week day, the periods in which
// the outside backup program records.
#pragma once

#include "LeftOutXml.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

class CXmlBackupPeriod
{
public:
    virtual ~CXmlBackupPeriod() = default;
    qint32 m_number = 0; // place in its day, from 0
    qint32 m_status = 0;
    qint32 m_startTime = 0; // seconds since midnight
    qint32 m_endTime = 0;
    // The element the period was read from, which a save writes back as it was; empty for a
    // period made anew.
    QByteArray m_asRead;
};

class CXmlBackupWeek
{
public:
    explicit CXmlBackupWeek(qint32 weekNo) : m_weekNo(weekNo) {}
    virtual ~CXmlBackupWeek();
    CXmlBackupWeek(const CXmlBackupWeek&) = delete;
    CXmlBackupWeek& operator=(const CXmlBackupWeek&) = delete;

    qint32 GetWeekNo() const { return m_weekNo; }
    CXmlBackupPeriod* AddPeriod(qint32 number, qint32 status, qint32 startTime, qint32 endTime);
    // Appends a copy of a period, as it was read if it was.
    CXmlBackupPeriod* AppendPeriod(const CXmlBackupPeriod& period);
    CXmlBackupPeriod* GetPeriod(qint32 number) const;
    CXmlBackupPeriod* FirstPeriod();
    CXmlBackupPeriod* NextPeriod();
    void ClearPeriods();
    const QList<CXmlBackupPeriod*>& Periods() const { return m_periods; }
    // The element the day was read from: a save writes it back as it was until a period is added
    // or the periods are cleared.
    const QByteArray& AsRead() const { return m_asRead; }
    void KeepAsRead(const QByteArray& text) { m_asRead = text; }

private:
    qint32 m_weekNo;
    QList<CXmlBackupPeriod*> m_periods;
    int m_cursor = -1;
    QByteArray m_asRead;
};

class CXmlBackupPeriodTimeManager
{
public:
    CXmlBackupPeriodTimeManager() = default;
    virtual ~CXmlBackupPeriodTimeManager();
    CXmlBackupPeriodTimeManager(const CXmlBackupPeriodTimeManager&) = delete;
    CXmlBackupPeriodTimeManager& operator=(const CXmlBackupPeriodTimeManager&) = delete;

    int Load(const char* path);
    int Save();
    bool SetFilePath(const char* path);
    // The file Save writes.
    QString FilePath() const { return QString::fromUtf8(m_path); }
    CXmlBackupWeek* AddWeek(qint32 weekNo);
    CXmlBackupWeek* GetWeek(qint32 weekNo) const;
    void ClearWeeks();
    const QList<CXmlBackupWeek*>& Weeks() const { return m_weeks; }
    // Hands every week day over to the caller, who owns them from then on; the list is empty.
    QList<CXmlBackupWeek*> TakeWeeks();
    // Takes the week day over and appends it.
    void AppendWeek(CXmlBackupWeek* week);
    // The week days the storage-plan page edits, Sunday (0) to Saturday (6).
    static constexpr qint32 kLastWeekDay = 6;

private:
    char m_path[256] = {};
    QList<CXmlBackupWeek*> m_weeks;
    // Elements nothing reads, written back where they stood: in Weeks after the week days, in
    // BackupManager after Weeks.
    QList<QByteArray> m_unreadInWeeks;
    QList<QByteArray> m_unread;
    // What the top, Weeks and the first Week of each number hold beyond what is read: a day the
    // page sets anew, or hands over and back, keeps what its element held.
    LeftOutXml::NotRead m_rootNotRead;
    LeftOutXml::NotRead m_weeksNotRead;
    LeftOutXml::NotReadByKey<qint32> m_weekNotRead; // the first Week of each number only
};
