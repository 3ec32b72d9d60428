/*
 * Reads a week schedule from XML into days and their periods and writes it back with little
 * change. Load stores with each day and period the text of its element and sets aside what it does
 * not interpret. Changing a day's list of periods drops the day's text, so Save rebuilds that day
 * from its periods, while a day that still has its text goes out as it came. Save needs a path
 * from Load or SetFilePath first.
 */
#include "CXmlBackupPeriodTimeManager.h"

#include "LeftOutXml.h"
#include "ListCursor.h"
#include "XmlFile.h"
#include "core/TextField.h"

#include <tinyxml.h>

using namespace XmlFile;

CXmlBackupWeek::~CXmlBackupWeek()
{
    ClearPeriods();
}

// Dropping the day's text makes Save build the day from its periods. Setting a field of the
// returned period does not: while a text is held, the text is what gets written.
CXmlBackupPeriod* CXmlBackupWeek::AddPeriod(qint32 number, qint32 status, qint32 startTime, qint32 endTime)
{
    auto* p = new CXmlBackupPeriod;
    p->m_number = number;
    p->m_status = status;
    p->m_startTime = startTime;
    p->m_endTime = endTime;
    m_periods.append(p);
    m_asRead.clear();
    return p;
}

// The copy keeps its number, so two periods of a day may share one; GetPeriod then finds the
// earlier.
CXmlBackupPeriod* CXmlBackupWeek::AppendPeriod(const CXmlBackupPeriod& period)
{
    auto* p = new CXmlBackupPeriod(period);
    m_periods.append(p);
    m_asRead.clear();
    return p;
}

CXmlBackupPeriod* CXmlBackupWeek::GetPeriod(qint32 number) const
{
    for (CXmlBackupPeriod* p : m_periods)
        if (p->m_number == number)
            return p;
    return nullptr;
}

// The position lies in the day itself, so a second walk begun inside the first would move it too.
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
    m_asRead.clear();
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
    // A refused path leaves the loaded days and the stored path as they were.
    if (!path || !PathFits(path))
        return kBadArgument;
    ClearWeeks();
    m_unreadInWeeks.clear();
    m_unread.clear();
    m_rootNotRead = {};
    m_weeksNotRead = {};
    m_weekNotRead.Clear();
    CopyTextField(m_path, sizeof m_path, path);
    TiXmlDocument doc;
    TiXmlElement* root = nullptr;
    if (const int rc = LoadRoot(doc, path, "BackupManager", root, kStoragePlans); rc != kOk)
        return rc;
    TiXmlElement* weeks = root->FirstChildElement("Weeks");
    // Compared by pointer, not by name, so a second Weeks element is kept whole as well.
    for (TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement())
        if (e != weeks)
            m_unread.append(LeftOutXml::Keep(e));
    m_rootNotRead = LeftOutXml::KeepNotRead(root, {}, {}, false);
    if (!weeks)
        return kOk;
    m_weeksNotRead = LeftOutXml::KeepNotRead(weeks, {}, {}, false);
    for (TiXmlElement* w = weeks->FirstChildElement(); w; w = w->NextSiblingElement())
    {
        if (w->ValueStr() != "Week")
        {
            m_unreadInWeeks.append(LeftOutXml::Keep(w));
            continue;
        }
        const qint32 weekNo = ReadIntOrZero(w, "WeekNo");
        // The page edits the first day of each number; any other stays as it was.
        QByteArray text;
        if (!LeftOutXml::Within(w, "WeekNo", 0, kLastWeekDay))
            text = LeftOutXml::LeaveOut(
                path, w, LeftOutXml::OutsideReason("WeekNo", LeftOutXml::Wide(w, "WeekNo"), 0, kLastWeekDay));
        else if (GetWeek(weekNo))
            text = LeftOutXml::LeaveOut(path, w, QStringLiteral("a second Week of WeekNo=%1").arg(weekNo));
        else
        {
            text = LeftOutXml::Keep(w);
            m_weekNotRead.Keep(weekNo, LeftOutXml::KeepNotRead(w, {"WeekNo"}, {"Period"}));
        }
        // Days left out above join the list too and carry their text. Of two Weeks with WeekNo 3,
        // both are stored, and GetWeek(3) returns the first.
        CXmlBackupWeek* week = AddWeek(weekNo);
        int place = 0;
        for (TiXmlElement* p = w->FirstChildElement("Period"); p; p = p->NextSiblingElement("Period"))
            week->AddPeriod(place++, ReadIntOrZero(p, "Status"), ReadIntOrZero(p, "StartTime"),
                            ReadIntOrZero(p, "EndTime"))
                ->m_asRead = LeftOutXml::Keep(p);
        // Has to follow the loop: AddPeriod clears the day's text.
        week->KeepAsRead(text);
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
    if (!m_weeks.isEmpty() || !m_unreadInWeeks.isEmpty() || !m_weeksNotRead.isEmpty())
    {
        auto* weeks = new TiXmlElement("Weeks");
        LeftOutXml::PutBackNotRead(weeks, m_weeksNotRead);
        LeftOutXml::NotReadByKey<qint32>::Writer notRead(m_weekNotRead);
        for (const CXmlBackupWeek* week : m_weeks)
        {
            if (!week->AsRead().isEmpty())
            {
                // The text holds the whole element, so notRead is not asked for this day.
                LeftOutXml::PutBack(weeks, {week->AsRead()});
                continue;
            }
            auto* w = new TiXmlElement("Week");
            WriteInt(w, "WeekNo", week->GetWeekNo());
            for (const CXmlBackupPeriod* p : week->Periods())
            {
                if (!p->m_asRead.isEmpty())
                {
                    LeftOutXml::PutBack(w, {p->m_asRead});
                    continue;
                }
                // The number is not written; Load counts again from 0, so periods numbered 0, 2
                // and 3 come back as 0, 1 and 2.
                auto* e = new TiXmlElement("Period");
                WriteInt(e, "Status", p->m_status);
                WriteInt(e, "StartTime", p->m_startTime);
                WriteInt(e, "EndTime", p->m_endTime);
                w->LinkEndChild(e);
            }
            notRead.PutBack(w, week->GetWeekNo());
            weeks->LinkEndChild(w);
        }
        LeftOutXml::PutBack(weeks, m_unreadInWeeks);
        root->LinkEndChild(weeks);
    }
    LeftOutXml::PutBack(root, m_unread);
    LeftOutXml::PutBackNotRead(root, m_rootNotRead);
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

// What Load set aside stays, so a later Save still writes it.
void CXmlBackupPeriodTimeManager::ClearWeeks()
{
    qDeleteAll(m_weeks);
    m_weeks.clear();
}

QList<CXmlBackupWeek*> CXmlBackupPeriodTimeManager::TakeWeeks()
{
    QList<CXmlBackupWeek*> weeks;
    // Swapping empties m_weeks without deleting a day, so the destructor does not free what the
    // caller now owns.
    weeks.swap(m_weeks);
    return weeks;
}

void CXmlBackupPeriodTimeManager::AppendWeek(CXmlBackupWeek* week)
{
    if (week)
        m_weeks.append(week);
}
