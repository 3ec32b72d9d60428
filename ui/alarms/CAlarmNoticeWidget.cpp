/*
 * Keeps the session's alarm notices and operator lines in two lists, shows one filtered page of
 * them in a table and passes them on to the log database. A notice arrives as an id; its slot
 * looks the entry up in the registry of CAppContext, adds a table row if the current page wants
 * it, holds a log row and appends to the list. ShowPage rebuilds the table from the lists whenever
 * the filter changes or the dialog is shown. A list that grows too long starts the worker thread,
 * which shortens the lists and releases registry entries; once it has finished, the interface
 * thread drops the matching rows. Each list has its own mutex, since both threads touch it, while
 * the table belongs to the interface thread alone.
 */
#include "ui/alarms/CAlarmNoticeWidget.h"

#include "app/CAppContext.h"
#include "core/CInitLanguage.h"
#include "core/TextField.h"
#include "data/CDataCenter.h"
#include "data/CUserListXml.h"
#include "data/SystemSettings.h"
#include "data/sqlite/CProcessInfoDb.h"
#include "ui/alarms/AlarmCommon.h"
#include "ui/liveview/CDeviceComboModel.h"
#include "ui/mainwindow/UiSeams.h"
#include "widgets/CPictureButton.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QDeadlineTimer>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QMetaObject>
#include <QPoint>
#include <QRadioButton>
#include <QRect>
#include <QScreen>
#include <QSet>
#include <QTableWidget>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{
// Gives local time without the date, so rows from different days can carry the same text.
QString TimeOfDay(qint64 secs)
{
    return QDateTime::fromSecsSinceEpoch(secs).toString(QStringLiteral("hh:mm:ss"));
}

} // namespace

CAlarmNoticeWidget::CAlarmNoticeWidget(QWidget* parent) : CTitleDialog(parent)
{
    // Has to come first: the lines below, and InitTexts, use the widgets it creates.
    BuildForm();
    resize(660, 350);
    setTitle(Tr(QStringLiteral("Alarm.Show Information")));
    m_tableAlarm->setHorizontalHeaderLabels(
        {Tr(QStringLiteral("Alarm.Alarm time")), Tr(QStringLiteral("Alarm.Event Description"))});
    InitTexts();

    CAppContext* context = CAppContext::GetInstance();
    topWiget->setStyleSheet(context->ConfValue(QStringLiteral("OEMStyle.conf"),
                                               QStringLiteral("/MultiView/mainwidget_topWiget")) +
                            context->ConfValue(QStringLiteral("OEMStyle.conf"),
                                               QStringLiteral("/MultiView/mainwidget_tabWidget")));
    context->ToolButtonStyle(m_btSearch, QStringLiteral("PicSetting.Conf"),
                             QStringLiteral("UIInside_Operate_Chk"));
    // The search filter is a panel of the skin, lined above and below with its border colour.
    widget_2->setStyleSheet(
        QStringLiteral("QToolButton{border:0px;} QWidget#widget_2{%1border-top:1px solid %2"
                       "border-bottom:1px solid %2}")
            .arg(context->ConfValue(QStringLiteral("OEMStyle.conf"),
                                    QStringLiteral("/MultiView/PANEL_BKGround")),
                 context->m_borderColorText));

    // The idClicked and activated signals come from user action only, so checking a button or
    // filling the device list in code does not run these slots. The currentIndexChanged signal of
    // the type list also fires on changes made by code.
    connect(m_filterGroup, &QButtonGroup::idClicked, this, &CAlarmNoticeWidget::slot_ChangeBtnSelect);
    connect(m_tableAlarm, &QTableWidget::cellClicked, this, &CAlarmNoticeWidget::slot_CellClicked);
    // Queued from the worker's thread.
    connect(&m_trimWorker, &QThread::finished, this, &CAlarmNoticeWidget::DropTrimmedRows);
    connect(m_btSearch, &QToolButton::clicked, this, &CAlarmNoticeWidget::slot_btnSearchClicked);
    connect(m_radioGroup, &QButtonGroup::idClicked, this, &CAlarmNoticeWidget::slot_btnSearchInfo);
    connect(m_cmbDevice, &QComboBox::activated, this, &CAlarmNoticeWidget::slot_cmbDevChange);
    connect(m_cmbAlarmType, &QComboBox::currentIndexChanged, this, &CAlarmNoticeWidget::slot_cmgTypeChange);

    // The search panel's lists.
    for (int code = 0; code < 8; ++code)
    {
        // The code is kept as item data and equals the row number here, 0 to 7. The first item
        // added moves the current index from -1 to 0, so slot_cmgTypeChange already runs then,
        // while m_devices is still null.
        m_cmbAlarmType->addItem(Tr(QString::fromLatin1(AlarmCommon::AlarmTypeKey(code))), code);
    }
    m_cmbAlarmType->setCurrentIndex(0);
    const QDate today = QDate::currentDate();
    // The default span is the whole of today, from 00:00:00 to 23:59:59.
    m_timeBeg->setDateTime(QDateTime(today, QTime(0, 0, 0)));
    m_timeEnd->setDateTime(QDateTime(today, QTime(23, 59, 59)));
    // Every device of the store, the first one chosen: the search runs as the dialog opens.
    m_devices = AlarmCommon::NewDeviceList(this);
    m_devices->ShowIn(m_cmbDevice);
    FillUserCombo();

    // The window is wide enough for the log search's panel from the start: showing the panel
    // then never resizes the window, which a window manager would take as leave to place it
    // anew (at the screen's corner).
    widget_2->ensurePolished();
    // The panel itself is asked for its width because a hidden widget adds nothing to the size of
    // its parent's layout.
    widget_2->parentWidget()->setMinimumWidth(widget_2->minimumSizeHint().width());

    // This only names the function to run; the thread is started by StartTrimIfLong.
    m_trimWorker.SetThreadFunc(&CAlarmNoticeWidget::TrimThreadProc, this);
}

// The lists and mutexes are declared after the worker and so are destroyed before it; without the
// wait, a running pass would go on using them.
CAlarmNoticeWidget::~CAlarmNoticeWidget()
{
    // A pass holds the lists' locks and releases registry entries: let it finish.
    m_trimWorker.wait();
}

void CAlarmNoticeWidget::BuildForm()
{
    auto* host = new QWidget(this);
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    topWiget = new QWidget(host);
    topWiget->setObjectName(QStringLiteral("topWiget"));
    topWiget->setMinimumHeight(23);
    auto* top = new QHBoxLayout(topWiget);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    m_filterGroup = new QButtonGroup(this);
    m_filterGroup->setExclusive(true);
    // The id given to each button is the filter number that FilterShows, ShowPage and
    // DropTrimmedRows go by, so a renumbering has to reach all of them.
    auto makeButton = [&](QToolButton*& button, const char* name, int id)
    {
        button = new QToolButton(topWiget);
        button->setObjectName(QLatin1String(name));
        button->setCheckable(true);
        top->addWidget(button);
        m_filterGroup->addButton(button, id);
    };
    makeButton(m_btnDyDetect, "m_btnDyDetect", 0);
    makeButton(m_btnOutAlarm, "m_btnOutAlarm", 1);
    makeButton(m_btnvideoLose, "m_btnvideoLose", 2);
    makeButton(m_btnOtherAlarm, "m_btnOtherAlarm", 3);
    makeButton(m_btnSysInfo, "m_btnSysInfo", 4);
    makeButton(m_btnSearch, "m_btnSearch", 5);
    m_btnOutAlarm->setMinimumWidth(100);
    m_btnSysInfo->setMinimumWidth(100);
    top->addStretch(1);
    // Matches the initial m_filter of 0. No page is built by this; the first showEvent does that.
    m_btnDyDetect->setChecked(true);
    layout->addWidget(topWiget);

    widget_2 = new QWidget(host);
    // The style sheet set in the constructor selects the panel by this name.
    widget_2->setObjectName(QStringLiteral("widget_2"));
    // Needs widget_2 to exist, as it becomes the parent of the panel's controls and holds their
    // grid.
    BuildSearchPanel();
    widget_2->setVisible(false);
    layout->addWidget(widget_2);

    m_tableAlarm = new QTableWidget(0, 2, host);
    m_tableAlarm->setObjectName(QStringLiteral("m_tableAlarm"));
    m_tableAlarm->setAlternatingRowColors(true);
    m_tableAlarm->horizontalHeader()->setStretchLastSection(true);
    m_tableAlarm->verticalHeader()->setDefaultSectionSize(21);
    m_tableAlarm->verticalHeader()->setVisible(false);
    m_tableAlarm->setColumnWidth(0, 150);
    m_tableAlarm->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tableAlarm->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tableAlarm->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(m_tableAlarm, 1);

    widget_3 = new QWidget(host);
    widget_3->setObjectName(QStringLiteral("widget_3"));
    widget_3->setMaximumHeight(30);
    layout->addWidget(widget_3);

    m_contentLayout->addWidget(host);
}

void CAlarmNoticeWidget::BuildSearchPanel()
{
    auto* grid = new QGridLayout(widget_2);
    m_radioAlarm = new QRadioButton(widget_2);
    // The first radio button has id 0, the same as the initial m_searchKind.
    m_radioAlarm->setChecked(true);
    m_radioOperate = new QRadioButton(widget_2);
    m_radioGroup = new QButtonGroup(this);
    m_radioGroup->addButton(m_radioAlarm, 0);
    m_radioGroup->addButton(m_radioOperate, 1);
    m_btSearch = new CPictureButton(widget_2);
    m_btSearch->setObjectName(QStringLiteral("m_btSearch"));
    m_btSearch->setFixedHeight(20);
    m_btSearch->setMaximumWidth(76);
    m_lbUser = new QLabel(widget_2);
    m_cmbUser = new QComboBox(widget_2);
    m_lbAlarmType = new QLabel(widget_2);
    m_cmbAlarmType = new QComboBox(widget_2);
    m_lbDevice = new QLabel(widget_2);
    m_cmbDevice = new QComboBox(widget_2);
    m_lbChannel = new QLabel(widget_2);
    m_cmbChannel = new QComboBox(widget_2);
    m_lbStartTime = new QLabel(widget_2);
    m_timeBeg = new QDateTimeEdit(widget_2);
    m_timeBeg->setMinimumWidth(140);
    m_lbEndTime = new QLabel(widget_2);
    m_timeEnd = new QDateTimeEdit(widget_2);
    m_timeEnd->setMinimumWidth(140);
    for (QDateTimeEdit* edit : {m_timeBeg, m_timeEnd})
    {
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    // The grid has eight columns, 0 to 7; each time field spans three of them, to line up with the
    // boxes in the row above.
    grid->addWidget(m_radioAlarm, 0, 0);
    grid->addWidget(m_radioOperate, 0, 1, 1, 2);
    grid->addWidget(m_btSearch, 0, 5);
    grid->addWidget(m_lbUser, 1, 0);
    grid->addWidget(m_cmbUser, 1, 1);
    grid->addWidget(m_lbAlarmType, 1, 2);
    grid->addWidget(m_cmbAlarmType, 1, 3);
    grid->addWidget(m_lbDevice, 1, 4);
    grid->addWidget(m_cmbDevice, 1, 5);
    grid->addWidget(m_lbChannel, 1, 6);
    grid->addWidget(m_cmbChannel, 1, 7);
    grid->addWidget(m_lbStartTime, 2, 0);
    grid->addWidget(m_timeBeg, 2, 1, 1, 3);
    grid->addWidget(m_lbEndTime, 2, 4);
    grid->addWidget(m_timeEnd, 2, 5, 1, 3);
}

void CAlarmNoticeWidget::InitTexts()
{
    m_btnDyDetect->setText(Tr(QStringLiteral("Alarm.DynamicDetect")));
    m_btnOutAlarm->setText(Tr(QStringLiteral("Alarm.OutAlarm")));
    m_btnvideoLose->setText(Tr(QStringLiteral("Alarm.VideoLose")));
    m_btnOtherAlarm->setText(Tr(QStringLiteral("Alarm.OtherAlarm")));
    m_btnSysInfo->setText(Tr(QStringLiteral("Alarm.SysInfo")));
    m_btnSearch->setText(Tr(QStringLiteral("Alarm.InfoSearch")));
    m_radioAlarm->setText(Tr(QStringLiteral("Alarm.AlarmInfo")));
    m_radioOperate->setText(Tr(QStringLiteral("Alarm.SysInfo")));
    m_btSearch->setText(Tr(QStringLiteral("Alarm.Search")));
    m_lbUser->setText(Tr(QStringLiteral("Alarm.User")));
    m_lbAlarmType->setText(Tr(QStringLiteral("Alarm.AlarmType")));
    m_lbDevice->setText(Tr(QStringLiteral("Alarm.Device")));
    m_lbChannel->setText(Tr(QStringLiteral("Alarm.ChannelNo")));
    m_lbStartTime->setText(Tr(QStringLiteral("Alarm.StartTime")));
    m_lbEndTime->setText(Tr(QStringLiteral("Alarm.EndTime")));
}

// A code without a key gives an empty text instead of a translation.
QString CAlarmNoticeWidget::AlarmTypeText(int type)
{
    const char* key = AlarmCommon::AlarmTypeKey(type);
    return key ? QStringLiteral("%1").arg(Tr(QString::fromLatin1(key))) : QString();
}

// For type 1 on input 2 of a device labelled Gate, the result is the word for device, "[Gate].",
// the word for channel, "[3]." and the type's text. Each arg call works on its own short literal,
// so a percent sign in a label or translation is not taken for a placeholder.
QString CAlarmNoticeWidget::Description(const AlarmNoticeEntry& entry)
{
    QString name;
    // Without a label the text is empty, but AddAlarmRow still adds the row with its time.
    if (!AlarmCommon::DeviceLabel(entry.nDevId, name))
    {
        return QString();
    }
    QString text = Tr(QStringLiteral("Alarm.Device")) + QStringLiteral("[%1].").arg(name);
    // Types up to 3 name a channel; nInput counts from 0 and is shown from 1. Higher types give
    // just the device and the type's text.
    if (entry.nAlarmType <= 3)
    {
        return text + Tr(QStringLiteral("Alarm.Channel")) + QStringLiteral("[%1].").arg(entry.nInput + 1) +
               Tr(QString::fromLatin1(AlarmCommon::AlarmTypeKey(entry.nAlarmType)));
    }
    return text + AlarmTypeText(entry.nAlarmType);
}

// Filter numbers are not alarm types: filter 0 takes type 1 and filter 1 takes type 0. Filter 3
// gathers type 2 and types 4 to 7. Types 8 and 9 pass no filter, and neither does anything under
// the search filter 5.
bool CAlarmNoticeWidget::FilterShows(int filter, int alarmType)
{
    switch (filter)
    {
    case 0:
        return alarmType == 1;
    case 1:
        return alarmType == 0;
    case 2:
        return alarmType == 3;
    case 3:
        return alarmType == 2 || (alarmType >= 4 && alarmType <= 7);
    case 4:
        return alarmType == 10;
    default:
        return false;
    }
}

// Red marks an unseen notice, black a seen one. The cells must already be in place, since a
// missing one is skipped and keeps no colour for later.
void CAlarmNoticeWidget::SetRowColor(int row, bool seen)
{
    const QBrush brush(seen ? Qt::black : Qt::red);
    for (int c = 0; c < 2; ++c)
    {
        if (QTableWidgetItem* item = m_tableAlarm->item(row, c))
        {
            item->setForeground(brush);
        }
    }
}

void CAlarmNoticeWidget::AddAlarmRow(const AlarmNoticeEntry& entry)
{
    AddLineRow(entry, Description(entry));
}

void CAlarmNoticeWidget::AddLineRow(const AlarmNoticeEntry& entry, const QString& text)
{
    // New rows go on top. A page filled from a list that runs oldest first therefore ends with the
    // newest at the top, in the same order as live arrivals.
    m_tableAlarm->insertRow(0);
    QTableWidgetItem* time = AlarmCommon::ReadOnlyCell(TimeOfDay(entry.nTime));
    // The id sits on the time cell only; slot_CellClicked and DropTrimmedRows read it back from
    // column 0.
    time->setData(kIdRole, QVariant::fromValue<qint64>(entry.nId));
    m_tableAlarm->setItem(0, 0, time);
    m_tableAlarm->setItem(0, 1, AlarmCommon::ReadOnlyCell(text));
    SetRowColor(0, entry.nRead != 0);
}

// Takes the size read under the lock, so the list is not touched here. At 499 items nothing
// happens, at 500 the worker starts. If it is still running, nothing is queued; the next arrival
// asks again.
void CAlarmNoticeWidget::StartTrimIfLong(qsizetype size)
{
    if (size >= kTrimFrom && !m_trimWorker.isRunning())
    {
        m_trimWorker.start(QThread::currentThread()->priority());
    }
}

// Runs on the interface thread, as do the slots that add a row and then its id, so it cannot fall
// between those two steps and drop a row that has just arrived.
void CAlarmNoticeWidget::DropTrimmedRows()
{
    QSet<qint32> kept;
    // The ids are copied into a set under the lock, and the lock is free again before the table is
    // changed.
    if (m_filter >= 0 && m_filter <= 3)
    {
        QMutexLocker lock(&m_alarmMutex);
        kept = QSet<qint32>(m_alarmList.cbegin(), m_alarmList.cend());
    }
    else if (m_filter == 4)
    {
        QMutexLocker lock(&m_operationMutex);
        for (const OperationLogRecord& line : m_operationList)
        {
            kept.insert(line.id);
        }
    }
    else
    {
        return; // the search's rows are its results
    }
    // Counts down so that removing a row does not shift the rows still to be checked.
    for (int row = m_tableAlarm->rowCount() - 1; row >= 0; --row)
    {
        const QTableWidgetItem* item = m_tableAlarm->item(row, 0);
        if (!item || !kept.contains(qint32(item->data(kIdRole).toLongLong())))
        {
            m_tableAlarm->removeRow(row);
        }
    }
}

void CAlarmNoticeWidget::slot_InsertOneAlarmToTalbe(long id)
{
    // A local copy of the entry is used from here on, so the rest does not depend on the registry
    // still holding the notice.
    AlarmNoticeEntry entry;
    if (!CAppContext::GetInstance()->FindAlarmNotice(int(id), entry))
    {
        return;
    }
    // The page of filter 4 is filled from m_operationList by slot_InsertOneSysInfo, so a notice of
    // type 10 that comes through this slot is logged and listed but gets no row.
    if (FilterShows(m_filter, entry.nAlarmType) && m_filter != 4)
    {
        AddAlarmRow(entry);
    }
    if (CProcessInfoDb* db = CDataCenter::GetInstance()->LogDatabase())
    {
        db->HoldAlarm(entry);
        QueueLogWrite();
    }
    else
    {
        qCWarning(lcAlarms) << "alarm notice not written to the alarm log: device" << entry.nDevId << "type"
                            << entry.nAlarmType;
    }
    qsizetype size = 0;
    {
        // Only the id is kept; ShowPage fetches the entry again. The append can wait here, since
        // the trim worker holds this mutex for its whole pass.
        QMutexLocker lock(&m_alarmMutex);
        m_alarmList.append(entry.nId);
        size = m_alarmList.size();
    }
    StartTrimIfLong(size);
}

// The flag lets one posted call serve a whole burst: if 30 notices are already waiting in the
// event queue, the first posts the call behind them, the other 29 return early, and all 30 rows
// are written together.
void CAlarmNoticeWidget::QueueLogWrite()
{
    if (m_logWriteQueued)
    {
        return;
    }
    m_logWriteQueued = true;
    // Behind the notices already queued to this thread: they join the same transaction.
    QMetaObject::invokeMethod(
        this,
        [this]
        {
            // Cleared before the write, so that a row held from now on posts a call of its own.
            m_logWriteQueued = false;
            // The database is asked for anew, because this runs later than the call that held the
            // rows.
            if (CProcessInfoDb* db = CDataCenter::GetInstance()->LogDatabase())
            {
                db->WriteHeldRows();
            }
        },
        Qt::QueuedConnection);
}

void CAlarmNoticeWidget::slot_InsertOneSysInfo(long id, QString text)
{
    AlarmNoticeEntry entry;
    if (!CAppContext::GetInstance()->FindAlarmNotice(int(id), entry))
    {
        return;
    }
    OperationLogRecord record;
    record.id = entry.nId;
    // Longer texts are cut at a character boundary, as the log stores them.
    CopyTextField(record.text, sizeof record.text, text);
    // Read back from the cut field, so that the table, the list and the log all carry the same
    // text, at most 255 bytes of UTF-8.
    const QString kept = TextOfField(record.text, sizeof record.text);
    // The type is not checked here: every line that comes through this slot appears on the page of
    // filter 4, while only those of type 10 go to the operator log below.
    if (m_filter == 4)
    {
        AddLineRow(entry, kept);
    }
    if (entry.nAlarmType == 10)
    {
        if (CProcessInfoDb* db = CDataCenter::GetInstance()->LogDatabase())
        {
            db->HoldOperation(entry.nTime, kept.toUtf8());
            QueueLogWrite();
        }
        else
        {
            qCWarning(lcAlarms) << "operator line not written to the operator log";
        }
    }
    qsizetype size = 0;
    {
        QMutexLocker lock(&m_operationMutex);
        m_operationList.append(record);
        size = m_operationList.size();
    }
    StartTrimIfLong(size);
}

void CAlarmNoticeWidget::slot_CellClicked(int row, int)
{
    QTableWidgetItem* item = m_tableAlarm->item(row, 0);
    if (!item)
    {
        return;
    }
    const QVariant id = item->data(kIdRole);
    // A cell without an id gives an invalid variant, which would otherwise be read as notice 0.
    // The row turns black only if the registry took the mark; the mark also puts the notice among
    // the first to be trimmed.
    if (id.isValid() && CAppContext::GetInstance()->MarkAlarmNoticeRead(int(id.toLongLong())))
    {
        SetRowColor(row, true);
    }
}

void CAlarmNoticeWidget::slot_ChangeBtnSelect(int id)
{
    // Set before the page is built, because new rows and the clean-up after a trim go by m_filter.
    m_filter = id;
    ShowPage(id);
}

void CAlarmNoticeWidget::ShowInFront()
{
    if (!isVisible())
    {
        // Placed explicitly at every opening: a window manager puts a frameless window that names
        // no place of its own wherever it likes, the screen's corner for one. The layout first
        // gives the window the size it opens with.
        ensurePolished();
        if (layout())
        {
            layout()->activate();
        }
        move(CentredPlace());
    }
    // Showing a hidden dialog leads to showEvent, which rebuilds the page, so what arrived in the
    // meantime is there.
    show();
    raise();
    activateWindow();
}

QPoint CAlarmNoticeWidget::CentredPlace() const
{
    const QWidget* main = parentWidget() ? parentWidget()->window() : nullptr;
    QScreen* screen = main ? main->screen() : this->screen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    // A main window that is hidden or minimized gives no useful place, so the free area of the
    // screen is used instead.
    const QRect around =
        main && main->isVisible() && !main->isMinimized() ? main->frameGeometry() : available;
    // With a main window from x 1200 to 1999 on a screen 1920 wide, a dialog 660 wide is first
    // centred at 1270 to 1929, then moved left by the clamp to 1260 to 1919.
    QRect place(QPoint(), frameGeometry().size());
    place.moveCenter(around.center());
    // Without a screen the area is an empty rectangle, and clamping to it would pull the dialog to
    // the origin.
    if (available.isValid())
    {
        // Kept on the screen, its title bar first, when the main window reaches past an edge.
        place.moveRight(qMin(place.right(), available.right()));
        place.moveBottom(qMin(place.bottom(), available.bottom()));
        // Left and top come last and so win: a dialog wider than the area ends flush with the left
        // edge and reaches past the right one.
        place.moveLeft(qMax(place.left(), available.left()));
        place.moveTop(qMax(place.top(), available.top()));
    }
    return place.topLeft();
}

void CAlarmNoticeWidget::showEvent(QShowEvent* event)
{
    CTitleDialog::showEvent(event);
    ShowPage(m_filter);
}

// Does not set m_filter. Live rows and DropTrimmedRows follow that field, so a caller that passes
// another number gets a page they do not match. A number outside 0 to 5 leaves the table empty.
void CAlarmNoticeWidget::ShowPage(int filter)
{
    m_tableAlarm->clearContents();
    m_tableAlarm->setRowCount(0);
    m_tableAlarm->setHorizontalHeaderLabels(
        {Tr(QStringLiteral("Alarm.Time")), Tr(QStringLiteral("Alarm.Event Description"))});
    widget_2->setVisible(false);
    CAppContext* context = CAppContext::GetInstance();
    if (filter >= 0 && filter <= 3)
    {
        QList<qint32> ids;
        {
            QMutexLocker lock(&m_alarmMutex);
            // Copying a QList shares its data, so the lock is held only for a moment; a trim that
            // changes the list afterwards leaves this copy as it was.
            ids = m_alarmList;
        }
        for (qint32 id : ids)
        {
            AlarmNoticeEntry entry;
            // The lock is free by now, so the worker may have released a notice since the copy was
            // made; such an id is skipped.
            if (context->FindAlarmNotice(id, entry) && FilterShows(filter, entry.nAlarmType))
            {
                AddAlarmRow(entry);
            }
        }
    }
    else if (filter == 4)
    {
        QList<OperationLogRecord> lines;
        {
            QMutexLocker lock(&m_operationMutex);
            lines = m_operationList;
        }
        for (const OperationLogRecord& line : lines)
        {
            AlarmNoticeEntry entry;
            // The registry supplies the time and the seen mark, the text comes from the list's own
            // record.
            if (context->FindAlarmNotice(line.id, entry))
            {
                AddLineRow(entry, TextOfField(line.text, sizeof line.text));
            }
        }
    }
    else if (filter == 5)
    {
        ShowSearchPanel();
    }
}

// ---- trimming

int CAlarmNoticeWidget::TrimThreadProc(void* user)
{
    // Runs on the worker thread and must touch no widget. The user pointer is the dialog given to
    // SetThreadFunc. The lists are trimmed one after the other, so the two locks are never held
    // together.
    auto* self = static_cast<CAlarmNoticeWidget*>(user);
    self->TrimAlarmList();
    self->TrimOperationList();
    return 0;
}

namespace
{
// Removes kTrimCount ids, seen ones (or ones the registry no longer holds) first, and releases
// their notices. The caller holds the list's lock.
template <class Item, class IdOf> void TrimIds(QList<Item>& list, IdOf idOf)
{
    // Checked for each list, because a pass visits both although perhaps only one of them was long
    // enough to start it.
    if (list.size() < CAlarmNoticeWidget::kTrimFrom)
    {
        return;
    }
    CAppContext* context = CAppContext::GetInstance();
    QList<qint32> removed;
    // First pass, oldest first, over seen or unknown ids. With 500 items of which 100 are seen, it
    // takes those 100; with 300 seen, it stops after the oldest 250.
    for (auto it = list.begin(); it != list.end() && removed.size() < CAlarmNoticeWidget::kTrimCount;)
    {
        AlarmNoticeEntry entry;
        const qint32 id = idOf(*it);
        if (!context->FindAlarmNotice(id, entry) || entry.nRead != 0)
        {
            removed.append(id);
            // The erase call returns the item after the removed one, so the iterator must not be
            // advanced as well.
            it = list.erase(it);
        }
        else
        {
            ++it;
        }
    }
    // Second pass: unseen notices make up the count from the oldest end. In the case of 100 seen
    // items, 150 more go and 250 stay.
    while (removed.size() < CAlarmNoticeWidget::kTrimCount && !list.isEmpty())
    {
        removed.append(idOf(list.takeFirst()));
    }
    // The ids have already left the list and its lock is still held, so no other thread can find a
    // released id of this pass in it.
    for (qint32 id : removed)
    {
        context->ReleaseAlarmNotice(id);
    }
}
} // namespace

void CAlarmNoticeWidget::TrimAlarmList()
{
    // Held for the whole pass, registry calls included, so that nothing is appended while
    // iterators into the list are in use.
    QMutexLocker lock(&m_alarmMutex);
    TrimIds(m_alarmList, [](qint32 id) { return id; });
}

void CAlarmNoticeWidget::TrimOperationList()
{
    // The same rule with the other mutex; here the id is taken out of the record, and the stored
    // text goes with it.
    QMutexLocker lock(&m_operationMutex);
    TrimIds(m_operationList, [](const OperationLogRecord& r) { return r.id; });
}

// False means the pass was still running when the time was up; a worker that is not running gives
// true at once. True does not mean that the table is up to date, because DropTrimmedRows runs only
// when the event loop delivers the finished signal.
bool CAlarmNoticeWidget::WaitTrim(unsigned long timeoutMs)
{
    return m_trimWorker.wait(QDeadlineTimer(qint64(timeoutMs)));
}

bool CAlarmNoticeWidget::TrimRunning() const
{
    return m_trimWorker.isRunning();
}

QList<qint32> CAlarmNoticeWidget::AlarmListIds()
{
    // Returns a copy, which stays valid after the lock is gone; during a trim the call waits for
    // that list's pass to end.
    QMutexLocker lock(&m_alarmMutex);
    return m_alarmList;
}

int CAlarmNoticeWidget::OperationListSize()
{
    QMutexLocker lock(&m_operationMutex);
    return int(m_operationList.size());
}
