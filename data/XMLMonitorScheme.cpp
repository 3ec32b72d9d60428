/*
 * Holds monitoring tasks with their windows and channels, and projects that refer to tasks by id,
 * and moves them between memory and an XML file. Load empties the object and read fills it;
 * entries with values out of range, and content it does not know, are set aside, and Save writes
 * them back beside the rest. The scheme owns the tasks and projects in its lists and deletes them.
 * Each list has one cursor, which its First and Next methods share. A failing load or save leaves
 * a text in m_error along with the returned code.
 */
#include "XMLMonitorScheme.h"

#include "LeftOutXml.h"
#include "ListCursor.h"
#include "XmlFile.h"
#include "core/LeftOutEntries.h"
#include "core/ShownText.h"
#include "core/TextField.h"

#include <cstring>
#include <limits>
#include <tinyxml.h>

using namespace XmlFile;

XMLMonitorScheme::~XMLMonitorScheme()
{
    ClearTasks();
    ClearProjects();
}

// Nothing here empties m_error after a success, so the text counts only after a call that returned
// an error.
void XMLMonitorScheme::setError(const char* text)
{
    CopyTextField(m_error, sizeof m_error, text);
}

bool XMLMonitorScheme::SetFilePath(const char* path)
{
    return KeepPath(m_path, path);
}

int XMLMonitorScheme::Load(const char* path)
{
    // Checked before anything is cleared, so a bad path leaves the loaded plans as they were.
    if (!path || !PathFits(path))
    {
        setError("Invalid Param");
        return kBadArgument;
    }
    ClearTasks();
    ClearProjects();
    m_rootNotRead = {};
    m_tasksNotRead = {};
    m_projectsNotRead = {};
    // Set before the reading, because read passes m_path along with the entries it leaves out.
    CopyTextField(m_path, sizeof m_path, path);
    TiXmlDocument doc;
    TiXmlElement* root = nullptr;
    const int loaded = LoadRoot(doc, path, "MonitorScheme", root, kMonitorPlans);
    if (loaded == kFileError)
    {
        // The lists were emptied above, so a failed load leaves an empty scheme, not the former
        // one.
        setError("Load File Failed");
        return kFileError;
    }
    // A file without its root is already kept aside.
    const int rc = read(doc);
    return loaded == kOk ? KeepAsideUnlessRead(path, rc) : rc;
}

// Stops at a missing root or at the first missing attribute; tasks and projects read up to then
// stay in the lists. A value out of range does not stop the reading.
int XMLMonitorScheme::read(TiXmlDocument& doc)
{
    TiXmlElement* root = doc.FirstChildElement("MonitorScheme");
    if (!root)
    {
        setError("Not Found Root Node");
        return kNoRoot;
    }
    // The two lists name the attributes and child elements handled below; what is in neither is
    // kept for Save to put back. An attribute or element newly read here must be added to its
    // list, or Save would put the old one back as well.
    m_rootNotRead = LeftOutXml::KeepNotRead(root, {}, {"Tasks", "Projects"});
    m_tasksNotRead = LeftOutXml::KeepNotRead(root->FirstChildElement("Tasks"), {"idCreator"}, {"Task"});
    m_projectsNotRead = LeftOutXml::KeepNotRead(root->FirstChildElement("Projects"), {}, {"Project"});
    auto missing = [this](const char* name)
    {
        setError(
            QStringLiteral("Not Found Attribute=[%1]").arg(QString::fromLatin1(name)).toUtf8().constData());
        return kMissingAttribute;
    };
    qint32 highestId = 0;
    if (TiXmlElement* tasks = root->FirstChildElement("Tasks"))
    {
        if (!ReadInt(tasks, "idCreator", m_idCreator))
            return missing("idCreator");
        for (TiXmlElement* t = tasks->FirstChildElement("Task"); t; t = t->NextSiblingElement("Task"))
        {
            qint32 id = 0, windows = 0;
            if (!ReadInt(t, "id", id))
                return missing("id");
            if (!ReadInt(t, "windows", windows))
                return missing("windows");
            const char* name = t->Attribute("name");
            if (!name)
                return missing("name");
            // An id of 0 or below is left out: ids are given from 1 up.
            QString fault = LeftOutXml::FirstOutside(t, {{"id", 1, std::numeric_limits<qint32>::max()}});
            // Pages and the list find a task by its id: a second one would take the first one's
            // place at the next save.
            if (fault.isEmpty() && GetTask(id))
                fault = QStringLiteral("id=%1 is the id of a task listed before").arg(id);
            if (!fault.isEmpty())
            {
                m_keptTasks.append(LeftOutXml::LeaveOut(m_path, t, fault));
                continue;
            }
            auto* task = new XMLTask(id, name, windows);
            // In the list before its windows are read, so a return on a missing attribute leaves
            // the task owned by the scheme.
            m_tasks.append(task);
            task->NotRead() = LeftOutXml::KeepNotRead(t, {"id", "name", "windows"}, {"Window"});
            const QString windowsFault = LeftOutXml::FirstOutside(t, {{"windows", 0, kMaxTaskWindows}});
            if (!windowsFault.isEmpty())
            {
                // The plan stays, without windows, and keeps its count for the file; the Window
                // elements it holds are kept below.
                LeftOutEntries::Note(QString::fromUtf8(m_path),
                                     QStringLiteral("Task \"%1\" - %2")
                                         .arg(ShownText::Value(task->StoredName()), windowsFault));
            }
            // With idCreator 3 and tasks 5 and 8 the counter ends at 8, and the next task gets 9.
            highestId = qMax(highestId, id);
            m_idCreator = qMax(m_idCreator, highestId);
            task->CreateWindows(windows);
            // Save writes this text in place of the real count, so the file keeps the number it
            // had.
            if (!windowsFault.isEmpty())
                task->KeepStoredWindowCount(t->Attribute("windows"));
            QList<qint32> windowsRead;
            for (TiXmlElement* w = t->FirstChildElement("Window"); w; w = w->NextSiblingElement("Window"))
            {
                qint32 no = 0;
                if (!ReadInt(w, "wndNO", no))
                    return missing("wndNO");
                // wndNO counts from 1 and GetWindow from 0: wndNO 3 is GetWindow(2). Save adds the
                // 1 again.
                XMLWindow* window =
                    no >= 1 && no <= task->GetWindowCount() ? task->GetWindow(no - 1) : nullptr;
                if (!window)
                {
                    task->KeptWindows().append(
                        LeftOutXml::LeaveOut(m_path, w,
                                             LeftOutXml::OutsideReason("wndNO", LeftOutXml::Wide(w, "wndNO"),
                                                                       1, task->GetWindowCount())));
                    continue;
                }
                // A window's channels are one list: a second element of it would be merged into
                // the first and written as one.
                if (windowsRead.contains(no))
                {
                    task->KeptWindows().append(
                        LeftOutXml::LeaveOut(m_path, w,
                                             QStringLiteral("task \"%1\" lists window %2 before")
                                                 .arg(ShownText::Value(task->StoredName()))
                                                 .arg(no)));
                    continue;
                }
                windowsRead.append(no);
                window->NotRead() = LeftOutXml::KeepNotRead(w, {"wndNO"}, {"Channel"});
                for (TiXmlElement* c = w->FirstChildElement("Channel"); c;
                     c = c->NextSiblingElement("Channel"))
                {
                    // The order is that of AddChannel's arguments, with v[i] holding names[i]. A
                    // channel lacking one of the five fails the whole load, unlike a value out of
                    // range.
                    const char* names[] = {"id", "no", "subStream", "timeSpan", "presetPos"};
                    qint32 v[5] = {};
                    for (int i = 0; i < 5; ++i)
                        if (!ReadInt(c, names[i], v[i]))
                            return missing(names[i]);
                    if (const QString fault = channelFault(c); !fault.isEmpty())
                    {
                        window->KeptChannels().append(LeftOutXml::LeaveOut(m_path, c, fault));
                        continue;
                    }
                    window->AddChannel(v[0], v[1], v[2], v[3], v[4]);
                    // Filed under device id and channel number, the key by which Save asks for it
                    // again; the two must stay the same.
                    window->ChannelNotRead().Keep(
                        {v[0], v[1]},
                        LeftOutXml::KeepNotRead(c, {"id", "no", "subStream", "timeSpan", "presetPos"}));
                }
            }
        }
    }
    // Ids are never given twice: the counter stays at or above the highest task id.
    m_idCreator = qMax(qMax(m_idCreator, highestId), 0);
    if (TiXmlElement* projects = root->FirstChildElement("Projects"))
    {
        for (TiXmlElement* p = projects->FirstChildElement("Project"); p;
             p = p->NextSiblingElement("Project"))
        {
            const char* name = p->Attribute("name");
            if (!name)
                return missing("name");
            XMLProject* project = AddProject(name);
            project->NotRead() = LeftOutXml::KeepNotRead(p, {"name"}, {"ITask"});
            for (TiXmlElement* i = p->FirstChildElement("ITask"); i; i = i->NextSiblingElement("ITask"))
            {
                qint32 id = 0, begin = 0, end = 0;
                if (!ReadInt(i, "id", id))
                    return missing("id");
                if (!ReadInt(i, "beginTime", begin))
                    return missing("beginTime");
                if (!ReadInt(i, "endTime", end))
                    return missing("endTime");
                // Just the ranges are checked: an item whose id names no loaded task is still
                // taken in.
                const QString fault =
                    LeftOutXml::FirstOutside(i, {{"id", 1, std::numeric_limits<qint32>::max()},
                                                 {"beginTime", 0, kMinutesPerDay},
                                                 {"endTime", 0, kMinutesPerDay}});
                if (!fault.isEmpty())
                {
                    project->KeptItems().append(LeftOutXml::LeaveOut(m_path, i, fault));
                    continue;
                }
                project->AddItem(id, begin, end);
                // The key is task id and begin time, so one task can stand in a project at several
                // times.
                project->ItemNotRead().Keep({id, begin},
                                            LeftOutXml::KeepNotRead(i, {"id", "beginTime", "endTime"}));
            }
        }
    }
    return kOk;
}

// Gives the reason a channel cannot be used, or an empty string. The channel itself is judged
// first, against m_channelCount, and its reason wins. A timeSpan of 0 is a fault, while a
// presetPos of -1 is allowed.
QString XMLMonitorScheme::channelFault(const TiXmlElement* c) const
{
    if (QString fault = LeftOutXml::ChannelReason(c, "id", "no", m_channelCount); !fault.isEmpty())
        return fault;
    return LeftOutXml::FirstOutside(
        c,
        {{"subStream", 0, kMaxSubStream}, {"timeSpan", 1, kMaxDwellSeconds}, {"presetPos", -1, kMaxPreset}});
}

// Builds the whole document from memory, so what is to survive must be in the lists or in the kept
// parts. Within a task, window or project the usable entries come first, then the ones left out,
// then the content not read.
int XMLMonitorScheme::Save()
{
    if (m_path[0] == '\0')
    {
        setError("Invalid Param");
        return kBadArgument;
    }
    TiXmlDocument doc;
    AddDeclaration(doc);
    auto* root = new TiXmlElement("MonitorScheme");
    // Kept entries alone are reason enough to write Tasks; without this, a file whose tasks were
    // all left out would lose them.
    if (!m_tasks.isEmpty() || !m_keptTasks.isEmpty() || !m_tasksNotRead.isEmpty())
    {
        auto* tasks = new TiXmlElement("Tasks");
        WriteInt(tasks, "idCreator", m_idCreator);
        LeftOutXml::PutBackNotRead(tasks, {m_tasksNotRead.attributes, {}});
        for (const XMLTask* task : m_tasks)
        {
            auto* t = new TiXmlElement("Task");
            WriteInt(t, "id", task->GetID());
            t->SetAttribute("name", task->StoredName());
            // Set by read when the count in the file was out of range; that text then goes back,
            // not the count of windows in memory.
            if (task->StoredWindowCount().isEmpty())
                WriteInt(t, "windows", task->GetWindowCount());
            else
                t->SetAttribute("windows", task->StoredWindowCount().constData());
            for (int i = 0; i < task->GetWindowCount(); ++i)
            {
                XMLWindow* window = task->GetWindow(i);
                if (!window)
                    continue;
                auto* w = new TiXmlElement("Window");
                WriteInt(w, "wndNO", window->GetIndex() + 1);
                LeftOutXml::NotReadByKey<XMLWindow::ChannelKey>::Writer notRead(window->ChannelNotRead());
                for (XMLChannel* c = window->GetFirstChannel(); c; c = window->GetNextChannel())
                {
                    auto* ce = new TiXmlElement("Channel");
                    WriteInt(ce, "id", c->m_devId);
                    WriteInt(ce, "no", c->m_channelNo);
                    WriteInt(ce, "subStream", c->m_subStream);
                    WriteInt(ce, "timeSpan", c->m_timeSpan);
                    WriteInt(ce, "presetPos", c->m_presetPos);
                    notRead.PutBack(ce, {c->m_devId, c->m_channelNo});
                    w->LinkEndChild(ce);
                }
                LeftOutXml::PutBack(w, window->KeptChannels());
                LeftOutXml::PutBackNotRead(w, window->NotRead());
                t->LinkEndChild(w);
            }
            LeftOutXml::PutBack(t, task->KeptWindows());
            LeftOutXml::PutBackNotRead(t, task->NotRead());
            tasks->LinkEndChild(t);
        }
        LeftOutXml::PutBack(tasks, m_keptTasks);
        LeftOutXml::PutBack(tasks, m_tasksNotRead.children);
        root->LinkEndChild(tasks);
    }
    // There is no kept list as for tasks: a project has just a name to read, and a missing name
    // fails the load.
    if (!m_projects.isEmpty() || !m_projectsNotRead.isEmpty())
    {
        auto* projects = new TiXmlElement("Projects");
        for (XMLProject* project : m_projects)
        {
            auto* p = new TiXmlElement("Project");
            p->SetAttribute("name", project->StoredName());
            LeftOutXml::NotReadByKey<XMLProject::ItemKey>::Writer notRead(project->ItemNotRead());
            for (XMLItemTask* it = project->FirstItem(); it; it = project->NextItem())
            {
                auto* i = new TiXmlElement("ITask");
                WriteInt(i, "id", it->m_taskId);
                WriteUnsigned(i, "beginTime", it->m_beginTime);
                WriteUnsigned(i, "endTime", it->m_endTime);
                notRead.PutBack(i, {it->m_taskId, it->m_beginTime});
                p->LinkEndChild(i);
            }
            LeftOutXml::PutBack(p, project->KeptItems());
            LeftOutXml::PutBackNotRead(p, project->NotRead());
            projects->LinkEndChild(p);
        }
        LeftOutXml::PutBackNotRead(projects, m_projectsNotRead);
        root->LinkEndChild(projects);
    }
    LeftOutXml::PutBackNotRead(root, m_rootNotRead);
    doc.LinkEndChild(root);
    if (XmlFile::Save(doc, m_path) != kOk)
    {
        setError("Save File Failed");
        return kFileError;
    }
    return kOk;
}

// Gives the task a new id, replacing the one it had, and takes ownership with the return of 0.
int XMLMonitorScheme::AddTask(XMLTask* task)
{
    if (!task)
        return -1;
    const qint32 id = NextTaskId();
    if (id < 0)
    {
        return -1; // refused: the task stays with the caller
    }
    task->SetID(id);
    m_tasks.append(task);
    return 0;
}

// The returned task belongs to the scheme; the caller must not delete it, and RemoveTask or
// ClearTasks ends its life. Null means no name or no id left.
XMLTask* XMLMonitorScheme::CreateTask(const char* name, int windowCount)
{
    if (!name)
        return nullptr;
    const qint32 id = NextTaskId();
    if (id < 0)
        return nullptr;
    auto* task = new XMLTask(id, name, windowCount);
    m_tasks.append(task);
    return task;
}

XMLTask* XMLMonitorScheme::GetTask(qint32 id) const
{
    for (XMLTask* t : m_tasks)
        if (t->GetID() == id)
            return t;
    return nullptr;
}

// Compares byte by byte with GetName, so case counts; of several tasks with the name, the first in
// the list is found.
XMLTask* XMLMonitorScheme::GetTaskByName(const char* name) const
{
    if (!name)
        return nullptr;
    for (XMLTask* t : m_tasks)
        if (std::strcmp(t->GetName(), name) == 0)
            return t;
    return nullptr;
}

int XMLMonitorScheme::RemoveTask(qint32 id)
{
    for (int i = 0; i < m_tasks.size(); ++i)
        if (m_tasks[i]->GetID() == id)
        {
            // Project items refer to the task by id, so they go first; otherwise they would be
            // left naming a task that no longer exists.
            RemoveTaskFromProjects(id);
            delete m_tasks.takeAt(i);
            // Taking an entry out shifts the ones after it, so the cursor starts over: go back to
            // FirstTask after a removal.
            m_taskCursor = -1;
            return 0;
        }
    return -1;
}

int XMLMonitorScheme::RemoveTaskByName(const char* name)
{
    if (!name)
        return 0;
    XMLTask* t = GetTaskByName(name);
    return t ? RemoveTask(t->GetID()) : -1;
}

XMLTask* XMLMonitorScheme::FirstTask()
{
    return WalkFirst(m_tasks, m_taskCursor);
}

XMLTask* XMLMonitorScheme::NextTask()
{
    return WalkNext(m_tasks, m_taskCursor);
}

// Sets the counter back as well, so the next task gets id 1. m_tasksNotRead is left alone; Load
// resets it.
void XMLMonitorScheme::ClearTasks()
{
    DeleteAllAndRewind(m_tasks, m_taskCursor);
    m_keptTasks.clear();
    m_idCreator = 0;
}

// The counter holds the last id given and is raised before the return: at 8 it gives 9. Removing a
// task does not lower it, so the id is not given again until ClearTasks starts the count over.
qint32 XMLMonitorScheme::NextTaskId()
{
    // At the counter's end no id is given rather than one that wraps onto a stored plan.
    if (m_idCreator < 0 || m_idCreator == std::numeric_limits<qint32>::max())
    {
        qCWarning(lcData) << "no monitoring plan id left to give";
        return -1;
    }
    return ++m_idCreator;
}

XMLProject* XMLMonitorScheme::AddProject(const char* name)
{
    if (!name)
        return nullptr;
    auto* p = new XMLProject(name);
    m_projects.append(p);
    return p;
}

// Takes ownership on 0; the project is later deleted from this list, so it must come from new and
// be added once.
int XMLMonitorScheme::AddProjectPtr(XMLProject* project)
{
    if (!project)
        return -1;
    m_projects.append(project);
    return 0;
}

XMLProject* XMLMonitorScheme::GetProject(const char* name) const
{
    if (!name)
        return nullptr;
    for (XMLProject* p : m_projects)
        if (std::strcmp(p->GetName(), name) == 0)
            return p;
    return nullptr;
}

// Returns -1 for a null name only; a name that is not found counts as removed and gives 0.
int XMLMonitorScheme::RemoveProject(const char* name)
{
    if (!name)
        return -1;
    for (int i = 0; i < m_projects.size(); ++i)
        if (std::strcmp(m_projects[i]->GetName(), name) == 0)
        {
            delete m_projects.takeAt(i);
            m_projectCursor = -1;
            break;
        }
    return 0;
}

XMLProject* XMLMonitorScheme::FirstProject()
{
    return WalkFirst(m_projects, m_projectCursor);
}

XMLProject* XMLMonitorScheme::NextProject()
{
    return WalkNext(m_projects, m_projectCursor);
}

void XMLMonitorScheme::ClearProjects()
{
    DeleteAllAndRewind(m_projects, m_projectCursor);
}

// Each project drops its own items for the id; a project left without items stays in the list.
void XMLMonitorScheme::RemoveTaskFromProjects(qint32 taskId)
{
    for (XMLProject* p : m_projects)
        p->RemoveTaskItems(taskId);
}
