/*
 * Shows alarm-linkage sources as list rows and keeps them in step with a private copy of the
 * store's linkage. A row carries the address of its CAlarmLinkSource as its user value, so it is
 * usable only while that source lives. LoadSources fills the copy and the rows, newItem and
 * slot_setAlarmSource put a new source into both the copy and the store's memory, and removals
 * pass through slot_removeItem. SaveToStore puts the whole copy back into the store and has it
 * written, under the linkage lock.
 */
#include "ui/alarms/CAlarmSourceList.h"

#include "app/CAppContext.h"
#include "core/CInitLanguage.h"
#include "data/CAlarmLinkManager.h"
#include "data/CDataCenter.h"
#include "ui/alarms/AlarmCommon.h"
#include "ui/alarms/CAddAlarmSourceDlg.h"
#include "ui/liveview/CDeviceComboModel.h"
#include "ui/mainwindow/CMainWidget.h"
#include "ui/mainwindow/UiSeams.h"
#include "ui/mainwindow/UnwrittenNotice.h"
#include "widgets/CMyListItem.h"

#include <QDialog>

namespace
{
const QString kFinishAddKey = QStringLiteral("Tip.Please first complete the last add item!");
} // namespace

CAlarmSourceList::CAlarmSourceList(QWidget* parent)
    : CListManageBase(parent), m_links(std::make_unique<CAlarmLinkManager>())
{
    connect(this, qOverload<CMyListItem*>(&CMyCtrlList::currentItemChanged), this,
            &CAlarmSourceList::slot_currentitemChanged);
    if (g_pMainWidget)
    {
        connect(this, &CAlarmSourceList::sig_sendBackProgressInfo, g_pMainWidget,
                &CMainWidget::slot_SendBackUpProgress);
    }
}

// Defined here, where CAlarmLinkManager is complete: the header only forward-declares it, and the
// unique_ptr could not delete it there.
CAlarmSourceList::~CAlarmSourceList() = default;

// Channels count from 0 inside and from 1 on screen: channel 0 of type 0 reads as the label, a
// colon, the channel text and 1. A channel type other than 0 gets the alarm-channel text.
QString CAlarmSourceList::RowText(const DeviceFields& dev, int channel, int channelType)
{
    const QString kind =
        channelType == 0 ? Tr(QStringLiteral("Alarm.Channel")) : Tr(QStringLiteral("Alarm.Alarm Channel"));
    return QStringLiteral("%1:%2%3").arg(AlarmCommon::DeviceLabel(dev), kind).arg(channel + 1);
}

// A null row or a user value of 0 gives nullptr. The pointer is borrowed: it dangles once m_links
// drops the source.
CAlarmLinkSource* CAlarmSourceList::SourceOf(const CMyListItem* row)
{
    return row ? reinterpret_cast<CAlarmLinkSource*>(static_cast<quintptr>(row->userValue())) : nullptr;
}

void CAlarmSourceList::LoadSources()
{
    m_adding = false;
    CDataCenter* store = CDataCenter::GetInstance();
    // The lock covers the copying alone; the loop below works on this list's own sources.
    store->LockAlarmLink();
    m_links->CopyFrom(store->AlarmLinkManager());
    store->UnlockAlarmLink();
    // A source of a device the store does not know goes with its deleted device, and stays
    // without a row while the device tree was not read, which would take every source. The source
    // just returned may be removed: the cursor moves on by key.
    const bool devicesWhole = store->DevicesReadWhole();
    for (CAlarmLinkSource* source = m_links->FirstSource(); source; source = m_links->NextSource())
    {
        DeviceFields dev;
        if (!AlarmCommon::CopyDevice(source->GetDevice(), dev))
        {
            if (devicesWhole)
            {
                m_links->RemoveSource(source->GetDevice(), source->GetChannel(), source->GetChannelType());
            }
            continue;
        }
        CMyListItem* row = createItem(RowText(dev, source->GetChannel(), source->GetChannelType()));
        row->setUserValue(qint64(reinterpret_cast<quintptr>(source)));
    }
}

void CAlarmSourceList::slot_refreshAllAlarmList()
{
    // The rows' sources go with the old copy: the page must not keep the one it shows.
    if (m_shownRow)
    {
        emit sig_ShowAlarmPage(false);
    }
    m_shownRow = nullptr;
    clear();
    LoadSources();
}

void CAlarmSourceList::slot_currentitemChanged(CMyListItem* row)
{
    // slot_removeItem sets the value of a row to 0 before the row goes, so a change reported for
    // it meanwhile ends here.
    if (!SourceOf(row))
    {
        return;
    }
    if (!m_adding)
    {
        m_shownRow = row;
        emit sig_ShowCurrentAlarmLinkInfo(1, row);
        return;
    }
    // While an add is open the selection goes back to the row being added.
    setCurrentItem(m_shownRow, false);
    UiSeams::Warn(kFinishAddKey);
}

void CAlarmSourceList::newItem()
{
    if (m_adding)
    {
        UiSeams::Warn(kFinishAddKey);
        return;
    }
    if (!m_devices)
    {
        m_devices = AlarmCommon::NewDeviceList(this);
        m_devices->FollowMainWindow();
    }
    CAddAlarmSourceDlg dialog(this, m_devices);
    if (UiSeams::Exec(&dialog) != QDialog::Accepted)
    {
        return;
    }
    // The device may have left the store while the dialog was open; no row is made then.
    DeviceFields dev;
    if (!AlarmCommon::CopyDevice(dialog.DeviceId(), dev))
    {
        return;
    }
    CListManageBase::newItem();
    CMyListItem* row = currentItem();
    if (!row)
    {
        return;
    }
    auto* source =
        new CAlarmLinkSource(dialog.DeviceId(), qint16(dialog.Channel()), qint16(dialog.ChannelType()));
    // Must come before slot_setAlarmSource, which finds the source through the current row and
    // hands it to m_links.
    row->setUserValue(qint64(reinterpret_cast<quintptr>(source)));
    m_shownRow = row;
    m_adding = true;
    slot_setAlarmSource(RowText(dev, dialog.Channel(), dialog.ChannelType()));
    emit sig_ShowCurrentAlarmLinkInfo(0, row);
}

void CAlarmSourceList::slot_setAlarmSource(QString text)
{
    CMyListItem* row = currentItem();
    CAlarmLinkSource* source = SourceOf(row);
    if (!source)
    {
        return;
    }
    row->setText(text);
    m_links->SetSource(source);
    // In memory at once, so that a second add of the same source is refused; written on save.
    CDataCenter* store = CDataCenter::GetInstance();
    store->LockAlarmLink();
    // The store gets a clone, so that the two managers do not hold the same object.
    store->AlarmLinkManager()->SetSource(source->Clone());
    store->UnlockAlarmLink();
    m_adding = false;
}

// While an add is open only the last row, the new one, may go, and its removal ends the add. The
// source is dropped before the base class removes the row that points to it.
void CAlarmSourceList::removeItem(int index)
{
    if (index < 0 || index >= count())
    {
        return;
    }
    if (m_adding)
    {
        if (index != count() - 1)
        {
            UiSeams::Warn(kFinishAddKey);
            return;
        }
        m_adding = false;
    }
    slot_removeItem(itemAt(index));
    CListManageBase::removeItem(index);
    if (count() == 0)
    {
        m_shownRow = nullptr;
        emit sig_ShowAlarmPage(false);
    }
}

void CAlarmSourceList::slot_removeItem(CMyListItem* row)
{
    if (!row)
    {
        return;
    }
    if (CAlarmLinkSource* source = SourceOf(row))
    {
        row->setUserValue(0);
        // The manager removes the source only if it holds this very object under the key;
        // otherwise the row was its last holder and it is freed here.
        if (m_links->GetSource(source->GetDevice(), source->GetChannel(), source->GetChannelType()) == source)
        {
            m_links->RemoveSource(source->GetDevice(), source->GetChannel(), source->GetChannelType());
        }
        else
        {
            delete source;
        }
        SaveToStore();
    }
    // The question comes up only while the backup state is not 0, and only the answer 1 sends the
    // signal.
    if (CAppContext::GetInstance()->m_backupState.load() != 0 &&
        UiSeams::Ask(AlarmCommon::RestartBackupQuestionKey(), QStringLiteral("System.Prompt"), false) == 1)
    {
        emit sig_sendBackProgressInfo(4);
    }
}

void CAlarmSourceList::slot_saveAlarmSource()
{
    SaveToStore();
}

int CAlarmSourceList::SaveToStore()
{
    CDataCenter* store = CDataCenter::GetInstance();
    // One lock spans the copy and the write, so what is saved is what was just copied. It is
    // released before the notice comes up.
    store->LockAlarmLink();
    store->AlarmLinkManager()->CopyFrom(m_links.get());
    const int result = store->SaveAlarmLinks();
    store->UnlockAlarmLink();
    if (result != 0)
    {
        qCWarning(lcAlarms) << "the alarm linkage was not saved:" << result;
        UnwrittenNotice::Warn(QStringLiteral("Tip.Failed to save the alarm linkage!"),
                              QStringLiteral("System.Prompt"), store->UserFile("alarmlink.xml"),
                              UnwrittenNotice::Change::Kept);
    }
    return result;
}
