#include "CXmlBackupPeriodTimeManager.h"

#include "ListCursor.h"
#include "XmlFile.h"
#include "core/TextField.h"

#include <tinyxml.h>

using namespace XmlFile;

CXmlBackupWeek::~CXmlBackupWeek()
{
    ClearPeriods();
}

CXmlBackupPeriod* CXmlBackupWeek::AddPeriod(qint32 number, qint32 status, qint32 startTime, qint32 endTime)
{
    auto* p = new CXmlBackupPeriod;
    p->m_number = number;
    p->m_status = status;
    p->m_startTime = startTime;
    p->m_endTime = endTime;
    m_periods.append(p);
    return p;
}

CXmlBackupPeriod* CXmlBackupWeek::GetPeriod(qint32 number) const
{
    for (CXmlBackupPeriod* p : m_periods)
        if (p->m_number == number)
            return p;
    return nullptr;
}

CXmlBackupPeriod* CXmlBackupWeek::FirstPeriod()
{
    return WalkFirst(m_periods, m_cursor);
}

CXmlBackupPeriod* CXmlBackupWeek::NextPeriod()
{
    return WalkNext(m_periods, m_cursor);
}

void CXmlBackupWeek::ClearPeriods()
{
    DeleteAllAndRewind(m_periods, m_cursor);
}

CXmlBackupPeriodTimeManager::~CXmlBackupPeriodTimeManager()
{
    ClearWeeks();
}

bool CXmlBackupPeriodTimeManager::SetFilePath(const char* path)
{
    return KeepPath(m_path, path);
}

int CXmlBackupPeriodTimeManager::Load(const char* path)
{
    if (!path || !PathFits(path))
        return kBadArgument;
    ClearWeeks();
    CopyTextField(m_path, sizeof m_path, path);
    TiXmlDocument doc;
    TiXmlElement* root = nullptr;
    if (const int rc = LoadRoot(doc, path, "BackupManager", root, kStoragePlans); rc != kOk)
        return rc;
    TiXmlElement* weeks = root->FirstChildElement("Weeks");
    if (!weeks)
        return kOk;
    for (TiXmlElement* w = weeks->FirstChildElement("Week"); w; w = w->NextSiblingElement("Week"))
    {
        CXmlBackupWeek* week = AddWeek(ReadIntOrZero(w, "WeekNo"));
        int place = 0;
        for (TiXmlElement* p = w->FirstChildElement("Period"); p; p = p->NextSiblingElement("Period"))
            week->AddPeriod(place++, ReadIntOrZero(p, "Status"), ReadIntOrZero(p, "StartTime"),
                            ReadIntOrZero(p, "EndTime"));
    }
    return kOk;
}

int CXmlBackupPeriodTimeManager::Save()
{
    if (m_path[0] == '\0')
        return kBadArgument;
    TiXmlDocument doc;
    AddDeclaration(doc);
    auto* root = new TiXmlElement("BackupManager");
    if (!m_weeks.isEmpty())
    {
        auto* weeks = new TiXmlElement("Weeks");
        for (const CXmlBackupWeek* week : m_weeks)
        {
            auto* w = new TiXmlElement("Week");
            WriteInt(w, "WeekNo", week->GetWeekNo());
            for (const CXmlBackupPeriod* p : week->Periods())
            {
                auto* e = new TiXmlElement("Period");
                WriteInt(e, "Status", p->m_status);
                WriteInt(e, "StartTime", p->m_startTime);
                WriteInt(e, "EndTime", p->m_endTime);
                w->LinkEndChild(e);
            }
            weeks->LinkEndChild(w);
        }
        root->LinkEndChild(weeks);
    }
    doc.LinkEndChild(root);
    return XmlFile::Save(doc, m_path);
}

CXmlBackupWeek* CXmlBackupPeriodTimeManager::AddWeek(qint32 weekNo)
{
    auto* w = new CXmlBackupWeek(weekNo);
    m_weeks.append(w);
    return w;
}

CXmlBackupWeek* CXmlBackupPeriodTimeManager::GetWeek(qint32 weekNo) const
{
    for (CXmlBackupWeek* w : m_weeks)
        if (w->GetWeekNo() == weekNo)
            return w;
    return nullptr;
}

void CXmlBackupPeriodTimeManager::ClearWeeks()
{
    qDeleteAll(m_weeks);
    m_weeks.clear();
}
