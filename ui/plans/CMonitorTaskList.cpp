/*
 * Keeps one XMLTask working copy for an entry and stores its pointer as an integer in the entry's
 * user value. Loading clones the data store's scheme into the list; edits then touch only these
 * copies until onSaveTasks carries them back, matched by ID, and writes the file. An ID of -1
 * marks a task that the scheme does not hold yet. The scheme is touched only under its lock, and
 * messages are shown after the lock is released.
 */
#include "CMonitorTaskList.h"

#include "core/CInitLanguage.h"
#include "data/CDataCenter.h"
#include "data/XMLMonitorScheme.h"
#include "ui/mainwindow/UiSeams.h"
#include "ui/mainwindow/UnwrittenNotice.h"
#include "ui/plans/PlanSupport.h"
#include "widgets/CMyListItem.h"

#include <QMutexLocker>

CMonitorTaskList::CMonitorTaskList(QWidget* parent) : CListManageBase(parent)
{
    LoadTasks();
}

CMonitorTaskList::~CMonitorTaskList()
{
    // The list owns the records. Setting the value to null after the delete keeps an entry from
    // leading to a freed task while the base classes are torn down.
    for (int i = 0; i < count(); ++i)
    {
        CMyListItem* item = itemAt(i);
        delete RecordOf(item);
        SetRecord(item, nullptr);
    }
}

XMLTask* CMonitorTaskList::RecordOf(const CMyListItem* item)
{
    return item ? reinterpret_cast<XMLTask*>(static_cast<quintptr>(item->userValue())) : nullptr;
}

void CMonitorTaskList::SetRecord(CMyListItem* item, XMLTask* task)
{
    if (item)
    {
        item->setUserValue(static_cast<qint64>(reinterpret_cast<quintptr>(task)));
    }
}

void CMonitorTaskList::LoadTasks()
{
    CDataCenter* data = CDataCenter::GetInstance();
    // FirstTask and NextTask keep their position inside the scheme, so the lock must cover the
    // whole walk.
    QMutexLocker lock(&data->MonitorSchemeLock());
    XMLMonitorScheme* scheme = data->MonitorScheme();
    for (XMLTask* task = scheme->FirstTask(); task; task = scheme->NextTask())
    {
        auto* copy = new XMLTask(-1, "", 0);
        copy->CopyFrom(task);
        // The base version is called on purpose: this class's createItem would attach a blank
        // task, which SetRecord would then overwrite without freeing it.
        CMyListItem* item = CListManageBase::createItem(task->ShownName());
        SetRecord(item, copy);
    }
}

CMyListItem* CMonitorTaskList::createItem(const QString& title)
{
    CMyListItem* item = CListManageBase::createItem(title);
    auto* task = new XMLTask(-1, Tr(QStringLiteral("Monitor.New Task")).toUtf8().constData(), 0);
    task->SetWindowCount(1);
    SetRecord(item, task);
    return item;
}

void CMonitorTaskList::setCurrentItemText(const QString& text)
{
    if (CMyListItem* item = currentItem())
    {
        item->setText(text);
    }
}

void CMonitorTaskList::removeItem(CMyListItem* item)
{
    if (indexOf(item) < 0)
    {
        return;
    }
    XMLTask* task = RecordOf(item);
    // A task with ID -1 was never stored, so it skips the scheme and the file and only its entry
    // goes.
    if (task && task->GetID() != -1)
    {
        const QString name = QString::fromUtf8(task->GetName());
        if (PlanSupport::IsRunningTask(name))
        {
            UiSeams::Ask(QStringLiteral("Tip.Please first stop the task!"), QStringLiteral("System.Prompt"),
                         true);
            return;
        }
        CDataCenter* data = CDataCenter::GetInstance();
        int written = 0;
        {
            QMutexLocker lock(&data->MonitorSchemeLock());
            XMLMonitorScheme* scheme = data->MonitorScheme();
            scheme->RemoveTask(task->GetID());
            written = scheme->Save();
        }
        if (written != 0)
        {
            UnwrittenNotice::Warn(QStringLiteral("Tip.Save monitor task failed!"),
                                  QStringLiteral("System.Prompt"), data->MonitorScheme()->FilePath(),
                                  UnwrittenNotice::Change::Kept);
        }
        else
        {
            PlanSupport::PostOperatorLog(Tr(QStringLiteral("Tip.Del monitor task")) +
                                         QStringLiteral("[%1]").arg(name));
        }
    }
    // This runs after a failed write too, since the task has already left the scheme in memory.
    // The record goes first, because the removed entry would no longer lead to it.
    delete task;
    SetRecord(item, nullptr);
    CMyCtrlList::removeItem(item);
}

bool CMonitorTaskList::onSaveTasks()
{
    CDataCenter* data = CDataCenter::GetInstance();
    bool skippedRunning = false;
    bool refused = false;
    int written = 0;
    {
        QMutexLocker lock(&data->MonitorSchemeLock());
        XMLMonitorScheme* scheme = data->MonitorScheme();
        for (int i = 0; i < count(); ++i)
        {
            XMLTask* task = RecordOf(itemAt(i));
            if (!task)
            {
                continue;
            }
            // An ID that the scheme no longer knows gives null here, so that task is added again
            // like a new one.
            XMLTask* stored = task->GetID() == -1 ? nullptr : scheme->GetTask(task->GetID());
            if (stored)
            {
                // The runner plays what the scheme holds: the running task keeps it until stopped.
                if (PlanSupport::IsRunningTask(QString::fromUtf8(stored->GetName())))
                {
                    skippedRunning = true;
                    continue;
                }
                stored->CopyFrom(task);
                continue;
            }
            // The scheme gets its own clone, which it keeps when AddTask returns 0; a refused
            // clone is still ours to delete.
            XMLTask* copy = task->Clone();
            if (scheme->AddTask(copy) != 0)
            {
                delete copy;
                refused = true;
                continue;
            }
            // Without the ID handed back, the next save would add the same task a second time.
            task->SetID(copy->GetID());
        }
        written = scheme->Save();
    }
    if (skippedRunning)
    {
        UiSeams::Ask(QStringLiteral("Tip.Please first stop the task!"), QStringLiteral("System.Prompt"),
                     true);
    }
    if (refused)
    {
        UiSeams::Ask(QStringLiteral("Tip.Create task failed!"), QStringLiteral("System.Prompt"), true);
    }
    // Only the write decides the result: entries skipped as running or refused by the scheme are
    // reported but still return true.
    if (written != 0)
    {
        UnwrittenNotice::Warn(QStringLiteral("Tip.Save monitor task failed!"),
                              QStringLiteral("System.Prompt"), data->MonitorScheme()->FilePath(),
                              UnwrittenNotice::Change::Kept);
        return false;
    }
    return true;
}
