// The monitoring tasks of MonitorScheme.xml as a list in the business page's tool box: one entry
// per task, each holding a working copy of its task that the plan editor edits. The list stores
// tasks into the data store's scheme when it deletes one and when the editor saves them all.
#pragma once

#include "widgets/CListManageBase.h"

class XMLTask;

class CMonitorTaskList : public CListManageBase
{
    Q_OBJECT

public:
    explicit CMonitorTaskList(QWidget* parent = nullptr);
    ~CMonitorTaskList() override;

    void LoadTasks();
    CMyListItem* createItem(const QString& title) override;

    // The task record an entry holds (owned by the list), or null.
    static XMLTask* RecordOf(const CMyListItem* item);

public slots:
    void setCurrentItemText(const QString& text);
    virtual void removeItem(CMyListItem* item);
    // Stores every entry's task into the scheme and writes MonitorScheme.xml; false when the file
    // could not be written.
    bool onSaveTasks();

private:
    static void SetRecord(CMyListItem* item, XMLTask* task);
};
