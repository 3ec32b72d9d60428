// The decoder output tour editor of the TV wall page: one output's record of the page's tour block
// is shown and edited; the block is read and written through the configure handle and touched only
// while no request of it is on its way (the editor is disabled meanwhile).
#include "CTVWallPage.h"

#include "core/CInitLanguage.h"
#include "core/TextField.h"
#include "data/CDataCenter.h"
#include "device/CConfigureHandle.h"
#include "plugins/common/DecoderRecords.h"
#include "ui/mainwindow/UiSeams.h"
#include "ui/plans/CMyTreeForChTour.h"
#include "ui/plans/CTVWall.h"
#include "ui/plans/PlanSupport.h"
#include "ui/sitetree/TreeItemNode.h"
#include "widgets/CNameLabel.h"
#include "widgets/CPictureButton.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTreeWidgetItem>

#include <algorithm>
#include <array>
#include <cstring>

namespace
{
// Type list position -> the code the decoder stores.
constexpr std::array<int, 10> kTypeCodes = {0, 3, 2, 5, 8, 7, 11, 12, 13, 14};
constexpr int kAddressBytes = 64; // of the address field, the part the editor writes

// A Latin-1 or raw text into a fixed field: the field is zeroed, at most width - 1 bytes copied.
void PutBytes(char* field, int width, const QByteArray& bytes)
{
    // The byte left out of the copy stays zero and ends the text, so a 64-byte field holds 63
    // bytes at most and a longer text is cut there.
    std::memset(field, 0, size_t(width));
    std::memcpy(field, bytes.constData(), size_t(std::min<qsizetype>(bytes.size(), width - 1)));
}

// Stops at the first zero byte or at the width, whichever comes first, so a field filled to its
// last byte without a terminator is still read within its bounds. The result is a copy and does
// not follow later changes of the record.
QByteArray FieldBytes(const char* field, int width)
{
    return QByteArray(field, int(strnlen(field, size_t(width))));
}

// The count comes from the decoder and bounds the loops and row checks below, so it is clamped
// first: a count of -1 gives no rows, and one above RZ_TOUR_ENTRIES gives RZ_TOUR_ENTRIES.
int EntryCount(const RZ_DIGICHTOUR_CFG& record)
{
    return std::clamp(record.entryCount, 0, RZ_TOUR_ENTRIES);
}

// A 0-based number of the decoder's records as the operator counts it: the decoder may send any
// 32-bit value, and the largest one counted from 1 does not fit an int.
qint64 ShownNumber(qint32 number)
{
    return qint64(number) + 1;
}
} // namespace

// Position 3 gives code 5 and position 6 gives code 11. The -1 of a combo box without a selection
// gives -1, which the remote form takes as "no code to store".
int CTVWallPage::TypeCodeOfPosition(int position)
{
    return position >= 0 && position < int(kTypeCodes.size()) ? kTypeCodes[size_t(position)] : -1;
}

// The table is searched before the fallbacks, so code 8 gives position 4. Several codes can share
// a position, which makes this no exact inverse of TypeCodeOfPosition.
int CTVWallPage::PositionOfTypeCode(int code)
{
    const auto it = std::find(kTypeCodes.begin(), kTypeCodes.end(), code);
    if (it != kTypeCodes.end())
    {
        return int(it - kTypeCodes.begin());
    }
    if (code == 6)
    {
        return 3; // shown as "RtspSony", kept as 6 unless the type is changed
    }
    // Codes below the table size that the table lacks are used as the position itself: code 1
    // gives position 1, although that position stores code 3. Other codes give -1, an empty
    // selection.
    return code >= 0 && code < int(kTypeCodes.size()) ? code : -1;
}

// The result points into the block, not at a copy: a change made through it is part of what the
// next RequestWrite hands over. It is null for an output outside 0 to RZ_TOUR_ENTRIES - 1.
RZ_DIGICHTOUR_CFG* CTVWallPage::Record(int output) const
{
    if (output < 0 || output >= RZ_TOUR_ENTRIES)
    {
        return nullptr;
    }
    return reinterpret_cast<RZ_DIGICHTOUR_CFG*>(m_tourBuffer->data() + RzDigiChTourOffset(output));
}

RZ_DIGICHTOUR_CFG* CTVWallPage::FocusedRecord() const
{
    return Record(m_focusedOutput);
}

// The row is checked against the count on each call, because a later answer can bring a record
// with fewer entries than when the row was opened.
RZ_REMOTE_CHANNEL* CTVWallPage::SelectedEntry() const
{
    RZ_DIGICHTOUR_CFG* record = FocusedRecord();
    if (!record || m_selectedRow < 0 || m_selectedRow >= EntryCount(*record))
    {
        return nullptr;
    }
    return &record->entries[m_selectedRow];
}

// An entry without a name is shown by its address and its channel counted from 1, so stored
// channel 2 ends in ":3".
QString CTVWallPage::EntryText(const RZ_REMOTE_CHANNEL& entry) const
{
    const QString name = TextOfField(entry.name, sizeof entry.name);
    if (!name.isEmpty())
    {
        return name;
    }
    return QStringLiteral("%1:%2")
        .arg(QString::fromLatin1(FieldBytes(entry.address, kAddressBytes)))
        .arg(ShownNumber(entry.channel));
}

// Mode 0 offers the number of the one entry to show, mode 1 the stay time. Another value, such as
// the -1 of a combo box without a selection, leaves the fields as they are.
void CTVWallPage::onLinkModeChanged(int mode)
{
    if (mode != 0 && mode != 1)
    {
        return;
    }
    const bool single = mode == 0;
    m_lbStayTime->setVisible(!single);
    m_spStayTime->setVisible(!single);
    m_lbCfgNum->setVisible(single);
    m_leCfgNum->setVisible(single);
}

// Resets the widgets only; the block and m_lastRead keep their contents.
void CTVWallPage::ClearTourForm()
{
    m_checkable->setChecked(false);
    m_cbAVDecode->setCurrentIndex(2);
    // Index 2 stands for stored policy 0, since ShowRecord adds 2 to the stored value.
    m_cbDecodePolicy->setCurrentIndex(2);
    m_cbLinkMode->setCurrentIndex(0);
    m_spStayTime->setValue(0);
    m_leCfgNum->clear();
    m_treeChannelList->clear();
}

void CTVWallPage::RequestRead(int output)
{
    // Counted before the call, so that an answer arriving during it is not dropped by
    // updateDigiChTour, which ignores answers while the count is zero.
    ++m_pending;
    rightStack->setEnabled(false);
    CConfigureHandle::GetInstance()->GetDigiChTourCfg(m_focusedDecoder, output, m_tourBuffer);
}

// The record must be complete in the block before this call. The answer is counted by
// digiChTourCfgSeted.
void CTVWallPage::RequestWrite()
{
    ++m_pending;
    rightStack->setEnabled(false);
    CConfigureHandle::GetInstance()->SetDigiChTourCfg(m_focusedDecoder, m_focusedOutput, m_tourBuffer);
}

// Several reads can be on their way together, so only the last answer enables the panel: with five
// sent, the first four leave it disabled. The lower bound keeps the count from going negative.
void CTVWallPage::AnswerArrived()
{
    m_pending = std::max(0, m_pending - 1);
    if (m_pending == 0)
    {
        rightStack->setEnabled(true);
    }
}

// Moves the editor to one output of a decoder. The panel is disabled before the paths part: a
// logged-in decoder is read at once, while for another one only the login is started and
// deviceLogined sends the reads.
void CTVWallPage::changeFocusedChannel(int devId, int output)
{
    rightStack->setCurrentWidget(stackpage1);
    ClearTourForm();
    if (devId == -1)
    {
        m_lbtagetChannel->clear();
        return;
    }
    m_focusedDecoder = devId;
    // Clamped into the range Record accepts, so that FocusedRecord finds a record.
    m_focusedOutput = std::clamp(output, 0, RZ_TOUR_ENTRIES - 1);
    // A row number of the previous output means nothing here; with -1 SelectedEntry returns null
    // until a row is opened.
    m_selectedRow = -1;
    m_treeChannelList->clear();
    m_treeChannelList->m_bChannelSelected = false;
    PlanSupport::DeviceRef dev{devId};
    const QString name = dev ? PlanSupport::DeviceDisplayName(*dev.get()) : QString::number(devId);
    m_lbtagetChannel->setText(QStringLiteral("%1:%2 %3%4")
                                  .arg(Tr(QStringLiteral("Device")), name, Tr(QStringLiteral("Channel")))
                                  .arg(m_focusedOutput + 1));
    rightStack->setEnabled(false);
    m_shownOutputs.clear();
    if (!dev)
    {
        return;
    }
    if (dev->LoginHandle == 0)
    {
        CConfigureHandle::GetInstance()->LoginDevice(devId);
        return;
    }
    // The sub-screens show the decoder's first outputs: each is read, the focused one too.
    const int outputs = std::clamp(dev->DigitChannel, 0, RZ_TOUR_ENTRIES);
    for (int i = 0; i < std::min(4, outputs); ++i)
    {
        m_shownOutputs.insert(i);
    }
    // The set keeps a focused output among the first four from being read twice: with 16 outputs,
    // focusing output 9 reads 0 to 3 and 9, focusing output 2 reads 0 to 3 only.
    m_shownOutputs.insert(m_focusedOutput);
    for (int i : std::as_const(m_shownOutputs))
    {
        RequestRead(i);
    }
}

// Continues the focus change that had to wait for the login; logins of other decoders are ignored.
// Here the decoder's outputs are read up to RZ_TOUR_ENTRIES, not just the first four and the
// focused one.
void CTVWallPage::deviceLogined(long devId)
{
    if (devId != m_focusedDecoder || devId <= 0)
    {
        return;
    }
    PlanSupport::DeviceRef dev{qint32(devId)};
    if (!dev)
    {
        return;
    }
    const int outputs = std::clamp(dev->DigitChannel, 0, RZ_TOUR_ENTRIES);
    m_shownOutputs.clear();
    for (int i = 0; i < outputs; ++i)
    {
        m_shownOutputs.insert(i);
        RequestRead(i);
    }
}

// The answer does not say which output it belongs to, so each one redraws the form and the
// sub-screens from the block as it stands then.
void CTVWallPage::updateDigiChTour(bool ok)
{
    if (m_pending == 0)
    {
        return; // not an answer to this page
    }
    // One failure marks the whole batch, and the message waits for the last answer: two failed
    // reads out of five give one message, not two.
    m_readFailed = m_readFailed || !ok;
    AnswerArrived();
    ShowRecord(ok);
    if (m_pending == 0 && m_readFailed)
    {
        m_readFailed = false;
        UiSeams::Ask(QStringLiteral("Tip.Get digital Channel Tour failed!"), QStringLiteral("Prompt"), true);
    }
}

// Fills the form from the block whatever the flag says. The flag decides whether the record
// becomes the state that Cancel restores and whether m_bChannelSelected is set.
void CTVWallPage::ShowRecord(bool ok)
{
    RZ_DIGICHTOUR_CFG* record = FocusedRecord();
    if (!record)
    {
        return;
    }
    if (ok)
    {
        // A deep copy, so edits made in the block afterwards do not reach it.
        m_lastRead = QByteArray(reinterpret_cast<const char*>(record), int(sizeof *record));
    }
    m_checkable->setChecked(record->enabled != 0);
    m_cbAVDecode->setCurrentIndex(record->avDecode);
    const int policy = record->decodePolicy;
    // Stored policies -2 to 2 are list positions 0 to 4, so -1 selects position 1. A value outside
    // that range selects nothing.
    m_cbDecodePolicy->setCurrentIndex(policy >= -2 && policy <= 2 ? policy + 2 : -1);
    m_cbLinkMode->setCurrentIndex(record->linkMode);
    m_leCfgNum->setText(QString::number(ShownNumber(record->currentEntry)));
    m_spStayTime->setValue(record->stayTime);
    FillRows();
    for (int i = 0; i < 4; ++i)
    {
        QString text;
        const RZ_DIGICHTOUR_CFG* shown = Record(i);
        if (m_shownOutputs.contains(i))
        {
            // A link mode other than 0 has no single entry to name, so a general word takes the
            // place of address and channel.
            if (shown->linkMode != 0)
            {
                text = Tr(QStringLiteral("multiple"));
            }
            else if (shown->currentEntry >= 0 && shown->currentEntry < RZ_TOUR_ENTRIES)
            {
                // currentEntry is the decoder's value and is used as an index here, which is why
                // its range is tested first.
                const RZ_REMOTE_CHANNEL& entry = shown->entries[shown->currentEntry];
                text = QStringLiteral("%1:%2")
                           .arg(QString::fromLatin1(FieldBytes(entry.address, kAddressBytes)))
                           .arg(ShownNumber(entry.channel));
            }
        }
        m_TVWall->setShowMessage(text, m_focusedDecoder, i);
    }
    m_treeChannelList->m_bChannelSelected = ok;
}

// Row j stands for entries[j]. The drop, click and remote form handlers find the entry by row
// position, so the rows must keep this order and none may be left out.
void CTVWallPage::FillRows()
{
    m_treeChannelList->clear();
    const RZ_DIGICHTOUR_CFG* record = FocusedRecord();
    for (int j = 0; record && j < EntryCount(*record); ++j)
    {
        auto* row = new QTreeWidgetItem(m_treeChannelList);
        row->setCheckState(0, record->entries[j].enabled ? Qt::Checked : Qt::Unchecked);
        row->setText(0, QString::number(j + 1));
        row->setText(1, EntryText(record->entries[j]));
    }
}

// Puts the dropped channel into the first entry that is not enabled, overwriting what it held:
// with entries 0 and 1 enabled and 2 not, it lands in row 2. If all are enabled nothing happens,
// as the list does not grow here. The decoder gets the change only with Apply.
void CTVWallPage::onDropEvent(Tree_Item_Node* node)
{
    RZ_DIGICHTOUR_CFG* record = FocusedRecord();
    if (!node || !record || m_pending != 0)
    {
        return;
    }
    PlanSupport::DeviceRef dev{node->ID};
    if (!dev)
    {
        return;
    }
    const int count = EntryCount(*record);
    int j = 0;
    while (j < count && record->entries[j].enabled != 0)
    {
        ++j;
    }
    if (j >= count)
    {
        return;
    }
    RZ_REMOTE_CHANNEL& entry = record->entries[j];
    entry.enabled = 1;
    entry.preset = 0;
    entry.stream = 0;
    entry.channel = node->Channel;
    entry.port = dev->Port;
    PutBytes(entry.address, kAddressBytes, FieldBytes(dev->Adress, int(sizeof dev->Adress)));
    PutBytes(entry.user, int(sizeof entry.user), FieldBytes(dev->UserName, int(sizeof dev->UserName)));
    PutBytes(entry.password, int(sizeof entry.password),
             FieldBytes(dev->PassWord, int(sizeof dev->PassWord)));
    entry.devType = 0;
    // The entry keeps the channel counted from 0 while the name counts from 1, so node channel 0
    // is stored as 0 and named ":1".
    const QString name =
        QStringLiteral("%1:%2").arg(TextOfField(dev->Adress, sizeof dev->Adress)).arg(node->Channel + 1);
    CopyTextField(entry.name, sizeof entry.name, name);
    if (QTreeWidgetItem* row = m_treeChannelList->topLevelItem(j))
    {
        // Read back from the field, so the row shows the name as it was stored.
        row->setText(1, TextOfField(entry.name, sizeof entry.name));
        row->setCheckState(0, Qt::Checked);
    }
}

// Copies the row's check state into its entry whichever column was clicked; a click that did not
// change the box writes the same value again.
void CTVWallPage::OnTreeItemClicked(QTreeWidgetItem* item, int)
{
    RZ_DIGICHTOUR_CFG* record = FocusedRecord();
    const int row = item ? m_treeChannelList->indexOfTopLevelItem(item) : -1;
    if (!record || m_pending != 0 || row < 0 || row >= EntryCount(*record))
    {
        return;
    }
    record->entries[row].enabled = item->checkState(0) == Qt::Checked ? 1 : 0;
}

void CTVWallPage::onRomoteChannelModeUI(QModelIndex index)
{
    RZ_DIGICHTOUR_CFG* record = FocusedRecord();
    if (!record || m_pending != 0 || !index.isValid() || index.row() >= EntryCount(*record))
    {
        return;
    }
    // The form is emptied first because the branches below fill only the fields that belong to the
    // entry's type code; the rest would still show the entry opened before.
    m_cbDevType->setCurrentIndex(0);
    for (QLineEdit* edit : {m_leCfgName, m_leIP, m_lePort, m_lePreset, m_leUserName, m_lePassword})
    {
        edit->clear();
    }
    m_cbRmChannel->clear();
    m_cbStreamType->setCurrentIndex(0);
    m_cbProtocol->setCurrentIndex(0);
    m_presetEnable->setChecked(false);

    m_selectedRow = index.row();
    const RZ_REMOTE_CHANNEL& entry = record->entries[m_selectedRow];
    const QString address = QString::fromLatin1(FieldBytes(entry.address, kAddressBytes));
    DEVICE_INFO* found =
        CDataCenter::GetInstance()->GetDeviceByAddress(QStringLiteral("%1:%2").arg(address).arg(entry.port));
    const int channels = found ? std::clamp(found->TotalChannel, 0, 256) : 0;
    // Only the channel count is needed, so the reference is given back at once and the device must
    // not be used after this.
    if (found)
    {
        found->Release();
    }
    auto showChannel = [&]()
    {
        if (channels > 0)
        {
            for (int c = 1; c <= channels; ++c)
            {
                m_cbRmChannel->addItem(QString::number(c));
            }
            // Adding the first item to an empty combo box selects it, so -1 has to be set for a
            // channel beyond the list. The test below then shows the number as text. With 16
            // channels, stored channel 4 selects "5", while stored channel 20 appears as the text
            // "21".
            m_cbRmChannel->setCurrentIndex(entry.channel < channels ? entry.channel : -1);
        }
        if (m_cbRmChannel->currentIndex() < 0)
        {
            m_cbRmChannel->setEditText(QString::number(ShownNumber(entry.channel)));
        }
    };
    const int code = entry.devType;
    if (code == 0 || code == 3)
    {
        m_leCfgName->setText(TextOfField(entry.name, sizeof entry.name));
        m_leIP->setText(address);
        m_lePort->setText(QString::number(entry.port));
        showChannel();
        m_cbStreamType->setCurrentIndex(entry.stream);
        m_cbProtocol->setCurrentIndex(entry.transport);
        m_presetEnable->setChecked(entry.presetEnabled != 0);
        m_lePreset->setText(QString::number(entry.preset));
        m_leUserName->setText(QString::fromLatin1(FieldBytes(entry.user, int(sizeof entry.user))));
        m_lePassword->setText(QString::fromLatin1(FieldBytes(entry.password, int(sizeof entry.password))));
    }
    else if (code == 7 || code == 8)
    {
        m_leIP->setText(address);
        showChannel();
    }
    m_cbDevType->setCurrentIndex(PositionOfTypeCode(code));
    // Read back from the list rather than computed, so that a code without a position is
    // remembered as -1, just as the list reports it later.
    m_openedTypePosition = m_cbDevType->currentIndex();
    rightStack->setCurrentWidget(stackpage2);
}

// Position 0 is "Select Device" and -1 means no selection; neither carries an address. Only the
// address field is filled, the other fields stay as typed.
void CTVWallPage::onRomoteDeviceSelected(int position)
{
    if (position < 1)
    {
        return;
    }
    m_leIP->setText(m_cbRmDev->itemData(position).toString());
}

void CTVWallPage::showEvent(QShowEvent* event)
{
    // The device list follows the store by itself; a new showing starts from "Select Device".
    m_cbRmDev->blockSignals(true);
    // Signals are blocked so that this reset is not taken for a choice of the operator.
    m_cbRmDev->setCurrentIndex(0);
    m_cbRmDev->blockSignals(false);
    CDataCenter* data = CDataCenter::GetInstance();
    // Devices logged in at start-up report only their state: the divisions of the online decoders
    // on the wall are read as the page comes up, so that their monitors show what the decoders show.
    CConfigureHandle* handle = CConfigureHandle::GetInstance();
    for (quint32 id : m_TVWall->DecoderMap().keys())
    {
        if (data->GetDeviceStatus(qint32(id)) == 2)
        {
            handle->GetDecoderCfg(long(id));
        }
    }
    QWidget::showEvent(event);
}

// Moves the form into the selected entry of the block; nothing is sent until Apply.
void CTVWallPage::on_m_determineBtn_clicked()
{
    RZ_REMOTE_CHANNEL* entry = SelectedEntry();
    if (!entry || m_pending != 0)
    {
        return;
    }
    const int position = m_cbDevType->currentIndex();
    // Written only when the operator picked another type: an entry with code 6 opens at position
    // 3, and writing the type back unchanged would turn it into 5.
    if (position != m_openedTypePosition && TypeCodeOfPosition(position) >= 0)
    {
        entry->devType = TypeCodeOfPosition(position);
    }
    CopyTextField(entry->name, sizeof entry->name, m_leCfgName->text());
    PutBytes(entry->address, kAddressBytes, m_leIP->text().toLatin1());
    entry->port = m_lePort->text().toInt();
    // The list holds "1" to the channel count; a channel may also be typed for a device the store
    // does not know.
    bool number = false;
    const int typed = m_cbRmChannel->currentText().toInt(&number);
    // A number of 1 or more in the text wins, so "5" stores channel 4. Otherwise the list index is
    // used, which already counts from 0, and no selection becomes 0.
    const int channel = number && typed >= 1 ? typed - 1 : std::max(0, m_cbRmChannel->currentIndex());
    entry->channel = channel;
    entry->stream = std::max(0, m_cbStreamType->currentIndex());
    entry->transport = std::max(0, m_cbProtocol->currentIndex());
    entry->presetEnabled = m_presetEnable->isChecked() ? 1 : 0;
    entry->preset = m_lePreset->text().toInt();
    PutBytes(entry->user, int(sizeof entry->user), m_leUserName->text().toLatin1());
    PutBytes(entry->password, int(sizeof entry->password), m_lePassword->text().toLatin1());
    if (QTreeWidgetItem* row = m_treeChannelList->topLevelItem(m_selectedRow))
    {
        row->setText(1, EntryText(*entry));
    }
    rightStack->setCurrentWidget(stackpage1);
}

// Nothing has to be undone, because the form reaches the block only through
// on_m_determineBtn_clicked.
void CTVWallPage::on_m_remoteCancelBtn_clicked()
{
    rightStack->setCurrentWidget(stackpage1);
}

// The entries are already in the block, put there by drops, check boxes and the remote form, so
// only the tour settings are copied before the write.
void CTVWallPage::on_m_applyBtn_clicked()
{
    RZ_DIGICHTOUR_CFG* record = FocusedRecord();
    if (!record || m_pending != 0 || m_focusedDecoder <= 0)
    {
        return;
    }
    record->enabled = m_checkable->isChecked() ? 1 : 0;
    record->avDecode = std::max(0, m_cbAVDecode->currentIndex());
    record->decodePolicy = std::max(0, m_cbDecodePolicy->currentIndex()) - 2;
    record->linkMode = std::max(0, m_cbLinkMode->currentIndex());
    record->stayTime = m_spStayTime->value();
    // The operator counts from 1, so "1" stores 0. An empty text or "0" would give -1 and is
    // raised to 0.
    record->currentEntry = std::max(0, m_leCfgNum->text().toInt() - 1);
    RequestWrite();
}

void CTVWallPage::digiChTourCfgSeted(bool ok)
{
    if (m_pending == 0)
    {
        return;
    }
    AnswerArrived();
    // The output is read again so that the form and the Cancel state hold what the decoder
    // reports. After a failed write the edits stay in the block and can be applied again.
    if (ok)
    {
        RequestRead(m_focusedOutput);
        return;
    }
    UiSeams::Ask(QStringLiteral("Set digital channel tour configure failed!"), QStringLiteral("error"), true);
}

// Takes back dropped channels, check boxes and remote form changes as well as settings, since the
// whole record is restored. The size test also covers the time before a first successful read,
// when m_lastRead is empty.
void CTVWallPage::on_m_tourCancelBtn_clicked()
{
    RZ_DIGICHTOUR_CFG* record = FocusedRecord();
    if (!record || m_pending != 0 || m_lastRead.size() != int(sizeof *record))
    {
        return;
    }
    std::memcpy(record, m_lastRead.constData(), sizeof *record);
    ShowRecord(true);
}
