/*
 * Edits the backup plan: which channels are recorded, in which periods of the week, and the packet
 * settings. LoadPlan copies the two backup managers' data into the page, and slot_SaveStoragePlan
 * puts it back and writes both files. The camera vector holds the saved order; the channel count,
 * the entry index and the visible list mirror it and must change along with it. What the page
 * cannot show, such as surplus periods, is set aside at loading and stored again at saving.
 */
#include "CStorePlanPage.h"

#include "app/CAppContext.h"
#include "core/CInitLanguage.h"
#include "core/LeftOutEntries.h"
#include "data/CDataCenter.h"
#include "data/CXmlBackUpManager.h"
#include "data/CXmlBackupPeriodTimeManager.h"
#include "ui/liveview/CMyDeviceListModel.h"
#include "ui/mainwindow/CMainWidget.h"
#include "ui/mainwindow/UiSeams.h"
#include "ui/mainwindow/UnwrittenNotice.h"
#include "ui/plans/CCameraItem.h"
#include "ui/plans/CStorePlanTable.h"
#include "ui/plans/PlanSupport.h"
#include "widgets/CMyFilterTreeView.h"
#include "widgets/CPictureButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using PlanSupport::DeviceRef;

namespace
{
constexpr qint32 kPeriodStatus = 2;
// Devices of these two types count as a camera themselves: on_addCamera_clicked takes their device
// node as channel 0.
constexpr qint32 kDevTypeIpc = 2;
constexpr qint32 kDevTypeVarda7 = 3;
constexpr int kTreeLeastWidth = 150;
} // namespace

CStorePlanPage::CStorePlanPage(QWidget* parent) : QWidget(parent)
{
    BuildForm();
    InitLayout();
    // Needs BuildForm to have made table_layout. The table takes row 1 across both columns, below
    // the two labels in row 0.
    m_weekTable = new CStorePlanTable(this);
    table_layout->addWidget(m_weekTable, 1, 0, 1, 2);

    // These controls stay in use though hidden: LoadPlan fills them and slot_SaveStoragePlan reads
    // them back, so the stored settings pass through them.
    for (QWidget* hidden : std::initializer_list<QWidget*>{
             m_lbPackInterval, m_cmbPlanPackettime, m_lbAlarmRdTime, m_EditAlarmPacketTime, m_ckbOverWrite})
    {
        hidden->hide();
    }
    m_alarmTimeValidator = new QIntValidator(5, 999, this);
    m_EditAlarmPacketTime->setValidator(m_alarmTimeValidator);

    m_TreeDevice->setModel(CMyDeviceListModel::GetInstance());
    m_TreeDevice->FitColumnToContents();

    // LoadPlan computes an index into this list from the minutes, so the order and the steps of 15
    // must stay as they are.
    m_cmbPlanPackettime->addItems(
        {QStringLiteral("15"), QStringLiteral("30"), QStringLiteral("45"), QStringLiteral("60")});
    m_selectedNode.reset();

    CAppContext* context = CAppContext::GetInstance();
    int width = 0;
    int height = 0;
    addCamera->setStyleSheet(context->ButtonStyle(QStringLiteral("PicSetting.Conf"),
                                                  QStringLiteral("Bus_addCamera"), width, height, false, 0));
    // A size is taken only when ButtonStyle reported a positive one; otherwise the button keeps
    // the size the form gave it.
    if (width > 0 && height > 0)
    {
        addCamera->setFixedSize(width, height);
    }
    const QString oem = QStringLiteral("OEMStyle.conf");
    search->setStyleSheet(QStringLiteral("QWidget#search{%1}")
                              .arg(context->ConfValue(oem, QStringLiteral("/MultiView/MAIN_BKGround"))));
    center->setStyleSheet(QStringLiteral("QWidget#center{%1}")
                              .arg(context->ConfValue(oem, QStringLiteral("/MultiView/PANEL_BKGround"))));
    bottom->setStyleSheet(QStringLiteral("QWidget#bottom{border-top:1px solid %1%2}")
                              .arg(context->m_borderColorText,
                                   context->ConfValue(oem, QStringLiteral("/MultiView/TAIL_BKGround"))));
    m_btnSavePlan->setStyleSheet(QStringLiteral("QToolButton{\ncolor:white;\nborder:0px;\n}\n"));
    for (CPictureButton* button : {m_btnSavePlan, m_btnCancel})
    {
        // Reset for each button, so that a size found for the first is not applied to the second
        // when its style yields none.
        width = 0;
        height = 0;
        // The style is appended because setStyleSheet replaces the whole text, and the save
        // button's white text set above would be lost.
        button->setStyleSheet(button->styleSheet() +
                              context->ButtonStyle(QStringLiteral("PicSetting.Conf"),
                                                   QStringLiteral("MainWig_Operate_Btn"), width, height,
                                                   false, 0));
        if (width > 0 && height > 0)
        {
            button->setFixedSize(width, height);
        }
    }

    connect(m_TreeDevice, &QAbstractItemView::doubleClicked, this, &CStorePlanPage::slot_DbClickDeviceTree);
    connect(m_TreeDevice, &QAbstractItemView::clicked, this, &CStorePlanPage::slot_ClickDeviceTree);
    connect(addCamera, &QToolButton::clicked, this, &CStorePlanPage::on_addCamera_clicked);
    connect(m_btnSavePlan, &QAbstractButton::clicked, this, &CStorePlanPage::slot_SaveStoragePlan);
    connect(m_btnCancel, &QAbstractButton::clicked, this, &CStorePlanPage::slot_CancelStoragePlan);
    // Without a main widget the page still edits and saves, but gets no device updates and its
    // restart signal reaches nobody there.
    if (g_pMainWidget)
    {
        connect(g_pMainWidget, &CMainWidget::sig_UpdateDevice, this, &CStorePlanPage::slot_UpdateDevice);
        connect(this, &CStorePlanPage::sig_SendBackUpProgressInfo, g_pMainWidget,
                &CMainWidget::slot_SendBackUpProgress);
    }
    // Comes after the week table and the packet times exist, since loading writes into the table
    // and selects one of the times.
    LoadPlan();
    SetLanguage();
}

CStorePlanPage::~CStorePlanPage() = default;

void CStorePlanPage::BuildForm()
{
    setObjectName(QStringLiteral("CStorePlanPage"));
    resize(789, 600);
    gridLayout = new QGridLayout(this);
    gridLayout->setSpacing(0);
    gridLayout->setContentsMargins(0, 0, 0, 0);

    search = new QWidget(this);
    search->setObjectName(QStringLiteral("search"));
    // The week keeps its 650 pixels; on a 1024-pixel screen the tree yields what the business
    // page's side panel cannot, its names scrolling sideways.
    search->setMinimumWidth(kTreeLeastWidth);
    search->setMaximumWidth(200);
    auto* searchLayout = new QVBoxLayout(search);
    searchLayout->setSpacing(4);
    searchLayout->setContentsMargins(0, 0, 0, 0);
    searchLayout->setAlignment(Qt::AlignHCenter);
    m_TreeDevice = new CMyFilterTreeView(search);
    m_TreeDevice->setObjectName(QStringLiteral("m_TreeDevice"));
    m_TreeDevice->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_TreeDevice->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_TreeDevice->setHeaderHidden(true);
    // A double click adds the camera, so it must not open or close the branch as well.
    m_TreeDevice->SetExpandOnDoubleClick(false);
    searchLayout->addWidget(m_TreeDevice);
    addCamera = new QToolButton(search);
    addCamera->setObjectName(QStringLiteral("addCamera"));
    addCamera->setMinimumSize(119, 26);
    searchLayout->addWidget(addCamera);

    center = new QWidget(this);
    center->setObjectName(QStringLiteral("center"));
    auto* centerLayout = new QVBoxLayout(center);
    centerLayout->setSpacing(0);
    centerLayout->setContentsMargins(5, 0, 5, 0);

    top = new QWidget(center);
    top->setObjectName(QStringLiteral("top"));
    top->setMinimumHeight(40);
    auto* topGrid = new QGridLayout(top);
    topGrid->setSpacing(6);
    m_lbPackInterval = new QLabel(QStringLiteral("Packet time:"), top);
    m_lbPackInterval->setObjectName(QStringLiteral("m_lbPackInterval"));
    m_cmbPlanPackettime = new QComboBox(top);
    m_cmbPlanPackettime->setObjectName(QStringLiteral("m_cmbPlanPackettime"));
    m_cmbPlanPackettime->setContextMenuPolicy(Qt::NoContextMenu);
    m_lbAlarmRdTime = new QLabel(top);
    m_lbAlarmRdTime->setObjectName(QStringLiteral("m_lbAlarmRdTime"));
    m_EditAlarmPacketTime = new QLineEdit(top);
    m_EditAlarmPacketTime->setObjectName(QStringLiteral("m_EditAlarmPacketTime"));
    m_EditAlarmPacketTime->setMaximumWidth(100);
    m_EditAlarmPacketTime->setContextMenuPolicy(Qt::NoContextMenu);
    m_ckbOverWrite = new QCheckBox(top);
    m_ckbOverWrite->setObjectName(QStringLiteral("m_ckbOverWrite"));
    topGrid->addWidget(m_lbPackInterval, 0, 0);
    topGrid->addWidget(m_cmbPlanPackettime, 0, 1);
    topGrid->addWidget(m_lbAlarmRdTime, 0, 2);
    topGrid->addWidget(m_EditAlarmPacketTime, 0, 3);
    topGrid->addWidget(m_ckbOverWrite, 0, 4);
    centerLayout->addWidget(top);

    mid = new QWidget(center);
    mid->setObjectName(QStringLiteral("mid"));
    // At least the week table, its title and margins: the layout's own minimum, which a fixed
    // minimum height below it would override and so cut the table's last rows.
    table_layout = new QGridLayout(mid);
    table_layout->setSpacing(6);
    table_layout->setHorizontalSpacing(15);
    QMargins margins = table_layout->contentsMargins();
    margins.setTop(12);
    margins.setBottom(12);
    table_layout->setContentsMargins(margins);
    m_lbRecordPlanTime = new QLabel(mid);
    m_lbRecordPlanTime->setObjectName(QStringLiteral("m_lbRecordPlanTime"));
    label_6 = new QLabel(mid);
    label_6->setObjectName(QStringLiteral("label_6"));
    table_layout->addWidget(m_lbRecordPlanTime, 0, 0);
    table_layout->addWidget(label_6, 0, 1);
    centerLayout->addWidget(mid);

    cameras = new QWidget(center);
    cameras->setObjectName(QStringLiteral("cameras"));
    auto* camerasLayout = new QVBoxLayout(cameras);
    camerasLayout->setSpacing(6);
    m_lbCamersApply = new QLabel(cameras);
    m_lbCamersApply->setObjectName(QStringLiteral("m_lbCamersApply"));
    CameraList = new QListWidget(cameras);
    CameraList->setObjectName(QStringLiteral("CameraList"));
    CameraList->setMinimumHeight(100);
    QFont listFont = CameraList->font();
    listFont.setPointSize(8);
    CameraList->setFont(listFont);
    CameraList->setMovement(QListView::Static);
    CameraList->setFlow(QListView::LeftToRight);
    CameraList->setWrapping(true);
    CameraList->setResizeMode(QListView::Adjust);
    CameraList->setSpacing(1);
    CameraList->setViewMode(QListView::ListMode);
    CameraList->setWordWrap(false);
    // The newest entry comes first: an added one goes to the top, and a loaded plan is laid out
    // from its last entry on, each behind the ones before, so that no entry moves the others.
    CAppContext* skin = CAppContext::GetInstance();
    CameraList->setStyleSheet(
        QStringLiteral("QListWidget{background:transparent;border:0px;}"
                       "QListWidget::item{border:1px solid %1%2color:transparent;font-size:8px;}")
            .arg(skin->m_borderColorText, skin->ConfValue(QStringLiteral("OEMStyle.conf"),
                                                          QStringLiteral("/MultiView/TITLE_BKGround"))));
    // Says what to do while the plan has no camera.
    m_lbNoCamera = new QLabel(cameras);
    m_lbNoCamera->setObjectName(QStringLiteral("m_lbNoCamera"));
    m_lbNoCamera->setWordWrap(true);
    camerasLayout->addWidget(m_lbCamersApply);
    camerasLayout->addWidget(m_lbNoCamera);
    camerasLayout->addWidget(CameraList);
    // Bound to the list's model and the hint alone: the model also reports its last rows going
    // while the page is being destroyed.
    QAbstractItemModel* model = CameraList->model();
    QLabel* hint = m_lbNoCamera;
    const auto showHint = [model, hint] { hint->setVisible(model->rowCount() == 0); };
    // The label is also the context object, so these connections end with it. The list's clear()
    // arrives as modelReset and not as rowsRemoved, hence the third connection.
    connect(model, &QAbstractItemModel::rowsInserted, hint, showHint);
    connect(model, &QAbstractItemModel::rowsRemoved, hint, showHint);
    connect(model, &QAbstractItemModel::modelReset, hint, showHint);
    centerLayout->addWidget(cameras);

    bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("bottom"));
    bottom->setFixedHeight(30);
    auto* bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setSpacing(6);
    bottomLayout->setContentsMargins(9, 0, 9, 0);
    bottomLayout->addSpacerItem(new QSpacerItem(624, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_btnSavePlan = new CPictureButton(bottom);
    m_btnSavePlan->setObjectName(QStringLiteral("m_btnSavePlan"));
    m_btnSavePlan->setFixedSize(100, 24);
    m_btnCancel = new CPictureButton(bottom);
    m_btnCancel->setObjectName(QStringLiteral("m_btnCancel"));
    m_btnCancel->setFixedSize(100, 24);
    bottomLayout->addWidget(m_btnSavePlan);
    bottomLayout->addWidget(m_btnCancel);

    gridLayout->addWidget(search, 0, 1, 2, 1);
    gridLayout->addWidget(center, 0, 0, 2, 1);
    gridLayout->addWidget(bottom, 2, 0, 1, 2);
}

void CStorePlanPage::InitLayout()
{
    // BuildForm puts the tree in column 1 and the plan in column 0; a nonzero m_leftRight swaps
    // the two. The bottom bar spans both columns and needs no change.
    if (CAppContext::GetInstance()->m_leftRight != 0)
    {
        // Both leave the grid before they are added again, so that neither widget is held by two
        // cells.
        gridLayout->removeWidget(search);
        gridLayout->removeWidget(center);
        gridLayout->addWidget(search, 0, 0, 2, 1);
        gridLayout->addWidget(center, 0, 1, 2, 1);
    }
    // With the button hidden, cameras are added by double-clicking the tree, which calls the
    // button's slot directly.
    addCamera->hide();
}

void CStorePlanPage::SetLanguage()
{
    addCamera->setText(Tr(QStringLiteral("Storage.AddCamera")));
    m_lbAlarmRdTime->setText(Tr(QStringLiteral("Storage.AlarmRecordingTime:")));
    m_ckbOverWrite->setText(Tr(QStringLiteral("Storage.OverwritedEnable")));
    m_lbRecordPlanTime->setText(Tr(QStringLiteral("Storage.TimeApplied")));
    m_lbCamersApply->setText(Tr(QStringLiteral("Storage.CamersApplied")));
    m_lbNoCamera->setText(Tr(QStringLiteral("Storage.NoCamera")));
    m_btnSavePlan->setText(Tr(QStringLiteral("Storage.SavePlan")));
    m_btnCancel->setText(Tr(QStringLiteral("Storage.Cancel")));
}

// Gives the name shown for an entry, or an empty text with *exists false when the store does not
// know the device. Channels count from 0 but are shown from 1: channel 0 of a device shown as Gate
// reads Gate_1.
QString CStorePlanPage::EntryText(qint32 devId, qint32 channel, bool* exists)
{
    DeviceRef dev(devId);
    if (exists)
    {
        *exists = static_cast<bool>(dev);
    }
    if (!dev)
    {
        return QString();
    }
    return QStringLiteral("%1_%2").arg(PlanSupport::DeviceDisplayName(*dev.get())).arg(channel + 1);
}

// Shows the entry at the top but appends it to the saved order, which agrees with LoadPlan's
// reversed display. With A, B, C saved, the list shows C, B, A; adding D shows D, C, B, A, and a
// reload gives the same picture.
void CStorePlanPage::MakeEntry(qint32 devId, qint32 channel, qint32 type)
{
    ShowEntry(devId, channel, 0);
    AddEntry(CameraEntry{devId, channel, type});
}

void CStorePlanPage::AddEntry(const CameraEntry& entry)
{
    m_cameras.append(entry);
    // A missing key starts at 0. The count can pass 1, because a loaded plan may name the same
    // channel twice and loading does not filter that.
    ++m_channelCount[{entry.devId, entry.channel}];
}

void CStorePlanPage::ShowEntry(qint32 devId, qint32 channel, int row)
{
    // Created without a parent, so that insertItem below decides the row; from then on the list
    // owns the item.
    auto* item = new QListWidgetItem();
    auto* entry = new CCameraItem(item, CameraList);
    connect(entry, qOverload<QListWidgetItem*>(&CCameraItem::removeItem), this,
            &CStorePlanPage::slot_deleteChannel);
    entry->SetName(EntryText(devId, channel));
    item->setSizeHint(QSize(153, 28));
    // The device and channel travel with the item, so deleting and renaming can identify the entry
    // without parsing its text.
    item->setData(kDevIdRole, devId);
    item->setData(kChannelRole, channel);
    CameraList->insertItem(row, item);
    // Must follow insertItem: the list can attach a widget only to an item it already holds.
    CameraList->setItemWidget(item, entry);
    // One device can have several entries under its key, one for each of its listed channels, so
    // lookups must walk the equal keys.
    m_entryIndex.insert(devId, entry);
}

bool CStorePlanPage::HasChannel(qint32 devId, qint32 channel) const
{
    return m_channelCount.contains({devId, channel});
}

void CStorePlanPage::slot_DbClickDeviceTree(const QModelIndex& index)
{
    // Selects the double-clicked node itself, so that the add below does not depend on an earlier
    // click having set the selection.
    slot_ClickDeviceTree(index);
    on_addCamera_clicked();
}

void CStorePlanPage::slot_ClickDeviceTree(const QModelIndex& index)
{
    const Tree_Item_Node* node = NodeOf(index);
    if (node)
    {
        // A copy is kept, not the pointer, because the node belongs to the device model and may go
        // while the selection remains.
        m_selectedNode = *node;
    }
    else
    {
        m_selectedNode.reset();
    }
}

void CStorePlanPage::on_addCamera_clicked()
{
    if (!m_selectedNode || m_selectedNode->Type == NODE_GROUP)
    {
        return;
    }
    const Tree_Item_Node node = *m_selectedNode;
    DeviceRef dev(node.ID);
    if (!dev)
    {
        return;
    }
    // Other device types need one of their channel nodes to be chosen, as a device node alone
    // would not say which channel is meant.
    const bool camera =
        node.Type == NODE_DEVICE && (dev->DevType == kDevTypeIpc || dev->DevType == kDevTypeVarda7);
    if (node.Type != NODE_CHANNEL && !camera)
    {
        return;
    }
    const qint32 channel = node.Type == NODE_DEVICE ? 0 : node.Channel;
    if (HasChannel(node.ID, channel))
    {
        UiSeams::Ask(QStringLiteral("Tip.This channel has been added!"), QStringLiteral("Prompt"), true);
        return;
    }
    MakeEntry(node.ID, channel, kVideoChannel);
}

// Removes the entry from the page's own records only; it does not take the item out of the list
// widget. The item must still be alive, since its data identify the entry.
void CStorePlanPage::slot_deleteChannel(QListWidgetItem* item)
{
    if (!item)
    {
        return;
    }
    const qint32 devId = item->data(kDevIdRole).toInt();
    const qint32 channel = item->data(kChannelRole).toInt();
    const auto counted = m_channelCount.find({devId, channel});
    // The key is erased at zero because HasChannel tests only for its presence. For a channel
    // listed twice, the first deletion lowers the count from 2 to 1 and the channel still counts
    // as added.
    if (counted != m_channelCount.end() && --counted.value() == 0)
    {
        m_channelCount.erase(counted);
    }
    // The saved order is the list's: the removal moves every later entry whatever finds this one.
    const auto entry = std::find_if(m_cameras.begin(), m_cameras.end(),
                                    [devId, channel](const CameraEntry& e)
                                    { return e.devId == devId && e.channel == channel; });
    if (entry != m_cameras.end())
    {
        m_cameras.erase(entry);
    }
    // Several entries can share the device, so the one bound to this very item is looked for. The
    // loop must stop after the erase, which invalidates the iterator.
    for (auto it = m_entryIndex.find(devId); it != m_entryIndex.end() && it.key() == devId; ++it)
    {
        if (it.value()->ListItem() == item)
        {
            m_entryIndex.erase(it);
            break;
        }
    }
}

void CStorePlanPage::slot_UpdateDevice(long devId)
{
    for (CCameraItem* entry : m_entryIndex.values(static_cast<qint32>(devId)))
    {
        QListWidgetItem* item = entry->ListItem();
        bool exists = false;
        const QString text =
            EntryText(static_cast<qint32>(devId), item ? item->data(kChannelRole).toInt() : 0, &exists);
        // When the device has left the store, the entry keeps its last name instead of turning
        // blank.
        if (exists && item)
        {
            entry->SetName(text);
        }
    }
}

// Drops the edits by reading the managers again, not the files, so the page returns to what the
// managers hold in memory.
void CStorePlanPage::slot_CancelStoragePlan()
{
    LoadPlan();
}

void CStorePlanPage::LoadPlan()
{
    // The index points to entry widgets that go with the list's items, so it is emptied together
    // with the list.
    CameraList->clear();
    m_entryIndex.clear();
    m_channelCount.clear();
    m_cameras.clear();

    CDataCenter* data = CDataCenter::GetInstance();
    CXmlBackUpManager* backup = data->GetBackupManager();
    m_loadedPacketTime = backup->GetPacketTime();
    // Integer division maps 15, 30, 45 and 60 to 0, 1, 2 and 3. Values between them land on a
    // neighbour: 20 / 16 is 1 and shows 30. From 64 on the index is out of range and nothing is
    // selected.
    const int index = m_loadedPacketTime / 16;
    m_cmbPlanPackettime->setCurrentIndex(index >= 0 && index < m_cmbPlanPackettime->count() ? index : -1);
    // Remembered so that saving can tell a time the user chose from one that was only rounded for
    // display.
    m_loadedPacketIndex = m_cmbPlanPackettime->currentIndex();
    m_EditAlarmPacketTime->setText(QString::number(backup->GetLinkPacketTime()));
    m_ckbOverWrite->setChecked(backup->GetCover());
    // A channel of a device the store does not know is not shown: it goes with its deleted device,
    // and stays while the device tree was not read, which would take every device's channels.
    m_unshownChannels.clear();
    const bool devicesWhole = data->DevicesReadWhole();
    for (CXmlBackupChannel* c = backup->FirstChannel(); c; c = backup->NextChannel())
    {
        // Keeps the channel as it was read, so that saving can put it back unchanged, whatever its
        // type.
        const CameraEntry entry{c->m_devId, c->m_channelNo, c->m_channelType, c->m_asRead};
        if (DeviceRef(c->m_devId))
        {
            AddEntry(entry);
        }
        else if (!devicesWhole)
        {
            m_unshownChannels.append(entry);
        }
    }
    for (auto it = m_cameras.crbegin(); it != m_cameras.crend(); ++it)
    {
        ShowEntry(it->devId, it->channel, CameraList->count());
        PlanSupport::HandOverLayoutRequests(CameraList->count());
    }

    Week_Schedule* week = m_weekTable->WeekData(true);
    CXmlBackupPeriodTimeManager* periods = data->GetBackupPeriodManager();
    for (int d = 0; d < kWeekDays; ++d)
    {
        // For each day this remembers the sections as first shown, the stored period behind each
        // section, and the periods not shown. StoreWeek needs all three to rewrite only what was
        // edited.
        LoadedDay& loaded = m_loadedDays[d];
        loaded = LoadedDay();
        CXmlBackupWeek* stored = periods->GetWeek(d);
        if (!stored)
        {
            continue;
        }
        int filled = 0;
        for (CXmlBackupPeriod* p = stored->FirstPeriod(); p; p = stored->NextPeriod())
        {
            // Two kinds of period are not shown: those without length, and those beyond the
            // sections a day has room for. Only the second kind is noted as left out, but both are
            // kept for saving.
            if (p->m_startTime == p->m_endTime || filled == kDaySections)
            {
                if (p->m_startTime != p->m_endTime)
                {
                    LeftOutEntries::Note(
                        periods->FilePath(),
                        QStringLiteral("Period StartTime=%1 EndTime=%2 of Week WeekNo=%3 - a "
                                       "day shows %4 periods")
                            .arg(p->m_startTime)
                            .arg(p->m_endTime)
                            .arg(d)
                            .arg(kDaySections));
                }
                loaded.unshown.append(*p);
                continue;
            }
            // The period and its section share the index, which is how StoreWeek finds the
            // original of a section that was not changed.
            loaded.shown[filled] = *p;
            Time_Section& s = week->day[d][filled++];
            // The file counts seconds from midnight: 30600 becomes 8 hours, 30 minutes and 0
            // seconds.
            SplitDaySeconds(p->m_startTime, s.beginHour, s.beginMinute, s.beginSecond);
            SplitDaySeconds(p->m_endTime, s.endHour, s.endMinute, s.endSecond);
        }
        // The snapshot is taken from the table's own data once the day is filled, so a later
        // comparison finds just the user's changes.
        std::copy(std::begin(week->day[d]), std::end(week->day[d]), std::begin(loaded.sections));
    }
    // The sections were written straight into the table's data, so the table has to be brought up
    // to date after the last day.
    m_weekTable->SetPaintRect();
}

namespace
{
// Compares only the begin and end in seconds; whatever else a section holds does not make it count
// as edited.
bool SameTimes(const Time_Section& a, const Time_Section& b)
{
    return a.BeginSeconds() == b.BeginSeconds() && a.EndSeconds() == b.EndSeconds();
}
} // namespace

void CStorePlanPage::StoreWeek()
{
    CXmlBackupPeriodTimeManager* periods = CDataCenter::GetInstance()->GetBackupPeriodManager();
    // The weeks are taken out of the manager, so each one must be appended again below or it would
    // be missing from the saved plan.
    QList<CXmlBackupWeek*> stored = periods->TakeWeeks();
    const Week_Schedule* week = m_weekTable->WeekData(false);
    // Every week day in order; then the days the table does not edit, as they were.
    for (int d = 0; d < kWeekDays; ++d)
    {
        const LoadedDay& loaded = m_loadedDays[d];
        // Takes the first stored week with this number. A further one with the same number stays
        // in the list and is appended after the loop.
        const auto first = std::find_if(stored.begin(), stored.end(),
                                        [d](const CXmlBackupWeek* w) { return w->GetWeekNo() == d; });
        CXmlBackupWeek* day = nullptr;
        if (first != stored.end())
        {
            day = *first;
            stored.erase(first);
        }
        const bool asLoaded = std::equal(std::begin(week->day[d]), std::end(week->day[d]),
                                         std::begin(loaded.sections), SameTimes);
        // An untouched day goes back whole, with its periods as they were. A day the store lacked
        // is created below even when nothing was edited.
        if (day && asLoaded)
        {
            periods->AppendWeek(day);
            continue;
        }
        if (day)
        {
            // The periods can be cleared here because the loaded day holds copies of them, not
            // pointers into this week.
            day->ClearPeriods();
        }
        else
        {
            day = new CXmlBackupWeek(d);
        }
        for (int s = 0; s < kDaySections; ++s)
        {
            const Time_Section& sect = week->day[d][s];
            // Gaps are not stored. If sections 0 and 2 are filled, two periods are written, and
            // the next load shows them in sections 0 and 1.
            if (sect.IsEmpty())
            {
                continue;
            }
            // An unchanged section gets its original period back, with its other values; an edited
            // one gets a new period. Extending 13:00-17:00 to 13:00-18:00 thus adds a period from
            // 46800 to 64800.
            if (loaded.shown[s] && SameTimes(sect, loaded.sections[s]))
            {
                day->AppendPeriod(*loaded.shown[s]);
            }
            else
            {
                day->AddPeriod(s, kPeriodStatus, sect.BeginSeconds(), sect.EndSeconds());
            }
        }
        // The periods the table never showed stay, as they were.
        for (const CXmlBackupPeriod& p : loaded.unshown)
        {
            day->AppendPeriod(p);
        }
        periods->AppendWeek(day);
    }
    for (CXmlBackupWeek* other : stored)
    {
        periods->AppendWeek(other);
    }
}

// Stores the channels first and the week second, and returns true only when both files were
// written. If the first write fails, the stored week is not touched and no restart is offered; the
// page keeps its edits, so saving can be tried again.
bool CStorePlanPage::slot_SaveStoragePlan()
{
    CDataCenter* data = CDataCenter::GetInstance();
    CXmlBackUpManager* backup = data->GetBackupManager();
    // The stored packet time, which the box may show rounded, until another is chosen.
    backup->SetPacketTime(m_cmbPlanPackettime->currentIndex() >= 0 &&
                                  m_cmbPlanPackettime->currentIndex() != m_loadedPacketIndex
                              ? m_cmbPlanPackettime->currentText().toInt()
                              : m_loadedPacketTime);
    backup->SetLinkPacketTime(m_EditAlarmPacketTime->text().toInt());
    backup->SetCover(m_ckbOverWrite->isChecked());
    // The channel list is rebuilt from nothing, so whatever the loop below does not add is gone
    // from the plan.
    backup->ClearChannels();
    // The shown cameras come first in their saved order. The channels of devices not found while
    // the device tree was incomplete follow, and so stay in the file.
    for (const CameraEntry& entry : m_cameras + m_unshownChannels)
    {
        // A channel of the file, of any type, goes back as it was read.
        if (!entry.asRead.isEmpty())
        {
            // No name is passed, since the entry already carries its form as read from the file.
            backup->AddChannel(entry.devId, entry.channel, nullptr, entry.type)->m_asRead = entry.asRead;
        }
        else if (entry.type == kVideoChannel)
        {
            // A camera added on the page has no stored form and gets a name built from the channel
            // counted from 0: the entry shown with the ending _1 is stored as Channel0.
            backup->AddChannel(entry.devId, entry.channel,
                               QStringLiteral("Channel%1").arg(entry.channel).toUtf8().constData(),
                               kVideoChannel);
        }
        else if (entry.type == kPort)
        {
            backup->AddChannel(entry.devId, entry.channel,
                               QStringLiteral("Port%1").arg(entry.channel).toUtf8().constData(), kPort);
        }
    }
    if (backup->Save() != 0)
    {
        UnwrittenNotice::Warn(QStringLiteral("Tip.Save backup configure failed!"), QStringLiteral("Prompt"),
                              backup->FilePath(), UnwrittenNotice::Change::Kept);
        return false;
    }

    CXmlBackupPeriodTimeManager* periods = data->GetBackupPeriodManager();
    StoreWeek();
    if (periods->Save() != 0)
    {
        UnwrittenNotice::Warn(QStringLiteral("Tip.Save backup configure failed!"), QStringLiteral("Prompt"),
                              periods->FilePath(), UnwrittenNotice::Change::Kept);
        return false;
    }

    // An answer of 1 means the user agreed to the restart. Any other answer leaves the running
    // backup alone, yet the plan is saved, the edit is logged and the result is still true.
    if (UiSeams::Ask(QStringLiteral("Tip.Restart the backup progress to use the configure?"),
                     QStringLiteral("Prompt"), false) == 1)
    {
        emit sig_SendBackUpProgressInfo(CClient::CmdRestart);
    }
    PlanSupport::PostOperatorLog(Tr(QStringLiteral("Tip.Edit backup configure!")));
    return true;
}
