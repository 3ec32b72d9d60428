/*
 * Edits one monitoring task in memory and writes it to the shared scheme on request.
 * changeCurrentTask takes the picked task into m_task, sets the form from it and loads the window
 * tables; a row change goes back through slot_updateTempTask and CollectTables, so m_task holds
 * the edits between reloads. SaveTask copies m_task into the scheme under its lock and saves the
 * file. Tab 0 is the overview and tab n is window n, whose table and overview row sit at index n -
 * 1 of their lists. A table is either in the centre or inside its overview row.
 */
#include "CMonitorPlanWidget.h"

#include "app/CAppContext.h"
#include "core/CInitLanguage.h"
#include "data/CDataCenter.h"
#include "data/XMLMonitorScheme.h"
#include "ui/liveview/CMyDeviceListModel.h"
#include "ui/mainwindow/UiSeams.h"
#include "ui/mainwindow/UnwrittenNotice.h"
#include "ui/plans/CMonitorPlanTable.h"
#include "ui/plans/CMonitorTaskList.h"
#include "ui/plans/PlanSupport.h"
#include "widgets/CMyFilterTreeView.h"
#include "widgets/CMyHeaderLabel.h"
#include "widgets/CMyListItem.h"
#include "widgets/CMyTableItem.h"
#include "widgets/CPictureButton.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMutexLocker>
#include <QPalette>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QTabBar>
#include <QVBoxLayout>

namespace
{
// The name field holds 63 bytes of UTF-8 and its terminating zero.
constexpr int kNameLimit = 64;
// Window tables are reloaded only up to the live view's pane count.
constexpr int kMaxLoadedWindows = 75;
} // namespace

// BuildForm has to run first, since everything after it works on the widgets it creates.
CMonitorPlanWidget::CMonitorPlanWidget(QWidget* parent) : QWidget(parent)
{
    BuildForm();
    addCameraBtn->hide();
    InitWindowTabs();

    m_treeModel = new QSortFilterProxyModel(this);
    // The proxy does not sort or filter again by itself when the device model changes.
    m_treeModel->setDynamicSortFilter(false);
    m_treeModel->setSourceModel(CMyDeviceListModel::GetInstance());
    treeView->setModel(m_treeModel);
    treeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    treeView->setDragEnabled(true);
    treeView->setDragDropMode(QAbstractItemView::DragOnly);
    treeView->setTextElideMode(Qt::ElideNone);
    treeView->setHeaderHidden(false);
    treeView->FitColumnToContents();
    treeView->resizeColumnToContents(0);

    CAppContext* context = CAppContext::GetInstance();
    const QString oem = QStringLiteral("OEMStyle.conf");
    right->setStyleSheet(QStringLiteral("QWidget#right{%1}")
                             .arg(context->ConfValue(oem, QStringLiteral("/MultiView/MAIN_BKGround"))));
    bottom->setStyleSheet(QStringLiteral("QWidget#bottom{%1}")
                              .arg(context->ConfValue(oem, QStringLiteral("/MultiView/TAIL_BKGround"))));
    top->setStyleSheet(QStringLiteral("QWidget#top{%1}")
                           .arg(context->ConfValue(oem, QStringLiteral("/MultiView/TITLE_BKGround"))));

    // Nothing can be edited until a task is picked; SetTask enables the editor again.
    setEnabled(false);
    connect(hourSpin, &QSpinBox::editingFinished, this, &CMonitorPlanWidget::onHourMinSpanEdited);
    connect(minSpin, &QSpinBox::editingFinished, this, &CMonitorPlanWidget::onHourMinSpanEdited);
    connect(OKBtn, &QAbstractButton::clicked, this, &CMonitorPlanWidget::on_OKBtn_clicked);
    connect(saveAllBtn, &QAbstractButton::clicked, this, &CMonitorPlanWidget::on_saveAllBtn_clicked);
    connect(clearBtn, &QAbstractButton::clicked, this, &CMonitorPlanWidget::on_clearBtn_clicked);
}

CMonitorPlanWidget::~CMonitorPlanWidget() = default;

// Creates the widgets and layouts without any texts. SetLanguage fills in the labels and buttons,
// and InitWindowTabs adds the window counts, the tabs and the tables.
void CMonitorPlanWidget::BuildForm()
{
    setObjectName(QStringLiteral("CMonitorPlanWidget"));
    resize(963, 538);
    auto* outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout_4"));
    outer->setSpacing(2);
    outer->setContentsMargins(0, 0, 0, 0);
    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    verticalLayout = new QVBoxLayout();
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));

    top = new QWidget(this);
    top->setObjectName(QStringLiteral("top"));
    top->setMinimumHeight(45);
    auto* topLayout = new QHBoxLayout(top);
    topLayout->setSpacing(0);
    topLayout->setContentsMargins(0, 0, 0, 0);
    auto* nameAndGrid = new QHBoxLayout();
    nameAndGrid->setContentsMargins(9, 0, 0, 0);
    auto* nameLayout = new QHBoxLayout();
    m_lbPlanName = new QLabel(top);
    TaskNameEdit = new QLineEdit(top);
    TaskNameEdit->setObjectName(QStringLiteral("TaskNameEdit"));
    TaskNameEdit->setFixedWidth(150);
    TaskNameEdit->setContextMenuPolicy(Qt::NoContextMenu);
    nameLayout->addWidget(m_lbPlanName);
    nameLayout->addWidget(TaskNameEdit);
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(10);
    grid->setContentsMargins(2, 0, 2, 0);
    m_lbWndNum = new QLabel(top);
    WndNumComboBox = new QComboBox(top);
    WndNumComboBox->setObjectName(QStringLiteral("WndNumComboBox"));
    // Fields as wide as what they hold in the skin's font and padding.
    WndNumComboBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    WndNumComboBox->setContextMenuPolicy(Qt::NoContextMenu);
    m_lbStreamType = new QLabel(top);
    StreamTypeComboBox = new QComboBox(top);
    StreamTypeComboBox->setObjectName(QStringLiteral("StreamTypeComboBox"));
    StreamTypeComboBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    StreamTypeComboBox->setContextMenuPolicy(Qt::NoContextMenu);
    m_lbStayTime = new QLabel(top);
    auto spin = [this](const char* name, int low, int high)
    {
        auto* box = new QSpinBox(top);
        box->setObjectName(QLatin1String(name));
        box->setRange(low, high);
        box->setMinimumWidth(box->sizeHint().width());
        box->setContextMenuPolicy(Qt::NoContextMenu);
        return box;
    };
    hourSpin = spin("hourSpin", 0, 23);
    minSpin = spin("minSpin", 0, 59);
    // Hours and minutes start at 0, so the seconds start with the ten-second minimum that
    // onHourMinSpanEdited keeps up later.
    secSpin = spin("secSpin", 10, 59);
    m_lbHour = new QLabel(top);
    m_lbMinute = new QLabel(top);
    m_lbSecond = new QLabel(top);
    grid->addWidget(m_lbWndNum, 0, 0);
    grid->addWidget(WndNumComboBox, 0, 1);
    grid->addWidget(m_lbStreamType, 0, 2, 1, 2);
    grid->addWidget(StreamTypeComboBox, 0, 4, 1, 3);
    grid->addWidget(m_lbStayTime, 1, 0);
    grid->addWidget(hourSpin, 1, 1);
    grid->addWidget(m_lbHour, 1, 2);
    grid->addWidget(minSpin, 1, 3);
    grid->addWidget(m_lbMinute, 1, 4);
    grid->addWidget(secSpin, 1, 5);
    grid->addWidget(m_lbSecond, 1, 6);
    nameAndGrid->addLayout(nameLayout);
    nameAndGrid->addLayout(grid);
    topLayout->addLayout(nameAndGrid);
    topLayout->addSpacerItem(new QSpacerItem(226, 17, QSizePolicy::Expanding, QSizePolicy::Minimum));

    widget = new QWidget(this);
    widget->setObjectName(QStringLiteral("widget"));
    tabbarLayout = new QHBoxLayout(widget);
    tabbarLayout->setSpacing(0);
    tabbarLayout->setContentsMargins(0, 0, 0, 0);

    m_center = new QWidget(this);
    m_center->setObjectName(QStringLiteral("m_center"));
    m_center->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_center->setStyleSheet(QStringLiteral("QWidget#center{border-right:1px solid %1}")
                                .arg(CAppContext::GetInstance()->m_borderColorText));
    centerLayout = new QHBoxLayout(m_center);
    centerLayout->setSpacing(0);
    centerLayout->setContentsMargins(0, 0, 0, 0);

    verticalLayout->addWidget(top);
    verticalLayout->addWidget(widget);
    verticalLayout->addWidget(m_center);

    right = new QWidget(this);
    right->setObjectName(QStringLiteral("right"));
    right->setMaximumWidth(180);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setSpacing(0);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    treeView = new CMyFilterTreeView(right);
    treeView->setObjectName(QStringLiteral("treeView"));
    treeView->setFixedWidth(180);
    treeView->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    rightLayout->addWidget(treeView);
    auto* buttonLayout = new QVBoxLayout();
    buttonLayout->setContentsMargins(9, 0, 9, 9);
    addCameraBtn = new QPushButton(right);
    addCameraBtn->setObjectName(QStringLiteral("addCameraBtn"));
    addCameraBtn->setMinimumHeight(22);
    addCameraBtn->setMaximumWidth(130);
    buttonLayout->addWidget(addCameraBtn);
    rightLayout->addLayout(buttonLayout);

    horizontalLayout->addLayout(verticalLayout);
    horizontalLayout->addWidget(right);

    bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("bottom"));
    bottom->setMinimumHeight(35);
    auto* bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setSpacing(6);
    bottomLayout->setContentsMargins(9, 0, 9, 0);
    bottomLayout->addSpacerItem(new QSpacerItem(422, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto button = [this](const char* name)
    {
        auto* b = new CPictureButton(bottom);
        b->setObjectName(QLatin1String(name));
        // A fallback size: SetLanguage replaces it when the button's style brings its own.
        b->setFixedSize(100, 24);
        return b;
    };
    saveAllBtn = button("saveAllBtn");
    OKBtn = button("OKBtn");
    clearBtn = button("clearBtn");
    bottomLayout->addWidget(saveAllBtn);
    bottomLayout->addWidget(OKBtn);
    bottomLayout->addWidget(clearBtn);

    outer->addLayout(horizontalLayout);
    outer->addWidget(bottom);
}

QString CMonitorPlanWidget::WindowTitle(int number) const
{
    return QStringLiteral("%1 %2").arg(Tr(QStringLiteral("Monitor.Window"))).arg(number);
}

// Makes the table of one window together with its overview row. Both are appended to their lists,
// so windows must be created in rising order without gaps for index number - 1 to find them. Texts
// are translated once, at creation.
CMonitorPlanTable* CMonitorPlanWidget::NewWindowTable(int number)
{
    auto* table = new CMonitorPlanTable(this);
    table->hide();
    table->setColumns({Tr(QStringLiteral("ID")), Tr(QStringLiteral("Device Name")),
                       Tr(QStringLiteral("Channel No.")), Tr(QStringLiteral("Stayed Time")),
                       Tr(QStringLiteral("Stream Type"))});
    table->SetWindowNumber(number);
    // A table created while a running task is shown must start locked, because RefreshAllPlanTable
    // reaches only the tables that exist when the lock changes.
    table->SetEditable(m_tablesEditable);
    connect(table, &CMonitorPlanTable::sig_show, this, &CMonitorPlanWidget::slot_tableWndShow);
    connect(table, &CMonitorPlanTable::sig_itemChanged, this, &CMonitorPlanWidget::slot_updateTempTask);
    m_tables.append(table);

    // The row takes the window's table as its content, so opening the row in the overview shows
    // that window's channels.
    auto* row = new CMyTableItem(table, m_overview);
    m_overview->addItem(row);
    row->setChecked(false);
    row->setTexts(
        {number == 1 ? Tr(QStringLiteral("Monitor.Windows")) + QStringLiteral("1") : WindowTitle(number)});
    m_overviewRows.append(row);
    return table;
}

// Sets up the overview, window 1 and their two tabs. The overview must exist before
// NewWindowTable, which adds a row to it.
void CMonitorPlanWidget::InitWindowTabs()
{
    WndNumComboBox->addItems({QStringLiteral("1"), QStringLiteral("4"), QStringLiteral("9"),
                              QStringLiteral("16"), QStringLiteral("32")});
    m_tabs = new QTabBar(widget);
    m_tabs->setFixedHeight(24);
    m_tabs->setExpanding(false);
    m_tabs->setUsesScrollButtons(true);

    m_overview = new CMyCtrlTable(this);
    m_overview->setAcceptDrops(false);
    m_overview->setColumns({Tr(QStringLiteral("Monitor.Window"))});
    NewWindowTable(1);
    tabbarLayout->addWidget(m_tabs);
    centerLayout->addWidget(m_overview);
    m_tabs->addTab(Tr(QStringLiteral("Monitor.AllWindows")));
    m_tabs->addTab(WindowTitle(1));
    // The overview is already in the centre, so the first tab change knows what to take out.
    m_shownTable = m_overview;
    SetLanguage();
    InitLayout();
    // Connected last on purpose: filling the combo box and adding the first tab both change the
    // current index, and would otherwise run the handlers on a half-built editor.
    connect(WndNumComboBox, &QComboBox::currentIndexChanged, this,
            [this](int index) { changeWndNum(WndNumComboBox->itemText(index)); });
    connect(m_tabs, &QTabBar::currentChanged, this, &CMonitorPlanWidget::changeCurrentWnd);
}

void CMonitorPlanWidget::SetLanguage()
{
    m_lbPlanName->setText(Tr(QStringLiteral("Monitor.TaskName:")));
    m_lbWndNum->setText(Tr(QStringLiteral("Monitor.WindowsCount:")));
    m_lbStreamType->setText(Tr(QStringLiteral("Monitor.StreamType:")));
    m_lbStayTime->setText(Tr(QStringLiteral("Monitor.StayTime:")));
    m_lbHour->setText(Tr(QStringLiteral("Monitor.Hour")));
    m_lbMinute->setText(Tr(QStringLiteral("Monitor.Minute")));
    m_lbSecond->setText(Tr(QStringLiteral("Monitor.Second")));
    addCameraBtn->setText(Tr(QStringLiteral("Monitor.AddCameras")));
    saveAllBtn->setText(Tr(QStringLiteral("Monitor.SaveAll")));
    OKBtn->setText(Tr(QStringLiteral("Monitor.SaveCurrent")));
    clearBtn->setText(Tr(QStringLiteral("Monitor.Clear")));
    CAppContext* context = CAppContext::GetInstance();
    for (CPictureButton* b : {saveAllBtn, OKBtn, clearBtn})
    {
        int width = 0;
        int height = 0;
        b->setCheckable(false);
        b->setStyleSheet(context->ButtonStyle(QStringLiteral("PicSetting.Conf"),
                                              QStringLiteral("MainWig_Operate_Btn"), width, height, false,
                                              0));
        // ButtonStyle reports the size through width and height; when either stays 0 the button
        // keeps the size from BuildForm.
        if (width > 0 && height > 0)
        {
            b->setFixedSize(width, height);
        }
    }
    // The order of the two entries matters, since StreamType derives its value from the index.
    // Refilling the box also puts the choice back on the first entry.
    StreamTypeComboBox->clear();
    StreamTypeComboBox->addItems(
        {Tr(QStringLiteral("Monitor.MainStram")), Tr(QStringLiteral("Monitor.SubStram"))});
}

void CMonitorPlanWidget::InitLayout()
{
    // Any value but 0 moves the device tree from the right side of the editor to the left.
    if (CAppContext::GetInstance()->m_leftRight != 0)
    {
        horizontalLayout->removeWidget(right);
        horizontalLayout->insertWidget(0, right);
    }
}

QString CMonitorPlanWidget::StayTimeText() const
{
    // The total in seconds: 1 hour, 2 minutes and 5 seconds give 3600 + 120 + 5 = 3725.
    return QString::number(hourSpin->value() * 3600 + minSpin->value() * 60 + secSpin->value());
}

int CMonitorPlanWidget::StreamType() const
{
    // Streams count from 1: the first entry gives 1 and the second gives 2.
    return StreamTypeComboBox->currentIndex() + 1;
}

// Takes the 1-based window number, which is also the tab index, and gives null for the overview's
// 0 or a window without a table.
CMonitorPlanTable* CMonitorPlanWidget::WindowTable(int number) const
{
    return number >= 1 && number <= m_tables.size() ? m_tables[number - 1] : nullptr;
}

// Fits the tabs and overview rows to the chosen window count, then reloads the tables from the
// task. Tables are created when first needed and kept when the count shrinks, so a later increase
// uses them again. Text that is no number leaves the tabs alone and sets the count to 0, so
// nothing is loaded.
void CMonitorPlanWidget::changeWndNum(const QString& text)
{
    bool ok = false;
    const int count = text.toInt(&ok);
    m_windowCount = ok ? count : 0;
    if (ok && m_tabs->count() < m_windowCount + 1)
    {
        // Going from 4 to 9 windows for the first time creates tables 5 to 9; after an earlier
        // shrink from 9 they are still there and this loop does nothing.
        for (int number = m_tables.size() + 1; number <= m_windowCount; ++number)
        {
            NewWindowTable(number);
        }
        // Tabs are counted apart from tables because shrinking removes only tabs. With 4 windows
        // there are 5 tabs, so the next tab index, 5, is also the next window number.
        for (int number = m_tabs->count(); number <= m_windowCount; ++number)
        {
            m_tabs->addTab(WindowTitle(number));
            // The row may have been hidden by an earlier decrease.
            m_overviewRows[number - 1]->show();
        }
    }
    else if (ok && m_tabs->count() > m_windowCount + 1)
    {
        // Removed from the end, so the remaining tab indexes still match their window numbers.
        // From 9 to 4 windows, tabs 9 down to 5 go.
        while (m_tabs->count() > m_windowCount + 1)
        {
            const int last = m_tabs->count() - 1;
            // Removing the current tab makes the tab bar choose another one, and its signal has
            // changeCurrentWnd put the shown table back into its row.
            m_tabs->removeTab(last);
            m_overviewRows[last - 1]->hide();
        }
    }
    LoadTables();
}

void CMonitorPlanWidget::ReturnToRow(CMonitorPlanTable* table)
{
    const int index = m_tables.indexOf(table);
    if (index < 0)
    {
        return;
    }
    // Back into its overview row, where it shows when the row is opened.
    CMyTableItem* row = m_overviewRows[index];
    // The row's title label shares its parent with the table, so that parent's layout is the place
    // to return it to. Adding the table there also takes it out of the centre widget.
    if (QLayout* detail = row->detailTitle()->parentWidget()->layout())
    {
        detail->addWidget(table);
    }
    // Undoes the hide() of changeCurrentWnd; a table left explicitly hidden would stay invisible
    // when its row is opened.
    table->show();
}

// Swaps the widget in the centre for the one of the given tab. It runs from the tab bar's signal
// and is also called directly by changeCurrentTask. A negative index, which the tab bar uses for
// no current tab, changes nothing.
void CMonitorPlanWidget::changeCurrentWnd(int index)
{
    if (index < 0)
    {
        return;
    }
    if (m_shownTable)
    {
        m_shownTable->hide();
        // Leaving the layout does not change the parent, so a window table still needs
        // ReturnToRow; the overview just stays hidden under the centre widget.
        centerLayout->removeWidget(m_shownTable);
        if (auto* table = qobject_cast<CMonitorPlanTable*>(m_shownTable))
        {
            ReturnToRow(table);
        }
    }
    CMyCtrlTable* next = index == 0 ? m_overview : WindowTable(index);
    // A tab whose window has no table falls back to the overview, so the centre is never empty.
    m_shownTable = next ? next : m_overview;
    centerLayout->addWidget(m_shownTable);
    m_shownTable->show();
    // After a direct call the tab bar still marks the old tab. Its signals are blocked while it
    // catches up, or this method would run again for the same index.
    if (m_tabs->currentIndex() != index)
    {
        const bool blocked = m_tabs->blockSignals(true);
        m_tabs->setCurrentIndex(index);
        m_tabs->blockSignals(blocked);
    }
}

void CMonitorPlanWidget::newTaskCreated()
{
    m_newTask = true;
}

void CMonitorPlanWidget::changeCurrentTask(CMyListItem* item)
{
    if (!item)
    {
        // The task is dropped before the windows are cleared: with m_task null, ClearWindows
        // empties only the tables and leaves the channels of the task shown before untouched.
        SetTask(true, nullptr);
        ClearWindows();
        // Must follow SetTask, which enables the editor.
        setEnabled(false);
        return;
    }
    XMLTask* task = CMonitorTaskList::RecordOf(item);
    if (!task)
    {
        return;
    }
    // A running task can be looked at but its tables refuse drops and row removals.
    const bool editable = !PlanSupport::IsRunningTask(QString::fromUtf8(task->GetName()));
    if (editable != m_tablesEditable)
    {
        m_tablesEditable = editable;
        RefreshAllPlanTable();
    }
    // An ID of -1 marks a task the scheme has not taken yet; SaveTask then adds it instead of
    // updating a stored one.
    SetTask(task->GetID() == -1, task);
    // SetTask loads the tables only when it happens to change the window count box. Two tasks with
    // the same count cause no such change, so the tables are loaded here in any case.
    LoadTables();
    changeCurrentWnd(0);
    m_overview->setAllChecked(false);
}

void CMonitorPlanWidget::ShowStoredName(bool stored)
{
    // A stored task keeps its name, so the field is disabled while it shows one; the name is still
    // the task's own and is drawn as text, not in the grey of a field out of use (as it is while
    // the editor shows no task).
    TaskNameEdit->setStyleSheet(
        stored ? QStringLiteral("QLineEdit#TaskNameEdit:disabled{color:%1;}")
                     .arg(TaskNameEdit->palette().color(QPalette::Active, QPalette::Text).name())
               : QString());
}

// Shows the task's name and window count and makes it the one being edited. m_task is set before
// the count box is touched, because a change there runs changeWndNum at once, which loads the
// tables from m_task.
void CMonitorPlanWidget::SetTask(bool newTask, XMLTask* task)
{
    setEnabled(true);
    m_task = task;
    m_newTask = newTask;
    if (newTask || !task)
    {
        // A new task, or none, starts with one window and an editable default name.
        m_windowCount = 1;
        TaskNameEdit->setText(Tr(QStringLiteral("New MonitorTask")));
        TaskNameEdit->setEnabled(true);
        ShowStoredName(false);
        WndNumComboBox->setCurrentIndex(0);
        return;
    }
    m_windowCount = task->GetWindowCount();
    TaskNameEdit->setText(QString::fromUtf8(task->StoredName()));
    // A name wider than the field reads from its start.
    TaskNameEdit->setCursorPosition(0);
    TaskNameEdit->setEnabled(false);
    ShowStoredName(true);
    for (int i = 0; i < WndNumComboBox->count(); ++i)
    {
        if (WndNumComboBox->itemText(i).toInt() == m_windowCount)
        {
            // When this changes the index, changeWndNum adds or removes tabs to match the task.
            WndNumComboBox->setCurrentIndex(i);
            break;
        }
    }
}

void CMonitorPlanWidget::LoadTables()
{
    // Above the limit the tables keep the rows they have.
    if (m_windowCount > kMaxLoadedWindows)
    {
        return;
    }
    for (int number = 1; number <= m_windowCount && number <= m_tables.size(); ++number)
    {
        // Each table picks its own window by its number; without a task it ends up empty.
        m_tables[number - 1]->LoadWindow(m_task);
    }
}

void CMonitorPlanWidget::onHourMinSpanEdited()
{
    if (hourSpin->value() > 0 || minSpin->value() > 0)
    {
        // With at least one minute the total is 60 seconds or more, so 0 seconds is allowed.
        secSpin->setMinimum(0);
        return;
    }
    // At least ten seconds per channel: setMinimum raises a lower value.
    secSpin->setMinimum(10);
}

void CMonitorPlanWidget::slot_tableWndShow(CMonitorPlanTable* table)
{
    if (table)
    {
        // Replaces the rows with what m_task holds, so a change not yet collected into it would be
        // lost here.
        table->LoadWindow(m_task);
    }
}

// Brings a drop or a row removal into m_task at once. The scheme and its file do not change until
// SaveTask.
void CMonitorPlanWidget::slot_updateTempTask()
{
    if (!m_task)
    {
        return;
    }
    // Anything but 0 means the count was not taken, and the rows are then not collected either.
    if (m_task->SetWindowCount(m_windowCount) != 0)
    {
        return;
    }
    // The last window existing shows that the task has as many windows as the editor is about to
    // fill.
    if (m_task->GetWindow(m_windowCount - 1))
    {
        CollectTables();
    }
}

// Rebuilds the channels of each window that has a tab from the rows of its table. Tables kept from
// a larger window count are left out.
void CMonitorPlanWidget::CollectTables()
{
    if (!m_task)
    {
        return;
    }
    // A channel of a device the store does not know has no row: it goes with its deleted device,
    // and stays while the device tree was not read, which would take every device's channels.
    const bool devicesWhole = CDataCenter::GetInstance()->DevicesReadWhole();
    // One tab is the overview, so 5 tabs mean windows 0 to 3 of the task.
    for (int i = 0; i <= m_tabs->count() - 2 && i < m_tables.size(); ++i)
    {
        XMLWindow* window = m_task->GetWindow(i);
        if (!window)
        {
            continue;
        }
        QList<XMLChannel*> unknown;
        for (XMLChannel* c = devicesWhole ? nullptr : window->GetFirstChannel(); c;
             c = window->GetNextChannel())
        {
            if (!PlanSupport::DeviceRef(c->m_devId))
            {
                // Cloned because ClearChannels below empties the window these channels belong to.
                unknown << c->Clone();
            }
        }
        window->ClearChannels();
        const QList<QStringList> rows = m_tables[i]->RowTexts();
        const QList<qint32> presets = m_tables[i]->RowPresets();
        for (qsizetype r = 0; r < rows.size(); ++r)
        {
            const QStringList& row = rows[r];
            if (row.size() < CMonitorPlanTable::ColumnCount)
            {
                continue;
            }
            // Looked up again, as the device may have been deleted since the row was made.
            PlanSupport::DeviceRef dev(row[CMonitorPlanTable::ColId].toInt());
            if (!dev)
            {
                continue;
            }
            // The row shows channels from 1 and the task counts from 0, so a shown 5 is stored as
            // 4. Presets match the rows by index.
            window->AddChannel(dev->ID, row[CMonitorPlanTable::ColChannel].toInt() - 1,
                               row[CMonitorPlanTable::ColStream].toInt(),
                               row[CMonitorPlanTable::ColStayTime].toInt(),
                               presets.value(r, CMonitorPlanTable::kDroppedPreset));
        }
        for (XMLChannel* c : std::as_const(unknown))
        {
            // The channels kept for unknown devices go behind the ones from the rows, so their
            // former place in the tour is not kept.
            window->AppendChannel(c);
        }
    }
}

// Clears all windows when the overview is shown, otherwise only the window in the centre. Table
// and task are emptied together, since a table reloads from the task when shown and the rows would
// come back. The file still holds the old channels until the next save.
void CMonitorPlanWidget::ClearWindows()
{
    if (m_shownTable == m_overview)
    {
        for (int number = 1; number <= m_windowCount && number <= m_tables.size(); ++number)
        {
            m_tables[number - 1]->clear();
            XMLWindow* window = m_task ? m_task->GetWindow(number - 1) : nullptr;
            if (window)
            {
                window->ClearChannels();
            }
        }
        return;
    }
    auto* table = qobject_cast<CMonitorPlanTable*>(m_shownTable);
    if (!table)
    {
        return;
    }
    table->clear();
    XMLWindow* window = m_task ? m_task->GetWindow(table->WindowNumber() - 1) : nullptr;
    if (window)
    {
        window->ClearChannels();
    }
}

// Checks the name and the running state, then puts the task into the scheme and writes it. Returns
// true only when the file was written; after a failed write the change still stays in the scheme.
bool CMonitorPlanWidget::SaveTask()
{
    // A stored task keeps its name as the file holds it, also one longer than its record's field;
    // a new one takes what is typed.
    const bool named = m_newTask || !m_task;
    const QString name = named ? TaskNameEdit->text() : QString::fromUtf8(m_task->StoredName());
    // Characters and bytes are both checked: 21 characters of three bytes make 63 and fit, while
    // 22 make 66 and are refused.
    const QByteArray utf8 = name.toUtf8();
    // The record's name field holds 63 bytes: a shorter text in many-byte characters may not fit.
    if (named && (name.isEmpty() || name.size() >= kNameLimit || utf8.size() >= kNameLimit))
    {
        UiSeams::Warn(QStringLiteral("Tip.Task name is empty or longer than 64!"));
        return false;
    }
    if (!m_task)
    {
        return false;
    }
    // A running task is refused before anything of it changes: the scheme is what the next write
    // by any path stores.
    if (!m_tablesEditable || PlanSupport::IsRunningTask(QString::fromUtf8(m_task->GetName())) ||
        PlanSupport::IsRunningTask(name))
    {
        // Besides the state noted when the task was picked, the check asks again now, as the task
        // may have started since. The typed name is asked about too, so a new task cannot take the
        // name of a running one.
        UiSeams::Warn(QStringLiteral("Tip.Please first stop the task!"));
        return false;
    }
    CDataCenter* data = CDataCenter::GetInstance();
    int written = 0;
    {
        // Held from the name check to the write, so no other holder of this lock can add the same
        // name or change the scheme in between.
        QMutexLocker lock(&data->MonitorSchemeLock());
        XMLMonitorScheme* scheme = data->MonitorScheme();
        // Only a new task is checked, because a stored one would find its own name.
        if (m_newTask && scheme->HasTaskName(utf8.constData()))
        {
            // Released before the message, so that others do not wait for the scheme while it is
            // shown.
            lock.unlock();
            UiSeams::Warn(QStringLiteral("Tip.This task has exits!"));
            return false;
        }
        // What is saved is what the editor shows, windows included.
        if (m_task->SetWindowCount(m_windowCount) == 0)
        {
            // Collected again here because the window count may have changed without any row
            // changing.
            CollectTables();
        }
        if (named)
        {
            m_task->SetName(utf8.constData());
        }
        if (m_newTask)
        {
            // The scheme gets its own copy, so later edits in m_task stay out of it until the next
            // save.
            XMLTask* copy = m_task->Clone();
            if (scheme->AddTask(copy) != 0)
            {
                // A refused copy still belongs to this method; an accepted one stays with the
                // scheme.
                delete copy;
                lock.unlock();
                UiSeams::Warn(QStringLiteral("Tip.Create task failed!"));
                return false;
            }
            // The ID given to the copy goes back to the edited task, so the next save finds the
            // stored one by it.
            m_task->SetID(copy->GetID());
        }
        else if (XMLTask* stored = scheme->GetTask(m_task->GetID()))
        {
            stored->CopyFrom(m_task);
        }
        written = scheme->Save();
    }
    // Kept for the log text, as the flag is cleared on the next line.
    const bool added = m_newTask;
    // Cleared even if the write failed: the task is in the scheme by now, and another save must
    // update it rather than be refused as a duplicate name.
    m_newTask = false;
    TaskNameEdit->setEnabled(false);
    ShowStoredName(true);
    emit taskNameChanged(m_task->ShownName());
    if (written != 0)
    {
        UnwrittenNotice::Warn(QStringLiteral("Tip.Save monitor task failed!"),
                              QStringLiteral("System.Prompt"), data->MonitorScheme()->FilePath(),
                              UnwrittenNotice::Change::Kept);
        return false;
    }
    // The log entry is made only after a successful write.
    PlanSupport::PostOperatorLog(
        Tr(added ? QStringLiteral("Tip.Add new monitor task") : QStringLiteral("Tip.Edit monitor task")) +
        QStringLiteral("[") + name + QStringLiteral("]"));
    return true;
}

void CMonitorPlanWidget::on_OKBtn_clicked()
{
    SaveTask();
}

void CMonitorPlanWidget::on_saveAllBtn_clicked()
{
    // The other tasks are saved only if this one was, so a refused name or failed write stops the
    // whole action.
    if (SaveTask())
    {
        emit saveAll();
    }
}

void CMonitorPlanWidget::on_clearBtn_clicked()
{
    ClearWindows();
}

void CMonitorPlanWidget::RefreshAllPlanTable()
{
    for (CMonitorPlanTable* table : std::as_const(m_tables))
    {
        // Tables outside the current window count are included, since they can come back into use.
        table->SetEditable(m_tablesEditable);
    }
}

namespace PlanPages
{
// Connects the task list and the editor in both directions: the list reports new and picked tasks,
// and the editor reports the saved name and the wish to save all.
void ConnectMonitorSection(CMonitorTaskList* list, CMonitorPlanWidget* editor)
{
    QObject::connect(editor, &CMonitorPlanWidget::taskNameChanged, list,
                     &CMonitorTaskList::setCurrentItemText);
    QObject::connect(editor, &CMonitorPlanWidget::saveAll, list, &CMonitorTaskList::onSaveTasks);
    QObject::connect(list, &CListManageBase::itemCreated, editor, &CMonitorPlanWidget::newTaskCreated);
    // The signal has overloads, so the one carrying the list item is named explicitly.
    QObject::connect(list, qOverload<CMyListItem*>(&CMyCtrlList::currentItemChanged), editor,
                     &CMonitorPlanWidget::changeCurrentTask);
}
} // namespace PlanPages
