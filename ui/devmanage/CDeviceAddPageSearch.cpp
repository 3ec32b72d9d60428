// The device-adding page's table of devices found on the local network: search by family,
// its answers and watchdog, Select all, and adding the selected devices.
#include "CDeviceAddPage.h"

#include "CChangeDeviceNetWidget.h"
#include "CDeviceAddPagePrivate.h"
#include "DeviceInfoPage.h"
#include "OperatorLog.h"

#include "core/CInitLanguage.h"
#include "core/TextField.h"
#include "data/CDataCenter.h"
#include "ui/mainwindow/CMainWidget.h"
#include "ui/mainwindow/UiSeams.h"
#include "widgets/CPictureButton.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QItemSelectionModel>
#include <QModelIndex>
#include <QSet>
#include <QTableWidget>
#include <QTimer>

#include <cstring>

using DeviceAddPage::GroupName;
using DeviceAddPage::TextItem;

// Family -1 rebuilds the table from families 0 to 14. A single family is appended below the rows
// already shown, so the answers of one search add up as they come in. A value below -1 or above
// kAllFamilies changes nothing.
void CDeviceAddPage::FillSearchTable(int family)
{
    if (family == -1)
    {
        m_searchtableWidget->clearContents();
        m_searchtableWidget->setRowCount(0);
        for (int f = 0; f <= 14; ++f)
        {
            AddSearchRows(f);
        }
        return;
    }
    if (family >= 0 && family <= kAllFamilies)
    {
        AddSearchRows(family);
    }
}

// Appends the stored results of one family and skips devices that already have a row. A device
// that is already managed still gets a row, but a red one without item flags, and the other
// methods take the missing flags as the sign to leave it alone.
void CDeviceAddPage::AddSearchRows(int family)
{
    CDataCenter* data = CDataCenter::GetInstance();
    GroupInfo defaultGroup;
    // New devices are shown in the group m_orgId. If that group cannot be read the cell stays
    // empty, but it still carries the id.
    const QString defaultName =
        data->GetGroup(static_cast<qint32>(m_orgId), defaultGroup) == 0 ? GroupName(defaultGroup) : QString();
    // Answers arrive one family at a time, so rows that come after Select all was ticked must take
    // its state here.
    const Qt::CheckState checkAll = m_ckAll->isChecked() ? Qt::Checked : Qt::Unchecked;
    // Two plugins may report one device: the same MAC is one device, and a device without a MAC
    // is the same one only at the same address and port. The rows are keyed once, not searched
    // for every answer.
    auto key = [](const QString& mac, const QString& ip, const QString& port)
    { return mac.isEmpty() ? QStringLiteral("A\n%1\n%2").arg(ip, port) : QStringLiteral("M\n") + mac; };
    // The set starts with the rows already in the table, so filling the same family twice adds no
    // second row. The letter at the front of a key keeps MAC keys and address keys apart.
    QSet<QString> shown;
    for (int r = 0; r < m_searchtableWidget->rowCount(); ++r)
    {
        auto text = [&](int column)
        {
            const QTableWidgetItem* cell = m_searchtableWidget->item(r, column);
            return cell ? cell->text() : QString();
        };
        shown.insert(key(text(ColMac), text(ColAddress), text(ColPort)));
    }
    Search_Dev_Info rec;
    for (int rc = data->FirstSearchResult(rec, family); rc == 0; rc = data->NextSearchResult(rec, family))
    {
        const QString mac = TextOfField(rec.mac, sizeof rec.mac);
        const QString ip = TextOfField(rec.ip, sizeof rec.ip);
        const QString port = QString::number(rec.port);
        const QString rowKey = key(mac, ip, port);
        if (shown.contains(rowKey))
        {
            continue;
        }
        // Adding the key at once also catches a device that the stored results hold twice within
        // this same loop.
        shown.insert(rowKey);
        const QString name = TextOfField(rec.name, sizeof rec.name);
        const int row = m_searchtableWidget->rowCount();
        m_searchtableWidget->insertRow(row);
        // The order must follow the column constants: the cells are indexed by them below, and the
        // last loop puts cells[c] into column c. The items belong to nobody until setItem hands
        // them to the table.
        QTableWidgetItem* cells[ColumnCount] = {
            TextItem(name.isEmpty() ? ip : name),
            TextItem(ModelText(rec.fac)),
            TextItem(TypeText(rec.devClass)),
            TextItem(ip),
            TextItem(port),
            TextItem(mac),
            TextItem(defaultName),
        };
        cells[ColName]->setFlags(cells[ColName]->flags() | Qt::ItemIsUserCheckable);
        cells[ColGroup]->setData(kDeviceIdRole, QVariant::fromValue<qint64>(m_orgId));
        DEVICE_INFO* managed = data->GetDeviceByAddress(QStringLiteral("%1:%2").arg(ip).arg(rec.port));
        // A device found here is held until Release, so its OrgID is read before that call and the
        // pointer is not used afterwards.
        if (managed)
        {
            GroupInfo group;
            if (data->GetGroup(managed->OrgID, group) == 0)
            {
                cells[ColGroup]->setText(GroupName(group));
            }
            cells[ColGroup]->setData(kDeviceIdRole, QVariant::fromValue<qint64>(managed->OrgID));
            managed->Release();
            for (QTableWidgetItem* cell : cells)
            {
                cell->setForeground(QColor(255, 0, 0));
                cell->setFlags(Qt::NoItemFlags);
            }
            // Setting a state is what makes the box appear; without item flags the user cannot
            // tick it.
            cells[ColName]->setCheckState(Qt::Unchecked);
        }
        else
        {
            cells[ColName]->setCheckState(checkAll);
        }
        for (int c = 0; c < ColumnCount; ++c)
        {
            m_searchtableWidget->setItem(row, c, cells[c]);
        }
    }
}

// Only remembers the family for the next search; the rows on show stay as they are.
void CDeviceAddPage::slot_tabChange(QAbstractButton* button)
{
    m_searchFamily = FamilyOf(button);
}

void CDeviceAddPage::slot_Onsearch()
{
    m_searchExpected = 0;
    m_searchReceived = 0;
    SetSearchControlsEnabled(false);
    // The old results go before the command leaves: a plugin may answer, and the search worker
    // store what it found, before this thread runs again.
    CDataCenter::GetInstance()->ClearSearchResults();
    m_searchtableWidget->clearContents();
    m_searchtableWidget->setRowCount(0);
    // AddSearchRows copies this state into new rows, so clearing it makes the rows of the new
    // search start unchecked.
    m_ckAll->setChecked(false);
    // The number of answers is not known yet, so this allows time for one. slot_searchResult arms
    // the timer again when the count arrives.
    ArmSearchWatchdog(1);
    AppMessage msg;
    msg.nCode = MSG_SEARCH_DEVICE;
    // The command is only posted here; what comes of it arrives later in slot_searchResult.
    msg.nKind = MSG_KIND_NOTIFY;
    msg.nParam1 = 0;
    msg.nParam2 = m_searchFamily;
    if (g_pMainWidget)
    {
        g_pMainWidget->PostMessage(msg);
    }
}

// Allows one plugin time per expected answer plus one margin: 3 answers give three times
// kPluginSearchMs plus kSearchMarginMs, and 0 counts as 1. Starting a running timer restarts it,
// so the new time replaces the old.
void CDeviceAddPage::ArmSearchWatchdog(int answers)
{
    m_searchWatchdog->start(kPluginSearchMs * qMax(answers, 1) + kSearchMarginMs);
}

// Raising the received count to the expected one also settles late answers. With 3 expected and 1
// received the count becomes 3; a late answer still adds its rows but makes it 4, which no longer
// matches and so leaves the controls alone.
void CDeviceAddPage::slot_SearchTimedOut()
{
    // Announced answers that never came must not keep the search controls off for ever.
    m_searchReceived = m_searchExpected;
    SetSearchControlsEnabled(true);
}

// Handles two kinds of message. Family -1 opens the search and tells how many answers will follow;
// any other family is one of those answers. After a count of 3, the third answer stops the
// watchdog and turns the controls on again.
void CDeviceAddPage::slot_searchResult(int result, int count, int family)
{
    if (family == -1)
    {
        if (count > 0)
        {
            m_searchExpected = count;
            m_searchReceived = 0;
            ArmSearchWatchdog(count);
        }
        else
        {
            // No answers will follow, so the search ends here instead of waiting for the watchdog.
            m_searchWatchdog->stop();
            SetSearchControlsEnabled(true);
            if (result < 0)
            {
                // The command layer refused the search: the table shows nothing new.
                UiSeams::Warn(
                    QStringLiteral("Tip.A search is still running. Please search again when it has ended."));
            }
        }
        return;
    }
    // A failed answer adds no rows but is still counted below; otherwise the count would fall
    // short and the controls would stay off until the watchdog fires.
    if (result >= 0)
    {
        FillSearchTable(family);
    }
    ++m_searchReceived;
    if (m_searchReceived == m_searchExpected)
    {
        m_searchWatchdog->stop();
        SetSearchControlsEnabled(true);
    }
}

// Ticking goes by the family button that is checked and does nothing if none is. Unticking clears
// the rows of every family, apart from those without item flags.
void CDeviceAddPage::slot_SelectAll(bool checked)
{
    if (checked)
    {
        if (QAbstractButton* button = m_familyGroup->checkedButton())
        {
            CheckFamilyRows(FamilyOf(button));
        }
        return;
    }
    for (int r = 0; r < m_searchtableWidget->rowCount(); ++r)
    {
        QTableWidgetItem* first = m_searchtableWidget->item(r, ColName);
        if (first && first->flags() != Qt::NoItemFlags)
        {
            first->setCheckState(Qt::Unchecked);
        }
    }
}

// Remembers the family as well, because slot_OnaddSelected reads m_selectFamily to decide whether
// it must ask for common settings.
void CDeviceAddPage::CheckFamilyRows(int family)
{
    m_selectFamily = family;
    for (int r = 0; r < m_searchtableWidget->rowCount(); ++r)
    {
        QTableWidgetItem* first = m_searchtableWidget->item(r, ColName);
        if (!first || first->flags() == Qt::NoItemFlags)
        {
            continue;
        }
        if (family == kAllFamilies)
        {
            first->setCheckState(Qt::Checked);
            continue;
        }
        // A row does not hold its DevFac, so the stored search result is looked up by address.
        // Rows of another family are unchecked; a row whose lookup fails keeps its state.
        const QTableWidgetItem* address = m_searchtableWidget->item(r, ColAddress);
        DEVICE_INFO dev;
        CopyTextField(dev.Adress, address ? address->text() : QString());
        if (CDataCenter::GetInstance()->FillDeviceFromSearch(dev) == 0)
        {
            first->setCheckState(dev.DevFac == family ? Qt::Checked : Qt::Unchecked);
        }
    }
}

// Loads the stored search result for an address into dev. Clearing first lets a caller reuse a
// record without carrying over old values; false means no result was found.
bool CDeviceAddPage::FillFromSearch(const QString& address, DEVICE_INFO& dev)
{
    dev.Clear();
    CopyTextField(dev.Adress, address);
    if (CDataCenter::GetInstance()->FillDeviceFromSearch(dev) != 0)
    {
        return false;
    }
    dev.bIp = 0;
    return true;
}

// Gives the row the same look and flags that AddSearchRows gives a managed device, without another
// search.
void CDeviceAddPage::MarkAdded(int row)
{
    for (int c = 0; c < ColumnCount; ++c)
    {
        if (QTableWidgetItem* cell = m_searchtableWidget->item(row, c))
        {
            cell->setForeground(QColor(255, 0, 0));
            cell->setSelected(false);
            if (c == ColName)
            {
                // slot_OnaddSelected goes by the check state and not by the flags, so a box left
                // ticked would add the device again.
                cell->setCheckState(Qt::Unchecked);
            }
            cell->setFlags(Qt::NoItemFlags);
        }
    }
    // The device is managed now: Modify must not move it from under its managed entry, so the row
    // stops being the one Modify takes.
    if (m_searchtableWidget->currentRow() == row)
    {
        // NoUpdate moves only the current index and leaves the selection of other rows untouched.
        m_searchtableWidget->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
}

// Collects the checked rows and adds them in one of three ways: a single row through the editor,
// several rows directly if Select all was used for all families, and any other set after one
// dialog for the common settings. The rows that succeeded are then marked and reported together.
void CDeviceAddPage::slot_OnaddSelected()
{
    QList<QPair<QString, int>> rows; // address, row
    int overCap = 0;
    for (int r = 0; r < m_searchtableWidget->rowCount(); ++r)
    {
        const QTableWidgetItem* first = m_searchtableWidget->item(r, ColName);
        const QTableWidgetItem* address = m_searchtableWidget->item(r, ColAddress);
        if (!first || first->checkState() != Qt::Checked || !address)
        {
            continue;
        }
        if (rows.size() < kMaxAddRows)
        {
            rows.append({address->text(), r});
        }
        else
        {
            // Rows past the limit are only counted; they stay checked, and the closing message
            // gives their number.
            ++overCap;
        }
    }
    QList<QPair<QString, int>> added;
    int refused = 0;
    if (rows.size() == 1)
    {
        DEVICE_INFO dev;
        if (FillFromSearch(rows.first().first, dev))
        {
            if (TextOfField(dev.DevName, sizeof dev.DevName).isEmpty())
            {
                SetDeviceName(dev, rows.first().first);
            }
            DeviceInfoPage editor;
            // The editor gets a pointer to dev, which is declared before it and so outlives it.
            // There is no AddDevice call on this path: an accepted editor counts as added.
            editor.SetDeviceInfo(0, &dev, true);
            if (UiSeams::Exec(&editor) == QDialog::Accepted)
            {
                added.append(rows.first());
            }
        }
    }
    else if (rows.size() > 1 && m_selectFamily == kAllFamilies && m_ckAll->isChecked())
    {
        // No dialog here: each device keeps the values of its search result and goes into the
        // group m_orgId.
        for (const auto& [address, row] : std::as_const(rows))
        {
            DEVICE_INFO dev;
            if (!FillFromSearch(address, dev))
            {
                continue;
            }
            dev.OrgID = static_cast<qint32>(m_orgId);
            if (TextOfField(dev.DevName, sizeof dev.DevName).isEmpty())
            {
                SetDeviceName(dev, address);
            }
            if (g_pMainWidget && g_pMainWidget->AddDevice(dev) == 0)
            {
                added.append({address, row});
            }
            else
            {
                ++refused;
            }
        }
    }
    else if (rows.size() > 1)
    {
        // The first row that still has a stored result supplies the values the common dialog opens
        // with.
        DEVICE_INFO first;
        bool found = false;
        for (const auto& entry : std::as_const(rows))
        {
            if (FillFromSearch(entry.first, first))
            {
                found = true;
                break;
            }
        }
        if (!found)
        {
            return;
        }
        CChangeDeviceNetWidget common;
        common.SetDevInfo(first);
        common.SetGroupMode(0);
        if (UiSeams::Exec(&common) != QDialog::Accepted)
        {
            return;
        }
        for (const auto& [address, row] : std::as_const(rows))
        {
            DEVICE_INFO dev;
            if (!FillFromSearch(address, dev))
            {
                continue;
            }
            // Group, user name and password come from the dialog; everything else stays as the
            // search found it for each device.
            dev.OrgID = common.m_groupId;
            // Copies the whole field by the size of the destination, so the dialog's buffers must
            // be at least as large as those of DEVICE_INFO.
            std::memcpy(dev.UserName, common.m_userName, sizeof dev.UserName);
            std::memcpy(dev.PassWord, common.m_password, sizeof dev.PassWord);
            if (g_pMainWidget && g_pMainWidget->AddDevice(dev) == 0)
            {
                added.append({address, row});
            }
            else
            {
                ++refused;
            }
        }
    }
    for (const auto& [address, row] : std::as_const(added))
    {
        // Through the editor the line is written by the editor itself: one line per device.
        if (rows.size() > 1)
        {
            DevManageLog::PostOperatorLog(
                DevManageLog::LineText(QStringLiteral("Tip.Add device,Ip:"), address));
        }
        MarkAdded(row);
    }
    // The main window announced each device added, and a filled managed table took its row.
    if (!added.isEmpty())
    {
        // A managed table that was not filled yet is loaded whole here, the new devices included.
        if (!m_tableFilled)
        {
            FillDeviceTable();
        }
        if (g_pMainWidget)
        {
            g_pMainWidget->ShowTipMessage(
                Tr(QStringLiteral("Tip.The selected devices have been added successfully")), true);
        }
    }
    // Shown even if other devices were added: 2 rows over the limit and 1 refusal fill %1 with 2
    // and %2 with 1.
    if (overCap > 0 || refused > 0)
    {
        const QString key =
            QStringLiteral("Tip.%1 checked rows were over the limit, %2 devices were refused.");
        UiSeams::WarnText(Tr(key).arg(overCap).arg(refused), key);
    }
}

// Network settings can be changed only for DevFac 0 and 10. If the address has no stored result
// the button keeps its state.
void CDeviceAddPage::slot_OnSearchItemSel(int row, int)
{
    const QTableWidgetItem* address = m_searchtableWidget->item(row, ColAddress);
    if (!address)
    {
        return;
    }
    DEVICE_INFO dev;
    if (FillFromSearch(address->text(), dev))
    {
        m_btnchgDevNet->setEnabledState(dev.DevFac == 0 || dev.DevFac == 10);
    }
}
