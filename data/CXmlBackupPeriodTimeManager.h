// The week schedule of the storage plan (backupPeriod.xml): per week day, the periods in which
// the outside backup program records.
#pragma once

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
    CXmlBackupPeriod* GetPeriod(qint32 number) const;
    CXmlBackupPeriod* FirstPeriod();
    CXmlBackupPeriod* NextPeriod();
    void ClearPeriods();
    const QList<CXmlBackupPeriod*>& Periods() const { return m_periods; }

private:
    qint32 m_weekNo;
    QList<CXmlBackupPeriod*> m_periods;
    int m_cursor = -1;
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

private:
    char m_path[256] = {};
    QList<CXmlBackupWeek*> m_weeks;
};
