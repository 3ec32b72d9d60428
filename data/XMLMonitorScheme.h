// All monitoring plans of a user (MonitorScheme.xml): tasks with their windows and channels, and
// projects that schedule tasks by time of day. No lock of its own: the plan pages and the plan
// runner share it on the UI thread's terms.
#pragma once

#include "MonitorSchemeItems.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

class XMLMonitorScheme
{
public:
    XMLMonitorScheme() = default;
    virtual ~XMLMonitorScheme();
    XMLMonitorScheme(const XMLMonitorScheme&) = delete;
    XMLMonitorScheme& operator=(const XMLMonitorScheme&) = delete;

    int Load(const char* path);
    int Save();
    // Takes the task over and gives it a new id; -1 when no id is left, and the task stays the caller's.
    int AddTask(XMLTask* task);
    // nullptr when no id is left.
    XMLTask* CreateTask(const char* name, int windowCount);
    XMLTask* GetTask(qint32 id) const;
    XMLTask* GetTaskByName(const char* name) const;
    bool HasTaskName(const char* name) const { return name && GetTaskByName(name); }
    int RemoveTask(qint32 id);
    int RemoveTaskByName(const char* name);
    XMLTask* FirstTask();
    XMLTask* NextTask();
    void ClearTasks();
    qint32 NextTaskId();
    XMLProject* AddProject(const char* name);
    int AddProjectPtr(XMLProject* project);
    XMLProject* GetProject(const char* name) const;
    bool HasProject(const char* name) const { return GetProject(name) != nullptr; }
    int RemoveProject(const char* name);
    XMLProject* FirstProject();
    XMLProject* NextProject();
    void ClearProjects();
    void RemoveTaskFromProjects(qint32 taskId);

    const char* ErrorText() const { return m_error; }
    qint32 IdCreator() const { return m_idCreator; }
    int TaskCount() const { return m_tasks.size(); }
    int ProjectCount() const { return m_projects.size(); }
    // Path for Save; a path longer than its field is refused.
    bool SetFilePath(const char* path);
    // The file Save writes.
    QString FilePath() const { return QString::fromUtf8(m_path); }
    // The channel count of a device of the store, or -1 for a device it does not know: Load checks
    // each plan channel's number against it. Without one, only the number's sign is checked.
    void SetChannelCounter(std::function<int(qint32 devId)> counter) { m_channelCount = std::move(counter); }

    // What a plan entry's numbers may be.
    static constexpr qint32 kMaxSubStream = 2;        // 0 default, 1 main, 2 sub stream
    static constexpr qint32 kMaxDwellSeconds = 86399; // the longest the plan page sets, a day less a second
    static constexpr qint32 kMaxPreset = 255;         // presets are a byte of the PTZ commands; -1 none
    static constexpr qint32 kMinutesPerDay = 24 * 60;

private:
    void setError(const char* text);
    int read(class TiXmlDocument& doc);
    // Why a Channel element is left out of use; empty when it is used.
    QString channelFault(const class TiXmlElement* c) const;

    char m_path[256] = {};
    QList<XMLProject*> m_projects;
    int m_projectCursor = -1;
    QList<XMLTask*> m_tasks;
    int m_taskCursor = -1;
    qint32 m_idCreator = 0;
    char m_error[1024] = {};
    std::function<int(qint32)> m_channelCount;
    QList<QByteArray> m_keptTasks; // Task elements left out of use, written back after the tasks
    // What the top, Tasks and Projects hold beyond what is read.
    LeftOutXml::NotRead m_rootNotRead;
    LeftOutXml::NotRead m_tasksNotRead;
    LeftOutXml::NotRead m_projectsNotRead;
};
