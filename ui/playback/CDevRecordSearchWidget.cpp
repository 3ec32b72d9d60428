/*
 * Turns the checked channels, the chosen day, times and record type into query conditions and runs
 * them one at a time. slot_btnSearch drops the previous results, builds one condition or a list,
 * and SubmitQuery stores a condition in the playback registry under a fresh id before it posts
 * that id to the playback handle. NextQuery walks the list by m_runningIndex and enables the
 * search button after the last entry. The same selection and day also feed the play-by-time
 * requests and the time-range download tasks.
 */
#include "ui/playback/CDevRecordSearchWidget.h"

#include "app/CAppContext.h"
#include "core/CInitLanguage.h"
#include "core/TextField.h"
#include "data/CDataCenter.h"
#include "device/CPlaybackHandle.h"
#include "media/CPlaybackRegistry.h"
#include "ui/mainwindow/UiSeams.h"
#include "ui/playback/CPlayBackDlg.h"
#include "widgets/CPictureButton.h"

#include <QButtonGroup>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QSet>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstring>

namespace
{
// The time-range download reminder: on at program start, for the whole run.
bool g_timeLoadReminder = true;

// Entry i here goes with entry i of kTypeCodes, and the length is repeated as the literal 5 in the
// constructor and in TypeCode, so a new type needs all four places changed. Entry 3, the alarm
// key, is searched as code 1.
const char* const kTypeKeys[] = {"Playback.Record All", "Playback.Normal", "Playback.Manual",
                                 "Playback.Alarm", "Playback.Motion"};
const int kTypeCodes[] = {0, 3, 4, 1, 2};

// A zero-filled condition: every byte, padding included, is defined before a field is set.
Record_Query_Cond ZeroCondition()
{
    Record_Query_Cond c;
    std::memset(&c, 0, sizeof c);
    return c;
}
} // namespace

// BuildForm comes early because everything after it works on the widgets it makes. The signals are
// connected after the initial values are set, so the set-up itself runs none of the slots
// connected below.
CDevRecordSearchWidget::CDevRecordSearchWidget(QWidget* parent) : QWidget(parent)
{
    m_single = ZeroCondition();
    BuildForm();
    m_tree.Attach(m_deviceTree,
                  {[this](QTreeWidgetItem* device) { slot_refreshChannel(device); },
                   [this](QTreeWidgetItem* item) { OnItemOpened(item); },
                   {},
                   [this](QTreeWidgetItem* device) { ForgetDevice(RecordSearchTree::Id(device)); }});
    RecordSearchTree::SetUpDayCalendar(m_calendar);
    m_timeBeg->setTime(QTime(0, 0, 0));
    m_timeEnd->setTime(QTime(23, 59, 59));
    Retranslate();

    // The button ids become m_pictureMode through slot_btnRecordOrPic: 0 for recordings, 1 for
    // pictures. Checking a button from code does not emit idClicked, so the member's initial 0 has
    // to match the button checked here.
    m_typeGroup = new QButtonGroup(this);
    m_typeGroup->addButton(m_radioRecord, 0);
    m_typeGroup->addButton(m_radioPicture, 1);
    m_radioRecord->setChecked(true);

    m_deviceTree->setColumnCount(2);
    m_deviceTree->setHeaderLabels(
        {Tr(QStringLiteral("Playback.DevName")), Tr(QStringLiteral("Playback.Check state"))});
    m_deviceTree->header()->show();
    // Names take what the check column leaves, and the tree shows a few rows at least, so that
    // device and channel names read whole in the narrow side panel.
    m_deviceTree->header()->setStretchLastSection(false);
    m_deviceTree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_deviceTree->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_deviceTree->setMinimumHeight(140);
    m_deviceTree->setIndentation(12);
    for (int i = 0; i < 5; ++i)
    {
        m_cmbsearchtype->addItem(Tr(QString::fromLatin1(kTypeKeys[i])), i);
    }

    CAppContext* context = CAppContext::GetInstance();
    const QMargins margins = context->m_playbackSideContentMargins;
    if (context->m_playbackSideWidth > 0)
    {
        setFixedWidth(context->m_playbackSideWidth - margins.left() - margins.top());
    }
    connect(this, &CDevRecordSearchWidget::sig_EnableSearch, m_btnSearch, &QWidget::setEnabled);
    connect(m_btnSearch, &CPictureButton::clicked, this, &CDevRecordSearchWidget::slot_btnSearch);
    connect(m_btnSearchResult, &CPictureButton::clicked, this, &CDevRecordSearchWidget::sig_showSearchResult);
    connect(m_btnTimeLoad, &CPictureButton::clicked, this, &CDevRecordSearchWidget::slot_btnTimeLoad);
    connect(m_cmbsearchtype, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &CDevRecordSearchWidget::slot_OnChangeType);
    connect(m_checkMulti, &QCheckBox::toggled, this, &CDevRecordSearchWidget::slot_MultiChecked);
    connect(m_typeGroup, &QButtonGroup::idClicked, this, &CDevRecordSearchWidget::slot_btnRecordOrPic);
    connect(m_deviceTree, &QTreeWidget::itemClicked, this, &CDevRecordSearchWidget::slot_OnClickTree);
    setStyleSheet(QStringLiteral("QWidget#m_backwidget{%1}").arg(context->SideStyle(1)));
    // Both controls are built and connected but not shown. Searching several channels does not
    // depend on the check box: slot_btnSearch goes by the number of entries in m_selected.
    m_checkMulti->hide();
    m_btnTimeLoad->hide();
}

// The child widgets are still alive here: Qt deletes them in the base class destructor, after this
// body and after the members. m_tree can therefore still reach m_deviceTree while it clears.
CDevRecordSearchWidget::~CDevRecordSearchWidget()
{
    m_tree.Clear();
    m_selected.clear();
    m_boxes.clear();
    m_boxesOfDevice.clear();
}

// Only creates and arranges the widgets. Their texts come from Retranslate and their values and
// connections from the constructor, so neither may touch a widget before this has run.
void CDevRecordSearchWidget::BuildForm()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_backwidget = new QWidget(this);
    // The constructor's style sheet selects this widget by its object name, so the two strings
    // must stay the same.
    m_backwidget->setObjectName(QStringLiteral("m_backwidget"));
    outer->addWidget(m_backwidget);
    // Spaced as the local record page is: at a screen height of 768 the panel then shows this page
    // whole with the titles of the pages below it.
    auto* layout = new QVBoxLayout(m_backwidget);
    layout->setContentsMargins(2, 0, 2, 2);

    m_gpDevice = new QGroupBox(m_backwidget);
    auto* deviceLayout = new QVBoxLayout(m_gpDevice);
    m_checkMulti = new QCheckBox(m_gpDevice);
    m_deviceTree = new QTreeWidget(m_gpDevice);
    m_deviceTree->setFocusPolicy(Qt::NoFocus);
    deviceLayout->addWidget(m_checkMulti);
    deviceLayout->addWidget(m_deviceTree);
    layout->addWidget(m_gpDevice, 1);

    m_group2 = new QGroupBox(m_backwidget);
    m_group2->setMaximumWidth(220);
    auto* timeLayout = new QGridLayout(m_group2);
    timeLayout->setContentsMargins(4, 4, 4, 4);
    timeLayout->setHorizontalSpacing(4);
    timeLayout->setVerticalSpacing(3);
    m_lbStartTime = new QLabel(m_group2);
    m_timeBeg = new QTimeEdit(m_group2);
    m_lbEndTime = new QLabel(m_group2);
    m_timeEnd = new QTimeEdit(m_group2);
    for (QTimeEdit* edit : {m_timeBeg, m_timeEnd})
    {
        edit->setDisplayFormat(QStringLiteral("hh:mm:ss"));
        edit->setMinimumWidth(70);
        edit->setContextMenuPolicy(Qt::NoContextMenu);
    }
    m_calendar = new QCalendarWidget(m_group2);
    m_calendar->setGridVisible(true);
    m_calendar->setSelectionMode(QCalendarWidget::SingleSelection);
    m_calendar->setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setNavigationBarVisible(true);
    m_calendar->setDateEditEnabled(true);
    timeLayout->addWidget(m_lbStartTime, 0, 0);
    timeLayout->addWidget(m_timeBeg, 0, 1);
    timeLayout->addWidget(m_lbEndTime, 1, 0);
    timeLayout->addWidget(m_timeEnd, 1, 1);
    timeLayout->addWidget(m_calendar, 2, 0, 1, 2);
    layout->addWidget(m_group2);

    m_group3 = new QGroupBox(m_backwidget);
    auto* typeLayout = new QGridLayout(m_group3);
    typeLayout->setContentsMargins(4, 4, 4, 4);
    typeLayout->setHorizontalSpacing(4);
    typeLayout->setVerticalSpacing(3);
    m_radioRecord = new QRadioButton(m_group3);
    m_radioPicture = new QRadioButton(m_group3);
    m_lbtype = new QLabel(m_group3);
    m_cmbsearchtype = new QComboBox(m_group3);
    typeLayout->addWidget(m_radioRecord, 0, 0);
    typeLayout->addWidget(m_radioPicture, 0, 1);
    typeLayout->addWidget(m_lbtype, 1, 0);
    typeLayout->addWidget(m_cmbsearchtype, 1, 1);
    layout->addWidget(m_group3);

    auto* buttons = new QHBoxLayout;
    m_btnTimeLoad = RecordSearchTree::PanelButton(m_backwidget, QStringLiteral("m_btnTimeLoad"));
    m_btnSearch = RecordSearchTree::PanelButton(m_backwidget, QStringLiteral("m_btnSearch"));
    m_btnSearchResult = RecordSearchTree::PanelButton(m_backwidget, QStringLiteral("m_btnSearchResult"));
    buttons->addWidget(m_btnTimeLoad);
    buttons->addWidget(m_btnSearch);
    buttons->addWidget(m_btnSearchResult);
    layout->addLayout(buttons);
}

void CDevRecordSearchWidget::Retranslate()
{
    m_gpDevice->setTitle(Tr(QStringLiteral("Playback.Device")));
    m_checkMulti->setText(Tr(QStringLiteral("Playback.Multi-Channel")));
    m_lbStartTime->setText(Tr(QStringLiteral("Playback.StartTime")));
    m_lbEndTime->setText(Tr(QStringLiteral("Playback.EndTime")));
    m_group3->setTitle(Tr(QStringLiteral("Playback.Type")));
    m_radioRecord->setText(Tr(QStringLiteral("Playback.Record")));
    m_radioPicture->setText(Tr(QStringLiteral("Playback.Picture")));
    m_lbtype->setText(Tr(QStringLiteral("Playback.Search Type")));
    m_btnTimeLoad->setText(Tr(QStringLiteral("Playback.TimeLoad")));
    m_btnSearch->setText(Tr(QStringLiteral("Playback.Query")));
    m_btnSearchResult->setText(Tr(QStringLiteral("Playback.ShowSearchResult")));
}

void CDevRecordSearchWidget::Warn(const QString& key)
{
    UiSeams::Ask(key, QStringLiteral("Prompt"), true);
}

// An index outside 0 to 4 counts as entry 0. Picture mode adds 10, which keeps the two ranges
// apart: index 4 gives 2 for recordings and 12 for pictures. Recording codes stay below 10, the
// border slot_btnRecordOrPic tests.
int CDevRecordSearchWidget::TypeCode(int index, int pictureMode)
{
    const int code = index >= 0 && index < 5 ? kTypeCodes[index] : 0;
    return pictureMode ? code + 10 : code;
}

void CDevRecordSearchWidget::slot_OnChangeType(int index)
{
    m_recordType = TypeCode(m_cmbsearchtype->itemData(index).toInt(), m_pictureMode);
}

// Moves the current type between the two ranges without asking the combo box. A radio button also
// reports a click when it is already checked, so the tests against 10 keep the shift from being
// applied twice: 4 becomes 14, a second click on pictures leaves 14, and recordings bring back 4.
void CDevRecordSearchWidget::slot_btnRecordOrPic(int id)
{
    m_pictureMode = id;
    if (id != 0 && m_recordType < 10)
    {
        m_recordType += 10;
    }
    else if (id == 0 && m_recordType >= 10)
    {
        m_recordType -= 10;
    }
}

void CDevRecordSearchWidget::slot_ShowWndNo(int count)
{
    m_paneCount = count;
}

void CDevRecordSearchWidget::slot_MultiChecked(bool on)
{
    emit sig_MultiChecked(on);
    if (on)
    {
        return;
    }
    QMutexLocker lock(&m_selectionMutex);
    for (auto& entry : m_selected)
    {
        if (entry->checkBox)
        {
            entry->checkBox->setChecked(false);
        }
    }
    m_selected.clear();
}

// ---- search -------------------------------------------------------------------------------------

bool CDevRecordSearchWidget::ReadRange(QDateTime& start, QDateTime& end)
{
    // Both ends lie on the one selected day, so a range cannot run past midnight. Equal times are
    // refused below as an empty range.
    const QDate day = m_calendar->selectedDate();
    start = QDateTime(day, m_timeBeg->time());
    end = QDateTime(day, m_timeEnd->time());
    m_start = start;
    m_end = end;
    if (start.toSecsSinceEpoch() >= end.toSecsSinceEpoch())
    {
        Warn(QStringLiteral("Tip.The set time is error!"));
        return false;
    }
    return true;
}

// The previous search's results and conditions leave the registry together.
void CDevRecordSearchWidget::DiscardResults()
{
    // m_multi and the conditions must still be those of the previous search here; slot_btnSearch
    // calls this before it changes either.
    CPlaybackRegistry* registry = CPlaybackRegistry::GetInstance();
    if (m_multi)
    {
        for (const Record_Query_Cond& c : m_conditions)
        {
            registry->EraseTask(c.queryId);
            registry->EraseSession(c.queryId);
        }
    }
    else if (m_single.queryId != 0)
    {
        registry->EraseTask(m_single.queryId);
        registry->EraseSession(m_single.queryId);
    }
}

// Also handles an empty selection, because slot_btnSearch chooses the list only for two or more
// channels. m_single is written only once a channel is known to exist; after a refusal it keeps
// the previous condition.
bool CDevRecordSearchWidget::CheckSingleCondition()
{
    QDateTime start, end;
    if (!ReadRange(start, end))
    {
        return false;
    }
    m_conditions.clear();
    if (m_selected.empty())
    {
        Warn(QStringLiteral("Tip.Please select one channel to search!"));
        return false;
    }
    m_fileView = false;
    const SelectedChannel& first = *m_selected.front();
    m_single = ZeroCondition();
    m_single.startTime = qint32(start.toSecsSinceEpoch());
    m_single.endTime = qint32(end.toSecsSinceEpoch());
    m_single.channel = first.channel;
    m_single.deviceId = first.deviceId;
    m_single.maxCount = kMaxCount;
    m_single.recordType = m_recordType;
    m_single.standAlone = 0;
    m_single.picture = m_pictureMode != 0 ? 1 : 0;
    m_single.secondFlag = 0;
    // A device that is found must be given back with one Release. One that is not found does not
    // stop the search; m_fileView then stays false.
    if (DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(first.deviceId))
    {
        if (dev->bIp == 3)
        {
            m_fileView = dev->P2PConfigFlag == 0;
        }
        dev->Release();
    }
    return true;
}

// Builds one condition per selected channel whose device is still known. Channels of unknown
// devices are skipped, so positions in m_conditions need not match those in m_selected, and the
// list may even end up empty; SubmitQuery then only enables the button.
bool CDevRecordSearchWidget::CheckMultiCondition()
{
    QDateTime start, end;
    if (!ReadRange(start, end))
    {
        return false;
    }
    m_conditions.clear();
    // The same code as a one-channel search: in picture mode it lies in the picture range, by which
    // the plugins search pictures and mark what they find as pictures.
    const int type = m_recordType;
    m_fileView = false;
    m_runningIndex = 0;
    for (const auto& s : m_selected)
    {
        DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(s->deviceId);
        if (!dev)
        {
            continue;
        }
        if (dev->bIp == 3 && dev->P2PConfigFlag == 0)
        {
            m_fileView = true;
        }
        Record_Query_Cond c = ZeroCondition();
        c.picture = m_pictureMode != 0 ? 1 : 0;
        c.secondFlag = dev->P2PConfigFlag;
        c.deviceId = s->deviceId;
        c.channel = s->channel;
        c.startTime = qint32(start.toSecsSinceEpoch());
        c.endTime = qint32(end.toSecsSinceEpoch());
        c.recordType = type;
        c.maxCount = kMaxCount;
        c.standAlone = 0;
        m_conditions.push_back(c);
        dev->Release();
    }
    return true;
}

// Gives the condition a new id, stores it, then posts the id. The order matters: the request
// carries only the id, so the condition has to be in the registry first. An index outside the
// list, including 0 for an empty one, posts nothing and enables the search button again, since no
// answer would come to do so.
void CDevRecordSearchWidget::SubmitQuery(int index)
{
    CPlaybackRegistry* registry = CPlaybackRegistry::GetInstance();
    int id = 0;
    if (m_multi)
    {
        if (index < 0 || size_t(index) >= m_conditions.size())
        {
            EnableSearch(true);
            return;
        }
        id = CAppContext::GetInstance()->NextRequestId();
        m_runningIndex = index;
        m_conditions[size_t(index)].queryId = id;
        registry->SetSession(id, m_conditions[size_t(index)]);
    }
    else
    {
        id = CAppContext::GetInstance()->NextRequestId();
        m_single.queryId = id;
        registry->SetSession(id, m_single);
    }
    m_queryId = id;
    CPlaybackHandle::GetInstance()->QueryRecordFile(id, 0);
}

// With three conditions the index goes from 0 to 1 to 2 on the first two answers; on the third, 3
// < 3 fails and the search ends. A one-channel search ends on its first answer.
void CDevRecordSearchWidget::NextQuery()
{
    if (m_multi && size_t(m_runningIndex + 1) < m_conditions.size())
    {
        SubmitQuery(m_runningIndex + 1);
        return;
    }
    EnableSearch(true);
}

// Looks in the list first. Outside it, the single query's id is given only when the caller allows
// it and the list is empty: after a one-channel search, index 0 yields that id with listOnly false
// and 0 with listOnly true.
int CDevRecordSearchWidget::GetQueryId(int index, bool listOnly) const
{
    if (index >= 0 && size_t(index) < m_conditions.size())
    {
        return m_conditions[size_t(index)].queryId;
    }
    if (listOnly || !m_conditions.empty())
    {
        return 0;
    }
    return m_single.queryId;
}

void CDevRecordSearchWidget::EnableSearch(bool enable)
{
    emit sig_EnableSearch(enable);
}

// The old results are gone even when the new condition is then refused, since they are discarded
// before the checks.
void CDevRecordSearchWidget::slot_btnSearch()
{
    DiscardResults();
    m_multi = m_selected.size() > 1;
    if (!(m_multi ? CheckMultiCondition() : CheckSingleCondition()))
    {
        return;
    }
    SubmitQuery(0);
    if (m_selected.empty())
    {
        return;
    }
    const SelectedChannel& first = *m_selected.front();
    m_deviceTree->setCurrentItem(first.item);
    const QString format = QStringLiteral("yyyy.MM.dd hh:mm:ss");
    emit sig_Searched(first.deviceId, first.channel,
                      QStringLiteral("%1-%2").arg(m_start.toString(format), m_end.toString(format)), 0);
    emit sig_changePlaybakViewType(m_fileView ? 0 : 1);
}

// ---- play by time and time-range download ---------------------------------------------------------

int CDevRecordSearchWidget::FillTimePlayList(NetPlayInfo* list, int hour, int minute, int second,
                                             bool* several)
{
    // The caller's list must have room for kMaxSelected entries. Entries are filled from the front
    // without gaps, and the return value is their number; 0 comes with a warning already shown.
    if (several)
    {
        *several = false;
    }
    const QDate day = m_calendar->selectedDate();
    // The range starts at midnight, not at the start time edit, while the given time only sets
    // where play begins: for 10:30:00 with an end of 23:59:59, rangeStart is 00:00:00, playStart
    // 10:30:00 and rangeEnd 23:59:59 of the selected day.
    const qint64 dayStart = QDateTime(day, QTime(0, 0, 0)).toSecsSinceEpoch();
    const qint64 start = QDateTime(day, QTime(hour, minute, second)).toSecsSinceEpoch();
    const qint64 end = QDateTime(day, m_timeEnd->time()).toSecsSinceEpoch();
    if (start >= end)
    {
        Warn(QStringLiteral("Tip.The set time is error!"));
        return 0;
    }
    if (m_selected.empty())
    {
        Warn(QStringLiteral("Tip.Please select channel to play!"));
        return 0;
    }
    int n = 0;
    // The limit counts selected channels, not filled entries: if one of the first nine is skipped,
    // a tenth does not take its place.
    for (size_t i = 0; i < m_selected.size() && i < size_t(kMaxSelected); ++i)
    {
        const SelectedChannel& s = *m_selected[i];
        DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(s.deviceId);
        if (!dev)
        {
            continue;
        }
        dev->Release();
        if (!CPlaybackRegistry::GetInstance()->HasTaskFor(s.deviceId, s.channel))
        {
            continue;
        }
        NetPlayInfo& info = list[n++];
        info.reserved0 = 0;
        info.deviceId = s.deviceId;
        info.channel = s.channel;
        info.rangeStart = qint32(dayStart);
        info.playStart = qint32(start);
        info.rangeEnd = qint32(end);
    }
    if (several)
    {
        *several = n > 1;
    }
    if (n == 0)
    {
        Warn(QStringLiteral("Tip.Please make sure you have searched the record!"));
    }
    return n;
}

void CDevRecordSearchWidget::slot_btnTimeLoad()
{
    const QDate day = m_calendar->selectedDate();
    m_start = QDateTime(day, m_timeBeg->time());
    m_end = QDateTime(day, m_timeEnd->time());
    if (g_timeLoadReminder)
    {
        // An answer other than 1 switches the reminder off for every instance of this page until
        // the program ends. The answer does not stop the download; the checks below run either
        // way.
        g_timeLoadReminder =
            UiSeams::Ask(
                QStringLiteral("Tip.The Function can only be effective on Marq Device,Next time you need "
                               "to remind or not?"),
                QStringLiteral("Prompt"), false) == 1;
    }
    if (m_start.toSecsSinceEpoch() >= m_end.toSecsSinceEpoch())
    {
        Warn(QStringLiteral("Tip.The set time is error!"));
        return;
    }
    if (m_selected.empty())
    {
        Warn(QStringLiteral("Tip.Please select channel to search!"));
        return;
    }
    // Null when the page sits in a window of another type; the loop then creates no task, so none
    // is left without an owner.
    auto* dlg = qobject_cast<CPlayBackDlg*>(window());
    for (const auto& s : m_selected)
    {
        DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(s->deviceId);
        if (!dev)
        {
            continue;
        }
        const bool fits = dev->DevFac == 0;
        dev->Release();
        if (!fits || !dlg)
        {
            continue;
        }
        // Not touched again here after it is handed over. Kind 3 is a time range: CDownloadList
        // takes startTime and endTime for it, and reads the files list only for kind 2.
        auto* task = new Download_Task_Info;
        task->byFile = false;
        task->deviceId = s->deviceId;
        task->channel = s->channel;
        task->kind = 3;
        task->startTime = qint32(m_start.toSecsSinceEpoch());
        task->endTime = qint32(m_end.toSecsSinceEpoch());
        dlg->AddDownloadTask(task);
    }
}
