// The monitoring-plan section's page: the editor of one monitoring task (a timed channel tour per
// video window). The task list chooses the task; the editor edits the record that the list entry
// holds through one window table per window, filled by channels dragged from its channel tree, and
// stores it in the data store's scheme and MonitorScheme.xml. The running task is locked.
#pragma once

#include <QList>
#include <QWidget>

class CMonitorPlanTable;
class CMonitorTaskList;
class CMyCtrlTable;
class CMyFilterTreeView;
class CMyListItem;
class CMyTableItem;
class CPictureButton;
class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QSpinBox;
class QTabBar;
class QVBoxLayout;
class XMLTask;

class CMonitorPlanWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CMonitorPlanWidget(QWidget* parent = nullptr);
    ~CMonitorPlanWidget() override;

    // What a window table copies into a row at a drop: the stay time in seconds, and the stream
    // (1 main, 2 sub).
    QString StayTimeText() const;
    int StreamType() const;

    void SetTask(bool newTask, XMLTask* task);
    void ClearWindows();
    // True when the task was stored and MonitorScheme.xml written.
    bool SaveTask();
    void LoadTables();
    void CollectTables();

    XMLTask* Task() const { return m_task; }
    bool IsNewTask() const { return m_newTask; }
    int WindowCount() const { return m_windowCount; }
    bool TablesEditable() const { return m_tablesEditable; }
    // Window table of window `number` (1-based), or null.
    CMonitorPlanTable* WindowTable(int number) const;
    int TableCount() const { return m_tables.size(); }
    CMyCtrlTable* ShownTable() const { return m_shownTable; }
    CMyCtrlTable* Overview() const { return m_overview; }
    QTabBar* WindowTabs() const { return m_tabs; }

    // Form members.
    QLineEdit* TaskNameEdit = nullptr;
    QComboBox* WndNumComboBox = nullptr;
    QComboBox* StreamTypeComboBox = nullptr;
    QSpinBox* hourSpin = nullptr;
    QSpinBox* minSpin = nullptr;
    QSpinBox* secSpin = nullptr;
    QLabel* m_lbPlanName = nullptr;
    QLabel* m_lbWndNum = nullptr;
    QLabel* m_lbStreamType = nullptr;
    QLabel* m_lbStayTime = nullptr;
    QLabel* m_lbHour = nullptr;
    QLabel* m_lbMinute = nullptr;
    QLabel* m_lbSecond = nullptr;
    QWidget* top = nullptr;
    QWidget* widget = nullptr;
    QWidget* m_center = nullptr;
    QWidget* right = nullptr;
    QWidget* bottom = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QHBoxLayout* tabbarLayout = nullptr;
    QHBoxLayout* centerLayout = nullptr;
    CMyFilterTreeView* treeView = nullptr;
    QPushButton* addCameraBtn = nullptr;
    CPictureButton* saveAllBtn = nullptr;
    CPictureButton* OKBtn = nullptr;
    CPictureButton* clearBtn = nullptr;

signals:
    void taskNameChanged(const QString& name);
    void saveAll();

public slots:
    void changeWndNum(const QString& text);
    void changeCurrentWnd(int index);
    void newTaskCreated();
    void changeCurrentTask(CMyListItem* item);
    void onHourMinSpanEdited();
    void on_OKBtn_clicked();
    void slot_tableWndShow(CMonitorPlanTable* table);
    void slot_updateTempTask();
    void on_clearBtn_clicked();
    void on_saveAllBtn_clicked();
    void RefreshAllPlanTable();

private:
    void BuildForm();
    void InitWindowTabs();
    void InitLayout();
    void SetLanguage();
    CMonitorPlanTable* NewWindowTable(int number);
    QString WindowTitle(int number) const;
    void ReturnToRow(CMonitorPlanTable* table);
    // Draws the name field's text as the name of a stored task (or as a field out of use).
    void ShowStoredName(bool stored);

    QTabBar* m_tabs = nullptr;
    CMyCtrlTable* m_shownTable = nullptr;
    CMyCtrlTable* m_overview = nullptr;
    QList<CMonitorPlanTable*> m_tables;  // table i-1 shows window i; only grows
    QList<CMyTableItem*> m_overviewRows; // row i-1 holds table i
    QSortFilterProxyModel* m_treeModel = nullptr;
    XMLTask* m_task = nullptr; // the selected entry's record, not owned
    bool m_newTask = false;
    int m_windowCount = 1;
    bool m_tablesEditable = true;
};

namespace PlanPages
{
// Joins the monitoring task list to its editor as the business page does.
void ConnectMonitorSection(CMonitorTaskList* list, CMonitorPlanWidget* editor);
} // namespace PlanPages
