/*
 * Lets the operator pick a channel, a day, a time span and a type, searches the local storage
 * index for matching files and hands the result on by signals. The device tree is built on first
 * showing, and a device's channel items are filled by slot_refreshChannel. A search runs in one go
 * inside the button's click: the old result is cleared, m_condition is built from the form, the
 * index is queried and the signals follow. m_condition outlives the search, because its query id
 * is needed to drop that task when the next one begins. Separately, a timer reports the play
 * position of the active pane while the window is shown.
 */
#include "ui/playback/CLocalRecordSearchWidget.h"

#include "app/CAppContext.h"
#include "app/CPlayWndInfo.h"
#include "core/CInitLanguage.h"
#include "core/TextField.h"
#include "data/CDataCenter.h"
#include "data/sqlite/CStorageIndex.h"
#include "media/CDecodeChannel.h"
#include "media/CDecodeChannelPool.h"
#include "media/CPlaybackRegistry.h"
#include "ui/mainwindow/UiSeams.h"
#include "widgets/CPictureButton.h"

#include <QButtonGroup>
#include <QCalendarWidget>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QTimeEdit>
#include <QTimerEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
using RecordSearchTree::Id;
using RecordSearchTree::kChannelKind;
using RecordSearchTree::kDeviceKind;
using RecordSearchTree::kGroupKind;
using RecordSearchTree::Kind;

// A pane's decoder channel is this base plus the pane index: pane 0 uses channel 75 and pane 3
// channel 78.
constexpr int kPanePortBase = 75;

// Keys and codes are parallel arrays: entry i of a key list is sent to the query as entry i of the
// code list below it. A new type needs a line in both, and the counts 4 and 3 in the constructor,
// TypeCode and slot_btnRecordOrPic must follow.
const char* const kRecordKeys[] = {"Playback.Normal", "Playback.Manual", "Playback.Alarm", "Playback.Motion"};
const int kRecordCodes[] = {3, 4, 1, 2};
const char* const kPictureKeys[] = {"Playback.Manual", "Playback.Alarm", "Playback.Motion"};
const int kPictureCodes[] = {14, 11, 12};

} // namespace

CLocalRecordSearchWidget::CLocalRecordSearchWidget(QWidget* parent) : QWidget(parent)
{
    // A zero query id marks that no search has been made yet; ResetSearch relies on it.
    std::memset(&m_condition, 0, sizeof m_condition);
    BuildForm();
    // BuildForm must have run, as it creates m_deviceTree. Both callbacks given here refill the
    // channels of the device item they are handed.
    m_tree.Attach(m_deviceTree, {[this](QTreeWidgetItem* device) { slot_refreshChannel(device); },
                                 {},
                                 [this](QTreeWidgetItem* device) { slot_refreshChannel(device); },
                                 {}});
    // The panel sits in the playback window from its making on; the window's showing decides.
    window()->installEventFilter(this);
    // The filter only sees showings from now on, so a window that is already visible has to be
    // taken into account here.
    ReportWhileShown(window()->isVisible());
    m_typeGroup = new QButtonGroup(this);
    m_typeGroup->addButton(m_radioRecord, 0);
    m_typeGroup->addButton(m_radioPicture, 1);
    m_radioRecord->setChecked(true);
    for (int i = 0; i < 4; ++i)
    {
        // The list is filled before its signal is connected, so these insertions do not reach
        // slot_OnChangeType.
        m_cmbsearchtype->addItem(Tr(QString::fromLatin1(kRecordKeys[i])), i);
    }
    connect(m_typeGroup, &QButtonGroup::idClicked, this, &CLocalRecordSearchWidget::slot_btnRecordOrPic);
    connect(m_cmbsearchtype, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &CLocalRecordSearchWidget::slot_OnChangeType);
    connect(m_btnSearch, &CPictureButton::clicked, this, &CLocalRecordSearchWidget::slot_btnSearch);
    connect(this, &CLocalRecordSearchWidget::sig_Messagebox, this,
            &CLocalRecordSearchWidget::slot_Messagebox);
    connect(m_btnSearchResult, &CPictureButton::clicked, this,
            &CLocalRecordSearchWidget::sig_showSearchResult);
    // This comes after the connection on purpose: moving from index 0 to 1 runs slot_OnChangeType,
    // which sets m_recordType to kRecordCodes[1], that is 4. Set before the connection, the list
    // would show one type and m_recordType would not follow.
    m_cmbsearchtype->setCurrentIndex(1);
}

CLocalRecordSearchWidget::~CLocalRecordSearchWidget()
{
    if (m_timerId)
    {
        killTimer(m_timerId);
    }
}

void CLocalRecordSearchWidget::BuildForm()
{
    CAppContext* context = CAppContext::GetInstance();
    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    m_backWidget = new QWidget(this);
    m_backWidget->setObjectName(QStringLiteral("m_backWidget"));
    outer->addWidget(m_backWidget);
    auto* layout = new QVBoxLayout(m_backWidget);
    layout->setContentsMargins(2, 0, 2, 2);
    // The rule names the object, so the side style stays on the back widget and does not spread to
    // the controls inside it.
    setStyleSheet(QStringLiteral("QWidget#m_backWidget{%1}").arg(context->SideStyle(1)));
    const QMargins side = context->m_playbackSideContentMargins;
    if (context->m_playbackSideWidth > 0)
    {
        setFixedWidth(context->m_playbackSideWidth - side.left() - side.top());
    }

    m_gbDevice = new QGroupBox(Tr(QStringLiteral("Playback.Device")), m_backWidget);
    auto* deviceLayout = new QGridLayout(m_gbDevice);
    deviceLayout->setContentsMargins(0, 15, 0, 0);
    m_deviceTree = new QTreeWidget(m_gbDevice);
    m_deviceTree->setColumnCount(1);
    m_deviceTree->header()->hide();
    m_deviceTree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_deviceTree->header()->setStretchLastSection(false);
    m_deviceTree->setFocusPolicy(Qt::NoFocus);
    deviceLayout->addWidget(m_deviceTree, 0, 0);
    layout->addWidget(m_gbDevice, 1);

    m_gbParam = new QGroupBox(m_backWidget);
    m_gbParam->setMaximumHeight(220);
    auto* param = new QGridLayout(m_gbParam);
    param->setContentsMargins(4, 4, 4, 4);
    param->setHorizontalSpacing(4);
    param->setVerticalSpacing(3);
    m_lbStartTime = new QLabel(Tr(QStringLiteral("Playback.StartTime")), m_gbParam);
    m_timeBeg = new QTimeEdit(m_gbParam);
    m_lbEndTime = new QLabel(Tr(QStringLiteral("Playback.EndTime")), m_gbParam);
    m_timeEnd = new QTimeEdit(m_gbParam);
    for (QTimeEdit* edit : {m_timeBeg, m_timeEnd})
    {
        edit->setDisplayFormat(QStringLiteral("hh:mm:ss"));
        edit->setContextMenuPolicy(Qt::NoContextMenu);
    }
    m_timeBeg->setTime(QTime(0, 0, 0));
    m_timeEnd->setTime(QTime(23, 59, 59));
    m_calendar = new QCalendarWidget(m_gbParam);
    m_calendar->setGridVisible(true);
    m_calendar->setSelectionMode(QCalendarWidget::SingleSelection);
    m_calendar->setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setNavigationBarVisible(true);
    m_calendar->setDateEditEnabled(true);
    RecordSearchTree::SetUpDayCalendar(m_calendar);
    param->addWidget(m_lbStartTime, 0, 0);
    param->addWidget(m_timeBeg, 0, 1);
    param->addWidget(m_lbEndTime, 1, 0);
    param->addWidget(m_timeEnd, 1, 1);
    param->addWidget(m_calendar, 2, 0, 1, 2);
    layout->addWidget(m_gbParam);
    // At most 220 high, unless the skin's fields need more: the calendar's last week stays whole.
    m_gbParam->ensurePolished();
    // The size hint is asked for only after polishing, since before it the style sheet's paddings
    // and fonts would not count. A hint of 250 raises the limit to 250, one of 180 leaves it at
    // 220.
    m_gbParam->setMaximumHeight(qMax(220, m_gbParam->minimumSizeHint().height()));

    groupBox = new QGroupBox(Tr(QStringLiteral("Playback.Type")), m_backWidget);
    auto* type = new QGridLayout(groupBox);
    m_radioRecord = new QRadioButton(Tr(QStringLiteral("Playback.Record")), groupBox);
    m_radioPicture = new QRadioButton(Tr(QStringLiteral("Playback.Picture")), groupBox);
    m_lbtype = new QLabel(Tr(QStringLiteral("Playback.Search Type")), groupBox);
    m_lbtype->setMaximumWidth(80);
    m_cmbsearchtype = new QComboBox(groupBox);
    m_cmbsearchtype->setMinimumWidth(70);
    type->addWidget(m_radioRecord, 0, 0);
    type->addWidget(m_radioPicture, 0, 1);
    type->addWidget(m_lbtype, 1, 0);
    type->addWidget(m_cmbsearchtype, 1, 1);
    layout->addWidget(groupBox);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    buttons->setContentsMargins(12, 0, 12, 0);
    m_btnSearchResult = RecordSearchTree::PanelButton(m_backWidget, QStringLiteral("m_btnSearchResult"));
    m_btnSearchResult->setText(Tr(QStringLiteral("Playback.ShowSearchResult")));
    m_btnSearchResult->hide();
    m_btnSearch = RecordSearchTree::PanelButton(m_backWidget, QStringLiteral("m_btnSearch"));
    m_btnSearch->setText(Tr(QStringLiteral("Playback.Query")));
    buttons->addWidget(m_btnSearchResult);
    buttons->addWidget(m_btnSearch);
    layout->addLayout(buttons);
}

// Turns a position in the type list into the code for the query: picture mode with index 1 gives
// 11, record mode with index 2 gives 1. An index outside the list falls back to the first code of
// its mode, 14 or 3.
int CLocalRecordSearchWidget::TypeCode(int pictureMode, int index)
{
    if (pictureMode)
    {
        return index >= 0 && index < 3 ? kPictureCodes[index] : 14;
    }
    return index >= 0 && index < 4 ? kRecordCodes[index] : 3;
}

void CLocalRecordSearchWidget::slot_btnRecordOrPic(int id)
{
    m_pictureMode = id;
    // Clearing and refilling moves the current index several times. With the signals blocked
    // slot_OnChangeType does not run for these steps, so m_recordType has to be set by hand at the
    // end, to the code of entry 0.
    const QSignalBlocker block(m_cmbsearchtype);
    m_cmbsearchtype->clear();
    const int n = id ? 3 : 4;
    for (int i = 0; i < n; ++i)
    {
        m_cmbsearchtype->addItem(Tr(QString::fromLatin1(id ? kPictureKeys[i] : kRecordKeys[i])), i);
    }
    m_cmbsearchtype->setCurrentIndex(0);
    m_recordType = id ? 14 : 3;
}

void CLocalRecordSearchWidget::slot_OnChangeType(int index)
{
    // The item's data is its position in the key list. An index of -1, as an emptied list has,
    // yields no data, which reads as 0 and so gives the first type.
    m_recordType = TypeCode(m_pictureMode, m_cmbsearchtype->itemData(index).toInt());
}

void CLocalRecordSearchWidget::slot_Messagebox(QString titleKey, QString textKey)
{
    UiSeams::Ask(textKey, titleKey, true);
}

// ---- tree ----------------------------------------------------------------------------------------

// The tree is filled when the panel is first shown, not with the window at login: until then the
// data store alone says what it will hold, and the changes the window forwards are left to the fill.
void CLocalRecordSearchWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_filled)
    {
        FillDeviceTree();
    }
}

// The groups' items are made now, their devices' items when the operator opens them.
void CLocalRecordSearchWidget::FillDeviceTree()
{
    // The flag is never lowered again, so the tree is built once; later changes come through
    // InsertDevice, UpdateDevice and RemoveDevice.
    m_filled = true;
    m_tree.Build();
}

void CLocalRecordSearchWidget::InsertDevice(long deviceId)
{
    if (m_filled)
    {
        m_tree.Insert(deviceId);
    }
}

// The count is the data store's, which holds every device within the per-device channel bound.
void CLocalRecordSearchWidget::slot_refreshChannel(QTreeWidgetItem* deviceItem)
{
    // The device comes with a reference that must be released, so only its id and channel count
    // are copied out before Release. A device the store no longer has leaves the item's children
    // as they are.
    DEVICE_INFO* dev = deviceItem ? CDataCenter::GetInstance()->GetDevice(int(Id(deviceItem))) : nullptr;
    if (!dev)
    {
        return;
    }
    m_tree.NoteChannelsMade(deviceItem);
    const int deviceId = dev->ID;
    const int channels = RecordSearchTree::ItemIndex::BoundedRows(dev->TotalChannel);
    dev->Release();
    RZ_CHANNELNAME_CFG names;
    std::memset(&names, 0, sizeof names);
    // A failed read is passed on as null instead of the zeroed struct, so ChannelText can tell
    // missing names from empty ones.
    const RZ_CHANNELNAME_CFG* stored =
        CDataCenter::GetInstance()->GetChannelConfig(deviceId, &names) >= 0 ? &names : nullptr;
    // Existing items are used again rather than rebuilt. With 4 children and 6 channels, the 4 get
    // fresh texts and two more are made; with 4 children and 2 channels, two are kept and two
    // deleted. The detached items belong to this function until addChildren, so the surplus must
    // be deleted here.
    const QList<QTreeWidgetItem*> old = deviceItem->takeChildren();
    int i = 0;
    for (QTreeWidgetItem* child : old)
    {
        if (i < channels)
        {
            child->setText(0, RecordSearchTree::ChannelText(stored, i));
            child->setData(0, kDeviceRole, deviceId);
            child->setData(0, kKindRole, kChannelKind);
            ++i;
        }
        else
        {
            delete child;
        }
    }
    // Only the first i pointers are taken over; those behind them have just been deleted.
    QList<QTreeWidgetItem*> children(old.begin(), old.begin() + i);
    for (; i < channels; ++i)
    {
        QTreeWidgetItem* item =
            RecordSearchTree::NewItem(kChannelKind, i, RecordSearchTree::ChannelText(stored, i));
        item->setData(0, kDeviceRole, deviceId);
        children << item;
    }
    deviceItem->addChildren(children);
}

QTreeWidgetItem* CLocalRecordSearchWidget::FindDeviceItem(long deviceId, long groupId)
{
    // Null when the tree does not hold the device under this group. RemoveDevice asks the same
    // question first, so a call naming the wrong group removes nothing.
    return m_tree.HoldsWhereFiled(deviceId, groupId) ? m_tree.MakeDevice(deviceId) : nullptr;
}

void CLocalRecordSearchWidget::RemoveDevice(long deviceId, long groupId)
{
    if (m_tree.HoldsWhereFiled(deviceId, groupId))
    {
        m_tree.Remove(deviceId);
    }
}

// A device moved to another group moves its item there; its name and channels follow the store.
// One not made yet, or whose channels are not, is made from the store as it is then.
void CLocalRecordSearchWidget::UpdateDevice(long deviceId)
{
    if (m_filled)
    {
        m_tree.Update(deviceId);
    }
}

void CLocalRecordSearchWidget::UpdateGroupName(long groupId)
{
    m_tree.RenameGroup(groupId);
}

// ---- search --------------------------------------------------------------------------------------

void CLocalRecordSearchWidget::ResetSearch()
{
    // Drops the task of the previous search while m_condition still holds its id;
    // BuildQueryCondition overwrites it. The clear signal goes out even when there was no earlier
    // search.
    if (m_condition.queryId != 0)
    {
        CPlaybackRegistry::GetInstance()->EraseTask(m_condition.queryId);
    }
    emit sig_ClearResult();
}

// Fills m_condition from the form, or returns false and leaves the previous condition in place,
// though m_start and m_end have changed by then. A bad time span and a missing channel selection
// are reported to the operator; a device gone from the store ends the search without a message.
bool CLocalRecordSearchWidget::BuildQueryCondition()
{
    const QDate day = m_calendar->selectedDate();
    m_start = QDateTime(day, m_timeBeg->time());
    m_end = QDateTime(day, m_timeEnd->time());
    // Both times lie on the selected day, so a span cannot cross midnight. Equal times are refused
    // as well: 10:00:00 to 10:00:00 is an error, 10:00:00 to 10:00:01 is accepted.
    if (m_start.toSecsSinceEpoch() >= m_end.toSecsSinceEpoch())
    {
        UiSeams::Warn(QStringLiteral("Tip.The set time is error!"));
        return false;
    }
    QTreeWidgetItem* item = m_deviceTree->currentItem();
    // Only a channel item will do, since the device id read below is the one slot_refreshChannel
    // stores with each channel.
    if (Kind(item) != kChannelKind)
    {
        UiSeams::Warn(QStringLiteral("Tip.Please select one channel to search!"));
        return false;
    }
    const int channel = item->data(0, kIdRole).toInt();
    const int deviceId = item->data(0, kDeviceRole).toInt();
    DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(deviceId);
    if (!dev)
    {
        return false;
    }
    // Fields not set below must be zero, not left over from the last search.
    std::memset(&m_condition, 0, sizeof m_condition);
    m_condition.picture = m_pictureMode ? 1 : 0;
    // Each search gets its own id, by which the next ResetSearch erases it from the registry.
    m_condition.queryId = CAppContext::GetInstance()->NextRequestId();
    m_condition.deviceId = deviceId;
    m_condition.channel = channel;
    m_condition.startTime = qint32(m_start.toSecsSinceEpoch());
    m_condition.endTime = qint32(m_end.toSecsSinceEpoch());
    m_condition.recordType = m_recordType;
    m_condition.maxCount = kMaxCount;
    m_condition.standAlone = 1;
    CopyTextField(m_condition.address, sizeof m_condition.address,
                  TextOfField(dev->Adress, sizeof dev->Adress));
    // The reference is held until the address has been copied, because the copy reads from the
    // device record.
    dev->Release();
    return true;
}

void CLocalRecordSearchWidget::slot_btnSearch()
{
    // The old result goes first, so it is cleared even when the form then turns out to be invalid.
    ResetSearch();
    if (!BuildQueryCondition())
    {
        return;
    }
    // The index writes into this buffer and is told its size; a search therefore brings back
    // kMaxCount files at most.
    std::vector<Record_File_Info> buffer(kMaxCount);
    std::memset(buffer.data(), 0, buffer.size() * sizeof(Record_File_Info));
    const Record_Query_Cond condition = m_condition;
    // An index set in m_index takes the place of the shared one.
    CStorageIndex* index = m_index ? m_index : CStorageIndex::GetInstance();
    const int count = index->QueryFiles(condition, buffer.data(), kMaxCount);
    // Zero and a negative count are treated alike: no result is sent and the operator is told that
    // nothing was found.
    if (count > 0)
    {
        RZ_Record_Result_Info result;
        result.totalCount = count;
        result.entries = QVector<Record_File_Info>(buffer.begin(), buffer.begin() + count);
        emit sig_InsertRecords(result);
    }
    else
    {
        UiSeams::Warn(m_pictureMode ? QStringLiteral("Tip.There is no picture!")
                                    : QStringLiteral("Tip.There is no record!"));
    }
    const QString format = QStringLiteral("yyyy.MM.dd hh:mm:ss");
    // Sent after the records and also for an empty search, so a receiver learns which channel and
    // span were asked for either way. The result view is called up only when there is something to
    // show.
    emit sig_Searched(m_condition.deviceId, m_condition.channel,
                      QStringLiteral("%1-%2").arg(m_start.toString(format), m_end.toString(format)), 1);
    if (count > 0)
    {
        emit sig_showSearchResult();
    }
}

// ---- play position ---------------------------------------------------------------------------------

bool CLocalRecordSearchWidget::eventFilter(QObject* watched, QEvent* event)
{
    // The window is watched, not the panel, so the reports go on while the panel itself is hidden
    // in a visible window. The event is only observed and always passed on.
    if (watched == window() && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
    {
        ReportWhileShown(event->type() == QEvent::Show);
    }
    return QWidget::eventFilter(watched, event);
}

void CLocalRecordSearchWidget::ReportWhileShown(bool shown)
{
    // m_timerId is 0 exactly while no timer runs. Testing it makes repeated calls harmless: a
    // second Show does not start another timer, whose id would overwrite the first and leave that
    // one running with no way to stop it.
    if (shown && !m_timerId)
    {
        m_timerId = startTimer(kTickMs);
    }
    else if (!shown && m_timerId)
    {
        killTimer(m_timerId);
        m_timerId = 0;
    }
}

void CLocalRecordSearchWidget::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_timerId)
    {
        ReportPlayPosition();
    }
}

void CLocalRecordSearchWidget::ReportPlayPosition()
{
    CAppContext* context = CAppContext::GetInstance();
    const int pane = context->m_activePlaybackPane.load();
    {
        // The pane record may only be read under the mutex. The block ends the lock before the
        // decoder is asked and the signal emitted, so a directly connected slot can take the mutex
        // itself without a deadlock.
        QMutexLocker lock(&context->PaneMutex());
        const CPlayWndInfo* rec = context->PlaybackPane(pane);
        if (!rec || rec->nPlayType != 3)
        {
            return;
        }
    }
    CDecodeChannel* decoder = CDecodeChannelPool::GetInstance()->GetChannel(kPanePortBase + pane);
    if (!decoder)
    {
        return;
    }
    const float position = decoder->GetPlayPos();
    // The position is a fraction and is sent in per mille, cut to a whole number: 0.4567 becomes
    // 456. NaN and infinity have no defined conversion to int and are sent as 0.
    int value = std::isfinite(position) ? int(position * 1000.0f) : 0;
    // Values out of range go back to 0 and are not clamped to the nearer end: 1.2 gives 1200 and
    // so 0, while exactly 1.0 passes as 1000.
    if (value > 1000 || value < 0)
    {
        value = 0;
    }
    emit sig_setWndPose(pane, ulong(value), false);
}
