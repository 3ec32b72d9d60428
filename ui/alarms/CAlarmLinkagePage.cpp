#include "ui/alarms/CAlarmLinkagePage.h"

#include "app/CAppContext.h"
#include "core/CInitLanguage.h"
#include "data/CAlarmLinkRecord.h"
#include "data/CAlarmLinkSource.h"
#include "data/CDataCenter.h"
#include "ui/alarms/AlarmCommon.h"
#include "ui/alarms/CAlarmSourceList.h"
#include "ui/liveview/CMyDeviceListModel.h"
#include "ui/mainwindow/CMainWidget.h"
#include "ui/mainwindow/UiSeams.h"
#include "widgets/CPictureButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeView>
#include <QVBoxLayout>

namespace
{
QString PresetText(int preset)
{
    return preset == 0 ? AlarmCommon::NoLinkText() : QString::number(preset);
}

} // namespace

CAlarmLinkagePage::CAlarmLinkagePage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CAlarmLinkagePage"));
    BuildForm();
    InitTexts();
    ApplySkin();
    m_treeDevice->setModel(CMyDeviceListModel::GetInstance());
    // Typing is held to what the add check can accept; edits of a row take any positive number.
    m_editStayTime->setValidator(new QIntValidator(1, kMaxStay, m_editStayTime));
    m_editStayTime->setText(QStringLiteral("20"));
    InitCombos();
    m_hasNode = false;

    connect(m_cmbAlarmType, &QComboBox::currentIndexChanged, this, &CAlarmLinkagePage::slot_AlarmTypeChanged);
    connect(m_cmbAlarmType, &QComboBox::currentIndexChanged, this,
            &CAlarmLinkagePage::slot_selectAlarmTypeChanged);
    // Only a press picks the edited row: dragging the mouse over other rows does not.
    connect(m_tableAlarm, &QTableWidget::cellPressed, this, &CAlarmLinkagePage::slot_CellClicked);
    connect(m_treeDevice, &QTreeView::doubleClicked, this, &CAlarmLinkagePage::slot_DbClickDeviceTree);
    connect(m_treeDevice, &QTreeView::clicked, this, &CAlarmLinkagePage::slot_ClickDeviceTree);
    connect(m_ckLinkSave, &QCheckBox::stateChanged, this, &CAlarmLinkagePage::slot_stateChanged);
    connect(m_btnSave, &CPictureButton::clicked, this, &CAlarmLinkagePage::slot_btnSave);
    connect(m_btnCancel, &CPictureButton::clicked, this, &CAlarmLinkagePage::slot_btnCancel);
    connect(m_cmbWndNo, &QComboBox::activated, this, &CAlarmLinkagePage::slot_wndnoChanged);
    connect(m_editStayTime, &QLineEdit::textEdited, this, &CAlarmLinkagePage::slot_stayTimeChanged);
    connect(m_spPreset, &QComboBox::activated, this, &CAlarmLinkagePage::slot_presetChanged);
    connect(m_cmbDecoder, &QComboBox::currentIndexChanged, this, &CAlarmLinkagePage::slot_decoderChanged);
    connect(m_cmbDecoder, &QComboBox::activated, this, &CAlarmLinkagePage::slot_decoderActived);
    connect(m_cmbDecoderChannel, &QComboBox::activated, this, &CAlarmLinkagePage::slot_decoderChannelChanged);
    if (g_pMainWidget)
    {
        connect(this, &CAlarmLinkagePage::sig_sendBackProgressInfo, g_pMainWidget,
                &CMainWidget::slot_SendBackUpProgress);
    }
    hide();
}

CAlarmLinkagePage::~CAlarmLinkagePage()
{
    // The table's model reports its rows going while the page's widgets are destroyed, after the
    // page itself is gone.
    m_tableAlarm->model()->disconnect(this);
}

CAlarmLinkSource* CAlarmLinkagePage::SavedSource() const
{
    return CAlarmSourceList::SourceOf(m_savedRow.data());
}

void CAlarmLinkagePage::slot_ShowCurrentAlarmLinkInfo(int kind, CMyListItem* row)
{
    show();
    m_working.reset();
    m_record = nullptr;
    m_mode = kind;
    {
        const QSignalBlocker block(m_cmbAlarmType);
        m_cmbAlarmType->clear();
    }
    m_savedRow = row;
    CAlarmLinkSource* saved = SavedSource();
    if (!saved)
    {
        m_mode = 0;
        return;
    }
    m_working.reset(saved->Clone());
    {
        const QSignalBlocker block(m_cmbAlarmType);
        if (saved->GetChannelType() == 1)
        {
            m_cmbAlarmType->addItem(Tr(QStringLiteral("Alarm.AlarmSensor")), 0);
        }
        else
        {
            m_cmbAlarmType->addItem(Tr(QStringLiteral("Alarm.Motion")), 1);
            m_cmbAlarmType->addItem(Tr(QStringLiteral("Alarm.Shelter")), 2);
            m_cmbAlarmType->addItem(Tr(QStringLiteral("Alarm.Lost")), 3);
        }
        m_cmbAlarmType->setCurrentIndex(0);
    }
    if (kind == 0)
    {
        m_record = nullptr;
        m_mode = 1;
        m_tableAlarm->setRowCount(0);
    }
    slot_selectAlarmTypeChanged(m_cmbAlarmType->currentIndex());
    slot_AlarmTypeChanged(m_cmbAlarmType->currentIndex());
}

void CAlarmLinkagePage::slot_ShowAlarmPage(bool show)
{
    setVisible(show);
    if (!show)
    {
        // The list has let go of the source shown here.
        m_savedRow = nullptr;
        m_working.reset();
        m_record = nullptr;
        m_mode = 0;
        m_currentRow = -1;
        m_tableAlarm->setRowCount(0);
    }
}

void CAlarmLinkagePage::slot_selectAlarmTypeChanged(int index)
{
    m_groupBoxLinkSave->setVisible(index == 0);
}

void CAlarmLinkagePage::slot_AlarmTypeChanged(int index)
{
    if (!m_working || m_mode == 0)
    {
        return;
    }
    m_tableAlarm->setRowCount(0);
    m_currentRow = -1;
    m_record = index >= 0 ? m_working->GetRecord(qint16(m_cmbAlarmType->itemData(index).toInt())) : nullptr;
    if (!m_record)
    {
        m_btnEmap->setChecked(false);
        m_btnAlarmCap->setChecked(false);
        m_btnSound->setChecked(false);
        m_ckLinkSave->setChecked(false);
        m_cmbTimeAfter->setCurrentIndex(m_cmbTimeAfter->findText(QStringLiteral("20")));
        return;
    }
    for (const CAlarmLinkItem& item : m_record->Items())
    {
        DeviceFields dev;
        if (AlarmCommon::CopyDevice(item.DevID, dev))
        {
            AddRow(item);
        }
    }
    m_btnEmap->setChecked(m_record->m_emap != 0);
    m_btnAlarmCap->setChecked(m_record->m_capture != 0);
    m_btnSound->setChecked(m_record->m_sound != 0);
    m_ckLinkSave->setChecked(m_record->m_record != 0);
    m_cmbTimeAfter->setCurrentIndex(m_cmbTimeAfter->findText(QString::number(m_record->m_timeAfter)));
}

void CAlarmLinkagePage::ReloadCurrentType()
{
    slot_AlarmTypeChanged(m_cmbAlarmType->currentIndex());
}

QString CAlarmLinkagePage::DecoderText(const CAlarmLinkItem& item)
{
    QString label;
    if (item.Decoder == 0 || !AlarmCommon::DeviceLabel(item.Decoder, label))
    {
        return AlarmCommon::NoLinkText();
    }
    return QStringLiteral("%1:%2").arg(label).arg(item.DecoderChannel + 1);
}

void CAlarmLinkagePage::AddRow(const CAlarmLinkItem& item)
{
    const int row = m_tableAlarm->rowCount();
    m_tableAlarm->insertRow(row);
    QString label;
    AlarmCommon::DeviceLabel(item.DevID, label);
    QTableWidgetItem* device = AlarmCommon::ReadOnlyCell(label);
    device->setData(kKeyRole, item.DevID);
    m_tableAlarm->setItem(row, 0, device);
    QTableWidgetItem* channel = AlarmCommon::ReadOnlyCell(QString::number(item.Channel + 1));
    channel->setData(kKeyRole, int(item.Channel));
    m_tableAlarm->setItem(row, 1, channel);
    m_tableAlarm->setItem(row, 2, AlarmCommon::ReadOnlyCell(QString::number(item.Window + 1)));
    m_tableAlarm->setItem(row, 3, AlarmCommon::ReadOnlyCell(QString::number(item.StayTime)));
    m_tableAlarm->setItem(row, 4, AlarmCommon::ReadOnlyCell(PresetText(item.Preset)));
    m_tableAlarm->setItem(row, 5, AlarmCommon::ReadOnlyCell(DecoderText(item)));
    auto* remove = new QPushButton(Tr(QStringLiteral("Alarm.Delete")));
    remove->setFlat(true);
    remove->setStyleSheet(QStringLiteral("QPushButton{border:0px;background:transparent;}"));
    connect(remove, &QPushButton::clicked, this, &CAlarmLinkagePage::slot_DelbtnClicked);
    m_tableAlarm->setCellWidget(row, 6, remove);
    FitTableWidth();
}

void CAlarmLinkagePage::slot_ClickDeviceTree(QModelIndex index)
{
    const Tree_Item_Node* node = NodeOf(index);
    m_hasNode = node != nullptr;
    if (node)
    {
        m_node = *node;
    }
}

void CAlarmLinkagePage::slot_DbClickDeviceTree(QModelIndex index)
{
    slot_ClickDeviceTree(index);
    slot_btnAdd();
}

bool CAlarmLinkagePage::CheckStayTime()
{
    const QString text = m_editStayTime->text();
    if (text.isEmpty())
    {
        UiSeams::Warn(QStringLiteral("Tip.Stay time can't be empty!"));
        return false;
    }
    const int value = text.toInt(); // not a number counts as 0
    if (value < kMinStay || value > kMaxStay)
    {
        UiSeams::Warn(QStringLiteral("Tip.The stay time should be between 10 seconds and 12 hours!"));
        return false;
    }
    return true;
}

void CAlarmLinkagePage::slot_btnAdd()
{
    if (m_mode != 1 || !m_working)
    {
        UiSeams::Warn(QStringLiteral("Tip.Please first set the alarm source!"));
        return;
    }
    if (!m_hasNode || m_node.Type == NODE_GROUP)
    {
        return;
    }
    DeviceFields dev;
    if (!AlarmCommon::CopyDevice(m_node.ID, dev))
    {
        return;
    }
    const bool channelNode = m_node.Type == NODE_CHANNEL;
    const bool cameraNode = m_node.Type == NODE_DEVICE && (dev.DevType == 2 || dev.DevType == 3);
    if (!channelNode && !cameraNode)
    {
        return;
    }
    const int channel = channelNode ? m_node.Channel : 0;
    if (!CheckStayTime())
    {
        return;
    }
    if (!m_record)
    {
        if (m_cmbAlarmType->currentIndex() < 0)
        {
            return;
        }
        m_record = m_working->AddRecord(qint16(m_cmbAlarmType->currentData().toInt()));
    }
    if (m_record->HasItem(m_node.ID, qint16(channel)))
    {
        UiSeams::Warn(QStringLiteral("Tip.This policy is exist!"));
        return;
    }
    int window = -1;
    for (int w = 0; w < 9 && window < 0; ++w)
    {
        bool used = false;
        for (const CAlarmLinkItem& item : m_record->Items())
        {
            used = used || item.Window == w;
        }
        if (!used)
        {
            window = w;
        }
    }
    if (window < 0)
    {
        UiSeams::Warn(QStringLiteral("Tip.All windows are exist!"));
        return;
    }
    CAlarmLinkItem item;
    item.DevID = m_node.ID;
    item.Channel = qint16(channel);
    item.Window = qint16(window);
    item.StayTime = m_editStayTime->text().toInt();
    item.Preset = qint16(qMax(0, m_spPreset->currentIndex()));
    item.Decoder = 0;
    item.DecoderChannel = -1;
    m_record->AddItem(item);
    AddRow(item);
}

bool CAlarmLinkagePage::RowItem(CAlarmLinkItem& item) const
{
    if (!m_record || m_currentRow < 0 || m_currentRow >= m_tableAlarm->rowCount())
    {
        return false;
    }
    const QTableWidgetItem* device = m_tableAlarm->item(m_currentRow, 0);
    const QTableWidgetItem* channel = m_tableAlarm->item(m_currentRow, 1);
    if (!device || !channel)
    {
        return false;
    }
    return m_record->GetItem(device->data(kKeyRole).toInt(), qint16(channel->data(kKeyRole).toInt()), item) ==
           0;
}

void CAlarmLinkagePage::StoreRowItem(const CAlarmLinkItem& item)
{
    m_record->UpdateItem(item);
}

void CAlarmLinkagePage::slot_CellClicked(int row, int)
{
    m_currentRow = row;
    const auto text = [this, row](int column)
    {
        const QTableWidgetItem* cell = m_tableAlarm->item(row, column);
        return cell ? cell->text() : QString();
    };
    m_cmbWndNo->setCurrentIndex(text(2).toInt());
    m_editStayTime->setText(text(3));
    m_spPreset->setCurrentIndex(qMax(0, m_spPreset->findText(text(4))));
    // The decoder is the one the row's record names: the box and the cell show names, which two
    // decoders may share where their records cut them, and a name may hold a colon.
    CAlarmLinkItem item;
    const int decoder = RowItem(item) && item.Decoder != 0 ? m_cmbDecoder->findData(item.Decoder) : -1;
    m_cmbDecoder->setCurrentIndex(qMax(0, decoder));
    m_cmbDecoderChannel->setCurrentIndex(decoder > 0 ? item.DecoderChannel + 1 : 0);
}

void CAlarmLinkagePage::slot_wndnoChanged(int index)
{
    CAlarmLinkItem item;
    if (index <= 0 || !RowItem(item))
    {
        return;
    }
    if (m_record->IsUsedByOther(item.DevID, item.Channel, qint16(index - 1)))
    {
        UiSeams::Warn(QStringLiteral("Tip.Current window exits!"));
        return;
    }
    item.Window = qint16(index - 1);
    StoreRowItem(item);
    m_tableAlarm->item(m_currentRow, 2)->setText(QString::number(index));
}

void CAlarmLinkagePage::slot_stayTimeChanged(QString text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    CAlarmLinkItem item;
    if (!ok || value <= 0 || !RowItem(item))
    {
        return;
    }
    item.StayTime = value;
    StoreRowItem(item);
    m_tableAlarm->item(m_currentRow, 3)->setText(text);
}

void CAlarmLinkagePage::slot_presetChanged(int index)
{
    CAlarmLinkItem item;
    if (index < 0 || !RowItem(item))
    {
        return;
    }
    item.Preset = qint16(index);
    StoreRowItem(item);
    m_tableAlarm->item(m_currentRow, 4)->setText(PresetText(index));
}

void CAlarmLinkagePage::slot_decoderChanged(int index)
{
    m_cmbDecoderChannel->clear();
    if (index < 0)
    {
        return;
    }
    m_cmbDecoderChannel->addItem(AlarmCommon::NoLinkText());
    DeviceFields dev;
    if (!AlarmCommon::CopyDevice(m_cmbDecoder->itemData(index).toInt(), dev))
    {
        return;
    }
    for (int i = 0; i < dev.TotalChannel; ++i)
    {
        m_cmbDecoderChannel->addItem(
            QStringLiteral("%1%2").arg(Tr(QStringLiteral("Alarm.Channel"))).arg(i + 1));
    }
}

void CAlarmLinkagePage::slot_decoderActived(int)
{
    CAlarmLinkItem item;
    if (!RowItem(item))
    {
        return;
    }
    item.Decoder = 0;
    item.DecoderChannel = -1;
    StoreRowItem(item);
    m_tableAlarm->item(m_currentRow, 5)->setText(AlarmCommon::NoLinkText());
}

void CAlarmLinkagePage::slot_decoderChannelChanged(int index)
{
    CAlarmLinkItem item;
    if (!RowItem(item))
    {
        return;
    }
    const int decoder = m_cmbDecoder->currentData().toInt();
    QString label;
    if (index <= 0 || decoder == 0 || !AlarmCommon::DeviceLabel(decoder, label))
    {
        item.Decoder = 0;
        item.DecoderChannel = -1;
        StoreRowItem(item);
        m_tableAlarm->item(m_currentRow, 5)->setText(AlarmCommon::NoLinkText());
        return;
    }
    if (m_record->FindItemByTarget(item.DevID, item.Channel, decoder, qint16(index - 1)))
    {
        UiSeams::Warn(QStringLiteral("Tip.The decorder channel is used!"));
        return;
    }
    item.Decoder = decoder;
    item.DecoderChannel = qint16(index - 1);
    StoreRowItem(item);
    m_tableAlarm->item(m_currentRow, 5)->setText(QStringLiteral("%1:%2").arg(label).arg(index));
}

void CAlarmLinkagePage::slot_updateDecoder()
{
    m_cmbDecoder->clear();
    m_cmbDecoder->addItem(AlarmCommon::NoLinkText(), 0);
    for (qint32 id : CDataCenter::GetInstance()->TvWallDecoders())
    {
        QString label;
        if (AlarmCommon::DeviceLabel(id, label))
        {
            m_cmbDecoder->addItem(label, id);
        }
    }
}

void CAlarmLinkagePage::slot_DelbtnClicked()
{
    auto* button = qobject_cast<QWidget*>(sender());
    if (!button)
    {
        return;
    }
    const QModelIndex index = m_tableAlarm->indexAt(button->mapTo(m_tableAlarm->viewport(), QPoint(0, 0)));
    if (!index.isValid())
    {
        return;
    }
    const int row = index.row();
    if (m_record)
    {
        const int device = m_tableAlarm->item(row, 0)->data(kKeyRole).toInt();
        const int channel = m_tableAlarm->item(row, 1)->text().toInt() - 1;
        m_record->RemoveItem(device, qint16(channel));
        m_tableAlarm->removeRow(row);
        m_currentRow = -1;
    }
    m_tableAlarm->setCurrentCell(-1, -1);
}

void CAlarmLinkagePage::slot_stateChanged()
{
}

bool CAlarmLinkagePage::TimeBeforeValue(int& seconds) const
{
    if (m_cmbTimeBefore->currentIndex() < 0)
    {
        return false;
    }
    seconds = m_cmbTimeBefore->currentText().toInt();
    return true;
}

bool CAlarmLinkagePage::TimeAfterValue(int& seconds) const
{
    if (m_cmbTimeAfter->currentIndex() < 0)
    {
        return false;
    }
    seconds = m_cmbTimeAfter->currentText().toInt();
    return true;
}

void CAlarmLinkagePage::slot_btnSave()
{
    if (!m_working)
    {
        return;
    }
    if (!m_record)
    {
        if (m_cmbAlarmType->currentIndex() < 0)
        {
            UiSeams::Warn(QStringLiteral("Tip.Please select one alarm type!"));
            return;
        }
        m_record = m_working->AddRecord(qint16(m_cmbAlarmType->currentData().toInt()));
    }
    if (m_tableAlarm->rowCount() == 0)
    {
        UiSeams::Warn(QStringLiteral("Tip.Please add at least one linkage object!"));
        return;
    }
    // A record that records already keeps the times the page cannot show: the time before the
    // alarm (its box is hidden) and a time after it that none of the box's entries shows, unless
    // the operator chooses one.
    const bool recorded = m_record->m_record != 0;
    const bool recording = m_ckLinkSave->isChecked();
    if (recording)
    {
        int before = m_record->m_timeBefore;
        int after = m_record->m_timeAfter;
        if ((!recorded && !TimeBeforeValue(before)) || (!TimeAfterValue(after) && !recorded))
        {
            UiSeams::Warn(QStringLiteral("Tip.Please select the true alarm link record save time!"));
            return;
        }
        m_record->m_timeAfter = qint16(after);
        m_record->m_timeBefore = qint16(before);
    }
    m_record->m_capture = m_btnAlarmCap->isChecked() ? 1 : 0;
    m_record->m_emap = m_btnEmap->isChecked() ? 1 : 0;
    m_record->m_sound = m_btnSound->isChecked() ? 1 : 0;
    m_record->m_record = recording ? 1 : 0;
    if (CAppContext::GetInstance()->m_backupState.load() != 0 &&
        UiSeams::Ask(AlarmCommon::RestartBackupQuestionKey(), QStringLiteral("System.Prompt"), false) == 1)
    {
        emit sig_sendBackProgressInfo(4);
    }
    if (CAlarmLinkSource* saved = SavedSource())
    {
        saved->CopyFrom(m_working.get());
        emit sig_saveAlarmSource();
    }
}

void CAlarmLinkagePage::slot_btnCancel()
{
    CAlarmLinkSource* saved = SavedSource();
    if (!m_working || !saved)
    {
        return;
    }
    m_working->CopyFrom(saved);
    ReloadCurrentType();
}
